// The diagnostic report view: the controllers to report on, the start of a
// diagnostic or SSD wear report, its progress, cancel, the finished report
// and the download of its archive. One report runs per engine; the view
// keeps its state while the user looks at devices, and shows it again.

import { t, format } from './texts.js';
import { encodeFormText } from './engine.js';
import { element, button } from './dom.js';

// While a report runs its progress is asked for this often.
function reportPollMs() {
  return Number(new URLSearchParams(location.search).get('reportPoll')) || 1000;
}

// A start refused while no report runs met the end of the last one (or a
// job that could not start): it is sent again this many times, this long
// apart, before the view says it failed.
const BUSY_ASKS = 5;
const BUSY_PAUSE_MS = 400;

// `page`: the diagnostic report is the engine's reply, behind the session
// status every reply starts with; the wear report is a page of its own that
// reads its data from that reply.
const KINDS = {
  diagnostic: { request: 'beginPellamReport.js', reply: 'pellam.htm' },
  wear: { request: 'beginPellamSSDReport.js', page: 'MarrowWearGaugeReport.htm' },
};

// An empty page of the engine's folder that a report is written into.
const BLANK_PAGE = 'blank.htm';

function numberOf(value) {
  const n = Number(value);
  return Number.isFinite(n) ? n : 0;
}

// The progress a status reply gives: its statements fill d1, or (as the
// job writes them) plain variables.
export function progressOf(scope) {
  const from = scope.d1 && typeof scope.d1 === 'object' && 'isPellamReportDone' in scope.d1 ? scope.d1 : scope;
  const flag = (v) => v === true || v === 'true';
  return {
    known: 'isPellamReportDone' in from,
    done: flag(from.isPellamReportDone),
    cancelled: flag(from.isPellamReportCancelled),
    // The job ended without a report: there is nothing to show or save.
    failed: flag(from.isPellamReportFailed),
    topLevelDevices: numberOf(from.numTopLevelDevices),
    controllersProcessed: numberOf(from.numControllerDevicesProcessed),
    controllersTotal: numberOf(from.numControllerDevicesTotal),
    currentTopLevelDevice: typeof from.currentTopLevelDevice === 'string' ? from.currentTopLevelDevice : '',
    devicesProcessed: numberOf(from.numDevicesProcessed),
    devicesTotal: numberOf(from.numDevicesTotal),
    currentDevice: typeof from.currentDevice === 'string' ? from.currentDevice : '',
  };
}

// Whether a start's refusal says a report runs (rather than that the last
// one was still ending, or none could start).
function reportRuns(scope) {
  const d1 = scope.d1;
  return Boolean(d1) && typeof d1 === 'object' && (d1.isPellamReportRunning === true ||
    d1.isPellamReportRunning === 'true');
}

export class ReportView {
  // `app` gives the engine, the device tree and the status texts.
  constructor(app) {
    this.app = app;
    this.box = element('div', 'report-view');
    this.box.id = 'report-view';
    this.selected = null; // ids the user chose; null: every controller
    this.state = 'idle'; // idle, starting, running, done, failed
    this.kind = null;
    this.ids = []; // the controllers of the last report started, for Retry
    this.progress = null;
    this.message = '';
    this.retry = false; // the message asks for Retry
    this.timer = null;
    this.finishedAt = null;
    this.shown = null; // the progress elements of the running report
  }

  get engine() {
    return this.app.engine;
  }

  // The top-level devices a report can cover, in the tree's order.
  controllers() {
    const root = this.app.root;
    if (!root) return [];
    return root.children.filter((d) => d.topLevel() === d);
  }

  show(details) {
    details.textContent = '';
    delete details.dataset.deviceId;
    details.setAttribute('aria-labelledby', 'report-title');
    details.appendChild(this.box);
    this.render();
  }

  isShown() {
    return this.box.isConnected;
  }

  render() {
    const box = this.box;
    box.textContent = '';
    box.dataset.state = this.state;
    const title = element('h2', 'device-label', t('STR_DIAGNOSTICS', 'Diagnostics'));
    title.id = 'report-title';
    box.appendChild(title);
    if (this.state === 'idle' || this.state === 'failed') box.appendChild(this.choiceSection());
    if (this.message) {
      const note = element('p', 'report-message', this.message);
      note.setAttribute('role', 'alert');
      box.appendChild(note);
    }
    if (this.state === 'failed' && this.retry) {
      const retry = button(t('STR_LOCK_RETRY', 'Retry'), () => this.start(this.kind, this.ids), 'primary');
      retry.id = 'report-retry';
      box.appendChild(retry);
    }
    if (this.state === 'starting' || this.state === 'running') box.appendChild(this.progressSection());
    if (this.state === 'done') box.appendChild(this.resultSection());
  }

