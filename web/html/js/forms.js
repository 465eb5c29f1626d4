// Operation forms built from an operation's capability statements: one
// field per argument class, its choices from the class's instances, the
// default from the instance marked default (else current), ranges from the
// minimum and maximum, and the arguments that depend on a choice shown
// under that choice.

import { t, valueText, nameText } from './texts.js';
import { isSendable } from './engine.js';

const DEFAULT = 'ATTR_NAME_DEFAULT_VALUE';
const CURRENT = 'ATTR_NAME_CURRENT_VALUE';

// Operations that destroy data or take a device out of use ask first; the
// texts name what is lost where the catalogue has one.
const WARNINGS = [
  ['OPERATION_WRITE_CLEAR_CONFIGURATION', 'STR_WARNING_CLEAR_CONFIG'],
  ['OPERATION_WRITE_DELETE_ARRAY', 'STR_WARNING_DELETE_ARRAY'],
  ['OPERATION_WRITE_DELETE_LOGICAL_DRIVE', 'STR_WARNING_DELETE_LOGICAL_DRIVE'],
  ['OPERATION_WRITE_ERASE_DRIVE', 'STR_WARNING_ERASE_UPD'],
  ['OPERATION_WRITE_STOP_DRIVE_ERASE', 'STR_WARNING_ERASE_STOP_DRIVE'],
  ['OPERATION_WRITE_ENABLE_ERASED_DRIVE', 'STR_WARNING_ERASE_ENABLE_ERASED_DRIVE'],
  ['OPERATION_WRITE_EXTEND_LOGICAL_DRIVE', 'STR_WARNING_LOGICAL_DRIVE_EXTEND'],
  ['OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE', 'STR_WARNING_LOGICAL_DRIVE_MIGRATE'],
  ['OPERATION_WRITE_REENABLE_LOGICAL_DRIVE', 'STR_WARNING_REENABLE_LDRIVE'],
  ['OPERATION_WRITE_REMOVE_ARRAY_GAPS', 'STR_WARNING_REMOVE_ARRAY_GAPS'],
  ['OPERATION_WRITE_SET_BOOT_CONTROLLER', 'STR_WARNING_SET_BOOT_CONTROLLER'],
  ['OPERATION_WRITE_DISABLE_OTHER_CONTROLLER', 'STR_WARNING_DISABLE_STANDBY'],
  ['OPERATION_WRITE_SPLIT_ARRAY', 'STR_WARNING_SPLIT_MIRROR'],
  ['OPERATION_WRITE_MANAGE_SSP_STATE', 'STR_WARNING_SSP_MASK'],
  ['OPERATION_WRITE_MANAGE_SSP_ACL', 'STR_WARNING_SSP_MASK'],
  ['OPERATION_WRITE_FAIL_PHYSICAL_DRIVE', null],
  ['OPERATION_WRITE_SHRINK_ARRAY', null],
  ['OPERATION_WRITE_SOFT_RESET_ARRAY_CONTROLLER', 'STR_WARNING_RESET'],
  ['OPERATION_WRITE_FLASH_ARRAY_CONTROLLER_FIRMWARE', null],
];
const WARNING_OF = new Map(WARNINGS);

export function isDestructive(operation) {
  return WARNING_OF.has(operation) || /_(DELETE|ERASE|CLEAR|FAIL|REMOVE)_/.test(operation);
}

export function warningText(operation) {
  const key = WARNING_OF.get(operation);
  const fallback = 'This operation cannot be undone. Data on the devices it changes may be lost. Continue?';
  return key ? t(key, fallback) : fallback;
}

// The caption and hint of an operation.
export function operationCaption(name) {
  return t(name, name.replace(/^OPERATION_(WRITE|READ)_/, '').replace(/_/g, ' ').toLowerCase()
    .replace(/^./, (c) => c.toUpperCase()));
}
export function operationHint(name) {
  return t('STR_OP_HINT_' + name.replace(/^OPERATION_/, ''), '');
}

function isClass(node) {
  return 'ATTR_NAME_ATTRIBUTE_NAME' in node.attrs;
}

let fieldCounter = 0;

// Builds the fields of the classes below `node` into `parent`; returns the
// list of field records.
function buildClasses(node, parent) {
  const fields = [];
  for (const child of node.children) {
    if (isClass(child)) fields.push(buildField(child, parent));
  }
  return fields;
}

