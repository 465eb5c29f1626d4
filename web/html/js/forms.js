// Operation forms built from an operation's capability statements: one
// field per argument class, its choices from the class's instances, ranges
// from the minimum and maximum, and the arguments that depend on a choice
// shown under that choice.
//
// A form that changes a device (some instance is marked current) starts
// from the device's current values: a field whose current value is not
// known starts unset and sends nothing, and a form submitted unchanged
// sends nothing at all. A form that makes something new starts from the
// instances marked default.
//
// Arguments go as the engine reads them: a choice or a typed value as SET;
// several choices of an absolute list as one SET each; a list the engine
// changes relatively (a "both" or "relative" action) as ADD for each newly
// ticked and REMOVE for each newly cleared instance.

import { t, format, valueText, nameText, appendRichText, labelled } from './texts.js';
import { planElement, planText, saysAnything, sentenceName } from './plan.js';
import { isSendable } from './engine.js';
import {
  BLOCKS_PER, blocksOf, boundText, fieldText, isSizeKey, localNumber, readNumber, unitFor, unitWord, valueWithUnit,
} from './units.js';

const DEFAULT = 'ATTR_NAME_DEFAULT_VALUE';
const CURRENT = 'ATTR_NAME_CURRENT_VALUE';
const SET = 'GUI_VALUE_OP_TYPE_SET';
// A list with nothing chosen is sent as this one item with the empty value:
// a list the request leaves out stands as it is.
const EMPTY_LIST = 'GUI_VALUE_OP_TYPE_CLEAR';

// The caption and hint of an operation.
export function operationCaption(name) {
  return t(name, name.replace(/^OPERATION_(WRITE|READ)_/, '').replace(/_/g, ' ').toLowerCase()
    .replace(/^./, (c) => c.toUpperCase()));
}
// Operations whose hint the catalogue keeps under the task of the same name.
const TASK_HINTS = new Map([['OPERATION_WRITE_SET_SPARE_MODE', 'STR_OP_HINT_GUI_OP_SET_SPARE_MODE']]);
export function operationHint(name) {
  const task = TASK_HINTS.get(name);
  return t('STR_OP_HINT_' + name.replace(/^OPERATION_/, ''), task ? t(task, '') : '');
}

function isClass(node) {
  return 'ATTR_NAME_ATTRIBUTE_NAME' in node.attrs;
}
function isCurrent(inst) {
  return inst.attrs[CURRENT] === 'ATTR_VALUE_CURRENT_VALUE_TRUE';
}
function isDefault(inst) {
  return inst.attrs[DEFAULT] === 'ATTR_VALUE_DEFAULT_VALUE_TRUE';
}

// Whether any instance below a node is marked current: the operation then
// changes what exists.
function marksCurrent(node) {
  return node.children.some((c) => (!isClass(c) && isCurrent(c)) || marksCurrent(c));
}

// The reason the engine gives for a class's maximum or for the choice it
// starts on, on the class or on the instance that carries the limits: an
// attribute whose name ends in "_REASON", its value a catalogue key or text.
function limitReason(...nodes) {
  for (const node of nodes) {
    if (!node) continue;
    for (const [key, value] of Object.entries(node.attrs)) {
      if (/_REASON$/.test(key) && value) return valueText(value);
    }
  }
  return '';
}

// What a text field may hold, as the engine describes it
// (ATTR_NAME_TEXT_CHARACTERS, whose value's text the field shows), and the
// reason the engine gives for a text that holds another character.
const TEXT_RULES = {
  ATTR_VALUE_TEXT_CHARACTERS_PRINTABLE_ASCII: {
    pattern: /^[\x20-\x24\x27-\x7e]*$/,
    reason: 'ATTR_VALUE_OPERATION_FAILURE_REASON_TEXT_NOT_PRINTABLE_ASCII',
  },
  ATTR_VALUE_TEXT_CHARACTERS_LETTERS_AND_DIGITS: {
    pattern: /^[A-Za-z0-9]*$/,
    reason: 'ATTR_VALUE_OPERATION_FAILURE_REASON_TEXT_NOT_LETTERS_AND_DIGITS',
  },
  ATTR_VALUE_TEXT_CHARACTERS_HEXADECIMAL_DIGITS: {
    pattern: /^[0-9A-Fa-f]*$/,
    reason: 'ATTR_VALUE_OPERATION_FAILURE_REASON_TEXT_NOT_HEXADECIMAL_DIGITS',
  },
};

// How many characters a text field takes, as it says beside the field.
function lengthText(min, max) {
  if (min !== null && min > 0 && min === max) return format(t('STR_FORM_TEXT_EXACT', '(exactly <0num> characters)'), min);
  if (min !== null && min > 0) {
    return format(t('STR_FORM_TEXT_RANGE', '(<0min> to <1max> characters)'), min, max ?? '');
  }
  return format(t('STR_FORM_TEXT_LIMIT', '(up to <0num> characters)'), max ?? '');
}

// The unit a number typed in a field is counted in, where it has one.
const FIELD_UNITS = [
  [/PERCENT/, () => '%'],
  [/^ATTR_NAME_(POST_PROMPT_TIMEOUT|SURFACE_ANALYSIS_DELAY|BLINK_INTERVAL)$/, () => t('STR_UNITS_SECONDS', 'sec')],
  [/^ATTR_NAME_MNP_DELAY$/, () => t('STR_UNITS_MINUTES', 'min')],
  [/_DURATION$/, () => t('STR_UNITS_HOURS', 'hours')],
  // A schedule starts at an hour of the day.
  [/_SCHEDULE_START$/, () => t('STR_UNITS_OCLOCK', 'o\'clock')],
];
function unitOf(name) {
  const found = FIELD_UNITS.find(([pattern]) => pattern.test(name));
  return found ? found[1]() : '';
}

