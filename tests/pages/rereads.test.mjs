// What the page shows once it has read the tree again (quillon started
// again, a poll while a logical drive transforms, a second session's write):
// every row as a fresh drawing of the tree read shows it, and the user's
// place (the selection, the keyboard's focus, an open form and what it
// offers, the controller's lock) where the user would look for it.

import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import {
  Server, launchBrowser, watchedPage, derivedScenario,
} from './harness.mjs';
import { User } from './user.mjs';

const CONTROLLER = 'AC:PWTLK0BRH6V0QK';

let browser;
let dir;
before(async () => {
  browser = await launchBrowser();
  dir = mkdtempSync(path.join(tmpdir(), 'zavo-rereads-'));
});
after(async () => {
  await browser.close();
  rmSync(dir, { recursive: true, force: true });
});

describe('a logical drive transforming: the page reads the tree at every poll', () => {
  let server;
  before(async () => {
    server = await new Server(derivedScenario(dir, 'default', (data) => {
      data.controllers[0].arrays[1].logicalDrives[0].expanding = {};
    })).start();
  });
  after(async () => {
    await server.stop();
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
