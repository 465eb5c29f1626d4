// The conversation with the engine: the three script requests, the session
// key every reply may hand out, and the session statuses.
//
// The session belongs to the tab: its key and the language it chose are kept
// in the tab's session storage, so a reload or a language switch goes on in
// the same session. Leaving the page tells the engine, which releases the
// session's locks unless the page comes back with the key soon (a reload).

import { decodeReply, interpret, splitStatus, ReplyError } from './replies.js';
import { REPLY_CLASSES } from './model.js';

// Characters the engine decodes from "%XX" (upper case only) in names and
// values. Everything else printable goes through as it is, except "&" and
// "%", which no escape the engine reads can carry.
const DECODED = new Set(' !"#()+,/:<=>@\\'.split(''));

export class EncodingError extends Error {}

// No answer from the engine: it cannot be reached or failed to answer, or
// (`refused`) quillon was started again and does not admit this page yet.
export class ConnectionError extends Error {
  constructor(refused) {
    super(refused ? 'refused' : 'lost');
    this.refused = refused;
  }
}

// fetch, with every way of getting no answer from the engine a ConnectionError.
async function reach(url, init) {
  let response;
  try {
    response = await fetch(url, init);
  } catch (e) {
    throw new ConnectionError(false);
  }
  if (response.status === 403) throw new ConnectionError(true);
  // quillon answers these when the engine's process is not there to answer
  // (it ended, or could not start); a 500 is the engine's own error.
  if (response.status >= 502 && response.status <= 504) throw new ConnectionError(false);
  return response;
}

// A refusal or failure the engine answered, with its own text where it gave
// one (in the page's language).
async function replyError(name, response) {
  let text = '';
  try {
    text = decodeReply(new Uint8Array(await response.arrayBuffer()), response.headers.get('Content-Type')).trim();
  } catch (e) {
    text = '';
  }
  return new ReplyError(text || `${name}: HTTP ${response.status}`);
}

const KEY_ITEM = 'zavo.sessionKey';
const LANGUAGE_ITEM = 'zavo.language';

// Session storage may be switched off: the page then works in memory only.
function storedItem(name) {
  try {
    return sessionStorage.getItem(name) || '';
  } catch (e) {
    return '';
  }
}

function storeItem(name, value) {
  try {
    sessionStorage.setItem(name, value);
  } catch (e) {
    // Kept in memory only.
  }
}

export function encodeFormText(text) {
  let out = '';
  for (const ch of String(text)) {
    const code = ch.codePointAt(0);
    if (ch === '&' || ch === '%' || code < 0x20 || code > 0x7e) {
      throw new EncodingError(ch);
    }
    out += DECODED.has(ch) ? '%' + code.toString(16).toUpperCase().padStart(2, '0') : ch;
  }
  return out;
}

// Whether a text can be sent as a value.
export function isSendable(text) {
  try {
    encodeFormText(text);
    return true;
  } catch (e) {
    return false;
  }
}

// The fields of a plan's effect, each a string.
const PLAN_FIELDS = ['kind', 'device', 'other', 'attribute', 'before', 'after', 'type', 'name', 'label', 'operation',
  'reason', 'blocks'];

// The plan of an "action.js" answer (see Engine.perform), or null when it
// has none.
export function planOf(d1) {
  const list = d1 && typeof d1 === 'object' ? d1.plan : null;
  if (!list || typeof list !== 'object') return null;
  return Object.keys(list).filter((i) => /^\d+$/.test(i)).sort((a, b) => a - b).map((i) => {
    const entry = list[i] && typeof list[i] === 'object' ? list[i] : {};
    const effect = Object.fromEntries(PLAN_FIELDS.map((f) => [f, typeof entry[f] === 'string' ? entry[f] : '']));
    effect.data = entry.data === 'true';
    return effect;
  });
}

