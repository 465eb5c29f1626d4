// Write operations as an administrator performs them: select the device in
// the tree, open the task, fill the form through its visible controls,
// confirm, and then check the effect in the tree read afresh (Refresh) or in
// the simulated estate's state.

import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, rmSync } from 'node:fs';
import path from 'node:path';
import { Server, sharedBrowser, served, derived, readState, shows } from './harness.mjs';
import { newUser, childrenOfType } from './user.mjs';

const CONTROLLER = 'AC:PWTLK0BRH6V0QK';
const GB = 2 ** 21; // 512-byte blocks

const browser = sharedBrowser();

describe('the default estate with the controller\'s drives unassigned', () => {
  const server = served(derived('default', (data) => {
    data.controllers[0].arrays = [];
    // Parity initialisation and transformations of minutes take a few
    // seconds: enough that the page sees the initialisation run and reads
    // the tree while it does (its polls every 300 ms), and no more, since
    // each step then waits for the work's end in real time.
    data.library.clockRate = 30;
  }));

  test('an array and a RAID 5 logical drive are made, grown, changed and removed through their forms', async () => {
    const { context, page, user } = await newUser(browser, server);

    // Create Array from three drives, named by type, size, box and bay.
    await user.select(CONTROLLER);
    const form = await user.task('OPERATION_WRITE_CREATE_ARRAY');
    const choices = await form.$$eval('label.form-choice', (labels) => labels.map((l) => l.textContent.trim()));
    assert.ok(choices.includes('900.1 GB SAS Drive at Box 1 : Bay 1'), choices.join(' | '));
    assert.ok(choices.every((c) => !c.includes(CONTROLLER)), 'ids are not shown');
    for (const bay of ['Bay 1', 'Bay 2', 'Bay 3']) await user.tick(`Box 1 : ${bay}`);
    await user.succeeds();
    let devices = await user.refreshed();
    const array = `${CONTROLLER},A:0`;
    assert.ok(devices.has(array), [...devices.keys()].join(' '));
    assert.deepEqual(childrenOfType(devices, array, 'ATTR_VALUE_TYPE_PHYSICAL_DRIVE').sort(),
      [0, 1, 2].map((n) => `${CONTROLLER},PD:${n}`));

    // Create Logical Drive: RAID 5 of 100 GB, given in GB.
    await user.select(array);
    await user.task('OPERATION_WRITE_CREATE_LOGICAL_DRIVE');
    await page.selectOption(`${user.field('ATTR_NAME_RAID')} > select`, { label: 'RAID 5' });
    const size = `${user.field('ATTR_NAME_USEABLE_BLOCKS')}`;
    assert.match(await page.textContent(`${size} .form-range`), /^\(\d+(\.\d+)? MiB \u2013 \d+(\.\d+)? (GiB|TiB)\)$/);
    // The maximum says what bounds it.
    assert.match(await page.textContent(`${size} .form-why`), /\S/);
    await page.selectOption(`${size} select.form-unit`, 'GB');
    await page.fill(`${size} input`, '100');
    // Rapid parity initialisation: the drive is offline until it is done.
    await user.choose('ATTR_NAME_PARITY_INITIALIZATION_METHOD', /^Rapid/);
    await user.succeeds();
    assert.match(user.asked || '', /will not be available to the operating system until its parity initialization/);
    devices = await user.refreshed();
    const logical = `${CONTROLLER},LD:0`;
    const drive = devices.get(logical);
    assert.equal(drive.attrs.ATTR_NAME_RAID, 'ATTR_VALUE_RAID_5');
    const blocks = Number(drive.attrs.ATTR_NAME_USEABLE_BLOCKS);
    assert.ok(Math.abs(blocks - 100 * GB) < GB / 10, `${blocks} blocks`);
    // The new drive initialises its parity, and the page shows the progress
    // while it runs; on a loaded machine it may be done before the drive is
    // selected, and then the page says nothing runs.
    await user.select(logical);
    await shows(page, 'the initialisation\'s progress, or its end', () =>
      document.querySelector('#details section.progress progress') !== null ||
      document.body.dataset.progress === 'idle');
    if (await page.$('#details section.progress progress')) {
      assert.ok(user.messagesSeen > 0, 'the initialisation shows a status message');
    }
    // While it runs the tree is read again and again: a form the user has
    // open keeps what was chosen in it.
    await user.select(CONTROLLER);
    const open = await user.task('OPERATION_WRITE_CREATE_ARRAY');
    await user.tick('Box 1 : Bay 6');
    // The polls read it while the initialisation runs; on a loaded machine it
    // may end first, and then Refresh reads it.
    for (let reads = 0; reads < 2; reads++) {
      const shown = await page.getAttribute('body', 'data-tree-shown');
      await page.waitForFunction((before) => document.body.dataset.treeShown !== before ||
        document.body.dataset.progress === 'idle', shown);
      if (await page.getAttribute('body', 'data-tree-shown') === shown) await user.refreshed();
    }
    assert.ok(await open.evaluate((form) => form.isConnected), 'the form was rebuilt');
    assert.ok(await user.choice('Box 1 : Bay 6').isChecked());
    await page.click('#details form.operation-form button:text-is("Cancel")');
    await user.idle();
    devices = await user.refreshed();
    assert.ok(!('ATTR_NAME_PARITY_INITIALIZATION_PERCENTAGE_EXTENDED' in devices.get(logical).attrs));

    // Expand Array by one drive.
    await user.select(array);
    await user.task('OPERATION_WRITE_EXPAND_ARRAY');
    await user.tick('Box 1 : Bay 4');
    await user.succeeds();
    await user.idle();
    devices = await user.refreshed();
    assert.equal(childrenOfType(devices, array, 'ATTR_VALUE_TYPE_PHYSICAL_DRIVE').length, 4);

    // Migrate: the form starts from the drive's RAID level and strip size;
    // only the strip size changes.
    await user.select(logical);
    await user.task('OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE');
    const raid = `${user.field('ATTR_NAME_RAID')} > select`;
    assert.equal(await page.$eval(raid, (s) => s.selectedOptions[0].textContent), 'RAID 5');
    const strip = `${user.field('ATTR_NAME_STRIPE_SIZE')} > select`;
    const stripBefore = devices.get(logical).attrs.ATTR_NAME_STRIPE_SIZE;
    const shownStrip = await page.$eval(strip, (s) => s.selectedOptions[0].textContent);
    assert.equal(shownStrip, `${stripBefore / 2} KiB`);
    const other = stripBefore === '256' ? '64 KiB' : '128 KiB';
    await page.selectOption(strip, { label: other });
    await user.succeeds();
    await user.idle();
    devices = await user.refreshed();
    assert.equal(devices.get(logical).attrs.ATTR_NAME_RAID, 'ATTR_VALUE_RAID_5', 'the RAID level stays');
    assert.equal(devices.get(logical).attrs.ATTR_NAME_STRIPE_SIZE, String(parseInt(other, 10) * 2));

    // Extend: the size field starts at the drive's size, to its nearest
    // hundredth; 50 GB more.
    await user.select(logical);
    await user.task('OPERATION_WRITE_EXTEND_LOGICAL_DRIVE');
    const extend = user.field('ATTR_NAME_USEABLE_BLOCKS');
    assert.equal(Number(await page.inputValue(`${extend} input`)), Math.round(blocks / GB * 100) / 100);
    await page.fill(`${extend} input`, '150');
    await user.succeeds();
    await user.idle();
    devices = await user.refreshed();
    const extended = Number(devices.get(logical).attrs.ATTR_NAME_USEABLE_BLOCKS);
    assert.ok(Math.abs(extended - 150 * GB) < GB / 10, `${extended} blocks`);

    // A spare added, then removed. The drive ticked stays ticked when the
    // spare type chosen after it offers it too.
    const spare = `${CONTROLLER},PD:4`;
    await user.select(array);
    await user.task('OPERATION_WRITE_MANAGE_SPARE_DRIVE');
    await user.tick('Box 1 : Bay 5');
    const spareType = user.field('ATTR_NAME_SPARE_REBUILD_MODE');
    // Its long choices stay inside the form.
    const [inner, outer] = [await page.$eval(spareType, (field) => Math.max(...Array.from(
      field.querySelectorAll('select, label.form-choice'), (c) => c.getBoundingClientRect().right))),
    await page.$eval('#details form.operation-form', (f) => f.getBoundingClientRect().right)];
    assert.ok(inner <= outer, `${inner} > ${outer}`);
    await user.choose('ATTR_NAME_SPARE_REBUILD_MODE', /^Auto Replace/);
    assert.ok(await user.choice('Box 1 : Bay 5').isChecked(), 'the tick was kept');
    await user.succeeds();
    devices = await user.refreshed();
    assert.equal(devices.get(spare).attrs.ATTR_NAME_DRIVE_TYPE, 'ATTR_VALUE_DRIVE_TYPE_SPARE');
    assert.equal(devices.get(array).attrs.ATTR_NAME_SPARE_REBUILD_MODE, 'ATTR_VALUE_SPARE_REBUILD_MODE_ROAMING');
    await user.select(array);
    await user.task('OPERATION_WRITE_MANAGE_SPARE_DRIVE');
    assert.ok(await user.choice('Box 1 : Bay 5').isChecked(), 'the form starts from the spare the array has');
    await user.tick('Box 1 : Bay 5', false);
    await user.succeeds();
    devices = await user.refreshed();
    assert.equal(devices.get(spare).attrs.ATTR_NAME_DRIVE_TYPE, 'ATTR_VALUE_DRIVE_TYPE_UNASSIGNED');

    // A label: one the engine would cut is refused in the form; one that
    // fits is set. The same label again changes nothing and says so.
    await user.select(logical);
    await user.task('OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME');
    const name = user.field('ATTR_NAME_LOGICAL_DRIVE_NAME');
    const limit = Number(/(\d+)/.exec(await page.textContent(`${name} .form-range`))[1]);
    page.requests.length = 0;
    await page.fill(`${name} input`, 'x'.repeat(limit + 1));
    await page.click('#details form.operation-form button[type=submit]');
    assert.match(await page.textContent('#details form .form-error'), new RegExp(String(limit)));
    assert.ok(!page.requests.some((u) => u.includes('action.js')), 'nothing was sent');
    await page.fill(`${name} input`, 'Payroll');
    await user.succeeds();
    devices = await user.refreshed();
    assert.equal(devices.get(logical).attrs.ATTR_NAME_LOGICAL_DRIVE_NAME, 'Payroll');
    await user.select(logical);
    await user.task('OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME');
    assert.equal(await page.inputValue(`${name} input`), 'Payroll');
    await user.sendsNothing();

    // Delete the logical drive, which asks first: the array's only one, so
    // the array goes with it.
    await user.task('OPERATION_WRITE_DELETE_LOGICAL_DRIVE');
    await user.succeeds();
    devices = await user.refreshed();
    assert.ok(!devices.has(logical));
    assert.ok(!devices.has(array));
    for (const n of [0, 1, 2, 3]) {
      assert.equal(devices.get(`${CONTROLLER},PD:${n}`).attrs.ATTR_NAME_DRIVE_TYPE, 'ATTR_VALUE_DRIVE_TYPE_UNASSIGNED');
    }
    assert.deepEqual(page.problems, []);
    await context.close();
  });
});