// What a field does beyond its name, said below it where that is not plain:
// Offline Mode is what offers the tasks that split and join mirrors.
const FIELD_NOTES = new Map([
  ['ATTR_NAME_CAPABILITY_MASK_OFFLINE', () => t('STR_NOTE_OFFLINE_MODE', 'Offline Mode is for a server whose ' +
    'operating system does not use the controllers\' logical drives (one started from a maintenance system, say). ' +
    'Split Mirrored Array and Re-Mirror Array are offered in Offline Mode; without it, only on a controller that can ' +
    'split a mirror while its logical drives are in use, with Zavo Features off.')],
]);

// The changes the user made in fields, by attribute: the boxes ticked or
// cleared, the choice made, the text typed (with its unit, and the size or
// number it reads as), and those of the fields below.
function changesMade(records) {
  const made = new Map();
  for (const r of records) {
    const change = { below: changesMade(r.dependents) };
    if (r.boxes) change.ticks = r.boxes.filter((b) => b.checked !== b.initial).map((b) => [b.value, b.checked]);
    else if (r.single && r.changed()) change.value = r.chosen() ? r.valueOf(r.chosen()) : null;
    else if (r.input && r.changed()) {
      change.text = [r.input.value, r.unit ? r.unit.value : null];
      if (r.size) change.blocks = r.blocks();
      else if (r.numeric) change.number = readNumber(r.input.value).plain ?? null;
      change.secret = r.input.type === 'password';
    }
    if (change.below.size || (change.ticks && change.ticks.length) || 'value' in change || change.text) {
      made.set(r.name, change);
    }
  }
  return made;
}

// Makes the changes of `changesMade` again in rebuilt fields, where they
// offer the same values. `rewrite`: the page's language may have changed
// since, so a size or number is written anew from what it read as. `lost`,
// when given, gathers what could not be made again: the field's record, or
// null for a field no longer there.
function applyChanges(records, made, rewrite = false, lost = null) {
  const miss = (r) => lost && lost.push(r);
  for (const name of made.keys()) if (!records.some((r) => r.name === name)) miss(null);
  for (const r of records) {
    const change = made.get(r.name);
    if (!change) continue;
    if (r.boxes && change.ticks) {
      for (const [value, checked] of change.ticks) {
        const box = r.boxes.find((b) => b.value === value);
        if (box && !box.fixed) box.checked = checked;
        else if (checked) miss(r);
      }
      r.showDependents(r.boxes.filter((b) => b.checked).map((b) => b.instance));
    } else if (r.single && 'value' in change) {
      const at = change.value === null ? -1 : r.instances.findIndex((inst) => r.valueOf(inst) === change.value);
      if (at >= 0 || (change.value === null && r.canUnset)) r.choose(at);
      else miss(r);
    } else if (r.input && change.text) {
      const [text, unit] = change.text;
      if (rewrite && r.size && Number.isFinite(change.blocks)) {
        r.setBlocks(change.blocks, unit);
      } else {
        if (r.unit && unit && Array.from(r.unit.options).some((o) => o.value === unit)) {
          r.unit.value = unit;
          r.unit.dispatchEvent(new Event('change'));
        }
        const number = rewrite && r.numeric && typeof change.number === 'string';
        r.input.value = number ? localNumber(change.number) : String(text);
      }
    } else if ((change.ticks && change.ticks.some(([, checked]) => checked)) || 'value' in change || change.text) {
      // A field of another kind now.
      miss(r);
    }
    applyChanges(r.dependents, change.below, rewrite, lost);
  }
}

// The changes as plain data to keep across a reload, passwords left out,
// and back; what the page did not write that way is refused (throws), one
// field said twice too.
function keptChanges(made) {
  return [...made].filter(([, c]) => !c.secret).map(([name, c]) => ({ ...c, name, below: keptChanges(c.below) }));
}
function changesKept(list) {
  if (!Array.isArray(list)) throw new TypeError('kept changes: not a list');
  const made = new Map();
  const pair = (p, first, second) => Array.isArray(p) && p.length === 2 && first(p[0]) && second(p[1]);
  const text = (v) => typeof v === 'string';
  const none = (v) => v === undefined || v === null;
  for (const c of list) {
    const sound = c !== null && typeof c === 'object' && text(c.name) && !made.has(c.name) &&
      (c.ticks === undefined || (Array.isArray(c.ticks) && c.ticks.every((p) => pair(p, text, (v) => typeof v === 'boolean')))) &&
      (none(c.value) || text(c.value)) && (c.text === undefined || pair(c.text, text, (v) => v === null || text(v))) &&
      (none(c.blocks) || (Number.isInteger(c.blocks) && c.blocks >= 0)) &&
      (none(c.number) || (text(c.number) && /^\d+(\.\d+)?$/.test(c.number)));
    if (!sound) throw new TypeError('kept changes: a field not as the page keeps it');
    made.set(c.name, { ...c, below: changesKept(c.below) });
  }
  return made;
}

// The ends of a range as the form shows them: the one value when they are
// the same.
function span(low, high) {
  return low === high && low !== '' ? String(low) : `${low} \u2013 ${high}`;
}

