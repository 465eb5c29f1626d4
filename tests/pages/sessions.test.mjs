// Sessions as a user meets them in Chromium: a reload (F5 and Ctrl+F5) and a
// language switch go on in the same session and keep its controller lock without an
// Override prompt; each tab keeps the language it chose; a closed tab's lock
// goes to the next session that asks, and so does the lock of a page whose
// browser ended without a word once it has been silent for the time the
// banner gives, while an open page keeps its lock; an idle page says soon
// when the engine is gone.

import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import {
  sharedBrowser, served, launchKillableBrowser, watchedPage, treeShown, scenarioPath, catalogue, shows, ENGINE_MS, stopClock,
} from './harness.mjs';
import { User } from './user.mjs';

// The default estate's local controller.
const CONTROLLER = 'AC:PWTLK0BRH6V0QK';

const browser = sharedBrowser();

// What the pane shows once the page has the engine's answer to the lock it
// asked for (not one it had before): 'CL' or another status while a lock
// banner shows, 'OK' while the tasks can be used.
async function lockShown(page) {
  await shows(page, 'the answer to the controller\'s lock', () =>
    !['asking', undefined].includes(document.getElementById('details').dataset.lock), undefined, ENGINE_MS);
  await shows(page, 'the lock banner or tasks that can be used',
    '#details .lock-banner, #details .operation:not([disabled])');
  const banner = await page.$('#details .lock-banner');
  return banner ? banner.getAttribute('data-status') : 'OK';
}

// Clicks the controller's row in the tree, as a user selects it, and answers
// what the page says of its lock.
async function openController(page) {
  await page.locator(`#tree [role=treeitem][data-device-id="${CONTROLLER}"] .tree-label`).first().click();
  await shows(page, 'the controller selected', (id) => document.getElementById('details').dataset.deviceId === id,
    CONTROLLER);
  return lockShown(page);
}

async function openRoot(page) {
  await page.locator('#tree [role=treeitem] .tree-label').first().click();
  await shows(page, 'the root selected', (id) => document.getElementById('details').dataset.deviceId !== id, CONTROLLER);
}

async function sessionKey(page) {
  return page.evaluate(() => sessionStorage.getItem('zavo.sessionKey'));
}

async function language(page) {
  await treeShown(page);
  return page.getAttribute('html', 'lang');
}

async function switchLanguage(page, code) {
  await Promise.all([
    page.waitForURL((url) => url.searchParams.get('ZAVO_LANG') === code),
    page.selectOption('#language', code),
  ]);
  await treeShown(page);
}