function buildField(cls, parent) {
  const name = cls.attrs.ATTR_NAME_ATTRIBUTE_NAME;
  const action = cls.attrs.ATTR_NAME_ACTION;
  const multiple = cls.attrs.ATTR_NAME_CARDINALITY === 'ATTR_VALUE_CARDINALITY_MULTIPLE';
  const closed = cls.attrs.ATTR_NAME_INSTANCE_RANGE !== 'ATTR_VALUE_INSTANCE_RANGE_OPEN';
  const type = cls.attrs.ATTR_NAME_INSTANCE_TYPE || '';
  const instances = cls.children.filter((c) => !isClass(c));
  const id = 'field-' + (++fieldCounter);

  const wrap = document.createElement('div');
  wrap.className = 'form-field';
  wrap.dataset.attribute = name;
  const label = document.createElement(multiple && closed ? 'span' : 'label');
  label.className = 'form-label';
  label.textContent = nameText(name);
  if (!(multiple && closed)) label.htmlFor = id;
  wrap.appendChild(label);
  parent.appendChild(wrap);

  const record = { name, action, multiple, closed, type, wrap, dependents: [] };
  const valueOf = (inst) => (name in inst.attrs ? inst.attrs[name] : inst.attrs.ATTR_NAME_CAPABILITY_INSTANCE || '');
  const chosenDefault = instances.find((i) => i.attrs[DEFAULT] === 'ATTR_VALUE_DEFAULT_VALUE_TRUE') ||
    instances.find((i) => i.attrs[CURRENT] === 'ATTR_VALUE_CURRENT_VALUE_TRUE') || instances[0];

  // Dependent arguments of each choice, shown while that choice is made.
  const dependentBox = document.createElement('div');
  dependentBox.className = 'form-dependents';
  const showDependents = (instanceList) => {
    dependentBox.textContent = '';
    record.dependents = [];
    for (const inst of instanceList) record.dependents.push(...buildClasses(inst, dependentBox));
  };

  if (closed && multiple) {
    const group = document.createElement('div');
    group.className = 'form-choices';
    group.setAttribute('role', 'group');
    group.setAttribute('aria-label', nameText(name));
    record.boxes = instances.map((inst) => {
      const value = valueOf(inst);
      const item = document.createElement('label');
      item.className = 'form-choice';
      const box = document.createElement('input');
      box.type = 'checkbox';
      box.value = value;
      box.checked = inst.attrs[DEFAULT] === 'ATTR_VALUE_DEFAULT_VALUE_TRUE' ||
        inst.attrs[CURRENT] === 'ATTR_VALUE_CURRENT_VALUE_TRUE';
      box.instance = inst;
      item.appendChild(box);
      item.appendChild(document.createTextNode(' ' + valueText(value, name)));
      group.appendChild(item);
      box.addEventListener('change', () => showDependents(record.boxes.filter((b) => b.checked).map((b) => b.instance)));
      return box;
    });
    record.min = Number(cls.attrs.ATTR_NAME_CARDINALITY_MULTIPLE_MINIMUM || 0);
    record.max = Number(cls.attrs.ATTR_NAME_CARDINALITY_MULTIPLE_MAXIMUM || instances.length);
    wrap.appendChild(group);
    wrap.appendChild(dependentBox);
    showDependents(record.boxes.filter((b) => b.checked).map((b) => b.instance));
    return record;
  }

  if (closed) {
    const select = document.createElement('select');
    select.id = id;
    instances.forEach((inst, i) => {
      const option = document.createElement('option');
      option.value = String(i);
      option.textContent = valueText(valueOf(inst), name);
      select.appendChild(option);
    });
    if (chosenDefault) select.value = String(instances.indexOf(chosenDefault));
    select.addEventListener('change', () => showDependents([instances[Number(select.value)]]));
    record.select = select;
    record.instances = instances;
    wrap.appendChild(select);
    wrap.appendChild(dependentBox);
    if (chosenDefault) showDependents([chosenDefault]);
    return record;
  }

  // An open range: a value typed in, numbers within the class's limits.
  const input = document.createElement('input');
  input.id = id;
  const numeric = type === 'ATTR_VALUE_INSTANCE_TYPE_NUMERIC' || type === 'ATTR_VALUE_INSTANCE_TYPE_BLOCK';
  input.type = type === 'ATTR_VALUE_INSTANCE_TYPE_PASSWORD' ? 'password' : numeric ? 'number' : 'text';
  const limits = Object.assign({}, chosenDefault ? chosenDefault.attrs : {}, cls.attrs);
  if ('ATTR_NAME_MINIMUM_VALUE' in limits) input.min = limits.ATTR_NAME_MINIMUM_VALUE;
  if ('ATTR_NAME_MAXIMUM_VALUE' in limits) input.max = limits.ATTR_NAME_MAXIMUM_VALUE;
  if (numeric) input.step = '1';
  if (chosenDefault) input.value = valueOf(chosenDefault);
  input.required = true;
  record.input = input;
  wrap.appendChild(input);
  if (input.min || input.max) {
    const range = document.createElement('span');
    range.className = 'form-range';
    range.textContent = `(${input.min || ''} \u2013 ${input.max || ''})`;
    wrap.appendChild(range);
  }
  return record;
}