// Whether a choice is wider than a drop-down list can be in a form of a
// narrow window: the list would show it cut, so its choices are offered as
// options each on a line of its own. Measured in the page's font, in em.
const LIST_CHOICE_EM = 28;
let measuring = null;
function tooLongForList(text) {
  if (!measuring) measuring = document.createElement('canvas').getContext('2d');
  const style = getComputedStyle(document.body);
  const size = parseFloat(style.fontSize) || 14;
  measuring.font = `${style.fontWeight} ${size}px ${style.fontFamily}`;
  return measuring.measureText(text).width > LIST_CHOICE_EM * size;
}

// How many of a list to choose.
function chooseText(least, most) {
  return least === most ? format(t('STR_FORM_CHOOSE_EXACTLY', 'Choose <0num>.'), least)
    : format(t('STR_FORM_CHOOSE_COUNT', 'Choose <0min> to <1max>.'), least, most);
}

let fieldCounter = 0;

const SSP_ACL = 'OPERATION_WRITE_MANAGE_SSP_ACL';
// The splits of a mirrored array: the drives chosen stay with the array.
const SPLITS = new Set(['OPERATION_WRITE_SPLIT_ARRAY', 'OPERATION_WRITE_CREATE_SPLIT_MIRROR_BACKUP']);

class FormBuilder {
  // `describe(value)` gives the device a value names ({ label, type }: by
  // its id, or a logical drive by its volume identifier) or null; `device`
  // is the one the form acts on, or null.
  constructor(operation, describe, device = null) {
    this.operation = operation;
    this.describe = describe || (() => null);
    this.device = device;
  }

  // The values of the field `r` that the storage system grants on every
  // logical drive: a logical drive's access list cannot take such a host's
  // access away, nor give what it has.
  grantedEverywhere(r) {
    const granted = new Set();
    const drive = this.device;
    if (this.operation !== SSP_ACL || !drive || drive.type !== 'ATTR_VALUE_TYPE_LOGICAL_DRIVE') return granted;
    let system = drive.parent;
    while (system && system.type !== 'ATTR_VALUE_TYPE_STORAGE_SYSTEM') system = system.parent;
    const whole = system && system.operations.find((op) => op.name === SSP_ACL);
    if (!whole || !whole.capability) return granted;
    for (const cls of whole.capability.children) {
      if (!isClass(cls) || cls.attrs.ATTR_NAME_ATTRIBUTE_NAME !== r.name) continue;
      for (const inst of cls.children) if (!isClass(inst) && isCurrent(inst)) granted.add(r.valueOf(inst));
    }
    return granted;
  }

  // The fields of the classes below `node` in `parent`. `keep`: the classes
  // describe what the device has now (the form's top of a changing
  // operation, or below a current choice), so a field without a current
  // value starts unset rather than at a default.
  classes(node, parent, keep) {
    const fields = [];
    // A class that repeats (one per mirror pair) is told apart by its place.
    const seen = new Map();
    for (const child of node.children) {
      if (!isClass(child)) continue;
      const name = child.attrs.ATTR_NAME_ATTRIBUTE_NAME;
      seen.set(name, (seen.get(name) || 0) + 1);
      fields.push(this.field(child, parent, keep, seen.get(name)));
    }
    return fields;
  }

  // A choice that names a device of the tree (by its id, or a logical
  // drive by its volume identifier), whatever kind of value the description
  // gives it, shows the device as the tree names it; any other its text.
  choiceText(name, value) {
    const device = this.describe(value);
    if (device) return device.label;
    return valueWithUnit(name, value, null) ?? valueText(value, name);
  }

  // A choice of devices is named by what they are, not by the id it sends;
  // a split's choices by the mirror pair or group they keep (`ordinal`, from
  // 1, its place among them).
  fieldLabel(name, type, instances, valueOf, multiple, ordinal) {
    if (type !== 'ATTR_VALUE_INSTANCE_TYPE_DEVICE' || !instances.length) return nameText(name);
    const device = this.describe(valueOf(instances[0]));
    const kind = device ? device.type : '';
    if (kind === 'ATTR_VALUE_TYPE_PHYSICAL_DRIVE' && SPLITS.has(this.operation)) {
      return multiple ? format(t('STR_SPLIT_MIRROR_GROUP', 'Mirror group <0number>'), ordinal)
        : format(t('STR_SPLIT_MIRROR_PAIR', 'Mirror pair <0number>'), ordinal);
    }
    if (kind === 'ATTR_VALUE_TYPE_PHYSICAL_DRIVE') {
      return this.operation === 'OPERATION_WRITE_MANAGE_SPARE_DRIVE'
        ? t('STR_SPARE_DRIVES', 'Spare Drives') : t('STR_PHYSICAL_DRIVES', 'Physical Drives');
    }
    if (kind === 'ATTR_VALUE_TYPE_LOGICAL_DRIVE') {
      // A join keeps the data of the logical drive chosen of each pair.
      return this.operation === 'OPERATION_WRITE_JOIN_ARRAY'
        ? t('STR_JOIN_KEPT_LOGICAL_DRIVE', 'Logical Drive Whose Data Is Kept') : t('STR_LOGICAL_DRIVES', 'Logical Drives');
    }
    return kind ? t(kind, nameText(name)) : nameText(name);
  }

