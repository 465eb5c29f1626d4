// Starts quillon with the engine and the pages on a free loopback port over
// a simulated estate, and Debian's Chromium driven by playwright-core.
//
// Environment (set by CTest, or by the make targets):
//   QUILLON_PROGRAM   the quillon program
//   ZAVOCORE_LIBRARY  libzavocore.so
//   ZAVO_WEB_ROOT     the web root (web/html)
//   ZAVO_SCENARIOS    the simulator's scenario folder
//   CHROMIUM          the browser (default /usr/bin/chromium)
//   CLOCKED_ENGINE_LIBRARY  the engine on a clock the test moves

import { spawn } from 'node:child_process';
import { before, after } from 'node:test';
import { mkdtempSync, rmSync, writeFileSync, readFileSync, mkdirSync, readdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';

// playwright-core is CommonJS: imported as a module, Node's loader first
// scans its 7 MB of bundled sources for the names they export, a quarter of
// the processor time it takes to load; required, it is only compiled.
const { chromium, errors } = createRequire(import.meta.url)('playwright-core');

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set`);
  return value;
}

export function scenarioPath(name) {
  return path.join(required('ZAVO_SCENARIOS'), name + '.json');
}

// A scenario file made from a named one with `change` applied to its JSON.
export function derivedScenario(dir, name, change) {
  const data = JSON.parse(readFileSync(scenarioPath(name), 'utf8'));
  change(data);
  const file = path.join(dir, 'scenario-' + name + '-' + Math.random().toString(36).slice(2) + '.json');
  writeFileSync(file, JSON.stringify(data));
  return file;
}

// A scenario that a server makes from a named one as it first starts, with
// `change` applied to its JSON, in its own folder.
export function derived(name, change = () => {}) {
  return (dir) => derivedScenario(dir, name, change);
}

export class Server {
  // `scenario`: a scenario file, or one `derived` from another.
  // `options.state`: a file where the simulated estate keeps its state after
  // every change (none by default; `true`: one in the server's own folder,
  // `server.state`). `options.clocked`: the engine's clock stands still but
  // for `pass()`.
  constructor(scenario, options = {}) {
    this.scenario = scenario;
    this.clocked = Boolean(options.clocked);
    this.dir = mkdtempSync(path.join(tmpdir(), 'zavo-pages-'));
    this.state = options.state === true ? path.join(this.dir, 'state.json') : options.state || null;
    this.output = '';
  }

  // Starts quillon; again after `halt()` on the same port, with a new key
  // as at every start (`url()` gives the new address).
  async start() {
    if (typeof this.scenario === 'function') this.scenario = this.scenario(this.dir);
    const runtime = path.join(this.dir, 'run');
    mkdirSync(runtime, { recursive: true, mode: 0o700 });
    const config = path.join(this.dir, 'quillon.conf');
    writeFileSync(config, [
      '[Apps\\Zavotek]',
      `Module = ${path.resolve(required(this.clocked ? 'CLOCKED_ENGINE_LIBRARY' : 'ZAVOCORE_LIBRARY'))}`,
      `Entry = ${this.clocked ? 'ClockedEngineProc' : 'QuillonExtensionProc'}`,
      `UrlBase = ${path.resolve(required('ZAVO_WEB_ROOT'))}`,
      '',
    ].join('\n'));
    const env = {
      ...process.env,
      ZAVO_RUNTIME_DIR: runtime,
      SELKSIM_SCENARIO: this.scenario,
      // The engine lives until the process is stopped; its leaks at a
      // signal are not this test's subject.
      ASAN_OPTIONS: 'detect_leaks=0',
    };
    delete env.SELKSIM_STATE;
    if (this.state) env.SELKSIM_STATE = this.state;
    this.process = spawn(required('QUILLON_PROGRAM'), ['--config', config, '--port', String(this.port || 0)], {
      env,
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    this.process.stderr.on('data', (d) => { this.output += d; });
    // The address quillon prints holds the key that lets a browser in.
    const [base, key] = await new Promise((resolve, reject) => {
      let out = '';
      this.process.stdout.on('data', (d) => {
        out += d;
        this.output += d;
        const m = /serving (http:\/\/127\.0\.0\.1:\d+\/Zavotek\/)\?quillon-key=([0-9a-f]+)\n/.exec(out);
        if (m) resolve([m[1], m[2]]);
      });
      this.process.on('exit', (code) => reject(new Error(`quillon ended (${code}): ${this.output}`)));
    });
    this.base = base;
    this.key = key;
    this.port = Number(new URL(base).port);
    return this;
  }

  // The processes quillon runs the engine in (one per extension), by id.
  extensionProcesses() {
    const tasks = `/proc/${this.process.pid}/task`;
    return readdirSync(tasks).flatMap((task) =>
      readFileSync(path.join(tasks, task, 'children'), 'utf8').split(' ').filter(Boolean).map(Number));
  }

  // Ends the processes quillon runs the engine in (SIGKILL) while no
  // request runs, and waits until each has ended (quillon collects it only
  // when a request finds it gone). Answers their ids.
  async killExtensionProcesses() {
    const pids = this.extensionProcesses();
    for (const pid of pids) process.kill(pid, 'SIGKILL');
    // Ended: its first thread a zombie and no other thread left. The first
    // thread shows as a zombie while the others still end; until they have,
    // quillon cannot collect the process, and hands the next request to it
    // as to a living one, which then meets its end.
    const ended = (pid) => {
      try {
        const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
        const state = stat.substring(stat.lastIndexOf(')') + 2, stat.lastIndexOf(')') + 3);
        return /^[ZX]$/.test(state) && readdirSync(`/proc/${pid}/task`).length <= 1;
      } catch (e) {
        return true;
      }
    };
    for (const pid of pids) {
      while (!ended(pid)) await new Promise((resolve) => setTimeout(resolve, 5));
    }
    return pids;
  }

  // A page's address as the user opens it, with the key of the printed
  // address: quillon gives the browser its cookie and goes on to the page
  // without the key. `base + page` is the page's own address.
  url(page = 'index.htm') {
    return this.base + page + (page.includes('?') ? '&' : '?') + 'quillon-key=' + this.key;
  }

  // Moves the clocked engine's time on, asked with the cookie of a browser
  // context that opened the server's address.
  async pass(context, milliseconds) {
    const response = await context.request.get(this.base + 'test-clock?advance=' + milliseconds);
    if (!response.ok()) throw new Error(`the engine's clock did not move: ${response.status()}`);
  }

  // Stops quillon and keeps its files, so that it can start again.
  async halt() {
    if (this.process && this.process.exitCode === null) {
      const ended = new Promise((resolve) => this.process.on('exit', resolve));
      this.process.kill('SIGTERM');
      await ended;
    }
  }

  async stop() {
    await this.halt();
    rmSync(this.dir, { recursive: true, force: true });
  }
}