  choiceSection() {
    const section = element('section', 'report-choice');
    section.appendChild(element('h3', '', t('STR_DIAG_SELECT_DEVICE', 'Report Contents')));
    section.appendChild(element('p', 'hint', t('STR_DIAG_SELECT_DEVICE_DESC', '')));
    const list = element('div', 'form-choices report-controllers');
    const controllers = this.controllers();
    const chosen = () => Array.from(list.querySelectorAll('input:checked')).map((i) => i.value);
    const starts = [];
    const update = () => {
      const ids = chosen();
      this.selected = ids.length === controllers.length ? null : ids;
      for (const b of starts) b.disabled = ids.length === 0;
    };
    for (const device of controllers) {
      const label = element('label', 'report-controller');
      const box = element('input');
      box.type = 'checkbox';
      box.value = device.id;
      box.checked = this.selected === null || this.selected.includes(device.id);
      box.addEventListener('change', update);
      label.append(box, document.createTextNode(' ' + device.label));
      list.appendChild(label);
    }
    section.appendChild(list);
    const buttons = element('div', 'form-buttons');
    starts.push(button(t('STR_DIAGNOSE', 'Diagnose'), () => this.start('diagnostic', chosen()), 'primary'));
    starts.push(button(t('STR_GENERATE_MARROW_WEAR_GAUGE_REPORT', 'Generate Marrow Wear Gauge Report'),
      () => this.start('wear', chosen())));
    starts[0].id = 'report-start';
    starts[1].id = 'report-start-wear';
    buttons.append(...starts);
    section.appendChild(buttons);
    update();
    return section;
  }

  progressSection() {
    const section = element('section', 'progress report-progress');
    section.setAttribute('aria-live', 'polite');
    const heading = this.kind === 'wear'
      ? t('STR_DIAG_GENERATING_SSD_REPORT', 'Generating Marrow Wear Gauge Report')
      : t('STR_DIAG_GENERATING_REPORT', 'Generating Diagnostic Report');
    section.appendChild(element('h3', '', heading));
    const bar = document.createElement('progress');
    bar.id = 'report-progress';
    bar.setAttribute('aria-label', heading);
    const step = element('p', 'report-step');
    const device = element('p', 'report-device');
    const cancel = button(t('STR_CANCEL', 'Cancel'), () => this.cancel());
    cancel.id = 'report-cancel';
    section.append(bar, step, device, cancel);
    this.shown = { bar, step, device, cancel };
    this.updateProgress();
    return section;
  }

  // Changes the progress shown in place, so the cancel button keeps focus.
  updateProgress() {
    const { bar, step, device, cancel } = this.shown;
    const p = this.progress;
    // The job first reads the controllers again, counting the devices it
    // finds (none processed yet, their total growing), then collects them
    // one by one against the total it found.
    const collecting = p && p.devicesTotal > 0 && (p.devicesProcessed > 0 || p.currentDevice !== '');
    if (collecting) {
      bar.max = p.devicesTotal;
      bar.value = Math.min(p.devicesProcessed, p.devicesTotal);
      step.textContent = format(t('STR_DIAG_PROCESSING_DEVICE_SIMPLE', 'Processing device <0> of <1>...'),
        p.devicesProcessed, p.devicesTotal);
    } else {
      bar.removeAttribute('value');
      step.textContent = p && p.devicesTotal > 0
        ? format(t('STR_DIAG_SCANNING_SYSTEM_SIMPLE', 'Scanning System. Total Device Count: <0>'), p.devicesTotal)
        : t('STR_DIAG_SCANNING_SYSTEM', 'Scanning System...');
    }
    device.textContent = p && p.currentDevice
      ? format(t('STR_DIAG_CURRENT_PROGRESS_EXAMINING', 'Current Progress - Examining <0device>...'), p.currentDevice)
      : '';
    cancel.disabled = this.state !== 'running' || Boolean(p && p.cancelled);
  }

  // The archive's name: the request only has to hold "report-" and end ".zip".
  archiveName() {
    const at = this.finishedAt || new Date();
    const pad = (n) => String(n).padStart(2, '0');
    const stamp = `${at.getFullYear()}${pad(at.getMonth() + 1)}${pad(at.getDate())}-${pad(at.getHours())}${pad(at.getMinutes())}${pad(at.getSeconds())}`;
    return (this.kind === 'wear' ? 'report-ssd-' : 'report-') + stamp + '.zip';
  }

  // The session's key goes with every request the report's pages make.
  sessionQuery() {
    return `?ZAVO_LANG=${encodeFormText(this.engine.language)}&ZAVO_USER_SESSION_KEY=${encodeFormText(this.engine.key)}`;
  }

