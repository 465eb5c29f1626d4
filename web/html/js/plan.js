// A write's plan in words: the engine's statement of what the write changes
// (Engine.perform's `plan`, web/handlers/OpHandler.h), said as it stands.
// The page works nothing out of its own here: every line says one effect of
// the plan (or two that say one thing, as a drive that leaves one array for
// another), devices named as the tree names them, attributes by their
// captions and values by their texts, sizes in the page's units. What the
// tree says of a logical drive whose data a write destroys (the operating
// system uses it, the computer starts from it, it is being transformed) is
// said beside it.

import { t, format, valueText, nameText, isHidden, labelled } from './texts.js';
import { isRepeated, sizeText, valueWithUnit } from './units.js';

const ARRAY = 'ATTR_VALUE_TYPE_ARRAY';
const LOGICAL_DRIVE = 'ATTR_VALUE_TYPE_LOGICAL_DRIVE';
const DATA = 'ATTR_VALUE_DRIVE_TYPE_DATA';
const SPARE = 'ATTR_VALUE_DRIVE_TYPE_SPARE';
const UNASSIGNED = 'ATTR_VALUE_DRIVE_TYPE_UNASSIGNED';
const DRIVE_TYPE = 'ATTR_NAME_DRIVE_TYPE';

// A device as a sentence names it: an array by its letter (its label counts
// its logical drives), a logical drive by its short label, anything else by
// its label.
export function sentenceName(device) {
  if (device.type === ARRAY && device.attrs.ATTR_NAME_ARRAY_LABEL) {
    return format(t('STR_ARRAY_SHORT_NAME', 'Array <0id>'), device.attrs.ATTR_NAME_ARRAY_LABEL);
  }
  if (device.type === LOGICAL_DRIVE) return device.attrs.GUI_NAME_LABEL_SHORT || device.label;
  return device.label;
}

// The lines that say a logical drive is in use by the operating system,
// where it is mounted, and whether the computer starts from it; none for a
// drive not in use.
function inUseLines(drive, name) {
  if (drive.attrs.ATTR_NAME_DRIVE_IN_USE_BY_OS !== 'ATTR_VALUE_DRIVE_IN_USE_BY_OS_TRUE') return [];
  const mounts = (drive.children || []).map((c) => c.attrs.ATTR_NAME_DISK_EXTENT_MOUNT_POINT).filter(Boolean);
  const lines = [mounts.length
    ? format(t('STR_WARNING_IN_USE_BY_OS_MOUNTED', '<0drive> is in use by the operating system, mounted at ' +
      '<1mountPoints>.'), name, mounts.join(', '))
    : format(t('STR_WARNING_IN_USE_BY_OS', '<0drive> is in use by the operating system.'), name)];
  const top = drive.topLevel ? drive.topLevel() : null;
  const volume = drive.attrs.ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER;
  const bootVolume = top && volume && !/^0*$/.test(volume) &&
    [top.attrs.ATTR_NAME_BOOT_VOLUME_PRIMARY, top.attrs.ATTR_NAME_BOOT_VOLUME_SECONDARY].includes(volume);
  if (bootVolume || mounts.some((m) => m === '/boot' || m.startsWith('/boot/'))) {
    lines.push(format(t('STR_WARNING_BOOT_DRIVE', '<0drive> is the drive the computer starts from: without it, ' +
      'the operating system cannot start.'), name));
  }
  return lines;
}

// What the tree says of a logical drive whose data goes: a transformation
// it ends, and its use by the operating system.
function dataLossLines(drive, name) {
  if (!drive || drive.type !== LOGICAL_DRIVE) return [];
  const lines = [];
  const status = drive.attrs.ATTR_NAME_STATUS;
  if (status === 'ATTR_VALUE_STATUS_EXPANDING') {
    lines.push(format(t('STR_WARNING_DELETE_TRANSFORMING',
      '<0drive> is being transformed. Deleting it stops the transformation.'), name));
  } else if (status === 'ATTR_VALUE_STATUS_QUEUED_FOR_EXPANSION') {
    lines.push(format(t('STR_WARNING_DELETE_TRANSFORMATION_QUEUED',
      '<0drive> is waiting for a transformation. Deleting it cancels the transformation.'), name));
  }
  return [...lines, ...inUseLines(drive, name)];
}