// The server of the tests of the describe (or file) this is called in:
// started before them, stopped after them.
export function served(scenario, options = {}) {
  const server = new Server(scenario, options);
  before(() => server.start());
  after(() => server.stop());
  return server;
}

// Each browser context is a window of its own, and Chromium preloads the
// address bar's suggestion lists of each window as pages of their own: a
// renderer per context that took more processor time than the page under
// test. The pages never use the address bar. Chromium also starts a spare
// renderer ahead of the next page, for the context it last used; a page of
// another context cannot take it, and most pages of the tests open in a
// context of their own: three files started 47 renderers with it, 25 without.
const UNUSED_FEATURES = ['WebUIOmniboxPopup', 'WebUIOmniboxAimPopup', 'SpareRendererForSitePerProcess'];
// Chromium keeps the last --disable-features it is given, and
// playwright-core gives its own before ours: ours repeats them (those of
// playwright-core 1.65.1), and a launch checks that it still does.
const PLAYWRIGHT_DISABLED_FEATURES = [
  'AvoidUnnecessaryBeforeUnloadCheckSync', 'DestroyProfileOnBrowserClose', 'HttpsUpgrades',
  'HttpsFirstBalancedModeAutoEnable', 'LensOverlay', 'MediaRouter', 'PaintHolding', 'ThirdPartyStoragePartitioning',
  'AvoidCorsURLLoaderRestartOnRedirect', 'TcpPortRandomizationWin', 'OptimizationHints', 'NetworkTimeServiceQuerying',
  'AimEnabled', 'PreconnectToSearch', 'msForceBrowserSignIn', 'msEdgeUpdateLaunchServicesPreferredVersion',
];
const BROWSER_OPTIONS = {
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  args: [
    '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync',
    '--disable-features=' + [...PLAYWRIGHT_DISABLED_FEATURES, ...UNUSED_FEATURES].join(','),
  ],
};

