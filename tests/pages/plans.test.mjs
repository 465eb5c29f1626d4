// What the page asks before a transformation matches what the engine will
// do: every logical drive whose data it lays out again is named, with a
// loss of fault tolerance from its start; a logical drive whose RAID level
// or strip size the plan changes unasked is named with both, before
// anything is sent; so is each drive a move or a replacement leaves, each spare
// drive a move or a replacement takes from its array (and the result names
// it again), each drive a shrink takes out and each logical drive it lays
// out again, and for a re-mirror whose data is kept and which logical drive
// and array go.
// What the controller refuses while another array transforms is not
// offered, the other arrays, their logical drives and the controller say
// which array holds their tasks back, and a form sent anyway gives the
// controller's reason; deleting a logical drive ends its transformation,
// and the question says so, as it names the logical drives the operating
// system uses among those a delete, erase or clear destroys.

import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { sharedBrowser, served, derived, catalogue, rowPattern, shows, readState } from './harness.mjs';
import { newUser } from './user.mjs';

const CONTROLLER = 'AC:PWTLK0BRH6V0QK';
const ARRAY_A = `${CONTROLLER},A:0`;
const ARRAY_B = `${CONTROLLER},A:1`;
const LD = (n) => `${CONTROLLER},LD:${n}`;
const MIGRATE = 'OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE';

const browser = sharedBrowser();

function driveCount(devices, array) {
  return devices.get(array).children.filter((c) => devices.get(c).type === 'ATTR_VALUE_TYPE_PHYSICAL_DRIVE').length;
}

// Array B holds one RAID 1+0 logical drive on four solid-state drives: a
// fifth drive makes it RAID 6, with that level's own strip size.
describe('the default estate with a solid-state drive unassigned', () => {
  const server = served(derived('default', (data) => {
    const unassigned = data.controllers[0].physicalDrives[11];
    unassigned.media = 'solidState';
    delete unassigned.rpm;
  }));

  test('Expand Array asks in the page\'s language before it changes a level; Cancel sends nothing', async () => {
    const rows = catalogue('ja');
    const { context, page, user } = await newUser(browser, server, { language: 'ja' });
    let devices = await user.refreshed();
    const name = devices.get(LD(2)).attrs.GUI_NAME_LABEL_SHORT;
    await user.select(ARRAY_B);
    await user.task('OPERATION_WRITE_EXPAND_ARRAY');
    await user.tick('12');
    const asked = await user.ask();
    assert.ok(asked, 'a question is asked before anything is sent');
    const lines = asked.split('\n');
    assert.ok(lines.includes(rows.get('STR_PLAN_CHANGES_INTRO')), asked);
    const change = (attribute, before, after) => rows.get('STR_PLAN_CHANGE').replace(/<0[^<>]*>/, name)
      .replace(/<1[^<>]*>/, rows.get(attribute)).replace(/<2[^<>]*>/, before).replace(/<3[^<>]*>/, after);
    const level = change('ATTR_NAME_RAID', rows.get('ATTR_VALUE_RAID_10'), rows.get('ATTR_VALUE_RAID_6'));
    assert.ok(lines.includes(level), `${asked}\nlacks ${level}`);
    const strip = rowPattern(change('ATTR_NAME_STRIPE_SIZE', '<2before>', '<3after>'));
    assert.ok(lines.some((line) => strip.test(line)), asked);
    await user.cancelQuestion();
    devices = await user.refreshed();
    assert.equal(devices.get(LD(2)).attrs.ATTR_NAME_RAID, 'ATTR_VALUE_RAID_10', 'nothing was sent');
    assert.equal(driveCount(devices, ARRAY_B), 4);
    assert.deepEqual(page.problems, []);
    await context.close();
  });

  test('Expand Array names the new level and strip size, and the drive gets them', async () => {
    const { context, page, user } = await newUser(browser, server);
    let devices = await user.refreshed();
    const before = devices.get(LD(2)).attrs;
    assert.equal(before.ATTR_NAME_RAID, 'ATTR_VALUE_RAID_10');
    const name = before.GUI_NAME_LABEL_SHORT;
    await user.select(ARRAY_B);
    await user.task('OPERATION_WRITE_EXPAND_ARRAY');
    await user.tick('Bay 12');
    await user.succeeds();
    devices = await user.refreshed();
    const after = devices.get(LD(2)).attrs;
    assert.equal(driveCount(devices, ARRAY_B), 5);
    assert.equal(after.ATTR_NAME_RAID, 'ATTR_VALUE_RAID_6');
    const kb = (blocks) => `${Number(blocks) / 2} KiB`;
    const asked = user.asked.split('\n');
    for (const line of [
      `${name}: Fault Tolerance from RAID 1+0 to RAID 6 (DPX)`,
      `${name}: Strip Size from ${kb(before.ATTR_NAME_STRIPE_SIZE)} to ${kb(after.ATTR_NAME_STRIPE_SIZE)}`,
      `${name}: its data is laid out again.`,
    ]) assert.ok(asked.includes(line), `${user.asked}\nlacks ${line}`);
    assert.deepEqual(page.problems, []);
    await context.close();
  });
});

