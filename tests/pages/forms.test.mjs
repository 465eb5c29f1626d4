// The operation forms as an administrator fills them in: numbers typed with
// the language's grouping and decimal marks, a size switched between units,
// a form kept across a language switch and across another tab taking the
// controller over, and the drive cage's bays inside a narrow window.

import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { Server, launchBrowser, watchedPage, derivedScenario, catalogue } from './harness.mjs';
import { User } from './user.mjs';

const CONTROLLER = 'AC:PWTLK0BRH6V0QK';
const ARRAY = `${CONTROLLER},A:0`;
const FIRST = `${CONTROLLER},LD:0`;
const CAGE = `${CONTROLLER},DC:001I`;
const CREATE = 'OPERATION_WRITE_CREATE_LOGICAL_DRIVE';
const RENAME = 'OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME';
const GB = 2 ** 21;

let browser;
let dir;
before(async () => {
  browser = await launchBrowser();
  dir = mkdtempSync(path.join(tmpdir(), 'zavo-forms-'));
});
after(async () => {
  await browser.close();
  rmSync(dir, { recursive: true, force: true });
});

async function session(server, options = {}) {
  const context = await browser.newContext(options);
  const page = await watchedPage(context);
  const user = new User(page);
  await user.open(server);
  return { context, page, user };
}

// The size field of the open form, and what it shows.
const SIZE = '#details form.operation-form [data-attribute=ATTR_NAME_USEABLE_BLOCKS]';

async function createForm(user) {
  await user.select(ARRAY);
  await user.task(CREATE);
  await user.page.selectOption(`${user.field('ATTR_NAME_RAID')} > select`, { label: 'RAID 5' });
}

// The logical drive a write added to the array, read afresh.
async function added(user, before) {
  const devices = await user.refreshed();
  const found = [...devices.keys()].filter((id) => devices.get(id).parent === ARRAY && !before.has(id));
  assert.equal(found.length, 1, found.join(' '));
  return Number(devices.get(found[0]).attrs.ATTR_NAME_USEABLE_BLOCKS);
}

// Whether an action was sent since `from` requests ago.
function sentSince(page, from) {
  return page.requests.slice(from).some((url) => url.includes('action.js'));
}

