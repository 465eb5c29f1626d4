// The tree a write leaves behind, as the page shows it straight after the
// result (no Refresh, no reload): the logical drive of an array deleted
// through its form takes the array with it, its drives are offered to a new
// array, the arrays after it move up a letter, and a tab that still shows
// the array learns that it is gone as it takes the controller over, and
// reaches nothing.

import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { sharedBrowser, served, derived, scenarioPath, newPage, shows, ENGINE_MS, stopClock } from './harness.mjs';
import { User, newUser } from './user.mjs';

const CONTROLLER = 'AC:PWTLK0BRH6V0QK';
// Logical Drive 3, the only one of array B (drives 6 to 9).
const LOGICAL_DRIVE_3 = `${CONTROLLER},LD:2`;

const browser = sharedBrowser();

// A second user whose tab hears nothing from the engine but what the user
// asks for: its time moves only when the test says.
async function stillUser(server) {
  const { context, page } = await newPage(browser);
  await context.clock.install();
  const user = new User(page);
  await user.open(server);
  await stopClock(context);
  return { context, user };
}

// That tab shows the array, chosen after it was deleted elsewhere, and meets
// the controller held; it takes the controller over: the tree is read
// afresh, which has no such array, and the tab says so and shows the
// controller in its place.
async function overrideOnGoneArray(them, array) {
  const page = them.page;
  await them.select(array);
  // The selection asks for the lock once it rests.
  await page.context().clock.fastForward(1000);
  const label = (await page.textContent('#device-title')).trim();
  await shows(page, 'the controller held', '#details .lock-banner[data-status=CL]', undefined, ENGINE_MS);
  await page.click('#details .lock-banner[data-status=CL] button.danger');
  await shows(page, 'the controller in the array\'s place', (id) =>
    document.getElementById('details').dataset.deviceId === id &&
    document.querySelector('#tree [aria-selected=true]').dataset.deviceId === id, CONTROLLER, ENGINE_MS);
  const result = await shows(page, 'the array said gone', '#details .operation-result[data-outcome]');
  assert.equal((await result.textContent()).trim(), `${label} is no longer present.`);
  assert.equal(await page.$(`#tree li[data-device-id="${array}"]`), null);
}

function childrenOfType(devices, id, type) {
  return devices.get(id).children.filter((c) => devices.get(c).type === type);
}

// The controller's arrays as the page holds them: [id, letter, drives,
// logical drives], in the order the tree lists them.
function arraysOf(devices) {
  return childrenOfType(devices, CONTROLLER, 'ATTR_VALUE_TYPE_ARRAY').map((id) => [id,
    devices.get(id).attrs.ATTR_NAME_ARRAY_LABEL,
    childrenOfType(devices, id, 'ATTR_VALUE_TYPE_PHYSICAL_DRIVE'),
    childrenOfType(devices, id, 'ATTR_VALUE_TYPE_LOGICAL_DRIVE')]);
}

// The labels of the controller's array rows as the tree draws them.
async function arrayRows(page, devices) {
  const labels = [];
  for (const [id] of arraysOf(devices)) {
    labels.push(await page.textContent(`#tree li[data-device-id="${id}"] > .tree-row .tree-label`));
  }
  return labels;
}

// Deletes Logical Drive 3 through its form and answers the page's tree as
// the result is shown, with the arrays it had before.
async function deleteLogicalDrive3(user) {
  await user.select(LOGICAL_DRIVE_3);
  const before = arraysOf(await user.devices());
  await user.task('OPERATION_WRITE_DELETE_LOGICAL_DRIVE');
  await user.succeeds();
  return { before, devices: await user.devices() };
}

// The drive bays Create Array offers on the controller for the interface it
// proposes, as its form lists them.
async function offeredToNewArray(user) {
  await user.select(CONTROLLER);
  await user.task('OPERATION_WRITE_CREATE_ARRAY');
  return user.page.$$eval(`${user.field('ATTR_NAME_UNIQUE_ID')} label.form-choice`,
    (labels) => labels.map((l) => /Bay (\d+)/.exec(l.textContent)[1]));
}

