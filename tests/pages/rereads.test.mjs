// What the page shows once it has read the tree again (quillon started
// again, a poll while a logical drive transforms, a second session's write):
// every row as a fresh drawing of the tree read shows it, and the user's
// place (the selection, the keyboard's focus, an open form and what it
// offers, the controller's lock) where the user would look for it.

import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import {
  sharedBrowser, served, derived, watchedPage, treeShown, changeState, shows, ENGINE_MS, AT_ONCE_MS,
} from './harness.mjs';
import { User } from './user.mjs';

const CONTROLLER = 'AC:PWTLK0BRH6V0QK';

const browser = sharedBrowser();

// Where the tree the page shows differs from one drawn afresh from the tree
// it read, with the same branches open and the same row selected: each
// shown row (place, level, open or closed, selected, and its look), and
// every row the page holds, shown or in a closed branch, at a place the
// tree read has.
async function drawnAfresh(page) {
  return page.evaluate(async () => {
    const { TreeView } = await import('./js/tree.js');
    const { tree, root } = window.zavoApp;
    const fresh = new TreeView(document.createElement('ul'), () => {});
    fresh.expanded = new Set(tree.expanded);
    fresh.selectedPath = tree.selectedPath;
    fresh.setRoot(root);
    const shown = (container) => Array.from(container.querySelectorAll('[role=treeitem]'))
      .filter((li) => !li.parentElement.closest('ul[hidden]'))
      .map((li) => [li.dataset.path.replace(/\n/g, ' / '), li.getAttribute('aria-level'),
        li.getAttribute('aria-expanded'), li.getAttribute('aria-selected'),
        li.querySelector(':scope > .tree-row').outerHTML].join(' | '));
    const differences = [];
    const [drawn, wanted] = [shown(tree.container), shown(fresh.container)];
    for (let i = 0; i < Math.max(drawn.length, wanted.length); i++) {
      if (drawn[i] !== wanted[i]) differences.push(`shown: ${drawn[i]}\nafresh: ${wanted[i]}`);
    }
    const held = Array.from(tree.container.querySelectorAll('[role=treeitem]'));
    for (const li of held) {
      let device = root;
      for (const id of li.dataset.path.split('\n').slice(1)) device = device && device.children.find((c) => c.id === id);
      if (!device || li.device !== device || tree.rows.get(li.dataset.path) !== li) {
        differences.push(`held: ${li.dataset.path.replace(/\n/g, ' / ')}`);
      }
    }
    if (new Set(held.map((li) => li.dataset.path)).size !== held.length) differences.push('a row held twice');
    return differences;
  });
}

// The tasks the open form's section offers, and those of its device as read.
async function tasks(page, id) {
  return page.evaluate((deviceId) => ({
    offered: Array.from(document.querySelectorAll('#details section.operations .operation'))
      .map((b) => b.dataset.operation),
    read: window.zavoApp.byId.get(deviceId).operations.map((o) => o.name)
      .filter((name) => !name.startsWith('OPERATION_READ_')),
  }), id);
}

// A lost connection shows as failed requests, and quillon started again
// refuses the page until the user opens its new address.
const reconnecting = (p) => /ERR_CONNECTION_REFUSED|ERR_EMPTY_RESPONSE|ERR_CONNECTION_RESET|^403: |Failed to load resource/
  .test(p);

