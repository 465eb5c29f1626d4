// What a task says is what it did, as the page shows it and the tree read
// afresh and the simulated estate's state hold it: a stopped erase leaves
// its drive in use after one Stop.

import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { sharedBrowser, served, derived, readState } from './harness.mjs';
import { newUser } from './user.mjs';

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

  test('removing the last spare keeps the spare type chosen', async () => {
    const { context, page, user } = await newUser(browser, server);
    const array = `${CONTROLLER},A:0`;
    const spare = `${CONTROLLER},PD:10`;
    const type = `${user.field('ATTR_NAME_SPARE_REBUILD_MODE')} > select`;
    const chosenType = () => page.$eval(type, (s) => s.options[s.selectedIndex].textContent);
    let devices = await user.devices();
    assert.equal(devices.get(spare).attrs.ATTR_NAME_DRIVE_TYPE, 'ATTR_VALUE_DRIVE_TYPE_SPARE');
    assert.equal(devices.get(array).attrs.ATTR_NAME_SPARE_REBUILD_MODE, 'ATTR_VALUE_SPARE_REBUILD_MODE_DEDICATED');

    // Auto Replace Drives, Bay 11 kept.
    await user.select(array);
    await user.task('OPERATION_WRITE_MANAGE_SPARE_DRIVE');
    assert.ok(await user.choice('Bay 11').isChecked());
    await page.selectOption(type, { label: await page.$eval(type,
      (s) => Array.from(s.options).find((o) => /^Auto Replace/.test(o.textContent)).textContent) });
    await user.succeeds();
    devices = await user.refreshed();
    assert.equal(devices.get(array).attrs.ATTR_NAME_SPARE_REBUILD_MODE, 'ATTR_VALUE_SPARE_REBUILD_MODE_ROAMING');
    assert.equal(devices.get(spare).attrs.ATTR_NAME_DRIVE_TYPE, 'ATTR_VALUE_DRIVE_TYPE_SPARE');
    for (const number of [0, 1]) assert.equal(unitFlags(state, number) & 1, 1, `logical drive ${number}`);

    // Reopened, Bay 11 unticked: the spare goes, the type stays as chosen,
    // in the tree read afresh, the form opened again and the controller.
    await user.select(array);
    await user.task('OPERATION_WRITE_MANAGE_SPARE_DRIVE');
    assert.match(await chosenType(), /^Auto Replace/);
    await user.tick('Bay 11', false);
    await user.succeeds();
    devices = await user.refreshed();
    assert.equal(devices.get(spare).attrs.ATTR_NAME_DRIVE_TYPE, 'ATTR_VALUE_DRIVE_TYPE_UNASSIGNED');
    assert.equal(devices.get(array).attrs.ATTR_NAME_SPARE_REBUILD_MODE, 'ATTR_VALUE_SPARE_REBUILD_MODE_ROAMING');
    await user.select(array);
    assert.match(await page.textContent('#details .property-table tr[data-key=ATTR_NAME_SPARE_REBUILD_MODE] td'),
      /^Auto Replace Drives/);
    await user.task('OPERATION_WRITE_MANAGE_SPARE_DRIVE');
    assert.match(await chosenType(), /^Auto Replace/);
    assert.equal(await user.choice('Bay 11').isChecked(), false);
    for (const number of [0, 1]) assert.equal(unitFlags(state, number) & 1, 1, `logical drive ${number}`);
    assert.deepEqual(page.problems, []);
    await context.close();
  });
});