// Array A's second logical drive made small, so that the first (RAID 5)
// can grow into the room behind it; the estate's state kept in a file. The
// controller keeps a logical drive in its new layout from the start of a
// transformation (the original held until every block is written).
describe('the default estate with room behind array A\'s logical drives, its state kept in a file', () => {
  const state = stateFile();
  const server = served(derived('default', (data) => {
    data.controllers[0].arrays[0].logicalDrives[1].blocks = 200 * 2 ** 21;
  }), { state });
  // A logical drive as the controller keeps it: its fault tolerance code
  // and the first block of its data on each drive.
  const kept = (n) => {
    const block = Buffer.from(readState(state).controllers[0].logicalDrives.find((d) => d.number === n).configBlock,
      'hex');
    return { tolerance: block.readUInt16LE(12) & 0xff, offset: block.readUInt32LE(66) };
  };

  test('Migrate names each logical drive it lays out again and a loss of fault tolerance before OK, and does that',
    async () => {
      const { context, page, user } = await newUser(browser, server);
      const level = `${user.field('ATTR_NAME_RAID')} > select`;
      // Array B's only logical drive to RAID 0: asked first, then Cancel
      // sends nothing.
      const fast = kept(2);
      await user.select(LD(2));
      await user.task(MIGRATE);
      await page.selectOption(level, { label: 'RAID 0' });
      const asked = (await user.ask() || '').split('\n');
      for (const line of [
        'Logical Drive 3: Fault Tolerance from RAID 1+0 to RAID 0',
        'Logical Drive 3: its data is laid out again.',
        'Logical Drive 3 survives fewer failed physical drives as soon as the transformation starts, not only once ' +
          'it is complete.',
        'After the migration this logical drive has no fault tolerance: if any one of its physical drives fails, ' +
          'all of its data is lost. Continue?',
      ]) assert.ok(asked.includes(line), `${asked.join('\n')}\nlacks ${line}`);
      await user.cancelQuestion();
      await page.click('#details form.operation-form .form-buttons button:not([type=submit])');
      assert.deepEqual(kept(2), fast, 'nothing was sent');

      // Array A's first logical drive to RAID 6: the second, whose level
      // and strip stay, is laid out again too, first, to make room.
      const before = [kept(0), kept(1)];
      await user.select(LD(0));
      await user.task(MIGRATE);
      await page.selectOption(level, { label: 'RAID 6 (DPX)' });
      await user.succeeds();
      const said = user.asked.split('\n');
      for (const line of [
        'Logical Drive 1: Fault Tolerance from RAID 5 to RAID 6 (DPX)',
        'Logical Drive 2: its data is laid out again.',
        'Logical Drive 1: its data is laid out again.',
      ]) assert.ok(said.includes(line), `${user.asked}\nlacks ${line}`);
      assert.ok(said.indexOf('Logical Drive 2: its data is laid out again.') <
        said.indexOf('Logical Drive 1: its data is laid out again.'), 'said in the order the controller works');
      // The controller lays the second out first, to make room; the first
      // is queued behind it, at its old level until its turn comes.
      const devices = await user.refreshed();
      assert.equal(devices.get(LD(1)).attrs.ATTR_NAME_RAID, 'ATTR_VALUE_RAID_10');
      const after = [kept(0), kept(1)];
      assert.equal(after[1].tolerance, before[1].tolerance, 'logical drive 2 keeps its level');
      assert.notEqual(after[1].offset, before[1].offset, 'logical drive 2 was laid out again');
      assert.deepEqual(page.problems, []);
      await context.close();
    });
});