describe('the default estate, its state kept in a file', () => {
  let server;
  let state;
  let stateDir;
  before(async () => {
    server = new Server(derived('default'));
    stateDir = path.join(server.dir, 'kept');
    mkdirSync(stateDir);
    state = path.join(stateDir, 'state.json');
    server.state = state;
    await server.start();
  });
  after(async () => {
    await server.stop();
  });

  test('changing one controller setting leaves every other setting as it was', async () => {
    const { context, page, user } = await newUser(browser, server);
    const controllerState = () => readState(state).controllers[0];
    const operation = 'OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS';
    const shown = (attribute) => page.$eval(`${user.field(attribute)} > select`, (s) => s.selectedOptions[0].textContent);
    // Answers what the form showed for the expand priority when it opened.
    const choose = async (attribute, label) => {
      await user.select(CONTROLLER);
      await user.task(operation);
      const expand = await shown('ATTR_NAME_EXPAND_PRIORITY');
      await page.selectOption(`${user.field(attribute)} > select`, { label });
      await user.succeeds();
      return expand;
    };

    // Every task of the controller says what it does.
    await user.select(CONTROLLER);
    await shows(page, 'the controller\'s tasks', '#details .operation[data-operation=OPERATION_WRITE_SET_SPARE_MODE]');
    const hints = await page.$$eval('#details .operation', (tasks) => tasks.map((b) => [b.dataset.operation, b.title]));
    for (const [name, hint] of hints) assert.match(hint, /\w/, name);

    await choose('ATTR_NAME_EXPAND_PRIORITY', 'High');
    // The cache's read share is a percentage, not a size.
    const ratio = user.field('ATTR_NAME_CACHE_RATIO_READ_PERCENT');
    await user.select(CONTROLLER);
    await user.task(operation);
    if (await page.$(ratio)) {
      assert.equal(await page.$(`${ratio} select.form-unit`), null);
      assert.match(await page.textContent(ratio), /%/);
    }
    await page.click('#details form.operation-form button:text-is("Cancel")');
    const first = controllerState();
    const firstTree = (await user.refreshed()).get(CONTROLLER).attrs;
    const expandShown = await choose('ATTR_NAME_REBUILD_PRIORITY', 'Low');
    const second = controllerState();
    const secondTree = (await user.refreshed()).get(CONTROLLER).attrs;

    // The second write changed the one setting chosen: one byte of the
    // parameter block, nothing else of the controller.
    const bytes = (hex) => hex.match(/../g);
    const changed = bytes(second.settings.parameters).filter((b, i) => b !== bytes(first.settings.parameters)[i]);
    assert.equal(changed.length, 1, `${first.settings.parameters}\n${second.settings.parameters}`);
    assert.deepEqual({ ...second, settings: { ...second.settings, parameters: '' } },
      { ...first, settings: { ...first.settings, parameters: '' } });
    assert.deepEqual(secondTree, firstTree);
    // The second form started from the expand priority written first (or
    // left it unset where it could not know it), never the factory value.
    assert.notEqual(expandShown, 'Medium', 'the expand priority showed the factory value');

    // Reopened, the form starts from what the controller has (or leaves a
    // value it cannot know unset): submitted unchanged it changes nothing.
    await user.select(CONTROLLER);
    await user.task(operation);
    await user.sendsNothing();
    assert.deepEqual(page.problems, []);
    await context.close();
  });

  test('a change the controller cannot keep fails with its reason and error code, and nothing changes', async () => {
    const { context, page, user } = await newUser(browser, server);
    const array = 'SS:KSX2000A7731,A:0';
    const logicalDrives = (all) => [...all.keys()].filter((id) => all.get(id).parent === array &&
      all.get(id).type === 'ATTR_VALUE_TYPE_LOGICAL_DRIVE').sort();
    const before = logicalDrives(await user.devices());
    await user.select(array);
    await user.task('OPERATION_WRITE_CREATE_LOGICAL_DRIVE');
    await page.selectOption(`${user.field('ATTR_NAME_RAID')} > select`, { label: 'RAID 5' });
    const size = user.field('ATTR_NAME_USEABLE_BLOCKS');
    await page.selectOption(`${size} select.form-unit`, 'GB');
    await page.fill(`${size} input`, '20');
    // The folder of the state file goes away: the box cannot store the change.
    rmSync(stateDir, { recursive: true, force: true });
    let shown;
    try {
      shown = await user.confirm();
    } finally {
      mkdirSync(stateDir);
    }
    assert.equal(shown.outcome, 'failure', shown.text);
    assert.match(shown.text, /could not be saved: writing it failed \(write error\)/);
    // The controller's codes by their names, in hex (a medium error, ASC 0x0C).
    assert.match(shown.text, new RegExp('Error Code: Command Status 0x[0-9A-F]{4}, SCSI Status 0x02, Sense Key 0x03, ' +
      'Additional Sense Code 0x0C, Additional Sense Code Qualifier 0x00$'), shown.text);
    assert.deepEqual(logicalDrives(await user.refreshed()), before);
    assert.deepEqual(page.problems, []);
    await context.close();
  });

  test('the bus rescan type chosen on the root stays chosen, and one the library cannot keep fails and changes ' +
    'nothing', async () => {
    const { context, page, user } = await newUser(browser, server);
    const root = await page.evaluate(() => window.zavoApp.root.id);
    const type = `${user.field('ATTR_NAME_BUS_RESCAN_TYPE')} > select`;
    const open = async () => {
      await user.refreshed();
      await user.select(root);
      await user.task('OPERATION_WRITE_BUS_RESCAN_TYPE');
      return page.$eval(type, (s) => s.selectedOptions[0].textContent);
    };
    const choose = async (label) => {
      await open();
      await page.selectOption(type, { label });
      return user.confirm();
    };
    const libraryAllows = () => readState(state).library.busRescanAllowed;
    const without = 'On, Without Rescan During Discovery';
    // Each type, chosen after another, is what the form shows once the tree
    // is read again, and what the library keeps.
    for (const [label, allows] of [['Off', 0], ['On', 1], [without, 0], ['On', 1]]) {
      assert.equal((await choose(label)).outcome, 'success', label);
      assert.equal(await open(), label);
      assert.equal(libraryAllows(), allows, label);
      await page.click('#details form.operation-form button:text-is("Cancel")');
    }
    // The library cannot keep the change (its state cannot be written): the
    // write fails saying so, and the type stays.
    rmSync(stateDir, { recursive: true, force: true });
    let shown;
    try {
      shown = await choose('Off');
    } finally {
      mkdirSync(stateDir);
    }
    assert.equal(shown.outcome, 'failure', shown.text);
    assert.match(shown.text, /The Selk library did not accept the bus rescan setting/);
    assert.equal(await open(), 'On');
    assert.equal((await choose(without)).outcome, 'success');
    assert.equal(libraryAllows(), 0);
    assert.deepEqual(page.problems, []);
    await context.close();
  });
});

