// Migrate Logical Drive as an administrator uses it: changing only the RAID
// level keeps the strip size where the new level offers it and says why
// where it does not, every migration names the drive it lays out again
// before OK, and a level that survives fewer failed drives names the risk. Each change is checked in the tree read afresh.

import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { sharedBrowser, served, derived } from './harness.mjs';
import { newUser } from './user.mjs';

const CONTROLLER = 'AC:PWTLK0BRH6V0QK';
const LOGICAL = `${CONTROLLER},LD:0`;
const MIGRATE = 'OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE';

const browser = sharedBrowser();

// The server of the describe it is called in, over the default estate's
// controller with one array of four drives holding one RAID 5 logical drive
// of 100 GB in strips of `stripBlocks` blocks.
function serve(stripBlocks) {
  return served(derived('default', (data) => {
    data.controllers[0].arrays = [{
      drives: [0, 1, 2, 3],
      logicalDrives: [{ number: 0, raid: '5', blocks: 209715200, stripBlocks }],
    }];
    // A migration of minutes ends within a second: each case waits for its
    // end (no operation running) before it reads the tree afresh.
    data.library.clockRate = 3600;
  }));
}

async function openMigrate(server) {
  const { user } = await newUser(browser, server);
  await user.select(LOGICAL);
  await user.task(MIGRATE);
  return user;
}

const shown = (user, attribute) => user.page.$eval(`${user.field(attribute)} > select`,
  (s) => s.selectedOptions[0].textContent);

async function chooseLevel(user, label) {
  await user.page.selectOption(`${user.field('ATTR_NAME_RAID')} > select`, { label });
}

describe('a RAID 5 logical drive in 128 KB strips', () => {
  const server = serve(256);

  test('changing only the level keeps the strip size, and less fault tolerance asks first', async () => {
    const user = await openMigrate(server);
    assert.equal(await shown(user, 'ATTR_NAME_RAID'), 'RAID 5');
    assert.equal(await shown(user, 'ATTR_NAME_STRIPE_SIZE'), '128 KiB');

    // RAID 0 survives no failed drive: the question says so.
    await chooseLevel(user, 'RAID 0');
    assert.equal(await shown(user, 'ATTR_NAME_STRIPE_SIZE'), '128 KiB');
    assert.equal(await user.page.$(`${user.field('ATTR_NAME_STRIPE_SIZE')} .form-why`), null);
    await user.succeeds();
    assert.match(user.asked || '', /no fault tolerance/);
    await user.idle();
    let devices = await user.refreshed();
    assert.equal(devices.get(LOGICAL).attrs.ATTR_NAME_RAID, 'ATTR_VALUE_RAID_0');
    assert.equal(devices.get(LOGICAL).attrs.ATTR_NAME_STRIPE_SIZE, '256');

    // More fault tolerance asks nothing of the administrator's data, yet the
    // plan still says the level before and after and the room it takes.
    await user.select(LOGICAL);
    await user.task(MIGRATE);
    await chooseLevel(user, 'RAID 6 (DPX)');
    assert.equal(await shown(user, 'ATTR_NAME_STRIPE_SIZE'), '128 KiB');
    await user.succeeds();
    assert.deepEqual((user.asked || '').split('\n'), [
      'What it changes:',
      'Logical Drive 1: Fault Tolerance from RAID 0 to RAID 6 (DPX)',
      'Logical Drive 1: its data is laid out again.',
      'Array A: 100 GiB of its unused space is used (unused space from 3.2 TiB to 3.1 TiB)',
    ]);
    await user.idle();
    devices = await user.refreshed();
    assert.equal(devices.get(LOGICAL).attrs.ATTR_NAME_RAID, 'ATTR_VALUE_RAID_6');
    assert.equal(devices.get(LOGICAL).attrs.ATTR_NAME_STRIPE_SIZE, '256');

    // RAID 5 survives one failed drive where RAID 6 survives two.
    await user.select(LOGICAL);
    await user.task(MIGRATE);
    await chooseLevel(user, 'RAID 5');
    assert.equal(await shown(user, 'ATTR_NAME_STRIPE_SIZE'), '128 KiB');
    await user.succeeds();
    assert.match(user.asked || '', /fewer failed physical drives/);
    await user.idle();
    devices = await user.refreshed();
    assert.equal(devices.get(LOGICAL).attrs.ATTR_NAME_RAID, 'ATTR_VALUE_RAID_5');
    assert.equal(devices.get(LOGICAL).attrs.ATTR_NAME_STRIPE_SIZE, '256');
  });
});

describe('a RAID 5 logical drive in strips no other level offers', () => {
  const server = serve(192);

  test('a level without the strip size shows the one it starts on and why', async () => {
    const user = await openMigrate(server);
    const why = `${user.field('ATTR_NAME_STRIPE_SIZE')} .form-why`;
    assert.equal(await shown(user, 'ATTR_NAME_STRIPE_SIZE'), '96 KiB');
    assert.equal(await user.page.$(why), null);

    await chooseLevel(user, 'RAID 6 (DPX)');
    assert.notEqual(await shown(user, 'ATTR_NAME_STRIPE_SIZE'), '96 KiB');
    assert.match(await user.page.textContent(why), /does not offer the logical drive's current strip size/);

    // Back at its own level the strip size is its own again.
    await chooseLevel(user, 'RAID 5');
    assert.equal(await shown(user, 'ATTR_NAME_STRIPE_SIZE'), '96 KiB');
    assert.equal(await user.page.$(why), null);

    // OK migrates to the strip size shown.
    await chooseLevel(user, 'RAID 6 (DPX)');
    const strip = await shown(user, 'ATTR_NAME_STRIPE_SIZE');
    await user.succeeds();
    await user.idle();
    const devices = await user.refreshed();
    assert.equal(devices.get(LOGICAL).attrs.ATTR_NAME_RAID, 'ATTR_VALUE_RAID_6');
    assert.equal(devices.get(LOGICAL).attrs.ATTR_NAME_STRIPE_SIZE, String(parseInt(strip, 10) * 2));
  });
});