export class Engine {
  constructor(language) {
    this.language = language;
    this.sessionKey = storedItem(KEY_ITEM);
    this.base = new URL('./', document.baseURI);
    // The page's first request says that it loaded: only that keeps the
    // locks this tab held when it left (requests sent before it left may
    // still arrive after it).
    this.loading = true;
    // When the page last sent a request (the engine's measure of its silence).
    this.lastSent = Date.now();
    this.watch = { failed: () => {}, lapsed: () => {}, look: async () => {}, silenceMs: Infinity };
    window.addEventListener('pagehide', () => this.leave());
    // A page the browser kept and shows again says it is back.
    window.addEventListener('pageshow', (e) => {
      if (!e.persisted || !this.key) return;
      this.loading = true;
      this.watch.look(true).catch(() => {});
    });
  }

  get key() {
    return this.sessionKey;
  }

  set key(value) {
    this.sessionKey = value;
    storeItem(KEY_ITEM, value);
  }

  // The language this tab chose, or '' when it chose none.
  chosenLanguage() {
    return storedItem(LANGUAGE_ITEM);
  }

  chooseLanguage(code) {
    storeItem(LANGUAGE_ITEM, code);
  }

  // Tells the engine that the page goes away; sent also while the page
  // unloads.
  leave() {
    if (!this.key) return;
    const url = new URL('sessionexit.js', this.base);
    const body = new Blob(['ZAVO_USER_SESSION_KEY=' + encodeFormText(this.key)],
      { type: 'application/x-www-form-urlencoded' });
    if (navigator.sendBeacon && navigator.sendBeacon(url, body)) return;
    fetch(url, { method: 'POST', body, keepalive: true, cache: 'no-store', credentials: 'same-origin' })
      .catch(() => {});
  }

  // Speaks up for the session every `periodMs` while the page is open, so
  // that the engine keeps its locks for it (it lets a lock go to another
  // session once the page holding it has been silent for `silenceMs`) and
  // the page learns soon when the engine is gone: `failed` gets the error of
  // a request that came back without an answer. Each time the page's `look`
  // (a request through `look` below) speaks for it. `lapsed` is told when the
  // session's locks may be gone: the engine no longer knew its key (the
  // session ended, or the engine was started again and handed out a new
  // one), or the page had been silent for nearly `silenceMs` (its computer
  // slept, or the browser froze the tab).
  keepAlive(periodMs, silenceMs, { failed, lapsed, look }) {
    clearTimeout(this.keepAliveTimer);
    // Within a period of the limit: the page's clock and the engine's may
    // count the silence a little differently.
    this.watch = { failed, lapsed, look, silenceMs: silenceMs - periodMs };
    const beat = () => {
      this.keepAliveTimer = setTimeout(beat, periodMs);
      if (this.key) look(false).catch(failed);
    };
    this.keepAliveTimer = setTimeout(beat, periodMs);
  }

  // The page's look: whether the tree changed since the one the page shows
  // (its `mark`), after the engine caught up with what the controllers did
  // by themselves, and who holds the lock of the top-level device `lockOf`
  // (null: none asked). It takes no lock, costs the engine little while
  // nothing changed, and is the page's load only with `load`. Answers
  // { changed, mark, lock } (lock: 'OK' this session, 'CL' another, ''
  // nobody, null not asked), or null when the session lapsed or the request
  // was refused. A mark is "<start>-<number>": the part before the hyphen
  // names the engine's start.
  async look(mark, lockOf, load) {
    const silent = Date.now() - this.lastSent >= this.watch.silenceMs;
    const items = [['GUI_NAME_TREE_MARK', mark || ''], ...(lockOf ? [['GUI_NAME_LOCK_STATE_OF', lockOf]] : [])];
    const { status, scope } = await this.request('device.js', items, 'GET', { load });
    if (status === 'SE' || silent) {
      this.watch.lapsed();
      return null;
    }
    if (status !== 'OK') return null;
    return {
      changed: scope.g_treeChanged !== '0',
      mark: typeof scope.g_treeMark === 'string' ? scope.g_treeMark : null,
      lock: lockOf && typeof scope.g_lockState === 'string' ? scope.g_lockState : null,
    };
  }