describe('the default estate, its discovery list', () => {
  const server = served(derived('default'));

  test('excluding listed names with no name ticked discovers every controller, and the form reopens so', async () => {
    const { context, page, user } = await newUser(browser, server);
    const tops = (all) => [...all.values()].filter((d) => d.parent === 'MR:0').map((d) => d.label).sort();
    const before = tops(await user.devices());
    const ticked = '#details form.operation-form label.form-choice input:checked';
    const type = `${user.field('ATTR_NAME_MASK_TYPE')} > select`;
    await user.select('MR:0');
    await user.task('OPERATION_WRITE_ALLOWED_CONTROLLER_DISCOVERY');
    assert.ok((await page.$$(ticked)).length > 0, 'the form opens on the names listed now');
    await page.selectOption(type, { label: 'Exclude Listed Names' });
    for (const box of await page.$$(ticked)) await box.setChecked(false);
    assert.equal((await page.$$(ticked)).length, 0);
    await user.succeeds();
    assert.deepEqual(tops(await user.refreshed()), before);

    // Reopened: nothing excluded, as it was sent.
    await user.select('MR:0');
    await user.task('OPERATION_WRITE_ALLOWED_CONTROLLER_DISCOVERY');
    assert.equal(await page.$eval(type, (s) => s.selectedOptions[0].textContent), 'Exclude Listed Names');
    assert.equal((await page.$$(ticked)).length, 0);
    await user.sendsNothing();
    assert.deepEqual(page.problems, []);
    await context.close();
  });
});

