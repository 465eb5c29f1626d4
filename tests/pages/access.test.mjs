// Who reaches the engine through quillon, in Chromium: a browser gets in by
// the address quillon printed and nothing else, and a page of another
// origin that the administrator's browser opens can neither read a reply nor
// make a write, even knowing the session's key.

import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { sharedBrowser, served, watchedPage, treeShown, scenarioPath, shows } from './harness.mjs';

const browser = sharedBrowser();
// One engine for every case: none keeps a change of the estate, and each
// closes its pages, whose sessions leave and free their locks.
const server = served(scenarioPath('default'));

// A site on another loopback port, serving one page.
async function otherSite(html) {
  const site = http.createServer((request, response) => {
    response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    response.end(html);
  });
  await new Promise((resolve) => site.listen(0, '127.0.0.1', resolve));
  return site;
}

function escapeHtml(text) {
  return text.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;');
}

// The first logical drive the page shows, with its name.
async function firstLogicalDrive(page) {
  return page.evaluate(() => {
    const drive = Array.from(window.zavoApp.byId.values()).find((d) => d.type === 'ATTR_VALUE_TYPE_LOGICAL_DRIVE');
    return { id: drive.id, name: drive.attrs.ATTR_NAME_LOGICAL_DRIVE_NAME || '' };
  });
}

// The drive's name in the tree as the engine reads it again.
async function nameNow(page, id) {
  return page.evaluate(async (driveId) => {
    await window.zavoApp.refresh(true);
    const drive = window.zavoApp.byId.get(driveId);
    return drive ? drive.attrs.ATTR_NAME_LOGICAL_DRIVE_NAME || '' : null;
  }, id);
}

describe('quillon in front of the engine', () => {
  test('a browser gets in only by the printed address, which leaves no key behind', async () => {
    const context = await browser.newContext();
    const page = await context.newPage();
    const refused = await page.goto(server.base + 'index.htm');
    assert.equal(refused.status(), 403);
    assert.match(await page.textContent('body'), /open the address quillon printed/);
    assert.equal(await page.$('#tree'), null);

    await page.goto(server.url());
    assert.equal(page.url(), server.base + 'index.htm');
    await treeShown(page);
    const cookies = await context.cookies();
    assert.equal(cookies.length, 1);
    assert.equal(cookies[0].httpOnly, true);
    assert.equal(cookies[0].sameSite, 'Strict');
    assert.equal(await page.evaluate(() => document.cookie), '');
    assert.ok(!cookies[0].value.includes(server.key));
    // A later visit needs no key.
    const again = await context.newPage();
    await again.goto(server.base + 'index.htm');
    await treeShown(again);
    await context.close();
  });

  test('the address as quillon prints it opens the interface, and no page template is sent as it is', async () => {
    const context = await browser.newContext();
    const page = await watchedPage(context);
    const opened = await page.goto(`${server.base}?quillon-key=${server.key}`);
    assert.equal(opened.status(), 200);
    assert.equal(page.url(), server.base);
    await treeShown(page);
    assert.deepEqual(page.problems, []);
    // The template the page is made from, asked for with this browser's cookie.
    for (const name of ['index.frm', 'index.frm?ZAVO_LANG=de']) {
      const response = await context.request.get(server.base + name);
      assert.equal(response.status(), 404, name);
      assert.ok(!(await response.text()).includes('<!'), name);
    }
    await context.close();
  });

});

// Each attack meets the engine with no other session holding its
// controller's lock, and puts back the name it gave the drive.
for (const host of ['127.0.0.1', 'localhost']) {
  describe(`a page on ${host} at another port`, () => {
    test('can neither read the session key nor rename a drive', async () => {
      const context = await browser.newContext();
      const page = await watchedPage(context);
      await page.goto(server.url());
      await treeShown(page);
      const drive = await firstLogicalDrive(page);
      // Opening the drive takes its controller's lock for this session.
      await page.evaluate((id) => window.zavoApp.tree.selectDevice(id), drive.id);
      await shows(page, `${drive.id} selected`, (id) => document.getElementById('details').dataset.deviceId === id, drive.id);
      const wanted = 'Stolen';
      // The form the pages post to rename it, with this session's key, as a
      // stranger who learnt the key would send it.
      const renaming = (name) => page.evaluate(async ([id, label]) => {
        const { encodeFormText } = await import('./js/engine.js');
        const items = [
          ['ZAVO_LANG', 'en'],
          ['ZAVO_USER_SESSION_KEY', window.zavoApp.engine.key],
          ['GUI_NAME_WORKING_DEVICE_ID', id, 'GUI_VALUE_OP_TYPE_SET'],
          ['GUI_NAME', 'OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME', 'GUI_VALUE_OP_TYPE_SET'],
          ['ATTR_NAME_LOGICAL_DRIVE_NAME', label, 'GUI_VALUE_OP_TYPE_SET'],
        ];
        return items.map((item) => item.map(encodeFormText).join('=')).join('&');
      }, [drive.id, name]);
      const form = await renaming(wanted);

      // The attack of a page the administrator opens: the tree script as a
      // script of its own (its reply begins SIG, a status and the key's
      // assignment), then a form posted without reading its answer
      // (its body is the form above, and a last item to carry the form's
      // own line end).
      const site = await otherSite(`<!doctype html><html><body>
<script src="${server.base}device.js?x=1"></script>
<script>window.stolen = Object.keys(window).filter((k) => k.endsWith('g_userSessionKey')).map((k) => window[k])[0] || null;</script>
<iframe name="sink"></iframe>
<form id="write" method="POST" enctype="text/plain" target="sink" action="${server.base}action.js">
<input name="${escapeHtml(form + '&z')}" value="">
</form>
<script>document.getElementById('write').submit();</script>
</body></html>`);
      const attacker = await context.newPage();
      // A script refused with a text reply may be cut off by the browser
      // itself before any status is seen.
      const answers = new Map();
      attacker.on('response', (r) => answers.set(new URL(r.url()).pathname, r.status()));
      attacker.on('requestfailed', (r) => answers.set(new URL(r.url()).pathname, 'blocked'));
      const posted = attacker.waitForResponse((r) => r.url().endsWith('/action.js'));
      await attacker.goto(`http://${host}:${site.address().port}/`);
      await posted;
      assert.equal(await attacker.evaluate(() => window.stolen), null);
      assert.ok([403, 'blocked'].includes(answers.get('/Zavotek/device.js')), String(answers.get('/Zavotek/device.js')));
      assert.equal(answers.get('/Zavotek/action.js'), 403);
      await attacker.close();
      await new Promise((resolve) => site.close(resolve));
      assert.equal(await nameNow(page, drive.id), drive.name);

      // The same form from the interface's own origin is a working write:
      // only where it came from kept it out.
      const post = (body) => page.evaluate(async (text) => {
        const response = await fetch('action.js', { method: 'POST', body: text, headers: { 'Content-Type': 'text/plain' } });
        return response.status;
      }, body);
      assert.equal(await post(form), 200);
      assert.equal(await nameNow(page, drive.id), wanted);
      // The drive's name as it was, for the next case.
      assert.equal(await post(await renaming(drive.name)), 200);
      assert.equal(await nameNow(page, drive.id), drive.name);
      assert.deepEqual(page.problems, []);
      await context.close();
    });
  });
}
