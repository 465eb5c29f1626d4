// Flows where what the page offers and says must match what the engine and
// the controller then do: each is done through the visible controls, and its
// effect checked in the tree read afresh or in the simulated estate's state.
// Every task of every device is also opened and confirmed as it opened: a
// form of a setting sends nothing, a form of an action sends what it
// proposes or asks first.

import { test, before, describe } from 'node:test';
import assert from 'node:assert/strict';
import {
  Server, sharedBrowser, served, derived, changeState, readState, shows, ENGINE_MS,
} from './harness.mjs';
import { newUser, childrenOfType } from './user.mjs';

const CONTROLLER = 'AC:PWTLK0BRH6V0QK';

const browser = sharedBrowser();

// What OK does on a task's form left as it opened, by task.
const AS_OPENED = new Map([
  // Settings: the form shows what the device has, so OK sends nothing and says so.
  ...['ALLOWED_CONTROLLER_DISCOVERY', 'BUS_RESCAN_TYPE', 'SET_CAPABILITY_MASK', 'MANAGE_CONTROLLER_PARAMETERS',
    'MANAGE_ARRAY_ACCELERATOR', 'MANAGE_ADVANCED_CONTROLLER_PARAMETERS', 'SET_DRIVE_WRITE_CACHE', 'SET_SPARE_MODE',
    'MANAGE_SPARE_DRIVE', 'MANAGE_LOGICAL_DRIVE_ACCELERATION', 'MOVE_ARRAY', 'MIGRATE_LOGICAL_DRIVE',
    'EXTEND_LOGICAL_DRIVE', 'SET_LOGICAL_DRIVE_NAME', 'MANAGE_BOX_NAME', 'MANAGE_SSP_STATE',
    'MANAGE_CONNECTION_NAME'].map((task) => [task, 'unchanged']),
  // Actions: OK says what the write's plan changes beyond what the form
  // asked for (a new logical drive, the space it takes, data lost or laid
  // out again) and asks before it sends the choice the form opens with.
  ...['CREATE_LOGICAL_DRIVE', 'CLEAR_CONFIGURATION', 'DELETE_ARRAY', 'DELETE_LOGICAL_DRIVE', 'ERASE_DRIVE',
    'HEAL_ARRAY'].map((task) => [task, 'asks']),
  // Actions on drives only the user can choose: OK names the field to fill.
  ...['CREATE_ARRAY', 'EXPAND_ARRAY', 'SHRINK_ARRAY', 'REPLACE_ARRAY'].map((task) => [task, 'choose']),
]);

// Opens every task of every device and presses OK on its form as it
// opened; what it does must be what AS_OPENED says. What the forms send is
// kept, and goes no further: the page takes a send that gets no answer for
// a lost connection, and says so as the task's result.
async function okOnEveryTask(server) {
  const { context, page, user } = await newUser(browser, server);
  const sent = [];
  await page.route('**/action.js', (route) => {
    // A plan asked for changes nothing and is answered: without it the
    // write would not go. The write itself is held back.
    const body = route.request().postData() || '';
    if (body.includes('GUI_NAME_PREVIEW=')) return route.continue();
    sent.push(body);
    return route.abort();
  });
  const lost = await page.evaluate(async () => (await import('./js/texts.js')).t('STR_CONNECTION_LOST'));
  const form = '#details form.operation-form';
  const seen = [];
  for (const [id, device] of await user.devices()) {
    for (const operation of device.operations.filter((o) => o.startsWith('OPERATION_WRITE_'))) {
      const task = operation.replace('OPERATION_WRITE_', '');
      const where = `${task} on ${id}`;
      assert.ok(AS_OPENED.has(task), `say what OK does on ${where}`);
      await user.select(id);
      await user.task(operation);
      sent.length = 0;
      const { outcome, text } = await user.confirmAsOpened();
      seen.push(task);
      const expected = AS_OPENED.get(task);
      if (expected === 'unchanged') {
        assert.equal(outcome, 'refused', where);
        assert.match(text, /^No changes were made/, where);
      } else if (expected === 'choose') {
        assert.equal(outcome, 'refused', where);
        assert.doesNotMatch(text, /^No changes/, where);
        assert.ok(await page.$(`${form} .form-field.invalid`), where);
      } else if (expected === 'asks') {
        assert.equal(outcome, 'asked', where);
        await page.click(`${form} .confirm button:not(.danger)`);
      } else {
        assert.equal(outcome, 'sent', `${where}: ${text}`);
        assert.equal(text.trim(), lost, where);
        assert.ok(sent.some((body) => body.includes(operation)), where);
        // The page reads the tree again after every send; it is back once
        // that read is done.
        await shows(page, `the page back after ${where}`, () => !document.body.classList.contains('busy'),
          undefined, ENGINE_MS);
        continue;
      }
      assert.deepEqual(sent, [], `${where} sends nothing`);
      await page.click(`${form} .form-buttons button:not([type=submit])`);
    }
  }
  // Beside the sends held back, nothing went wrong.
  const heldBack = (p) => p.includes('action.js') || p === 'console: Failed to load resource: net::ERR_FAILED';
  assert.deepEqual(page.problems.filter((p) => !heldBack(p)), []);
  await context.close();
  return seen;
}

