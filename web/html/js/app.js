// The main page: the device tree on the left, the selected device on the
// right (status, messages, progress, bays, operations, properties).

import { Engine, ConnectionError } from './engine.js';
import { ReplyError } from './replies.js';
import { indexById, indexByVolume, progressOf, walk, workRuns } from './model.js';
import {
  loadTexts, t, format, isHidden, valueText, nameText, appendRichText, errorCodeText, labelled, rich, richLabelled,
} from './texts.js';
import { TreeView, deviceIcon, statusIcon } from './tree.js';
import { buildOperationForm, operationCaption, operationHint } from './forms.js';
import { planElement, planText, sentenceName } from './plan.js';
import { bayPicture, hasBayPicture } from './bays.js';
import { ReportView } from './report.js';
import { element, button, placeChildren } from './dom.js';
import { valueWithUnit, isRepeated, localNumber } from './units.js';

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

// The page's address in another language: what the page itself reads from
// its address (its polls' intervals) stays asked for. Nothing else is carried
// over: written again, the engine's own items could come back spelled in a
// way it refuses.
const ADDRESS_ITEMS = ['poll', 'reportPoll'];
function addressIn(code) {
  const here = new URLSearchParams(location.search);
  const params = new URLSearchParams();
  for (const name of ADDRESS_ITEMS) {
    if (here.has(name)) params.set(name, here.get(name));
  }
  params.set('ZAVO_LANG', code);
  return 'index.htm?' + params;
}

// How long the engine lets a page that holds a controller's lock be silent
// before the next session that asks gets it (whole minutes, as the entry
// page names them), and how often this page speaks up: well within that
// also in a background tab, whose timers browsers run about once a minute.
const SILENCE_MINUTES = Number(document.documentElement.dataset.lockSilenceMinutes);
// How long a storage system's lock lasts unused, while its page is open.
const STORAGE_LEASE_MINUTES = Number(document.documentElement.dataset.storageLeaseMinutes);
const KEEPALIVE_MS = SILENCE_MINUTES > 0 ? Math.min(30000, SILENCE_MINUTES * 15000) : 30000;

// The statuses of a request refused because another session holds the
// controller's lock (or it could not be taken), or because this page's
// session ended (the answer brings a new one): nothing of it ran, and a form
// waits as it was filled in until the lock is this page's again.
const LOCK_REFUSALS = ['CL', 'EL', 'NL', 'SE'];

// A write refused because another session held its controller since this
// page last did: nothing of it ran, the page holds the controller, and the
// form stays as filled in for the administrator to send again.
const HELD_MEANWHILE = 'CH';

// A storage system's lock goes to no Override while another session holds it.
const isStorageSystem = (top) => top.type === 'ATTR_VALUE_TYPE_STORAGE_SYSTEM';

// Where the tab keeps what it showed across a language switch.
const VIEW_ITEM = 'zavo.view';

// Property-map keys that the tree and the header show already.
const SHOWN_ELSEWHERE = /^GUI_NAME_(LABEL|LABEL_SHORT|ICON_.*|STATUS_.*|OVERLAY_.*|NEEDS_OPERATIONS)$/;

const $ = (id) => document.getElementById(id);

// A mirror or parity group's drives: their labels joined with "<br/>".
const GROUP_DRIVES = /^GUI_NAME_(MG|PG)_\d+$/;

// One line per drive, each label as text: markup in a device's name stays
// text, and only the separator becomes a line break.
function appendLines(parent, text) {
  String(text).split('<br/>').forEach((line, i) => {
    if (i > 0) parent.appendChild(document.createElement('br'));
    parent.appendChild(document.createTextNode(line));
  });
  return parent;
}

// The controller's lasting identity of a volume (a logical drive's), or
// null for a device that has none.
function volumeOf(device) {
  return (device && device.attrs.ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER) || null;
}

// The name of a device the engine gives no label: its kind, and for a disk
// extent where it is mounted and its size.
function fallbackLabel(device) {
  const kind = t(device.type, '');
  if (device.type !== 'ATTR_VALUE_TYPE_DISK_EXTENT') return kind;
  const mount = device.attrs.ATTR_NAME_DISK_EXTENT_MOUNT_POINT;
  const number = Number(device.attrs.ATTR_NAME_DISK_EXTENT_NUMBER);
  const name = mount || `${kind || 'Disk Extent'} ${Number.isFinite(number) ? number + 1 : ''}`.trim();
  const size = device.attrs.GUI_NAME_DISK_EXTENT_SIZE;
  return size ? `${name} (${size})` : name;
}

class App {
  constructor() {
    this.language = document.documentElement.lang || 'en';
    this.engine = new Engine(this.language);
    this.root = null;
    this.byId = new Map();
    this.byVolume = new Map();
    this.locks = new Map(); // top-level id -> last session status
    // The controllers whose lock another session took from this page (its
    // lock went from OK to CL), until the page holds them again.
    this.taken = new Set();
    // Per top-level id, the hand-over count the engine gave this session
    // with its last "CH" ({ key, count }): sent with the session's writes
    // there, so that once the administrator has seen the controller as it
    // is now, the next write goes ahead (unless yet another session held it
    // since). A count of another session (the engine handed out a new key)
    // is never sent.
    this.handOvers = new Map();
    // The controller whose banner says that another session may have
    // changed it, while the page holds it.
    this.heldMeanwhile = null;
    // The answers about locks still to come: the top-level device whose
    // lock a selection asks for once it rests, and per top-level id the
    // requests on their way. Until they are in, what the pane shows of the
    // lock is an earlier answer.
    this.lockDue = null;
    this.lockAsks = new Map();
    this.openForm = null; // { deviceId, operation } of the open form
    // What the page said happened, in the pane (the outcome of a write, a
    // device or task gone with its form) and in the notice (a view it could
    // not show again, a request that failed), and the state the notice
    // tells of (the connection lost, the tree loading): see `acted`.
    this.lastResult = null;
    this.saidNotice = null;
    this.stateNotice = null;
    // The mark of the tree shown (the engine's, see Engine.look), the device
    // in the pane as it was last shown ({ id, volume, label, chain }), and
    // the top-level device whose lock came back to this page by itself.
    this.mark = null;
    this.shown = null;
    this.lockBack = null;
    this.pollTimer = null;
    this.lockTimer = null;
    this.lockPoll = null;
    this.pending = 1; // the page starts busy: its first reads are on their way
    this.asked = 1;
    this.reading = false;
    this.nextRead = null;
    this.tree = new TreeView($('tree'), (device, byUser, passing) => this.select(device, byUser, passing));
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
    const dismiss = button(t('STR_DISMISS', 'Dismiss'), () => {
      this.saidNotice = null;
      this.drawNotice();
      $('details').focus();
    }, 'notice-dismiss');
    dismiss.id = 'notice-dismiss';
    dismiss.hidden = true;
    $('notice').after(dismiss);
  }

  // The rule for what the page says: what happened (a write's outcome, a
  // device or task gone and its form closed, a view not shown again, a
  // request that failed) lasts until the administrator acts on the page
  // (selects a device or sends a form) or dismisses it; no read of the tree
  // takes it away, whatever the tree then holds. What the notice says of a
  // state (the connection lost, the tree loading, a read that failed) goes
  // with the state. Acting ends every message of the first kind, here.
  acted() {
    this.lastResult = null;
    this.lockBack = null;
    this.heldMeanwhile = null;
    this.saidNotice = null;
    this.drawNotice();
    this.clearResult('');
    const back = $('details').querySelector(':scope > .lock-back');
    if (back) back.remove();
  }

