// What a form offers is what its write takes: a drive that cannot take part
// in an array (one a heal left unassigned, failed) is listed by no form that
// chooses drives, and a setting offered only below a choice is sent only
// with that choice, as the form shows it.

import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { sharedBrowser, served, derived, readState } from './harness.mjs';
import { newUser } from './user.mjs';

const CONTROLLER = 'AC:PWTLK0BRH6V0QK';
const ARRAY_A = `${CONTROLLER},A:0`;
const ARRAY_B = `${CONTROLLER},A:1`;
const BAY_3 = `${CONTROLLER},PD:2`;

const browser = sharedBrowser();

// The texts of the drives the open form lists, for each instance of the
// choice `field` leads to them by.
async function listedUnder(user, field) {
  const select = `${user.field(field)} > select`;
  const listed = new Map();
  for (const option of await user.page.$$eval(`${select} > option`, (os) => os.map((o) => o.value))) {
    await user.page.selectOption(select, option);
    listed.set(option, await user.page.$$eval('#details form.operation-form label.form-choice',
      (labels) => labels.map((l) => l.textContent.trim())));
  }
  return listed;
}

// The bays of the drives listed under any instance, in order.
const bays = (listed) => [...listed.values()].flat().map((t) => (/Bay (\d+)$/.exec(t) || [, t])[1])
  .sort((a, b) => a - b);

describe('the default estate, Bay 3 of array A failed with no spare, four more SAS drives standing by', () => {
  const server = served(derived('default', (data) => {
    const controller = data.controllers[0];
    controller.arrays[0].spares = [];
    controller.enclosures[0].bays = 24;
    controller.physicalDrives[2].state = 'failed';
    for (let bay = 13; bay <= 16; ++bay) {
      controller.physicalDrives.push({ ...controller.physicalDrives[0], serialNumber: `VSD0A1C${bay}`, bay });
    }
    // The rebuild onto the replacement takes seconds.
    data.library.clockRate = 3600;
  }));
  // The estate's state is kept beside the server's other files.
  server.state = path.join(server.dir, 'state.json');

  test('after Heal Array, Create Array and Replace Array do not list the failed bay', async () => {
    const { context, page, user } = await newUser(browser, server);
    await user.select(ARRAY_A);
    await user.task('OPERATION_WRITE_HEAL_ARRAY');
    assert.ok(await user.choice('Box 1 : Bay 11').isChecked(), 'the unassigned drive is proposed');
    await user.succeeds();
    await user.idle();
    const devices = await user.refreshed();
    assert.equal(devices.get(BAY_3).attrs.ATTR_NAME_DRIVE_TYPE, 'ATTR_VALUE_DRIVE_TYPE_UNASSIGNED');
    assert.equal(devices.get(BAY_3).attrs.ATTR_NAME_STATUS, 'ATTR_VALUE_STATUS_FAILED');

    await user.select(CONTROLLER);
    await user.task('OPERATION_WRITE_CREATE_ARRAY');
    const created = await listedUnder(user, 'ATTR_NAME_INTERFACE');
    assert.deepEqual(bays(created), ['12', '13', '14', '15', '16'],
      JSON.stringify([...created]));

    await user.select(ARRAY_B);
    await user.task('OPERATION_WRITE_REPLACE_ARRAY');
    const replaced = await listedUnder(user, 'ATTR_NAME_INTERFACE');
    assert.deepEqual(bays(replaced), ['13', '14', '15', '16'], JSON.stringify([...replaced]));
    assert.deepEqual(page.problems, []);
    await context.close();
  });

  test('an hour set at high priority and then left at idle is not sent; the delay is', async () => {
    const { context, page, user } = await newUser(browser, server);
    await user.select(CONTROLLER);
    const form = await user.task('OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS');
    const priority = `${user.field('ATTR_NAME_SURFACE_ANALYSIS_PRIORITY')} > select`;
    const idle = await page.$eval(priority, (s) => s.value);
    await page.selectOption(priority, { label: 'High' });
    await page.fill(`${user.field('ATTR_NAME_MONDAY_SCHEDULE_START')} input`, '5');
    await page.selectOption(priority, idle);
    assert.equal(await form.$(`[data-attribute=ATTR_NAME_MONDAY_SCHEDULE_START]`), null);
    await page.fill(`${user.field('ATTR_NAME_SURFACE_ANALYSIS_DELAY')} input`, '7');
    const sent = [];
    page.on('request', (r) => { if (r.url().endsWith('/action.js')) sent.push(r.postData() || ''); });
    await user.succeeds();
    assert.ok(sent.some((body) => body.includes('ATTR_NAME_SURFACE_ANALYSIS_DELAY=7')), sent.join('\n'));
    assert.ok(!sent.some((body) => body.includes('MONDAY')), sent.join('\n'));
    const settings = readState(server.state).controllers[0].settings;
    assert.equal(settings.surfaceDelay, 70);
    assert.deepEqual(page.problems, []);
    await context.close();
  });
});