describe('a data drive of an array failed while the server was off', () => {
  const array = `${CONTROLLER},A:0`;
  // The array has no spare, so an unassigned drive of its size stands by;
  // the rebuild onto it takes seconds.
  const server = served(derived('default', (data) => {
    data.controllers[0].arrays[0].spares = [];
    data.library.clockRate = 3600;
  }), { state: true });
  before(async () => {
    const { context } = await newUser(browser, server);
    await context.close();
    await server.halt();
    changeState(server.state, (data) => {
      Object.assign(data.controllers[0].physicalDrives[0], { state: 'failed', failureReason: 11 });
    });
    await server.start();
  });

  test('every task, OK pressed on its form as it opened', async () => {
    assert.ok((await okOnEveryTask(server)).includes('HEAL_ARRAY'));
  });

  test('Heal Array names the failed drive that leaves and the drive that joins before OK, and sends the ' +
    'replacement it preselects', async () => {
    const { context, user } = await newUser(browser, server);
    let devices = await user.refreshed();
    const [failed, joining] = [0, 10].map((n) => devices.get(`${CONTROLLER},PD:${n}`).label);
    await user.select(array);
    await user.task('OPERATION_WRITE_HEAL_ARRAY');
    assert.ok(await user.choice('Box 1 : Bay 11').isChecked(), 'the unassigned drive is proposed');
    await user.succeeds();
    const asked = (user.asked || '').split('\n');
    assert.ok(asked.some((line) => line.startsWith(`${failed} leaves Array A`)), user.asked);
    assert.ok(asked.includes(`${joining} joins Array A as a data drive.`), user.asked);
    await user.idle();
    devices = await user.refreshed();
    const drives = childrenOfType(devices, array, 'ATTR_VALUE_TYPE_PHYSICAL_DRIVE');
    assert.ok(drives.includes(`${CONTROLLER},PD:10`), drives.join(' '));
    assert.ok(!drives.includes(`${CONTROLLER},PD:0`), drives.join(' '));
    assert.equal(devices.get(`${CONTROLLER},PD:10`).attrs.ATTR_NAME_DRIVE_TYPE, 'ATTR_VALUE_DRIVE_TYPE_DATA');
    assert.equal(devices.get(array).attrs.ATTR_NAME_STATUS, 'ATTR_VALUE_STATUS_OK');
    assert.deepEqual(user.page.problems, []);
    await context.close();
  });
});

