// The objects the device tree reply builds, and what the pages ask of them.

export const STATUS_SEVERITY = {
  GUI_VALUE_STATUS_TYPE_OK: 0,
  GUI_VALUE_STATUS_TYPE_INFO: 1,
  GUI_VALUE_STATUS_TYPE_WARNING: 2,
  GUI_VALUE_STATUS_TYPE_ERROR: 3,
  GUI_VALUE_STATUS_TYPE_FATAL: 4,
};

// Devices that own a controller lock: the session must hold it before it
// works on the device or below it.
const TOP_LEVEL_TYPES = new Set([
  'ATTR_VALUE_TYPE_STORAGE_SYSTEM',
  'ATTR_VALUE_TYPE_ARRAY_CONTROLLER',
  'ATTR_VALUE_TYPE_NON_TESSAR_CONTROLLER',
]);

function setPairs(attrs, list) {
  for (let i = 0; i + 1 < list.length; i += 2) attrs[list[i]] = String(list[i + 1]);
}

export class Device {
  constructor() {
    this.attrs = Object.create(null);
    this.children = [];
    this.operations = [];
    this.parent = null;
  }
  SA(name, value) {
    this.attrs[name] = String(value);
  }
  SMA(name, value) {
    this.attrs[name] = String(value);
  }
  SAS(...pairs) {
    setPairs(this.attrs, pairs);
  }
  AC(child) {
    if (!(child instanceof Device)) return;
    this.children.push(child);
    // A drive shown twice (under its cage and in an array) keeps its first
    // place as its parent.
    if (!child.parent) child.parent = this;
  }
  AO(operation) {
    if (operation instanceof Operation) this.operations.push(operation);
  }

  get id() {
    return this.attrs.ATTR_NAME_UNIQUE_ID || '';
  }
  get type() {
    return this.attrs.ATTR_NAME_TYPE || '';
  }
  gui(key) {
    return this.attrs[key] || '';
  }
  get label() {
    return this.attrs.GUI_NAME_LABEL || this.attrs.GUI_NAME_LABEL_SHORT || this.fallbackLabel || this.id;
  }
  get severity() {
    return STATUS_SEVERITY[this.attrs.GUI_NAME_STATUS_TYPE] || 0;
  }
  // The status message list: four fields per entry, joined by "&".
  get statusMessages() {
    const text = this.attrs.GUI_NAME_STATUS_MESSAGES || '';
    if (!text) return [];
    const fields = text.split('&');
    const out = [];
    for (let i = 0; i + 3 < fields.length; i += 4) {
      out.push({ type: fields[i], code: fields[i + 1], messageId: fields[i + 2], deviceId: fields[i + 3] });
    }
    return out;
  }
  isTopLevel() {
    if (!TOP_LEVEL_TYPES.has(this.type)) return false;
    // A controller inside a storage system is reached through the system.
    return !(this.type === 'ATTR_VALUE_TYPE_ARRAY_CONTROLLER' && this.parent &&
             this.parent.type === 'ATTR_VALUE_TYPE_STORAGE_SYSTEM');
  }
  // The device whose lock covers this one, or null for the root.
  topLevel() {
    for (let d = this; d; d = d.parent) {
      if (d.isTopLevel()) return d;
    }
    return null;
  }
}

export class Operation {
  constructor() {
    this.attrs = Object.create(null);
    this.capability = null;
  }
  SA(name, value) {
    this.attrs[name] = String(value);
  }
  SAS(...pairs) {
    setPairs(this.attrs, pairs);
  }
  SC(capability) {
    if (capability instanceof Capability) this.capability = capability;
  }
  get name() {
    return this.attrs.GUI_NAME || '';
  }
}

export class Capability {
  constructor() {
    this.attrs = Object.create(null);
    this.children = [];
  }
  SA(name, value) {
    this.attrs[name] = String(value);
  }
  SMA(name, value) {
    this.attrs[name] = String(value);
  }
  SAS(...pairs) {
    setPairs(this.attrs, pairs);
  }
  AC(child) {
    if (child instanceof Capability) this.children.push(child);
  }
}

// An argument: its action, the attribute it sets, single or multiple
// choice, and the kind of value.
export class CapClass extends Capability {
  constructor(action, attributeName, cardinality, instanceType) {
    super();
    this.attrs.ATTR_NAME_ACTION = String(action);
    this.attrs.ATTR_NAME_ATTRIBUTE_NAME = String(attributeName);
    this.attrs.ATTR_NAME_CARDINALITY = String(cardinality);
    this.attrs.ATTR_NAME_INSTANCE_TYPE = String(instanceType);
  }
}

export const REPLY_CLASSES = { Device, Operation, Capability, CapClass };

// Every device of a tree once, parents before children.
export function walk(root, visit) {
  const seen = new Set();
  const stack = [root];
  while (stack.length) {
    const d = stack.pop();
    if (seen.has(d)) continue;
    seen.add(d);
    visit(d);
    for (let i = d.children.length - 1; i >= 0; i--) stack.push(d.children[i]);
  }
}

export function indexById(root) {
  const byId = new Map();
  walk(root, (d) => {
    if (d.id && !byId.has(d.id)) byId.set(d.id, d);
  });
  return byId;
}

// The logical drives (and remote volumes) of a tree by the identifier the
// controller keeps for the volume; one of zeros names none.
export function indexByVolume(root) {
  const byVolume = new Map();
  walk(root, (d) => {
    const volume = d.attrs.ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER;
    if (volume && !/^0*$/.test(volume) && !byVolume.has(volume)) byVolume.set(volume, d);
  });
  return byVolume;
}

// Whether work runs on a device and its progress are the engine's verdict
// (GUI_NAME_PROGRESS, present exactly while work runs): the page does not
// judge the device itself.
export function workRuns(device) {
  return 'GUI_NAME_PROGRESS' in device.attrs;
}

// The progress the engine shows of the device's running work: each
// percentage by its attribute's name ("NAME:42"), and work under way
// without one ("*") with neither; none for work that waits its turn.
export function progressOf(device) {
  if (!workRuns(device)) return [];
  const found = [];
  for (const entry of device.attrs.GUI_NAME_PROGRESS.split('&')) {
    if (entry === '*') {
      found.push({ name: null, percent: null });
      continue;
    }
    const colon = entry.lastIndexOf(':');
    if (colon <= 0) continue;
    const percent = parseFloat(entry.slice(colon + 1));
    if (Number.isFinite(percent)) found.push({ name: entry.slice(0, colon), percent });
  }
  return found;
}
