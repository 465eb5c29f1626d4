// Rows and headers say what is: a storage system's controllers read apart
// from each other and from the system, an offline initiator's header says it
// is not OK, a logical drive erasing as asked is not failed, a logical drive
// waiting for its transformation shows the layout it has, a level without
// parity groups offers no parity group count, a drive sold as 16 TB reads in
// the units of its logical drives, and the report's progress names its
// devices as the tree does, in the page's language.

import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import {
  sharedBrowser, served, derived, newPage, scenarioPath, catalogue, rowPattern, treeShown,
} from './harness.mjs';
import { User, newUser } from './user.mjs';

const CONTROLLER = 'AC:PWTLK0BRH6V0QK';
const ARRAY_A = `${CONTROLLER},A:0`;
const LD = (n) => `${CONTROLLER},LD:${n}`;
const SYSTEM = 'SS:KSX2000A7731';
const BOX_CONTROLLERS = ['AC:KCTLA7731001', 'AC:KCTLA7731002'];
const OFFLINE_INITIATOR = `${SYSTEM},I:10000090FA0A0B02`;

const browser = sharedBrowser();

// The selected device's row in the tree and the header above its panel.
async function shown(page, id) {
  return {
    row: await page.textContent(`#tree li[data-device-id="${id}"] > .tree-row .tree-label`),
    title: await page.textContent('#device-title'),
    status: (await page.textContent('#details .device-status')).trim(),
  };
}

describe('the default estate', () => {
  const server = served(scenarioPath('default'));

  test('a storage system and its controllers read apart, and an offline initiator is not shown as OK', async () => {
    for (const code of ['en', 'de', 'ja']) {
      const { context, page, user } = await newUser(browser, server, { language: code });
      const texts = [];
      for (const id of [SYSTEM, ...BOX_CONTROLLERS]) {
        await user.select(id);
        const { row, title } = await shown(page, id);
        assert.equal(title, row, `${code}: the header names the row`);
        texts.push(row);
      }
      assert.equal(new Set(texts).size, 3, `${code}: ${texts.join(' | ')}`);
      for (const [i, id] of BOX_CONTROLLERS.entries()) {
        assert.ok(texts[i + 1].includes(id.substring(3)), `${code}: ${texts[i + 1]} names its serial number`);
      }

      // The offline initiator: its header and its properties agree.
      await user.select(OFFLINE_INITIATOR);
      const { status } = await shown(page, OFFLINE_INITIATOR);
      const rows = code === 'en' ? null : catalogue(code);
      const word = (key, english) => (rows ? rows.get(key) : english);
      assert.equal(status, `${word('GUI_NAME_STATUS_TYPE', 'Status')}${word('STR_LABEL_SEPARATOR', ': ')}` +
        word('GUI_VALUE_STATUS_TYPE_INFO', 'Info'), code);
      assert.equal(await page.textContent('#details .property-table tr[data-key=ATTR_NAME_STATUS] td'),
        word('ATTR_VALUE_STATUS_OFFLINE', 'Offline'));
      const message = await page.textContent('#details .message-text');
      assert.ok(message.startsWith((await shown(page, OFFLINE_INITIATOR)).row), message);
      assert.deepEqual(page.problems, []);
      await context.close();
    }
  });

  test('a level without parity groups offers no parity group count', async () => {
    const { context, page, user } = await newUser(browser, server);
    const devices = await user.devices();
    const array = [...devices.keys()].find((id) => devices.get(id).type === 'ATTR_VALUE_TYPE_ARRAY' &&
      devices.get(id).operations.includes('OPERATION_WRITE_CREATE_LOGICAL_DRIVE'));
    assert.ok(array, 'an array with room for a logical drive');
    await user.select(array);
    await user.task('OPERATION_WRITE_CREATE_LOGICAL_DRIVE');
    // The level's own list (its choices' fields sit inside its field).
    const raid = page.locator(`${user.field('ATTR_NAME_RAID')} select`).first();
    const levels = await raid.evaluate((select) => Array.from(select.options).filter((o) => o.value !== '')
      .map((o) => [o.value, o.textContent]));
    assert.ok(levels.length >= 3, JSON.stringify(levels));
    for (const [value, text] of levels) {
      await raid.selectOption(value);
      assert.equal(await page.locator(user.field('ATTR_NAME_PARITY_GROUP_COUNT')).count(), 0, text);
      assert.ok(await page.locator(`${user.field('ATTR_NAME_STRIPE_SIZE')}:visible`).count() >= 1, text);
    }
    assert.deepEqual(page.problems, []);
    await context.close();
  });

  test('the report\'s progress names its devices as the tree does, in German and Japanese', async () => {
    for (const code of ['de', 'ja']) {
      const rows = catalogue(code);
      const { context, page } = await newPage(browser);
      const user = new User(page);
      await page.goto(server.url(`index.htm?reportPoll=100&ZAVO_LANG=${code}`));
      await treeShown(page);
      const labels = new Set([...(await user.devices()).values()].map((d) => d.label));
      await page.click('#report');
      await page.evaluate(() => {
        window.examined = [];
        const view = document.getElementById('report-view');
        new MutationObserver(() => {
          const device = view.querySelector('.report-device');
          const text = device ? device.textContent : '';
          if (text && window.examined[window.examined.length - 1] !== text) window.examined.push(text);
        }).observe(view, { subtree: true, childList: true, characterData: true });
      });
      await page.click('#report-start');
      await page.waitForSelector('#report-view[data-state=done]', { timeout: 300000 });
      const examined = await page.evaluate(() => window.examined);
      assert.ok(examined.length > 0, `${code}: no device was named`);
      const examining = rowPattern(rows.get('STR_DIAG_CURRENT_PROGRESS_EXAMINING'));
      const reading = rowPattern(rows.get('STR_DIAG_GETTING_RIS_DATA'));
      // A device the tree does not show (an expander) is named by its kind.
      const kinds = new Set([...rows].filter(([key]) => key.startsWith('ATTR_VALUE_TYPE_')).map(([, text]) => text));
      for (const text of examined) {
        const name = (examining.exec(text) || [])[1];
        assert.ok(name, `${code}: ${text}`);
        const device = labels.has(name) ? name : (reading.exec(name) || [])[1];
        assert.ok(labels.has(device) || kinds.has(name), `${code}: "${name}" is no row of the tree`);
      }
      assert.deepEqual(page.problems, []);
      await context.close();
    }
  });
});