describe('the default estate, its state kept in a file', () => {
  // This host's own port is not logged in either.
  const server = served(derived('default', (data) => {
    data.storageSystems[0].hosts[0].loggedIn = false;
  }), { state: true });

  test('deleting the only logical drive of an array deletes the array, as the task says', async () => {
    const { context, user } = await newUser(browser, server);
    const array = `${CONTROLLER},A:1`;
    const logical = `${CONTROLLER},LD:2`;
    const members = childrenOfType(await user.devices(), array, 'ATTR_VALUE_TYPE_PHYSICAL_DRIVE');
    assert.equal(members.length, 4);
    await user.select(logical);
    await user.task('OPERATION_WRITE_DELETE_LOGICAL_DRIVE');
    assert.match(await user.page.textContent('#details form.operation-form .hint'), /the array will be deleted as well/);
    await user.succeeds();
    const devices = await user.refreshed();
    assert.ok(!devices.has(logical));
    assert.ok(!devices.has(array), 'the array is gone');
    for (const drive of members) {
      assert.equal(devices.get(drive).attrs.ATTR_NAME_DRIVE_TYPE, 'ATTR_VALUE_DRIVE_TYPE_UNASSIGNED', drive);
    }
    // The controller keeps no trace of it either.
    const kept = readState(server.state).controllers[0].logicalDrives.map((d) => d.number);
    assert.deepEqual(kept.sort(), [0, 1]);
    // A new array from those drives is array B again, not C; a new array all
    // the same, which the deleted one's id does not reach.
    await user.select(CONTROLLER);
    await user.task('OPERATION_WRITE_CREATE_ARRAY');
    for (const bay of ['Bay 7', 'Bay 8']) await user.tick(`Box 1 : ${bay}`);
    await user.succeeds();
    const again = await user.refreshed();
    const lettered = childrenOfType(again, CONTROLLER, 'ATTR_VALUE_TYPE_ARRAY')
      .map((id) => [again.get(id).attrs.ATTR_NAME_ARRAY_LABEL, id]);
    assert.deepEqual(lettered.map(([letter]) => letter).sort(), ['A', 'B'], lettered.join(' '));
    assert.ok(!again.has(array), lettered.join(' '));
    assert.deepEqual(user.page.problems, []);
    await context.close();
  });

  test('clearing the connection name of an initiator that is not logged in first says it may leave the list', async () => {
    const { context, page, user } = await newUser(browser, server);
    const system = 'SS:KSX2000A7731';
    const online = `${system},I:10000090FA0A0B01`;
    const offline = `${system},I:10000090FA0A0B02`;
    const own = `${system},I:2100001B32A0B0C0`;
    const clear = async (id) => {
      await user.select(id);
      await user.task('OPERATION_WRITE_MANAGE_CONNECTION_NAME');
      await page.fill(`${user.field('ATTR_NAME_CONNECTION_NAME')} input`, '');
    };
    const leaves = /not logged in.*disappear from the list/s;

    // Logged in, or a port of this host, it stays listed: nothing to ask.
    for (const id of [online, own]) {
      await clear(id);
      await user.succeeds();
      assert.equal(user.asked, null, id);
      assert.equal((await user.refreshed()).get(id).attrs.ATTR_NAME_CONNECTION_NAME, '', id);
    }

    // Not logged in: asked before anything is sent; Cancel keeps it.
    await clear(offline);
    page.writes.length = 0;
    // The question comes with the write's plan.
    const asked = await user.ask();
    assert.ok(asked, 'asked first');
    assert.match(asked, leaves);
    await user.cancelQuestion();
    assert.deepEqual(page.writes, [], 'nothing was sent');
    assert.equal((await user.refreshed()).get(offline).attrs.ATTR_NAME_CONNECTION_NAME, 'web02');

    // Confirmed, it leaves the list as the question said.
    await clear(offline);
    await user.succeeds();
    assert.match(user.asked || '', leaves);
    assert.ok(!(await user.refreshed()).has(offline));
    assert.deepEqual(page.problems, []);
    await context.close();
  });

  test('Delete Array asks first, then takes its logical drives and its spare with it', async () => {
    const { context, user } = await newUser(browser, server);
    const array = `${CONTROLLER},A:0`;
    const devices = await user.devices();
    const logicalDrives = childrenOfType(devices, array, 'ATTR_VALUE_TYPE_LOGICAL_DRIVE');
    const drives = childrenOfType(devices, array, 'ATTR_VALUE_TYPE_PHYSICAL_DRIVE');
    const spare = `${CONTROLLER},PD:10`;
    assert.equal(devices.get(spare).attrs.ATTR_NAME_DRIVE_TYPE, 'ATTR_VALUE_DRIVE_TYPE_SPARE');
    await user.select(array);
    await user.task('OPERATION_WRITE_DELETE_ARRAY');
    await user.succeeds();
    assert.match(user.asked || '', /all of its logical drives to be deleted/);
    const after = await user.refreshed();
    for (const id of logicalDrives) assert.ok(!after.has(id), id);
    // No array holds its drives any more (the array made of other drives
    // before may now be the first).
    for (const [id, device] of after) {
      if (device.type === 'ATTR_VALUE_TYPE_ARRAY') {
        assert.deepEqual(device.children.filter((c) => drives.includes(c) || c === spare), [], id);
      }
    }
    for (const id of [...drives, spare]) {
      assert.equal(after.get(id).attrs.ATTR_NAME_DRIVE_TYPE, 'ATTR_VALUE_DRIVE_TYPE_UNASSIGNED', id);
    }
    assert.deepEqual(readState(server.state).controllers[0].logicalDrives || [], []);
    assert.deepEqual(user.page.problems, []);
    await context.close();
  });
});

