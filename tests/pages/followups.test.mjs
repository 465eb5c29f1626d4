// What the forms say and do where the estate leaves one choice, and what a
// tab does with a device chosen before another tab changed the tree.

import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { Server, launchBrowser, watchedPage, scenarioPath, catalogue, readState, shows, ENGINE_MS, stopClock } from './harness.mjs';
import { User } from './user.mjs';

const CONTROLLER = 'AC:PWTLK0BRH6V0QK';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser.close();
});

// The catalogue's text of a key in a language, its placeholders filled.
function text(language, key, english, ...args) {
  const row = language === 'en' ? english : catalogue(language).get(key);
  assert.ok(row, `${language} ${key}`);
  return row.replace(/<(\d)[^<>]*>/g, (whole, digit) => String(args[digit]));
}

describe('the default estate, whose controller has one unassigned drive', () => {
  let server;
  before(async () => {
    server = await new Server(scenarioPath('default')).start();
  });
  after(async () => {
    await server.stop();
  });

  test('Create Array asks for the one drive there is as one number, in every language', async () => {
    const context = await browser.newContext();
    const page = await watchedPage(context);
    const user = new User(page);
    for (const language of ['en', 'de', 'es', 'fr', 'it', 'ja', 'zh']) {
      await user.open(server, language);
      await user.select(CONTROLLER);
      await user.task('OPERATION_WRITE_CREATE_ARRAY');
      const drives = user.field('ATTR_NAME_UNIQUE_ID');
      assert.equal(await page.locator(`${drives} label.form-choice`).count(), 1, language);
      // Beside the boxes, how many to tick, in words.
      assert.equal((await page.textContent(`${drives} .form-range`)).trim(),
        text(language, 'STR_FORM_CHOOSE_EXACTLY', 'Choose <0num>.', 1), language);
      // OK with the drive left out: the form says what to choose.
      await page.click('#details form.operation-form button[type=submit]');
      const refusal = await shows(page, 'the form\'s refusal', '#details form.operation-form .form-error:not(:empty)');
      const said = await refusal.textContent();
      assert.ok(said.endsWith(text(language, 'STR_FORM_CHOOSE_EXACTLY', 'Choose <0num>.', 1)), `${language}: ${said}`);
      assert.ok(!said.includes(text(language, 'STR_FORM_CHOOSE_COUNT', 'Choose <0min> to <1max>.', 1, 1)), said);
    }
    assert.deepEqual(page.problems, []);
    await context.close();
  });
});

function drivesOf(devices, id) {
  return devices.get(id).children.filter((c) => devices.get(c).type === 'ATTR_VALUE_TYPE_PHYSICAL_DRIVE');
}

// The controller's arrays in a tree: [id, letter, drives].
function arraysOf(devices) {
  return [...devices].filter(([id, d]) => d.type === 'ATTR_VALUE_TYPE_ARRAY' && id.startsWith(`${CONTROLLER},`))
    .map(([id, d]) => [id, d.attrs.ATTR_NAME_ARRAY_LABEL, drivesOf(devices, id)]);
}

describe('the default estate, its two arrays changed from another tab', () => {
  let server;
  let dir;
  let state;
  before(async () => {
    dir = mkdtempSync(path.join(tmpdir(), 'zavo-followups-'));
    state = path.join(dir, 'state.json');
    server = await new Server(scenarioPath('default'), { state }).start();
  });
  after(async () => {
    await server.stop();
    rmSync(dir, { recursive: true, force: true });
  });

  test('Override reads the tree afresh: an array another tab deleted is gone, not the array now lettered A', async () => {
    const first = `${CONTROLLER},A:0`;
    const second = `${CONTROLLER},A:1`;
    const mine = await browser.newContext();
    await mine.clock.install();
    const user = new User(await watchedPage(mine));
    const theirs = await browser.newContext();
    const them = new User(await watchedPage(theirs));

    // The other tab works on the controller first; this tab shows array A
    // and is told so.
    await them.open(server);
    await them.select(first);
    await shows(them.page, 'the controller held', () => !document.querySelector('#details .lock-banner') &&
      document.querySelector('#details .operation:not([disabled])'), undefined, ENGINE_MS);
    await user.open(server);
    const before = await user.devices();
    assert.equal(before.get(first).attrs.ATTR_NAME_ARRAY_LABEL, 'A');
    assert.equal(before.get(second).attrs.ATTR_NAME_ARRAY_LABEL, 'B');
    const kept = drivesOf(before, second);
    await user.select(first);
    const label = (await user.page.textContent('#device-title')).trim();
    await user.page.waitForSelector('#details .lock-banner[data-status=CL]');
    // From now on this tab's time moves only when the test says: nothing
    // but the Override reads its tree.
    await stopClock(mine);

    // There array A is deleted: the array that was B is lettered A now.
    await them.task('OPERATION_WRITE_DELETE_ARRAY');
    await them.succeeds();
    const theirArrays = arraysOf(await them.refreshed());
    assert.deepEqual(theirArrays.map(([, letter, drives]) => [letter, drives]), [['A', kept]]);

    // Here the user takes the controller over: the tree is read afresh,
    // the deleted array's row goes, and the page says it is gone, showing
    // the controller in its place.
    await user.page.click('#details .lock-banner[data-status=CL] button.danger');
    await shows(user.page, 'the deleted array gone', (id) =>
      !document.querySelector(`#tree [data-device-id="${id}"]`), first, ENGINE_MS);
    await shows(user.page, 'the controller in its place', (id) =>
      document.getElementById('details').dataset.deviceId === id &&
      document.querySelector('#tree [aria-selected=true]').dataset.deviceId === id, CONTROLLER);
    const result = await shows(user.page, 'the array said gone', '#details .operation-result[data-outcome]');
    assert.equal((await result.textContent()).trim(), `${label} is no longer present.`);
    assert.equal(await user.page.$('#details .lock-banner'), null);

    // The other array, its logical drive and its drives are all still there,
    // and the array keeps the id it had.
    const after = await user.devices();
    assert.deepEqual(arraysOf(after), [[second, 'A', kept]]);
    for (const id of kept) assert.equal(after.get(id).attrs.ATTR_NAME_DRIVE_TYPE, 'ATTR_VALUE_DRIVE_TYPE_DATA', id);
    assert.deepEqual(readState(state).controllers[0].logicalDrives.map((d) => d.number), [2]);
    assert.deepEqual(user.page.problems, []);
    assert.deepEqual(them.page.problems, []);
    await mine.close();
    await theirs.close();
  });
});

