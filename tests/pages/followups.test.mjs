// What the forms say and do where the estate leaves one choice, and what a
// tab does with a device chosen before another tab changed the tree.

import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { Server, launchBrowser, watchedPage, scenarioPath, catalogue, readState, shows, ENGINE_MS } from './harness.mjs';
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
      assert.equal((await page.textContent(`${drives} .form-range`)).trim(), '(1)', language);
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

  test('a deleted array chosen in a tab that still shows it is gone, not the array now lettered A', async () => {
    const first = `${CONTROLLER},A:0`;
    const second = `${CONTROLLER},A:1`;
    const mine = await browser.newContext();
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
    await user.page.waitForSelector('#details .lock-banner[data-status=CL]');

    // There array A is deleted: the array that was B is lettered A now.
    await them.task('OPERATION_WRITE_DELETE_ARRAY');
    await them.succeeds();
    const theirArrays = arraysOf(await them.refreshed());
    assert.deepEqual(theirArrays.map(([, label, drives]) => [label, drives]), [['A', kept]]);

    // Here the user takes the controller over and deletes the array A this
    // tab still shows: the engine says it is no longer there.
    await user.task('OPERATION_WRITE_DELETE_ARRAY');
    const { outcome, text } = await user.confirm();
    assert.equal(outcome, 'failure', text);
    assert.equal(text.trim(), 'The device is no longer present.');

    // The other array, its logical drive and its drives are all still there,
    // and the array keeps the id it had.
    const after = await user.refreshed();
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

  test('a deleted logical drive chosen in a tab that still shows it is gone, not the drive that took its number',
    async () => {
      const drive = `${CONTROLLER},LD:1`;
      const volumes = () => Object.fromEntries(readState(state).controllers[0].logicalDrives
        .map((d) => [d.number, d.uniqueId]));
      const mine = await browser.newContext();
      const user = new User(await watchedPage(mine));
      const theirs = await browser.newContext();
      const them = new User(await watchedPage(theirs));

      // Both tabs show logical drive 1; the other one works on the controller.
      await them.open(server);
      await them.select(drive);
      await shows(them.page, 'the controller held', () => !document.querySelector('#details .lock-banner') &&
        document.querySelector('#details .operation:not([disabled])'), undefined, ENGINE_MS);
      await user.open(server);
      await user.select(drive);
      await user.page.waitForSelector('#details .lock-banner[data-status=CL]');

      // There it is deleted and a new logical drive made in its space: the
      // new one takes number 1, and so the id this tab shows.
      const before = volumes();
      await them.task('OPERATION_WRITE_DELETE_LOGICAL_DRIVE');
      await them.succeeds();
      await them.refreshed();
      await them.select(`${CONTROLLER},A:0`);
      await them.task('OPERATION_WRITE_CREATE_LOGICAL_DRIVE');
      await them.succeeds();
      const made = volumes();
      assert.deepEqual(Object.keys(made), Object.keys(before));
      assert.notEqual(made[1], before[1]);

      // Here the user takes the controller over and deletes the drive this
      // tab still shows: the engine says it is no longer there, and the new
      // drive stays.
      await user.task('OPERATION_WRITE_DELETE_LOGICAL_DRIVE');
      const { outcome, text } = await user.confirm();
      assert.equal(outcome, 'failure', text);
      assert.equal(text.trim(), 'The device is no longer present.');
      assert.deepEqual(volumes(), made);
      assert.deepEqual(user.page.problems, []);
      assert.deepEqual(them.page.problems, []);
      await mine.close();
      await theirs.close();
    });
});
