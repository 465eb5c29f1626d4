// The interface's pages in headless Chromium against the engine in quillon
// over loopback, on the default estate (and, for the escaping test, the same
// estate with markup in a device's name).

import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { Server, launchBrowser, watchedPage, treeShown, scenarioPath, derivedScenario } from './harness.mjs';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser.close();
});

// The devices of the page's model: [id, type, label, top-level id].
async function devices(page) {
  return page.evaluate(() => Array.from(window.zavoApp.byId.values()).map((d) => {
    const top = d.topLevel();
    return { id: d.id, type: d.type, label: d.label, top: top ? top.id : null, ops: d.operations.map((o) => o.name) };
  }));
}

async function selectDevice(page, id) {
  await page.evaluate((deviceId) => window.zavoApp.tree.selectDevice(deviceId), id);
  await page.waitForFunction((deviceId) => {
    const details = document.getElementById('details');
    return details.dataset.deviceId === deviceId && details.querySelector('.property-table');
  }, id);
}

describe('the default estate', () => {
  let server;
  before(async () => {
    server = await new Server(scenarioPath('default')).start();
  });
  after(async () => {
    await server.stop();
  });

  test('the tree appears with status icons, and every image loads', async () => {
    const context = await browser.newContext();
    const page = await watchedPage(context);
    await page.goto(server.url());
    await treeShown(page);
    const all = await devices(page);
    const types = new Set(all.map((d) => d.type));
    for (const type of ['ATTR_VALUE_TYPE_MOD_ROOT', 'ATTR_VALUE_TYPE_ARRAY_CONTROLLER', 'ATTR_VALUE_TYPE_STORAGE_SYSTEM',
      'ATTR_VALUE_TYPE_PHYSICAL_DRIVE', 'ATTR_VALUE_TYPE_LOGICAL_DRIVE', 'ATTR_VALUE_TYPE_ARRAY']) {
      assert.ok(types.has(type), `no ${type} in ${[...types]}`);
    }
    // The root and its top-level devices are shown at once, with their icons.
    const rows = await page.$$eval('#tree [role=treeitem]', (items) => items.map((li) => ({
      level: li.getAttribute('aria-level'),
      label: li.querySelector('.tree-label').textContent,
      icon: li.querySelector('.icon-main') && li.querySelector('.icon-main').getAttribute('src'),
      status: li.querySelector('.status-icon').getAttribute('src'),
    })));
    assert.ok(rows.filter((r) => r.level === '2').length >= 3, JSON.stringify(rows));
    for (const r of rows) {
      assert.ok(r.label.length > 0, JSON.stringify(r));
      assert.match(r.icon, /^(images\/)?[a-z0-9]+\.(png|gif)$/i);
      assert.match(r.status, /^images\/[a-z0-9]+\.(png|gif)$/);
    }
    // Open everything and let every icon load: none may be missing.
    await page.evaluate(() => {
      const tree = window.zavoApp.tree;
      for (let again = true; again;) {
        again = false;
        for (const li of document.querySelectorAll('#tree [aria-expanded=false]')) {
          tree.expand(li);
          again = true;
        }
      }
    });
    await page.waitForFunction(() => Array.from(document.images).every((img) => img.complete));
    const broken = await page.$$eval('img[src]', (imgs) => imgs.filter((i) => i.naturalWidth === 0).map((i) => i.src));
    assert.deepEqual(broken, []);
    assert.deepEqual(page.problems, []);
    await context.close();
  });

  test('the keyboard moves through the tree and a drive shows its properties and bay', async () => {
    const context = await browser.newContext();
    const page = await watchedPage(context);
    await page.goto(server.url());
    await treeShown(page);
    await page.focus('#tree [aria-selected=true]');
    await page.keyboard.press('ArrowDown');
    const second = await page.$eval('#tree [aria-selected=true]', (li) => li.getAttribute('aria-level'));
    assert.equal(second, '2');
    await page.keyboard.press('ArrowRight'); // opens
    await page.keyboard.press('ArrowRight'); // first child
    assert.equal(await page.$eval('#tree [aria-selected=true]', (li) => li.getAttribute('aria-level')), '3');
    await page.keyboard.press('ArrowLeft'); // back to the parent
    assert.equal(await page.$eval('#tree [aria-selected=true]', (li) => li.getAttribute('aria-level')), '2');
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute('role')), 'treeitem');

    const drive = (await devices(page)).find((d) => d.type === 'ATTR_VALUE_TYPE_PHYSICAL_DRIVE');
    await selectDevice(page, drive.id);
    const title = await page.textContent('#details .device-label');
    assert.equal(title, drive.label);
    const shown = await page.$$eval('#details .property-table tr', (rows) => rows.map((r) => r.dataset.key));
    assert.ok(shown.includes('ATTR_NAME_UNIQUE_ID') && shown.length > 5, shown.join(' '));
    assert.equal(await page.$eval('#details tr[data-key=ATTR_NAME_UNIQUE_ID] td', (td) => td.textContent), drive.id);
    // The drive's place in its enclosure.
    assert.ok(await page.$('#details .bays .bay-this'), 'no bay picture for the drive');
    assert.deepEqual(page.problems, []);
    await context.close();
  });

  test('an operation form submits and the tree is read again', async () => {
    const context = await browser.newContext();
    const page = await watchedPage(context);
    await page.goto(server.url());
    await treeShown(page);
    const target = (await devices(page)).find((d) => d.ops.length > 0);
    assert.ok(target, 'no device offers an operation');
    await selectDevice(page, target.id);
    // The lock of its controller is taken once the selection rests.
    await page.waitForSelector('#details .operation:not([disabled])');
    const operation = target.ops[0];
    await page.click(`#details .operation[data-operation="${operation}"]`);
    await page.waitForSelector('#details form.operation-form');
    const shownBefore = await page.getAttribute('body', 'data-tree-shown');
    page.requests.length = 0;
    await page.click('#details form.operation-form button[type=submit]');
    const confirm = await page.$('#details .confirm:not([hidden]) button.danger');
    if (confirm) await confirm.click();
    await page.waitForSelector('#details .operation-result[data-outcome]');
    await page.waitForFunction((before) => document.body.dataset.treeShown !== before, shownBefore);
    const asked = page.requests.map((u) => new URL(u).pathname.split('/').pop());
    const action = asked.indexOf('action.js');
    assert.ok(action >= 0, asked.join(' '));
    assert.ok(asked.indexOf('device.js', action) > action, `tree not read after the operation: ${asked}`);
    assert.equal(await page.getAttribute('#details .operation-result', 'data-outcome'), 'success',
      await page.textContent('#details .operation-result'));
    assert.equal(await page.getAttribute('#details', 'data-device-id'), target.id);
    assert.deepEqual(page.problems, []);
    await context.close();
  });

  test('a second session sees the lock, and can override it', async () => {
    const first = await browser.newContext();
    const second = await browser.newContext();
    const a = await watchedPage(first);
    const b = await watchedPage(second);
    await a.goto(server.url());
    await b.goto(server.url());
    await treeShown(a);
    await treeShown(b);
    const controller = (await devices(a)).find((d) => d.type === 'ATTR_VALUE_TYPE_ARRAY_CONTROLLER' && d.top === d.id);
    await selectDevice(a, controller.id);
    // An earlier session may hold it (locks outlive their sessions): take it over.
    await a.waitForFunction((id) => window.zavoApp.locks.has(id), controller.id);
    if (await a.$('#details .lock-banner[data-status=CL]')) await a.click('#details .lock-banner button.danger');
    await a.waitForFunction((id) => window.zavoApp.locks.get(id) === 'OK', controller.id);

    await selectDevice(b, controller.id);
    const banner = await b.waitForSelector('#details .lock-banner[data-status=CL]');
    assert.match(await banner.textContent(), /\S/);
    assert.ok(await b.$('#details .lock-banner button.danger'), 'no override');
    await b.click('#details .lock-banner button.danger');
    await b.waitForFunction((id) => window.zavoApp.locks.get(id) === 'OK', controller.id);
    assert.equal(await b.$('#details .lock-banner'), null);

    // The first session now finds the lock taken.
    await a.evaluate((id) => window.zavoApp.takeLock(window.zavoApp.byId.get(id), 'retry'), controller.id);
    await a.waitForSelector('#details .lock-banner[data-status=CL]');
    assert.deepEqual(a.problems, []);
    assert.deepEqual(b.problems, []);
    await first.close();
    await second.close();
  });

  test('operation forms follow the capability statements', async () => {
    const context = await browser.newContext();
    const page = await watchedPage(context);
    await page.goto(server.url());
    await treeShown(page);
    // A made-up operation with every kind of argument, in the page's own modules.
    const outcome = await page.evaluate(async () => {
      const { Operation, Capability, CapClass } = await import('./js/model.js');
      const { buildOperationForm } = await import('./js/forms.js');
      const instance = (name, value, flags = []) => {
        const c = new Capability();
        c.SAS(name, value, ...flags);
        return c;
      };
      const root = new Capability();
      const raid = new CapClass('ATTR_VALUE_ACTION_ABSOLUTE', 'ATTR_NAME_RAID', 'ATTR_VALUE_CARDINALITY_SINGLE',
        'ATTR_VALUE_INSTANCE_TYPE_STRING');
      raid.SAS('ATTR_NAME_INSTANCE_RANGE', 'ATTR_VALUE_INSTANCE_RANGE_CLOSED');
      const raid0 = instance('ATTR_NAME_RAID', 'ATTR_VALUE_RAID_0');
      const raid5 = instance('ATTR_NAME_RAID', 'ATTR_VALUE_RAID_5', ['ATTR_NAME_DEFAULT_VALUE', 'ATTR_VALUE_DEFAULT_VALUE_TRUE']);
      const strip = new CapClass('ATTR_VALUE_ACTION_ABSOLUTE', 'ATTR_NAME_STRIP_SIZE', 'ATTR_VALUE_CARDINALITY_SINGLE',
        'ATTR_VALUE_INSTANCE_TYPE_NUMERIC');
      strip.SAS('ATTR_NAME_INSTANCE_RANGE', 'ATTR_VALUE_INSTANCE_RANGE_CLOSED');
      strip.AC(instance('ATTR_NAME_STRIP_SIZE', '128'));
      raid5.AC(strip);
      raid.AC(raid0);
      raid.AC(raid5);
      const size = new CapClass('ATTR_VALUE_ACTION_ABSOLUTE', 'ATTR_NAME_SIZE', 'ATTR_VALUE_CARDINALITY_SINGLE',
        'ATTR_VALUE_INSTANCE_TYPE_NUMERIC');
      size.SAS('ATTR_NAME_INSTANCE_RANGE', 'ATTR_VALUE_INSTANCE_RANGE_OPEN', 'ATTR_NAME_MINIMUM_VALUE', '10',
        'ATTR_NAME_MAXIMUM_VALUE', '100');
      size.AC(instance('ATTR_NAME_SIZE', '50', ['ATTR_NAME_DEFAULT_VALUE', 'ATTR_VALUE_DEFAULT_VALUE_TRUE']));
      const drives = new CapClass('ATTR_VALUE_ACTION_ABSOLUTE', 'ATTR_NAME_DRIVE', 'ATTR_VALUE_CARDINALITY_MULTIPLE',
        'ATTR_VALUE_INSTANCE_TYPE_DEVICE');
      drives.SAS('ATTR_NAME_INSTANCE_RANGE', 'ATTR_VALUE_INSTANCE_RANGE_CLOSED', 'ATTR_NAME_CARDINALITY_MULTIPLE_MINIMUM', '1');
      drives.AC(instance('ATTR_NAME_DRIVE', 'P1'));
      drives.AC(instance('ATTR_NAME_DRIVE', 'P2'));
      const name = new CapClass('ATTR_VALUE_ACTION_ABSOLUTE', 'ATTR_NAME_LOGICAL_DRIVE_LABEL', 'ATTR_VALUE_CARDINALITY_SINGLE',
        'ATTR_VALUE_INSTANCE_TYPE_STRING');
      name.SAS('ATTR_NAME_INSTANCE_RANGE', 'ATTR_VALUE_INSTANCE_RANGE_OPEN');
      name.AC(instance('ATTR_NAME_LOGICAL_DRIVE_LABEL', 'Data'));
      for (const c of [raid, size, drives, name]) root.AC(c);
      const op = new Operation();
      op.SA('GUI_NAME', 'OPERATION_WRITE_DELETE_LOGICAL_DRIVE');
      op.SC(root);
      const submitted = [];
      const form = buildOperationForm(op, (args) => submitted.push(args), () => {});
      document.getElementById('details').appendChild(form);
      const submit = () => form.querySelector('button[type=submit]').click();
      const steps = {};
      steps.defaults = [form.querySelector('select').selectedOptions[0].textContent,
        form.querySelector('input[type=number]').value, form.querySelectorAll('select').length];
      // No drive chosen: refused, nothing sent.
      submit();
      steps.noDrive = [form.querySelector('.form-error').textContent !== '', submitted.length];
      form.querySelector('input[type=checkbox]').click();
      form.querySelector('input[type=number]').value = '500';
      submit();
      steps.outOfRange = [form.querySelector('.form-error').textContent !== '', submitted.length];
      form.querySelector('input[type=number]').value = '60';
      form.querySelector('input[type=text]').value = 'a&b';
      submit();
      steps.unsendable = [form.querySelector('.form-error').textContent !== '', submitted.length];
      form.querySelector('input[type=text]').value = 'Fast <one>';
      submit();
      // Destructive: asks before anything is sent.
      steps.confirm = [!form.querySelector('.confirm').hidden, submitted.length];
      form.querySelector('.confirm button.danger').click();
      steps.args = submitted[0];
      form.remove();
      return steps;
    });
    assert.deepEqual(outcome.defaults.slice(1), ['50', 2]); // RAID 5 chosen, so its strip size shows
    assert.match(outcome.defaults[0], /5/);
    assert.deepEqual(outcome.noDrive, [true, 0]);
    assert.deepEqual(outcome.outOfRange, [true, 0]);
    assert.deepEqual(outcome.unsendable, [true, 0]);
    assert.deepEqual(outcome.confirm, [true, 0]);
    assert.deepEqual(outcome.args, [
      ['ATTR_NAME_RAID', 'ATTR_VALUE_RAID_5', 'GUI_VALUE_OP_TYPE_SET'],
      ['ATTR_NAME_STRIP_SIZE', '128', 'GUI_VALUE_OP_TYPE_SET'],
      ['ATTR_NAME_SIZE', '60', 'GUI_VALUE_OP_TYPE_SET'],
      ['ATTR_NAME_DRIVE', 'P1', 'GUI_VALUE_OP_TYPE_ADD'],
      ['ATTR_NAME_LOGICAL_DRIVE_LABEL', 'Fast <one>', 'GUI_VALUE_OP_TYPE_SET'],
    ]);
    assert.deepEqual(page.problems, []);
    await context.close();
  });

  test('a session key the engine does not know is told as expired, and Retry starts a new session', async () => {
    const context = await browser.newContext();
    const page = await watchedPage(context);
    await page.goto(server.url());
    await treeShown(page);
    await page.evaluate(() => {
      window.zavoApp.engine.key = '0123456789abcdef0123456789abcdef';
      return window.zavoApp.refresh(false);
    });
    await page.waitForSelector('#details .lock-banner[data-status=SE]');
    assert.notEqual(await page.textContent('#session-status'), '');
    await page.click('#details .lock-banner button');
    await page.waitForSelector('#details .property-table');
    assert.equal(await page.getAttribute('#session-status', 'data-status'), 'OK');
    assert.deepEqual(page.problems, []);
    await context.close();
  });

  test('the language choice is kept and the page speaks it', async () => {
    const context = await browser.newContext();
    const page = await watchedPage(context);
    await page.goto(server.url());
    await treeShown(page);
    const english = await page.textContent('#refresh');
    await Promise.all([page.waitForURL(/ZAVO_LANG=de/), page.selectOption('#language', 'de')]);
    await treeShown(page);
    assert.equal(await page.getAttribute('html', 'lang'), 'de');
    assert.notEqual(await page.textContent('#refresh'), english);
    // The choice is kept by the engine: a plain address comes back in German.
    await page.goto(server.url());
    await page.waitForURL(/ZAVO_LANG=de/);
    await treeShown(page);
    await Promise.all([page.waitForURL(/ZAVO_LANG=en/), page.selectOption('#language', 'en')]);
    await treeShown(page);
    assert.equal(await page.textContent('#refresh'), english);
    assert.deepEqual(page.problems, []);
    await context.close();
  });
});

