// A write's plan in words, in node: every kind of effect the engine states
// is said from the plan alone, devices named as the tree names them, values
// by their texts and sizes in the page's units, in the page's language; a
// line says one effect (or a drive's role with the drive type it brings),
// nothing is said twice and nothing the plan does not hold.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { catalogue, englishCatalogue } from './harness.mjs';

const scripts = path.join(process.env.ZAVO_WEB_ROOT, 'js');
const { loadTexts } = await import(pathToFileURL(path.join(scripts, 'texts.js')).href);
const { planText } = await import(pathToFileURL(path.join(scripts, 'plan.js')).href);

const GB = 2 ** 21;

// The page's string table in a language, whole.
function speak(code) {
  const rows = code === 'en' ? englishCatalogue() : catalogue(code);
  loadTexts('s_t=new Array();' + [...rows].map(([k, text]) => `s_t["${k}"]=${JSON.stringify(text)};`).join(''));
  return rows;
}

// A small tree as the page reads it: a controller with array A (logical
// drives 1 and 2, the first in use by the operating system and the one the
// computer starts from, the second being transformed), array B, and drives.
function tree() {
  const devices = new Map();
  const add = (id, type, attrs, parent = null) => {
    const device = { id, type, attrs, children: [], parent: parent ? devices.get(parent) : null };
    device.label = attrs.GUI_NAME_LABEL || id;
    device.topLevel = () => devices.get('C');
    if (device.parent) device.parent.children.push(device);
    devices.set(id, device);
  };
  add('C', 'ATTR_VALUE_TYPE_ARRAY_CONTROLLER', { GUI_NAME_LABEL: 'Controller in Slot 3',
    ATTR_NAME_BOOT_VOLUME_PRIMARY: '600A' });
  add('C,A:0', 'ATTR_VALUE_TYPE_ARRAY', { ATTR_NAME_ARRAY_LABEL: 'A', ATTR_NAME_ARRAY_NUMBER: '0',
    GUI_NAME_LABEL: 'SAS Array A - 2 Logical Drive(s)' }, 'C');
  add('C,A:1', 'ATTR_VALUE_TYPE_ARRAY', { ATTR_NAME_ARRAY_LABEL: 'B', ATTR_NAME_ARRAY_NUMBER: '1',
    GUI_NAME_LABEL: 'SAS Array B - 1 Logical Drive(s)' }, 'C');
  add('C,LD:0', 'ATTR_VALUE_TYPE_LOGICAL_DRIVE', { GUI_NAME_LABEL: 'Logical Drive 1 (500 GiB, RAID 5)',
    GUI_NAME_LABEL_SHORT: 'Logical Drive 1', ATTR_NAME_DRIVE_IN_USE_BY_OS: 'ATTR_VALUE_DRIVE_IN_USE_BY_OS_TRUE',
    ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER: '600A' }, 'C,A:0');
  add('C,LD:0,DE:0', 'ATTR_VALUE_TYPE_DISK_EXTENT', { ATTR_NAME_DISK_EXTENT_MOUNT_POINT: '/' }, 'C,LD:0');
  add('C,LD:1', 'ATTR_VALUE_TYPE_LOGICAL_DRIVE', { GUI_NAME_LABEL: 'Logical Drive 2 (2 TiB, RAID 1+0)',
    GUI_NAME_LABEL_SHORT: 'Logical Drive 2', ATTR_NAME_STATUS: 'ATTR_VALUE_STATUS_EXPANDING' }, 'C,A:0');
  add('C,LD:2', 'ATTR_VALUE_TYPE_LOGICAL_DRIVE', { GUI_NAME_LABEL: 'Logical Drive 3 (900 GiB, RAID 1+0)',
    GUI_NAME_LABEL_SHORT: 'Logical Drive 3' }, 'C,A:1');
  for (const bay of [1, 2, 3]) {
    add(`C,PD:${bay - 1}`, 'ATTR_VALUE_TYPE_PHYSICAL_DRIVE', { GUI_NAME_LABEL: `Drive at Bay ${bay}` }, 'C');
  }
  return (id) => devices.get(id) || null;
}