describe('the default estate', () => {
  const server = served(scenarioPath('default'));

  test('deleting the only logical drive of array B takes the array, and its drives go to Create Array', async () => {
    const { context, page, user } = await newUser(browser, server);
    const { before, devices } = await deleteLogicalDrive3(user);
    const [arrayA, arrayB] = before;
    assert.equal(arrayB[1], 'B');
    assert.deepEqual(arrayB[3], [LOGICAL_DRIVE_3]);

    assert.deepEqual(arraysOf(devices), [arrayA]);
    const rows = await arrayRows(page, devices);
    assert.equal(rows.length, 1, rows.join(' | '));
    assert.match(rows[0], /Array A\b/);
    const bays = arrayB[2].map((id) => devices.get(id).attrs.ATTR_NAME_BAY);
    assert.equal(bays.length, 4);
    const offered = await offeredToNewArray(user);
    for (const bay of bays) assert.ok(offered.includes(bay), `bay ${bay} of ${offered.join(' ')}`);
    assert.deepEqual(page.problems, []);
    await context.close();
  });
});

describe('an extended copy of the default estate: array C, Logical Drive 4, on the last drive', () => {
  const server = served(derived('default', (data) => {
    data.controllers[0].arrays.push({ drives: [11], logicalDrives: [{ number: 3, raid: '0', label: 'Extra' }] });
  }));

  test('array C moves up to B, no two arrays read one letter, and a tab still showing B learns it is gone', async () => {
    const { context: mine, user } = await newUser(browser, server);
    const { context: theirs, user: them } = await stillUser(server);

    const { before, devices } = await deleteLogicalDrive3(user);
    const [arrayA, arrayB, arrayC] = before;
    assert.deepEqual(before.map(([, letter]) => letter), ['A', 'B', 'C']);

    // Here, at once: C is lettered B and keeps its id, drives and logical drive.
    assert.deepEqual(arraysOf(devices), [arrayA, [arrayC[0], 'B', arrayC[2], arrayC[3]]]);
    const rows = await arrayRows(user.page, devices);
    assert.deepEqual(rows.map((label) => /Array ([A-Z])\b/.exec(label)[1]), ['A', 'B'], rows.join(' | '));
    const offered = await offeredToNewArray(user);
    for (const id of arrayB[2]) {
      const bay = devices.get(id).attrs.ATTR_NAME_BAY;
      assert.ok(offered.includes(bay), `bay ${bay} of ${offered.join(' ')}`);
    }

    // There, the tab still shows array B: taking the controller to work on
    // it, it learns B is gone, and the array now lettered B stays.
    await overrideOnGoneArray(them, arrayB[0]);
    assert.deepEqual(arraysOf(await them.devices()), arraysOf(devices));
    assert.deepEqual(arraysOf(await user.refreshed()), arraysOf(devices));
    assert.deepEqual(user.page.problems, []);
    assert.deepEqual(them.page.problems, []);
    await mine.close();
    await theirs.close();
  });
});

describe('a copy of the default estate whose last drive is a solid state drive like those of array B', () => {
  const server = served(derived('default', (data) => {
    const drives = data.controllers[0].physicalDrives;
    const { rpm, ...last } = drives[11];
    drives[11] = { ...last, media: drives[6].media, blocks: drives[6].blocks, model: drives[6].model };
  }));

  test('a tab still showing array B, about to give it the free drive as a spare, hears that B is gone', async () => {
    const { context: mine, user } = await newUser(browser, server);
    const { context: theirs, user: them } = await stillUser(server);

    const { before } = await deleteLogicalDrive3(user);
    const arrayB = before[1];
    // The other tab still shows array B, loaded before the delete.
    await overrideOnGoneArray(them, arrayB[0]);

    // Nothing was made a spare: the drive in bay 12 is free.
    const devices = await user.refreshed();
    const drive = [...devices.values()].find((d) => d.type === 'ATTR_VALUE_TYPE_PHYSICAL_DRIVE' &&
      d.attrs.ATTR_NAME_BAY === '12' && d.parent === CONTROLLER);
    assert.ok(drive, 'the drive in bay 12 is shown as the controller\'s own');
    assert.equal(drive.attrs.ATTR_NAME_DRIVE_TYPE, 'ATTR_VALUE_DRIVE_TYPE_UNASSIGNED');
    assert.deepEqual(user.page.problems, []);
    assert.deepEqual(them.page.problems, []);
    await mine.close();
    await theirs.close();
  });
});