  async start() {
    // The session stays alive while the page is open, and an engine that
    // stopped is told while the page is idle.
    this.engine.keepAlive(KEEPALIVE_MS, SILENCE_MINUTES > 0 ? SILENCE_MINUTES * 60000 : Infinity, {
      failed: (e) => {
        if (e instanceof ConnectionError && !this.lost) this.connectionLost(e);
      },
      lapsed: () => this.locksLapsed(),
      look: (load) => this.look(load),
    });
    // The texts and the tree are asked for at once.
    const texts = this.engine.texts();
    const tree = this.engine.tree();
    try {
      loadTexts(await texts);
    } catch (e) {
      this.say(String(e.message || e), 'error');
    }
    $('notice-dismiss').textContent = t('STR_DISMISS', 'Dismiss');
    // The tree as the engine has it comes first.
    await this.refresh(false, tree);
    // A language chosen earlier in this tab wins over the default.
    const chosen = this.engine.chosenLanguage();
    const asked = new URLSearchParams(location.search).get('ZAVO_LANG');
    if (!asked && chosen && chosen !== this.language && LANGUAGES.some(([code]) => code === chosen)) {
      location.replace(addressIn(chosen));
      return;
    }
    // Then the controllers are read again (the engine's first discovery
    // finds only the controllers themselves) and the tree follows.
    await this.refresh(true);
    await this.restoreView();
    document.body.dataset.treeFresh = String(Date.now());
    this.busy(-1);
  }

  chooseLanguage(code) {
    this.engine.chooseLanguage(code);
    this.keepView();
    location.assign(addressIn(code));
  }

  // The page comes back in another language as it was left: the selected
  // device, and the task open on it with what was entered (written again in
  // the new language's numbers).
  keepView() {
    const device = this.tree.selected();
    if (!device) return;
    const view = { deviceId: device.id };
    const form = this.openForm && this.openForm.deviceId === device.id && !this.report.isShown()
      ? $('details').querySelector('section.operations form.operation-form') : null;
    // A form on its way to the engine is not filled in again: it may have
    // done its write.
    if (form && !form.isSending()) {
      view.form = { operation: form.dataset.operation, state: form.state(), lost: form.lost(), seen: this.openForm.seen };
    }
    try {
      sessionStorage.setItem(VIEW_ITEM, JSON.stringify(view));
    } catch (e) {
      // Without session storage the page starts at the root.
    }
  }

  // A view that does not read as keepView wrote it is not shown, saying so;
  // a form whose device or task went is said to be closed; a form whose
  // controller another session holds now opens held.
  async restoreView() {
    let kept = null;
    try {
      kept = sessionStorage.getItem(VIEW_ITEM);
      sessionStorage.removeItem(VIEW_ITEM);
    } catch (e) {
      return;
    }
    if (kept === null) return;
    const unreadable = () => this.say(t('STR_VIEW_UNREADABLE', 'What this tab kept to show again after the ' +
      'language switch could not be read, so the page starts afresh.'));
    let view = null;
    try {
      view = JSON.parse(kept);
    } catch (e) {
      // Said below.
    }
    const form = view && view.form;
    if (!view || typeof view !== 'object' || typeof view.deviceId !== 'string' ||
        (form !== undefined && (!form || typeof form.operation !== 'string' || !Array.isArray(form.state) ||
          !Array.isArray(form.lost) || !form.lost.every((name) => typeof name === 'string') ||
          !(form.seen === undefined || form.seen === null || typeof form.seen === 'string')))) {
      unreadable();
      return;
    }
    const gone = () => form && this.say(format(t('STR_FORM_TASK_GONE', '<0task> is no longer offered here, so the ' +
      'form was closed; nothing of it was sent.'), operationCaption(form.operation)));
    if (!this.tree.selectDevice(view.deviceId, false, false)) {
      gone();
      return;
    }
    const top = this.tree.selected().topLevel();
    if (!form) return;
    // The task opens once this page has asked for the controller's lock.
    if (top) {
      clearTimeout(this.lockTimer);
      await this.takeLock(top, null);
    }
    const device = this.tree.selected();
    if (!device || device.id !== view.deviceId) {
      // Gone meanwhile, or the user chose another device.
      if (!this.byId.has(view.deviceId)) gone();
      return;
    }
    const section = $('details').querySelector(':scope > section.operations');
    try {
      if (this.reopenForm(device, section, { operation: form.operation, state: form.state, lost: form.lost, focus: null,
        seen: form.seen })) {
        this.holdForm(section, !top || this.locks.get(top.id) === 'OK', top);
      }
    } catch (e) {
      this.closeForm();
      section.querySelector('.operation-area').textContent = '';
      unreadable();
    }
  }

  // The state the page is in, said in the notice until it ends ('').
  notice(text, kind = 'error') {
    this.stateNotice = text ? { text, kind } : null;
    this.drawNotice();
  }

  // What happened, said in the notice until the administrator acts or
  // dismisses it (see `acted`).
  say(text, kind = 'info') {
    this.saidNotice = text ? { text, kind } : null;
    this.drawNotice();
  }

  // A state in force is said first; what happened shows again once it ends.
  drawNotice() {
    const shown = this.stateNotice || this.saidNotice;
    const box = $('notice');
    box.textContent = shown ? shown.text : '';
    box.className = 'notice ' + (shown ? shown.kind : 'info');
    box.hidden = !shown;
    $('notice-row').className = 'notice-row' + (shown ? ' ' + shown.kind : '');
    const dismiss = $('notice-dismiss');
    if (dismiss) dismiss.hidden = !shown || shown !== this.saidNotice;
  }

  // What a failed request says: the lost connection in the page's language.
  errorText(e) {
    if (!(e instanceof ConnectionError)) return String(e.message || e);
    return e.refused
      ? t('STR_CONNECTION_REFUSED', 'The Zavo engine was started again and does not admit this page yet.')
      : t('STR_CONNECTION_LOST', 'The connection to the Zavo engine was lost.');
  }

  // No answer from the engine: said, and asked again at every poll until it
  // answers.
  connectionLost(e) {
    this.lost = true;
    this.notice(this.errorText(e));
    this.redrawDetails();
    clearTimeout(this.pollTimer);
    this.pollTimer = setTimeout(() => this.poll(), POLL_MS);
  }

  // A poll due while a read is on its way or asked for is that read: its end
  // sets the next poll. Otherwise the page looks, and reads the tree when it
  // changed; while the connection is lost it reads the tree again.
  poll() {
    if (this.reading) return;
    if (this.lost) {
      this.refresh(true, null, true);
      return;
    }
    this.look(false).catch((e) => {
      if (e instanceof ConnectionError) this.connectionLost(e);
    }).finally(() => {
      if (!this.reading && !this.lost) this.schedulePoll();
    });
  }

  // Asks the engine whether the tree changed since the one shown, and who
  // holds the lock of the shown controller: a tree that changed is read, a
  // lock another session took is said, and one that came back is taken.
  async look(load) {
    const device = this.report.isShown() ? null : this.tree.selected();
    const top = device && $('details').dataset.deviceId === device.id ? device.topLevel() : null;
    const answer = await this.engine.look(this.mark, top && top.id, load);
    if (!answer) return;
    if (top && answer.lock !== null) this.lockHeard(top, answer.lock);
    if (answer.changed) await this.refresh(this.otherEngine(answer.mark), null, true);
  }