  // One request. `items` are [name, value] or [name, value, kind]; values are
  // encoded here. Returns { status, scope }. Unless `load` is false, the
  // first request since the page (re)loaded says so.
  async request(name, items, method = 'GET', { load = true } = {}) {
    const { status, body } = await this.exchange(name, items, method, load);
    const scope = Object.create(null);
    const started = performance.now();
    interpret(body, scope, REPLY_CLASSES);
    performance.measure('zavo-read-' + name, { start: started, end: performance.now() });
    if (typeof scope.g_userSessionKey === 'string' && scope.g_userSessionKey) this.key = scope.g_userSessionKey;
    return { status: status || 'OK', scope };
  }

  // A page the engine answers behind a session status (the finished
  // report, "pellam.htm"), read as every reply is: { status, text }, the
  // text without the status.
  async document(name) {
    const { status, body } = await this.exchange(name, [], 'GET', true);
    return { status: status || 'OK', text: body };
  }

  // Sends a request and answers its reply decoded in its charset, split
  // into the session status (null without one) and the rest.
  async exchange(name, items, method, load) {
    const parts = [['ZAVO_LANG', this.language], ['ZAVO_USER_SESSION_KEY', this.key], ...items];
    if (this.loading && load) {
      parts.push(['ZAVO_PAGE_LOAD', '1']);
      this.loading = false;
    }
    const query = parts.map((p) => p.map(encodeFormText).join('=')).join('&');
    const url = new URL(name, this.base);
    const init = { method, cache: 'no-store', credentials: 'same-origin' };
    if (method === 'POST') {
      init.body = query;
      init.headers = { 'Content-Type': 'application/x-www-form-urlencoded' };
    } else {
      url.search = query;
    }
    this.lastSent = Date.now();
    const response = await reach(url, init);
    if (!response.ok) throw await replyError(name, response);
    const text = decodeReply(new Uint8Array(await response.arrayBuffer()), response.headers.get('Content-Type'));
    return splitStatus(text);
  }

  // The string table of the page's language, as the text of its script.
  async texts() {
    const url = new URL('strings.js', this.base);
    url.search = 'ZAVO_LANG=' + encodeFormText(this.language);
    const response = await fetch(url, { cache: 'no-store' });
    if (!response.ok) throw new ReplyError(`strings.js: HTTP ${response.status}`);
    return decodeReply(new Uint8Array(await response.arrayBuffer()), response.headers.get('Content-Type'));
  }

  // The whole device tree as the engine has it (no controller is read),
  // with its mark (see look).
  async tree() {
    const { status, scope } = await this.request('device.js', [['GUI_NAME_INCLUDE_TREE_MARK', 'GUI_VALUE_TRUE']]);
    const root = scope.d1 && typeof scope.d1 === 'object' ? scope.d1 : null;
    return { status, root, mark: typeof scope.g_treeMark === 'string' ? scope.g_treeMark : null };
  }

