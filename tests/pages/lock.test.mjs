// A controller another session works on, as the second tab's user meets it in
// Chromium: the banner gives one reason and names only controls it has, its
// text shows once, and it goes by itself once the other tab lets the
// controller go (closed, or left for another page). A tab whose controller
// another tab took over says so by itself within its next look, saying that
// it was taken from it and that its form waits, and says so when the
// controller comes back to it; its form then goes through as typed. A tab
// whose controller another tab took over, changed and let go while it did
// not look writes nothing over that change: its OK says that another
// session may have changed the controller, shows the tree read afresh and
// keeps the form, and OK again sends it. A tab shows by
// itself what another tab started on its drive. A storage system another
// tab holds is told as that, not as the lock of another host. A setting of
// the root that would hide a controller another tab works on, or change
// what its tasks offer, is refused, naming it, why and until when, until
// that tab goes.

import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import {
  sharedBrowser, watchedPage, scenarioPath, served, derived, catalogue, shows, holdLooks, ENGINE_MS, stopClock,
} from './harness.mjs';
import { User, takingOver } from './user.mjs';

// The default estate's local controller.
const CONTROLLER = 'AC:PWTLK0BRH6V0QK';

// Captions a text could send the user to.
const CONTROLS = ['Override', 'Retry', 'Cancel', 'OK', 'Close'];

const RENAME = 'OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME';

const browser = sharedBrowser();