  field(cls, parent, keep, ordinal = 1) {
    const a = cls.attrs;
    const name = a.ATTR_NAME_ATTRIBUTE_NAME;
    const r = {
      name,
      action: a.ATTR_NAME_ACTION || '',
      multiple: a.ATTR_NAME_CARDINALITY === 'ATTR_VALUE_CARDINALITY_MULTIPLE',
      closed: a.ATTR_NAME_INSTANCE_RANGE !== 'ATTR_VALUE_INSTANCE_RANGE_OPEN',
      type: a.ATTR_NAME_INSTANCE_TYPE || '',
      instances: cls.children.filter((c) => !isClass(c)),
      dependents: [],
      cls,
    };
    r.valueOf = (inst) => (name in inst.attrs ? inst.attrs[name] : inst.attrs.ATTR_NAME_CAPABILITY_INSTANCE || '');
    r.wrap = document.createElement('div');
    r.wrap.className = 'form-field';
    r.wrap.dataset.attribute = name;
    const id = 'field-' + (++fieldCounter);
    // One of a closed list: a drop-down list, or options each on a line of
    // its own where a choice is too long for a list to show it whole.
    r.single = !r.multiple && r.closed;
    const texts = r.single ? r.instances.map((inst) => this.choiceText(name, r.valueOf(inst))) : [];
    const options = r.single && texts.some(tooLongForList);
    const grouped = (r.multiple && r.closed) || options;
    const label = document.createElement(grouped ? 'span' : 'label');
    label.className = 'form-label';
    label.textContent = this.fieldLabel(name, r.type, r.instances, r.valueOf, r.multiple, ordinal);
    if (!grouped) label.htmlFor = id;
    r.wrap.appendChild(label);
    parent.appendChild(r.wrap);

    r.dependentBox = document.createElement('div');
    r.dependentBox.className = 'form-dependents';
    r.showDependents = (chosen) => {
      // What the user changed below goes on where the new choice offers it
      // too (a drive ticked before the spare type was changed).
      const made = changesMade(r.dependents);
      r.dependentBox.textContent = '';
      r.dependents = [];
      // Below the current choice (or the only one) the device's values go on.
      const goesOn = (inst) => keep && (isCurrent(inst) || r.instances.length === 1);
      for (const inst of chosen) r.dependents.push(...this.classes(inst, r.dependentBox, goesOn(inst)));
      applyChanges(r.dependents, made);
    };

    const current = r.instances.find(isCurrent);
    const made = r.single ? this.single(r, id, current, keep, texts, options)
      : grouped ? this.boxes(r, keep) : this.input(r, id, current, keep);
    const note = FIELD_NOTES.get(name);
    if (note) {
      const p = Object.assign(document.createElement('p'), { className: 'form-note hint', id: id + '-note',
        textContent: note() });
      const control = controlOf(made);
      if (control) control.setAttribute('aria-describedby',
        [control.getAttribute('aria-describedby'), p.id].filter(Boolean).join(' '));
      r.wrap.appendChild(p);
    }
    return made;
  }

  boxes(r, keep) {
    const group = document.createElement('div');
    group.className = 'form-choices';
    group.setAttribute('role', 'group');
    group.setAttribute('aria-label', r.wrap.querySelector('.form-label').textContent);
    const anyCurrent = r.instances.some(isCurrent);
    const everywhere = this.grantedEverywhere(r);
    r.boxes = r.instances.map((inst) => {
      const value = r.valueOf(inst);
      const item = document.createElement('label');
      item.className = 'form-choice';
      const box = document.createElement('input');
      box.type = 'checkbox';
      box.value = value;
      box.checked = anyCurrent || keep ? isCurrent(inst) : isDefault(inst);
      box.instance = inst;
      item.appendChild(box);
      item.appendChild(document.createTextNode(' ' + this.choiceText(r.name, value)));
      if (everywhere.has(value)) {
        // Shown as the access it has, fixed, and sent neither way.
        box.checked = true;
        box.disabled = true;
        box.fixed = true;
        item.appendChild(Object.assign(document.createElement('span'), {
          className: 'form-choice-note hint',
          textContent: ' ' + t('STR_SSP_GRANTED_EVERY_LOGICAL_DRIVE',
            '(has access to every logical drive through the storage system)'),
        }));
      }
      box.initial = box.checked;
      group.appendChild(item);
      box.addEventListener('change', () => r.showDependents(r.boxes.filter((b) => b.checked).map((b) => b.instance)));
      return box;
    });
    const a = r.cls.attrs;
    r.min = Number(a.ATTR_NAME_CARDINALITY_MULTIPLE_MINIMUM || 0);
    r.max = Number(a.ATTR_NAME_CARDINALITY_MULTIPLE_MAXIMUM || r.instances.length);
    r.step = Number(a.ATTR_NAME_CARDINALITY_MULTIPLE_INCREMENT || 1) || 1;
    r.wrap.appendChild(group);
    if (r.min > 0 || a.ATTR_NAME_CARDINALITY_MULTIPLE_MAXIMUM) {
      const range = document.createElement('span');
      range.className = 'form-range';
      // How many to tick, said in words: a bare "(1 – 4)" beside boxes
      // says nothing of what it counts.
      range.textContent = chooseText(r.min, Math.min(r.max, r.instances.length));
      r.wrap.appendChild(range);
    }
    r.wrap.appendChild(r.dependentBox);
    r.changed = () => r.boxes.some((b) => b.checked !== b.initial);
    r.showDependents(r.boxes.filter((b) => b.checked).map((b) => b.instance));
    return r;
  }