// Fails when the browsers this process started were given features to
// leave off that the harness's own list would drop.
function checkDisabledFeatures() {
  for (const pid of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    let args;
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      if (Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]) !== process.pid) continue;
      args = readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0');
    } catch {
      continue;  // gone meanwhile
    }
    if (args[0] !== BROWSER_OPTIONS.executablePath && !args[0].endsWith('/chromium')) continue;
    const given = args.filter((a) => a.startsWith('--disable-features=')).map((a) => a.split('=')[1].split(','));
    const kept = new Set(given[given.length - 1]);
    const dropped = given.slice(0, -1).flat().filter((f) => !kept.has(f));
    if (dropped.length) {
      throw new Error(`playwright-core disables features the harness's list lacks: ${dropped.join(', ')} ` +
        '(add them to PLAYWRIGHT_DISABLED_FEATURES in tests/pages/harness.mjs)');
    }
  }
}

// A page's session leaves the engine, and the engine has taken it in. The
// page's own leave goes as a beacon while it unloads, which a context
// closed on a loaded machine can lose: its session would then hold its
// controllers for minutes, and a storage system's lock has no Override.
async function leave(page) {
  if (page.isClosed()) return;
  await page.evaluate(async () => {
    const engine = window.zavoApp && window.zavoApp.engine;
    if (!engine || !engine.key) return;
    await fetch(new URL('sessionexit.js', engine.base), {
      method: 'POST', body: new URLSearchParams({ ZAVO_USER_SESSION_KEY: engine.key }), credentials: 'same-origin',
    });
  }).catch(() => {});
}

// Every page of the browser's contexts waits as long as an answer of the
// engine may take, the pages a test opens by hand among them; a context a
// test closes leaves the engine first (a browser that ends as a crash would
// is `launchKillableBrowser`'s).
//
// Its contexts are a user's who asks for less motion (unless a test says
// otherwise): the pages' one animation, the busy indicator's spinner, turns
// while any read is on its way, which under the sanitizers is most of a
// test, and each turn is a frame drawn 60 times a second by the page's
// compositor and the display compositor in software (--disable-gpu): about
// an eighth of Chromium's processor time. The page's own rule for such a
// user keeps the spinner still; the indicator and its text show and go as
// before, and nothing a test checks moves.
function patient(browser) {
  const newContext = browser.newContext.bind(browser);
  browser.newContext = async (options) => {
    const context = await newContext({ reducedMotion: 'reduce', ...options });
    context.setDefaultTimeout(ENGINE_MS);
    const close = context.close.bind(context);
    context.close = async (closeOptions) => {
      await Promise.all(context.pages().map(leave));
      return close(closeOptions);
    };
    return context;
  };
  return browser;
}

export async function launchBrowser() {
  const browser = await chromium.launch(BROWSER_OPTIONS);
  try {
    checkDisabledFeatures();
  } catch (e) {
    await browser.close();
    throw e;
  }
  return patient(browser);
}

// The browser the tests of a file share, called at the top of the file:
// launched before them, closed after them. Its contexts are made as a
// browser's (`newContext`), or through `newPage` and `newUser`.
export function sharedBrowser() {
  const shared = { newContext: (options) => shared.launched.newContext(options) };
  before(async () => { shared.launched = await launchBrowser(); });
  after(() => shared.launched.close());
  return shared;
}

// A browser of its own process, which `kill()` ends as a crash or a
// shutdown would: its pages say nothing on their way out.
export async function launchKillableBrowser() {
  const server = await chromium.launchServer(BROWSER_OPTIONS);
  try {
    checkDisabledFeatures();
  } catch (e) {
    await server.close();
    throw e;
  }
  const browser = patient(await chromium.connect(server.wsEndpoint()));
  browser.kill = () => server.kill();
  return browser;
}