// Array A transforms its first logical drive and has its second queued
// behind it; array B's logical drive leaves room to grow.
describe('the default estate while array A transforms', () => {
  const server = served(derived('default', (data) => {
    const [a, b] = data.controllers[0].arrays;
    a.logicalDrives[0].expanding = { blocksLeft: 2 ** 31 };
    a.logicalDrives[1].expanding = { queued: true };
    b.logicalDrives[0].blocks = 400 * 2 ** 21;
  }));

  test('no other array\'s transformation is offered while one runs, and it is once the one running is gone',
    async () => {
      const { context, page, user } = await newUser(browser, server);
      const reshapes = ['OPERATION_WRITE_EXTEND_LOGICAL_DRIVE', 'OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE'];
      let devices = await user.refreshed();
      assert.equal(devices.get(LD(0)).attrs.ATTR_NAME_STATUS, 'ATTR_VALUE_STATUS_EXPANDING');
      await user.select(LD(2));
      const offered = await page.$$eval('#details .operation', (buttons) => buttons.map((b) => b.dataset.operation));
      for (const name of reshapes) assert.ok(!offered.includes(name), `${name} is offered: ${offered.join(' ')}`);
      assert.ok(offered.includes('OPERATION_WRITE_DELETE_LOGICAL_DRIVE'), offered.join(' '));
      for (const name of reshapes) assert.ok(!devices.get(LD(2)).operations.includes(name), name);

      // Deleting array A ends its transformations: the question names both.
      await user.select(ARRAY_A);
      await user.task('OPERATION_WRITE_DELETE_ARRAY');
      await user.succeeds();
      // Each logical drive that goes is said with what the tree says of it,
      // and the question comes last.
      const said = user.asked.split('\n');
      const at = (line) => said.indexOf(line);
      const ones = ['Logical Drive 1 is deleted with all its data.',
        'Logical Drive 1 is being transformed. Deleting it stops the transformation.',
        'Logical Drive 1 is in use by the operating system, mounted at /boot, /.',
        'Logical Drive 1 is the drive the computer starts from: without it, the operating system cannot start.'];
      const twos = ['Logical Drive 2 is deleted with all its data.',
        'Logical Drive 2 is waiting for a transformation. Deleting it cancels the transformation.',
        'Logical Drive 2 is in use by the operating system, mounted at /srv.'];
      for (const lines of [ones, twos]) {
        assert.deepEqual(said.slice(at(lines[0]), at(lines[0]) + lines.length), lines, user.asked);
      }
      assert.equal(said.at(-1), 'Deleting the selected array will cause all of its logical drives to be deleted! ' +
        'All data on the logical drives will be lost!');
      devices = await user.refreshed();
      assert.ok(!devices.has(LD(0)) && !devices.has(LD(1)));
      // The arrays are lettered afresh: array B is the one left.
      const arrays = devices.get(CONTROLLER).children.filter((c) => devices.get(c).type === 'ATTR_VALUE_TYPE_ARRAY');
      assert.deepEqual(arrays.map((a) => devices.get(a).children.filter((c) => c.includes(',LD:'))), [[LD(2)]]);
      await user.select(LD(2));
      for (const name of reshapes) {
        await shows(page, `the task ${name}`, `#details .operation[data-operation=${name}]`);
      }
      assert.deepEqual(page.problems, []);
      await context.close();
    });
});

describe('the default estate while array B transforms', () => {
  const server = served(derived('default', (data) => {
    data.controllers[0].arrays[1].logicalDrives[0].expanding = { blocksLeft: 2 ** 31 };
  }));

  test('deleting the logical drive being transformed says that it stops the transformation', async () => {
    const rows = catalogue('de');
    const { context, page, user } = await newUser(browser, server, { language: 'de' });
    let devices = await user.refreshed();
    const name = devices.get(LD(2)).attrs.GUI_NAME_LABEL_SHORT;
    await user.select(LD(2));
    await user.task('OPERATION_WRITE_DELETE_LOGICAL_DRIVE');
    await user.succeeds();
    const said = user.asked.split('\n');
    const goes = rows.get('STR_PLAN_GOES_WITH_DATA').replace(/<0[^<>]*>/, name);
    assert.deepEqual(said.slice(said.indexOf(goes), said.indexOf(goes) + 2),
      [goes, rows.get('STR_WARNING_DELETE_TRANSFORMING').replace(/<0[^<>]*>/, name)], user.asked);
    assert.equal(said.at(-1), rows.get('STR_WARNING_DELETE_LOGICAL_DRIVE'));
    devices = await user.refreshed();
    // It was the array's only logical drive: the array goes with it.
    assert.ok(!devices.has(LD(2)));
    assert.ok(!devices.has(ARRAY_B));
    // The outcome stays in view, with the controller shown in the drive's place.
    assert.equal(await page.getAttribute('#details', 'data-device-id'), CONTROLLER);
    assert.equal(await page.getAttribute('#details .operation-result', 'data-outcome'), 'success');
    assert.deepEqual(page.problems, []);
    await context.close();
  });
});