  // Whether a mark is another engine's than the tree shown: an engine
  // started again has read no more than the controllers, so they are read
  // again with the tree.
  otherEngine(mark) {
    const start = (m) => (typeof m === 'string' ? m.split('-')[0] : null);
    return !start(this.mark) || start(mark) !== start(this.mark);
  }

  // What the engine says of the lock of the controller shown, unasked.
  lockHeard(top, state) {
    // An answer to come about it says more.
    if (this.lockDue === top.id || this.lockAsks.get(top.id)) return;
    const known = this.locks.get(top.id);
    if (state === 'CL' && known === 'OK') {
      // Taken over by another session: the banner, and a form waits.
      this.setLock(top.id, 'CL');
      this.lockBack = null;
      const device = this.tree.selected();
      const shownTop = device && device.topLevel();
      if (shownTop && shownTop.id === top.id && !this.report.isShown()) this.showDetails(device);
      this.askOnceHeard(top);
    } else if (state !== 'CL' && known !== undefined && (known !== 'OK' || state === '')) {
      // Free, or ours while the page says otherwise: asked for.
      this.takeLock(top, null);
    }
  }

  // The page shows that another session holds the controller, as a look or
  // a preview said, neither of which tells the engine that the page knows:
  // the lock is asked for at once, and its refusal tells the engine, so
  // that the first write once the controller is back is not refused again
  // for that hold ("CH").
  askOnceHeard(top) {
    this.takeLock(top, null);
  }

  // Loads the whole tree again; with `reenumerate` the engine first reads
  // the controllers again (the tree request alone shows the tree as it is).
  // A form the user has open stays as it is. One read is on its way at a
  // time: those asked for meanwhile (a poll, Refresh, a write's) are one read
  // made after it, so that reads never pile up behind a slow engine and an
  // older tree is never drawn over a newer one. `pending`: the tree request
  // already sent (the page's first read only). A `poll` is the page's own
  // read: it shows as work under way but leaves Refresh to the user.
  refresh(reenumerate, pending = null, poll = false) {
    this.busy(+1, poll);
    if (!this.nextRead) this.nextRead = { reenumerate: false, pending: null, done: [] };
    const next = this.nextRead;
    next.reenumerate = next.reenumerate || reenumerate;
    if (pending) next.pending = pending;
    const read = new Promise((resolve) => next.done.push(resolve));
    if (!this.reading) this.readInTurn();
    return read.finally(() => this.busy(-1, poll));
  }

  async readInTurn() {
    this.reading = true;
    while (this.nextRead) {
      const { reenumerate, pending, done } = this.nextRead;
      this.nextRead = null;
      await this.read(reenumerate, pending);
      for (const resolve of done) resolve();
    }
    this.reading = false;
  }

  async read(reenumerate, pending) {
    try {
      let unchanged = false;
      if (reenumerate) {
        const read = () => this.engine.request('device.js', [
          ['GUI_NAME_INCLUDE_OPERATIONS', 'GUI_VALUE_FALSE'],
          ['GUI_NAME_DEPTH', '0'],
          ['GUI_NAME_INCLUDE_TREE_MARK', 'GUI_VALUE_TRUE'],
        ]);
        // An engine started again (while the connection was lost, or
        // between two requests) knows the page's session no more: it hands
        // out a new one, which reads again; the shown controller's lock,
        // which went with the session, is asked for again.
        let answer = await read();
        if (answer.status === 'SE') {
          answer = await read();
          this.locksLapsed();
        }
        // The controllers read again left the tree as the page shows it
        // (the mark moves with every change of what the tree shows): it is
        // not read again.
        const mark = answer.scope.g_treeMark;
        unchanged = !pending && answer.status === 'OK' && Boolean(this.root) && typeof mark === 'string' &&
          mark === this.mark;
      }
      const { status, root, mark } = unchanged ? { status: 'OK', root: this.root, mark: this.mark }
        : await (pending || this.engine.tree());
      if (this.lost) this.reconnected();
      this.setSessionStatus(status);
      if (status !== 'OK' || !root) {
        if (status === 'OK') this.notice(t('STR_LOADING', 'Loading...'), 'info');
        return;
      }
      this.notice('');
      this.root = root;
      this.byId = indexById(root);
      this.byVolume = indexByVolume(root);
      if (mark) this.mark = mark;
      walk(root, (d) => {
        if (!d.attrs.GUI_NAME_LABEL) d.fallbackLabel = fallbackLabel(d);
      });
      this.tree.setRoot(root);
      if (!document.body.dataset.treeShown) performance.mark('zavo-tree-shown');
      document.body.dataset.treeShown = String(Date.now());
      const gone = this.goneFromTree();
      if (gone) this.deviceGone(gone);
      const device = this.tree.selected();
      // The outcome of an operation that took its device away (and, with
      // the last logical drive, its array) stays with the device shown in
      // its place, whichever read finds it gone.
      if (device && this.lastResult && !this.byId.has(this.lastResult.deviceId)) {
        this.lastResult = { ...this.lastResult, deviceId: device.id };
      }
      if (device && !this.report.isShown()) this.showDetails(device);
      this.schedulePoll();
    } catch (e) {
      if (e instanceof ConnectionError) this.connectionLost(e);
      else this.notice(e instanceof ReplyError ? labelled(t('STR_ERROR', 'Error'), e.message) : String(e));
    }
  }

  // The engine answers again, perhaps a new one: the shown controller's
  // lock is asked for again. What the page knew of each lock stands until
  // its answer (a send that finds its lock gone takes it and tries once
  // more), so no task is drawn disabled without the page saying why.
  reconnected() {
    this.lost = false;
    this.notice('');
    const device = this.tree.selected();
    if (device && device.topLevel()) this.takeLock(device.topLevel(), null);
  }

  // The session's locks may be gone (its key ended, or the page was silent
  // too long): the shown controller's lock is asked for again, so that the
  // page holds it again or says whose it is now.
  locksLapsed() {
    if (this.lost) return;
    const device = this.tree.selected();
    if (device && device.topLevel()) this.takeLock(device.topLevel(), null);
  }

  // The device last shown in the pane as the tree just read no longer has
  // it: gone, or its id now names another logical drive (the volume the
  // form was opened on, or last shown, is not its volume). Null while it is
  // there, or when it went by this page's own write (its outcome says so).
  goneFromTree() {
    const before = this.shown;
    if (!before || this.report.isShown()) return null;
    const now = this.byId.get(before.id);
    const form = this.openForm && this.openForm.deviceId === before.id ? this.openForm : null;
    const volume = form ? form.seen : before.volume;
    // A volume not known on either side tells nothing.
    if (now && (!volume || !volumeOf(now) || volumeOf(now) === volume)) return null;
    if (this.lastResult && this.lastResult.deviceId === before.id && this.outcomeText(this.lastResult).ok) return null;
    return { ...before, operation: form ? form.operation : null };
  }

  // Says that the device the pane showed (and the form open on it) is no
  // longer there, and shows its nearest parent still there in its place.
  deviceGone(gone) {
    this.closeForm();
    const parent = gone.chain.find((id) => this.byId.has(id)) || this.root.id;
    this.tree.selectDevice(parent, false, false);
    const text = gone.operation
      ? format(t('STR_FORM_DEVICE_GONE', '<0device> is no longer present, so the form was closed; nothing of ' +
        '<1task> was done.'), gone.label, operationCaption(gone.operation))
      : format(t('STR_DEVICE_GONE', '<0device> is no longer present.'), gone.label);
    // It lasts as every such message does (see `acted`): a device that takes
    // the number later is another one.
    this.lastResult = { deviceId: parent, label: gone.label, operation: gone.operation, status: 'OK', attrs: {},
      error: text };
  }