const none = { device: '', other: '', attribute: '', before: '', after: '', type: '', name: '', label: '',
  operation: '', reason: '', blocks: '', data: false };
const effect = (kind, fields) => ({ ...none, kind, ...fields });
const change = (device, attribute, before, after) => effect('change', { device, attribute, before, after });
const role = (device, other, before, after) => effect('role', { device, other, attribute: 'ATTR_NAME_DRIVE_TYPE',
  before, after });
const DATA = 'ATTR_VALUE_DRIVE_TYPE_DATA';
const SPARE = 'ATTR_VALUE_DRIVE_TYPE_SPARE';
const UNASSIGNED = 'ATTR_VALUE_DRIVE_TYPE_UNASSIGNED';

test('each effect of a plan is said in a line of its own, from the plan alone', () => {
  speak('en');
  const named = tree();
  const cases = [
    // Attributes by their captions, values by their texts and units.
    [[change('C,LD:2', 'ATTR_NAME_RAID', 'ATTR_VALUE_RAID_10', 'ATTR_VALUE_RAID_5'),
      change('C,LD:2', 'ATTR_NAME_STRIPE_SIZE', '512', '128'),
      change('C,LD:2', 'ATTR_NAME_ARRAY_ACCELERATOR', 'ATTR_VALUE_ARRAY_ACCELERATOR_ENABLED',
        'ATTR_VALUE_ARRAY_ACCELERATOR_DISABLED'),
      change('C,LD:2', 'ATTR_NAME_LOGICAL_DRIVE_ACCELERATOR', 'ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_CONTROLLER_CACHE',
        'ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_IO_BYPASS'),
      change('C,A:0', 'ATTR_NAME_SPARE_REBUILD_MODE', 'ATTR_VALUE_SPARE_REBUILD_MODE_ROAMING',
        'ATTR_VALUE_SPARE_REBUILD_MODE_DEDICATED'),
      change('C', 'ATTR_NAME_SSP_STATE', 'ATTR_VALUE_SSP_STATE_ENABLED', ''),
      change('C,A:1', 'ATTR_NAME_INTERFACE', '', 'ATTR_VALUE_INTERFACE_SAS')], [
      'Logical Drive 3: Fault Tolerance from RAID 1+0 to RAID 5',
      'Logical Drive 3: Strip Size from 256 KiB to 64 KiB',
      'Logical Drive 3: Caching from Enabled to Disabled',
      // Values that explain themselves at length, by their short names.
      'Logical Drive 3: Logical Drive Acceleration Method from Controller Cache to Accelerated I/O Path',
      'Array A: Spare Drive Type from Auto Replace Drive to Dedicated Spare Drive',
      'Controller in Slot 3: SSP State is cleared (it is Enabled now)',
      'Array B: Drive Type becomes SAS',
    ]],
    // Space an array gains or gives, and what its letter becomes; what no
    // panel shows, or shows by another row, is not said.
    [[change('C,A:1', 'ATTR_NAME_FREE_BLOCKS', '704', '1250227584'),
      change('C,A:0', 'ATTR_NAME_FREE_BLOCKS', String(10 * GB), String(4 * GB)),
      change('C,A:1', 'ATTR_NAME_ARRAY_NUMBER', '1', '0'),
      change('C,A:1', 'ATTR_NAME_ARRAY_LABEL', 'B', 'A'),
      change('C,A:1', 'ATTR_NAME_NEXT_DATA_OFFSET', '0', '100')], [
      'Array B: 596.2 GiB is freed (unused space from 0 MiB to 596.2 GiB)',
      'Array A: 6 GiB of its unused space is used (unused space from 10 GiB to 4 GiB)',
      'Array B becomes Array A.',
    ]],
    // A move: the data drives that leave, the one that joins, the spare
    // released to no array.
    [[role('C,PD:0', 'C,A:0', DATA, ''), change('C,PD:0', 'ATTR_NAME_DRIVE_TYPE', DATA, UNASSIGNED),
      role('C,PD:1', 'C,A:0', '', DATA), change('C,PD:1', 'ATTR_NAME_DRIVE_TYPE', UNASSIGNED, DATA),
      effect('relaid', { device: 'C,LD:0' }),
      change('C,PD:2', 'ATTR_NAME_DRIVE_TYPE', SPARE, UNASSIGNED), role('C,PD:2', 'C,A:0', SPARE, '')], [
      'Drive at Bay 1 leaves Array A: it cannot be used until the move is complete, and is unassigned afterwards.',
      'Drive at Bay 2 joins Array A as a data drive.',
      'Logical Drive 1: its data is laid out again.',
      'Drive at Bay 3 is no longer a spare drive of Array A: it becomes unassigned.',
    ], 'OPERATION_WRITE_MOVE_ARRAY'],
    // A spare of two arrays says what it becomes once, with its last role;
    // a drive that leaves one array for another moves.
    [[role('C,PD:2', 'C,A:0', SPARE, ''), role('C,PD:2', 'C,A:1', SPARE, ''),
      change('C,PD:2', 'ATTR_NAME_DRIVE_TYPE', SPARE, UNASSIGNED),
      role('C,PD:0', 'C,A:1', '', DATA), role('C,PD:0', 'C,A:0', DATA, ''), role('C,PD:1', 'C,A:0', '', SPARE),
      change('C,PD:1', 'ATTR_NAME_DRIVE_TYPE', UNASSIGNED, SPARE)], [
      'Drive at Bay 3 is no longer a spare drive of Array A.',
      'Drive at Bay 3 is no longer a spare drive of Array B: it becomes unassigned.',
      'Drive at Bay 1 moves from Array A to Array B.',
      'Drive at Bay 2 becomes a spare drive of Array A.',
    ]],
    // Devices that go, with what the tree says of their data; a device that
    // comes, named as the plan gives it, and what is made on it.
    [[effect('goes', { device: 'C,LD:1', data: true }), effect('goes', { device: 'C,LD:0', data: true }),
      effect('goes', { device: 'C,A:0' }), role('C,PD:0', 'C,A:0', DATA, ''),
      change('C,PD:0', 'ATTR_NAME_DRIVE_TYPE', DATA, UNASSIGNED),
      effect('comes', { device: 'C', type: 'ATTR_VALUE_TYPE_ARRAY', name: 'STR_ARRAY_SHORT_NAME' }),
      effect('comes', { device: '#0', type: 'ATTR_VALUE_TYPE_LOGICAL_DRIVE', name: 'STR_LDRIVE_SHORT_NAME',
        label: '4' }),
      effect('unused', { device: 'C,PD:2', other: '#0', blocks: String(1288 * GB) })], [
      'Logical Drive 2 is deleted with all its data.',
      'Logical Drive 2 is being transformed. Deleting it stops the transformation.',
      'Logical Drive 1 is deleted with all its data.',
      'Logical Drive 1 is in use by the operating system, mounted at /.',
      'Logical Drive 1 is the drive the computer starts from: without it, the operating system cannot start.',
      'Array A is removed.',
      'Drive at Bay 1 leaves Array A: it becomes unassigned.',
      'Array (new) is made on Controller in Slot 3.',
      'Logical Drive 4 is made on Array (new).',
      'Drive at Bay 3: 1.3 TiB of it goes unused in Array (new), as every drive of an array is used only as far ' +
        'as its smallest.',
    ]],
    // A join says the drive it absorbs once; an erase and a note.
    [[effect('absorbs', { device: 'C,LD:2', other: 'C,LD:0' }), effect('goes', { device: 'C,LD:0', data: true }),
      effect('erases', { device: 'C,LD:2' }),
      effect('note', { device: 'C,LD:2', reason: 'STR_PLAN_TOLERANCE_LOST_AT_START' })], [
      'Logical Drive 3 keeps its data, mirrored onto the drives of Logical Drive 1, which is deleted with all its ' +
        'data.',
      'Logical Drive 1 is in use by the operating system, mounted at /.',
      'Logical Drive 1 is the drive the computer starts from: without it, the operating system cannot start.',
      'Logical Drive 3: all its data is erased.',
      'Logical Drive 3 survives fewer failed physical drives as soon as the transformation starts, not only once ' +
        'it is complete.',
    ]],
    // A shrink moves the data onto the drives that stay.
    [[effect('relaid', { device: 'C,LD:2' })], ['Logical Drive 3: its data is moved onto the drives that stay in ' +
      'Array B.'], 'OPERATION_WRITE_SHRINK_ARRAY'],
  ];
  for (const [plan, lines, operation] of cases) {
    const said = planText(plan, { named, operation });
    assert.deepEqual(said.lines, lines);
    assert.deepEqual([said.heldBack, said.questions], [[], []]);
  }
});

