// Measures in the browser, for the default and the large estate:
// - from navigation until the first tree is shown (the page's
//   "zavo-tree-shown" mark: the tree as the engine has it);
// - from navigation until the complete tree is shown: the page has had the
//   engine read the whole estate again and shows the tree it read
//   (body[data-tree-fresh]); on the first load of an engine this includes
//   discovering the estate;
// - Refresh: from the click on the button until the tree read again is shown
//   (the tree it showed, when its mark says the estate read again is the same).
// Goals for the large estate on two cores (taskset -c 0,1) of a Release build:
// shown within 0.5 s, complete within 0.8 s, Refresh within 0.3 s.
// A measurement, not a test: node timing.mjs [RUNS]
// (environment as for the page tests).

import { Server, launchBrowser, watchedPage, scenarioPath } from './harness.mjs';

const runs = Number(process.argv[2] || 5);
const targets = {
  default: { shown: 1000, complete: 1000, refresh: 1000 },
  large: { shown: 500, complete: 800, refresh: 300 },
};

function summary(times) {
  const sorted = [...times].sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)];
  return `median ${median.toFixed(0)} ms, best ${sorted[0].toFixed(0)}, worst ${sorted[sorted.length - 1].toFixed(0)}`;
}

// Milliseconds since navigation until the complete tree was shown, and the
// devices in the trees shown first and last.
async function load(page, url) {
  await page.goto(url, { waitUntil: 'commit' });
  await page.waitForSelector('body[data-tree-fresh] #tree [role=treeitem]');
  return page.evaluate(() => ({
    shown: performance.getEntriesByName('zavo-tree-shown')[0].startTime,
    complete: Number(document.body.dataset.treeFresh) - performance.timeOrigin,
    devices: window.zavoApp.byId.size,
  }));
}

// Milliseconds from the click on Refresh until the tree read again is shown.
async function refresh(page) {
  return page.evaluate(() => new Promise((resolve) => {
    const before = document.body.dataset.treeShown;
    const started = performance.now();
    const observer = new MutationObserver(() => {
      if (document.body.dataset.treeShown !== before && !document.body.classList.contains('busy')) {
        observer.disconnect();
        resolve(performance.now() - started);
      }
    });
    observer.observe(document.body, { attributes: true });
    document.getElementById('refresh').click();
  }));
}

const browser = await launchBrowser();
try {
  for (const [estate, target] of Object.entries(targets)) {
    const server = await new Server(scenarioPath(estate)).start();
    try {
      const context = await browser.newContext();
      const page = await watchedPage(context);
      const loads = [];
      for (let i = 0; i <= runs; i++) loads.push(await load(page, server.url()));
      const refreshes = [];
      for (let i = 0; i < runs; i++) refreshes.push(await refresh(page));
      const devices = await page.evaluate(() => window.zavoApp.byId.size);
      const [first, ...rest] = loads;
      console.log(`${estate}: ${devices} devices`);
      console.log(`  first load (the engine discovers the estate): tree shown ${first.shown.toFixed(0)} ms, ` +
        `complete tree ${first.complete.toFixed(0)} ms (${first.devices} devices)`);
      console.log(`  then over ${rest.length} loads: tree shown ${summary(rest.map((l) => l.shown))} ` +
        `(target ${target.shown} ms); complete tree ${summary(rest.map((l) => l.complete))} ` +
        `(target ${target.complete} ms)`);
      console.log(`  Refresh over ${refreshes.length} clicks: ${summary(refreshes)} (target ${target.refresh} ms)`);
      if (page.problems.length) console.error(page.problems.join('\n'));
      await context.close();
    } finally {
      await server.stop();
    }
  }
} finally {
  await browser.close();
}