function kindOf(record) {
  if (record.multiple) return 'GUI_VALUE_OP_TYPE_ADD';
  if (record.action === 'ATTR_VALUE_ACTION_RELATIVE') return 'GUI_VALUE_OP_TYPE_ADD';
  return 'GUI_VALUE_OP_TYPE_SET';
}

// The arguments of the fields, or throws an Error whose message says what
// to correct; marks the field in question.
function collect(records, out) {
  for (const r of records) {
    r.wrap.classList.remove('invalid');
    const fail = (text) => {
      r.wrap.classList.add('invalid');
      throw new Error(`${nameText(r.name)}: ${text}`);
    };
    if (r.boxes) {
      const chosen = r.boxes.filter((b) => b.checked);
      if (chosen.length < r.min || chosen.length > r.max) fail(`${r.min} \u2013 ${r.max}`);
      for (const b of chosen) out.push([r.name, b.value, kindOf(r)]);
    } else if (r.select) {
      const inst = r.instances[Number(r.select.value)];
      if (inst) out.push([r.name, r.name in inst.attrs ? inst.attrs[r.name] : inst.attrs.ATTR_NAME_CAPABILITY_INSTANCE || '', kindOf(r)]);
    } else if (r.input) {
      const value = r.input.value.trim();
      if (!r.input.checkValidity() || value === '') fail(r.input.validationMessage || t('STR_REQUIRED', 'required'));
      if (!isSendable(value)) fail(t('STR_INVALID_CHARACTERS', 'only printable ASCII characters without & and %'));
      out.push([r.name, value, kindOf(r)]);
    }
    collect(r.dependents, out);
  }
  return out;
}

// The form of one operation on one device. `submit(args)` is called with the
// collected arguments once the user has confirmed.
export function buildOperationForm(operation, submit, cancel) {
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
  const fields = document.createElement('div');
  fields.className = 'form-fields';
  form.appendChild(fields);
  const records = operation.capability ? buildClasses(operation.capability, fields) : [];

  const error = document.createElement('p');
  error.className = 'form-error';
  error.setAttribute('role', 'alert');
  form.appendChild(error);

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

  let args = null;
  form.addEventListener('submit', (e) => {
    e.preventDefault();
    error.textContent = '';
    try {
      args = collect(records, []);
    } catch (problem) {
      error.textContent = problem.message;
      return;
    }
    if (!isDestructive(operation.name)) {
      submit(args);
      return;
    }
    // Destructive: say what happens and ask once more.
    confirmBox.textContent = '';
    const text = document.createElement('p');
    text.className = 'warning';
    text.textContent = warningText(operation.name);
    const yes = document.createElement('button');
    yes.type = 'button';
    yes.className = 'danger';
    yes.textContent = t('STR_YES', 'Yes');
    const back = document.createElement('button');
    back.type = 'button';
    back.textContent = t('STR_NO', 'No');
    yes.addEventListener('click', () => {
      confirmBox.hidden = true;
      buttons.hidden = false;
      submit(args);
    });
    back.addEventListener('click', () => {
      confirmBox.hidden = true;
      buttons.hidden = false;
      ok.focus();
    });
    confirmBox.append(text, yes, back);
    confirmBox.hidden = false;
    buttons.hidden = true;
    yes.focus();
  });
  return form;
}