describe('an estate with markup in its names', () => {
  const markup = '<img src=x onerror=zavoXss=1>"\'&<b>';
  let server;
  let dir;
  before(async () => {
    dir = mkdtempSync(path.join(tmpdir(), 'zavo-markup-'));
    const scenario = derivedScenario(dir, 'default', (data) => {
      data.otherControllers[0].description = markup;
      data.otherControllers[0].drives[0].serialNumber = markup;
    });
    server = await new Server(scenario).start();
  });
  after(async () => {
    await server.stop();
    rmSync(dir, { recursive: true, force: true });
  });

  test('labels and values with markup show as text and nothing runs', async () => {
    const context = await browser.newContext();
    const page = await watchedPage(context);
    await page.goto(server.url());
    await treeShown(page);
    const drive = (await devices(page)).find((d) => d.type === 'ATTR_VALUE_TYPE_NON_TESSAR_PHYSICAL_DRIVE');
    assert.ok(drive.label.includes(markup), drive.label);
    await selectDevice(page, drive.id);
    assert.ok((await page.textContent('#details .device-label')).includes(markup));
    const row = await page.evaluateHandle((id) => Array.from(document.querySelectorAll('#tree [role=treeitem]'))
      .find((li) => li.dataset.deviceId === id).querySelector('.tree-label'), drive.id);
    assert.ok((await row.textContent()).includes(markup));
    assert.equal(await row.$('img, b'), null);
    const cells = await page.$$eval('#details .property-table td', (tds) => tds.map((td) => td.textContent));
    assert.ok(cells.some((c) => c.includes(markup)), cells.join(' | '));
    await page.waitForFunction(() => Array.from(document.images).every((img) => img.complete));
    assert.equal(await page.evaluate(() => typeof window.zavoXss), 'undefined');
    assert.equal(await page.$$eval('img[src="x"], #tree b, #details b', (found) => found.length), 0);
    assert.deepEqual(page.problems, []);
    await context.close();
  });
});

