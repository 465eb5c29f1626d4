// The device tree: one row per shown device, children built when a branch
// first opens, status icons rolled up by the engine. Keyboard: arrows move
// and open or close, Home and End jump, Enter or Space selects, a letter
// jumps to the next row that begins with it.

import { t } from './texts.js';
import { placeChildren } from './dom.js';

// Image paths come from the engine relative to the web root; anything else
// is not shown.
export function safeImage(path) {
  return typeof path === 'string' && /^[A-Za-z0-9_\-/]+\.(png|gif)$/.test(path) && !path.includes('..') ? path : '';
}

export function deviceIcon(device, size, extraClass) {
  const holder = document.createElement('span');
  holder.className = 'icon ' + (size === 'large' ? 'icon-large' : 'icon-small') + (extraClass ? ' ' + extraClass : '');
  const suffix = size === 'large' ? 'LARGE' : 'SMALL';
  const main = safeImage(device.gui('GUI_NAME_ICON_' + suffix));
  if (main) {
    const img = document.createElement('img');
    img.src = main;
    img.alt = '';
    img.className = 'icon-main';
    holder.appendChild(img);
  }
  for (const [key, cls] of [
    ['GUI_NAME_OVERLAY_ICON_' + suffix, 'icon-overlay'],
    ['GUI_NAME_OVERLAY_TL_ICON_' + suffix, 'icon-overlay-tl'],
  ]) {
    const src = safeImage(device.gui(key));
    if (src) {
      const img = document.createElement('img');
      img.src = src;
      img.alt = '';
      img.className = cls;
      holder.appendChild(img);
    }
  }
  return holder;
}

export function statusIcon(device, size) {
  const src = safeImage(device.gui(size === 'large' ? 'GUI_NAME_STATUS_ICON_LARGE' : 'GUI_NAME_STATUS_ICON_SMALL'));
  const img = document.createElement('img');
  img.className = 'status-icon';
  const type = device.gui('GUI_NAME_STATUS_TYPE') || 'GUI_VALUE_STATUS_TYPE_OK';
  img.alt = t(type, '');
  img.title = t(type, '');
  if (src) img.src = src;
  return img;
}

export class TreeView {
  constructor(container, onSelect) {
    this.container = container;
    this.onSelect = onSelect;
    this.root = null;
    this.expanded = new Set();
    this.selectedPath = null;
    this.rows = new Map(); // path -> li
    this.typed = '';
    this.typedAt = 0;
    container.setAttribute('role', 'tree');
    container.addEventListener('keydown', (e) => this.onKey(e));
    container.addEventListener('click', (e) => this.onClick(e));
  }

  // Shows a new tree, keeping open branches and the selection where the
  // same devices are still there. A row whose device is still at the same
  // place is the same element, changed where the device changed: the row the
  // user is pressing on, and the focus, outlive every new read.
  setRoot(root) {
    const old = this.rows;
    // A row that goes takes the focus with it: the keyboard's place is then
    // the row selected in its stead.
    const focused = this.container.contains(document.activeElement);
    this.rows = new Map();
    this.root = root;
    if (!root) {
      this.container.textContent = '';
      return;
    }
    if (this.expanded.size === 0) this.expanded.add(root.id);
    placeChildren(this.container, [this.drawRow(root, root.id, 1, old)]);
    let selected = this.selectedPath && this.rows.get(this.selectedPath);
    if (!selected && this.selectedPath) {
      // The device moved (a drive into an array, for one): its first row.
      // It went: the nearest ancestor still shown.
      const parts = this.selectedPath.split('\n');
      selected = this.openTo(this.findPath(root, parts[parts.length - 1], root.id, new Set()));
      while (parts.length && !selected) {
        parts.pop();
        selected = this.rows.get(parts.join('\n'));
      }
    }
    selected = selected || this.rows.get(root.id);
    if (selected.getAttribute('aria-selected') !== 'true') this.markSelected(selected, false);
    if (focused && !this.container.contains(document.activeElement)) selected.focus({ preventScroll: true });
  }

  // The row of a device at `path`: the one shown there before (`old`, path
  // -> li) brought up to date, or a new one.
  drawRow(device, path, level, old) {
    let li = old.get(path);
    if (!li) {
      li = document.createElement('li');
      li.setAttribute('role', 'treeitem');
      li.setAttribute('aria-selected', 'false');
      li.tabIndex = -1;
      li.dataset.path = path;
      li.dataset.deviceId = device.id;
      const row = document.createElement('div');
      const twisty = document.createElement('span');
      twisty.className = 'twisty';
      twisty.setAttribute('aria-hidden', 'true');
      const label = document.createElement('span');
      label.className = 'tree-label';
      row.append(twisty, deviceIcon(device, 'small'), statusIcon(device, 'small'), label);
      li.appendChild(row);
    }
    li.setAttribute('aria-level', String(level));
    li.device = device;
    this.paintRow(li.firstElementChild, device);
    this.rows.set(path, li);
    const group = li.querySelector(':scope > ul');
    if (!device.children.length) {
      li.removeAttribute('aria-expanded');
      if (group) group.remove();
      return li;
    }
    // A branch drawn before is drawn again, open or closed, so that a row
    // selected in a closed branch stays selected.
    if (group) {
      placeChildren(group, device.children.map((child) => this.drawRow(child, path + '\n' + child.id, level + 1, old)));
    }
    li.setAttribute('aria-expanded', 'false');
    if (this.expanded.has(path)) this.expand(li);
    else if (group) group.hidden = true;
    return li;
  }