describe('the default estate, its clock fast', () => {
  const server = served(derived('default', (data) => {
    data.library.clockRate = 3600;
    // A controller of more than 128 drives erases single drives too.
    data.controllers[0].maxPhysicalDrives = 256;
  }));

  test('an erased logical drive says so in its status, label and messages alike, until it is enabled', async () => {
    const { context, page, user } = await newUser(browser, server);
    const logical = `${CONTROLLER},LD:2`;
    const shown = async () => {
      await user.select(logical);
      const status = await page.textContent('#details .property-table tr[data-key=ATTR_NAME_STATUS] td');
      const messages = await page.$$eval('#details .message', (items) => items.map((m) => m.textContent));
      return { status, messages };
    };
    const before = (await user.devices()).get(logical).label;
    assert.match(before, /^Logical Drive 3 \(.+, RAID 1\+0\)$/);

    await user.select(logical);
    await user.task('OPERATION_WRITE_ERASE_DRIVE');
    await user.succeeds();
    await user.idle();
    let drive = (await user.refreshed()).get(logical);
    assert.equal(drive.attrs.ATTR_NAME_ERASE_STATUS, 'ATTR_VALUE_ERASE_STATUS_COMPLETED');
    assert.equal(drive.attrs.ATTR_NAME_STATUS, 'ATTR_VALUE_STATUS_ERASE_COMPLETED');
    assert.equal(drive.label, before, 'the label keeps the size and RAID level');
    let { status, messages } = await shown();
    assert.match(status, /^Erase Complete/);
    assert.equal(messages.length, 1, messages.join('\n'));
    assert.match(messages[0], /^InfoLogical Drive 3 \(.*\) is unavailable due to a pending, running, completed, or failed drive erase/);

    await user.task('OPERATION_WRITE_ENABLE_ERASED_DRIVE');
    await user.succeeds();
    drive = (await user.refreshed()).get(logical);
    assert.equal(drive.attrs.ATTR_NAME_STATUS, 'ATTR_VALUE_STATUS_OK');
    assert.ok(!('ATTR_NAME_ERASE_STATUS' in drive.attrs));
    ({ status, messages } = await shown());
    assert.equal(status, 'OK');
    assert.deepEqual(messages, []);
    assert.deepEqual(page.problems, []);
    await context.close();
  });

  test('an erased physical drive says so in its status and messages alike', async () => {
    const { context, page, user } = await newUser(browser, server);
    const drive = `${CONTROLLER},PD:11`;
    const before = (await user.devices()).get(drive).label;
    await user.select(drive);
    await user.task('OPERATION_WRITE_ERASE_DRIVE');
    await user.succeeds();
    await user.idle();
    const erased = (await user.refreshed()).get(drive);
    assert.equal(erased.attrs.ATTR_NAME_ERASE_STATUS, 'ATTR_VALUE_ERASE_STATUS_COMPLETED');
    assert.equal(erased.attrs.ATTR_NAME_STATUS, 'ATTR_VALUE_STATUS_ERASE_COMPLETED');
    assert.equal(erased.label, before);
    await user.select(drive);
    assert.match(await page.textContent('#details .property-table tr[data-key=ATTR_NAME_STATUS] td'), /^Erase Complete/);
    const messages = await page.$$eval('#details .message', (items) => items.map((m) => m.textContent));
    assert.equal(messages.length, 1, messages.join('\n'));
    assert.deepEqual(page.problems, []);
    await context.close();
  });
});

describe('every task of every device, OK pressed on its form as it opened', () => {
  for (const estate of ['default', 'big-drives']) {
    test(`the ${estate} estate`, async () => {
      const server = await new Server(derived(estate)).start();
      try {
        const seen = await okOnEveryTask(server);
        // Forms of each kind were met.
        assert.deepEqual(new Set(seen.map((task) => AS_OPENED.get(task))), new Set(AS_OPENED.values()));
      } finally {
        await server.stop();
      }
    });
  }
});