describe('the default estate, in two tabs', () => {
  const server = served(scenarioPath('default'));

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
      const letLooksGo = await holdLooks(page);
      const { context: theirs, page: other } = await takingOver(browser, server, CONTROLLER);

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
      await letLooksGo();

      // The first tab goes: the banner here goes by itself, and the tasks
      // can be used again.
      await go(other);
      await page.waitForSelector('#details .lock-banner', { state: 'detached', timeout: ENGINE_MS })
        .catch(() => assert.fail(`the banner stayed after the first tab was ${way}`));
      await page.waitForSelector('#details .operation[data-operation=OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME]:not([disabled])');
      await theirs.close();
    }
    const renamed = await user.refreshed();
    assert.notEqual(renamed.get(logical).attrs.ATTR_NAME_LOGICAL_DRIVE_NAME, 'Refused');
    assert.deepEqual(page.problems, []);
    await mine.close();
  });

  test('a tab whose controller another tab took over says so by itself, and says when it has it again', async () => {
    const mine = await browser.newContext();
    await mine.clock.install();
    const page = await watchedPage(mine);
    const user = new User(page);
    await user.open(server);
    await user.select(`${CONTROLLER},LD:0`);
    await user.task('OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME');
    const name = `${user.field('ATTR_NAME_LOGICAL_DRIVE_NAME')} input`;
    await page.fill(name, 'Typed before');
    const submit = '#details form.operation-form button[type=submit]';
    assert.equal(await page.isDisabled(submit), false);
    // From now on this tab's time moves only when the test says.
    await stopClock(mine);

    const { context: theirs, page: other } = await takingOver(browser, server, CONTROLLER);

    // Within its next look this tab shows the banner by itself: the form
    // waits as it was typed, and the banner offers what it offers.
    await mine.clock.fastForward(30000);
    const banner = await shows(page, 'the banner of the controller taken over',
      '#details .lock-banner[data-status=CL]', undefined, ENGINE_MS);
    assert.deepEqual(await banner.$$eval('button', (list) => list.map((b) => b.textContent.trim())),
      ['Override', 'Retry']);
    // It says that the controller was taken from this page, and that the
    // form waits.
    assert.equal((await banner.$eval('.lock-title', (e) => e.textContent)).trim(),
      'Another session has taken this controller over from this page.');
    assert.equal((await banner.$eval('.lock-form', (e) => e.textContent)).trim(), 'Set Logical Drive Label waits ' +
      'as you filled it in: nothing of it was sent. It can be sent once this page has the controller again.');
    assert.equal(await page.inputValue(name), 'Typed before');
    assert.equal(await page.isDisabled(submit), true);
    assert.deepEqual(await page.$$eval('#details .operation:not([disabled])', (list) => list.length), 0);

    // The other tab closes: the controller comes back here by itself, and
    // the page says it may change it again; the form goes on as typed.
    await other.close({ runBeforeUnload: true });
    await mine.clock.resume();
    const back = await shows(page, 'the controller back', '#details .lock-back', undefined, ENGINE_MS);
    assert.equal((await back.textContent()).trim(),
      'The session that was working on this controller has let it go: this page may change it again.');
    assert.equal(await page.$('#details .lock-banner'), null);
    assert.equal(await page.inputValue(name), 'Typed before');
    assert.equal(await page.isDisabled(submit), false);
    // This tab was told of the other's hold: OK sends the form as typed.
    await user.succeeds();
    assert.equal((await user.refreshed()).get(`${CONTROLLER},LD:0`).attrs.ATTR_NAME_LOGICAL_DRIVE_NAME, 'Typed before');
    assert.deepEqual(page.problems, []);
    await theirs.close();
    await mine.close();
  });

  test('a tab whose controller another tab took over, changed and let go while it did not look writes nothing ' +
    'over that change, says so, and sends the form again on OK', async () => {
    const logical = `${CONTROLLER},LD:0`;
    const mine = await browser.newContext();
    const page = await watchedPage(mine);
    const user = new User(page);
    await user.open(server);
    await user.select(logical);
    await user.task(RENAME);
    const name = `${user.field('ATTR_NAME_LOGICAL_DRIVE_NAME')} input`;
    await page.fill(name, 'From-Page-1');
    // This tab hears nothing of the other tab until it sends the form.
    const letLooksGo = await holdLooks(page);

    // The other tab takes the controller over, sets the drive's label
    // through its form, and is closed.
    const { context: theirs, page: other, user: them } = await takingOver(browser, server, CONTROLLER);
    await them.select(logical);
    await them.task(RENAME);
    await other.fill(`${them.field('ATTR_NAME_LOGICAL_DRIVE_NAME')} input`, 'By-Session-2');
    await them.succeeds();
    await other.close({ runBeforeUnload: true });
    await user.untilLetGo(CONTROLLER);
    await theirs.close();

    // OK here: nothing is written; the banner says why and the form waits
    // as typed beside the tree read afresh.
    const { outcome, text } = await user.confirm();
    assert.ok(['failure', 'refused'].includes(outcome), outcome);
    const banner = await shows(page, 'the banner of a change unseen', '#details .lock-banner[data-status=CH]',
      undefined, ENGINE_MS);
    const title = (await banner.$eval('.lock-title', (e) => e.textContent)).trim();
    assert.equal(title, 'Another session may have changed this controller since this page last worked on it: ' +
      'nothing of this task was done.');
    assert.equal(text.trim(), title);
    assert.match((await banner.$eval('.lock-text', (e) => e.textContent)).trim(),
      /^The tree now shows the controller as it is\./);
    assert.equal((await banner.$eval('.lock-form', (e) => e.textContent)).trim(),
      'Check Set Logical Drive Label against it, then click OK to send it again.');
    assert.deepEqual(await banner.$$eval('button', (list) => list.length), 0);
    assert.equal(await page.inputValue(name), 'From-Page-1');
    assert.equal(await page.isDisabled('#details form.operation-form button[type=submit]'), false);
    assert.equal((await user.devices()).get(logical).attrs.ATTR_NAME_LOGICAL_DRIVE_NAME, 'By-Session-2');
    assert.equal(await page.getAttribute('#details', 'data-lock'), 'OK');
    await letLooksGo();

    // The administrator decided again: OK sends it, and the banner goes.
    await user.succeeds();
    assert.equal(await page.$('#details .lock-banner'), null);
    assert.equal((await user.refreshed()).get(logical).attrs.ATTR_NAME_LOGICAL_DRIVE_NAME, 'From-Page-1');
    assert.deepEqual(page.problems, []);
    await mine.close();
  });

  test('a root setting that would change what the tasks of the controller another tab works on offer changes ' +
    'nothing, and says why', async () => {
    const theirs = await browser.newContext();
    const other = await watchedPage(theirs);
    const them = new User(other);
    await them.open(server);
    await them.holds(CONTROLLER);

    const mine = await browser.newContext();
    const page = await watchedPage(mine);
    const user = new User(page);
    await user.open(server);
    const label = (await user.devices()).get(CONTROLLER).label;
    const offline = () => page.$eval(`${user.field('ATTR_NAME_CAPABILITY_MASK_OFFLINE')} > select`,
      (select) => select.selectedOptions[0].textContent.trim());
    await user.select('MR:0');
    await user.task('OPERATION_WRITE_SET_CAPABILITY_MASK');
    await page.selectOption(`${user.field('ATTR_NAME_CAPABILITY_MASK_OFFLINE')} > select`, { label: 'On' });
    const { outcome, text } = await user.confirm();
    assert.equal(outcome, 'failure', text);
    const said = 'Nothing was changed: this setting would change what the tasks of ' + label + ' offer and do, ' +
      'and another browser tab or window is working on it. It can be changed once that page is closed, or when ' +
      'that page has not been heard from for 5 minutes.';
    assert.equal(text, said);
    // The form stays as filled in; opened again on the tree read afresh, it
    // shows the switch as it was.
    await user.refreshed();
    assert.equal(await page.textContent('#details .operation-result'), said);
    assert.equal(await offline(), 'On');
    await user.task('OPERATION_WRITE_SET_CAPABILITY_MASK');
    assert.equal(await offline(), 'Off');
    await page.selectOption(`${user.field('ATTR_NAME_CAPABILITY_MASK_OFFLINE')} > select`, { label: 'On' });

    // The first tab goes: OK again switches it.
    await other.close({ runBeforeUnload: true });
    await user.untilLetGo(CONTROLLER);
    await theirs.close();
    await user.succeeds();
    await user.refreshed();
    await user.task('OPERATION_WRITE_SET_CAPABILITY_MASK');
    assert.equal(await offline(), 'On');
    assert.deepEqual(page.problems, []);
    await mine.close();
  });

  // Runs last: once let through, the setting hides every controller.
  test('a root setting that would hide the controller another tab works on changes nothing, and says why', async () => {
    const theirs = await browser.newContext();
    const other = await watchedPage(theirs);
    const them = new User(other);
    await them.open(server);
    await them.holds(CONTROLLER);

    const mine = await browser.newContext();
    const page = await watchedPage(mine);
    const user = new User(page);
    await user.open(server);
    const label = (await user.devices()).get(CONTROLLER).label;
    await user.select('MR:0');
    await user.task('OPERATION_WRITE_ALLOWED_CONTROLLER_DISCOVERY');
    // The controller's model no longer among those discovered.
    await user.tick('Tessar N850', false);
    const { outcome, text } = await user.confirm();
    assert.equal(outcome, 'failure', text);
    // It names the controller, why the setting waits for it, and until when.
    const said = 'Nothing was changed: this setting would take ' + label + ' out of the tree or show it ' +
      'otherwise, and another browser tab or window is working on it. It can be changed once that page is ' +
      'closed, or when that page has not been heard from for 5 minutes.';
    assert.equal(text, said);
    // The controller is still there, its tab still holds it, and what this
    // tab was told stays with the form, which stays as filled in.
    const devices = await user.refreshed();
    assert.ok(devices.has(CONTROLLER));
    assert.equal(await page.textContent('#details .operation-result'), said);
    assert.ok(await page.$('#details form.operation-form[data-operation=OPERATION_WRITE_ALLOWED_CONTROLLER_DISCOVERY]'));
    await them.refreshed();
    await shows(other, 'the controller still the first tab\'s', () =>
      document.getElementById('details').dataset.lock === 'OK' &&
      !document.querySelector('#details .lock-banner'), undefined, ENGINE_MS);

    // While the first tab is open its hold stands: the wait for it has the
    // engine's answer twice and goes on waiting.
    let letGo = false;
    const waited = user.untilLetGo(CONTROLLER).then(() => { letGo = true; });
    await new Promise((resolve) => {
      let looks = 0;
      page.on('requestfinished', function looked(request) {
        if (request.method() !== 'POST' || !request.url().endsWith('/device.js') ||
          !/GUI_NAME_LOCK_STATE_OF=/.test(request.postData() || '') || ++looks < 2) return;
        page.off('requestfinished', looked);
        resolve();
      });
      waited.then(resolve, resolve);
    });
    assert.equal(letGo, false, 'the wait for the controller ended while the first tab held it');

    // The first tab goes: OK again applies the setting.
    await other.close({ runBeforeUnload: true });
    await waited;
    await theirs.close();
    await user.succeeds();
    assert.ok(!(await user.refreshed()).has(CONTROLLER));
    assert.deepEqual(page.problems, []);
    await mine.close();
  });
});