// The words of a leaving data drive, by the write that takes it out of its
// array while the array's data is laid out again.
const LEAVING = new Map([
  ['OPERATION_WRITE_SHRINK_ARRAY', ['STR_PLAN_DRIVE_LEAVES', '<0drive> leaves <1array>: it cannot be used until the ' +
    'shrink is complete, and is unassigned afterwards.']],
  ['OPERATION_WRITE_MOVE_ARRAY', ['STR_PLAN_DRIVE_LEAVES_MOVE', '<0drive> leaves <1array>: it cannot be used until ' +
    'the move is complete, and is unassigned afterwards.']],
  ['OPERATION_WRITE_REPLACE_ARRAY', ['STR_PLAN_DRIVE_LEAVES_REPLACE', '<0drive> leaves <1array>: it cannot be used ' +
    'until the replacement is complete, and is unassigned afterwards.']],
]);

// Values whose text describes them at length, by their short names (a
// spare type's text explains what it does).
const SHORT_VALUES = new Map([
  ['ATTR_VALUE_SPARE_REBUILD_MODE_DEDICATED', 'STR_SPARE_REBUILD_MODE_DEDICATED_SHORT'],
  ['ATTR_VALUE_SPARE_REBUILD_MODE_ROAMING', 'STR_SPARE_REBUILD_MODE_ROAMING_SHORT'],
  ['ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_ALL_DISABLED', 'STR_LOGICAL_DRIVE_ACCELERATOR_ALL_DISABLED_SHORT'],
  ['ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_CONTROLLER_CACHE', 'STR_LOGICAL_DRIVE_ACCELERATOR_CONTROLLER_CACHE_SHORT'],
  ['ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_IO_BYPASS', 'STR_LOGICAL_DRIVE_ACCELERATOR_IO_BYPASS_SHORT'],
  ['ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_SSD_CACHE', 'STR_LOGICAL_DRIVE_ACCELERATOR_SSD_CACHE_SHORT'],
]);

// A value as the page shows the attribute's values.
function shownValue(attribute, value, device) {
  if (SHORT_VALUES.has(value)) return t(SHORT_VALUES.get(value), valueText(value, attribute));
  return valueWithUnit(attribute, value, device) ?? valueText(value, attribute);
}

function list(items) {
  return items.join(t('STR_LIST_SEPARATOR', ', '));
}