// Array B is gone: its solid-state drives are free for an SSD cache.
describe('the default estate with its solid-state drives unassigned, its state kept in a file', () => {
  const server = served(derived('default', (data) => {
    data.controllers[0].arrays.splice(1, 1);
  }), { state: true });

  test('the SSD caching parameters form opens on the policy the pair has, and sent unchanged changes nothing',
    async () => {
      const { context, page, user } = await newUser(browser, server);
      const data = `${CONTROLLER},LD:0`;
      const parameters = 'OPERATION_WRITE_MODIFY_SSD_CACHING_PARAMETERS';
      // The pair's write policy in the data drive's configuration and in
      // the cache drive's settings, as the controller keeps them.
      const kept = () => {
        const drives = readState(server.state).controllers[0].logicalDrives;
        const byte = (hex, at) => parseInt(hex.substr(at * 2, 2), 16);
        const cache = drives.find((d) => d.cacheParameters);
        return [byte(drives.find((d) => d.number === 0).configBlock, 274), byte(cache.cacheParameters, 4)];
      };

      // The caching parameters are offered with the optional features on.
      await user.select(await page.evaluate(() => window.zavoApp.root.id));
      await user.task('OPERATION_WRITE_SET_CAPABILITY_MASK');
      await page.selectOption(`${user.field('ATTR_NAME_CAPABILITY_MASK_QUENBY_DEBUG')} > select`, { label: 'On' });
      await user.succeeds();
      // The administrator gives half the controller's cache to reading.
      const ratio = `${user.field('ATTR_NAME_CACHE_RATIO_READ_PERCENT')} input`;
      const split = () => readState(server.state).controllers[0].cacheSplit;
      await user.select(CONTROLLER);
      await user.task('OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS');
      await page.fill(ratio, '50');
      await user.succeeds();
      assert.equal(split().read, split().write);
      // An SSD caching array of two drives, and a cache on it for logical
      // drive 1, made write-through: the cache takes the controller's whole
      // cache for writing, and says so before OK.
      await user.select(CONTROLLER);
      await user.task('OPERATION_WRITE_CREATE_CACHING_ARRAY');
      for (const bay of ['Bay 7', 'Bay 8']) await user.tick(`Box 1 : ${bay}`);
      await user.succeeds();
      const devices = await user.refreshed();
      const cacheArray = childrenOfType(devices, CONTROLLER, 'ATTR_VALUE_TYPE_ARRAY')
        .find((id) => devices.get(id).operations.includes('OPERATION_WRITE_CREATE_CACHING_LOGICAL_DRIVE') &&
          childrenOfType(devices, id, 'ATTR_VALUE_TYPE_LOGICAL_DRIVE').length === 0);
      await user.select(cacheArray);
      await user.task('OPERATION_WRITE_CREATE_CACHING_LOGICAL_DRIVE');
      await user.succeeds();
      assert.deepEqual(kept(), [2, 2]);
      assert.deepEqual((user.asked || '').split('\n').filter((line) => line.includes('cache ratio')), [
        'The controller\'s cache ratio becomes 0% Read / 100% Write (it is 50% Read / 50% Write now): the SSD cache ' +
          'takes the whole cache for writing. It cannot be changed while the controller has an SSD cache, and stays ' +
          'so when the cache is deleted.',
      ]);
      assert.equal(split().read, 0);

      const writeThrough = 'Write-through - Always Load On Write (Write-through)';
      const noLoad = 'Write-through - Update Existing Only (Write-through No load)';
      for (const [shown, code, change] of [[writeThrough, 2, noLoad], [noLoad, 5, null]]) {
        assert.equal((await user.refreshed()).get(data).attrs.ATTR_NAME_CACHE_WRITE_POLICY,
          code === 2 ? 'ATTR_VALUE_CACHE_WRITE_POLICY_WRITETHROUGH' : 'ATTR_VALUE_CACHE_WRITE_POLICY_WRITETHROUGHNOLOAD');
        await user.select(data);
        await user.task(parameters);
        assert.equal(await user.chosen('ATTR_NAME_CACHE_WRITE_POLICY'), shown);
        await user.sendsNothing();
        assert.deepEqual(kept(), [code, code], shown);
        if (change) {
          await user.choose('ATTR_NAME_CACHE_WRITE_POLICY', change);
          await user.succeeds();
        }
      }

      // The cache deleted, its question says what the ratio is then, and
      // the controller's settings offer it again as it is.
      const devices2 = await user.refreshed();
      const cache = [...devices2.keys()].find((id) =>
        devices2.get(id).attrs.ATTR_NAME_CACHING_ASSOCIATION === 'ATTR_VALUE_CACHING_ASSOCIATION_CACHE_LUN');
      await user.select(cache);
      await user.task('OPERATION_WRITE_DELETE_LOGICAL_DRIVE');
      await user.succeeds();
      assert.ok(user.asked.split('\n').includes('The controller\'s cache ratio stays 0% Read / 100% Write once its ' +
        'SSD cache is gone: set it again with Controller Settings.'), user.asked);
      assert.ok(!(await user.refreshed()).has(cache));
      assert.equal(split().read, 0);
      await user.select(CONTROLLER);
      await user.task('OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS');
      assert.equal(await page.inputValue(ratio), '0');
      assert.deepEqual(page.problems, []);
      await context.close();
    });
});