// The default estate as it ships: a migration of array B's logical drive
// runs for minutes of the controller's own time.
describe('the default estate when array B starts to transform', () => {
  const server = served(derived('default'));

  // The line each device's pane shows about held-back tasks; null without one.
  async function heldBackLine(user, id) {
    await user.select(id);
    const line = await user.page.$('#details section.operations .tasks-held-back');
    return line ? line.textContent() : null;
  }

  // The accelerated IO path bypasses the controller's cache: switching to
  // it turns caching off for each logical drive of the array, and switching
  // back turns it on for every one of them, whatever it was before.
  test('Manage Logical Drive Acceleration says before OK whose caching it turns off, and back on', async () => {
    const { context, page, user } = await newUser(browser, server);
    const caching = async () => (await user.refreshed()).get(LD(2)).attrs.ATTR_NAME_ARRAY_ACCELERATOR;
    assert.equal(await caching(), 'ATTR_VALUE_ARRAY_ACCELERATOR_ENABLED');
    const cases = [
      [/^Accelerated IO Path/, 'Enabled', 'Disabled', 'Controller Cache', 'Accelerated I/O Path'],
      [/^Independent/, 'Disabled', 'Enabled', 'Accelerated I/O Path', 'Controller Cache'],
    ];
    for (const [mode, before, after, methodBefore, methodAfter] of cases) {
      await user.select(ARRAY_B);
      await user.task('OPERATION_WRITE_MANAGE_LOGICAL_DRIVE_ACCELERATION');
      await user.choose('ATTR_NAME_ACCELERATION_MODE', mode);
      await user.succeeds();
      assert.deepEqual((user.asked || '').split('\n'), [
        'What it changes:',
        `Logical Drive 3: Caching from ${before} to ${after}`,
        `Logical Drive 3: Logical Drive Acceleration Method from ${methodBefore} to ${methodAfter}`,
      ], String(mode));
      assert.equal(await caching(), `ATTR_VALUE_ARRAY_ACCELERATOR_${after.toUpperCase()}`);
    }
    assert.deepEqual(page.problems, []);
    await context.close();
  });

  test('every device whose tasks a transformation holds back says which array holds them, in the user\'s language',
    async () => {
      let { context, page, user } = await newUser(browser, server);
      await user.select(LD(2));
      await user.task(MIGRATE);
      await user.page.selectOption(`${user.field('ATTR_NAME_RAID')} > select`, { label: 'RAID 5' });
      await user.succeeds();
      // Said before OK: the level before and after, the data laid out
      // again, and the 1,250,226,880 blocks RAID 5 frees of array B's four
      // drives (none free before), in the page's units.
      const asked = (user.asked || '').split('\n');
      for (const line of ['Logical Drive 3: Fault Tolerance from RAID 1+0 to RAID 5',
        'Logical Drive 3: its data is laid out again.',
        'Array B: 596.2 GiB is freed (unused space from 0 MiB to 596.2 GiB)']) {
        assert.ok(asked.includes(line), `${user.asked}\nlacks ${line}`);
      }
      const devices = await user.refreshed();
      assert.equal(Number(devices.get(ARRAY_B).attrs.ATTR_NAME_FREE_BLOCKS), 1250226880);
      assert.equal(devices.get(ARRAY_B).attrs.ATTR_NAME_IS_ARRAY_TRANSFORMING, 'ATTR_VALUE_IS_ARRAY_TRANSFORMING_TRUE');
      for (const id of [LD(0), LD(1), ARRAY_A]) {
        assert.equal(await heldBackLine(user, id),
          'Array B is being transformed: no other transformation can start until it is complete.', id);
      }
      // The controller's spare mode, and the transforming array's own tasks
      // and its logical drive's (Migrate, Extend), wait for the
      // transformation to end.
      for (const id of [CONTROLLER, ARRAY_B, LD(2)]) {
        assert.equal(await heldBackLine(user, id),
          'Array B is being transformed: some tasks are not available until it is complete.', id);
      }
      assert.ok(!(await user.offered()).includes(MIGRATE), 'the transforming logical drive offers no Migrate');
      assert.deepEqual(page.problems, []);
      await context.close();

      const rows = catalogue('de');
      ({ context, page, user } = await newUser(browser, server, { language: 'de' }));
      await user.refreshed();
      const arrayB = rows.get('STR_ARRAY_SHORT_NAME').replace(/<0[^<>]*>/, 'B');
      assert.equal(await heldBackLine(user, LD(0)),
        rows.get('STR_TASKS_HELD_BACK_TRANSFORMATION').replace(/<0[^<>]*>/, arrayB));
      assert.equal(await heldBackLine(user, CONTROLLER),
        rows.get('STR_TASKS_HELD_BACK_UNTIL_TRANSFORMED').replace(/<0[^<>]*>/, arrayB));
      assert.equal(await heldBackLine(user, LD(2)),
        rows.get('STR_TASKS_HELD_BACK_UNTIL_TRANSFORMED').replace(/<0[^<>]*>/, arrayB));
      assert.deepEqual(page.problems, []);
      await context.close();
    });
});