  // Performs one operation; arguments are [attribute name, value, kind].
  // With `preview` the engine only plans it and sends nothing. A write that
  // went ahead (or, previewed, would) answers in `plan` its plan: every
  // effect it has that the form did not type, in the order it sends them,
  // the same in the preview and in the write's answer (null when the answer
  // has none: a refusal, or no write). Each effect is an object of strings
  // (web/handlers/OpHandler.h gives their meaning):
  //   { kind, device, other, attribute, before, after, type, name, label,
  //     operation, reason, blocks, data }
  // kind: 'change' (device's attribute from before to after), 'role'
  // (drive device's role in array other from before to after, '' none),
  // 'comes' (a device of type below device, named by the catalogue key
  // name with label as <0id>; later effects name it '#N', the N-th that
  // comes), 'goes' (device goes, its data with it when data is true),
  // 'erases' (device's data is destroyed), 'relaid' (logical drive
  // device's data laid out again), 'absorbs' (device keeps its data,
  // mirrored onto the drives of other, whose data is lost), 'unused'
  // (blocks of drive device unused in array other), 'heldBack' (operation
  // held back on device for reason), 'ask' (the question reason, a
  // catalogue key, asked before OK), 'note' (the catalogue key reason said
  // of device; with attribute, of a setting the tree does not show, going
  // from before to after). A field an effect does not use is ''; data is a
  // boolean.
  // With `volume` (the volume
  // identifier the device was seen with) the engine acts only while the
  // device is still that volume, and answers 'ID' when it is not. A write
  // on the root that another session's work holds back ('CL') names in
  // `waits` the device it waits for and why ({ id, reason }: 'hides',
  // 'keepsWrites' or 'changesOffers'); it is null otherwise. A write (or
  // its preview) refused because another session held the device's
  // controller since this session last did ('CH') answers in `handOver` the
  // count that, given as `handOver` with a later write, says the page has
  // shown the controller as it is since: that write goes ahead unless yet
  // another session held the controller meanwhile.
  async perform(deviceId, operation, args, preview = false, volume = undefined, handOver = undefined) {
    const items = [
      ...(handOver ? [['GUI_VALUE_CONTROLLER_LOCK_HAND_OVER', handOver]] : []),
      ['GUI_NAME_WORKING_DEVICE_ID', deviceId, 'GUI_VALUE_OP_TYPE_SET'],
      ...(volume ? [['GUI_NAME_WORKING_DEVICE_VOLUME_ID', volume, 'GUI_VALUE_OP_TYPE_SET']] : []),
      ['GUI_NAME', operation, 'GUI_VALUE_OP_TYPE_SET'],
      ...(preview ? [['GUI_NAME_PREVIEW', 'GUI_VALUE_TRUE', 'GUI_VALUE_OP_TYPE_SET']] : []),
      ...args,
    ];
    const { status, scope } = await this.request('action.js', items, 'POST');
    const d1 = scope.d1;
    const result = Object.create(null);
    if (d1 && typeof d1 === 'object' && d1.opReturnAttributes) Object.assign(result, d1.opReturnAttributes);
    const waits = d1 && typeof d1 === 'object' && typeof d1.waitsFor === 'string'
      ? { id: d1.waitsFor, reason: String(d1.waitReason) } : null;
    const plan = planOf(d1);
    const handOverTold = d1 && typeof d1 === 'object' && typeof d1.handOver === 'string' ? d1.handOver : null;
    return { status, result, waits, plan, handOver: handOverTold };
  }

  // The interface settings the engine keeps for the process: name=value pairs.
  async readSettings() {
    const { scope } = await this.request('persist.js', [['OP', 'Read']]);
    const settings = Object.create(null);
    const text = typeof scope.d1 === 'string' ? scope.d1 : '';
    for (const item of text.split(';')) {
      const at = item.indexOf('=');
      if (at > 0) settings[decodeURIComponent(item.substring(0, at))] = decodeURIComponent(item.substring(at + 1));
    }
    return settings;
  }

  async writeSettings(settings) {
    // Stored as sent and handed back raw, so these use the browser's own
    // encoding, which never contains "&", ";" or "=".
    const items = Object.entries(settings).map(([k, v]) => [encodeURIComponent(k), encodeURIComponent(v)]);
    const query = [['OP', 'Write'], ['ZAVO_USER_SESSION_KEY', this.key], ...items].map((p) => p.join('=')).join('&');
    const response = await fetch(new URL('persist.js', this.base), {
      method: 'POST',
      cache: 'no-store',
      body: query,
      headers: { 'Content-Type': 'application/x-www-form-urlencoded; charset=UTF-8' },
    });
    return response.ok;
  }
}