// Array A holds one small logical drive on six drives, and terabytes free.
describe('the default estate with room on array A', () => {
  let server;
  before(async () => {
    server = await new Server(derivedScenario(dir, 'default', (data) => {
      const controller = data.controllers[0];
      controller.arrays = [{ drives: [0, 1, 2, 3, 4, 5], logicalDrives: [{ number: 0, raid: '5', blocks: 100 * 2048 }] }];
      data.library.clockRate = 50;
    })).start();
  });
  after(async () => {
    await server.stop();
  });

  test('a size is read with the language\'s thousands separator, and what reads two ways is refused saying how to write it',
    async () => {
      const { context, page, user } = await session(server);
      await createForm(user);
      // 1 MB, below the minimum, switched to GB: shown as what it is, and
      // refused for its size.
      await page.selectOption(`${SIZE} select.form-unit`, 'MB');
      await page.fill(`${SIZE} input`, '1');
      await page.selectOption(`${SIZE} select.form-unit`, 'GB');
      assert.equal(await page.inputValue(`${SIZE} input`), '0.00098');
      let answer = await user.confirmAsOpened();
      assert.equal(answer.outcome, 'refused');
      assert.match(answer.text, /Size must be between/);

      const how = 'Write decimals after a point, as in 1.5, and group digits in threes with a comma or not at all';
      for (const text of ['1,5', '1,02', '1.024,5']) {
        const sent = page.requests.length;
        await page.fill(`${SIZE} input`, text);
        answer = await user.confirmAsOpened();
        assert.equal(answer.outcome, 'refused', text);
        assert.ok(answer.text.includes(how), `${text}: ${answer.text}`);
        assert.ok(!sentSince(page, sent), `${text} was sent`);
      }
      let before = await user.devices();
      await page.fill(`${SIZE} input`, '1,024');
      await user.succeeds();
      assert.ok(Math.abs(await added(user, before) - 1024 * GB) < GB / 100, 'English "1,024" GB');

      // German groups with a point and writes decimals after a comma.
      const german = catalogue('de');
      await user.speak('de');
      await createForm(user);
      await page.selectOption(`${SIZE} select.form-unit`, 'GB');
      await page.fill(`${SIZE} input`, '1.5');
      answer = await user.confirmAsOpened();
      assert.equal(answer.outcome, 'refused');
      assert.ok(answer.text.includes(german.get('STR_INVALID_NUMBER_MARKS')), answer.text);
      before = await user.devices();
      await page.fill(`${SIZE} input`, '1.024');
      await user.succeeds();
      assert.ok(Math.abs(await added(user, before) - 1024 * GB) < GB / 100, 'German "1.024" GB');
      assert.deepEqual(page.problems, []);
      await context.close();
    });

  test('a form is sent once however quickly OK is pressed again', async () => {
    const { context, page, user } = await session(server);
    await createForm(user);
    await page.selectOption(`${SIZE} select.form-unit`, 'GB');
    await page.fill(`${SIZE} input`, '1');
    const before = await user.devices();
    const sent = page.requests.length;
    await page.dblclick('#details form.operation-form button[type=submit]');
    const result = await page.waitForSelector('#details .operation-result[data-outcome]');
    assert.equal(await result.getAttribute('data-outcome'), 'success');
    await page.waitForFunction(() => !document.body.classList.contains('busy'));
    assert.equal(page.requests.slice(sent).filter((url) => url.includes('action.js')).length, 1);
    assert.ok(Math.abs(await added(user, before) - GB) < GB / 100);
    assert.deepEqual(page.problems, []);
    await context.close();
  });

  test('switching the language keeps the selected device and the open form, its size written in the new language',
    async () => {
      const { context, page, user } = await session(server);
      await createForm(user);
      await page.selectOption(`${SIZE} select.form-unit`, 'GB');
      await page.fill(`${SIZE} input`, '1.5');
      await user.speak('de');
      assert.equal(await page.getAttribute('#details', 'data-device-id'), ARRAY);
      assert.equal(await page.getAttribute(`#tree li[data-device-id="${ARRAY}"]`, 'aria-selected'), 'true');
      assert.ok(await page.$(`#details form.operation-form[data-operation=${CREATE}]`), 'the form is open');
      assert.equal(await page.$eval(`${user.field('ATTR_NAME_RAID')} > select`,
        (s) => s.options[s.selectedIndex].textContent), 'RAID 5');
      assert.equal(await page.inputValue(`${SIZE} select.form-unit`), 'GB');
      assert.equal(await page.inputValue(`${SIZE} input`), '1,5');
      const before = await user.devices();
      await user.succeeds();
      assert.ok(Math.abs(await added(user, before) - 1.5 * GB) < GB / 100);
      assert.deepEqual(page.problems, []);
      await context.close();
    });

  test('another tab\'s Override holds the form as typed, says why, and lets it be sent once the lock is back',
    async () => {
      const { context, page, user } = await session(server);
      await user.select(FIRST);
      await user.task(RENAME);
      const name = `${user.field('ATTR_NAME_LOGICAL_DRIVE_NAME')} input`;
      await page.fill(name, 'Kept');

      const theirs = await browser.newContext();
      const other = await watchedPage(theirs);
      const them = new User(other);
      await them.open(server);
      await them.select(CONTROLLER);
      await other.click('#details .lock-banner[data-status=CL] button.danger');
      await other.waitForSelector('#details .operation:not([disabled])');

      const { outcome, text } = await user.confirm();
      assert.equal(outcome, 'failure');
      const title = await page.textContent('#details .lock-banner[data-status=CL] .lock-title');
      assert.equal(text.trim(), title.trim());
      assert.ok(await page.$(`#details form.operation-form[data-operation=${RENAME}]`), 'the form stays');
      assert.equal(await page.inputValue(name), 'Kept');
      assert.ok(await page.isDisabled('#details form.operation-form button[type=submit]'), 'OK waits for the lock');
      assert.notEqual((await them.refreshed()).get(FIRST).attrs.ATTR_NAME_LOGICAL_DRIVE_NAME, 'Kept');

      // The other tab goes: the lock comes back, the refusal goes, and the
      // form is sent as it was typed.
      await other.close({ runBeforeUnload: true });
      await page.waitForSelector('#details .lock-banner', { state: 'detached' });
      await page.waitForSelector('#details form.operation-form button[type=submit]:not([disabled])');
      assert.equal(await page.inputValue(name), 'Kept');
      assert.equal((await page.textContent('#details .operation-result')).trim(), '');
      await user.succeeds();
      assert.equal((await user.refreshed()).get(FIRST).attrs.ATTR_NAME_LOGICAL_DRIVE_NAME, 'Kept');
      assert.deepEqual(page.problems, []);
      await theirs.close();
      await context.close();
    });

  test('the drive cage shows every bay inside the pane, narrow and wide, in English and German', async () => {
    const { context, page, user } = await session(server, { viewport: { width: 800, height: 700 } });
    for (const language of ['en', 'de']) {
      if (language !== 'en') await user.speak(language);
      await user.select(CAGE);
      for (const width of [800, 640, 1280]) {
        await page.setViewportSize({ width, height: 700 });
        const { pane, bays } = await page.evaluate(() => {
          const details = document.getElementById('details');
          const box = details.getBoundingClientRect();
          return {
            pane: { left: box.left + details.clientLeft, right: box.left + details.clientLeft + details.clientWidth },
            bays: Array.from(details.querySelectorAll('.bay')).map((b) => {
              const r = b.getBoundingClientRect();
              return { left: r.left, right: r.right, width: r.width };
            }),
          };
        });
        assert.equal(bays.length, 12);
        bays.forEach((bay, i) => {
          assert.ok(bay.left >= pane.left && bay.right <= pane.right && bay.width >= 30,
            `${language} at ${width} px: bay ${i + 1} at ${bay.left}-${bay.right}, the pane ${pane.left}-${pane.right}`);
        });
      }
      await page.setViewportSize({ width: 800, height: 700 });
    }
    assert.deepEqual(page.problems, []);
    await context.close();
  });
});
