// The main page: the device tree on the left, the selected device on the
// right (status, messages, progress, bays, operations, properties).

import { Engine } from './engine.js';
import { ReplyError } from './replies.js';
import { indexById, progressOf, walk } from './model.js';
import { loadTexts, t, format, isHidden, valueText, nameText, appendRichText } from './texts.js';
import { TreeView, deviceIcon, statusIcon } from './tree.js';
import { buildOperationForm, operationCaption, operationHint } from './forms.js';
import { bayPicture, hasBayPicture } from './bays.js';
import { ReportView } from './report.js';
import { element, button } from './dom.js';

const LANGUAGES = [
  ['en', 'English'],
  ['de', 'Deutsch'],
  ['es', 'Espa\u00f1ol'],
  ['fr', 'Fran\u00e7ais'],
  ['it', 'Italiano'],
  ['ja', '\u65e5\u672c\u8a9e'],
  ['zh', '\u4e2d\u6587'],
];

// While a long operation runs the page asks again this often.
const POLL_MS = Number(new URLSearchParams(location.search).get('poll')) || 5000;

// Property-map keys that the tree and the header show already.
const SHOWN_ELSEWHERE = /^GUI_NAME_(LABEL|LABEL_SHORT|ICON_.*|STATUS_.*|OVERLAY_.*|NEEDS_OPERATIONS)$/;

const $ = (id) => document.getElementById(id);

// 512-byte blocks as a size.
function blocksText(value) {
  const blocks = Number(value);
  if (!Number.isFinite(blocks) || !/^\d+$/.test(value)) return valueText(value);
  const bytes = blocks * 512;
  const units = [['TB', 1e12], ['GB', 1e9], ['MB', 1e6], ['KB', 1e3]];
  for (const [unit, size] of units) {
    if (bytes >= size) return `${(bytes / size).toFixed(bytes / size >= 100 ? 0 : 1)} ${t('STR_' + unit, unit)}`;
  }
  return `${blocks} ${t('STR_BLOCKS', 'BLOCKS')}`;
}

class App {
  constructor() {
    this.language = document.documentElement.lang || 'en';
    this.engine = new Engine(this.language);
    this.root = null;
    this.byId = new Map();
    this.locks = new Map(); // top-level id -> last session status
    this.openForm = null; // operation name of the open form
    this.lastResult = null;
    this.pollTimer = null;
    this.lockTimer = null;
    this.tree = new TreeView($('tree'), (device) => this.select(device));
    this.report = new ReportView(this);
    this.setUpHeader();
  }

  setUpHeader() {
    const select = $('language');
    for (const [code, name] of LANGUAGES) {
      const option = element('option', '', name);
      option.value = code;
      option.lang = code;
      select.appendChild(option);
    }
    select.value = this.language;
    select.addEventListener('change', () => this.chooseLanguage(select.value));
    $('refresh').addEventListener('click', () => this.refresh(true));
    $('report').addEventListener('click', () => this.report.show($('details')));
  }

  async start() {
    // The texts and the tree are asked for at once.
    const texts = this.engine.texts();
    const tree = this.engine.tree();
    try {
      loadTexts(await texts);
    } catch (e) {
      this.notice(String(e.message || e));
    }
    // The tree as the engine has it comes first.
    await this.refresh(false, tree);
    // A language chosen earlier in this tab wins over the default.
    const chosen = this.engine.chosenLanguage();
    const asked = new URLSearchParams(location.search).get('ZAVO_LANG');
    if (!asked && chosen && chosen !== this.language && LANGUAGES.some(([code]) => code === chosen)) {
      location.replace('index.htm?ZAVO_LANG=' + chosen);
      return;
    }
    // Then the controllers are read again (the engine's first discovery
    // finds only the controllers themselves) and the tree follows.
    await this.refresh(true);
    document.body.dataset.treeFresh = String(Date.now());
  }

  chooseLanguage(code) {
    this.engine.chooseLanguage(code);
    location.assign('index.htm?ZAVO_LANG=' + code);
  }

  notice(text, kind = 'error') {
    const box = $('notice');
    box.textContent = text;
    box.className = 'notice ' + kind;
    box.hidden = !text;
  }

