// The picture of an enclosure or drive cage: its bays in order, each with
// the drive in it, that drive's status and role. For a drive, the same
// picture marks the drive's own bay.

import { t, format, labelled } from './texts.js';
import { walk } from './model.js';
import { deviceIcon } from './tree.js';

const DRIVE_TYPES = new Set(['ATTR_VALUE_TYPE_PHYSICAL_DRIVE', 'ATTR_VALUE_TYPE_TAPE_DRIVE']);
const HOLDER_TYPES = new Set(['ATTR_VALUE_TYPE_STORAGE_ENCLOSURE', 'ATTR_VALUE_TYPE_DRIVE_CAGE']);

// The enclosure or cage that holds a drive: the cage that lists it among its
// devices, else the holder under the same top-level device with the drive's
// box (and port, where both have one).
function holderOf(drive) {
  const top = drive.topLevel() || drive.parent;
  if (!top) return null;
  let listing = null;
  let boxed = null;
  walk(top, (d) => {
    if (!HOLDER_TYPES.has(d.type)) return;
    if (!listing && d.children.includes(drive)) listing = d;
    if (!boxed && sameBox(d, drive)) boxed = d;
  });
  return listing || boxed;
}

// The drives in a holder: those it lists (a drive cage), else those below
// the same top-level device in its box.
function drivesIn(holder) {
  const listed = holder.children.filter((d) => DRIVE_TYPES.has(d.type));
  if (listed.length) return listed;
  const found = [];
  walk(holder.topLevel() || holder.parent || holder, (d) => {
    if (DRIVE_TYPES.has(d.type) && sameBox(holder, d)) found.push(d);
  });
  return found;
}

function sameBox(a, b) {
  if (a.attrs.ATTR_NAME_BOX === undefined || a.attrs.ATTR_NAME_BOX !== b.attrs.ATTR_NAME_BOX) return false;
  const pa = a.attrs.ATTR_NAME_PORT;
  const pb = b.attrs.ATTR_NAME_PORT;
  return pa === undefined || pb === undefined || pa === pb;
}

export function hasBayPicture(device) {
  if (HOLDER_TYPES.has(device.type)) return true;
  return DRIVE_TYPES.has(device.type) && device.attrs.ATTR_NAME_BAY !== undefined && holderOf(device) !== null;
}

// The picture, or null. `select(id)` selects a drive.
export function bayPicture(device, select) {
  const holder = HOLDER_TYPES.has(device.type) ? device : holderOf(device);
  if (!holder) return null;
  const drives = new Map();
  for (const d of drivesIn(holder)) {
    const bay = parseInt(d.attrs.ATTR_NAME_BAY, 10);
    if (Number.isFinite(bay) && !drives.has(bay)) drives.set(bay, d);
  }
  let count = parseInt(holder.attrs.ATTR_NAME_DRIVE_BAYS || holder.attrs.ATTR_NAME_NUMBER_OF_BAYS || '0', 10) || 0;
  for (const bay of drives.keys()) count = Math.max(count, bay);
  if (count === 0) return null;

  const figure = document.createElement('figure');
  figure.className = 'bays';
  const caption = document.createElement('figcaption');
  caption.textContent = holder.label;
  const grid = document.createElement('div');
  grid.className = 'bay-grid';
  grid.setAttribute('role', 'list');
  grid.style.setProperty('--bays', String(Math.min(count, 12)));
  for (let bay = 1; bay <= count; bay++) {
    const drive = drives.get(bay);
    const cell = document.createElement(drive ? 'button' : 'div');
    cell.setAttribute('role', 'listitem');
    cell.className = 'bay' + (drive ? ' bay-used severity-' + drive.severity : ' bay-empty');
    if (drive && drive === device) cell.classList.add('bay-this');
    const number = document.createElement('span');
    number.className = 'bay-number';
    number.textContent = String(bay);
    cell.appendChild(number);
    if (drive) {
      cell.type = 'button';
      cell.appendChild(deviceIcon(drive, 'small'));
      // A drive whose status is not OK is marked by its colour: its name
      // says the status in words.
      const status = drive.gui('GUI_NAME_STATUS_TYPE');
      const named = status && status !== 'GUI_VALUE_STATUS_TYPE_OK'
        ? format(t('STR_DEVICE_WITH_STATUS', '<0device> (<1status>)'), drive.label, t(status, status)) : drive.label;
      cell.title = named;
      cell.setAttribute('aria-label', labelled(`${t('ATTR_NAME_BAY', 'Bay')} ${bay}`, named));
      cell.addEventListener('click', () => select(drive.id));
    } else {
      cell.title = t('ATTR_NAME_BAY', 'Bay') + ' ' + bay;
    }
    grid.appendChild(cell);
  }
  figure.append(caption, grid);
  return figure;
}
