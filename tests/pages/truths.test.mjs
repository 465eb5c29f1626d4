// What a task says is what it did, as the page shows it and the tree read
// afresh and the simulated estate's state hold it: a stopped erase leaves
// its drive in use after one Stop; an array left without spares has
// dedicated spares again; a message that something is gone holds while the tree lacks it,
// and goes once the tree has it again.

import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { sharedBrowser, served, derived, readState, newPage, shows, ENGINE_MS } from './harness.mjs';
import { User, newUser, takingOver } from './user.mjs';

const CONTROLLER = 'AC:PWTLK0BRH6V0QK';

const browser = sharedBrowser();

// A state file of its own for a server of this file.
function stateFile() {
  return path.join(mkdtempSync(path.join(tmpdir(), 'zavo-truths-')), 'state.json');
}

describe('the default estate, its controller erasing single drives', () => {
  const state = stateFile();
  // A controller of more than 128 drives erases single drives too; the
  // estate's clock runs as a real one, so an erase runs for minutes.
  const server = served(derived('default', (data) => {
    data.controllers[0].maxPhysicalDrives = 256;
  }), { state });

  test('one Stop Drive Erase ends the erase, says so, and leaves the drive in use', async () => {
    const { context, page, user } = await newUser(browser, server);
    const drive = `${CONTROLLER},PD:11`;
    const number = Number(drive.split(':').pop());
    assert.equal((await user.devices()).get(drive).attrs.ATTR_NAME_DRIVE_TYPE, 'ATTR_VALUE_DRIVE_TYPE_UNASSIGNED');

    await user.select(drive);
    await user.task('OPERATION_WRITE_ERASE_DRIVE');
    await user.succeeds();
    let devices = await user.refreshed();
    assert.equal(devices.get(drive).attrs.ATTR_NAME_ERASE_STATUS, 'ATTR_VALUE_ERASE_STATUS_ERASING');
    assert.ok(devices.get(drive).operations.includes('OPERATION_WRITE_STOP_DRIVE_ERASE'));
    const erasing = readState(state).controllers[0].physicalDrives.find((d) => d.number === number);
    assert.equal(erasing.erase && erasing.erase.state, 'erasing');

    // One Stop: its result is said, and the drive is back in use.
    await user.select(drive);
    await user.task('OPERATION_WRITE_STOP_DRIVE_ERASE');
    const { outcome, text } = await user.confirm();
    assert.equal(outcome, 'success', text);
    assert.equal(text.trim(), 'The operation completed successfully.');
    devices = await user.refreshed();
    const stopped = devices.get(drive);
    assert.ok(!('ATTR_NAME_ERASE_STATUS' in stopped.attrs), stopped.attrs.ATTR_NAME_ERASE_STATUS);
    assert.equal(stopped.attrs.ATTR_NAME_STATUS, 'ATTR_VALUE_STATUS_OK');
    assert.ok(!stopped.operations.includes('OPERATION_WRITE_STOP_DRIVE_ERASE'), stopped.operations.join(' '));
    assert.ok(stopped.operations.includes('OPERATION_WRITE_ERASE_DRIVE'), stopped.operations.join(' '));
    await user.select(drive);
    assert.equal((await page.textContent('#details .property-table tr[data-key=ATTR_NAME_STATUS] td')).trim(), 'OK');
    const kept = readState(state).controllers[0].physicalDrives.find((d) => d.number === number);
    assert.equal(kept.erase, undefined, JSON.stringify(kept.erase));
    assert.deepEqual(page.problems, []);
    await context.close();
  });
});

// Byte 26 of a logical drive's configuration block (bMoreUnitFlags) as the
// simulated controller keeps it; bit 0 says its spares roam (Auto Replace).
function unitFlags(file, number) {
  const drive = readState(file).controllers[0].logicalDrives.find((d) => d.number === number);
  return parseInt(drive.configBlock.substr(26 * 2, 2), 16);
}