// Another tab's work on a drive this tab shows: its start, its progress and
// its end show here without a click.
describe('a logical drive that transforms in seconds, in two tabs', () => {
  const LOGICAL = `${CONTROLLER},LD:0`;
  const server = served(derived('default', (data) => {
    data.controllers[0].arrays = [{
      drives: [0, 1, 2, 3],
      logicalDrives: [{ number: 0, raid: '5', blocks: 41943040 }],
    }];
    // A transformation of minutes takes seconds.
    data.library.clockRate = 10;
  }));

  test('a tab shows by itself, within its next look, the transformation another tab started', async () => {
    // What the pane shows of the drive: its RAID level, its status and
    // whether it shows progress.
    const pane = (page) => page.evaluate((id) => {
      const cell = (key) => {
        const td = document.querySelector(`#details .property-table tr[data-key=${key}] td`);
        return td ? td.textContent.trim() : null;
      };
      return document.getElementById('details').dataset.deviceId !== id ? null : {
        raid: cell('ATTR_NAME_RAID'), status: cell('ATTR_NAME_STATUS'),
        progress: Boolean(document.querySelector('#details section.progress')),
      };
    }, LOGICAL);
    const mine = await browser.newContext();
    await mine.clock.install();
    const page = await watchedPage(mine);
    const user = new User(page);
    await user.open(server);
    await user.select(LOGICAL);
    assert.deepEqual(await pane(page), { raid: 'RAID 5', status: 'OK', progress: false });
    // From now on this tab's time moves only when the test says.
    await stopClock(mine);

    const theirs = await browser.newContext();
    const them = new User(await watchedPage(theirs));
    await them.open(server);
    await them.select(LOGICAL);
    await them.task('OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE');
    await them.page.selectOption(`${them.field('ATTR_NAME_RAID')} > select`, { label: 'RAID 0' });
    await them.succeeds();

    // This tab's next look: its pane shows the drive transforming (or, on
    // a slow machine, transformed already).
    await mine.clock.fastForward(30000);
    await shows(page, 'the transformation', (id) => {
      const cell = (key) => document.querySelector(`#details .property-table tr[data-key=${key}] td`);
      return document.getElementById('details').dataset.deviceId === id &&
        (Boolean(document.querySelector('#details section.progress')) ||
          /Transformation|Transforming/.test(cell('ATTR_NAME_STATUS').textContent) ||
          cell('ATTR_NAME_RAID').textContent.trim() === 'RAID 0');
    }, LOGICAL, ENGINE_MS);
    // Its progress and its end follow by themselves.
    await mine.clock.resume();
    await user.idle();
    await shows(page, 'the drive at RAID 0', (id) => {
      const cell = document.querySelector('#details .property-table tr[data-key=ATTR_NAME_RAID] td');
      return document.getElementById('details').dataset.deviceId === id && cell.textContent.trim() === 'RAID 0';
    }, LOGICAL, ENGINE_MS);
    assert.deepEqual(await pane(page), { raid: 'RAID 0', status: 'OK', progress: false });
    assert.equal((await them.refreshed()).get(LOGICAL).attrs.ATTR_NAME_RAID, 'ATTR_VALUE_RAID_0');
    assert.deepEqual(page.problems, []);
    assert.deepEqual(them.page.problems, []);
    await theirs.close();
    await mine.close();
  });
});

