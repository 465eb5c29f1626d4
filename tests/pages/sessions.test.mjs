// Sessions as a user meets them in Chromium: a reload (F5 and Ctrl+F5) and a
// language switch go on in the same session and keep its controller lock without an
// Override prompt; each tab keeps the language it chose; a closed tab's lock
// goes to the next session that asks.

import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { Server, launchBrowser, watchedPage, treeShown, scenarioPath, shows, ENGINE_MS } from './harness.mjs';

// The default estate's local controller.
const CONTROLLER = 'AC:PWTLK0BRH6V0QK';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser.close();
});

// Clicks the controller's row in the tree, as a user selects it, and waits
// until the page knows whether it may work on it: the lock banner, or tasks
// that can be clicked.
async function openController(page) {
  await page.locator(`#tree [role=treeitem][data-device-id="${CONTROLLER}"] .tree-label`).first().click();
  await page.waitForSelector(`#details[data-device-id="${CONTROLLER}"] .lock-banner, ` +
    `#details[data-device-id="${CONTROLLER}"] .operation:not([disabled])`);
  const banner = await page.$('#details .lock-banner');
  return banner ? banner.getAttribute('data-status') : 'OK';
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
  let server;
  before(async () => {
    server = await new Server(scenarioPath('default')).start();
  });
  after(async () => {
    await server.stop();
  });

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