// A form opened before another array started to transform: sent, it gives
// the controller's reason, and nothing changes.
describe('the default estate when array B starts to transform behind an open form', () => {
  const server = served(derived('default'));

  test('the form gives the reason the engine refuses it for', async () => {
    const { context, page, user } = await newUser(browser, server);
    await user.select(LD(0));
    await user.task(MIGRATE);
    await user.page.selectOption(`${user.field('ATTR_NAME_RAID')} > select`, { label: 'RAID 0' });
    // Meanwhile array B starts to transform (as another tool would start it).
    const started = await page.evaluate(async ([id, name]) => {
      const { result } = await window.zavoApp.engine.perform(id, name, [
        ['ATTR_NAME_RAID', 'ATTR_VALUE_RAID_5', 'GUI_VALUE_OP_TYPE_SET'],
        ['ATTR_NAME_STRIPE_SIZE', '256', 'GUI_VALUE_OP_TYPE_SET'],
      ]);
      return result.ATTR_NAME_STATUS;
    }, [LD(2), MIGRATE]);
    assert.equal(started, 'ATTR_VALUE_STATUS_SUCCESS');
    // The engine refuses the plan before anything is asked or sent.
    const { outcome, text } = await user.confirmAsOpened();
    assert.equal(outcome, 'refused', text);
    assert.ok(text.includes('Another array of the controller is being transformed; no other transformation can ' +
      'start until it is complete.'), `${outcome}: ${text}`);
    const devices = await user.refreshed();
    assert.equal(devices.get(LD(0)).attrs.ATTR_NAME_RAID, 'ATTR_VALUE_RAID_5');
    assert.deepEqual(page.problems, []);
    await context.close();
  });
});

// A form left open while another array's transformation starts and ends:
// the pane's line about held-back tasks follows the tree as it is read, and
// what was typed stays. The controller's clock runs fast enough that the
// migration ends within a test, slow enough that it is seen running.
describe('the default estate while a form stays open across array B\'s transformation', () => {
  const server = served(derived('default', (data) => {
    data.library.clockRate = 45;
  }));

  test('the held-back line comes with the transformation and goes with it', async () => {
    const { context, page, user } = await newUser(browser, server);
    const line = async () => {
      const found = await page.$('#details section.operations .tasks-held-back');
      return found ? found.textContent() : null;
    };
    const name = `${user.field('ATTR_NAME_LOGICAL_DRIVE_NAME')} input`;
    await user.select(LD(0));
    await user.task('OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME');
    await page.fill(name, 'Kept');
    assert.equal(await line(), null);
    // Array B starts to transform (as another session would start it).
    const started = await page.evaluate(async ([id, operation]) => {
      const { result } = await window.zavoApp.engine.perform(id, operation, [
        ['ATTR_NAME_RAID', 'ATTR_VALUE_RAID_5', 'GUI_VALUE_OP_TYPE_SET'],
        ['ATTR_NAME_STRIPE_SIZE', '256', 'GUI_VALUE_OP_TYPE_SET'],
      ]);
      return result.ATTR_NAME_STATUS;
    }, [LD(2), MIGRATE]);
    assert.equal(started, 'ATTR_VALUE_STATUS_SUCCESS');
    const devices = await user.refreshed();
    assert.equal(devices.get(ARRAY_B).attrs.ATTR_NAME_IS_ARRAY_TRANSFORMING, 'ATTR_VALUE_IS_ARRAY_TRANSFORMING_TRUE');
    assert.equal(await line(), 'Array B is being transformed: no other transformation can start until it is complete.');
    assert.equal(await page.inputValue(name), 'Kept');
    // The page reads the tree while the transformation runs, until it ends.
    await user.idle();
    assert.equal(await line(), null);
    assert.equal(await page.inputValue(name), 'Kept');
    assert.deepEqual(page.problems, []);
    await context.close();
  });
});