// The plan in words: { lines, heldBack, questions }. `lines`: one text per
// effect said, in the plan's order; `heldBack`: per reason the tasks held
// back afterwards ({ reason: text, lines: ['device: tasks'] }); `questions`:
// the texts of its `ask` entries. `named(id)` gives the device of the tree
// an id names, or null; `operation` is the write's (its name chooses how a
// leaving drive and a shrink's data are said); `caption(name)` names an
// operation.
export function planText(plan, { named, operation = '', caption = (name) => name }) {
  const effects = plan || [];
  const comes = effects.filter((e) => e.kind === 'comes');
  const device = (id) => (id && !id.startsWith('#') ? named(id) : null);
  const name = (id) => {
    if (!id) return '';
    const reference = /^#(\d+)$/.exec(id);
    if (reference) {
      const coming = comes[Number(reference[1])];
      if (!coming) return id;
      if (coming.name && coming.label) return format(t(coming.name, coming.name), coming.label);
      if (coming.label) return format(t('STR_PLAN_NAMED_DEVICE', '<0type> <1name>'), t(coming.type, coming.type),
        coming.label);
      return format(t('STR_PLAN_NEW_DEVICE', '<0type> (new)'), t(coming.type, coming.type));
    }
    const found = named(id);
    return found ? sentenceName(found) : id;
  };
  // Effects said by the line of another, by their place: a drive's role
  // says the drive type it takes or ends with (`typeOf`), and a data drive
  // that leaves one array for another says both (`joinsOf`).
  const said = new Set();
  const typeOf = new Map();
  const joinsOf = new Map();
  const unclaimed = (i) => !said.has(i) && ![...typeOf.values(), ...joinsOf.values()].includes(i);
  const find = (test) => effects.findIndex((e, i) => unclaimed(i) && test(e, i));
  effects.forEach((effect, at) => {
    if (effect.kind !== 'role') return;
    const { device: drive, before, after } = effect;
    const typeChange = (test) => find((e) => e.kind === 'change' && e.device === drive && e.attribute === DRIVE_TYPE &&
      test(e));
    if (before === DATA && after === '') {
      const joins = find((e, i) => i !== at && e.kind === 'role' && e.device === drive && e.before === '' &&
        e.after === DATA);
      if (joins >= 0) joinsOf.set(at, joins);
      else {
        const type = typeChange(() => true);
        if (type >= 0) typeOf.set(at, type);
      }
      return;
    }
    if (joinsOf.has(at) || [...joinsOf.values()].includes(at)) return;
    if (before === SPARE && after === '') {
      // The last spare role the drive ends says what it becomes.
      const later = effects.some((e, i) => i > at && e.kind === 'role' && e.device === drive && e.before === SPARE &&
        e.after === '');
      const type = later ? -1 : typeChange((e) => e.after === UNASSIGNED);
      if (type >= 0) typeOf.set(at, type);
      return;
    }
    const type = typeChange((e) => e.after === after);
    if (type >= 0) typeOf.set(at, type);
  });
  const relays = effects.some((e) => e.kind === 'relaid');
  const absorbed = new Set(effects.filter((e) => e.kind === 'absorbs').map((e) => e.other));
  const lines = [];
  const heldBack = new Map();
  const questions = [];

  // A data drive that leaves an array: for another array (it moves), or
  // with the drive type it has then.
  const leaves = (effect, at) => {
    const drive = name(effect.device);
    const array = name(effect.other);
    if (joinsOf.has(at)) {
      return format(t('STR_PLAN_DRIVE_MOVES', '<0drive> moves from <1from> to <2to>.'), drive, array,
        name(effects[joinsOf.get(at)].other));
    }
    const type = typeOf.has(at) ? effects[typeOf.get(at)].after : null;
    if (type === UNASSIGNED && relays) {
      const [key, text] = LEAVING.get(operation) || ['STR_PLAN_DRIVE_LEAVES_LATER', '<0drive> leaves <1array>: it ' +
        'cannot be used until the transformation is complete, and is unassigned afterwards.'];
      return format(t(key, text), drive, array);
    }
    if (type === UNASSIGNED) {
      return format(t('STR_PLAN_DRIVE_LEAVES_UNASSIGNED', '<0drive> leaves <1array>: it becomes unassigned.'), drive,
        array);
    }
    if (type !== null) {
      return format(t('STR_PLAN_DRIVE_LEAVES_AS', '<0drive> leaves <1array>: its drive type becomes <2type>.'), drive,
        array, valueText(type, DRIVE_TYPE));
    }
    return format(t('STR_PLAN_DRIVE_LEAVES_ONLY', '<0drive> leaves <1array>.'), drive, array);
  };

  const role = (effect, at) => {
    for (const claimed of [typeOf.get(at), joinsOf.get(at)]) if (claimed !== undefined) said.add(claimed);
    const drive = name(effect.device);
    const array = name(effect.other);
    if (effect.before === DATA && effect.after === '') return leaves(effect, at);
    if (effect.before === SPARE && effect.after === '') {
      return typeOf.has(at)
        ? format(t('STR_PLAN_SPARE_UNASSIGNED', '<0drive> is no longer a spare drive of <1array>: it becomes ' +
          'unassigned.'), drive, array)
        : format(t('STR_PLAN_SPARE_RELEASED', '<0drive> is no longer a spare drive of <1array>.'), drive, array);
    }
    if (effect.before === '' && effect.after === DATA) {
      return format(t('STR_PLAN_DRIVE_JOINS', '<0drive> joins <1array> as a data drive.'), drive, array);
    }
    if (effect.before === '' && effect.after === SPARE) {
      return format(t('STR_PLAN_SPARE_ADDED', '<0drive> becomes a spare drive of <1array>.'), drive, array);
    }
    return format(t('STR_PLAN_ROLE_CHANGE', '<0drive>: its role in <1array> from <2before> to <3after>'), drive, array,
      valueText(effect.before, DRIVE_TYPE), valueText(effect.after, DRIVE_TYPE));
  };

  const change = (effect) => {
    const holder = device(effect.device);
    const { attribute, before, after } = effect;
    // What no panel shows, or shows by another row, is said by that row.
    if (isHidden(attribute) || (holder && isRepeated(attribute, holder))) return null;
    const who = name(effect.device);
    if (attribute === 'ATTR_NAME_ARRAY_LABEL' && before && after) {
      return format(t('STR_PLAN_ARRAY_RELETTERED', '<0array> becomes <1other>.'), who,
        format(t('STR_ARRAY_SHORT_NAME', 'Array <0id>'), after));
    }
    const what = nameText(attribute);
    const [from, to] = [before, after].map((v) => shownValue(attribute, v, holder));
    if (attribute === 'ATTR_NAME_FREE_BLOCKS' && /^\d+$/.test(before) && /^\d+$/.test(after)) {
      const grows = Number(after) > Number(before);
      const by = sizeText(Math.abs(Number(after) - Number(before)));
      return grows
        ? format(t('STR_PLAN_SPACE_FREED', '<0array>: <1size> is freed (unused space from <2before> to <3after>)'),
          who, by, from, to)
        : format(t('STR_PLAN_SPACE_TAKEN', '<0array>: <1size> of its unused space is used (unused space from ' +
          '<2before> to <3after>)'), who, by, from, to);
    }
    if (before === '') {
      return format(t('STR_PLAN_CHANGE_SET', '<0device>: <1attribute> becomes <2after>'), who, what, to);
    }
    if (after === '') {
      return format(t('STR_PLAN_CHANGE_CLEARED', '<0device>: <1attribute> is cleared (it is <2before> now)'), who,
        what, from);
    }
    return format(t('STR_PLAN_CHANGE', '<0device>: <1attribute> from <2before> to <3after>'), who, what, from, to);
  };

  const claimed = new Set([...typeOf.values(), ...joinsOf.values()]);
  effects.forEach((effect, at) => {
    if (said.has(at) || claimed.has(at)) return;
    said.add(at);
    const who = name(effect.device);
    switch (effect.kind) {
      case 'change': {
        const line = change(effect);
        if (line) lines.push(line);
        break;
      }
      case 'role':
        lines.push(role(effect, at));
        break;
      case 'comes':
        lines.push(format(t('STR_PLAN_COMES', '<0device> is made on <1place>.'), name(`#${comes.indexOf(effect)}`),
          who));
        break;
      case 'goes': {
        // A logical drive a join absorbs is said by the join.
        if (!absorbed.has(effect.device)) {
          lines.push(effect.data
            ? format(t('STR_PLAN_GOES_WITH_DATA', '<0device> is deleted with all its data.'), who)
            : format(t('STR_PLAN_GOES', '<0device> is removed.'), who));
        }
        if (effect.data) lines.push(...dataLossLines(device(effect.device), who));
        break;
      }
      case 'erases':
        lines.push(format(t('STR_PLAN_ERASES', '<0device>: all its data is erased.'), who));
        lines.push(...inUseLines(device(effect.device) || { attrs: {} }, who));
        break;
      case 'relaid':
        if (effect.other) {
          lines.push(format(t('STR_PLAN_DATA_RELAID_ON', '<0drive>: its data is laid out again on <1array>.'), who,
            name(effect.other)));
        } else if (operation === 'OPERATION_WRITE_SHRINK_ARRAY') {
          const drive = device(effect.device);
          lines.push(format(t('STR_PLAN_DATA_MOVED', '<0drive>: its data is moved onto the drives that stay in ' +
            '<1array>.'), who, drive && drive.parent ? sentenceName(drive.parent) : ''));
        } else {
          lines.push(format(t('STR_PLAN_DATA_RELAID', '<0drive>: its data is laid out again.'), who));
        }
        break;
      case 'absorbs':
        lines.push(format(t('STR_PLAN_JOIN_KEEPS', '<0kept> keeps its data, mirrored onto the drives of <1consumed>, ' +
          'which is deleted with all its data.'), who, name(effect.other)));
        break;
      case 'unused':
        lines.push(format(t('STR_PLAN_UNUSED', '<0drive>: <1size> of it goes unused in <2array>, as every drive of ' +
          'an array is used only as far as its smallest.'), who, sizeText(effect.blocks), name(effect.other)));
        break;
      case 'heldBack': {
        const reason = valueText(effect.reason, 'ATTR_NAME_UNAVAILABLE_REASON');
        if (!heldBack.has(reason)) heldBack.set(reason, new Map());
        const byDevice = heldBack.get(reason);
        if (!byDevice.has(who)) byDevice.set(who, []);
        byDevice.get(who).push(caption(effect.operation));
        break;
      }
      case 'ask':
        questions.push(format(t(effect.reason, effect.reason), who));
        break;
      case 'note':
        // A setting the tree does not show is said by its values (or by
        // its value and the task that sets it again).
        lines.push(effect.attribute
          ? format(t(effect.reason, effect.reason), valueText(effect.after, effect.attribute),
            effect.operation ? caption(effect.operation) : valueText(effect.before, effect.attribute), who)
          : format(t(effect.reason, effect.reason), who, name(effect.other)));
        break;
      default:
        break;
    }
  });
  return {
    lines,
    heldBack: [...heldBack].map(([reason, byDevice]) => ({
      reason,
      lines: [...byDevice].map(([who, tasks]) => labelled(who, list(tasks))),
    })),
    questions,
  };
}