describe('the default estate, the spares of array A', () => {
  const state = stateFile();
  const server = served(derived('default'), { state });

  test('removing the last spare makes the spare type dedicated again', async () => {
    const { context, page, user } = await newUser(browser, server);
    const array = `${CONTROLLER},A:0`;
    const spare = `${CONTROLLER},PD:10`;
    const chosenType = () => user.chosen('ATTR_NAME_SPARE_REBUILD_MODE');
    let devices = await user.devices();
    assert.equal(devices.get(spare).attrs.ATTR_NAME_DRIVE_TYPE, 'ATTR_VALUE_DRIVE_TYPE_SPARE');
    assert.equal(devices.get(array).attrs.ATTR_NAME_SPARE_REBUILD_MODE, 'ATTR_VALUE_SPARE_REBUILD_MODE_DEDICATED');

    // Auto Replace Drives, Bay 11 kept.
    await user.select(array);
    await user.task('OPERATION_WRITE_MANAGE_SPARE_DRIVE');
    assert.ok(await user.choice('Bay 11').isChecked());
    await user.choose('ATTR_NAME_SPARE_REBUILD_MODE', /^Auto Replace/);
    await user.succeeds();
    devices = await user.refreshed();
    assert.equal(devices.get(array).attrs.ATTR_NAME_SPARE_REBUILD_MODE, 'ATTR_VALUE_SPARE_REBUILD_MODE_ROAMING');
    assert.equal(devices.get(spare).attrs.ATTR_NAME_DRIVE_TYPE, 'ATTR_VALUE_DRIVE_TYPE_SPARE');
    for (const number of [0, 1]) assert.equal(unitFlags(state, number) & 1, 1, `logical drive ${number}`);

    // Reopened, Bay 11 unticked with Auto Replace still chosen: the spare
    // goes and, nothing left to replace a drive, the type is dedicated, as
    // said before OK, in the tree read afresh, the form opened again and the
    // controller.
    await user.select(array);
    await user.task('OPERATION_WRITE_MANAGE_SPARE_DRIVE');
    assert.match(await chosenType(), /^Auto Replace/);
    await user.tick('Bay 11', false);
    await user.succeeds();
    const asked = (user.asked || '').split('\n');
    for (const line of ['Array A: Spare Drive Type from Auto Replace Drive to Dedicated Spare Drive',
      `${devices.get(spare).label} is no longer a spare drive of Array A: it becomes unassigned.`]) {
      assert.ok(asked.includes(line), `${user.asked}\nlacks ${line}`);
    }
    devices = await user.refreshed();
    assert.equal(devices.get(spare).attrs.ATTR_NAME_DRIVE_TYPE, 'ATTR_VALUE_DRIVE_TYPE_UNASSIGNED');
    assert.equal(devices.get(array).attrs.ATTR_NAME_SPARE_REBUILD_MODE, 'ATTR_VALUE_SPARE_REBUILD_MODE_DEDICATED');
    await user.select(array);
    assert.match(await page.textContent('#details .property-table tr[data-key=ATTR_NAME_SPARE_REBUILD_MODE] td'),
      /^Dedicated Spare Drives/);
    await user.task('OPERATION_WRITE_MANAGE_SPARE_DRIVE');
    assert.match(await chosenType(), /^Dedicated/);
    assert.equal(await user.choice('Bay 11').isChecked(), false);
    for (const number of [0, 1]) assert.equal(unitFlags(state, number) & 1, 0, `logical drive ${number}`);
    assert.deepEqual(page.problems, []);
    await context.close();
  });
});

