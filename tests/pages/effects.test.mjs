// What a write changes beyond what was typed is said before OK, from the
// engine's plan, through the visible controls, and then happens as said in
// the tree read afresh: a logical drive extended says its size before and
// after and the space it takes; an array made of drives of different sizes
// says how much of the larger drive goes unused; an array replaced by
// spinning SAS drives says its drive type changes, what of a larger drive
// goes unused and which drives leave and join it; an SSD cache for a
// logical drive says which tasks every other array and logical drive of the
// controller no longer offers, and they are no longer offered.

import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { sharedBrowser, served, derived } from './harness.mjs';
import { newUser, childrenOfType } from './user.mjs';

const CONTROLLER = 'AC:PWTLK0BRH6V0QK';
const ARRAY_A = `${CONTROLLER},A:0`;
const ARRAY_B = `${CONTROLLER},A:1`;
const LD = (n) => `${CONTROLLER},LD:${n}`;
const PD = (bay) => `${CONTROLLER},PD:${bay - 1}`;
const GB = 2 ** 21;

const browser = sharedBrowser();

// Physical drives added to the default estate's enclosure, in bays 13 on.
function withDrives(data, drives) {
  const controller = data.controllers[0];
  const like = { SAS: controller.physicalDrives[0], SATA: controller.physicalDrives[11],
    SSD: controller.physicalDrives[6] };
  drives.forEach(([kind, blocks], i) => {
    const bay = 13 + i;
    controller.physicalDrives.push({ ...like[kind], blocks, bay, serialNumber: `VSX${kind}${bay}`,
      wwid: `5A1B2C00EF0000${bay}` });
  });
  controller.enclosures[0].bays = 12 + drives.length;
}

// The lines of the question asked before OK.
const lines = (user) => (user.asked || '').split('\n');

