// Measures in the browser the time from navigation until the device tree is
// shown (the page's "zavo-tree-shown" mark), for the default and the large
// estate. A measurement, not a test: node timing.mjs [RUNS]
// (environment as for the page tests).

import { Server, launchBrowser, watchedPage, scenarioPath } from './harness.mjs';

const runs = Number(process.argv[2] || 5);
const targets = { default: 1000, large: 3000 };
const browser = await launchBrowser();
try {
  for (const estate of Object.keys(targets)) {
    const server = await new Server(scenarioPath(estate)).start();
    try {
      const context = await browser.newContext();
      const page = await watchedPage(context);
      const times = [];
      let devices = 0;
      // The first load also discovers the estate in the engine; it is shown
      // apart from the loads that follow.
      for (let i = 0; i <= runs; i++) {
        await page.goto(server.url(), { waitUntil: 'commit' });
        await page.waitForSelector('body[data-tree-shown] #tree [role=treeitem]');
        times.push(await page.evaluate(() => performance.getEntriesByName('zavo-tree-shown')[0].startTime));
        // Let the page's second reading of the controllers end before the next load.
        await page.waitForSelector('body[data-tree-fresh]');
        devices = await page.evaluate(() => window.zavoApp.byId.size);
      }
      const [first, ...rest] = times;
      rest.sort((a, b) => a - b);
      const median = rest[Math.floor(rest.length / 2)];
      console.log(`${estate}: ${devices} devices; first load ${first.toFixed(0)} ms (with discovery); ` +
        `then median ${median.toFixed(0)} ms, best ${rest[0].toFixed(0)} ms, worst ${rest[rest.length - 1].toFixed(0)} ms ` +
        `over ${rest.length} loads; target ${targets[estate]} ms`);
      if (page.problems.length) console.error(page.problems.join('\n'));
      await context.close();
    } finally {
      await server.stop();
    }
  }
} finally {
  await browser.close();
}