// The default estate's array A (six SAS drives, Bay 11 its spare) with six
// more SAS drives of its size to move it to, in bays 13 to 18; the
// controller's clock runs fast, so that the pages' reads while it moves end
// soon.
const withSixMoreDrives = derived('default', (data) => {
  data.library.clockRate = 3600;
  const controller = data.controllers[0];
  controller.enclosures[0].bays = 18;
  for (let bay = 13; bay <= 18; bay++) {
    controller.physicalDrives.push({ ...controller.physicalDrives[10], serialNumber: `VSD0A1C${bay}`,
      wwid: `5A1B2C00A1B200${bay}`, bay });
  }
});

// Array A's data drives (Bays 1 to 6) and its spare (Bay 11), which a
// write that puts A on other drives leaves behind (`leaves`: how the
// question says a drive leaves, for its label) with both its logical drives
// laid out again on the new ones: named before OK (the question
// `user.asked`); the spare unassigned at once in the tree read afresh, where
// A keeps its id, and named in the result; the data drives unassigned once
// the work is done, in the tree and in the simulator's state.
async function leftBehind(user, spare, leaves, state) {
  const bays = [1, 2, 3, 4, 5, 6];
  const label = (devices, bay) => devices.get(`${CONTROLLER},PD:${bay - 1}`).label;
  let devices = await user.refreshed();
  const spareLine = `${spare.label} is no longer a spare drive of Array A: it becomes unassigned.`;
  assert.deepEqual(user.asked.split('\n'), [
    'What it changes:',
    'Logical Drive 1: its data is laid out again.',
    'Logical Drive 2: its data is laid out again.',
    ...bays.map((bay) => leaves(label(devices, bay))),
    ...[13, 14, 15, 16, 17, 18].map((bay) => `${label(devices, bay)} joins Array A as a data drive.`),
    spareLine,
  ]);
  assert.ok(devices.has(ARRAY_A), 'Array A keeps its id');
  const released = devices.get(spare.id);
  assert.equal(released.attrs.ATTR_NAME_DRIVE_TYPE, 'ATTR_VALUE_DRIVE_TYPE_UNASSIGNED');
  assert.ok(![...devices.values()].some((d) => d.type === 'ATTR_VALUE_TYPE_ARRAY' && d.children.includes(spare.id)));
  // The write's answer says the same plan.
  const result = await user.page.$$eval('#details .operation-result p, #details .operation-result li',
    (items) => items.map((e) => e.textContent));
  assert.ok(result.includes(spareLine), result.join('\n'));
  await user.idle();
  devices = await user.refreshed();
  for (const bay of bays) {
    assert.equal(devices.get(`${CONTROLLER},PD:${bay - 1}`).attrs.ATTR_NAME_DRIVE_TYPE,
      'ATTR_VALUE_DRIVE_TYPE_UNASSIGNED', `Bay ${bay}`);
  }
  const held = readState(state).controllers[0].logicalDrives.map((d) => Buffer.from(d.configBlock, 'hex')
    .readUInt32LE(46));
  for (const bay of bays) {
    assert.ok(held.every((map) => (map & (1 << (bay - 1))) === 0), `Bay ${bay} holds no logical drive's data`);
  }
}

// A state file of its own for each server.
function stateFile() {
  return path.join(mkdtempSync(path.join(tmpdir(), 'zavo-plans-')), 'state.json');
}

describe('the default estate with drives to move array A to', () => {
  const state = stateFile();
  const server = served(withSixMoreDrives, { state });

  test('Move Array names the drives it leaves and the spare it releases before OK, and they are unassigned', async () => {
    const { context, page, user } = await newUser(browser, server);
    const devices = await user.refreshed();
    const spare = devices.get(`${CONTROLLER},PD:10`);
    assert.equal(spare.attrs.ATTR_NAME_DRIVE_TYPE, 'ATTR_VALUE_DRIVE_TYPE_SPARE');
    await user.select(ARRAY_A);
    await user.task('OPERATION_WRITE_MOVE_ARRAY');
    for (let bay = 1; bay <= 6; bay++) await user.tick(`Bay ${bay}`, false);
    for (let bay = 13; bay <= 18; bay++) await user.tick(`Bay ${bay}`);
    const { outcome, text } = await user.confirm();
    assert.equal(outcome, 'success', text);
    await leftBehind(user, { ...spare, id: `${CONTROLLER},PD:10` }, (drive) => `${drive} leaves Array A: it cannot ` +
      'be used until the move is complete, and is unassigned afterwards.', state);
    assert.deepEqual(page.problems, []);
    await context.close();
  });
});