  // One choice of a closed list (`texts`, as shown), in a drop-down list or,
  // with `options`, as a group of options. The record answers the choice
  // made (`chosen`, null while unset), makes one (`choose`, by its place or
  // -1 for unset, where `canUnset`) and says whether it `changed`.
  single(r, id, current, keep, texts, options) {
    let chosen = current;
    if (!chosen && keep && r.instances.length === 1) [chosen] = r.instances;
    if (!chosen && !keep) chosen = r.instances.find(isDefault) || r.instances[0];
    // Not known: left as it is unless the user chooses.
    const choices = [...(chosen ? [] : [['', t('STR_KEEP_CURRENT_SETTING', '(unchanged)')]]),
      ...texts.map((text, i) => [String(i), text])];
    const start = chosen ? String(r.instances.indexOf(chosen)) : '';
    let control;
    let value;
    let set;
    if (options) {
      control = document.createElement('div');
      control.className = 'form-choices form-options';
      control.setAttribute('role', 'radiogroup');
      control.setAttribute('aria-label', r.wrap.querySelector('.form-label').textContent);
      const group = id + '-choice';
      const buttons = choices.map(([at, text]) => {
        const item = document.createElement('label');
        item.className = 'form-choice';
        const radio = Object.assign(document.createElement('input'), { type: 'radio', name: group, value: at });
        item.append(radio, document.createTextNode(' ' + text));
        control.appendChild(item);
        return radio;
      });
      value = () => (buttons.find((b) => b.checked) || { value: '' }).value;
      set = (at) => { for (const b of buttons) b.checked = b.value === at; };
    } else {
      control = document.createElement('select');
      control.id = id;
      for (const [at, text] of choices) control.appendChild(Object.assign(document.createElement('option'), {
        value: at, textContent: text,
      }));
      value = () => control.value;
      set = (at) => { control.value = at; };
    }
    set(start);
    r.control = control;
    r.canUnset = !chosen;
    r.chosen = () => (value() === '' ? null : r.instances[Number(value())]);
    r.choose = (at) => {
      set(at >= 0 ? String(at) : '');
      r.showDependents(at >= 0 ? [r.instances[at]] : []);
    };
    r.changed = () => value() !== start;
    control.addEventListener('change', () => r.showDependents(r.chosen() ? [r.chosen()] : []));
    r.wrap.append(control);
    // Why the choice starts where it does, when the engine says.
    const reason = limitReason(r.cls);
    if (reason) r.wrap.appendChild(Object.assign(document.createElement('p'), { className: 'form-why hint', textContent: reason }));
    r.wrap.appendChild(r.dependentBox);
    r.showDependents(chosen ? [chosen] : []);
    return r;
  }