// A page that records what went wrong on it: script errors, console errors,
// failed requests and replies that were not found; and what it asked for
// (`requests`) and the writes it sent (`writes`, their bodies).
export async function watchedPage(context) {
  const page = await context.newPage();
  page.setDefaultTimeout(ENGINE_MS);
  // A wait on the page's state asks again every WAIT_POLL_MS, not at every
  // frame as playwright-core does by default: a frame asked for 60 times a
  // second is drawn by the page's and the display's compositors in software
  // (--disable-gpu) for as long as the wait lasts, most of a test under the
  // sanitizers (a second's wait took 0.13 s of Chromium's processor time,
  // against 0.02 asked every 100 ms, on a loaded machine).
  const waitForFunction = page.waitForFunction.bind(page);
  page.waitForFunction = (shown, arg, options = {}) => waitForFunction(shown, arg, { polling: WAIT_POLL_MS, ...options });
  // A tab closed as a user closes it (`runBeforeUnload`) is closed once the
  // page's own thread is free: Chromium (the shell and the full browser
  // alike) gives a closing page well under a second to run its unload
  // handlers and then ends it without them, so a page still busy with the
  // tree it had just read, on a loaded machine, never sent its leave, and
  // its session held its controller for the 5 minutes the engine waits for
  // a silent page. A closed tab's leave is what the tests check, not how
  // long a starved page takes to unload. The message goes as a task of its
  // own, behind whatever the page's thread is doing; a fake clock does not
  // hold it.
  const close = page.close.bind(page);
  page.close = async (options) => {
    if (options && options.runBeforeUnload && !page.isClosed()) {
      await page.evaluate(() => new Promise((resolve) => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => resolve();
        channel.port2.postMessage(null);
      })).catch(() => {});
    }
    return close(options);
  };
  page.problems = [];
  page.requests = [];
  page.on('pageerror', (e) => page.problems.push(`page error: ${e.message}`));
  page.on('console', (m) => {
    if (m.type() === 'error') page.problems.push(`console: ${m.text()}`);
  });
  // A request cancelled because the page went elsewhere (a language switch
  // leaves while images or a settings read are on their way) is no fault.
  page.on('requestfailed', (r) => {
    const failure = r.failure();
    if (!failure || failure.errorText !== 'net::ERR_ABORTED') {
      page.problems.push(`failed: ${r.url()} (${failure && failure.errorText})`);
    }
  });
  // The writes the page sends: an operation that is not only previewed.
  page.writes = [];
  page.on('request', (r) => {
    page.requests.push(r.url());
    const body = r.postData() || '';
    if (r.url().includes('action.js') && !body.includes('GUI_NAME_PREVIEW=')) page.writes.push(body);
  });
  page.on('response', (r) => {
    if (r.status() >= 400) page.problems.push(`${r.status()}: ${r.url()}`);
  });
  return page;
}

// A watched page in a browser context of its own (made with `options`):
// { context, page }. Closing the context ends both.
export async function newPage(browser, options = {}) {
  const context = await browser.newContext(options);
  return { context, page: await watchedPage(context) };
}

// Waits until the page has shown its tree as the engine read it again.
export async function treeShown(page) {
  await page.locator('body[data-tree-fresh] #tree [role=treeitem]').first().waitFor({ timeout: ENGINE_MS });
}

// Holds the page's looks (its keep-alive asking whether the tree or its
// controller's lock changed) from now until the answer it returns is
// called, then lets them go: what a test checks in between (say, what OK
// answers once another session took the lock) cannot be told the page
// first by a look that a slow machine lets fall in between.
export async function holdLooks(page) {
  const held = [];
  const isLook = (url) => url.pathname.endsWith('/device.js') && url.searchParams.has('GUI_NAME_TREE_MARK');
  const hold = (route) => { held.push(route); };
  await page.route(isLook, hold);
  return async () => {
    await page.unroute(isLook, hold);
    for (const route of held) await route.continue().catch(() => {});
  };
}

// How long an answer of the engine may take: it runs under the sanitizers
// beside other tests.
// Stops the time of a context's pages, a second ahead of where their clock
// stands (clock.install() first): from then on it moves only when the test
// says. The target is read from the pages' own clock, which may be ahead of
// this process's; a second that passes before the pause lands under load is
// read again.
export async function stopClock(context) {
  for (;;) {
    const times = await Promise.all(context.pages().map((page) => page.evaluate(() => Date.now())));
    try {
      await context.clock.pauseAt(Math.max(Date.now(), ...times) + 1000);
      return;
    } catch (error) {
      if (!/fast-forward to the past/.test(String(error && error.message))) throw error;
    }
  }
}

export const ENGINE_MS = 120000;

// How often a wait asks the page again whether what it waits for shows
// (watchedPage): soon enough that nothing a test does waits noticeably.
export const WAIT_POLL_MS = 100;

// How long the page may take to show what a click does by itself (a row
// marked selected, a branch or a form opened), with no request to the
// engine in between: a loaded machine still draws it within a few seconds,
// so a wait that runs out means the click was lost.
export const AT_ONCE_MS = 10000;