describe('the default estate, array A changed from another tab', () => {
  const server = served(derived('default'));

  test('a gone device\'s or task\'s message holds through every read of the tree, until it is dismissed or the ' +
    'administrator acts',
    async () => {
      const drive = `${CONTROLLER},LD:1`;
      const array = `${CONTROLLER},A:0`;
      const result = '#details .operation-result';
      const said = async () => (await page.$$eval(result, (boxes) => boxes.map((b) => b.textContent.trim())))
        .filter(Boolean);
      // This tab hears from the engine only when the test says.
      const { context: mine, page } = await newPage(browser);
      await mine.clock.install();
      const user = new User(page);
      await user.open(server);
      await user.select(drive);
      const label = (await page.textContent('#device-title')).trim();
      await user.task('OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME');
      await page.fill(`${user.field('ATTR_NAME_LOGICAL_DRIVE_NAME')} input`, 'Typed');
      await mine.clock.pauseAt(Date.now() + 1000);
      const { context: theirs, user: them } = await takingOver(browser, server, CONTROLLER);
      await mine.clock.fastForward(30000);
      await shows(page, 'the controller taken over', '#details .lock-banner[data-status=CL]', undefined, ENGINE_MS);

      // There Logical Drive 2 is deleted; here Override reads the tree
      // afresh: the drive is said gone, its form closed, under its array.
      await them.select(drive);
      await them.task('OPERATION_WRITE_DELETE_LOGICAL_DRIVE');
      await them.succeeds();
      await page.click('#details .lock-banner[data-status=CL] button.danger');
      await shows(page, 'the array in the drive\'s place', (id) =>
        document.getElementById('details').dataset.deviceId === id, array, ENGINE_MS);
      const gone = `${label} is no longer present, so the form was closed; nothing of Set Logical Drive Label was done.`;
      await shows(page, 'the drive said gone', `${result}[data-outcome=failure]`, undefined, ENGINE_MS);
      assert.deepEqual(await said(), [gone]);
      // The selection asks for the controller's lock once it rests.
      await mine.clock.fastForward(1000);

      // Still true in the tree read afresh: it holds, also below the next
      // task's form.
      let devices = await user.refreshed();
      assert.ok(!devices.has(drive));
      assert.deepEqual(await said(), [gone]);
      await user.task('OPERATION_WRITE_CREATE_LOGICAL_DRIVE');
      const create = (await page.textContent(
        '#details .operation[data-operation=OPERATION_WRITE_CREATE_LOGICAL_DRIVE]')).trim();
      assert.deepEqual(await said(), [gone]);

      // There a logical drive is made in the space, which takes the deleted
      // drive's number: the tree has a Logical Drive 2 again, and the message
      // holds at the look that reads it; the form waits for the controller.
      await them.select(array);
      await them.task('OPERATION_WRITE_CREATE_LOGICAL_DRIVE');
      await them.succeeds();
      await mine.clock.fastForward(30000);
      await shows(page, 'the new drive in the tree', (id) => document.querySelector(`#tree [data-device-id="${id}"]`),
        drive, ENGINE_MS);
      await shows(page, 'the controller taken over again', '#details .lock-banner[data-status=CL]', undefined,
        ENGINE_MS);
      assert.deepEqual(await said(), [gone]);
      assert.deepEqual((await user.devices()).get(array).children.includes(drive), true);
      // Dismissed, it goes, and the form stays as it is.
      await page.click('#details .result-dismiss');
      assert.deepEqual(await said(), []);
      assert.ok(await page.$('#details form.operation-form'));

      // Override: the array offers no Create Logical Drive now (its space is
      // used), so the form is closed, saying so; that holds while the array
      // has no space, and still once the task is offered again, until the
      // administrator selects a device.
      await page.click('#details .lock-banner[data-status=CL] button.danger');
      const taskGone = `${create} is no longer offered here, so the form was closed; nothing of it was sent.`;
      await shows(page, 'the task said gone', (text) => Array.from(document.querySelectorAll(
        '#details .operation-result[data-outcome=failure]')).some((b) => b.textContent.trim() === text), taskGone,
      ENGINE_MS);
      assert.deepEqual(await said(), [taskGone]);
      assert.equal(await page.$('#details form.operation-form'), null);
      // (The page stamps the tree it shows with its time.)
      await mine.clock.fastForward(1000);
      devices = await user.refreshed();
      assert.ok(!devices.get(array).operations.includes('OPERATION_WRITE_CREATE_LOGICAL_DRIVE'));
      assert.deepEqual(await said(), [taskGone]);
      await them.select(drive);
      await them.task('OPERATION_WRITE_DELETE_LOGICAL_DRIVE');
      await them.succeeds();
      await mine.clock.fastForward(1000);
      devices = await user.refreshed();
      assert.ok(devices.get(array).operations.includes('OPERATION_WRITE_CREATE_LOGICAL_DRIVE'));
      assert.deepEqual(await said(), [taskGone]);
      await user.select(`${CONTROLLER},LD:0`);
      await user.select(array);
      assert.deepEqual(await said(), []);
      assert.deepEqual(page.problems, []);
      assert.deepEqual(them.page.problems, []);
      await theirs.close();
      await mine.close();
    });
});