  input(r, id, current, keep) {
    const limits = Object.assign({}, (current || r.instances.find(isDefault) || {}).attrs || {}, r.cls.attrs);
    const has = (k) => k in limits && limits[k] !== '';
    const min = has('ATTR_NAME_MINIMUM_VALUE') ? Number(limits.ATTR_NAME_MINIMUM_VALUE) : null;
    const max = has('ATTR_NAME_MAXIMUM_VALUE') ? Number(limits.ATTR_NAME_MAXIMUM_VALUE) : null;
    // A size: a block count the engine names as one (a cache ratio comes as
    // a "block" type too, in percent).
    const size = r.type === 'ATTR_VALUE_INSTANCE_TYPE_BLOCK' && isSizeKey(r.name);
    const numeric = size || ['ATTR_VALUE_INSTANCE_TYPE_NUMERIC', 'ATTR_VALUE_INSTANCE_TYPE_TIME',
      'ATTR_VALUE_INSTANCE_TYPE_BLOCK'].includes(r.type);
    // A current value that is empty is not known for a number.
    const known = current && (!numeric || r.valueOf(current) !== '');
    let start = null;
    if (known) start = r.valueOf(current);
    else if (!keep) {
      const preset = r.instances.find(isDefault) || r.instances[0];
      if (preset) start = r.valueOf(preset);
    }
    const input = document.createElement('input');
    input.id = id;
    input.type = r.type === 'ATTR_VALUE_INSTANCE_TYPE_PASSWORD' ? 'password' : 'text';
    if (numeric) input.inputMode = size ? 'decimal' : 'numeric';
    if (start === null) input.placeholder = t('STR_KEEP_CURRENT_SETTING', '(unchanged)');
    Object.assign(r, { input, min, max, numeric, size, optional: start === null });
    r.wrap.appendChild(input);

    if (size) {
      // A size in the unit chosen beside it; the count of blocks it started
      // from is sent as it is while the text stays as shown.
      const unit = document.createElement('select');
      unit.className = 'form-unit';
      unit.setAttribute('aria-label', nameText(r.name));
      // The units up to the maximum's; the field starts in its own value's.
      const largest = unitFor(max !== null ? max : Number(start || 0));
      for (const u of ['MB', 'GB', 'TB']) {
        if (BLOCKS_PER[u] > BLOCKS_PER[largest]) break;
        const option = document.createElement('option');
        option.value = u;
        option.textContent = unitWord(u);
        unit.appendChild(option);
      }
      unit.value = start !== null && Number(start) > 0 ? unitFor(Math.min(Number(start), max ?? Infinity)) : largest;
      r.unit = unit;
      const startBlocks = start === null ? null : Number(start);
      // A text the form wrote stands for the exact count it was written for
      // (the starting size, or what was typed before the unit changed), so
      // that rounding it for show never changes what is sent.
      let written = { text: null, unit: null, blocks: null };
      const write = (blocks, u) => {
        written = { text: fieldText(blocks, u, min, max), unit: u, blocks };
        input.value = written.text;
      };
      if (startBlocks !== null) write(startBlocks, unit.value);
      const blocksIn = (u) => (input.value.trim() === written.text && u === written.unit
        ? written.blocks : blocksOf(input.value, u));
      let unitNow = unit.value;
      unit.addEventListener('change', () => {
        const blocks = blocksIn(unitNow);
        unitNow = unit.value;
        if (input.value.trim() !== '' && Number.isFinite(blocks)) write(blocks, unitNow);
      });
      r.setBlocks = (blocks, u) => {
        if (Array.from(unit.options).some((o) => o.value === u)) unit.value = u;
        unitNow = unit.value;
        write(blocks, unitNow);
      };
      r.blocks = () => blocksIn(unit.value);
      r.changed = () => (startBlocks === null ? input.value.trim() !== '' : r.blocks() !== startBlocks);
      r.wrap.appendChild(unit);
      const range = document.createElement('span');
      range.className = 'form-range';
      range.textContent = `(${span(min !== null ? boundText(min, 'up') : '', max !== null ? boundText(max, 'down') : '')})`;
      r.wrap.appendChild(range);
      // What the units mean, where a size is chosen.
      const units = document.createElement('p');
      units.className = 'form-units hint';
      units.id = id + '-units';
      units.textContent = t('STR_SIZE_UNITS', 'Sizes are in binary units: 1 KiB = 1024 bytes, 1 MiB = 1024 KiB, ' +
        '1 GiB = 1024 MiB, 1 TiB = 1024 GiB.');
      input.setAttribute('aria-describedby', units.id);
      r.wrap.appendChild(units);
    } else {
      input.value = start === null ? '' : start;
      const initialText = input.value;
      r.changed = () => input.value !== initialText;
      const unit = numeric ? unitOf(r.name) : '';
      if (unit) r.wrap.appendChild(Object.assign(document.createElement('span'), { className: 'form-unit-text', textContent: unit }));
      if (min !== null || max !== null) {
        const range = document.createElement('span');
        range.className = 'form-range';
        range.textContent = numeric ? `(${span(min ?? '', max ?? '')}${unit ? ' ' + unit : ''})`
          : lengthText(min, max);
        r.wrap.appendChild(range);
      }
      // What may be typed, said before OK; the form holds the text to it.
      const characters = numeric ? '' : r.cls.attrs.ATTR_NAME_TEXT_CHARACTERS || '';
      if (characters) {
        r.rule = TEXT_RULES[characters] || null;
        const rule = document.createElement('p');
        rule.className = 'form-rule hint';
        rule.id = id + '-rule';
        rule.textContent = valueText(characters, 'ATTR_NAME_TEXT_CHARACTERS');
        input.setAttribute('aria-describedby', rule.id);
        r.wrap.appendChild(rule);
      }
    }
    const reason = limitReason(r.cls, current, r.instances.find(isDefault));
    if (reason) {
      const why = document.createElement('p');
      why.className = 'form-why hint';
      why.textContent = reason;
      r.wrap.appendChild(why);
    }
    return r;
  }
}

// The control of a field that the user corrects: its text, list or group
// of boxes.
function controlOf(r) {
  return r.input || r.control || r.wrap.querySelector(':scope > .form-choices');
}

// Marks a field as refused, tied to the message that says why (`message`,
// an element with an id), or clears the mark; whatever else describes the
// field (what may be typed) stays.
function markInvalid(r, message) {
  const control = controlOf(r);
  r.wrap.classList.toggle('invalid', Boolean(message));
  if (!control) return;
  const described = (control.getAttribute('aria-describedby') || '').split(' ')
    .filter((id) => id && id !== r.refusedBy);
  r.refusedBy = message ? message.id : null;
  if (message) {
    control.setAttribute('aria-invalid', 'true');
    described.push(message.id);
  } else {
    control.removeAttribute('aria-invalid');
  }
  if (described.length) control.setAttribute('aria-describedby', described.join(' '));
  else control.removeAttribute('aria-describedby');
}