  // Loads the whole tree again; with `reenumerate` the engine first reads
  // the controllers again (the tree request alone shows the tree as it is).
  async refresh(reenumerate, pending = null) {
    document.body.classList.add('busy');
    try {
      if (reenumerate) {
        await this.engine.request('device.js', [
          ['GUI_NAME_INCLUDE_OPERATIONS', 'GUI_VALUE_FALSE'],
          ['GUI_NAME_DEPTH', '0'],
        ]);
      }
      const { status, root } = await (pending || this.engine.tree());
      this.setSessionStatus(status);
      if (status !== 'OK' || !root) {
        if (status === 'OK') this.notice(t('STR_LOADING', 'Loading...'), 'info');
        return;
      }
      this.notice('');
      this.root = root;
      this.byId = indexById(root);
      walk(root, (d) => {
        if (!d.attrs.GUI_NAME_LABEL) d.fallbackLabel = t(d.type, '');
      });
      this.tree.setRoot(root);
      if (!document.body.dataset.treeShown) performance.mark('zavo-tree-shown');
      document.body.dataset.treeShown = String(Date.now());
      const device = this.tree.selected();
      if (device && !this.report.isShown()) this.showDetails(device);
      this.schedulePoll();
    } catch (e) {
      this.notice(e instanceof ReplyError ? `${t('STR_ERROR', 'Error')}: ${e.message}` : String(e));
    } finally {
      document.body.classList.remove('busy');
    }
  }

  // Progress updates by itself: while any device shows a running operation
  // the tree is read again after a while.
  schedulePoll() {
    clearTimeout(this.pollTimer);
    let running = false;
    walk(this.root, (d) => {
      if (!running && progressOf(d).length) running = true;
    });
    document.body.dataset.progress = running ? 'running' : 'idle';
    if (running) this.pollTimer = setTimeout(() => this.refresh(true), POLL_MS);
  }

  setSessionStatus(status) {
    const box = $('session-status');
    box.dataset.status = status;
    box.textContent = status === 'OK' ? '' : this.statusTitle(status);
    if (status === 'RA' || status === 'SE') this.showSessionProblem(status);
  }

  statusTitle(status) {
    switch (status) {
      case 'RA':
        return t('STR_ERROR_REMOTE_ACCESS', 'Another program owns the controllers of this server.');
      case 'SE':
        return t('STR_ERROR_SESSION_EXPIRED', 'Your session has expired.');
      case 'ID':
        return t('STR_ERROR_DEVICE_NOT_FOUND', 'The device is no longer present.');
      case 'EL':
        return t('STR_ERROR_EXTERNAL_CONTROLLER_LOCKED_TITLE', 'The controller is locked by another program.');
      case 'CL':
        return t('STR_ERROR_CONTROLLER_LOCKED_TITLE', 'The controller is in use by another session.');
      case 'DB':
        return t('STR_DIAG_GENERATING_REPORT', 'A report is being generated.');
      case 'NL':
        return 'This controller could not be locked for this session.';
      default:
        return status;
    }
  }

  showSessionProblem(status) {
    const details = $('details');
    details.textContent = '';
    details.appendChild(this.lockBanner(status, null));
  }

  // What a refused request means and what the user can do about it.
  lockBanner(status, top) {
    const box = element('div', 'lock-banner');
    box.setAttribute('role', 'alert');
    box.dataset.status = status;
    box.appendChild(element('p', 'lock-title', this.statusTitle(status)));
    const body = element('div', 'lock-text');
    if (status === 'CL') appendRichText(body, t('STR_ERROR_CONTROLLER_LOCKED', ''));
    if (status === 'EL') appendRichText(body, t('STR_ERROR_EXTERNAL_CONTROLLER_LOCKED', ''));
    if (status === 'RA') appendRichText(body, t('STR_ZAVO_ALREADY_RUNNING', ''));
    box.appendChild(body);
    const actions = element('div', 'lock-actions');
    if (top && status === 'CL') {
      actions.appendChild(button(t('STR_LOCK_OVERRIDE', 'Override'), () => this.takeLock(top, 'override'), 'danger'));
    }
    if (top) {
      actions.appendChild(button(t('STR_LOCK_RETRY', 'Retry'), () => this.takeLock(top, 'retry')));
    } else {
      actions.appendChild(button(t('STR_LOCK_RETRY', 'Retry'), () => this.refresh(false)));
    }
    box.appendChild(actions);
    return box;
  }

  select(device) {
    this.openForm = null;
    this.lastResult = null;
    this.showDetails(device);
    const top = device.topLevel();
    clearTimeout(this.lockTimer);
    // Working on a device needs its controller's lock; arrow keys moving
    // through the tree ask only once they rest.
    if (top) this.lockTimer = setTimeout(() => this.takeLock(top, null), 150);
  }