// Array A's logical drives are RAID 5 and RAID 1+0 on six drives; the
// unassigned drive of bay 12 is one more of their kind. Expanding the array
// by it gives logical drive 2 a new level: it waits while logical drive 1
// transforms.
describe('the default estate expanding array A', () => {
  const server = served(derived('default', (data) => {
    const drives = data.controllers[0].physicalDrives;
    drives[11] = { ...drives[0], serialNumber: 'VSK0BAY12', wwid: '5A1B2C0099AA0012', bay: 12 };
  }));

  test('a logical drive waiting for its transformation shows the layout it has', async () => {
    const { context, page, user } = await newUser(browser, server);
    let devices = await user.refreshed();
    const before = devices.get(LD(1));
    assert.equal(before.attrs.ATTR_NAME_RAID, 'ATTR_VALUE_RAID_10');
    await user.select(LD(1));
    const faultTolerance = '#details .property-table tr[data-key=ATTR_NAME_RAID] td';
    const level = await page.textContent(faultTolerance);
    await user.select(ARRAY_A);
    await user.task('OPERATION_WRITE_EXPAND_ARRAY');
    await user.tick('Bay 12');
    await user.succeeds();
    assert.match(user.asked, /Logical Drive 2: Fault Tolerance from RAID 1\+0 to /, 'the expansion changes its level');

    devices = await user.refreshed();
    assert.equal(devices.get(LD(0)).attrs.ATTR_NAME_STATUS, 'ATTR_VALUE_STATUS_EXPANDING');
    assert.equal(devices.get(LD(1)).attrs.ATTR_NAME_STATUS, 'ATTR_VALUE_STATUS_QUEUED_FOR_EXPANSION');
    await user.select(LD(1));
    const { row, title } = await shown(page, LD(1));
    assert.equal(title, `(Queued for Transformation) ${before.label}`);
    assert.equal(row, title);
    assert.equal(await page.textContent(faultTolerance), level);
    assert.deepEqual(page.problems, []);
    await context.close();
  });
});

// Logical drive 3 is being erased, as asked: an erase of minutes.
describe('the default estate erasing logical drive 3', () => {
  const server = served(derived('default', (data) => {
    data.controllers[0].arrays[1].logicalDrives[0].erasing = {};
  }));

  test('a logical drive erasing as asked reads as erasing, not failed, and so do the devices above it', async () => {
    const { context, page, user } = await newUser(browser, server);
    const erasing = LD(2);
    const devices = await user.devices();
    assert.equal(devices.get(erasing).attrs.ATTR_NAME_ERASE_STATUS, 'ATTR_VALUE_ERASE_STATUS_ERASING');
    await user.select(erasing);
    const { row, title, status } = await shown(page, erasing);
    assert.match(title, /^\(Erasing \d+%\) Logical Drive 3 \(/);
    assert.equal(row, title);
    assert.equal(status, 'Status: Info');
    assert.deepEqual(await page.$$eval('#details .message', (items) => items.map((m) => m.className)),
      ['message severity-1']);
    // The array and the controller take the drive's status up, not a failure.
    for (const id of [devices.get(erasing).parent, CONTROLLER]) {
      await user.select(id);
      assert.notEqual((await shown(page, id)).status, 'Status: Failed', id);
    }
    assert.deepEqual(page.problems, []);
    await context.close();
  });
});

describe('the estate of 16 TB drives', () => {
  const server = served(scenarioPath('big-drives'));

  test('a drive of 16 TB reads as its decimal size, none of the well-known drive sizes', async () => {
    for (const [code, size] of [['en', '16000.9 GB'], ['de', '16000,9 GB']]) {
      const { context, page, user } = await newUser(browser, server, { language: code });
      const id = 'AC:PXTVB0CRJ7W1LM,PD:0';
      await user.select(id);
      const { row, title } = await shown(page, id);
      assert.equal(title, row);
      assert.ok(row.startsWith(`${size} `), `${code}: ${row}`);
      assert.deepEqual(page.problems, []);
      await context.close();
    }
  });
});