// The arguments of the fields, or throws an Error whose message says what
// to correct and whose `record` is the field in question.
function collect(records, out) {
  for (const r of records) {
    const label = r.wrap.querySelector('.form-label').textContent;
    const fail = (text) => {
      const problem = new Error(labelled(label, text));
      problem.record = r;
      throw problem;
    };
    if (r.boxes) {
      const chosen = r.boxes.filter((b) => b.checked);
      const most = Math.min(r.max, r.boxes.length);
      if (chosen.length < r.min || chosen.length > most || (chosen.length - r.min) % r.step !== 0) {
        fail(chooseText(r.min, most));
      }
      if (r.action === 'ATTR_VALUE_ACTION_BOTH' || r.action === 'ATTR_VALUE_ACTION_RELATIVE') {
        for (const b of r.boxes) {
          if (b.fixed) continue;
          if (b.checked && !isCurrent(b.instance)) out.push([r.name, b.value, 'GUI_VALUE_OP_TYPE_ADD']);
          if (!b.checked && isCurrent(b.instance)) out.push([r.name, b.value, 'GUI_VALUE_OP_TYPE_REMOVE']);
        }
      } else {
        for (const b of chosen) out.push([r.name, b.value, SET]);
        if (!chosen.length) out.push([r.name, '', EMPTY_LIST]);
      }
    } else if (r.single) {
      const inst = r.chosen();
      if (inst) out.push([r.name, r.valueOf(inst), SET]);
    } else if (r.input) {
      const text = r.input.value.trim();
      if (text === '' && r.optional) continue;
      if (r.size) {
        const blocks = r.blocks();
        const least = r.min !== null ? boundText(r.min, 'up') : '0';
        const most = r.max !== null ? boundText(r.max, 'down') : '';
        const range = least === most ? format(t('STR_INVALID_SIZE_EXACT', 'Size must be <0size>.'), least)
          : format(t('STR_INVALID_SIZE', 'Size must be between <0min> and <1max>.'), least, most);
        if (!Number.isFinite(blocks)) fail(readNumber(text).reason || range);
        if ((r.min !== null && blocks < r.min) || (r.max !== null && blocks > r.max)) fail(range);
        out.push([r.name, String(blocks), SET]);
      } else if (r.numeric) {
        // A whole number, read as a size is.
        const { value, plain, reason } = readNumber(text);
        const range = span(r.min ?? '', r.max ?? '');
        if (!Number.isFinite(value)) fail(reason || range);
        if (!/^\d+$/.test(plain)) fail(range);
        if ((r.min !== null && value < r.min) || (r.max !== null && value > r.max)) fail(range);
        out.push([r.name, plain, SET]);
      } else {
        // What the field cannot hold is refused here, as the engine would
        // refuse it: its characters first, then its length.
        if (r.rule && !r.rule.pattern.test(r.input.value)) fail(valueText(r.rule.reason));
        const length = [...r.input.value].length;
        if (r.max !== null && length > r.max) {
          fail(format(t('STR_FORM_TEXT_TOO_LONG', 'at most <0num> characters (<1count> entered)'), r.max, length));
        }
        if (r.min !== null && length < r.min) {
          fail(format(t('STR_INVALID_TEXT_LENGTH', 'You must enter at least <0num> character(s) in the "<1fieldname>" field.'),
            r.min, label));
        }
        if (!isSendable(r.input.value)) {
          fail(t('STR_INVALID_CHARACTERS', 'only printable ASCII characters without & and %'));
        }
        out.push([r.name, r.input.value, SET]);
      }
    }
    collect(r.dependents, out);
  }
  return out;
}

// The arguments as sent: a name's list is emptied once, and only where no
// other list of the name (a mirror group beside another) chose anything.
function sentOnce(args) {
  const chosen = new Set(args.filter(([, , kind]) => kind !== EMPTY_LIST).map(([name]) => name));
  const emptied = new Set();
  return args.filter(([name, , kind]) => kind !== EMPTY_LIST ||
    (!chosen.has(name) && !emptied.has(name) && emptied.add(name)));
}

function anyChanged(records) {
  return records.some((r) => r.changed() || anyChanged(r.dependents));
}