describe('quillon started again while a form is open, a logical drive transforming meanwhile', () => {
  const server = served(derived('default'), { state: true });

  test('the page comes back by itself with every row as read, the form as typed offering the tasks its device has now, and the lock its own', async () => {
    const context = await browser.newContext();
    const page = await watchedPage(context);
    const user = new User(page);
    await user.open(server);
    await user.openAll();
    const logical = `${CONTROLLER},LD:1`;
    const name = `${user.field('ATTR_NAME_LOGICAL_DRIVE_NAME')} input`;
    await user.select(logical);
    await user.task('OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME');
    await page.fill(name, 'Nightly');
    assert.deepEqual(await drawnAfresh(page), []);

    // quillon stops (the user's Refresh finds it gone) and starts again with
    // `change` made to the estate meanwhile; the user opens the address it
    // printed in another tab, and the page goes on by itself.
    const restart = async (change) => {
      await server.halt();
      await page.click('#refresh');
      await shows(page, 'the lost connection', '#notice:not([hidden])', undefined, ENGINE_MS);
      changeState(server.state, (data) => change(data.controllers[0].logicalDrives.find((l) => l.number === 2)));
      const since = await page.getAttribute('body', 'data-tree-shown');
      await server.start();
      const other = await context.newPage();
      await other.goto(server.url());
      await treeShown(other);
      await other.close();
      await shows(page, 'the page back', (before) => document.body.dataset.treeShown !== before &&
        document.getElementById('notice').hidden && !document.body.classList.contains('busy'), since, ENGINE_MS);
      assert.deepEqual(await drawnAfresh(page), []);
    };

    // Logical drive 3 transforms: the engine holds back the migration of
    // the others, and the open form's section says so instead of offering it.
    await restart((drive) => { drive.expanding = {}; });
    assert.equal(await page.inputValue(name), 'Nightly');
    let shown = await tasks(page, logical);
    assert.ok(!shown.read.includes('OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE'), shown.read.join(' '));
    assert.deepEqual(shown.offered, shown.read);
    assert.match(await page.textContent('#details section.operations .tasks-held-back'), /\S/);
    // The old engine's locks went with it: the page asks for the lock again,
    // gets it, and what was typed is written.
    await shows(page, 'the answer to the controller\'s lock', () =>
      document.getElementById('details').dataset.lock !== 'asking', undefined, ENGINE_MS);
    assert.equal(await page.$('#details .lock-banner'), null);
    await user.succeeds();
    assert.equal((await user.refreshed()).get(logical).attrs.ATTR_NAME_LOGICAL_DRIVE_NAME, 'Nightly');

    // The transformation is over when quillon starts next: the migration is
    // offered again beside the form, and opens its own form in its place.
    await user.select(logical);
    await user.task('OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME');
    await restart((drive) => {
      delete drive.expanding;
      delete drive.originalDrives;
    });
    shown = await tasks(page, logical);
    assert.ok(shown.read.includes('OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE'), shown.read.join(' '));
    assert.deepEqual(shown.offered, shown.read);
    assert.equal(await page.$('#details section.operations .tasks-held-back'), null);
    await user.task('OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE');
    assert.ok(await page.isVisible('#details form.operation-form[data-operation=OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE]'));
    assert.deepEqual(page.problems.filter((p) => !reconnecting(p)), []);
    await context.close();
  });
});