// The default estate's storage system keeps a lock of its own, which this
// engine takes for the one session that works on it; the tab that meets it
// taken is told it is another tab of this engine, not another host, and is
// offered no Override that would not take it.
describe('the default estate\'s storage system, in two tabs', () => {
  const server = served(scenarioPath('default'));

  test('the second tab is told that another tab of this engine holds it, and gets it when that tab goes', async () => {
    const theirs = await browser.newContext();
    const other = await watchedPage(theirs);
    const them = new User(other);
    await them.open(server);
    const devices = await them.devices();
    const box = [...devices.keys()].find((id) => devices.get(id).type === 'ATTR_VALUE_TYPE_STORAGE_SYSTEM');
    assert.ok(box, 'a storage system');
    await them.select(box);
    await shows(other, 'the storage system held by the first tab', () =>
      document.getElementById('details').dataset.lock === 'OK');

    const mine = await browser.newContext();
    // Its time runs as it does until the test moves it on (see below).
    await mine.clock.install();
    const page = await watchedPage(mine);
    const user = new User(page);
    await user.open(server);
    const minutes = Number(await page.getAttribute('html', 'data-lock-silence-minutes'));
    for (const language of ['en', 'de']) {
      if (language !== 'en') await user.speak(language);
      await user.select(box);
      await shows(page, 'the answer to the storage system\'s lock', () =>
        !['asking', undefined].includes(document.getElementById('details').dataset.lock), undefined, ENGINE_MS);
      const banner = await shows(page, 'the lock banner', '#details .lock-banner');
      assert.equal(await banner.getAttribute('data-status'), 'CL', language);
      const text = (await banner.$eval('.lock-text', (e) => e.textContent)).trim();
      const buttons = await banner.$$eval('button', (list) => list.map((b) => b.textContent.trim()));
      if (language === 'en') {
        assert.match(text, /^The storage system is being configured in another browser tab or window\./);
        assert.match(text, new RegExp(`not been heard from for ${minutes} minutes`));
        assert.deepEqual(buttons, ['Retry']);
      } else {
        const rows = catalogue(language);
        assert.equal(await banner.$eval('.lock-title', (e) => e.textContent), rows.get('STR_LOCK_HELD_TITLE'));
        assert.equal(text, rows.get('STR_LOCK_HELD_STORAGE_TEXT').replace('<0minutes>', minutes));
        assert.deepEqual(buttons, [rows.get('STR_LOCK_RETRY')]);
      }
      // Nothing says another host or program holds it.
      assert.equal(await page.$('#details .lock-banner[data-status=EL]'), null);
    }

    // The first tab goes: the storage system comes here by itself, at the
    // page's next ask once the first tab's leave has reached the engine
    // (in German the page asks every 5 s: its time is moved on by that).
    await other.close({ runBeforeUnload: true });
    await user.untilLetGo(box);
    await mine.clock.fastForward(5000);
    await shows(page, 'the storage system free for this tab', () =>
      !document.querySelector('#details .lock-banner') && document.getElementById('details').dataset.lock === 'OK',
    undefined, ENGINE_MS);
    assert.deepEqual(page.problems, []);
    await mine.close();
    await theirs.close();
  });
});

function isBelow(devices, id, top) {
  for (let d = devices.get(id); d; d = d.parent ? devices.get(d.parent) : null) {
    if (d === devices.get(top)) return true;
  }
  return false;
}