// Array A holds one logical drive of 100 GiB and room behind it; beside
// the estate's unassigned 1.8 TiB SATA drive (Bay 12) stand a 558.9 GiB
// SATA drive (Bay 13), three 558.9 GiB SAS drives (Bays 14 to 16) and one
// 838.4 GiB SAS drive (Bay 17), all spinning. The controller's clock runs
// fast, so that a replacement ends within the test.
describe('the default estate with room on array A and spinning drives of different sizes', () => {
  const small = 1172123568;
  const server = served(derived('default', (data) => {
    data.library.clockRate = 3600;
    const a = data.controllers[0].arrays[0];
    a.logicalDrives = [{ ...a.logicalDrives[0], blocks: 100 * GB }];
    withDrives(data, [['SATA', small], ['SAS', small], ['SAS', small], ['SAS', small], ['SAS', 1758174768]]);
  }));

  test('Extend Logical Drive says its size before and after and the space it takes of its array', async () => {
    const { context, page, user } = await newUser(browser, server);
    await user.select(LD(0));
    await user.task('OPERATION_WRITE_EXTEND_LOGICAL_DRIVE');
    const size = user.field('ATTR_NAME_USEABLE_BLOCKS');
    await page.selectOption(`${size} select.form-unit`, 'GB');
    await page.fill(`${size} input`, '200');
    const before = (await user.devices()).get(ARRAY_A).attrs.ATTR_NAME_FREE_BLOCKS;
    await user.succeeds();
    // Array A is RAID 5 over six drives: 100 GiB more of data takes 120
    // GiB of its drives.
    const said = lines(user);
    assert.ok(said.includes('Logical Drive 1: Size from 100 GiB to 200 GiB'), user.asked);
    assert.ok(said.some((line) => line.startsWith('Array A: 120 GiB of its unused space is used')), user.asked);
    await user.idle();
    const devices = await user.refreshed();
    // What was said happened: the size the controller gives the drive (200
    // GiB to a whole strip), and the space it took, in the page's units.
    const made = Number(devices.get(LD(0)).attrs.ATTR_NAME_USEABLE_BLOCKS);
    assert.ok(made <= 200 * GB && made > 199.99 * GB, String(made));
    const took = Number(before) - Number(devices.get(ARRAY_A).attrs.ATTR_NAME_FREE_BLOCKS);
    const tookText = await page.evaluate(async (blocks) => (await import('./js/units.js')).sizeText(blocks), took);
    assert.ok(said.some((line) => line.startsWith(`Array A: ${tookText} of its unused space is used`)),
      `${tookText}\n${user.asked}`);
    assert.deepEqual(page.problems, []);
    await context.close();
  });

  test('Create Array says how much of its larger drive goes unused, and uses it as large as the smaller',
    async () => {
      const { context, page, user } = await newUser(browser, server);
      let devices = await user.refreshed();
      const large = devices.get(PD(12)).label;
      const arrays = childrenOfType(devices, CONTROLLER, 'ATTR_VALUE_TYPE_ARRAY');
      await user.select(CONTROLLER);
      await user.task('OPERATION_WRITE_CREATE_ARRAY');
      await user.choose('ATTR_NAME_INTERFACE', 'SATA');
      for (const bay of ['Bay 12', 'Bay 13']) await user.tick(`Box 1 : ${bay}`);
      await user.succeeds();
      assert.ok(lines(user).includes(`${large}: 1.3 TiB of it goes unused in Array C, as every drive of an array is ` +
        'used only as far as its smallest.'), user.asked);
      devices = await user.refreshed();
      const made = childrenOfType(devices, CONTROLLER, 'ATTR_VALUE_TYPE_ARRAY').filter((id) => !arrays.includes(id));
      assert.equal(made.length, 1);
      assert.deepEqual(childrenOfType(devices, made[0], 'ATTR_VALUE_TYPE_PHYSICAL_DRIVE').sort(), [PD(12), PD(13)]);
      assert.equal(devices.get(made[0]).attrs.ATTR_NAME_ARRAY_LABEL, 'C');
      assert.deepEqual(page.problems, []);
      await context.close();
    });

  test('Replace Array onto spinning SAS drives says the array\'s drive type changes, what goes unused and which ' +
    'drives leave and join, and does that', async () => {
    const { context, page, user } = await newUser(browser, server);
    let devices = await user.refreshed();
    const label = (bay) => devices.get(PD(bay)).label;
    assert.equal(devices.get(ARRAY_B).attrs.ATTR_NAME_INTERFACE, 'ATTR_VALUE_INTERFACE_SATA_SSD');
    await user.select(ARRAY_B);
    await user.task('OPERATION_WRITE_REPLACE_ARRAY');
    await user.choose('ATTR_NAME_INTERFACE', 'SAS');
    for (const bay of [14, 15, 16, 17]) await user.tick(`Box 1 : Bay ${bay}`);
    await user.succeeds();
    const said = lines(user);
    const expected = [
      'Array B: Drive Type from Solid State SATA to SAS',
      `${label(17)}: 279.5 GiB of it goes unused in Array B, as every drive of an array is used only as far as its ` +
        'smallest.',
      ...[7, 8, 9, 10].map((bay) => `${label(bay)} leaves Array B: it cannot be used until the replacement is ` +
        'complete, and is unassigned afterwards.'),
      ...[14, 15, 16, 17].map((bay) => `${label(bay)} joins Array B as a data drive.`),
      'Logical Drive 3: its data is laid out again.',
    ];
    for (const line of expected) assert.ok(said.includes(line), `${user.asked}\nlacks ${line}`);
    await user.idle();
    devices = await user.refreshed();
    assert.equal(devices.get(ARRAY_B).attrs.ATTR_NAME_INTERFACE, 'ATTR_VALUE_INTERFACE_SAS');
    assert.deepEqual(childrenOfType(devices, ARRAY_B, 'ATTR_VALUE_TYPE_PHYSICAL_DRIVE').sort(),
      [14, 15, 16, 17].map(PD).sort());
    for (const bay of [7, 8, 9, 10]) {
      assert.equal(devices.get(PD(bay)).attrs.ATTR_NAME_DRIVE_TYPE, 'ATTR_VALUE_DRIVE_TYPE_UNASSIGNED', `Bay ${bay}`);
    }
    assert.deepEqual(page.problems, []);
    await context.close();
  });
});