  // Asks for the lock of a top-level device (a tree request naming it takes
  // it when it is free or already ours).
  async takeLock(top, option) {
    try {
      const { status, scope } = await this.engine.request('device.js', [
        ['GUI_NAME_WORKING_DEVICE_ID', top.id],
        ['GUI_NAME_DEPTH', '0'],
        ...(option === 'override' ? [['GUI_VALUE_OVERRIDE_CONTROLLER_LOCK', '1']] : []),
        ...(option === 'retry' ? [['GUI_VALUE_RETRY_CONTROLLER_LOCK', '1']] : []),
      ]);
      // A request that may not run answers an empty text; with "OK" that
      // means the lock could not be taken (a storage system refused it).
      const allowed = scope.d1 !== null && typeof scope.d1 === 'object';
      this.locks.set(top.id, status === 'OK' && !allowed ? 'NL' : status);
      if (status === 'RA' || status === 'SE') this.setSessionStatus(status);
      if (status === 'ID') await this.refresh(false);
    } catch (e) {
      this.notice(String(e.message || e));
    }
    const device = this.tree.selected();
    const shownTop = device && device.topLevel();
    if (shownTop && shownTop.id === top.id && !this.report.isShown()) this.showDetails(device);
  }

  showDetails(device) {
    const details = $('details');
    details.textContent = '';
    details.dataset.deviceId = device.id;

    const header = element('div', 'details-header');
    header.appendChild(deviceIcon(device, 'large'));
    const titles = element('div', 'titles');
    const title = element('h2', 'device-label', device.label);
    title.id = 'device-title';
    titles.appendChild(title);
    const status = element('p', 'device-status severity-' + device.severity);
    status.appendChild(statusIcon(device, 'small'));
    status.appendChild(document.createTextNode(
      ` ${t('GUI_NAME_STATUS_TYPE', 'Status')}: ${t(device.gui('GUI_NAME_STATUS_TYPE') || 'GUI_VALUE_STATUS_TYPE_OK', 'OK')}`));
    titles.appendChild(status);
    header.appendChild(titles);
    details.appendChild(header);
    details.setAttribute('aria-labelledby', 'device-title');

    const top = device.topLevel();
    const lock = top ? this.locks.get(top.id) : 'OK';
    if (top && lock && lock !== 'OK') details.appendChild(this.lockBanner(lock, top));

    this.appendMessages(details, device);
    this.appendProgress(details, device);
    if (hasBayPicture(device)) {
      const picture = bayPicture(device, (id) => this.tree.selectDevice(id));
      if (picture) details.appendChild(picture);
    }
    this.appendOperations(details, device, top ? lock === 'OK' : true);
    this.appendProperties(details, device);
  }

  appendMessages(parent, device) {
    const messages = device.statusMessages;
    if (!messages.length) return;
    const section = element('section', 'messages');
    section.appendChild(element('h3', '', t('GUI_NAME_STATUS_OVERALL_MESSAGE', 'Status messages')));
    const list = element('ul', 'message-list');
    for (const m of messages) {
      const item = element('li', 'message severity-' + (({
        GUI_VALUE_STATUS_TYPE_INFO: 1, GUI_VALUE_STATUS_TYPE_WARNING: 2,
        GUI_VALUE_STATUS_TYPE_ERROR: 3, GUI_VALUE_STATUS_TYPE_FATAL: 4,
      })[m.type] || 0));
      item.appendChild(element('span', 'message-type', t(m.type, '')));
      const text = element('span', 'message-text');
      appendRichText(text, t(m.messageId, m.messageId));
      item.appendChild(text);
      const about = this.byId.get(m.deviceId);
      if (about && about !== device) {
        item.appendChild(button(about.label, () => this.tree.selectDevice(about.id), 'link'));
      }
      list.appendChild(item);
    }
    section.appendChild(list);
    parent.appendChild(section);
  }

  appendProgress(parent, device) {
    const running = [];
    walk(device, (d) => {
      for (const p of progressOf(d)) running.push([d, p]);
    });
    if (!running.length) return;
    const section = element('section', 'progress');
    section.setAttribute('aria-live', 'polite');
    section.appendChild(element('h3', '', t('STR_PROGRESS', 'Progress')));
    for (const [d, p] of running) {
      const row = element('div', 'progress-row');
      row.appendChild(element('span', 'progress-device', d.label));
      const bar = document.createElement('progress');
      bar.max = 100;
      if (p.percent !== null) bar.value = p.percent;
      if (p.name) bar.setAttribute('aria-label', nameText(p.name));
      row.appendChild(bar);
      row.appendChild(element('span', 'progress-value', p.percent !== null ? `${p.percent}%` : ''));
      section.appendChild(row);
    }
    parent.appendChild(section);
  }

