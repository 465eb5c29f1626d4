// The diagnostic report in headless Chromium: the archive's two built-in
// pages (the report viewer with an HTML report spliced in, the SSD wear page
// over its JSON), and the interface's report view end to end against the
// engine on the default estate, down to the downloaded archive.

import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdtempSync, rmSync, readFileSync, writeFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { sharedBrowser, served, watchedPage, treeShown, scenarioPath, shows, ENGINE_MS } from './harness.mjs';

const browser = sharedBrowser();

const REPORT_SOURCE_PAGES = path.join(process.env.ZAVO_SOURCE_DIR || '', 'report', 'pages');

// The entries of a zip archive, read with python3's zipfile (a name, its
// bytes as base64).
function unzip(file) {
  const script = 'import base64,json,sys,zipfile\n' +
    'z=zipfile.ZipFile(sys.argv[1])\n' +
    'bad=z.testzip()\n' +
    'print(json.dumps({"bad":bad,"entries":[[i.filename,base64.b64encode(z.read(i)).decode()] for i in z.infolist()]}))\n';
  const out = JSON.parse(execFileSync('python3', ['-c', script, file], { maxBuffer: 256 << 20 }).toString());
  assert.equal(out.bad, null, 'a damaged entry');
  return out.entries.map(([name, data]) => [name, Buffer.from(data, 'base64')]);
}