describe('sessions on the default estate', () => {
  const server = served(scenarioPath('default'));

  test('a reload (F5, Ctrl+F5) and a language switch keep the session and its lock without an Override prompt', async () => {
    const mine = await browser.newContext();
    const theirs = await browser.newContext();
    const page = await watchedPage(mine);
    await page.goto(server.url());
    await treeShown(page);
    assert.equal(await openController(page), 'OK');
    const key = await sessionKey(page);

    const other = await watchedPage(theirs);
    await other.goto(server.url());
    await treeShown(other);
    // Headless Chromium has no key accelerators: F5 and Ctrl+F5 are the
    // reloads they ask the browser for.
    const browserSide = await mine.newCDPSession(page);
    const ways = [
      ['F5', () => page.reload()],
      ['Ctrl+F5', () => Promise.all([page.waitForNavigation(), browserSide.send('Page.reload', { ignoreCache: true })])],
      ['a language switch', () => switchLanguage(page, 'de')],
    ];
    for (const [way, leave] of ways) {
      const sent = page.requests.length;
      await leave();
      await treeShown(page);
      // Its first request says the page loaded: only that keeps what it left.
      const first = page.requests.slice(sent).find((url) => /\/(device|action|persist)\.js\?/.test(url));
      assert.match(first, /[?&]ZAVO_PAGE_LOAD=1(&|$)/, `after ${way} the page says it loaded`);
      assert.equal(await openController(page), 'OK', `after ${way} the page asks for the lock`);
      assert.equal(await sessionKey(page), key, `after ${way} the session is a new one`);
      // The lock stayed with the session: another one still meets it.
      assert.equal(await openController(other), 'CL', `after ${way} the lock was given up`);
      await openRoot(other);
    }
    assert.equal(await page.getAttribute('html', 'lang'), 'de');
    assert.match(key, /^[0-9a-f]{32}$/);
    assert.deepEqual(page.problems, []);
    assert.deepEqual(other.problems, []);
    await mine.close();
    await theirs.close();
  });

  test('each tab keeps the language it chose, and a new tab starts in the default', async () => {
    const context = await browser.newContext();
    const german = await watchedPage(context);
    const french = await watchedPage(context);
    await german.goto(server.url());
    await french.goto(server.url());
    const initial = await language(german);
    await language(french);
    await switchLanguage(german, 'de');
    await switchLanguage(french, 'fr');
    for (const [page, code] of [[german, 'de'], [french, 'fr']]) {
      await page.reload();
      assert.equal(await language(page), code);
      // The plain address comes back in the tab's language.
      await page.goto(server.url());
      await page.waitForURL((url) => url.searchParams.get('ZAVO_LANG') === code);
      assert.equal(await language(page), code);
    }
    const fresh = await watchedPage(context);
    await fresh.goto(server.url());
    assert.equal(await language(fresh), initial);
    assert.notEqual(await sessionKey(fresh), await sessionKey(german));
    for (const page of [german, french, fresh]) assert.deepEqual(page.problems, []);
    await context.close();
  });

  test('a closed tab gives its lock to the next session that asks', async () => {
    const first = await browser.newContext();
    const second = await browser.newContext();
    const closing = await watchedPage(first);
    await closing.goto(server.url());
    await treeShown(closing);
    // An earlier test's session may hold it: take it over.
    if (await openController(closing) === 'CL') {
      await closing.click('#details .lock-banner button.danger');
      await closing.waitForSelector('#details .operation:not([disabled])');
    }
    const next = await watchedPage(second);
    await next.goto(server.url());
    await treeShown(next);
    assert.equal(await openController(next), 'CL');

    // The closing page tells the engine on its way out; the user of the next
    // session retries, and until that has arrived the page asks again by
    // itself.
    await closing.close({ runBeforeUnload: true });
    await next.click('#details .lock-banner button:not(.danger)');
    await shows(next, 'the controller free for the next session', () =>
      !document.querySelector('#details .lock-banner') && document.querySelector('#details .operation:not([disabled])'),
    undefined, ENGINE_MS);
    assert.deepEqual(next.problems, []);
    await first.close();
    await second.close();
  });
});

// Asks the engine over the cookie of a browser context, as another session
// of that browser would; answers the reply, or '' when there was none.
async function askEngine(server, context, query) {
  const response = await context.request.get(server.base + 'device.js?' + query);
  return response.ok() ? response.text() : '';
}

// Ends the engine's process while no request runs; quillon starts it again
// for the request that finds it gone, which it serves. The new engine knows
// no key of the old one.
async function restartEngine(server, context) {
  await server.killExtensionProcesses();
  assert.ok((await askEngine(server, context, 'GUI_NAME_DEPTH=0')).startsWith('SIG'), 'the engine was started again');
}

// Clicks Retry on the lock banner; then what the page shows once it has the
// engine's answer: 'CL' while the banner stays, 'OK' once the tasks can be
// used.
async function retryLock(page) {
  await page.click('#details .lock-banner button:not(.danger)');
  return lockShown(page);
}