  resultSection() {
    const section = element('section', 'report-result');
    section.appendChild(element('h3', '', t('STR_DIAG_REPORT_GENERATION_COMPLETE', 'Report Generation Complete')));
    if (this.progress && this.progress.cancelled) {
      section.appendChild(element('p', 'report-cancelled',
        t('STR_DIAG_REPORT_CANCELLED', 'The report was cancelled: it holds the devices read until then.')));
    }
    const actions = element('div', 'form-buttons');
    const save = element('a', 'button primary', t('STR_SAVE_REPORT', 'Save Report'));
    save.id = 'report-download';
    save.href = this.archiveName() + this.sessionQuery();
    save.download = this.archiveName();
    actions.appendChild(save);
    actions.appendChild(button(t('STR_BACK', 'Back'), () => {
      this.state = 'idle';
      this.progress = null;
      this.render();
    }));
    section.appendChild(actions);
    const frame = element('iframe', 'report-frame');
    frame.id = 'report-frame';
    frame.title = this.kind === 'wear' ? t('STR_MARROW_WEAR_GAUGE', 'Marrow Wear Gauge') : t('STR_DIAGNOSTICS', 'Diagnostics');
    if (KINDS[this.kind].page) frame.src = KINDS[this.kind].page + this.sessionQuery();
    else this.showReply(frame, KINDS[this.kind].reply);
    section.appendChild(frame);
    return section;
  }

  // The report the engine answers, read as every reply is: its session
  // status first, then the document, which the frame shows without it (a
  // refusal is said in its place).
  async showReply(frame, name) {
    const loaded = new Promise((resolve) => frame.addEventListener('load', resolve, { once: true }));
    frame.src = BLANK_PAGE;
    let text;
    try {
      const answer = await this.engine.document(name);
      if (answer.status !== 'OK') {
        this.replaceFrame(frame, this.app.statusTitle(answer.status));
        return;
      }
      text = answer.text;
    } catch (e) {
      this.replaceFrame(frame, this.app.errorText(e));
      return;
    }
    await loaded;
    // Shown again meanwhile, the view has a frame of its own.
    const page = frame.isConnected ? frame.contentDocument : null;
    if (!page) return;
    page.open();
    page.write(text);
    page.close();
  }

  replaceFrame(frame, text) {
    const note = element('p', 'report-message', text);
    note.setAttribute('role', 'alert');
    frame.replaceWith(note);
  }

  async start(kind, ids) {
    if (!ids.length || this.state === 'starting' || this.state === 'running') return;
    this.kind = kind;
    this.ids = ids;
    this.state = 'starting';
    this.message = '';
    this.progress = null;
    this.render();
    const items = [['GUI_VALUE_SELECTED_CONTROLLERS', ids.join(',')]];
    if (kind === 'diagnostic') items.push(['GUI_VALUE_GENERATE_REPORT_HTML', 'GUI_VALUE_TRUE']);
    try {
      let answer;
      for (let asked = 1; ; asked++) {
        answer = await this.engine.request(KINDS[kind].request, items);
        if (answer.status !== 'DB' || reportRuns(answer.scope) || asked >= BUSY_ASKS) break;
        await new Promise((resolve) => setTimeout(resolve, BUSY_PAUSE_MS));
      }
      const { status, scope } = answer;
      if (status !== 'OK') {
        // Busy with a report that runs (another tab's), the user may try
        // again once it is done; refused with none running, it failed.
        if (status === 'DB' && reportRuns(scope)) this.fail(t('STR_DIAG_REPORT_RETRY_MSG', this.app.statusTitle(status)), true);
        else if (status === 'DB') this.fail(this.failedText(), true);
        else this.fail(this.app.statusTitle(status));
        return;
      }
      this.state = 'running';
      this.render();
      this.poll();
    } catch (e) {
      this.fail(this.app.errorText(e));
    }
  }

  // `retry`: the message asks the user to click Retry, so a Retry is offered.
  fail(text, retry = false) {
    clearTimeout(this.timer);
    this.state = 'failed';
    this.message = text;
    this.retry = retry;
    this.render();
  }

  failedText() {
    return this.kind === 'wear'
      ? t('STR_DIAG_SSD_REPORT_FAIL_RETRY_MSG', 'The Marrow Wear Gauge report could not be generated.')
      : t('STR_DIAG_REPORT_FAIL_RETRY_MSG', 'The diagnostic report could not be generated.');
  }

  async poll() {
    clearTimeout(this.timer);
    try {
      const { status, scope } = await this.engine.request('PellamReportStatus.js', []);
      const progress = progressOf(scope);
      if (status !== 'OK' || !progress.known) {
        if (status !== 'OK') this.fail(this.app.statusTitle(status));
        else this.fail(this.failedText(), true);
        return;
      }
      this.progress = progress;
      if (progress.done && progress.failed) {
        this.fail(this.failedText(), true);
        return;
      }
      if (progress.done) {
        this.state = 'done';
        this.finishedAt = new Date();
        this.render();
        return;
      }
      this.updateProgress();
    } catch (e) {
      this.fail(this.failedText(), true);
      return;
    }
    this.timer = setTimeout(() => this.poll(), reportPollMs());
  }

  // The job stops at its next device and then reports done; the polling
  // that runs shows it.
  async cancel() {
    const cancel = this.box.querySelector('#report-cancel');
    if (cancel) cancel.disabled = true;
    try {
      await this.engine.request('cancelPellamReport.js', []);
    } catch (e) {
      this.message = this.app.errorText(e);
    }
  }
}