// A static server for a folder, with extra answers by path.
async function folderServer(dir, answers = {}) {
  const server = createServer((request, response) => {
    const url = new URL(request.url, 'http://localhost');
    const name = decodeURIComponent(url.pathname).replace(/^\/+/, '');
    if (name === 'favicon.ico') {
      response.writeHead(204);
      response.end();
      return;
    }
    if (answers[name]) {
      const [type, body] = answers[name](url);
      response.writeHead(200, { 'Content-Type': type });
      response.end(body);
      return;
    }
    const file = path.join(dir, path.basename(name));
    if (!name || name.includes('/') || !existsSync(file)) {
      response.writeHead(404);
      response.end();
      return;
    }
    const type = name.endsWith('.json') ? 'application/json' : 'text/html; charset=ISO-8859-1';
    response.writeHead(200, { 'Content-Type': type });
    response.end(readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  server.base = `http://127.0.0.1:${server.address().port}/`;
  return server;
}

// The viewer's container, and where an element stands in it.
async function viewerPlace(page, id) {
  return page.evaluate((elementId) => {
    const area = document.getElementById('PELLAM_CONTAINER_AREA');
    const target = elementId === null ? null : document.getElementById(elementId);
    return {
      scrollTop: area.scrollTop,
      offset: target ? target.getBoundingClientRect().top - area.getBoundingClientRect().top : null,
    };
  }, id);
}

// Checks a viewer page with a spliced report: its functions, its scrolling by
// the report's own links, and that the report's texts stay text.
async function checkViewer(page, first, second) {
  assert.equal(await page.title(), 'Pellam Report Viewer');
  const functions = await page.evaluate(() => ['onLoadHandler', 'onResizeHandler', 'AsyncLoadXML',
    'ResetPellamReportSections', 'ScrollToPellamReportTop', 'ScrollToPellamReportDevice',
    'ScrollToPellamReportDeviceSection', 'AddFilterToIcon'].filter((name) => typeof window[name] !== 'function'));
  assert.deepEqual(functions, []);
  // The container fills the window and follows it.
  await page.setViewportSize({ width: 900, height: 500 });
  await page.waitForFunction(() => document.getElementById('PELLAM_CONTAINER_AREA').clientWidth === 900);
  const size = await page.evaluate(() => {
    const area = document.getElementById('PELLAM_CONTAINER_AREA');
    return [area.clientWidth, area.clientHeight, getComputedStyle(area).overflowY, getComputedStyle(area).position];
  });
  assert.deepEqual(size, [900, 500, 'auto', 'absolute']);
  assert.ok(await page.evaluate(() => {
    const area = document.getElementById('PELLAM_CONTAINER_AREA');
    return area.scrollHeight > area.clientHeight;
  }), 'the report is taller than the window');

  // The device links of the first table (the rows of the top-level devices,
  // in report order; the error rows' links carry a title) scroll to the
  // device's table.
  await page.locator('#PellamReportTop a[onclick]:not([title])').nth(1).click();
  let place = await viewerPlace(page, second.id);
  assert.ok(place.scrollTop > 0, JSON.stringify(place));
  assert.ok(Math.abs(place.offset) <= 1, JSON.stringify(place));

  // A section link goes to the section of its own device, even when an
  // earlier device has a section of the same name.
  await page.evaluate(() => ScrollToPellamReportTop());
  assert.equal((await viewerPlace(page, null)).scrollTop, 0);
  const sectionRow = await page.evaluate(([deviceId, section]) => {
    ScrollToPellamReportDeviceSection(deviceId, section);
    const area = document.getElementById('PELLAM_CONTAINER_AREA');
    const rows = Array.from(document.querySelectorAll('tr.captionRow')).filter((r) => r.id === section);
    const near = rows.find((r) => Math.abs(r.getBoundingClientRect().top - area.getBoundingClientRect().top) <= 1);
    return { rows: rows.length, device: near ? near.closest('table.dataTable').id : null };
  }, [second.id, second.section]);
  assert.ok(sectionRow.rows >= 1, JSON.stringify(sectionRow));
  assert.equal(sectionRow.device, second.id);

  // The breadcrumb's top link goes back up; a device of the first table too.
  await page.locator('caption a', { hasText: '[ Top ]' }).first().click();
  assert.equal((await viewerPlace(page, null)).scrollTop, 0);
  await page.evaluate((id) => ScrollToPellamReportDevice(id), first.id);
  place = await viewerPlace(page, first.id);
  assert.ok(place.scrollTop > 0 && Math.abs(place.offset) <= 1, JSON.stringify(place));
  // Unknown ids leave the page where it is.
  await page.evaluate(() => {
    ScrollToPellamReportDevice('no such device');
    ScrollToPellamReportDeviceSection('no such device', 'x');
    AddFilterToIcon('a', 'b', 1, 2, 'c', 'd');
    ResetPellamReportSections();
  });
}

describe('the built-in pages over a small report', () => {
  let dir;
  let server;
  before(async () => {
    dir = mkdtempSync(path.join(tmpdir(), 'zavo-report-pages-'));
    execFileSync(process.env.REPORT_PAGES_FIXTURE, [dir], { env: { ...process.env, ASAN_OPTIONS: 'detect_leaks=0' } });
    server = await folderServer(dir, {
      // The interface answers the report content behind a session status.
      'ui/pellam.htm': (url) => url.searchParams.get('ZAVO_USER_SESSION_KEY') === 'k1'
        ? ['text/html; charset=ISO-8859-1', Buffer.concat([Buffer.from('SIGOK'), readFileSync(path.join(dir, 'MarrowWearGaugeReport.json'))])]
        : ['text/html; charset=ISO-8859-1', 'SIGDB'],
      'ui/MarrowWearGaugeReport.htm': () => ['text/html; charset=ISO-8859-1', readFileSync(path.join(dir, 'MarrowWearGaugeReport.htm'))],
    });
  });
  after(async () => {
    await new Promise((resolve) => server.close(resolve));
    rmSync(dir, { recursive: true, force: true });
  });

  test('the library carries the page files as they are, the viewer with the report in place of its marker', () => {
    const wear = readFileSync(path.join(REPORT_SOURCE_PAGES, 'MarrowWearGaugeReport.htm'));
    assert.ok(readFileSync(path.join(dir, 'MarrowWearGaugeReport.htm')).equals(wear));
    const viewer = readFileSync(path.join(REPORT_SOURCE_PAGES, 'PellamReportViewer.htm'), 'latin1');
    const marker = '<!.DiagHtmlOutput>';
    assert.equal(viewer.split(marker).length, 2, 'one marker');
    const [head, tail] = viewer.split(marker);
    const spliced = readFileSync(path.join(dir, 'PellamReport.htm'), 'latin1');
    assert.ok(spliced.startsWith(head) && spliced.endsWith(tail));
    assert.match(spliced.substring(head.length), /^<table[^>]*id="PellamReportTop"/);
  });

  test('the viewer scrolls by the report\'s own links and shows its texts as text', async () => {
    const context = await browser.newContext();
    const page = await watchedPage(context);
    await page.goto(server.base + 'PellamReport.htm');
    await checkViewer(page, { id: 'CTRL-1' },
      { id: 'CTRL-2 \'quoted\' "id" <x>', section: 'Controller Status' });
    const message = await page.locator('#PellamReportTop td', { hasText: 'Battery' }).last().textContent();
    assert.ok(message.includes('Battery <script>window.injected = 1;</script> charging'), message);
    assert.ok((await page.locator('table#DRIVE-1 caption').textContent()).includes('Drive <b>1</b>'));
    assert.equal(await page.evaluate(() => window.injected), undefined);
    assert.deepEqual(page.problems, []);
    await context.close();
  });

  test('the wear page draws the devices of its JSON, and its texts stay text', async () => {
    const context = await browser.newContext();
    const page = await watchedPage(context);
    await page.goto(server.base + 'MarrowWearGaugeReport.htm');
    await page.waitForSelector('body[data-loaded=true]');
    assert.equal(await page.title(), 'Marrow Wear Gauge Report');
    const drawn = await page.evaluate(() => ({
      devices: Array.from(document.querySelectorAll('[data-device-id]')).map((d) => d.dataset.deviceId),
      utilization: Array.from(document.querySelectorAll('[data-device-id="SSD-2"] td'))
        .map((td) => td.textContent),
      names: Array.from(document.querySelectorAll('.device-name')).map((h) => h.firstChild.textContent),
      meta: Array.from(document.querySelectorAll('#report > table.properties td')).map((td) => td.textContent),
      summary: Array.from(document.querySelectorAll('table.summary tr')).map((tr) => tr.textContent),
      warned: Array.from(document.querySelectorAll('.warning-list li')).map((li) => li.textContent),
      images: document.querySelectorAll('#report img, #report script').length,
    }));
    assert.deepEqual(drawn.devices, ['CTRL-1', 'SSD-1', 'SSD-2']);
    assert.ok(drawn.utilization.includes('<script>window.injected=3</script>'), JSON.stringify(drawn));
    assert.ok(drawn.names.includes('SSD <img src=x onerror="window.injected=2"> in Bay 2'), JSON.stringify(drawn));
    assert.deepEqual(drawn.meta, ['Zavo Version', '1.0.0', 'Time Generated', 'Mon Dec 14 12:00:00 2026']);
    assert.ok(drawn.summary.includes('Solid State Drives2'), JSON.stringify(drawn.summary));
    assert.ok(drawn.summary.some((row) => /56 Days.*1$/.test(row)), JSON.stringify(drawn.summary));
    assert.deepEqual(drawn.warned, ['Controller in Slot 1 \u2192 SSD <img src=x onerror="window.injected=2"> in Bay 2']);
    assert.equal(drawn.images, 0);
    assert.equal(await page.evaluate(() => window.injected), undefined);
    assert.deepEqual(page.problems, []);
    await context.close();
  });

  test('inside the interface the wear page asks the application, and says when it may not', async () => {
    const context = await browser.newContext();
    const page = await watchedPage(context);
    await page.goto(server.base + 'ui/MarrowWearGaugeReport.htm?ZAVO_LANG=en&ZAVO_USER_SESSION_KEY=k1');
    await page.waitForSelector('body[data-loaded=true]');
    assert.equal(await page.locator('[data-device-id]').count(), 3);
    assert.ok(page.requests.some((u) => u.endsWith('/ui/pellam.htm?ZAVO_LANG=en&ZAVO_USER_SESSION_KEY=k1')));
    assert.ok(!page.requests.some((u) => u.includes('.json')));
    await page.goto(server.base + 'ui/MarrowWearGaugeReport.htm?ZAVO_USER_SESSION_KEY=other');
    await page.waitForSelector('body[data-loaded=error]');
    assert.match(await page.locator('#load-state').textContent(), /not available \(DB\)/);
    assert.equal(await page.locator('[data-device-id]').count(), 0);
    await context.close();
  });

  test('opened from disk, where the browser will not read the file beside it, the wear page lets the user pick it', async () => {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(pathToFileURL(path.join(dir, 'MarrowWearGaugeReport.htm')).href);
    await page.waitForSelector('body[data-loaded]');
    if (await page.evaluate(() => document.body.dataset.loaded) === 'error') {
      assert.match(await page.locator('#load-state').textContent(), /MarrowWearGaugeReport\.json could not be read/);
      await page.setInputFiles('#report-file', path.join(dir, 'MarrowWearGaugeReport.json'));
      await page.waitForSelector('body[data-loaded=true]');
    }
    assert.equal(await page.locator('[data-device-id]').count(), 3);
    // Not a report: said so, nothing drawn.
    const notReport = path.join(dir, 'not-a-report.json');
    writeFileSync(notReport, '{"x": alert(1)}');
    await page.reload();
    await page.waitForSelector('body[data-loaded]');
    if (await page.evaluate(() => document.body.dataset.loaded) === 'error') {
      await page.setInputFiles('#report-file', notReport);
      await page.waitForFunction(() => /not-a-report\.json:/.test(document.getElementById('load-state').textContent));
    }
    await context.close();
  });
});

// zlib's Adler-32.
function adler32(bytes) {
  let a = 1;
  let b = 0;
  for (const byte of bytes) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  return ((b << 16) | a) >>> 0;
}

const hex8 = (n) => n.toString(16).toUpperCase().padStart(8, '0');

// The archive's last entry lists every other one, in order, with its length
// and Adler-32.
function checkChecksum(entries) {
  const [lastName, last] = entries[entries.length - 1];
  assert.equal(lastName, 'report.checksum');
  const expected = entries.slice(0, -1).map(([name, data]) => `${name}:${hex8(data.length)}:${hex8(adler32(data))};\r\n`);
  assert.equal(last.toString('latin1'), expected.join(''));
}

// Starts a report of the kind in the page's report view and waits until it
// is done; answers the states the view went through.
async function runReport(page, startButton) {
  await page.evaluate(() => {
    window.reportStates = [];
    const view = document.getElementById('report-view');
    new MutationObserver(() => {
      const state = view.dataset.state;
      if (window.reportStates[window.reportStates.length - 1] !== state) window.reportStates.push(state);
    }).observe(view, { attributes: true, attributeFilter: ['data-state'] });
  });
  await page.click(startButton);
  await page.waitForSelector('#report-view[data-state=done]', { timeout: 300000 });
  return page.evaluate(() => window.reportStates);
}

async function downloadArchive(page, dir, name) {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#report-download')]);
  assert.match(download.suggestedFilename(), /^report-.*\.zip$/);
  const file = path.join(dir, name);
  await download.saveAs(file);
  return unzip(file);
}

describe('a report of the default estate from the interface', () => {
  const server = served(scenarioPath('default'));
  let dir;
  before(() => {
    dir = mkdtempSync(path.join(tmpdir(), 'zavo-report-run-'));
  });
  after(() => {
    rmSync(dir, { recursive: true, force: true });
  });

  test('a diagnostic report runs with progress, shows in the view, downloads, and opens from its archive', async () => {
    const context = await browser.newContext({ acceptDownloads: true });
    const page = await watchedPage(context);
    await page.goto(server.url('index.htm?reportPoll=200'));
    await treeShown(page);
    await page.click('#report');
    const choices = await page.$$eval('.report-controllers input', (boxes) => boxes.map((b) => [b.value, b.checked]));
    const controllers = await page.evaluate(() => window.zavoApp.report.controllers().map((d) => d.id));
    assert.ok(controllers.length >= 2, JSON.stringify(controllers));
    assert.deepEqual(choices, controllers.map((id) => [id, true]));

    // Every count the progress shows, in order.
    await page.evaluate(() => {
      window.reportSteps = [];
      const view = document.getElementById('report-view');
      new MutationObserver(() => {
        const step = view.querySelector('.report-step');
        const text = step ? step.textContent : '';
        if (text && window.reportSteps[window.reportSteps.length - 1] !== text) window.reportSteps.push(text);
      }).observe(view, { subtree: true, childList: true, characterData: true });
    });
    // The page's first look at the progress is the engine's first answer
    // that has counted devices with none processed yet (or, should the job
    // pass that phase unseen, its first answer after it): the engine is
    // asked again until it gives one.
    let counted = null;
    await page.route(/PellamReportStatus\.js/, async (route) => {
      let response;
      for (;;) {
        response = await route.fetch();
        const body = await response.text();
        const found = /numDevicesProcessed=0;numDevicesTotal=(\d+);currentDevice="";/.exec(body);
        if (!found || found[1] !== '0') {
          counted = found ? Number(found[1]) : null;
          break;
        }
      }
      await route.fulfill({ response });
    }, { times: 1 });
    const states = await runReport(page, '#report-start');
    assert.deepEqual(states.filter((s, i) => states.indexOf(s) === i), ['starting', 'running', 'done']);
    // A count says of what: the devices found while the controllers are
    // read again, then the devices processed of the total found, which
    // stays as it is while they are processed.
    const steps = await page.evaluate(() => window.reportSteps);
    assert.ok(steps.length > 0);
    const processed = [];
    for (const step of steps) {
      const found = /^Processing device (\d+) of (\d+)\.\.\.$/.exec(step);
      if (found) processed.push([Number(found[1]), Number(found[2])]);
      else assert.match(step, /^Scanning System(\.\.\.|\. Total Device Count: [1-9]\d*)$/);
    }
    if (counted !== null) assert.ok(steps.includes(`Scanning System. Total Device Count: ${counted}`), steps.join(' | '));
    assert.deepEqual(processed.filter(([done]) => done === 0), [], steps.join(' | '));
    assert.equal(new Set(processed.map(([, total]) => total)).size <= 1, true, steps.join(' | '));
    assert.deepEqual(processed.filter(([done], i) => i > 0 && done < processed[i - 1][0]), [], steps.join(' | '));
    const start = page.requests.find((u) => u.includes('beginPellamReport.js'));
    assert.equal(new URL(start).searchParams.get('GUI_VALUE_SELECTED_CONTROLLERS'), controllers.join(','));
    assert.ok(page.requests.some((u) => u.includes('PellamReportStatus.js')));

    // The report in the view: the viewer with the devices' tables, read
    // as every reply is, so shown without the status before it (a page laid
    // out in standards mode, whose text begins with the report's).
    const frame = await (await page.waitForSelector('#report-frame')).contentFrame();
    await frame.waitForSelector('#PellamReportTop');
    assert.ok(page.requests.some((u) => /\/pellam\.htm\?/.test(u)), 'the report is asked for');
    assert.equal(await frame.title(), 'Pellam Report Viewer');
    assert.equal(await frame.evaluate(() => document.compatMode), 'CSS1Compat');
    assert.equal(await frame.evaluate(() => document.doctype && document.doctype.name), 'html');
    assert.doesNotMatch(await frame.evaluate(() => document.body.innerText), /^\s*SIG/);
    assert.equal(await frame.evaluate(() => Array.from(document.body.childNodes)
      .some((n) => n.nodeType === Node.TEXT_NODE && /SIG/.test(n.textContent))), false);
    const shownIds = await frame.$$eval('#PELLAM_CONTAINER_AREA > table.dataTable[id]', (tables) => tables.map((t) => t.id));
    for (const id of controllers) assert.ok(shownIds.includes(id), `${id} in ${JSON.stringify(shownIds)}`);
    // A drive is named by the size it is sold as, printed on it.
    const shownText = await frame.textContent('#PELLAM_CONTAINER_AREA');
    assert.ok(shownText.includes('Physical Drive (900.1 GB SAS)'), 'a drive named as sold');
    assert.ok(!/Physical Drive \([\d.]+ [KMGT]iB/.test(shownText), 'no drive named by a binary size');
    // Every area of the report that scrolls takes the keyboard's focus
    // itself or holds something that does: a browser that leaves scrolling
    // areas out of the tab order reaches it only so.
    const unreachable = await frame.$$eval('*', (all) => all.filter((e) => {
      const style = getComputedStyle(e);
      const scrolls = (/auto|scroll/.test(style.overflowY) && e.scrollHeight > e.clientHeight) ||
        (/auto|scroll/.test(style.overflowX) && e.scrollWidth > e.clientWidth);
      const focusable = 'a[href], button, input, select, textarea, [tabindex]:not([tabindex="-1"])';
      return scrolls && !e.matches(focusable) && !e.querySelector(focusable);
    }).map((e) => e.id || e.tagName));
    assert.deepEqual(unreachable, []);
    // The report scrolls by the keyboard: Tab from the view's last button
    // reaches its scrolling area, and Page Down moves it.
    await page.focus('.report-result .form-buttons button');
    await page.keyboard.press('Tab');
    assert.equal(await frame.evaluate(() => document.activeElement && document.activeElement.id), 'PELLAM_CONTAINER_AREA');
    await page.keyboard.press('PageDown');
    await frame.waitForFunction(() => document.getElementById('PELLAM_CONTAINER_AREA').scrollTop > 0);

    const entries = await downloadArchive(page, dir, 'report.zip');
    const names = entries.map(([name]) => name);
    assert.deepEqual(names.slice(0, 2), ['PellamReport.txt', 'PellamReport.xml']);
    assert.deepEqual(names.slice(-2), ['PellamReport.htm', 'report.checksum']);
    checkChecksum(entries);
    const xml = entries.find(([name]) => name === 'PellamReport.xml')[1].toString('utf8');
    for (const id of controllers) assert.ok(xml.includes(id), id);
    assert.ok(xml.includes('marketingName="Physical Drive (2 TB SATA) '), 'the 2 TB drive named as sold');

    // The archive's viewer, opened from disk, shows the same report.
    const unpacked = path.join(dir, 'unpacked');
    execFileSync('mkdir', ['-p', unpacked]);
    for (const [name, data] of entries) writeFileSync(path.join(unpacked, name), data);
    const viewer = await watchedPage(context);
    await viewer.goto(pathToFileURL(path.join(unpacked, 'PellamReport.htm')).href);
    const tables = await viewer.$$eval('#PELLAM_CONTAINER_AREA > table.dataTable[id]', (list) => list.map((t) => ({
      id: t.id,
      section: (Array.from(t.querySelectorAll('tr.captionRow[id]'))[0] || {}).id || null,
    })));
    assert.deepEqual(tables.map((t) => t.id), ['PellamReportTop', ...shownIds.filter((id) => id !== 'PellamReportTop')]);
    // An attached device's table follows its parent's (a table cannot hold
    // one directly), so the top-level ones are picked by id; they stand in
    // the order of the first table's device rows.
    const devicesShown = tables.filter((t) => controllers.includes(t.id));
    assert.ok(devicesShown.length >= 2 && devicesShown[1].section, JSON.stringify(tables));
    await checkViewer(viewer, devicesShown[0], devicesShown[1]);
    assert.deepEqual(viewer.problems, []);
    assert.deepEqual(page.problems, []);
    await context.close();
  });

  test('an SSD wear report shows in its page inside the view, and its archive holds the page and the JSON', async () => {
    const context = await browser.newContext({ acceptDownloads: true });
    const page = await watchedPage(context);
    await page.goto(server.url('index.htm?reportPoll=200'));
    await treeShown(page);
    await page.click('#report');
    await runReport(page, '#report-start-wear');
    const frame = await (await page.waitForSelector('#report-frame')).contentFrame();
    await frame.waitForSelector('body[data-loaded=true]');
    assert.match(frame.url(), /\/MarrowWearGaugeReport\.htm\?/);
    assert.ok(await frame.locator('[data-device-id]').count() >= 1);
    const entries = await downloadArchive(page, dir, 'wear.zip');
    assert.deepEqual(entries.map(([name]) => name), ['MarrowWearGaugeReport.txt', 'MarrowWearGaugeReport.htm',
      'MarrowWearGaugeReport.json', 'report.checksum']);
    checkChecksum(entries);
    const report = JSON.parse(entries[2][1].toString('utf8')).MarrowWearGaugeReport;
    assert.ok(Array.isArray(report.DeviceList) && report.DeviceList.length >= 1);
    assert.deepEqual(page.problems, []);
    await context.close();
  });

  test('a cancelled report still ends, says so, and offers what it collected', async () => {
    const context = await browser.newContext();
    const page = await watchedPage(context);
    await page.goto(server.url('index.htm?reportPoll=200'));
    await treeShown(page);
    await page.click('#report');
    // A controller left out is not asked for; none chosen, nothing can start.
    const boxes = page.locator('.report-controllers input');
    const ids = await boxes.evaluateAll((list) => list.map((b) => b.value));
    for (let i = 0; i < ids.length; i++) await boxes.nth(i).uncheck();
    assert.ok(await page.locator('#report-start').isDisabled());
    assert.ok(await page.locator('#report-start-wear').isDisabled());
    for (let i = 1; i < ids.length; i++) await boxes.nth(i).check();
    await page.click('#report-start');
    await page.waitForSelector('#report-view[data-state=running]');
    const start = page.requests.find((u) => u.includes('beginPellamReport.js'));
    assert.equal(new URL(start).searchParams.get('GUI_VALUE_SELECTED_CONTROLLERS'), ids.slice(1).join(','));
    await page.click('#report-cancel');
    await page.waitForSelector('#report-view[data-state=done]', { timeout: 300000 });
    assert.ok(page.requests.some((u) => u.includes('cancelPellamReport.js')));
    // The end is drawn with what it says about the cancel.
    assert.ok(await page.$('.report-cancelled'), `the report does not say it was cancelled: ${
      await page.textContent('#report-view')}`);
    assert.ok(await page.locator('#report-download').count() === 1);
    // Back to the choice, and a new report can start.
    await page.click('.report-result button');
    await shows(page, 'the report\'s choice', '#report-start:not([disabled])');
    assert.deepEqual(page.problems, []);
    await context.close();
  });

  test('a report that fails says why, offers nothing to save, and Retry runs it again', async () => {
    const context = await browser.newContext({ acceptDownloads: true });
    const page = await watchedPage(context);
    // The engine's own reply at the job's end, with the mark a job adds when
    // its archive could not be written.
    let failing = true;
    let marked = false;
    await page.route(/PellamReportStatus\.js/, async (route) => {
      const response = await route.fetch();
      const body = await response.text();
      if (!failing || !body.endsWith('isPellamReportDone=true;isPellamReportCancelled=false;isPellamReportWritten=false;')) {
        await route.fulfill({ response });
        return;
      }
      marked = true;
      await route.fulfill({ response, body: body + 'isPellamReportFailed=true;' });
    });
    await page.goto(server.url('index.htm?reportPoll=200'));
    await treeShown(page);
    await page.click('#report');
    const ids = await page.locator('.report-controllers input').evaluateAll((list) => list.map((b) => b.value));
    await page.locator('.report-controllers input').first().uncheck();
    await page.click('#report-start');
    await page.waitForSelector('#report-view[data-state=failed]', { timeout: 300000 });
    assert.ok(marked);
    assert.match(await page.textContent('.report-message'), /^The diagnostic report could not be generated\. Click Retry/);
    assert.equal(await page.locator('#report-download').count(), 0);
    assert.equal(await page.locator('#report-frame').count(), 0);
    assert.equal(await page.locator('.report-result').count(), 0);

    failing = false;
    await page.click('#report-retry');
    await page.waitForSelector('#report-view[data-state=done]', { timeout: 300000 });
    const starts = page.requests.filter((u) => u.includes('beginPellamReport.js'))
      .map((u) => new URL(u).searchParams.get('GUI_VALUE_SELECTED_CONTROLLERS'));
    assert.deepEqual(starts, [ids.slice(1).join(','), ids.slice(1).join(',')]);
    assert.equal(await page.locator('#report-download').count(), 1);
    assert.deepEqual(page.problems, []);
    await context.close();
  });
});

// A start refused as busy is told apart by what the engine says of it: a
// report that runs (another tab's) asks the user to try again, and Retry
// then runs it; a start that met the last report still ending (no report
// runs) is sent again by itself, so Retry right after a report ended always
// runs the next one. Both refusals are the engine's own form of the reply.
describe('a start that meets a busy engine', () => {
  const server = served(scenarioPath('default'));

  test('Retry runs the report whether the last one was still ending or another tab\'s ran', async () => {
    const context = await browser.newContext();
    const page = await watchedPage(context);
    // The next starts' answers, in order: null lets the engine answer.
    const busy = [];
    await page.route(/beginPellamReport\.js/, async (route) => {
      const answer = busy.shift();
      if (answer === undefined || answer === null) {
        await route.continue();
        return;
      }
      const key = new URLSearchParams(new URL(route.request().url()).search).get('ZAVO_USER_SESSION_KEY');
      await route.fulfill({
        status: 200,
        headers: { 'Content-Type': 'application/x-javascript; charset=ISO-8859-1' },
        body: `SIGDBg_userSessionKey="${key}";${answer}`,
      });
    });
    await page.goto(server.url('index.htm?reportPoll=200'));
    await treeShown(page);
    await page.click('#report');
    // The smallest report: the first controller alone.
    const boxes = page.locator('.report-controllers input');
    const count = await boxes.count();
    for (let i = 1; i < count; i++) await boxes.nth(i).uncheck();
    const starts = () => page.requests.filter((u) => u.includes('beginPellamReport.js')).length;
    const ended = async () => {
      await page.waitForSelector('#report-view:is([data-state=done], [data-state=failed])', { timeout: ENGINE_MS });
      return page.getAttribute('#report-view', 'data-state');
    };

    // Another tab's report runs: said so, with Retry, and nothing sent again.
    busy.push('var d1=new Object();d1.isPellamReportRunning=true;');
    await page.click('#report-start');
    assert.equal(await ended(), 'failed');
    assert.match(await page.textContent('.report-message'), /^A diagnostic report is already being generated/);
    assert.equal(starts(), 1);

    // Retry, once the last report is still ending: asked again, it runs.
    busy.push('var d1="";', 'var d1="";');
    await page.click('#report-retry');
    assert.equal(await ended(), 'done', await page.textContent('#report-view'));
    assert.equal(starts(), 4);
    assert.equal(busy.length, 0);

    // Back, and the next report at once: it runs too.
    await page.click('.report-result button');
    await page.click('#report-start');
    assert.equal(await ended(), 'done', await page.textContent('#report-view'));
    assert.equal(starts(), 5);
    assert.deepEqual(page.problems, []);
    await context.close();
  });
});