describe('the default estate\'s storage system, its state kept in a file', () => {
  let server;
  let state;
  before(async () => {
    server = new Server(derived('default'));
    const kept = path.join(server.dir, 'kept');
    mkdirSync(kept);
    state = path.join(kept, 'state.json');
    server.state = state;
    await server.start();
  });
  after(async () => {
    await server.stop();
  });

  test('a logical drive is made on the array the system already has', async () => {
    const { context, page, user } = await newUser(browser, server);
    let devices = await user.devices();
    const array = [...devices.keys()].find((id) => devices.get(id).type === 'ATTR_VALUE_TYPE_ARRAY' &&
      devices.get(devices.get(id).parent).type === 'ATTR_VALUE_TYPE_STORAGE_SYSTEM');
    assert.ok(array, 'the storage system has an array');
    const logicalDrives = (all) => [...all.keys()].filter((id) => all.get(id).type === 'ATTR_VALUE_TYPE_LOGICAL_DRIVE' &&
      all.get(id).parent === array);
    const before = logicalDrives(devices);
    assert.equal(before.length, 2);

    await user.select(array);
    await user.task('OPERATION_WRITE_CREATE_LOGICAL_DRIVE');
    await page.selectOption(`${user.field('ATTR_NAME_RAID')} > select`, { label: 'RAID 5' });
    const size = user.field('ATTR_NAME_USEABLE_BLOCKS');
    await page.selectOption(`${size} select.form-unit`, 'GB');
    await page.fill(`${size} input`, '20');
    await user.succeeds();
    devices = await user.refreshed();
    const added = logicalDrives(devices).filter((id) => !before.includes(id));
    assert.equal(added.length, 1, logicalDrives(devices).join(' '));
    const drive = devices.get(added[0]).attrs;
    assert.equal(drive.ATTR_NAME_DRIVE_NUMBER, '2');
    assert.equal(drive.ATTR_NAME_RAID, 'ATTR_VALUE_RAID_5');
    assert.ok(Math.abs(Number(drive.ATTR_NAME_USEABLE_BLOCKS) - 20 * GB) < GB / 10, drive.ATTR_NAME_USEABLE_BLOCKS);
    for (const id of before) assert.ok(devices.has(id), id);
    assert.deepEqual(page.problems, []);
    await context.close();
  });

  test('access controls ask before they take access away, and erasing a logical drive says so', async () => {
    const { context, page, user } = await newUser(browser, server);
    const system = 'SS:KSX2000A7731';
    const drive = `${system},LD:1`;
    const web02 = `${system},I:10000090FA0A0B02`;
    const restricts = /Are you sure you want to restrict access/;
    const setState = async (label) => {
      await user.select(system);
      await user.task('OPERATION_WRITE_MANAGE_SSP_STATE');
      await page.selectOption(`${user.field('ATTR_NAME_SSP_STATE')} > select`, { label });
      await user.succeeds();
    };
    const access = async (checked) => {
      await user.select(drive);
      await user.task('OPERATION_WRITE_MANAGE_SSP_ACL');
      await user.tick('web02', checked);
      await user.succeeds();
      await user.refreshed();
      await user.select(drive);
      await user.task('OPERATION_WRITE_MANAGE_SSP_ACL');
      const shown = await user.choice('web02').isChecked();
      await page.click('#details form.operation-form .form-buttons button:not([type=submit])');
      return shown;
    };

    // Turning the controls on takes access away from every initiator.
    await setState('Enabled');
    assert.match(user.asked || '', restricts);
    assert.equal((await user.refreshed()).get(system).attrs.ATTR_NAME_SSP_STATE, 'ATTR_VALUE_SSP_STATE_ENABLED');
    // Granting access asks nothing; the form then starts from it.
    assert.equal(await access(true), true);
    assert.equal(user.asked, null);
    assert.ok((await user.devices()).has(web02));
    // Taking it away asks first.
    assert.equal(await access(false), false);
    assert.match(user.asked || '', restricts);
    // A host granted access on the storage system reaches every logical
    // drive: each drive's form shows it ticked, fixed, and says why.
    await user.select(system);
    await user.task('OPERATION_WRITE_MANAGE_SSP_ACL');
    await user.tick('backup01');
    await user.succeeds();
    await user.refreshed();
    for (const id of [`${system},LD:0`, drive]) {
      await user.select(id);
      await user.task('OPERATION_WRITE_MANAGE_SSP_ACL');
      const host = page.locator('#details form.operation-form label.form-choice', { hasText: 'backup01' });
      assert.equal(await host.locator('input').isChecked(), true, id);
      assert.equal(await host.locator('input').isDisabled(), true, id);
      assert.match(await host.textContent(), /\(has access to every logical drive through the storage system\)$/, id);
      await page.click('#details form.operation-form .form-buttons button:not([type=submit])');
    }
    // Turning the controls off gives every initiator access, and empties
    // the list: the question names each grant that goes, as the access
    // forms name the hosts, and the list is empty.
    const acl = () => readState(state).storageSystems[0].access.acl;
    assert.equal(await access(true), true);
    assert.ok(acl().length > 0);
    await setState('Disabled');
    // Said from the plan: the list emptied, then each grant it drops.
    const said = (user.asked || '').split('\n');
    assert.deepEqual(said.slice(0, 2), ['What it changes:',
      'Turning access control off empties its access list: while it is off, every host reaches every logical drive, ' +
        'and turning it on again does not restore these grants:']);
    assert.deepEqual(said.slice(2).sort(), [
      '10000090FA0A0B01 (backup01): access to every logical drive',
      '10000090FA0A0B02 (web02): access to Logical Drive 2',
    ]);
    assert.equal((await user.refreshed()).get(system).attrs.ATTR_NAME_SSP_STATE, 'ATTR_VALUE_SSP_STATE_DISABLED');
    assert.deepEqual(acl(), []);

    // Erase Drive on a logical drive warns of a logical drive; Cancel sends
    // nothing.
    const logical = 'AC:PWTLK0BRH6V0QK,LD:2';
    await user.select(logical);
    await user.task('OPERATION_WRITE_ERASE_DRIVE');
    page.writes.length = 0;
    await page.click('#details form.operation-form button[type=submit]');
    const question = await shows(page, 'the question', '#details form.operation-form .confirm:not([hidden]) .warning');
    assert.match(await question.textContent(), /The erase process for this logical drive will begin immediately/);
    await page.click('#details form.operation-form .confirm button:not(.danger)');
    assert.deepEqual(page.writes, [], 'nothing was sent');
    assert.equal((await user.refreshed()).get(logical).attrs.ATTR_NAME_STATUS, 'ATTR_VALUE_STATUS_OK');
    assert.deepEqual(page.problems, []);
    await context.close();
  });
});