// The form of one operation on one device. `submit(args)` is called with the
// collected arguments once the user has confirmed (the form sends nothing
// more until the promise it answers settles). `describe(value)` gives the
// device of the tree a value names ({ label, type }; see FormBuilder) so
// that every choice of a device names it as the tree does, the value being
// only what is sent, and every device the plan names is named so too;
// `device` is the one the operation acts on.
// `plan(args)`, when given, asks the engine what the write would do before
// anything is sent: it answers { plan } (Engine.perform's plan),
// { refused: text } when the engine refused what the form says or did not
// answer, or { answered: true } when it refused who asks (a lock held
// elsewhere, a session ended), which the page says as it says the write
// refused so; then nothing is sent. Whatever the plan says
// (what it changes, the tasks it holds back afterwards, its questions) is
// said before the write is sent, and asked about once more.
export function buildOperationForm(operation, submit, cancel, describe, device = null, plan = null) {
  const known = describe || (() => null);
  const form = document.createElement('form');
  form.className = 'operation-form';
  form.noValidate = true;
  form.dataset.operation = operation.name;
  const title = document.createElement('h3');
  title.textContent = operationCaption(operation.name);
  form.appendChild(title);
  const hint = operationHint(operation.name);
  if (hint) {
    const p = document.createElement('p');
    p.className = 'hint';
    p.textContent = hint;
    form.appendChild(p);
  }
  if (SPLITS.has(operation.name) && device && device.attrs.ATTR_NAME_ARRAY_LABEL) {
    // Which array is which once it is split.
    const array = sentenceName(device);
    form.appendChild(Object.assign(document.createElement('p'), {
      className: 'hint split-note',
      textContent: format(t('STR_SPLIT_KEEPS_CHOSEN_DRIVES', '<0array> keeps the drives you choose and its ' +
        'logical drives\' numbers; the other drives make a new array whose logical drives take the lowest free ' +
        'numbers. Arrays are lettered by their lowest logical drive number, so letters may change.'), array),
    }));
  }
  const fields = document.createElement('div');
  fields.className = 'form-fields';
  form.appendChild(fields);
  const changing = operation.capability ? marksCurrent(operation.capability) : false;
  form.dataset.changes = changing ? 'existing' : 'new';
  const records = operation.capability ? new FormBuilder(operation.name, describe, device).classes(operation.capability, fields, changing) : [];

  const error = document.createElement('p');
  error.className = 'form-error';
  error.id = 'form-error-' + (++fieldCounter);
  error.setAttribute('role', 'alert');
  form.appendChild(error);
  // The field OK refused, until it reads well or OK is pressed again.
  let refused = null;
  const unmark = () => {
    if (refused) markInvalid(refused, null);
    refused = null;
  };
  const recheck = () => {
    if (!refused || !refused.wrap.isConnected) return;
    try {
      collect([refused], []);
    } catch (problem) {
      // Still refused; a field below it that reads ill is said at OK.
      if (problem.record === refused) return;
      if (!problem.record) throw problem;
    }
    unmark();
    error.textContent = '';
  };
  fields.addEventListener('input', recheck);
  fields.addEventListener('change', recheck);

  const confirmBox = document.createElement('div');
  confirmBox.className = 'confirm';
  confirmBox.hidden = true;
  form.appendChild(confirmBox);

  const buttons = document.createElement('div');
  buttons.className = 'form-buttons';
  const ok = document.createElement('button');
  ok.type = 'submit';
  ok.className = 'primary';
  ok.textContent = t('STR_OK_BUTTON', 'OK');
  const no = document.createElement('button');
  no.type = 'button';
  no.textContent = t('STR_CANCEL', 'Cancel');
  no.addEventListener('click', () => cancel());
  buttons.append(ok, no);
  form.appendChild(buttons);

  // What the user entered, as data that outlives the page (`restore` makes
  // it again, in the page's language then).
  form.state = () => keptChanges(changesMade(records));
  // What no longer applies (the device changed meanwhile) is marked and
  // said, until OK is pressed; `lost` (the fields of an earlier restore
  // that it said were lost, '' for one no longer there) is said again.
  let lostFields = [];
  form.lost = () => lostFields;
  form.restore = (state, lost = []) => {
    const missed = [];
    applyChanges(records, changesKept(state), true, missed);
    lostFields = [...new Set([...lost, ...missed.map((r) => (r ? r.name : ''))])];
    for (const wrap of fields.querySelectorAll('.form-field')) {
      if (lostFields.includes(wrap.dataset.attribute)) wrap.classList.add('invalid');
    }
    if (lostFields.length) {
      error.textContent = t('STR_FORM_ENTRIES_GONE', 'The device has changed since: what you entered in the marked ' +
        'fields is no longer offered. Check the form before you send it.');
    }
    return !lostFields.length;
  };

  // A form may be held: kept as it stands while nothing may be sent (this
  // page lost its controller's lock), then sent once it is let go. Once
  // sent, it sends nothing more until the answer is in: a second click or
  // Enter would do the write twice.
  let held = false;
  let planning = false;
  let sending = false;
  let yes = null;
  const ready = () => {
    ok.disabled = held || planning || sending;
    if (yes) yes.disabled = held || sending;
  };
  form.hold = (on) => {
    held = on;
    ready();
  };
  form.isHeld = () => held;
  form.isSending = () => sending;
  const send = async () => {
    if (held || sending) return;
    const answer = submit(args);
    if (!answer || typeof answer.then !== 'function') return;
    sending = true;
    ready();
    try {
      await answer;
    } finally {
      sending = false;
      ready();
    }
  };

  let args = null;
  form.addEventListener('submit', async (e) => {
    e.preventDefault();
    if (ok.disabled) return;
    error.textContent = '';
    lostFields = [];
    for (const wrap of fields.querySelectorAll('.form-field.invalid')) wrap.classList.remove('invalid');
    unmark();
    try {
      args = sentOnce(collect(records, []));
    } catch (problem) {
      if (!problem.record) throw problem;
      refused = problem.record;
      markInvalid(refused, error);
      error.textContent = problem.message;
      return;
    }
    if (changing && !anyChanged(records)) {
      error.textContent = t('STR_NO_CHANGES_MADE', 'No changes were made, so nothing will be saved to the controller.');
      return;
    }
    // What the write would do is said before anything is sent, from the
    // engine's plan alone; a write the engine refuses is not sent. The
    // engine says which operations have a plan (the tree's
    // GUI_NAME_HAS_PLAN).
    let said = { lines: [], heldBack: [], questions: [] };
    if (plan && operation.attrs && operation.attrs.GUI_NAME_HAS_PLAN === 'GUI_VALUE_TRUE') {
      planning = true;
      ready();
      let planned;
      try {
        planned = await plan(args);
      } finally {
        planning = false;
        ready();
      }
      if (held || (planned && planned.answered)) return;
      if (planned && planned.refused) {
        appendRichText(error, planned.refused);
        return;
      }
      if (planned) said = planText(planned.plan, { named: known, operation: operation.name, caption: operationCaption });
    }
    if (!saysAnything(said)) {
      send();
      return;
    }
    // Say what happens, then its questions, and ask once more.
    confirmBox.textContent = '';
    const text = document.createElement('p');
    text.className = 'warning';
    text.textContent = said.questions.join('\n\n');
    text.hidden = !said.questions.length;
    yes = document.createElement('button');
    yes.type = 'button';
    yes.className = 'danger';
    // The warnings say "Click OK to continue or Cancel to return".
    yes.textContent = t('STR_OK_BUTTON', 'OK');
    ready();
    const back = document.createElement('button');
    back.type = 'button';
    back.textContent = t('STR_CANCEL', 'Cancel');
    yes.addEventListener('click', () => {
      if (held || sending) return;
      confirmBox.hidden = true;
      buttons.hidden = false;
      send();
    });
    back.addEventListener('click', () => {
      confirmBox.hidden = true;
      buttons.hidden = false;
      ok.focus();
    });
    confirmBox.append(planElement(said), text, yes, back);
    confirmBox.hidden = false;
    buttons.hidden = true;
    yes.focus();
  });
  return form;
}
