// What the controller cannot do now is not offered, and what it refuses
// leaves the tree as it was: no transformation while a logical drive
// rebuilds, no restriping the transformation cache cannot hold, and no new
// array left behind by a replacement the controller refused. Each is checked
// through the page's controls and in the tree read afresh.

import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { Server, sharedBrowser, served, derived } from './harness.mjs';
import { newUser, childrenOfType } from './user.mjs';

const CONTROLLER = 'AC:PWTLK0BRH6V0QK';
const ARRAY = (n) => `${CONTROLLER},A:${n}`;
const LD = (n) => `${CONTROLLER},LD:${n}`;
const PD = (n) => `${CONTROLLER},PD:${n}`;
const EXTEND = 'OPERATION_WRITE_EXTEND_LOGICAL_DRIVE';
const MIGRATE = 'OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE';

const browser = sharedBrowser();

// The drive in bay 2 of array A has failed and the spare in bay 11 stands
// in for it: array A's first logical drive rebuilds for as long as the
// tests run. Array B's logical drive leaves room to grow.
describe('the default estate while array A rebuilds', () => {
  const server = served(derived('default', (data) => {
    const controller = data.controllers[0];
    const [a, b] = controller.arrays;
    controller.physicalDrives[1].state = 'failed';
    controller.activeSpares = [{ drive: 1, spare: 10 }];
    a.logicalDrives[0].rebuildBlocksLeft = 2 ** 40;
    b.logicalDrives[0].blocks = 400 * 2 ** 21;
  }));

  test('no other array\'s logical drive offers extension or migration, each saying why; free space still takes a new one',
    async () => {
      const { context, page, user } = await newUser(browser, server);
      const devices = await user.refreshed();
      assert.equal(devices.get(LD(0)).attrs.ATTR_NAME_STATUS, 'ATTR_VALUE_STATUS_RECOVERING');
      await user.select(LD(2));
      const offered = await user.offered();
      for (const name of [EXTEND, MIGRATE]) {
        assert.ok(!offered.includes(name), `${name} is offered: ${offered.join(' ')}`);
        assert.ok(!devices.get(LD(2)).operations.includes(name), name);
      }
      await user.select(ARRAY(1));
      assert.ok((await user.offered()).includes('OPERATION_WRITE_CREATE_LOGICAL_DRIVE'));
      // Every array and logical drive of the controller says which drive's
      // rebuild holds its transformations back, the rebuilding one's own.
      const rebuilding = devices.get(LD(0)).attrs.GUI_NAME_LABEL_SHORT || devices.get(LD(0)).label;
      for (const id of [ARRAY(0), LD(0), LD(1), ARRAY(1), LD(2)]) {
        await user.select(id);
        assert.equal(await page.textContent('#details section.operations .tasks-held-back'),
          `${rebuilding} is being rebuilt: no transformation can start until the rebuild is complete.`, id);
      }
      assert.deepEqual(page.problems, []);
      await context.close();
    });
});

// One array of three drives holding a RAID 5 logical drive in 256 KB strips
// (full stripes of 1,024 blocks), on a controller whose transformation cache
// is 1 MB (2,048 blocks). RAID 0 over the same drives would take full
// stripes of 1,536 blocks, whose least common multiple with 1,024 the cache
// cannot hold at any strip size; a smaller strip at RAID 5 fits.
describe('a controller with a 1 MB transformation cache', () => {
  const server = served(derived('default', (data) => {
    const controller = data.controllers[0];
    controller.cacheMB = 1;
    controller.arrays = [{
      drives: [0, 1, 2],
      logicalDrives: [{ number: 0, raid: '5', blocks: 209715200, stripBlocks: 512 }],
    }];
    // The case waits for the migration's end in real time and looks at
    // nothing while it runs: the controller's clock runs fast.
    data.library.clockRate = 3600;
  }));

  test('Migrate offers only the layouts the cache can restripe to, and the one chosen is made', async () => {
    const { context, page, user } = await newUser(browser, server);
    await user.select(LD(0));
    await user.task(MIGRATE);
    const levels = await page.$$eval(`${user.field('ATTR_NAME_RAID')} > select option`,
      (options) => options.map((o) => o.textContent));
    assert.ok(levels.includes('RAID 5'), levels.join(', '));
    assert.ok(!levels.includes('RAID 0'), levels.join(', '));
    await page.selectOption(`${user.field('ATTR_NAME_STRIPE_SIZE')} > select`, { label: '128 KiB' });
    await user.succeeds();
    await user.idle();
    const devices = await user.refreshed();
    assert.equal(devices.get(LD(0)).attrs.ATTR_NAME_RAID, 'ATTR_VALUE_RAID_5');
    assert.equal(devices.get(LD(0)).attrs.ATTR_NAME_STRIPE_SIZE, '256');
    assert.deepEqual(page.problems, []);
    await context.close();
  });
});

// A controller whose configuration store cannot be written (the simulated
// library's state file lies below a file, not a folder) refuses every
// change. A RAID 1 in bays 1 and 2 of the default estate's controller; the
// other drives unassigned.
describe('a controller that cannot keep a change', () => {
  let server;
  before(async () => {
    server = new Server(derived('default', (data) => {
      data.controllers[0].arrays = [{ drives: [0, 1], logicalDrives: [{ number: 0, raid: '1' }] }];
    }));
    const blocker = path.join(server.dir, 'blocker');
    writeFileSync(blocker, '');
    server.state = path.join(blocker, 'state.json');
    await server.start();
  });
  after(async () => {
    await server.stop();
  });

  test('a refused replacement onto new drives leaves no new array behind', async () => {
    const { context, page, user } = await newUser(browser, server);
    await user.select(ARRAY(0));
    await user.task('OPERATION_WRITE_REPLACE_ARRAY');
    await user.tick('Bay 3');
    await user.tick('Bay 4');
    const { outcome, text } = await user.confirm();
    assert.equal(outcome, 'failure', text);
    const devices = await user.refreshed();
    assert.deepEqual(childrenOfType(devices, CONTROLLER, 'ATTR_VALUE_TYPE_ARRAY'), [ARRAY(0)]);
    for (const drive of [PD(2), PD(3)]) {
      assert.equal(devices.get(drive).attrs.ATTR_NAME_DRIVE_TYPE, 'ATTR_VALUE_DRIVE_TYPE_UNASSIGNED', drive);
    }
    assert.deepEqual(page.problems, []);
    await context.close();
  });
});