// The same estate for Replace Array, on its own server: the move above
// takes the drives in bays 13 to 18.
describe('the default estate with drives to replace array A by', () => {
  const state = stateFile();
  const server = served(withSixMoreDrives, { state });

  test('Replace Array names the drives and the spare the replaced array leaves before OK, and they are unassigned', async () => {
    const { context, page, user } = await newUser(browser, server);
    const devices = await user.refreshed();
    const spare = devices.get(`${CONTROLLER},PD:10`);
    assert.equal(spare.attrs.ATTR_NAME_DRIVE_TYPE, 'ATTR_VALUE_DRIVE_TYPE_SPARE');
    await user.select(ARRAY_A);
    await user.task('OPERATION_WRITE_REPLACE_ARRAY');
    // No empty array to take it: new drives it is, SAS like array A's, and
    // only unassigned ones are offered.
    const shown = (attribute) => page.$eval(`${user.field(attribute)} > select`, (s) => s.selectedOptions[0].textContent);
    assert.equal(await shown('ATTR_NAME_REPLACE_TYPE'), 'With New Drives');
    assert.equal(await shown('ATTR_NAME_INTERFACE'), 'SAS');
    for (const bay of [1, 6, 11]) assert.equal(await user.choice(`Bay ${bay}`).count(), 0, `Bay ${bay}`);
    for (let bay = 13; bay <= 18; bay++) await user.tick(`Bay ${bay}`);
    const { outcome, text } = await user.confirm();
    assert.equal(outcome, 'success', text);
    await leftBehind(user, { ...spare, id: `${CONTROLLER},PD:10` }, (drive) => `${drive} leaves Array A: it cannot ` +
      'be used until the replacement is complete, and is unassigned afterwards.', state);
    assert.deepEqual(page.problems, []);
    await context.close();
  });
});

// Array B's logical drive made small enough to fit on two of its four
// drives; the controller's clock runs fast enough for the shrink to end
// within the test.
describe('the default estate with room to shrink array B', () => {
  const server = served(derived('default', (data) => {
    data.controllers[0].arrays[1].logicalDrives[0].blocks = 400 * 2 ** 21;
    data.library.clockRate = 3600;
  }));

  test('Shrink Array names the drives it takes out and the logical drive it moves, and takes them out',
    async () => {
      const { context, page, user } = await newUser(browser, server);
      let devices = await user.refreshed();
      const label = (bay) => devices.get(`${CONTROLLER},PD:${bay - 1}`).label;
      const [nine, ten] = [label(9), label(10)];
      await user.select(ARRAY_B);
      await user.task('OPERATION_WRITE_SHRINK_ARRAY');
      await user.tick('Bay 9');
      await user.tick('Bay 10');
      await user.succeeds();
      const said = user.asked.split('\n');
      for (const line of [
        'Logical Drive 3: its data is moved onto the drives that stay in Array B.',
        `${nine} leaves Array B: it cannot be used until the shrink is complete, and is unassigned afterwards.`,
        `${ten} leaves Array B: it cannot be used until the shrink is complete, and is unassigned afterwards.`,
      ]) assert.ok(said.includes(line), `${user.asked}\nlacks ${line}`);
      await user.idle();
      devices = await user.refreshed();
      assert.equal(driveCount(devices, ARRAY_B), 2);
      for (const bay of [9, 10]) {
        assert.equal(devices.get(`${CONTROLLER},PD:${bay - 1}`).attrs.ATTR_NAME_DRIVE_TYPE,
          'ATTR_VALUE_DRIVE_TYPE_UNASSIGNED', `Bay ${bay}`);
      }
      assert.deepEqual(page.problems, []);
      await context.close();
    });
});