  appendOperations(parent, device, allowed) {
    if (!device.operations.length) return;
    const section = element('section', 'operations');
    section.appendChild(element('h3', '', t('STR_AVAILABLE_TASKS', 'Tasks')));
    const list = element('div', 'operation-list');
    const area = element('div', 'operation-area');
    for (const op of device.operations) {
      const b = button(operationCaption(op.name), () => this.openOperation(device, op, area), 'operation');
      b.dataset.operation = op.name;
      b.disabled = !allowed;
      const hint = operationHint(op.name);
      if (hint) b.title = hint;
      list.appendChild(b);
    }
    section.append(list, area);
    const result = element('div', 'operation-result');
    result.id = 'operation-result';
    result.setAttribute('role', 'status');
    if (this.lastResult && this.lastResult.deviceId === device.id) this.renderResult(result, this.lastResult);
    section.appendChild(result);
    parent.appendChild(section);
    if (this.openForm) {
      const op = device.operations.find((o) => o.name === this.openForm);
      if (op) this.openOperation(device, op, area);
    }
  }

  openOperation(device, op, area) {
    this.openForm = op.name;
    area.textContent = '';
    const form = buildOperationForm(op, (args) => this.perform(device, op, args), () => {
      this.openForm = null;
      area.textContent = '';
    });
    area.appendChild(form);
    const first = form.querySelector('input, select, button');
    if (first) first.focus();
  }

  async perform(device, op, args) {
    const result = $('operation-result');
    if (result) result.textContent = t('STR_SAVE_CHANGES_MSG', 'Saving Changes...');
    document.body.classList.add('busy');
    let outcome;
    try {
      let { status, result: attrs } = await this.engine.perform(device.id, op.name, args);
      const top = device.topLevel();
      if (status === 'OK' && !('ATTR_NAME_STATUS' in attrs) && top) {
        // Refused because this session does not hold the lock yet: take it
        // and try once more.
        await this.takeLock(top, 'retry');
        ({ status, result: attrs } = await this.engine.perform(device.id, op.name, args));
      }
      if (top) this.locks.set(top.id, status);
      outcome = { deviceId: device.id, operation: op.name, status, attrs };
    } catch (e) {
      outcome = { deviceId: device.id, operation: op.name, status: 'OK', attrs: {}, error: String(e.message || e) };
    } finally {
      document.body.classList.remove('busy');
    }
    this.openForm = null;
    this.lastResult = outcome;
    await this.refresh(false);
    if (!this.byId.has(device.id)) {
      const shown = this.tree.selected();
      if (shown) this.showDetails(shown);
    }
    const box = $('operation-result');
    if (box && !box.childNodes.length) this.renderResult(box, outcome);
    document.body.dataset.lastOperation = op.name;
  }

  renderResult(box, outcome) {
    box.textContent = '';
    const { status, attrs } = outcome;
    let ok = false;
    let text;
    if (outcome.error) {
      text = outcome.error;
    } else if (status !== 'OK') {
      text = this.statusTitle(status);
    } else if (attrs.ATTR_NAME_STATUS === 'ATTR_VALUE_STATUS_SUCCESS') {
      ok = true;
      text = t('STR_OPERATION_SUCCESS', t('OPERATION_SUCCESS', 'The operation completed successfully.'));
    } else {
      const reason = attrs.ATTR_NAME_OPERATION_FAILURE_REASON || attrs.ATTR_NAME_STATUS || '';
      text = format(t('STR_OPERATION_FAILURE', 'The operation did not complete successfully.\n<0errorDesc>'),
        valueText(reason), outcome.deviceId, operationCaption(outcome.operation),
        attrs.ATTR_NAME_COMMAND_STATUS || reason);
    }
    box.className = 'operation-result ' + (ok ? 'success' : 'failure');
    box.dataset.outcome = ok ? 'success' : 'failure';
    appendRichText(box, text);
  }

  appendProperties(parent, device) {
    const section = element('section', 'properties');
    section.appendChild(element('h3', '', t('STR_DEVICE_INFO', 'Device Information')));
    const table = element('table', 'property-table');
    const body = element('tbody');
    for (const [key, value] of Object.entries(device.attrs)) {
      if (SHOWN_ELSEWHERE.test(key) || isHidden(key) || (value === '' && key.startsWith('GUI_'))) continue;
      const row = element('tr');
      row.dataset.key = key;
      row.appendChild(element('th', '', nameText(key)));
      row.appendChild(element('td', '', /_BLOCKS$/.test(key) ? blocksText(value) : valueText(value, key)));
      body.appendChild(row);
    }
    table.appendChild(body);
    section.appendChild(table);
    parent.appendChild(section);
  }
}

const app = new App();
window.zavoApp = app;
app.start();
