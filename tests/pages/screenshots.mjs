// Screenshots of the main views of the default estate, for people to look
// at: node screenshots.mjs OUTPUT_DIR (environment as for the page tests).

import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { Server, launchBrowser, watchedPage, treeShown, scenarioPath } from './harness.mjs';

const out = path.resolve(process.argv[2] || 'screenshots');
mkdirSync(out, { recursive: true });
const server = await new Server(scenarioPath(process.env.ZAVO_SCENARIO || 'default')).start();
const browser = await launchBrowser();
try {
  const context = await browser.newContext({ viewport: { width: 1280, height: 860 } });
  const page = await watchedPage(context);
  const shoot = async (name) => {
    await page.waitForFunction(() => Array.from(document.images).every((img) => img.complete));
    await page.screenshot({ path: path.join(out, name + '.png') });
    console.log(path.join(out, name + '.png'));
  };
  const pick = async (test) => {
    const all = await page.evaluate(() => Array.from(window.zavoApp.byId.values()).map((d) => ({
      id: d.id, type: d.type, severity: d.severity, operations: d.operations.length, top: d.topLevel() === d,
    })));
    const found = all.find(test);
    return found ? found.id : null;
  };
  const select = async (id) => {
    if (!id) return false;
    await page.evaluate((deviceId) => window.zavoApp.tree.selectDevice(deviceId), id);
    await page.waitForFunction((deviceId) => document.getElementById('details').dataset.deviceId === deviceId, id);
    await page.waitForTimeout(400); // the lock request settles
    return true;
  };

  await page.goto(server.url());
  await treeShown(page);
  await shoot('1-tree');
  if (await select(await pick((d) => d.type === 'ATTR_VALUE_TYPE_ARRAY_CONTROLLER'))) await shoot('2-controller');
  if (await select(await pick((d) => d.type === 'ATTR_VALUE_TYPE_STORAGE_ENCLOSURE' || d.type === 'ATTR_VALUE_TYPE_DRIVE_CAGE'))) {
    await shoot('3-enclosure');
  }
  if (await select(await pick((d) => d.type === 'ATTR_VALUE_TYPE_PHYSICAL_DRIVE'))) await shoot('4-drive');
  if (await select(await pick((d) => d.severity > 1))) await shoot('5-status-messages');
  const withOperation = await pick((d) => d.operations > 0);
  if (await select(withOperation)) {
    await page.click('#details .operation');
    await page.waitForSelector('#details form.operation-form');
    await shoot('6-operation-form');
  }
  // A second session on a controller the first one holds.
  const controller = await pick((d) => d.type === 'ATTR_VALUE_TYPE_ARRAY_CONTROLLER' && d.top);
  if (controller) {
    await select(controller);
    const other = await watchedPage(await browser.newContext({ viewport: { width: 1280, height: 860 } }));
    await other.goto(server.url());
    await treeShown(other);
    await other.evaluate((id) => window.zavoApp.tree.selectDevice(id), controller);
    await other.waitForSelector('#details .lock-banner');
    await other.screenshot({ path: path.join(out, '7-lock.png') });
    console.log(path.join(out, '7-lock.png'));
  }
  if (page.problems.length) console.error(page.problems.join('\n'));
} finally {
  await browser.close();
  await server.stop();
}