describe('pages that go silent, on an engine whose clock the test moves', () => {
  const server = served(scenarioPath('default'), { clocked: true });

  test('the lock of a page whose browser ended goes to the next session after the time its banner gives', async () => {
    // The first page's browser ends later as a crash would: no leave.
    const ending = await launchKillableBrowser();
    const firstContext = await ending.newContext();
    await firstContext.clock.install();
    const first = await watchedPage(firstContext);
    await first.goto(server.url());
    await treeShown(first);
    assert.equal(await openController(first), 'OK');
    // From now on its time moves only when the test says.
    await stopClock(firstContext);

    const second = await browser.newContext();
    // Its time runs as it does until the test stops it (see below).
    await second.clock.install();
    const next = await watchedPage(second);
    await next.goto(server.url());
    await treeShown(next);
    assert.equal(await openController(next), 'CL');
    // The banner says after how long this page gets the controller, in the
    // page's language.
    const minutes = Number(await next.getAttribute('html', 'data-lock-silence-minutes'));
    assert.ok(Number.isInteger(minutes) && minutes > 0, String(minutes));
    const bannerText = async () => (await next.textContent('#details .lock-banner .lock-text')).trim();
    assert.match(await bannerText(), new RegExp(`has not been heard from for ${minutes} minutes`));
    for (const code of ['de', 'ja']) {
      await switchLanguage(next, code);
      assert.equal(await openController(next), 'CL');
      assert.equal(await bannerText(), catalogue(code).get('STR_LOCK_HELD_TEXT').replace('<0minutes>', minutes));
    }
    await switchLanguage(next, 'en');
    assert.equal(await openController(next), 'CL');

    // The first page stays open past that time: it speaks up by itself
    // every half minute (its look), and keeps the controller. What it sends
    // takes no lock, is not its load (which would undo a leave) and redraws
    // nothing.
    const limit = minutes * 60 * 1000;
    await server.pass(second, limit - 30000);
    const drawn = await first.evaluate(() => document.body.dataset.treeShown);
    const [spoken] = await Promise.all([
      first.waitForResponse((r) => r.url().includes('/device.js?') && r.url().includes('GUI_NAME_TREE_MARK=') && r.ok()),
      firstContext.clock.fastForward(30000),
    ]);
    assert.doesNotMatch(spoken.url(), /ZAVO_PAGE_LOAD|GUI_NAME_WORKING_DEVICE_ID|CONTROLLER_LOCK/);
    await server.pass(second, 60000);
    assert.equal(await retryLock(next), 'CL');
    assert.equal(await first.evaluate(() => document.body.dataset.treeShown), drawn);

    // Its browser ends: the controller stays with it for that time after
    // it was last heard from, then goes to the page that asks.
    await ending.kill();
    await server.pass(second, limit - 60000 - 10000);
    assert.equal(await retryLock(next), 'CL');
    // The page asks again by itself while its banner shows (at each of its
    // polls, every 5 s: its time is moved on by that): without a click the
    // controller comes to it, and it says it may change it again.
    await stopClock(second);
    await server.pass(second, 10000);
    await second.clock.fastForward(5000);
    const back = await shows(next, 'the controller back', '#details .lock-back', undefined, ENGINE_MS);
    await second.clock.resume();
    assert.equal((await back.textContent()).trim(),
      'The session that was working on this controller has let it go: this page may change it again.');
    await next.waitForSelector('#details .operation:not([disabled])');
    assert.equal(await next.$('#details .lock-banner'), null);
    assert.deepEqual(next.problems, []);
    await second.close();
  });

  // The computer of the page that holds the controller sleeps with a form
  // open, long enough for another session to get the controller. When it
  // wakes the page says whose the controller is now, and its form waits.
  test('a page that slept past the limit says on waking that its controller went to another session', async () => {
    const sleeping = await browser.newContext();
    await sleeping.clock.install();
    const page = await watchedPage(sleeping);
    const user = new User(page);
    await user.open(server);
    await user.select(CONTROLLER);
    await user.task('OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS');
    await stopClock(sleeping);
    const limit = Number(await page.getAttribute('html', 'data-lock-silence-minutes')) * 60 * 1000;

    const second = await browser.newContext();
    const next = await watchedPage(second);
    await next.goto(server.url());
    await treeShown(next);
    assert.equal(await openController(next), 'CL');
    await server.pass(second, limit);
    const retry = await next.$('#details .lock-banner button:not(.danger)');
    if (retry) await retry.click().catch(() => {});
    await next.waitForSelector('#details .operation:not([disabled])');

    await sleeping.clock.fastForward(limit);
    await shows(page, 'the lock banner on waking', '#details .lock-banner[data-status=CL]', undefined, ENGINE_MS);
    assert.equal(await page.isDisabled('#details form.operation-form button[type=submit]'), true);
    assert.deepEqual(await page.$$eval('#details .operation:not([disabled])', (list) => list.length), 0);
    assert.deepEqual(page.problems, []);
    await sleeping.close();
    await second.close();
  });

  // The engine's process ends and quillon starts it again for a request
  // that is not this page's: the page's key means nothing to the new
  // engine. Its next keep-alive learns so, and the page asks for its
  // controller again: it holds it again when it is free, and says so when
  // another session took it in between.
  test('a page whose engine was started again between two keep-alives asks for its controller again', async () => {
    const context = await browser.newContext();
    await context.clock.install();
    const page = await watchedPage(context);
    await page.goto(server.url());
    await treeShown(page);
    if (await openController(page) === 'CL') {
      await page.click('#details .lock-banner button.danger');
      await page.waitForSelector('#details .operation:not([disabled])');
    }
    await stopClock(context);
    // Another session's requests over the browser's cookie.
    const get = (query) => askEngine(server, context, query);
    const askForController = async () => {
      const key = /g_userSessionKey="([0-9a-f]+)"/.exec(await get('GUI_NAME_DEPTH=0'))[1];
      return (await get(`ZAVO_USER_SESSION_KEY=${key}&GUI_NAME_WORKING_DEVICE_ID=${CONTROLLER}&GUI_NAME_DEPTH=0`))
        .substring(3, 5);
    };
    const restart = () => restartEngine(server, context);

    const key = await sessionKey(page);
    await restart();
    const asked = page.waitForResponse((r) => r.url().includes('GUI_NAME_WORKING_DEVICE_ID='));
    await context.clock.fastForward(30000);
    await asked;
    // The controller's new engine has another mark: the page reads its tree
    // before it is done with the lock. Ended in the middle, that read would
    // meet no engine.
    await shows(page, 'the answer to the controller\'s lock', () =>
      document.getElementById('details').dataset.lock !== 'asking', undefined, ENGINE_MS);
    assert.notEqual(await sessionKey(page), key);
    assert.equal(await askForController(), 'CL');
    assert.equal(await page.$('#details .lock-banner'), null);

    await restart();
    assert.equal(await askForController(), 'OK');
    await context.clock.fastForward(30000);
    await shows(page, 'the lock banner', '#details .lock-banner[data-status=CL]', undefined, ENGINE_MS);
    assert.deepEqual(await page.$$eval('#details .operation:not([disabled])', (list) => list.length), 0);
    assert.equal(await page.isHidden('#notice'), true);
    assert.deepEqual(page.problems, []);
    await context.close();
  });

  // The engine is started again while a form is open, before the page has
  // spoken up: OK meets an engine that no longer knows the page's session.
  // The form stays as it was filled in, held; the page says in its language
  // that the session ended, that nothing was sent and what to do; Retry
  // takes the controller for a new session and the form can be sent.
  test('a write met by a session that ended keeps its form and says what to do', async () => {
    const name = 'ATTR_NAME_LOGICAL_DRIVE_NAME';
    const LOGICAL = `${CONTROLLER},LD:0`;
    for (const { language, task, fill, entered, sent } of [
      {
        // A write sent at once.
        language: 'en', task: 'OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME',
        fill: (user) => user.page.fill(`${user.field(name)} input`, 'Kept across'),
        entered: (user) => user.page.inputValue(`${user.field(name)} input`),
        sent: (devices) => devices.get(LOGICAL).attrs[name] === 'Kept across',
      },
      {
        // A transformation, whose plan is asked for first.
        language: 'de', task: 'OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE',
        fill: (user) => user.page.selectOption(`${user.field('ATTR_NAME_RAID')} > select`, { label: 'RAID 0' }),
        entered: (user) => user.page.$eval(`${user.field('ATTR_NAME_RAID')} > select`,
          (select) => select.selectedOptions[0].textContent),
        // Done at once, or under way.
        sent: (devices) => devices.get(LOGICAL).attrs.ATTR_NAME_RAID === 'ATTR_VALUE_RAID_0' ||
          devices.get(`${CONTROLLER},A:0`).attrs.ATTR_NAME_IS_ARRAY_TRANSFORMING === 'ATTR_VALUE_IS_ARRAY_TRANSFORMING_TRUE',
      },
    ]) {
      const context = await browser.newContext();
      await context.clock.install();
      const page = await watchedPage(context);
      const user = new User(page);
      await user.open(server, language);
      await user.select(LOGICAL);
      await user.task(task);
      await fill(user);
      const typed = await entered(user);
      // No keep-alive from now on: the write is the first to meet the new
      // engine.
      await stopClock(context);
      await restartEngine(server, context);

      await page.click('#details form.operation-form button[type=submit]');
      const banner = await shows(page, `the session's end told (${task})`, '#details .lock-banner[data-status=SE]',
        undefined, ENGINE_MS);
      // The page has its new session: its keep-alive may speak again.
      await context.clock.resume();
      const title = (await banner.$eval('.lock-title', (e) => e.textContent)).trim();
      const text = (await banner.$eval('.lock-text', (e) => e.textContent)).trim();
      const buttons = await banner.$$eval('button', (list) => list.map((b) => b.textContent.trim()));
      if (language === 'en') {
        assert.equal(title, 'This page\'s session has ended: nothing of this task was sent.');
        assert.match(text, /no longer knows this page's session/);
        assert.match(text, /The form stays as you filled it in\. Retry takes the controller for a new session/);
        assert.deepEqual(buttons, ['Retry']);
      } else {
        const rows = catalogue(language);
        assert.equal(title, rows.get('STR_SESSION_ENDED_TITLE'));
        assert.equal(text, rows.get('STR_SESSION_ENDED_TEXT'));
        assert.deepEqual(buttons, [rows.get('STR_LOCK_RETRY')]);
      }
      // The form is there as it was filled in, and waits.
      assert.equal(await entered(user), typed, `${task}: what was entered`);
      assert.equal(await page.isDisabled('#details form.operation-form button[type=submit]'), true);
      assert.deepEqual(await page.$$eval('#details .operation:not([disabled])', (list) => list.length), 0);
      // Nothing of it was done, and reading the tree again keeps the form.
      const before = await user.refreshed();
      assert.equal(sent(before), false, `${task} was done`);

      await page.click('#details .lock-banner button');
      await shows(page, 'the form usable again', () => !document.querySelector('#details .lock-banner') &&
        document.querySelector('#details form.operation-form button[type=submit]:not([disabled])'), undefined, ENGINE_MS);
      assert.equal(await entered(user), typed, `${task}: what was entered, after Retry`);
      await user.succeeds();
      const after = await user.refreshed();
      assert.ok(sent(after), `${task} was not done: ${JSON.stringify(after.get(LOGICAL).attrs)}`);
      assert.deepEqual(page.problems, []);
      await context.close();
    }
  });

  // Runs last: it stops the server.
  test('an idle page says within a minute that the engine is gone', async () => {
    const context = await browser.newContext();
    await context.clock.install();
    const page = await watchedPage(context);
    await page.goto(server.url());
    await treeShown(page);
    assert.equal(await page.isHidden('#notice'), true);
    await server.halt();
    await context.clock.fastForward(60000);
    await page.waitForSelector('#notice:not([hidden])');
    assert.match(await page.textContent('#notice'), /connection to the Zavo engine was lost/);
    assert.deepEqual(page.problems.filter((p) => p.startsWith('page error')), []);
    await context.close();
  });
});