// Two more solid-state drives (Bays 13 and 14) for an SSD caching array.
describe('the default estate with two solid-state drives unassigned', () => {
  const server = served(derived('default', (data) => {
    withDrives(data, [['SSD', 937703088], ['SSD', 937703088]]);
  }));

  test('Create Vireo for Logical Drive says before OK which tasks every other array and logical drive no longer ' +
    'offers, and they are no longer offered', async () => {
    const { context, page, user } = await newUser(browser, server);
    // The SSD caching tasks are offered with the optional features on.
    await user.select(await page.evaluate(() => window.zavoApp.root.id));
    await user.task('OPERATION_WRITE_SET_CAPABILITY_MASK');
    await page.selectOption(`${user.field('ATTR_NAME_CAPABILITY_MASK_QUENBY_DEBUG')} > select`, { label: 'On' });
    await user.succeeds();
    await user.select(CONTROLLER);
    await user.task('OPERATION_WRITE_CREATE_CACHING_ARRAY');
    for (const bay of ['Bay 13', 'Bay 14']) await user.tick(`Box 1 : ${bay}`);
    await user.succeeds();
    let devices = await user.refreshed();
    const cacheArray = childrenOfType(devices, CONTROLLER, 'ATTR_VALUE_TYPE_ARRAY')
      .find((id) => devices.get(id).operations.includes('OPERATION_WRITE_CREATE_CACHING_LOGICAL_DRIVE'));
    await user.select(cacheArray);
    await user.task('OPERATION_WRITE_CREATE_CACHING_LOGICAL_DRIVE');
    // Every array and logical drive but the one the form caches.
    const chosen = await page.$eval(`${user.field('ATTR_NAME_PRIMARY_LUN_TO_CACHE')} select`,
      (s) => s.selectedOptions[0].textContent);
    const cached = [LD(0), LD(1), LD(2)].find((id) => [id, devices.get(id).label,
      devices.get(id).attrs.GUI_NAME_LABEL_SHORT].includes(chosen));
    const others = [ARRAY_A, ARRAY_B, LD(0), LD(1), LD(2)].filter((id) => id !== cached);
    assert.equal(others.length, 4, cached);
    const offered = (all) => new Map(others.map((id) => [id, all.get(id).operations]));
    const before = offered(devices);
    await user.ask();
    // Each device's tasks held back, by its name as the question says it.
    const held = await page.$$eval('#details form.operation-form .confirm .plan .plan-held-back + ul > li',
      (items) => items.map((li) => li.textContent));
    const names = new Map(others.map((id) => [id, devices.get(id).type === 'ATTR_VALUE_TYPE_ARRAY'
      ? `Array ${devices.get(id).attrs.ATTR_NAME_ARRAY_LABEL}` : devices.get(id).attrs.GUI_NAME_LABEL_SHORT]));
    const captions = await page.evaluate(async (ops) => {
      const { t } = await import('./js/texts.js');
      return Object.fromEntries(ops.map((op) => [t(op), op]));
    }, [...new Set([...before.values()].flat())]);
    const saidOf = new Map();
    for (const line of held) {
      const [name, tasks] = line.split(': ');
      saidOf.set(name, tasks.split(', ').map((caption) => captions[caption]));
    }
    const must = {
      ATTR_VALUE_TYPE_ARRAY: ['OPERATION_WRITE_EXPAND_ARRAY', 'OPERATION_WRITE_MOVE_ARRAY'],
      ATTR_VALUE_TYPE_LOGICAL_DRIVE: ['OPERATION_WRITE_EXTEND_LOGICAL_DRIVE', 'OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE',
        'OPERATION_WRITE_ERASE_DRIVE'],
    };
    for (const id of others) {
      const said = saidOf.get(names.get(id)) || [];
      for (const task of must[devices.get(id).type]) {
        if (before.get(id).includes(task)) assert.ok(said.includes(task), `${names.get(id)}: ${task}\n${held.join('\n')}`);
      }
    }
    await page.click('#details form.operation-form .confirm:not([hidden]) button.danger');
    await page.waitForSelector('#details .operation-result[data-outcome=success]');
    devices = await user.refreshed();
    // What was said held back is no longer offered, and was before.
    for (const id of others) {
      for (const task of saidOf.get(names.get(id)) || []) {
        assert.ok(before.get(id).includes(task), `${id} offered ${task} before: ${before.get(id).join(" ")}\n${held.join("\n")}`);
        assert.ok(!devices.get(id).operations.includes(task), `${id} still offers ${task}`);
      }
    }
    assert.deepEqual(page.problems, []);
    await context.close();
  });
});