// What the main page shows, in a line: the row selected, the device in the
// pane, what it says of its controller's lock, its banner, tasks, form and
// result, the notice, whether it is busy.
export async function sight(page) {
  return page.evaluate(() => {
    const details = document.getElementById('details');
    const all = (selector) => (details ? Array.from(details.querySelectorAll(selector)) : []);
    const selected = document.querySelector('#tree [aria-selected=true]');
    const notice = document.getElementById('notice');
    return JSON.stringify({
      selected: selected ? selected.dataset.deviceId : null,
      details: details ? details.dataset.deviceId || null : null,
      lock: details ? details.dataset.lock || null : null,
      banner: all('.lock-banner').map((b) => b.dataset.status),
      tasks: all('.operation').map((b) => b.dataset.operation + (b.disabled ? ' (disabled)' : '')),
      form: all('form.operation-form').map((f) => f.dataset.operation),
      result: all('.operation-result').map((r) => r.textContent.trim()).filter(Boolean),
      notice: notice && !notice.hidden ? notice.textContent : '',
      busy: document.body.classList.contains('busy'),
    });
  });
}

// Waits until an element of `selector` shows, as `shows` does, answering
// nothing. A wait for an element whose handle the test does not use: the
// handle page.waitForSelector answers is made in the page's utility world,
// described, moved to the page's own and released, at about twice the
// processor time of the wait itself (5 against 10 ms over node and
// Chromium for an element already shown).
export async function appears(page, what, selector, timeout = AT_ONCE_MS) {
  await waited(page, what, timeout, () => page.locator(selector).first().waitFor({ timeout }));
}

// What `wait` answers; a wait that timed out fails naming `what` and what
// the page shows instead.
async function waited(page, what, timeout, wait) {
  try {
    return await wait();
  } catch (e) {
    if (!(e instanceof errors.TimeoutError)) throw e;
    throw new Error(`${what}: not shown within ${timeout / 1000} s; the page shows ${await sight(page)}`);
  }
}

// Waits for `shown` (a selector, answering its element, or a function run
// in the page with `arg`); what the page shows by itself after a click is
// waited for only AT_ONCE_MS (`timeout` for anything longer). When it does
// not show, fails naming `what` and what the page shows instead.
export async function shows(page, what, shown, arg, timeout = AT_ONCE_MS) {
  return waited(page, what, timeout, () => typeof shown === 'string'
    ? page.waitForSelector(shown, { timeout }) : page.waitForFunction(shown, arg, { timeout }));
}

// The simulated estate's state as last written (Server options.state).
export function readState(file) {
  return JSON.parse(readFileSync(file, 'utf8'));
}

// Changes a state file while no server uses it: what happens to the
// hardware between two starts (a drive that failed, for one).
export function changeState(file, change) {
  const data = readState(file);
  change(data);
  writeFileSync(file, JSON.stringify(data));
}

// A catalogue text as a pattern of the whole line it makes, each
// placeholder ("<0name>") standing for some text, which it captures.
export function rowPattern(text) {
  return new RegExp('^' + text.split(/<\d[^<>]*>/).map((part) => part.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'))
    .join('(.+)') + '$');
}

// The rows of a translated catalogue source (strings/translations/CODE.txt,
// UTF-8) as key -> text, hidden characters written by name resolved. A key
// found in more than one table keeps its first text.
export function catalogue(code) {
  const file = path.join(process.env.ZAVO_SOURCE_DIR, 'strings', 'translations', code + '.txt');
  const names = { nbsp: '\u00a0', tab: '\t', cr: '\r', sp: ' ', lb: '{', rb: '}' };
  const rows = new Map();
  let key = null;
  let lines = [];
  const finish = () => {
    if (key && !rows.has(key)) rows.set(key, lines.join('\n'));
    key = null;
    lines = [];
  };
  for (const line of readFileSync(file, 'utf8').split('\n')) {
    if (line.startsWith('#')) continue;
    if (line.startsWith('|')) {
      lines.push(line.substring(2).replace(/\{(nbsp|tab|cr|sp|lb|rb)\}/g, (whole, name) => names[name]));
      continue;
    }
    finish();
    const m = /^([A-Z][A-Z0-9_]*) \d+$/.exec(line.trim());
    if (m) key = m[1];
  }
  finish();
  return rows;
}

// The English rows of the catalogue (the four tables' sources,
// strings/English*Texts.cpp) as key -> text, the C escapes read.
export function englishCatalogue() {
  const dir = path.join(process.env.ZAVO_SOURCE_DIR, 'strings');
  const rows = new Map();
  for (const file of readdirSync(dir).filter((f) => /^English.*Texts\.cpp$/.test(f))) {
    const text = readFileSync(path.join(dir, file), 'latin1');
    for (const m of text.matchAll(/\{"[^"]+", "([A-Z][A-Z0-9_]*)",\s*"((?:[^"\\]|\\.)*)"/g)) {
      rows.set(m[1], m[2].replace(/\\(.)/g, (whole, c) => ({ n: '\n', r: '\r', t: '\t' })[c] ?? c));
    }
  }
  return rows;
}