describe('the default estate, a logical drive deleted and its number taken again from another tab', () => {
  let server;
  let dir;
  let state;
  before(async () => {
    dir = mkdtempSync(path.join(tmpdir(), 'zavo-followups-'));
    state = path.join(dir, 'state.json');
    server = await new Server(scenarioPath('default'), { state }).start();
  });
  after(async () => {
    await server.stop();
    rmSync(dir, { recursive: true, force: true });
  });

  test('a form on a logical drive another tab deleted answers that it is gone, not on the drive that took its number',
    async () => {
      const drive = `${CONTROLLER},LD:1`;
      const array = `${CONTROLLER},A:0`;
      const name = 'ATTR_NAME_LOGICAL_DRIVE_NAME';
      const volumes = () => Object.fromEntries(readState(state).controllers[0].logicalDrives
        .map((d) => [d.number, d.uniqueId]));
      for (const language of ['en', 'de']) {
        const mine = await browser.newContext();
        await mine.clock.install();
        const user = new User(await watchedPage(mine));
        const theirs = await browser.newContext();
        const them = new User(await watchedPage(theirs));

        // This tab renames logical drive 1 and has typed the new name...
        await user.open(server, language);
        await user.select(drive);
        const label = (await user.page.textContent('#device-title')).trim();
        const seen = (await user.devices()).get(drive).attrs.ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER;
        assert.ok(seen, 'the drive\'s volume');
        const task = (await user.page.textContent(
          '#details .operation[data-operation=OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME]')).trim();
        await user.task('OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME');
        await user.page.fill(`${user.field(name)} input`, `Typed ${language}`);
        // ... and hears nothing from now on, until its user presses OK.
        await stopClock(mine);

        // There the drive is deleted and a new logical drive made in its
        // space, which takes number 1 and so the id this tab shows; then that
        // tab closes.
        const before = volumes();
        await them.open(server);
        await them.select(drive);
        await them.task('OPERATION_WRITE_DELETE_LOGICAL_DRIVE');
        await them.succeeds();
        await them.refreshed();
        await them.select(array);
        await them.task('OPERATION_WRITE_CREATE_LOGICAL_DRIVE');
        await them.succeeds();
        const made = volumes();
        assert.deepEqual(Object.keys(made), Object.keys(before));
        assert.notEqual(made[1], before[1]);
        await them.page.close({ runBeforeUnload: true });

        // OK here: the tree is read afresh, the page says the drive the form
        // was opened on is gone and shows its array; the new drive is left
        // as it was, and nothing is held for the lock.
        await user.page.click('#details form.operation-form button[type=submit]');
        await shows(user.page, `the array in the drive's place (${language})`, (id) =>
          document.getElementById('details').dataset.deviceId === id &&
          document.querySelector('#tree [aria-selected=true]').dataset.deviceId === id, array, ENGINE_MS);
        const result = await shows(user.page, 'the drive said gone', '#details .operation-result[data-outcome]',
          undefined, ENGINE_MS);
        assert.equal((await result.textContent()).trim(), text(language, 'STR_FORM_DEVICE_GONE',
          '<0device> is no longer present, so the form was closed; nothing of <1task> was done.', label, task));
        assert.equal(await user.page.$('#details form.operation-form'), null);
        assert.equal(await user.page.$('#details .lock-banner'), null);
        assert.ok(await user.page.$('#details .operation:not([disabled])'), 'the array\'s tasks can be used');
        const shown = await user.devices();
        // The tree this tab holds is the one read afresh.
        assert.notEqual(shown.get(drive).attrs.ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER, seen);
        assert.notEqual(shown.get(drive).attrs[name], `Typed ${language}`);
        assert.deepEqual(volumes(), made);
        assert.notEqual(readState(state).controllers[0].logicalDrives.find((d) => d.number === 1).label,
          `Typed ${language}`);
        assert.deepEqual(user.page.problems, []);
        assert.deepEqual(them.page.problems, []);
        await mine.close();
        await theirs.close();
      }
    });
});