test('the tasks a plan holds back are said per reason and device, and its questions as asked', () => {
  const rows = speak('en');
  const named = tree();
  const held = (device, operation, reason) => effect('heldBack', { device, operation, reason });
  const cache = 'ATTR_VALUE_UNAVAILABLE_REASON_UNSUPPORTED_CONTROLLER_HAS_CACHE_DRIVE';
  const said = planText([
    held('C,A:0', 'OPERATION_WRITE_EXPAND_ARRAY', cache), held('C,LD:0', 'OPERATION_WRITE_EXTEND_LOGICAL_DRIVE', cache),
    held('C,A:0', 'OPERATION_WRITE_MOVE_ARRAY', cache),
    held('C,A:1', 'OPERATION_WRITE_EXPAND_ARRAY', 'ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_IS_TRANSFORMING'),
    effect('ask', { reason: 'STR_WARNING_DELETE_ARRAY', device: 'C,A:0' }),
  ], { named, caption: (name) => rows.get(name) });
  assert.deepEqual(said.lines, []);
  assert.deepEqual(said.heldBack, [
    { reason: rows.get(cache), lines: ['Array A: Expand Array, Move Array', 'Logical Drive 1: Extend Logical Drive'] },
    { reason: rows.get('ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_IS_TRANSFORMING'), lines: ['Array B: Expand Array'] },
  ]);
  assert.deepEqual(said.questions, [rows.get('STR_WARNING_DELETE_ARRAY')]);
});

test('a plan is said in the page\'s language, its sizes with the language\'s decimal mark', () => {
  const named = tree();
  const plan = [change('C,A:1', 'ATTR_NAME_FREE_BLOCKS', '704', '1250227584'),
    change('C,LD:2', 'ATTR_NAME_RAID', 'ATTR_VALUE_RAID_10', 'ATTR_VALUE_RAID_5')];
  for (const [code, freed] of [['de', '596,2 GiB'], ['fr', '596,2 Gio'], ['ja', '596.2 GiB']]) {
    const rows = speak(code);
    const fill = (key, ...args) => args.reduce((text, arg, i) => text.replace(new RegExp(`<${i}[^<>]*>`), arg),
      rows.get(key));
    const array = fill('STR_ARRAY_SHORT_NAME', 'B');
    assert.deepEqual(planText(plan, { named }).lines, [
      fill('STR_PLAN_SPACE_FREED', array, freed, `0 ${rows.get('STR_MB')}`, freed),
      fill('STR_PLAN_CHANGE', 'Logical Drive 3', rows.get('ATTR_NAME_RAID'), rows.get('ATTR_VALUE_RAID_10'),
        rows.get('ATTR_VALUE_RAID_5')),
    ], code);
  }
});
