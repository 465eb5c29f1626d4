// A controller another session works on, as the second tab's user meets it in
// Chromium: the banner gives one reason and names only controls it has, its
// text shows once, and it goes by itself once the other tab lets the
// controller go (closed, or left for another page).

import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { Server, launchBrowser, watchedPage, scenarioPath } from './harness.mjs';
import { User } from './user.mjs';

// The default estate's local controller.
const CONTROLLER = 'AC:PWTLK0BRH6V0QK';

// Captions a text could send the user to.
const CONTROLS = ['Override', 'Retry', 'Cancel', 'OK', 'Close'];

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser.close();
});

describe('the default estate, in two tabs', () => {
  let server;
  before(async () => {
    server = await new Server(scenarioPath('default')).start();
  });
  after(async () => {
    await server.stop();
  });

  test('the second tab is told once why it may not work, and is let in when the first tab goes', async () => {
    const mine = await browser.newContext();
    const page = await watchedPage(mine);
    const user = new User(page);
    await user.open(server);
    const devices = await user.devices();
    const logical = [...devices.keys()].find((id) =>
      devices.get(id).type === 'ATTR_VALUE_TYPE_LOGICAL_DRIVE' && isBelow(devices, id, CONTROLLER));
    assert.ok(logical, 'a logical drive of the controller');

    for (const [way, go] of [
      ['closed', (other) => other.close({ runBeforeUnload: true })],
      ['left for another page', (other) => other.goto('about:blank')],
    ]) {
      // This tab's user renames a logical drive of the controller...
      await user.select(logical);
      await user.task('OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME');
      await page.fill(`${user.field('ATTR_NAME_LOGICAL_DRIVE_NAME')} input`, 'Refused');

      // ... while the first tab's user takes the controller over.
      const theirs = await browser.newContext();
      const other = await watchedPage(theirs);
      const them = new User(other);
      await them.open(server);
      await them.select(CONTROLLER);
      await other.click('#details .lock-banner[data-status=CL] button.danger');
      await other.waitForSelector('#details .operation:not([disabled])');

      const { outcome } = await user.confirm();
      assert.equal(outcome, 'failure');
      const banner = await page.waitForSelector('#details .lock-banner[data-status=CL]');
      const title = await banner.$eval('.lock-title', (e) => e.textContent);
      const text = (await banner.$eval('.lock-text', (e) => e.textContent)).trim();
      const buttons = await banner.$$eval('button', (list) => list.map((b) => b.textContent.trim()));
      // One reason, not a list of what it might be.
      assert.equal(await banner.$$eval('ol, ul, li', (list) => list.length), 0, text);
      assert.doesNotMatch(title, /reasons/);
      // Every control the text names is there to click.
      for (const control of CONTROLS.filter((c) => new RegExp(`\\b${c}\\b`).test(text))) {
        assert.ok(buttons.includes(control), `the text names ${control}, the banner has ${buttons.join(', ')}`);
      }
      assert.ok(text.length > 0);
      // The explanation shows once: the result says only what happened.
      const shown = await page.textContent('#details');
      assert.equal(shown.split(text).length - 1, 1, `shown ${shown.split(text).length - 1} times`);
      assert.equal((await page.textContent('#details .operation-result')).trim(), title.trim());

      // The first tab goes: the banner here goes by itself, and the tasks
      // can be used again.
      await go(other);
      await page.waitForSelector('#details .lock-banner', { state: 'detached', timeout: 60000 })
        .catch(() => assert.fail(`the banner stayed after the first tab was ${way}`));
      await page.waitForSelector('#details .operation[data-operation=OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME]:not([disabled])');
      await theirs.close();
    }
    const renamed = await user.refreshed();
    assert.notEqual(renamed.get(logical).attrs.ATTR_NAME_LOGICAL_DRIVE_NAME, 'Refused');
    assert.deepEqual(page.problems, []);
    await mine.close();
  });
});

function isBelow(devices, id, top) {
  for (let d = devices.get(id); d; d = d.parent ? devices.get(d.parent) : null) {
    if (d === devices.get(top)) return true;
  }
  return false;
}