  // A row's look, changed only where the device's differs: an element the
  // pointer is on is replaced only when what it shows changed.
  paintRow(row, device) {
    row.className = 'tree-row severity-' + device.severity;
    row.title = device.label;
    const [, icon, status, label] = row.children;
    const newIcon = deviceIcon(device, 'small');
    if (!icon.isEqualNode(newIcon)) icon.replaceWith(newIcon);
    // The status image changes in place: its attributes are all it has.
    const newStatus = statusIcon(device, 'small');
    for (const name of ['src', 'alt', 'title']) {
      const value = newStatus.getAttribute(name);
      if (value === null) status.removeAttribute(name);
      else if (status.getAttribute(name) !== value) status.setAttribute(name, value);
    }
    if (label.textContent !== device.label) label.textContent = device.label;
  }

  expand(li) {
    if (!li || li.getAttribute('aria-expanded') === null) return;
    li.setAttribute('aria-expanded', 'true');
    this.expanded.add(li.dataset.path);
    let group = li.querySelector(':scope > ul');
    if (!group) {
      group = document.createElement('ul');
      group.setAttribute('role', 'group');
      const level = Number(li.getAttribute('aria-level')) + 1;
      const fragment = document.createDocumentFragment();
      for (const child of li.device.children) {
        fragment.appendChild(this.drawRow(child, li.dataset.path + '\n' + child.id, level, new Map()));
      }
      group.appendChild(fragment);
      li.appendChild(group);
    }
    group.hidden = false;
  }

  collapse(li) {
    if (!li || li.getAttribute('aria-expanded') !== 'true') return;
    li.setAttribute('aria-expanded', 'false');
    this.expanded.delete(li.dataset.path);
    const group = li.querySelector(':scope > ul');
    if (group) group.hidden = true;
  }

  visibleRows() {
    return Array.from(this.container.querySelectorAll('[role=treeitem]')).filter(
      (li) => !li.parentElement.closest('ul[hidden]'));
  }

  // `byUser`: the administrator chose the row (a click, a key, a link or a
  // bay of the page), not the page in place of a device that went.
  // `passing`: a key moved the selection on its way through the tree.
  markSelected(li, notify = true, focus = false, byUser = true, passing = false) {
    if (!li) return;
    for (const old of this.container.querySelectorAll('[aria-selected=true]')) {
      old.setAttribute('aria-selected', 'false');
      old.tabIndex = -1;
    }
    li.setAttribute('aria-selected', 'true');
    li.tabIndex = 0;
    this.selectedPath = li.dataset.path;
    // Open the way down to it.
    for (let p = li.parentElement && li.parentElement.closest('[role=treeitem]'); p;
      p = p.parentElement && p.parentElement.closest('[role=treeitem]')) {
      this.expand(p);
    }
    if (focus) li.focus({ preventScroll: true });
    // The row stays in view in its own pane.
    li.querySelector(':scope > .tree-row').scrollIntoView({ block: 'nearest' });
    if (notify) this.onSelect(li.device, byUser, passing);
  }

  selected() {
    const li = this.selectedPath && this.rows.get(this.selectedPath);
    return li ? li.device : null;
  }

  // Selects the first row of a device, opening branches to reach it.
  selectDevice(id, focus = true, byUser = true) {
    if (!this.root) return false;
    const row = this.openTo(this.findPath(this.root, id, this.root.id, new Set()));
    if (!row) return false;
    this.markSelected(row, true, focus, byUser);
    return true;
  }

  // The row at `path` (null for none), with the branches above it open.
  openTo(path) {
    if (!path) return null;
    const parts = path.split('\n');
    for (let i = 1; i < parts.length; i++) this.expand(this.rows.get(parts.slice(0, i).join('\n')));
    return this.rows.get(path) || null;
  }

  findPath(device, id, path, seen) {
    if (device.id === id) return path;
    if (seen.has(device)) return null;
    seen.add(device);
    for (const child of device.children) {
      const found = this.findPath(child, id, path + '\n' + child.id, seen);
      if (found) return found;
    }
    return null;
  }

  onClick(e) {
    const li = e.target.closest('[role=treeitem]');
    if (!li) return;
    if (e.target.classList.contains('twisty')) {
      if (li.getAttribute('aria-expanded') === 'true') this.collapse(li);
      else this.expand(li);
      return;
    }
    this.markSelected(li, true, true);
  }

  onKey(e) {
    const current = this.rows.get(this.selectedPath);
    if (!current) return;
    const rows = this.visibleRows();
    const at = rows.indexOf(current);
    let target = null;
    switch (e.key) {
      case 'ArrowDown': target = rows[at + 1]; break;
      case 'ArrowUp': target = rows[at - 1]; break;
      case 'Home': target = rows[0]; break;
      case 'End': target = rows[rows.length - 1]; break;
      case 'ArrowRight':
        if (current.getAttribute('aria-expanded') === 'false') this.expand(current);
        else if (current.getAttribute('aria-expanded') === 'true') target = current.querySelector('[role=treeitem]');
        break;
      case 'ArrowLeft':
        if (current.getAttribute('aria-expanded') === 'true') this.collapse(current);
        else target = current.parentElement.closest('[role=treeitem]');
        break;
      case 'Enter':
      case ' ':
        this.markSelected(current, true, true);
        break;
      default:
        if (e.key.length === 1 && /\S/.test(e.key) && !e.ctrlKey && !e.metaKey && !e.altKey) {
          const now = Date.now();
          this.typed = (now - this.typedAt < 700 ? this.typed : '') + e.key.toLowerCase();
          this.typedAt = now;
          const order = rows.slice(at + 1).concat(rows.slice(0, at + 1));
          target = order.find((li) => li.device.label.toLowerCase().startsWith(this.typed)) || null;
          break;
        }
        return;
    }
    e.preventDefault();
    if (target) this.markSelected(target, true, true, true, true);
  }
}