  // Work under way shows in the header until every request has come back;
  // Refresh waits only for what the user asked for (a poll's read is no
  // reason to refuse the user's own).
  busy(step, poll = false) {
    this.pending = (this.pending || 0) + step;
    if (!poll) this.asked = (this.asked || 0) + step;
    const on = this.pending > 0;
    document.body.classList.toggle('busy', on);
    $('busy').hidden = !on;
    $('refresh').disabled = this.asked > 0;
  }

  // Progress updates by itself: while work runs on any device (the
  // engine's verdict) the tree is read again after a while.
  schedulePoll() {
    clearTimeout(this.pollTimer);
    let running = false;
    walk(this.root, (d) => {
      if (!running && workRuns(d)) running = true;
    });
    document.body.dataset.progress = running ? 'running' : 'idle';
    if (running) this.pollTimer = setTimeout(() => this.poll(), POLL_MS);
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
        return t('STR_ERROR_REMOTE_ACCESS', 'Another program manages the controllers of this server.');
      case 'SE':
        return t('STR_ERROR_SESSION_EXPIRED', 'Your session has expired.');
      case 'ID':
        return t('STR_ERROR_DEVICE_NOT_FOUND', 'The device is no longer present.');
      case 'EL':
        return t('STR_ERROR_EXTERNAL_CONTROLLER_LOCKED_TITLE', 'The controller is locked by another program.');
      case 'CL':
        return t('STR_LOCK_HELD_TITLE', 'Another session is working on this controller.');
      case HELD_MEANWHILE:
        return t('STR_LOCK_HELD_MEANWHILE_TITLE', 'Another session may have changed this controller since this ' +
          'page last worked on it: nothing of this task was done.');
      case 'DB':
        return t('STR_DIAG_GENERATING_REPORT', 'A report is being generated.');
      case 'NL':
        return t('STR_LOCK_NOT_TAKEN', 'This controller could not be locked for this session.');
      default:
        return status;
    }
  }

  // The title of a request on a device that was refused: a session that
  // ended is said with what became of the task, and a setting of the root
  // (which governs every controller) met by another session's work as that:
  // with `waits` ({ id, reason }) naming the device whose work it would
  // change, how, and when it may go ahead.
  refusalTitle(status, device = null, waits = null) {
    if (device && !device.parent && (status === 'CL' || status === 'EL')) {
      if (waits) return this.waitingText(waits);
      return t('STR_LOCK_HELD_ROOT_TITLE', 'Nothing was changed: another browser tab or window is working on these ' +
        'settings, or on a controller or storage system they apply to. Try again once that page is closed.');
    }
    // Taken from this page, rather than held elsewhere all along.
    const top = device && device.topLevel();
    if (status === 'CL' && top && this.taken.has(top.id)) {
      return t('STR_LOCK_TAKEN_TITLE', 'Another session has taken this controller over from this page.');
    }
    if (status !== 'SE') return this.statusTitle(status);
    return t('STR_SESSION_ENDED_TITLE', 'This page\'s session has ended: nothing of this task was sent.');
  }

  // Why a setting of the root waits for another session's device, and until when.
  waitingText(waits) {
    const held = this.byId.get(waits.id);
    const name = held ? held.label : waits.id;
    let why;
    if (waits.reason === 'keepsWrites') {
      why = rich(t('STR_ROOT_WRITE_KEEPS_WRITES', 'Nothing was changed: with this setting the writes to <0device> ' +
        'would be kept in this program instead of being sent to it, or those kept would be dropped, and another ' +
        'browser tab or window is working on it.'), name);
    } else if (waits.reason === 'changesOffers') {
      why = rich(t('STR_ROOT_WRITE_CHANGES_OFFERS', 'Nothing was changed: this setting would change what the ' +
        'tasks of <0device> offer and do, and another browser tab or window is working on it.'), name);
    } else {
      why = rich(t('STR_ROOT_WRITE_HIDES', 'Nothing was changed: this setting would take <0device> out of the ' +
        'tree or show it otherwise, and another browser tab or window is working on it.'), name);
    }
    const until = held && isStorageSystem(held)
      ? rich(t('STR_ROOT_WRITE_WAITS_STORAGE', 'It can be changed once that page is closed, when that page has ' +
        'not been heard from for <0minutes> minutes, or when it has not worked on the storage system for ' +
        '<1minutes> minutes.'), SILENCE_MINUTES, STORAGE_LEASE_MINUTES)
      : rich(t('STR_ROOT_WRITE_WAITS', 'It can be changed once that page is closed, or when that page has not ' +
        'been heard from for <0minutes> minutes.'), SILENCE_MINUTES);
    return rich('<0why> <1until>', why, until);
  }

  // The text that explains a refused request, below its title; `top` is the
  // top-level device it was about, or null.
  statusText(status, top) {
    switch (status) {
      case 'CL':
        if (top && isStorageSystem(top)) return format(t('STR_LOCK_HELD_STORAGE_TEXT', ''), SILENCE_MINUTES);
        return format(t('STR_LOCK_HELD_TEXT', ''), SILENCE_MINUTES);
      case 'SE':
        return top ? t('STR_SESSION_ENDED_TEXT', '') : '';
      case 'EL':
        return t('STR_ERROR_EXTERNAL_CONTROLLER_LOCKED', '');
      case HELD_MEANWHILE:
        return t('STR_LOCK_HELD_MEANWHILE_TEXT', 'The tree now shows the controller as it is.');
      case 'RA':
        return t('STR_ZAVO_ALREADY_RUNNING', '');
      default:
        return '';
    }
  }

  showSessionProblem(status) {
    const details = $('details');
    // No device is shown: nothing of this is kept for one.
    delete details.dataset.deviceId;
    delete details.dataset.lock;
    details.textContent = '';
    details.appendChild(this.lockBanner(status, null));
  }

  // What a refused request means and what the user can do about it.
  lockBanner(status, top) {
    const box = element('div', 'lock-banner');
    box.setAttribute('role', 'alert');
    box.dataset.status = status;
    const taken = top && status === 'CL' && this.taken.has(top.id);
    if (taken) box.dataset.taken = 'true';
    box.appendChild(element('p', 'lock-title', top ? this.refusalTitle(status, top) : this.statusTitle(status)));
    const body = element('div', 'lock-text');
    appendRichText(body, this.statusText(status, top));
    // The task open on the controller, and what becomes of it.
    const task = top && (taken || status === HELD_MEANWHILE) ? this.openTaskOf(top) : null;
    if (task) {
      const line = element('p', 'lock-form');
      line.textContent = taken
        ? format(t('STR_LOCK_TAKEN_FORM_WAITS', '<0task> waits as you filled it in: nothing of it was sent. It can ' +
          'be sent once this page has the controller again.'), operationCaption(task))
        : format(t('STR_LOCK_HELD_MEANWHILE_FORM', 'Check <0task> against it, then click OK to send it again.'),
          operationCaption(task));
      body.appendChild(line);
    }
    box.appendChild(body);
    const actions = element('div', 'lock-actions');
    if (top && status === 'CL' && !isStorageSystem(top)) {
      actions.appendChild(button(t('STR_LOCK_OVERRIDE', 'Override'), () => this.takeLock(top, 'override'), 'danger'));
    }
    if (!top) {
      actions.appendChild(button(t('STR_LOCK_RETRY', 'Retry'), () => this.refresh(false)));
    } else if (status !== HELD_MEANWHILE) {
      // Held meanwhile, the page holds the controller: the form is what the
      // user acts on.
      actions.appendChild(button(t('STR_LOCK_RETRY', 'Retry'), () => this.takeLock(top, 'retry')));
    }
    if (actions.children.length) box.appendChild(actions);
    return box;
  }

  // The operation of the form open on a device of the top-level device, or
  // null.
  openTaskOf(top) {
    const device = this.openForm && this.byId.get(this.openForm.deviceId);
    const its = device && device.topLevel();
    return its && its.id === top.id ? this.openForm.operation : null;
  }

  // While the shown controller's lock is held elsewhere it is asked for
  // again on each poll, so that the banner goes once the lock is free.
  watchLock(top) {
    if (this.lockPoll) return;
    this.lockPoll = setTimeout(() => {
      this.lockPoll = null;
      const device = this.tree.selected();
      const shown = device && device.topLevel();
      if (shown && shown.id === top.id && ['CL', 'EL', 'NL'].includes(this.locks.get(top.id))) {
        this.takeLock(top, null);
      }
    }, POLL_MS);
  }

  // What the engine answered about the lock of a top-level device. A lock
  // this page held that another session now holds was taken from it.
  setLock(id, state) {
    const before = this.locks.get(id);
    if (state === 'CL' && before === 'OK') this.taken.add(id);
    if (state === 'OK') this.taken.delete(id);
    if (state !== 'OK' && this.heldMeanwhile === id) this.heldMeanwhile = null;
    this.locks.set(id, state);
  }

  // A write (or its preview) on the device was refused because another
  // session held its controller since this page last did: the banner says
  // so while the page holds it, until the administrator acts, and the count
  // the engine gave goes with the page's next writes there.
  heardOfHandOver(device, handOver) {
    const top = device.topLevel();
    if (!top) return;
    if (typeof handOver === 'string' && /^\d+$/.test(handOver)) {
      this.handOvers.set(top.id, { key: this.engine.key, count: handOver });
    }
    this.heldMeanwhile = top.id;
  }

  // `byUser`: the administrator chose it (see `acted`); otherwise the page
  // shows it in place of a device that went, and only what the pane said
  // of the device before goes with it. `passing`: an arrow key moved the
  // selection on its way through the tree.
  select(device, byUser = true, passing = false) {
    this.closeForm();
    if (byUser) {
      this.acted();
    } else {
      this.lastResult = null;
      this.lockBack = null;
      this.heldMeanwhile = null;
    }
    const top = device.topLevel();
    this.lockDue = top ? top.id : null;
    this.showDetails(device);
    clearTimeout(this.lockTimer);
    // Working on a device needs its controller's lock: a device the user
    // chose asks at once, arrow keys moving through the tree only once they
    // rest, and a device the page shows in place of one that went once the
    // page is done with what it was drawing.
    if (top && byUser && !passing) this.takeLock(top, null);
    else if (top) this.lockTimer = setTimeout(() => this.takeLock(top, null), 150);
  }

  // Asks for the lock of a top-level device (a tree request naming it takes
  // it when it is free or already ours).
  async takeLock(top, option) {
    if (this.lockDue === top.id) this.lockDue = null;
    this.lockAsks.set(top.id, (this.lockAsks.get(top.id) || 0) + 1);
    this.markLock();
    try {
      const { status, scope } = await this.engine.request('device.js', [
        ['GUI_NAME_WORKING_DEVICE_ID', top.id],
        ['GUI_NAME_DEPTH', '0'],
        ['GUI_NAME_INCLUDE_TREE_MARK', 'GUI_VALUE_TRUE'],
        ...(option === 'override' ? [['GUI_VALUE_OVERRIDE_CONTROLLER_LOCK', '1']] : []),
        ...(option === 'retry' ? [['GUI_VALUE_RETRY_CONTROLLER_LOCK', '1']] : []),
      ]);
      // A request that may not run answers an empty text; with "OK" that
      // means the lock could not be taken (a storage system refused it).
      const allowed = scope.d1 !== null && typeof scope.d1 === 'object';
      const now = status === 'OK' && !allowed ? 'NL' : status;
      // Back from another session, which may have changed the controller: a
      // form held meanwhile is made again from what it has now, read first.
      const selected = this.tree.selected();
      const form = selected && selected.topLevel() && selected.topLevel().id === top.id &&
        $('details').querySelector(':scope > section.operations form.operation-form');
      const before = this.locks.get(top.id);
      // The tree another session changed meanwhile is read before the page
      // works on the controller.
      const changed = allowed && typeof scope.g_treeMark === 'string' && scope.g_treeMark !== this.mark;
      if (now === 'OK' && (changed || (LOCK_REFUSALS.includes(before) && form && form.isHeld()))) {
        await this.refresh(changed && this.otherEngine(scope.g_treeMark));
      }
      this.setLock(top.id, now);
      // Back by itself, not at the user's Retry or Override: the page says so.
      if (now === 'OK' && option === null && ['CL', 'EL', 'NL'].includes(before)) this.lockBack = top.id;
      if (now !== 'OK' && this.lockBack === top.id) this.lockBack = null;
      if (status === 'RA' || status === 'SE') this.setSessionStatus(status);
      if (status === 'ID') await this.refresh(false);
    } catch (e) {
      if (e instanceof ConnectionError) this.connectionLost(e);
      else this.say(String(e.message || e), 'error');
    }
    this.lockAsks.set(top.id, this.lockAsks.get(top.id) - 1);
    this.markLock();
    const device = this.tree.selected();
    const shownTop = device && device.topLevel();
    if (shownTop && shownTop.id === top.id && !this.report.isShown()) this.showDetails(device);
  }

  // The selected device's details drawn again as the page now stands.
  redrawDetails() {
    const device = this.tree.selected();
    if (device && !this.report.isShown() && $('details').dataset.deviceId === device.id) this.showDetails(device);
  }

  // The details of a device, section by section. While a form is open on
  // the same device its section stays in place (what the user typed and
  // where the focus is) and the others are rebuilt around it. A section
  // drawn again as it was stays the element it was, so that a poll or a
  // lock's answer never takes away the button the user is pressing.
  showDetails(device) {
    const details = $('details');
    const same = details.dataset.deviceId === device.id;
    let kept = this.openForm && this.openForm.deviceId === device.id && same
      ? details.querySelector(':scope > section.operations') : null;
    if (!kept) this.closeForm();
    let sections = [];
    sections.push(this.header(device));
    const top = device.topLevel();
    const lock = top ? this.locks.get(top.id) : 'OK';
    if (top && lock && lock !== 'OK') {
      sections.push(this.lockBanner(lock, top));
      this.watchLock(top);
    } else if (top && lock === 'OK' && this.heldMeanwhile === top.id) {
      sections.push(this.lockBanner(HELD_MEANWHILE, top));
    } else if (top && lock === 'OK' && this.lockBack === top.id) {
      const back = element('p', 'lock-back', t('STR_LOCK_BACK', 'The session that was working on this ' +
        'controller has let it go: this page may change it again.'));
      back.setAttribute('role', 'status');
      sections.push(back);
    }
    const messages = this.messages(device);
    if (messages) sections.push(messages);
    const progress = this.progress(device);
    if (progress) sections.push(progress);
    if (hasBayPicture(device)) {
      const picture = bayPicture(device, (id) => this.tree.selectDevice(id));
      if (picture) sections.push(picture);
    }
    // Nothing can be sent while the engine cannot be reached.
    const allowed = (top ? lock === 'OK' : true) && !this.lost;
    // A form held while the lock was elsewhere is made again from what the
    // device offers now, with what was entered.
    const held = kept && allowed ? this.heldForm(kept) : null;
    if (held) {
      kept = null;
      if (this.lastResult && LOCK_REFUSALS.includes(this.lastResult.status)) this.lastResult = null;
    }
    // Tasks wait for the answer to the controller's lock the first time
    // the page asks for it.
    const waiting = Boolean(top) && !lock && !this.lost ? top : null;
    const tasks = this.operations(device, allowed, waiting);
    if (kept) {
      this.keepTasks(kept, tasks);
      this.holdForm(kept, allowed, top);
    }
    const operations = kept || tasks;
    if (held) this.reopenForm(device, operations, held);
    if (operations) sections.push(operations);
    sections.push(this.properties(device));

    if (same) {
      const shown = Array.from(details.children);
      // A form made again is new, whatever it looks like.
      sections = sections.map((section) => section === kept || (held && section === operations) ? section
        : shown.find((old) => old.isEqualNode(section)) || section);
    }
    details.dataset.deviceId = device.id;
    const chain = [];
    for (let d = device.parent; d; d = d.parent) chain.push(d.id);
    this.shown = { id: device.id, volume: volumeOf(device), label: device.label, chain };
    this.markLock();
    details.setAttribute('aria-labelledby', 'device-title');
    placeChildren(details, sections);
    if (!same) details.scrollTop = 0;
    if (kept && kept.result && this.lastResult && this.lastResult.deviceId === device.id) {
      this.renderResult(kept.result, this.lastResult);
    }
  }

  // What the pane says of its controller's lock, for whoever waits on the
  // page: "asking" while an answer is to come, else the last answer.
  markLock() {
    const details = $('details');
    const device = this.tree.selected();
    const top = device && details.dataset.deviceId === device.id ? device.topLevel() : null;
    if (!top) {
      delete details.dataset.lock;
      return;
    }
    const lock = this.locks.get(top.id);
    details.dataset.lock = !lock || this.lockDue === top.id || this.lockAsks.get(top.id) ? 'asking' : lock;
  }

  header(device) {
    const header = element('div', 'details-header');
    header.appendChild(deviceIcon(device, 'large'));
    const titles = element('div', 'titles');
    const title = element('h2', 'device-label', device.label);
    title.id = 'device-title';
    titles.appendChild(title);
    const status = element('p', 'device-status severity-' + device.severity);
    status.appendChild(statusIcon(device, 'small'));
    status.appendChild(document.createTextNode(
      ' ' + labelled(t('GUI_NAME_STATUS_TYPE', 'Status'),
        t(device.gui('GUI_NAME_STATUS_TYPE') || 'GUI_VALUE_STATUS_TYPE_OK', 'OK'))));
    titles.appendChild(status);
    header.appendChild(titles);
    return header;
  }

  // The device a value names, or null: the one whose id it is, else the
  // logical drive whose volume identifier it is. Every choice of a form and
  // every property that holds such a value shows that device's name.
  deviceNamed(value) {
    return this.byId.get(value) || this.byVolume.get(value) || null;
  }

  // The name of the device a value names, or the value when it names none.
  labelOf(value) {
    const found = this.deviceNamed(value);
    return found ? found.label : value;
  }

  messages(device) {
    const messages = device.statusMessages;
    if (!messages.length) return null;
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
      // A message names the device it is about by its first placeholder.
      appendRichText(text, rich(t(m.messageId, m.messageId), this.labelOf(m.deviceId)));
      item.appendChild(text);
      const about = this.byId.get(m.deviceId);
      if (about && about !== device) {
        item.appendChild(button(about.label, () => this.tree.selectDevice(about.id), 'link'));
      }
      list.appendChild(item);
    }
    section.appendChild(list);
    return section;
  }

  progress(device) {
    const running = [];
    walk(device, (d) => {
      for (const p of progressOf(d)) running.push([d, p]);
    });
    if (!running.length) return null;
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
      row.appendChild(element('span', 'progress-value', p.percent !== null ? `${localNumber(p.percent)}%` : ''));
      section.appendChild(row);
    }
    return section;
  }

  // `waiting`: the top-level device whose lock the tasks wait for, or null.
  operations(device, allowed, waiting = null) {
    // Reads (a storage system's table of RAID levels, for one) inform the
    // pages; they are not tasks a user performs.
    const tasks = device.operations.filter((op) => !op.name.startsWith('OPERATION_READ_'));
    const held = this.heldBack(device);
    // A device that offers no task still shows the outcome kept for it: that
    // of a write whose device went, shown in its place.
    const kept = this.lastResult && this.lastResult.deviceId === device.id;
    if (!tasks.length && !held && !kept) return null;
    const section = element('section', 'operations');
    section.appendChild(element('h3', '', t('STR_AVAILABLE_TASKS', 'Tasks')));
    if (held) section.appendChild(held);
    // Why no task can be started while the engine cannot be reached.
    const unreachable = this.lost && tasks.length ? element('p', 'tasks-unreachable', t('STR_TASKS_ENGINE_UNREACHABLE',
      'The Zavo engine cannot be reached: tasks can be started again once it answers.')) : null;
    if (unreachable) {
      unreachable.id = 'tasks-unreachable';
      section.appendChild(unreachable);
    }
    // Why the tasks cannot be started yet, said beside them.
    const asking = waiting && tasks.length ? element('p', 'tasks-waiting', format(t('STR_TASKS_WAIT_FOR_LOCK',
      'Waiting to hear whether another session is working on <0device>: the tasks can be started once the answer ' +
      'is in.'), waiting.label)) : null;
    if (asking) {
      asking.id = 'tasks-waiting';
      section.appendChild(asking);
    }
    const why = unreachable || asking;
    const list = element('div', 'operation-list');
    const area = element('div', 'operation-area');
    for (const op of tasks) {
      // The button outlives reads that leave it as it was, also in a section
      // with a form open (keepTasks): the form starts from the device as
      // last read, in the section the button is in.
      const b = button(operationCaption(op.name), () => {
        const now = this.byId.get(device.id) || device;
        this.openOperation(now, now.operations.find((o) => o.name === op.name) || op,
          b.closest('section.operations').querySelector(':scope > .operation-area'));
      }, 'operation');
      b.dataset.operation = op.name;
      b.disabled = !allowed;
      if (why) b.setAttribute('aria-describedby', why.id);
      const hint = operationHint(op.name);
      if (hint) b.title = hint;
      list.appendChild(b);
    }
    section.append(list, area);
    const result = element('div', 'operation-result');
    result.id = 'operation-result';
    result.setAttribute('role', 'status');
    // What the box says lasts until the administrator acts or dismisses it.
    const dismiss = button(t('STR_DISMISS', 'Dismiss'), () => {
      this.lastResult = null;
      this.clearResult('');
      $('details').focus();
    }, 'result-dismiss');
    dismiss.hidden = true;
    const line = element('div', 'result-line');
    line.append(result, dismiss);
    if (kept) this.renderResult(result, this.lastResult);
    section.appendChild(line);
    section.result = result;
    return section;
  }

  // The line that says which array's transformation or which logical
  // drive's rebuild holds back some of the device's tasks; null when none
  // does. The engine names it (GUI_NAME_TASKS_HELD_BACK and _BY).
  heldBack(device) {
    const key = device.gui('GUI_NAME_TASKS_HELD_BACK');
    if (!key) return null;
    const id = device.gui('GUI_NAME_TASKS_HELD_BACK_BY');
    const holder = this.byId.get(id);
    return element('p', 'tasks-held-back', format(t(key, key), holder ? sentenceName(holder) : id));
  }

  // The section of an open form takes the tasks of `fresh` (the device's
  // section as read now, or null when it offers none) and the lines that say
  // why tasks wait; its form and result stay, and so does each task drawn as
  // before.
  keepTasks(section, fresh) {
    const list = section.querySelector(':scope > .operation-list');
    const shown = Array.from(list.children);
    const tasks = fresh ? Array.from(fresh.querySelectorAll(':scope > .operation-list > .operation')) : [];
    placeChildren(list, tasks.map((task) => shown.find((old) => old.isEqualNode(task)) || task));
    // The lines that say why tasks wait, in their order.
    let after = section.querySelector(':scope > h3');
    for (const kind of ['.tasks-held-back', '.tasks-unreachable', '.tasks-waiting']) {
      const line = section.querySelector(`:scope > ${kind}`);
      const now = fresh && fresh.querySelector(`:scope > ${kind}`);
      if (line && now && line.isEqualNode(now)) {
        after = line;
        continue;
      }
      if (line) line.remove();
      if (now) {
        after.after(now);
        after = now;
      }
    }
  }

  // `seen`: the volume the user opened the form on (a form opened again
  // keeps it), sent with its writes: a logical drive made since under the
  // same number is another drive, which the engine then refuses to touch.
  openOperation(device, op, area, focus = true, seen = volumeOf(device)) {
    this.openForm = { deviceId: device.id, operation: op.name, seen };
    area.textContent = '';
    const form = buildOperationForm(op, (args) => this.perform(device, op, args, seen), () => {
      this.closeForm();
      area.textContent = '';
    }, (value) => this.deviceNamed(value), device, (args) => this.plan(device, op, args, seen));
    area.appendChild(form);
    const first = form.querySelector('input, select, button');
    if (first && focus) first.focus();
    return form;
  }

  // What a held form holds ({ operation, state, lost, focus }), or null when
  // the section's form is not held.
  heldForm(section) {
    const form = section.querySelector('form.operation-form');
    if (!form || !form.isHeld()) return null;
    const field = form.contains(document.activeElement) && document.activeElement.closest('.form-field');
    return { operation: form.dataset.operation, state: form.state(), lost: form.lost(),
      focus: field ? field.dataset.attribute : null, seen: this.openForm ? this.openForm.seen : null };
  }

  // Opens a kept form again in a new operations section, with what was
  // entered; a task the device no longer offers is closed, saying so.
  // Answers the form, or null.
  reopenForm(device, section, kept) {
    const op = device.operations.find((o) => o.name === kept.operation);
    const area = section && section.querySelector('.operation-area');
    if (!op || !area) {
      this.closeForm();
      const text = format(t('STR_FORM_TASK_GONE', '<0task> is no longer offered here, so the form was closed; nothing ' +
        'of it was sent.'), operationCaption(kept.operation));
      this.lastResult = { deviceId: device.id, label: device.label, operation: kept.operation, status: 'OK', attrs: {},
        error: text };
      if (section) this.renderResult(section.result, this.lastResult);
      else this.say(text);
      return null;
    }
    const form = this.openOperation(device, op, area, false, kept.seen);
    form.restore(kept.state, kept.lost);
    // The field being typed in keeps the focus once the section is shown.
    const wrap = Array.from(form.querySelectorAll('.form-field')).find((w) => w.dataset.attribute === kept.focus);
    const field = wrap && wrap.querySelector('input, select');
    if (field) queueMicrotask(() => field.focus());
    return form;
  }

  closeForm() {
    this.openForm = null;
  }

  // The open form's section while this page does (not) hold the lock of
  // `top`, its controller: the tasks and the form's OK wait for it, what was
  // entered stays, and a refusal for the lock is forgotten once it is over.
  // A device without a controller (the root) waits for no lock: its refusal
  // stays until the form is sent again.
  holdForm(section, allowed, top) {
    for (const task of section.querySelectorAll('.operation-list .operation')) task.disabled = !allowed;
    const form = section.querySelector('form.operation-form');
    if (form) form.hold(!allowed);
    if (allowed && top && this.lastResult && LOCK_REFUSALS.includes(this.lastResult.status)) {
      this.lastResult = null;
      this.clearResult('');
    }
  }

  // What the engine would do with the operation, asked before anything is
  // sent (the form's `plan`): its plan (Engine.perform), or the text of why
  // there is no plan. Without a plan nothing is sent: a write sent then would go
  // unasked if the lock came back in between. Refused for the lock, the form
  // is held as a refused write holds it.
  async plan(device, op, args, seen) {
    // What an earlier operation ended with is not this one's answer.
    this.acted();
    this.busy(+1);
    try {
      const { status, result, plan, waits, handOver } = await this.send(device, op, args, seen, true);
      const refusal = status !== 'OK' ? status : !('ATTR_NAME_STATUS' in result) ? 'NL' : null;
      if (refusal) {
        // Refused for who may work on the device, not for what the form
        // says: the page answers as it answers the write refused so.
        const top = device.topLevel();
        if (top && LOCK_REFUSALS.includes(refusal)) {
          this.setLock(top.id, refusal);
          if (refusal === 'CL') this.askOnceHeard(top);
        }
        if (refusal === HELD_MEANWHILE) this.heardOfHandOver(device, handOver);
        await this.settle(device, { deviceId: device.id, label: device.label, operation: op.name, status: refusal,
          attrs: result, waits });
        return { answered: true };
      }
      const { ok, text } = this.outcomeText({ deviceId: device.id, label: device.label, operation: op.name, status,
        attrs: result });
      // A write of several steps plans no further than its first: what it
      // planned is said, and it is sent when confirmed.
      const steps = result.ATTR_NAME_OPERATION_FAILURE_REASON ===
        'ATTR_VALUE_OPERATION_FAILURE_REASON_PREVIEW_NOT_POSSIBLE';
      return ok || steps ? { plan: plan || [] } : { refused: text };
    } catch (e) {
      return { refused: this.errorText(e) };
    } finally {
      this.busy(-1);
    }
  }

  // The result box without an outcome, showing `text`.
  clearResult(text) {
    const box = $('operation-result');
    if (!box) return;
    box.className = 'operation-result';
    delete box.dataset.outcome;
    box.textContent = text;
    this.offerDismiss(box);
  }

  // A result box's Dismiss shows while the box holds an outcome.
  offerDismiss(box) {
    const dismiss = box.parentElement && box.parentElement.querySelector(':scope > .result-dismiss');
    if (dismiss) dismiss.hidden = !box.dataset.outcome;
  }

  // The engine's answer to the operation (its plan only, with `preview`).
  async send(device, op, args, seen, preview = false) {
    const top = device.topLevel();
    // What the engine last told this session of the controller's
    // hand-overs (read at each send: a lock taken below is no news of them).
    const told = () => {
      const last = top ? this.handOvers.get(top.id) : null;
      return last && last.key === this.engine.key ? last.count : undefined;
    };
    let answer = await this.engine.perform(device.id, op.name, args, preview, seen, told());
    if (answer.status === 'OK' && !('ATTR_NAME_STATUS' in answer.result) && top) {
      // Refused because this session does not hold the lock yet: take it
      // and try once more, unless the tree read meanwhile found the form's
      // device gone.
      await this.takeLock(top, 'retry');
      if (!this.openForm || this.openForm.deviceId !== device.id) return { status: 'ID', result: {}, plan: null };
      answer = await this.engine.perform(device.id, op.name, args, preview, seen, told());
    }
    return answer;
  }

  async perform(device, op, args, seen) {
    this.acted();
    this.clearResult(t('STR_SAVE_CHANGES_MSG', 'Saving Changes...'));
    this.busy(+1);
    let outcome;
    try {
      const { status, result: attrs, plan, waits, handOver } = await this.send(device, op, args, seen);
      const top = device.topLevel();
      // A device gone is no answer about the lock of the controller, nor
      // is a write refused while the page holds it.
      if (top && status !== 'ID' && status !== HELD_MEANWHILE) this.setLock(top.id, status);
      if (status === HELD_MEANWHILE) this.heardOfHandOver(device, handOver);
      // The write's own plan, said with the names the question gave its
      // devices (some go with the write).
      const named = new Map(this.byId);
      const volumes = new Map(this.byVolume);
      const said = planText(plan, { named: (id) => named.get(id) || volumes.get(id) || this.deviceNamed(id),
        operation: op.name, caption: operationCaption });
      outcome = { deviceId: device.id, label: device.label, operation: op.name, status, attrs, said, waits };
    } catch (e) {
      outcome = { deviceId: device.id, label: device.label, operation: op.name, status: 'OK', attrs: {},
        error: this.errorText(e) };
    } finally {
      this.busy(-1);
    }
    await this.settle(device, outcome);
  }

  // The engine's answer to an operation on `device`, said: in the result
  // box, with the tree read again.
  async settle(device, outcome) {
    if (outcome.status === 'ID') {
      await this.formDeviceGone(device);
      document.body.dataset.lastOperation = outcome.operation;
      return;
    }
    // Refused for the lock or for a session that ended, the form stays as it
    // was filled in, held until the lock is this page's again; refused for
    // another session's hold meanwhile, it stays to be sent again.
    if (!LOCK_REFUSALS.includes(outcome.status) && outcome.status !== HELD_MEANWHILE) this.closeForm();
    this.lastResult = outcome;
    // A session that ended may be an engine started again, which has read
    // no more than the controllers: they are read again, so that the device
    // and its form are still there.
    await this.refresh(outcome.status === 'SE');
    const box = $('operation-result');
    if (box && !box.dataset.outcome) this.renderResult(box, outcome);
    document.body.dataset.lastOperation = outcome.operation;
  }

  // The engine found the device of the open form gone (another session
  // deleted it, or its number went to another logical drive): the tree is
  // read afresh, which says so; said here when the read still shows it.
  async formDeviceGone(device) {
    // A read since has said so already.
    if (!this.openForm || this.openForm.deviceId !== device.id) return;
    this.lastResult = null;
    await this.refresh(false);
    if (!this.openForm || this.openForm.deviceId !== device.id) return;
    const chain = [];
    for (let d = device.parent; d; d = d.parent) chain.push(d.id);
    this.deviceGone({ id: device.id, label: device.label, chain, operation: this.openForm.operation });
    const shown = this.tree.selected();
    if (shown && !this.report.isShown()) this.showDetails(shown);
  }

  renderResult(box, outcome) {
    box.textContent = '';
    const { ok, text } = this.outcomeText(outcome);
    box.className = 'operation-result ' + (ok ? 'success' : 'failure');
    box.dataset.outcome = ok ? 'success' : 'failure';
    appendRichText(box, text);
    this.offerDismiss(box);
    // What the write changed, as its plan says (the same list as before OK).
    if (ok && outcome.said) box.appendChild(planElement(outcome.said, true));
  }

  // Whether an operation's outcome is a success, and the text that says so
  // or why not.
  outcomeText(outcome) {
    const { status, attrs } = outcome;
    let ok = false;
    let text;
    if (outcome.error) {
      text = outcome.error;
    } else if (status !== 'OK') {
      // Refused before it ran; the lock banner above says why and what the
      // user can do (the root has no lock of its own to wait for).
      text = this.refusalTitle(status, this.byId.get(outcome.deviceId), outcome.waits);
    } else if (attrs.ATTR_NAME_STATUS === 'ATTR_VALUE_STATUS_SUCCESS') {
      ok = true;
      text = t('STR_OPERATION_SUCCESS', t('OPERATION_SUCCESS', 'The operation completed successfully.'));
    } else {
      const reason = attrs.ATTR_NAME_OPERATION_FAILURE_REASON || attrs.ATTR_NAME_STATUS || '';
      // The reason's text is the catalogue's; the names beside it are text.
      const described = valueText(reason, 'ATTR_NAME_OPERATION_FAILURE_REASON');
      let description = described !== reason ? rich(described) : reason;
      const refused = attrs.ATTR_NAME_REFUSED_DEVICE;
      if (refused) {
        // The device the request named that the write cannot take (a drive
        // that failed since the form opened, say), by the name the tree shows.
        description = richLabelled(this.labelOf(refused), description);
      } else if (attrs.ATTR_NAME_ARGUMENT_NAME) {
        description = richLabelled(description, nameText(attrs.ATTR_NAME_ARGUMENT_NAME));
      }
      if (attrs.ATTR_NAME_OPERATION_FAILURE_REASON && attrs.ATTR_NAME_STATUS &&
          attrs.ATTR_NAME_STATUS !== 'ATTR_VALUE_STATUS_FAILURE') {
        description = richLabelled(valueText(attrs.ATTR_NAME_STATUS, 'ATTR_NAME_STATUS'), description);
      }
      text = rich(t('STR_OPERATION_FAILURE', 'The operation did not complete successfully.\n<0errorDesc>'),
        description, outcome.label || outcome.deviceId, operationCaption(outcome.operation),
        errorCodeText(attrs) || t('STR_NONE', 'None'));
    }
    return { ok, text };
  }

  // A property's shown value: with its unit where it has one, a device
  // named by its name, a value key by its text.
  propertyValue(key, value, device) {
    const withUnit = valueWithUnit(key, value, device);
    if (withUnit !== null) return withUnit;
    if (key === 'GUI_NAME_PREFERRED_PATH_ID' || key === 'GUI_NAME_STORAGE_ENCLOSURE') return this.labelOf(value);
    if (/^ATTR_NAME_BOOT_VOLUME_(PRIMARY|SECONDARY)$/.test(key)) {
      return /^0*$/.test(value) ? t('STR_NONE', 'None') : this.labelOf(value);
    }
    return valueText(value, key);
  }

  properties(device) {
    const section = element('section', 'properties');
    section.appendChild(element('h3', '', t('STR_DEVICE_INFO', 'Device Information')));
    const table = element('table', 'property-table');
    const body = element('tbody');
    for (const [key, value] of Object.entries(device.attrs)) {
      // The catalogue decides what is a property: a name whose text is empty
      // is hidden (texts.js, isHidden); every other name has a text.
      if (SHOWN_ELSEWHERE.test(key) || isHidden(key) || (value === '' && key.startsWith('GUI_'))) continue;
      if (isRepeated(key, device)) continue;
      const row = element('tr');
      row.dataset.key = key;
      row.appendChild(element('th', '', nameText(key)));
      if (GROUP_DRIVES.test(key)) row.appendChild(appendLines(element('td'), value));
      else row.appendChild(element('td', '', this.propertyValue(key, value, device)));
      body.appendChild(row);
    }
    table.appendChild(body);
    section.appendChild(table);
    return section;
  }
}

const app = new App();
window.zavoApp = app;
app.start();