describe('a logical drive transforming: the page reads the tree at every poll', () => {
  const server = served(derived('default', (data) => {
    data.controllers[0].arrays[1].logicalDrives[0].expanding = {};
  }));

  // An engine slow to answer, as on a loaded machine: each tree read takes
  // longer than the time between polls. The page reads the tree once at a
  // time, so it comes to rest between polls, and Refresh, pressed while a
  // poll reads, is taken and shows a tree read after the press.
  test('with tree reads slower than the polls, Refresh pressed during a poll is taken and the page comes to rest', async () => {
    const page = await watchedPage(await browser.newContext());
    const user = new User(page);
    const reads = new Set();
    const overlapping = [];
    const slow = (request) => /device\.js/.test(request.url()) && !request.url().includes('GUI_NAME_WORKING_DEVICE_ID');
    // A look (the keep-alive asking whether the tree changed) reads no tree:
    // it may go while a read is on its way, as it does on a loaded machine.
    const read = (request) => slow(request) && !/[?&]GUI_NAME_TREE_MARK=/.test(request.url());
    page.on('request', (request) => {
      if (!read(request)) return;
      if (reads.size) overlapping.push(new URL(request.url()).search);
      reads.add(request);
    });
    for (const ended of ['requestfinished', 'requestfailed']) page.on(ended, (request) => reads.delete(request));
    await page.route(/device\.js/, async (route) => {
      if (slow(route.request())) await new Promise((resolve) => setTimeout(resolve, 800));
      // A read held past the unroute or the page's end was handled by then.
      await route.continue().catch(() => {});
    });
    await user.open(server);
    assert.equal(await page.getAttribute('body', 'data-progress'), 'running');
    await shows(page, 'a poll reading', () => document.body.classList.contains('busy'), undefined, ENGINE_MS);
    const before = await page.getAttribute('body', 'data-tree-shown');
    const pressed = await page.evaluate(() => Date.now());
    await page.click('#refresh', { timeout: AT_ONCE_MS });
    await shows(page, 'the tree read after the press', (since) => Number(document.body.dataset.treeShown) > since &&
      !document.getElementById('refresh').disabled, pressed, 15000);
    assert.notEqual(await page.getAttribute('body', 'data-tree-shown'), before);
    await shows(page, 'the page at rest between two polls', () => !document.body.classList.contains('busy'),
      undefined, 15000);
    assert.deepEqual(overlapping, [], 'a tree read sent while another was on its way');
    await page.unroute(/device\.js/);
    assert.deepEqual(page.problems, []);
    await page.context().close();
  });

  test('the keyboard goes on from the selected drive when a second session puts it into a new array', async () => {
    const page = await watchedPage(await browser.newContext());
    const user = new User(page);
    await user.open(server);
    assert.equal(await page.getAttribute('body', 'data-progress'), 'running');
    // The unassigned drive, selected at its place under the controller.
    const drive = `${CONTROLLER},PD:11`;
    await user.select(drive);
    assert.equal(await page.evaluate(() => document.activeElement.dataset.path), `MR:0\n${CONTROLLER}\n${drive}`);

    const other = new User(await watchedPage(await browser.newContext()));
    await other.open(server);
    await other.select(CONTROLLER);
    await other.task('OPERATION_WRITE_CREATE_ARRAY');
    await other.tick('Box 1 : Bay 12');
    await other.succeeds();

    // A poll finds the drive in the array: it stays selected (at its first
    // place now) and shown, and the keys go on from its row.
    await shows(page, 'the drive moved', (args) => !window.zavoApp.byId.get(args.controller).children
      .some((c) => c.id === args.drive), { controller: CONTROLLER, drive }, ENGINE_MS);
    const place = () => page.evaluate(() => {
      const selected = document.querySelector('#tree [aria-selected=true]');
      return { selected: selected.dataset.deviceId, focused: document.activeElement === selected,
        details: document.getElementById('details').dataset.deviceId };
    });
    assert.deepEqual(await place(), { selected: drive, focused: true, details: drive });
    assert.deepEqual(await drawnAfresh(page), []);
    const above = await page.evaluate(() => {
      const rows = window.zavoApp.tree.visibleRows();
      return rows[rows.findIndex((li) => li.getAttribute('aria-selected') === 'true') - 1].dataset.deviceId;
    });
    await page.keyboard.press('ArrowUp');
    assert.deepEqual(await place(), { selected: above, focused: true, details: above });
    // A poll in between, then a name typed.
    const read = await page.getAttribute('body', 'data-tree-shown');
    await shows(page, 'a poll', (before) => document.body.dataset.treeShown !== before, read, ENGINE_MS);
    await page.keyboard.type('tape');
    const tape = `${CONTROLLER},TD:12`;
    assert.deepEqual(await place(), { selected: tape, focused: true, details: tape });
    assert.deepEqual(page.problems, []);
    assert.deepEqual(other.page.problems, []);
    await page.context().close();
    await other.page.context().close();
  });

  test('a task on a controller that another session took over since meets the lock banner before it opens', async () => {
    const first = new User(await watchedPage(await browser.newContext()));
    const second = new User(await watchedPage(await browser.newContext()));
    const cancel = (user) => user.page.click('#details form.operation-form .form-buttons button:not([type=submit])');
    for (const user of [first, second]) {
      await user.open(server);
      await user.select(CONTROLLER);
      await user.task('OPERATION_WRITE_SET_DRIVE_WRITE_CACHE');
      await cancel(user);
    }
    // The first page last heard that the lock is its own; the task it opens
    // now is one it can send.
    const logical = `${CONTROLLER},LD:0`;
    await first.select(logical);
    await first.task('OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME');
    await first.page.fill(`${first.field('ATTR_NAME_LOGICAL_DRIVE_NAME')} input`, 'Boot');
    await first.succeeds();
    assert.equal((await first.refreshed()).get(logical).attrs.ATTR_NAME_LOGICAL_DRIVE_NAME, 'Boot');
    assert.deepEqual(first.page.problems, []);
    assert.deepEqual(second.page.problems, []);
    await first.page.context().close();
    await second.page.context().close();
  });
});
