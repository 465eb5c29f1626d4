// Refresh reads the controllers again, then the tree only when its mark
// moved: an estate read again unchanged is the tree the page shows, and a
// change another session made meanwhile is read and shown.

import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { sharedBrowser, served, scenarioPath } from './harness.mjs';
import { newUser } from './user.mjs';

const CONTROLLER = 'AC:PWTLK0BRH6V0QK';

const browser = sharedBrowser();

// The page's requests of the whole tree ("device.js" without a depth, a
// device or a look's mark), counted from now on.
function treeReads(page) {
  const reads = [];
  page.on('request', (request) => {
    const url = new URL(request.url());
    if (!url.pathname.endsWith('/device.js')) return;
    const items = url.searchParams;
    if (items.has('GUI_NAME_TREE_MARK') || items.has('GUI_NAME_DEPTH') || items.has('GUI_NAME_WORKING_DEVICE_ID')) return;
    reads.push(url.search);
  });
  return reads;
}

describe('the default estate', () => {
  const server = served(scenarioPath('default'));

  test('Refresh of an estate that did not change shows the tree it read without reading it twice, and a ' +
    'change another session made meanwhile is read and shown', async () => {
    const { context, page, user } = await newUser(browser, server);
    const logical = `${CONTROLLER},LD:1`;
    await user.select(logical);
    const reads = treeReads(page);
    const before = await user.refreshed();
    assert.deepEqual(reads, [], 'the tree read again though its mark did not move');
    assert.equal((await page.$$('#tree [role=treeitem]')).length > 0, true);
    assert.equal(await page.getAttribute('#details', 'data-device-id'), logical);

    // Another session names the logical drive; this page's Refresh reads it.
    const other = await newUser(browser, server);
    await other.user.select(logical);
    await other.user.task('OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME');
    await other.page.fill(`${other.user.field('ATTR_NAME_LOGICAL_DRIVE_NAME')} input`, 'Refreshed');
    await other.user.succeeds();
    const after = await user.refreshed();
    assert.equal(after.get(logical).attrs.ATTR_NAME_LOGICAL_DRIVE_NAME, 'Refreshed');
    assert.notEqual(before.get(logical).attrs.ATTR_NAME_LOGICAL_DRIVE_NAME, 'Refreshed');
    assert.ok(reads.length >= 1, 'the changed tree was not read');
    assert.match(await page.textContent('#details'), /Refreshed/);
    assert.deepEqual(page.problems, []);
    await other.context.close();
    await context.close();
  });
});