// Whether the plan in words says anything.
export function saysAnything({ lines, heldBack, questions }) {
  return lines.length > 0 || heldBack.length > 0 || questions.length > 0;
}

// The plan's lines and the tasks it holds back, as the page shows them: the
// effects under their heading, then each reason with the tasks it holds
// back. (The questions go where their box asks them.) `done`: the write's
// answer says what it changed.
export function planElement({ lines, heldBack }, done = false) {
  const box = document.createElement('div');
  box.className = 'plan';
  const listOf = (items) => {
    const ul = document.createElement('ul');
    for (const line of items) ul.appendChild(Object.assign(document.createElement('li'), { textContent: line }));
    return ul;
  };
  if (lines.length) {
    box.appendChild(Object.assign(document.createElement('p'), {
      textContent: done ? t('STR_PLAN_DONE_INTRO', 'What it changed:') : t('STR_PLAN_CHANGES_INTRO', 'What it changes:'),
    }));
    box.appendChild(listOf(lines));
  }
  for (const { reason, lines: tasks } of heldBack) {
    box.appendChild(Object.assign(document.createElement('p'), {
      className: 'plan-held-back',
      textContent: format(t('STR_PLAN_HELD_BACK_INTRO', 'Afterwards these tasks are not available. <0reason>'), reason),
    }));
    box.appendChild(listOf(tasks));
  }
  box.hidden = !lines.length && !heldBack.length;
  return box;
}