// The default estate in offline mode, where array B's mirror can be split
// and its halves joined again.
describe('the default estate with array B split in two', () => {
  const server = served(derived('default'));

  test('Re-Mirror says whose data the chosen logical drive keeps and which drive and array go, and they go',
    async () => {
      const { context, page, user } = await newUser(browser, server);
      await user.select('MR:0');
      await user.task('OPERATION_WRITE_SET_CAPABILITY_MASK');
      await page.selectOption(`${user.field('ATTR_NAME_CAPABILITY_MASK_OFFLINE')} > select`, { label: 'On' });
      await user.succeeds();
      await user.select(ARRAY_B);
      await user.task('OPERATION_WRITE_SPLIT_ARRAY');
      await user.succeeds();
      let devices = await user.refreshed();
      const ARRAY_C = `${CONTROLLER},A:2`;
      assert.deepEqual(devices.get(ARRAY_C).children.filter((c) => c.includes(',LD:')), [LD(3)]);

      // Joined from array B keeping the data of array C's logical drive.
      await user.select(ARRAY_B);
      await user.task('OPERATION_WRITE_JOIN_ARRAY');
      const choice = user.field('ATTR_NAME_UNIQUE_ID') + ' [data-attribute=ATTR_NAME_UNIQUE_ID]';
      assert.equal(await page.textContent(`${choice} > .form-label`), 'Logical Drive Whose Data Is Kept');
      await page.selectOption(`${choice} > select`, { label: devices.get(LD(3)).label });
      await user.succeeds();
      const said = user.asked.split('\n');
      for (const line of [
        'Logical Drive 4: Fault Tolerance from RAID 0 to RAID 1+0',
        'Logical Drive 4 keeps its data, mirrored onto the drives of Logical Drive 3, which is deleted with all its ' +
          'data.',
        // The array of the logical drive that goes goes with it; its drives
        // join the array kept.
        'Array B is removed.',
      ]) assert.ok(said.includes(line), `${user.asked}\nlacks ${line}`);
      const joining = said.filter((line) => line.endsWith(' moves from Array B to Array C.'));
      assert.equal(joining.length, driveCount(devices, ARRAY_B), user.asked);
      devices = await user.refreshed();
      assert.ok(!devices.has(LD(2)), 'the logical drive whose data was not kept is gone');
      assert.equal(devices.get(LD(3)).attrs.ATTR_NAME_RAID, 'ATTR_VALUE_RAID_10');
      const arrays = devices.get(CONTROLLER).children.filter((c) => devices.get(c).type === 'ATTR_VALUE_TYPE_ARRAY');
      assert.equal(arrays.length, 2, arrays.join(' '));
      assert.equal(driveCount(devices, devices.get(LD(3)).parent), 4);
      assert.deepEqual(page.problems, []);
      await context.close();
    });
});

// Logical drives 1 and 2 are in use by the operating system (1 mounted at
// /boot and /, 2 at /srv); logical drive 3 is not.
describe('the default estate with logical drives in use', () => {
  const server = served(derived('default'));
  const one = [
    'Logical Drive 1 is in use by the operating system, mounted at /boot, /.',
    'Logical Drive 1 is the drive the computer starts from: without it, the operating system cannot start.',
  ];
  const two = ['Logical Drive 2 is in use by the operating system, mounted at /srv.'];
  const cases = [
    [CONTROLLER, 'OPERATION_WRITE_CLEAR_CONFIGURATION', [...one, ...two]],
    [ARRAY_A, 'OPERATION_WRITE_DELETE_ARRAY', [...one, ...two]],
    [LD(1), 'OPERATION_WRITE_ERASE_DRIVE', two],
    // Not in use: the question names none.
    [LD(2), 'OPERATION_WRITE_DELETE_LOGICAL_DRIVE', []],
  ];

  test('Delete, Erase and Clear Configuration name the logical drives in use, the boot drive among them, before OK',
    async () => {
      const { context, page, user } = await newUser(browser, server);
      for (const [id, operation, named] of cases) {
        await user.select(id);
        await user.task(operation);
        const asked = await user.ask();
        assert.ok(asked, `${operation} on ${id} asks first`);
        // Said beside each drive that goes or is erased, in order, and no
        // other drive is said to be in use.
        const lines = asked.split('\n');
        const inUse = lines.filter((line) => line.includes('operating system'));
        assert.deepEqual(inUse, named, `${operation} on ${id}:\n${asked}`);
        await user.cancelQuestion();
        await page.click('#details form.operation-form .form-buttons button:not([type=submit])');
      }
      // Nothing was sent.
      const devices = await user.refreshed();
      for (const n of [0, 1, 2]) assert.ok(devices.has(LD(n)), LD(n));
      assert.deepEqual(page.problems, []);
      await context.close();
    });
});
