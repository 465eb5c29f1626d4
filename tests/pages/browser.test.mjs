// The interface's pages in headless Chromium against the engine in quillon
// over loopback, on the default estate (and, for the escaping test, the same
// estate with markup in a device's name).

import { test, describe, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  sharedBrowser, served, derived, newPage, treeShown, scenarioPath, catalogue, shows, sight, ENGINE_MS,
} from './harness.mjs';
import { User } from './user.mjs';

const browser = sharedBrowser();

// The devices of the page's model: [id, type, label, top-level id].
async function devices(page) {
  return page.evaluate(() => Array.from(window.zavoApp.byId.values()).map((d) => {
    const top = d.topLevel();
    return { id: d.id, type: d.type, label: d.label, top: top ? top.id : null, ops: d.operations.map((o) => o.name) };
  }));
}

async function selectDevice(page, id) {
  await page.evaluate((deviceId) => window.zavoApp.tree.selectDevice(deviceId), id);
  await shows(page, `${id} selected`, (deviceId) => {
    const details = document.getElementById('details');
    return details.dataset.deviceId === deviceId && details.querySelector('.property-table');
  }, id);
}

// Fills "<0name>" placeholders as the engine does.
function fill(text, ...args) {
  return text.replace(/<(\d)[^<>]*>/g, (whole, digit) => String(args[digit]));
}

// The characters whose Shift-JIS form ends in the byte 0x5C, which a
// careless reader takes for a backslash.
const TRAIL_5C = new Set();
for (const lead of [...Array(0x1f).keys()].map((i) => 0x81 + i).concat([...Array(0x10).keys()].map((i) => 0xe0 + i))) {
  const ch = new TextDecoder('shift_jis').decode(Uint8Array.from([lead, 0x5c]));
  if (ch.length === 1 && ch !== '\ufffd') TRAIL_5C.add(ch);
}

describe('the default estate', () => {
  const server = served(scenarioPath('default'));

  test('the tree appears with status icons, and every image loads', async () => {
    const { context, page } = await newPage(browser);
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
    // Every device kind has an icon and a name; none that is OK shows a
    // failed controller's cross.
    const shownRows = await page.$$eval('#tree [role=treeitem]', (items) => items.map((li) => ({
      id: li.dataset.deviceId,
      label: li.querySelector(':scope > .tree-row .tree-label').textContent,
      icon: (li.querySelector(':scope > .tree-row .icon-main') || {}).src || '',
      ok: li.querySelector(':scope > .tree-row').classList.contains('severity-0'),
    })));
    for (const row of shownRows) {
      assert.ok(row.icon, `no icon: ${row.label}`);
      assert.notEqual(row.label, row.id, 'named by its id');
      if (row.ok) assert.doesNotMatch(row.icon, /lockup/, row.label);
    }
    assert.deepEqual(page.problems, []);
    await context.close();
  });

  test('a visible indicator shows while the tree is read', async () => {
    const { context, page } = await newPage(browser);
    // Tree reads held back until the test lets them go.
    let release;
    let held = new Promise((resolve) => { release = resolve; });
    await page.route(/device\.js/, async (route) => {
      await held;
      await route.continue();
    });
    await page.goto(server.url());
    await page.waitForSelector('#busy', { state: 'visible' });
    assert.match(await page.textContent('#busy'), /\S/);
    release();
    await treeShown(page);
    await page.waitForSelector('#busy', { state: 'hidden' });
    held = new Promise((resolve) => { release = resolve; });
    await page.click('#refresh');
    await shows(page, 'the busy indicator', '#busy:not([hidden])');
    assert.ok(await page.isDisabled('#refresh'), 'a second refresh waits for the first');
    release();
    await page.waitForSelector('#busy', { state: 'hidden' });
    await page.unroute(/device\.js/);
    assert.deepEqual(page.problems, []);
    await context.close();
  });

  test('the tree and the details scroll apart, and a deep row\'s details are in view', async () => {
    const { context, page } = await newPage(browser, { viewport: { width: 1000, height: 420 } });
    await page.goto(server.url());
    await treeShown(page);
    // Open every branch by its twisty, as a user would.
    for (let closed; (closed = await page.$('#tree [aria-expanded=false] > .tree-row .twisty'));) await closed.click();
    const last = page.locator('#tree [role=treeitem] > .tree-row').last();
    await last.scrollIntoViewIfNeeded();
    await last.locator('.tree-label').click();
    await shows(page, 'the last row\'s details', () => document.querySelector('#tree [aria-selected=true]') ===
      Array.from(document.querySelectorAll('#tree [role=treeitem]')).pop() &&
      document.querySelector('#details .property-table'));
    const layout = await page.evaluate(() => {
      const pane = document.querySelector('.tree-pane');
      const selected = document.querySelector('#tree [aria-selected=true] > .tree-row').getBoundingClientRect();
      const paneBox = pane.getBoundingClientRect();
      const title = document.querySelector('#details .device-label').getBoundingClientRect();
      return {
        pageScrolls: document.scrollingElement.scrollHeight > window.innerHeight + 1,
        treeScrolls: pane.scrollHeight > pane.clientHeight,
        rowInPane: selected.top >= paneBox.top && selected.bottom <= paneBox.bottom,
        titleInView: title.top >= 0 && title.bottom <= window.innerHeight,
      };
    });
    assert.deepEqual(layout, { pageScrolls: false, treeScrolls: true, rowInPane: true, titleInView: true });
    // The selection asks for its storage system's lock: left in flight, it
    // could reach the engine after the page has left and keep the lock.
    await page.waitForFunction(() => window.zavoApp.locks.has(window.zavoApp.tree.selected().topLevel().id));
    assert.deepEqual(page.problems, []);
    await context.close();
  });

  test('the keyboard moves through the tree and a drive shows its properties and bay', async () => {
    const { context, page } = await newPage(browser);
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
    // A drive cage pictures the drives it holds in their bays.
    const cage = (await devices(page)).find((d) => d.type === 'ATTR_VALUE_TYPE_DRIVE_CAGE' && d.top === 'AC:PWTLK0BRH6V0QK');
    await selectDevice(page, cage.id);
    const bays = await page.$$eval('#details .bays .bay', (cells) => cells.map((c) => c.classList.contains('bay-used')));
    assert.equal(bays.length, 12);
    assert.ok(bays.every(Boolean), JSON.stringify(bays));
    assert.deepEqual(page.problems, []);
    await context.close();
  });

  // A click is a press and a release; the page may draw the element again
  // between the two (a poll reads the tree, a lock's answer comes). Each case
  // presses, has the page draw itself again, then releases.
  test('a press on a row, twisty, task, form button or bay acts when the page draws it again before the release', async () => {
    const { context, page } = await newPage(browser);
    await page.goto(server.url());
    await treeShown(page);
    const controller = 'AC:PWTLK0BRH6V0QK';
    const array = `${controller},A:0`;
    const cage = (await devices(page)).find((d) => d.type === 'ATTR_VALUE_TYPE_DRIVE_CAGE' && d.top === controller).id;
    const row = (id) => `#tree li[data-device-id="${id}"] > .tree-row`;
    const task = '#details .operation[data-operation=OPERATION_WRITE_SET_SPARE_MODE]';
    // The poll's read of the tree, and the answer to the selection's lock.
    const readAgain = () => window.zavoApp.refresh(true);
    const lockAnswered = () => window.zavoApp.takeLock(window.zavoApp.tree.selected().topLevel(), null);
    const showing = async (id) => {
      await page.evaluate((deviceId) => window.zavoApp.tree.selectDevice(deviceId), id);
      await shows(page, `the pane of ${id}`,
        (deviceId) => document.getElementById('details').dataset.deviceId === deviceId, id);
    };
    // The task usable once the lock is answered; a session of an earlier
    // test whose leave was lost as its browser closed still holds the
    // controller, and is overridden as a user would.
    const usable = async () => {
      await shows(page, 'the task usable or a lock banner', `${task}:not([disabled]), #details .lock-banner`,
        undefined, ENGINE_MS);
      if (await page.$('#details .lock-banner[data-status=CL] button.danger')) {
        await page.click('#details .lock-banner[data-status=CL] button.danger');
      }
      await shows(page, 'the task usable', `${task}:not([disabled])`, undefined, ENGINE_MS);
    };
    const opened = (id) => page.evaluate((deviceId) =>
      window.zavoApp.tree.expand(document.querySelector(`#tree li[data-device-id="${deviceId}"]`)), id);
    const cases = [
      { what: 'the twisty of a closed branch', redraw: readAgain, press: `${row(controller)} .twisty`,
        before: () => page.evaluate((id) =>
          window.zavoApp.tree.collapse(document.querySelector(`#tree li[data-device-id="${id}"]`)), controller),
        shown: (id) => document.querySelector(`#tree li[data-device-id="${id}"]`)
          .getAttribute('aria-expanded') === 'true',
        arg: controller },
      { what: 'a row', redraw: readAgain, press: `${row(array)} .tree-label`,
        before: async () => {
          await showing(controller);
          await opened(controller);
        },
        shown: (id) => document.getElementById('details').dataset.deviceId === id &&
          document.querySelector(`#tree li[data-device-id="${id}"]`).getAttribute('aria-selected') === 'true',
        arg: array },
      ...[['the lock is answered', lockAnswered], ['the tree is read again', readAgain]].map(([when, redraw]) => ({
        what: `a task while ${when}`, redraw, press: task,
        before: async () => {
          await showing(controller);
          await usable();
        },
        shown: () => document.querySelector('#details form.operation-form[data-operation=OPERATION_WRITE_SET_SPARE_MODE]')
          !== null,
      })),
      // The buttons of a form opened afresh: OK on it as it opened says at
      // once that nothing changed, Cancel closes it.
      ...[['the lock is answered', lockAnswered], ['the tree is read again', readAgain]].flatMap(([when, redraw]) => [
        ['OK', 'button[type=submit]', () => document.querySelector('#details form .form-error:not(:empty)') !== null],
        ['Cancel', '.form-buttons button:not([type=submit])', () => !document.querySelector('#details form')],
      ].map(([name, control, shown]) => ({
        what: `a form's ${name} while ${when}`, redraw, press: `#details form.operation-form ${control}`, shown,
        before: async () => {
          await showing(controller);
          await usable();
          await page.click(`${task}:not([disabled])`);
          await shows(page, 'the form', '#details form.operation-form');
        },
      }))),
      { what: 'a bay of the drive cage\'s picture', redraw: readAgain, press: '#details .bays .bay-used',
        // The drive in the bay pressed.
        before: async () => {
          await showing(cage);
          return page.getAttribute('#details .bays .bay-used', 'title');
        },
        shown: (label) => document.querySelector('#details .device-label').textContent === label &&
          document.querySelector('#details .bays .bay-this')?.title === label },
    ];
    const missed = [];
    for (const { what, before, press, redraw, shown, arg } of cases) {
      const answer = (await before()) ?? arg;
      const box = await page.locator(press).first().boundingBox();
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await page.mouse.down();
      await page.evaluate(redraw);
      await page.mouse.up();
      await shows(page, what, shown, answer).catch((e) => missed.push(e.message));
    }
    assert.deepEqual(missed, []);
    assert.deepEqual(page.problems, []);
    await context.close();
  });

  test('a selection in a closed branch, and the keyboard\'s place in the tree, outlive a new read', async () => {
    const { context, page } = await newPage(browser);
    await page.goto(server.url());
    await treeShown(page);
    const array = 'AC:PWTLK0BRH6V0QK,A:0';
    const drive = (await devices(page)).find((d) => d.type === 'ATTR_VALUE_TYPE_PHYSICAL_DRIVE' &&
      d.id.startsWith('AC:PWTLK0BRH6V0QK,')).id;
    const readAgain = () => page.evaluate(() => window.zavoApp.refresh(true));
    const selected = () => page.$eval('#tree [aria-selected=true]', (li) => li.dataset.deviceId);

    // A drive selected, then the branch above it closed: a read keeps it.
    await selectDevice(page, drive);
    const branch = await page.$eval('#tree [aria-selected=true]',
      (li) => li.parentElement.closest('[role=treeitem]').dataset.deviceId);
    await page.click(`#tree li[data-device-id="${branch}"] > .tree-row .twisty`);
    await readAgain();
    assert.equal(await page.getAttribute('#details', 'data-device-id'), drive);
    assert.equal(await selected(), drive);
    assert.equal(await page.getAttribute(`#tree li[data-device-id="${branch}"]`, 'aria-expanded'), 'false');

    // Walking the tree by keys, a read in between: the keys go on from there.
    await selectDevice(page, array);
    await page.focus('#tree [aria-selected=true]');
    await page.keyboard.press('ArrowDown');
    const next = await selected();
    assert.notEqual(next, array);
    await readAgain();
    await page.keyboard.press('ArrowUp');
    assert.equal(await selected(), array);
    assert.equal(await page.evaluate(() => document.activeElement.dataset.deviceId), array);
    assert.deepEqual(page.problems, []);
    await context.close();
  });

  test('while the engine cannot be reached no task can be started, saying why; when it answers again its tasks stay ' +
    'usable as the lock is asked for', async () => {
    const { context, page } = await newPage(browser);
    const user = new User(page);
    await page.goto(server.url());
    await treeShown(page);
    const controller = 'AC:PWTLK0BRH6V0QK';
    await selectDevice(page, controller);
    await user.task('OPERATION_WRITE_SET_SPARE_MODE');
    await page.click('#details form.operation-form .form-buttons button:not([type=submit])');
    // The engine does not answer: the page says so.
    await page.route(/device\.js/, (route) => route.abort());
    await page.evaluate(() => window.zavoApp.refresh(true));
    await shows(page, 'the lost connection', '#notice:not([hidden])');
    // Meanwhile every task is disabled, tied to the line that says why.
    await shows(page, 'why no task can start', '#details .tasks-unreachable');
    assert.equal(await page.textContent('#details .tasks-unreachable'),
      'The Zavo engine cannot be reached: tasks can be started again once it answers.');
    const tasks = await page.$$eval('#details .operation', (all) => all.map((b) => [b.disabled,
      b.getAttribute('aria-describedby') && document.getElementById(b.getAttribute('aria-describedby')).className]));
    assert.ok(tasks.length > 0);
    assert.deepEqual(tasks.filter(([disabled, why]) => !disabled || why !== 'tasks-unreachable'), []);
    // It answers again; its answer to the controller's lock is held back.
    let release;
    const held = new Promise((resolve) => { release = resolve; });
    await page.unroute(/device\.js/);
    await page.route(/device\.js\?.*GUI_NAME_WORKING_DEVICE_ID/, async (route) => {
      await held;
      await route.continue();
    });
    await page.evaluate(() => window.zavoApp.refresh(true));
    assert.equal(await page.isHidden('#notice'), true);
    assert.equal(await page.locator('#details .tasks-unreachable').count(), 0);
    const usable = () => page.evaluate(() => document.querySelector('#details .lock-banner') !== null ||
      document.querySelector('#details .operation:not([disabled])') !== null);
    assert.ok(await usable(), `tasks disabled with no reason given: ${await sight(page)}`);
    release();
    await page.waitForSelector('#details .operation:not([disabled])');
    const lostRead = (p) => /device\.js.*net::ERR_FAILED|Failed to load resource/.test(p);
    assert.deepEqual(page.problems.filter((p) => !lostRead(p)), []);
    await context.close();
  });

  test('every property row says what it is, and a group\'s drives stand on lines of their own', async () => {
    const { context, page } = await newPage(browser);
    await page.goto(server.url());
    await treeShown(page);
    const all = await devices(page);
    // No two rows of a device's panel carry the same label (a tape drive
    // has a vendor id of its own inquiry and one of its maker's page), and
    // no row that shows a size calls it a count of blocks.
    const sizes = [];
    for (const device of all) {
      await selectDevice(page, device.id);
      const rows = await page.$$eval('#details .property-table tr', (trs) => trs.map((tr) =>
        [tr.querySelector('th').textContent, tr.querySelector('td').textContent]));
      const labels = rows.map(([label]) => label);
      const twice = labels.filter((label, i) => labels.indexOf(label) !== i);
      assert.deepEqual(twice, [], `${device.type} ${device.id}: ${labels.join(' | ')}`);
      for (const [label, value] of rows) if (/^[\d.]+ (KiB|MiB|GiB|TiB)$/.test(value)) sizes.push(`${label}: ${value}`);
    }
    assert.ok(sizes.some((row) => row.startsWith('Size Per Drive: ')), sizes.join(' | '));
    assert.deepEqual(sizes.filter((row) => /block/i.test(row)), []);
    // A RAID 10 logical drive lists each mirror group's drives, one drive
    // per line, each line the drive's own label as text.
    const driveLabels = new Set(all.filter((d) => d.type === 'ATTR_VALUE_TYPE_PHYSICAL_DRIVE').map((d) => d.label));
    const mirrored = [];
    for (const device of all.filter((d) => d.type === 'ATTR_VALUE_TYPE_LOGICAL_DRIVE')) {
      await selectDevice(page, device.id);
      const groups = await page.$$eval('#details .property-table tr', (rows) => rows
        .filter((r) => /^GUI_NAME_MG_\d+$/.test(r.dataset.key))
        .map((r) => ({
          label: r.querySelector('th').textContent,
          nodes: Array.from(r.querySelector('td').childNodes).map((n) => (n.nodeType === 3 ? n.textContent : n.nodeName)),
        })));
      if (groups.length) mirrored.push(groups);
    }
    assert.ok(mirrored.length >= 2, 'no RAID 10 logical drive shows its mirror groups');
    for (const groups of mirrored) {
      assert.deepEqual(groups.map((g) => g.label), groups.map((g, i) => `Mirror Group ${i + 1}`));
      for (const { nodes } of groups) {
        const lines = nodes.filter((n, i) => i % 2 === 0);
        assert.ok(lines.length >= 1, JSON.stringify(nodes));
        assert.ok(nodes.every((n, i) => (i % 2 === 1) === (n === 'BR')), JSON.stringify(nodes));
        for (const line of lines) assert.ok(driveLabels.has(line), `${line} of ${JSON.stringify(nodes)}`);
      }
    }
    assert.deepEqual(page.problems, []);
    await context.close();
  });

  test('a second session sees the lock, and can override it', async () => {
    const { context: first, page: a } = await newPage(browser);
    const { context: second, page: b } = await newPage(browser);
    await a.goto(server.url());
    await b.goto(server.url());
    await treeShown(a);
    await treeShown(b);
    const controller = (await devices(a)).find((d) => d.type === 'ATTR_VALUE_TYPE_ARRAY_CONTROLLER' && d.top === d.id);
    await selectDevice(a, controller.id);
    // An earlier session may hold it (locks outlive their sessions): take it
    // over. The first session has a change ready in a form.
    await new User(a).task('OPERATION_WRITE_SET_DRIVE_WRITE_CACHE');
    const choice = '#details form.operation-form select';
    const other = await a.$eval(choice, (s) => Array.from(s.options).find((o) => !o.selected).value);
    await a.selectOption(choice, other);

    await selectDevice(b, controller.id);
    const banner = await b.waitForSelector('#details .lock-banner[data-status=CL]');
    assert.match(await banner.textContent(), /\S/);
    assert.ok(await b.$('#details .lock-banner button.danger'), 'no override');
    await b.click('#details .lock-banner button.danger');
    await shows(b, 'the controller taken over', () => !document.querySelector('#details .lock-banner') &&
      document.querySelector('#details .operation:not([disabled])'), undefined, ENGINE_MS);

    // The first session's change is refused before anything is sent (its
    // preview is): the lock banner says why and what can be done, and the
    // form is held as filled in.
    await a.click('#details form.operation-form button[type=submit]');
    await a.waitForSelector('#details form.operation-form button[type=submit]:disabled');
    assert.equal(await a.$eval(choice, (s) => s.value), other);
    assert.deepEqual(a.writes, [], 'nothing was sent');
    const [title, reason] = await a.evaluate(async () => {
      const { t, format } = await import('./js/texts.js');
      // With the time after which a silent page's lock goes, as the engine gives it.
      const minutes = document.documentElement.dataset.lockSilenceMinutes;
      return [t('STR_LOCK_TAKEN_TITLE'), format(t('STR_LOCK_HELD_TEXT'), minutes)];
    });
    const taken = await a.waitForSelector('#details .lock-banner[data-status=CL]');
    assert.ok((await taken.textContent()).includes(title));
    assert.ok((await taken.textContent()).includes(reason));
    assert.deepEqual(a.problems, []);
    assert.deepEqual(b.problems, []);
    await first.close();
    await second.close();
  });

  test('operation forms follow the capability statements', async () => {
    const { context, page } = await newPage(browser);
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
      op.SA('GUI_NAME_HAS_PLAN', 'GUI_VALUE_TRUE');
      op.SC(root);
      const submitted = [];
      // The engine's plan of the write asks its question.
      const planned = [];
      const plan = async (args) => {
        planned.push(args);
        return { plan: [{ kind: 'ask', reason: 'STR_WARNING_DELETE_LOGICAL_DRIVE', device: '', other: '' }] };
      };
      const form = buildOperationForm(op, (args) => submitted.push(args), () => {}, null, null, plan);
      document.getElementById('details').appendChild(form);
      const submit = () => form.querySelector('button[type=submit]').click();
      const steps = {};
      const sizeInput = form.querySelector('[data-attribute=ATTR_NAME_SIZE] input');
      const labelInput = form.querySelector('[data-attribute=ATTR_NAME_LOGICAL_DRIVE_LABEL] input');
      steps.defaults = [form.querySelector('select').selectedOptions[0].textContent,
        sizeInput.value, form.querySelectorAll('select').length];
      // No drive chosen: refused, nothing sent.
      submit();
      steps.noDrive = [form.querySelector('.form-error').textContent !== '', submitted.length];
      form.querySelector('input[type=checkbox]').click();
      sizeInput.value = '500';
      submit();
      steps.outOfRange = [form.querySelector('.form-error').textContent !== '', submitted.length];
      sizeInput.value = '6x';
      submit();
      steps.notANumber = [form.querySelector('.form-error').textContent !== '', submitted.length];
      sizeInput.value = '60';
      labelInput.value = 'a&b';
      submit();
      steps.unsendable = [form.querySelector('.form-error').textContent !== '', submitted.length];
      labelInput.value = 'Fast <one>';
      const box = form.querySelector('.confirm');
      const asked = new Promise((resolve) => {
        const shown = new MutationObserver(() => {
          if (box.hidden) return;
          shown.disconnect();
          resolve();
        });
        shown.observe(box, { attributes: true });
      });
      submit();
      await asked;
      // The plan asks before anything is sent, in its own words.
      steps.confirm = [!box.hidden, submitted.length, planned.length, box.querySelector('.warning').textContent];
      form.querySelector('.confirm button.danger').click();
      steps.args = submitted[0];
      form.remove();
      return steps;
    });
    assert.deepEqual(outcome.defaults.slice(1), ['50', 2]); // RAID 5 chosen, so its strip size shows
    assert.match(outcome.defaults[0], /5/);
    assert.deepEqual(outcome.noDrive, [true, 0]);
    assert.deepEqual(outcome.outOfRange, [true, 0]);
    assert.deepEqual(outcome.notANumber, [true, 0]);
    assert.deepEqual(outcome.unsendable, [true, 0]);
    assert.deepEqual(outcome.confirm, [true, 0, 1, await page.evaluate(async () =>
      (await import('./js/texts.js')).t('STR_WARNING_DELETE_LOGICAL_DRIVE'))]);
    assert.deepEqual(outcome.args, [
      ['ATTR_NAME_RAID', 'ATTR_VALUE_RAID_5', 'GUI_VALUE_OP_TYPE_SET'],
      ['ATTR_NAME_STRIP_SIZE', '128', 'GUI_VALUE_OP_TYPE_SET'],
      ['ATTR_NAME_SIZE', '60', 'GUI_VALUE_OP_TYPE_SET'],
      ['ATTR_NAME_DRIVE', 'P1', 'GUI_VALUE_OP_TYPE_SET'],
      ['ATTR_NAME_LOGICAL_DRIVE_LABEL', 'Fast <one>', 'GUI_VALUE_OP_TYPE_SET'],
    ]);
    assert.deepEqual(page.problems, []);
    await context.close();
  });

  test('a size is typed in MB, GB or TB within its range, and the form says why the maximum is what it is', async () => {
    const { context, page } = await newPage(browser);
    await page.goto(server.url());
    await treeShown(page);
    const outcome = await page.evaluate(async () => {
      const { Operation, Capability, CapClass } = await import('./js/model.js');
      const { buildOperationForm } = await import('./js/forms.js');
      const root = new Capability();
      const size = new CapClass('ATTR_VALUE_ACTION_ABSOLUTE', 'ATTR_NAME_USEABLE_BLOCKS', 'ATTR_VALUE_CARDINALITY_SINGLE',
        'ATTR_VALUE_INSTANCE_TYPE_BLOCK');
      size.SAS('ATTR_NAME_INSTANCE_RANGE', 'ATTR_VALUE_INSTANCE_RANGE_OPEN', 'ATTR_NAME_MINIMUM_VALUE', '32130',
        'ATTR_NAME_MAXIMUM_VALUE', '534765600', 'ATTR_NAME_MAXIMUM_VALUE_REASON', 'STR_SIZE_LIMIT_OF_THE_TEST');
      const largest = new Capability();
      largest.SAS('ATTR_NAME_USEABLE_BLOCKS', '534765600', 'ATTR_NAME_DEFAULT_VALUE', 'ATTR_VALUE_DEFAULT_VALUE_TRUE');
      size.AC(largest);
      root.AC(size);
      const op = new Operation();
      op.SA('GUI_NAME', 'OPERATION_WRITE_CREATE_LOGICAL_DRIVE');
      op.SC(root);
      const submitted = [];
      const form = buildOperationForm(op, (args) => submitted.push(args), () => {});
      document.getElementById('details').appendChild(form);
      const input = form.querySelector('[data-attribute=ATTR_NAME_USEABLE_BLOCKS] input');
      const unit = form.querySelector('select.form-unit');
      const send = (text) => {
        input.value = text;
        form.querySelector('button[type=submit]').click();
        return submitted.length ? submitted.pop()[0][1] : form.querySelector('.form-error').textContent;
      };
      const steps = {
        start: [input.value, unit.value, Array.from(unit.options).map((o) => o.value),
          form.querySelector('.form-range').textContent, form.querySelector('.form-why').textContent],
        untouched: send(input.value),
        hundred: send('100'),
        // In English a comma groups thousands: "100,5" reads two ways.
        decimalComma: send('100,5'),
        tooLarge: send('255'),
        notANumber: send('1e3'),
      };
      // Another unit: the number keeps its meaning.
      input.value = steps.start[0];
      unit.value = 'MB';
      unit.dispatchEvent(new Event('change'));
      steps.inMegabytes = [input.value, send(input.value), send('1024')];
      form.remove();
      return steps;
    });
    assert.deepEqual(outcome.start, ['254.99', 'GB', ['MB', 'GB'], '(15.69 MiB \u2013 254.99 GiB)', 'Size limit of the test']);
    assert.equal(outcome.untouched, '534765600', 'the maximum as offered, not as shown');
    assert.equal(outcome.hundred, String(100 * 2 ** 21));
    assert.match(outcome.decimalComma, /Write decimals after a point/);
    assert.match(outcome.tooLarge, /254\.99 GiB/);
    assert.match(outcome.notANumber, /15\.69 MiB/);
    assert.deepEqual(outcome.inMegabytes, ['261116.01', '534765600', String(1024 * 2048)]);
    assert.deepEqual(page.problems, []);
    await context.close();
  });

  test('a form that changes a device starts from its current values and sends only what is known', async () => {
    const { context, page } = await newPage(browser);
    await page.goto(server.url());
    await treeShown(page);
    const outcome = await page.evaluate(async () => {
      const { Operation, Capability, CapClass } = await import('./js/model.js');
      const { buildOperationForm } = await import('./js/forms.js');
      const DEFAULT = ['ATTR_NAME_DEFAULT_VALUE', 'ATTR_VALUE_DEFAULT_VALUE_TRUE'];
      const CURRENT = ['ATTR_NAME_CURRENT_VALUE', 'ATTR_VALUE_CURRENT_VALUE_TRUE'];
      const cls = (name, cardinality, range, type, action = 'ATTR_VALUE_ACTION_ABSOLUTE', more = []) => {
        const c = new CapClass(action, name, cardinality, type);
        c.SAS('ATTR_NAME_INSTANCE_RANGE', range, ...more);
        return c;
      };
      const choice = (name) => cls(name, 'ATTR_VALUE_CARDINALITY_SINGLE', 'ATTR_VALUE_INSTANCE_RANGE_CLOSED',
        'ATTR_VALUE_INSTANCE_TYPE_STRING');
      const instance = (name, value, ...flags) => {
        const c = new Capability();
        c.SAS(name, value, ...flags.flat(2));
        return c;
      };
      const build = () => {
        const root = new Capability();
        // RAID 5 is current (RAID 6 the default); its current strip 256 blocks.
        const raid = choice('ATTR_NAME_RAID');
        const raid5 = instance('ATTR_NAME_RAID', 'ATTR_VALUE_RAID_5', CURRENT);
        const strip5 = choice('ATTR_NAME_STRIPE_SIZE');
        strip5.AC(instance('ATTR_NAME_STRIPE_SIZE', '128', DEFAULT));
        strip5.AC(instance('ATTR_NAME_STRIPE_SIZE', '256', CURRENT));
        raid5.AC(strip5);
        const raid6 = instance('ATTR_NAME_RAID', 'ATTR_VALUE_RAID_6', DEFAULT);
        const strip6 = choice('ATTR_NAME_STRIPE_SIZE');
        strip6.AC(instance('ATTR_NAME_STRIPE_SIZE', '64', DEFAULT));
        raid6.AC(strip6);
        raid.AC(raid5);
        raid.AC(raid6);
        // Not known: no instance is current, or the current one is empty.
        const priority = choice('ATTR_NAME_REBUILD_PRIORITY');
        for (const p of ['HIGH', 'MEDIUM', 'LOW']) {
          priority.AC(instance('ATTR_NAME_REBUILD_PRIORITY', 'ATTR_VALUE_REBUILD_PRIORITY_' + p,
            p === 'MEDIUM' ? DEFAULT : []));
        }
        const timeout = cls('ATTR_NAME_POST_PROMPT_TIMEOUT', 'ATTR_VALUE_CARDINALITY_SINGLE',
          'ATTR_VALUE_INSTANCE_RANGE_OPEN', 'ATTR_VALUE_INSTANCE_TYPE_TIME', 'ATTR_VALUE_ACTION_ABSOLUTE',
          ['ATTR_NAME_MINIMUM_VALUE', '0', 'ATTR_NAME_MAXIMUM_VALUE', '255']);
        timeout.AC(instance('ATTR_NAME_POST_PROMPT_TIMEOUT', '', CURRENT));
        timeout.AC(instance('ATTR_NAME_POST_PROMPT_TIMEOUT', '15', DEFAULT));
        const name = cls('ATTR_NAME_LOGICAL_DRIVE_NAME', 'ATTR_VALUE_CARDINALITY_SINGLE',
          'ATTR_VALUE_INSTANCE_RANGE_OPEN', 'ATTR_VALUE_INSTANCE_TYPE_STRING', 'ATTR_VALUE_ACTION_ABSOLUTE',
          ['ATTR_NAME_MINIMUM_VALUE', '0', 'ATTR_NAME_MAXIMUM_VALUE', '8']);
        name.AC(instance('ATTR_NAME_LOGICAL_DRIVE_NAME', 'db', DEFAULT, CURRENT));
        // A list the engine changes relatively: two of three are on.
        const accelerated = cls('ATTR_NAME_UNIQUE_ID', 'ATTR_VALUE_CARDINALITY_MULTIPLE',
          'ATTR_VALUE_INSTANCE_RANGE_CLOSED', 'ATTR_VALUE_INSTANCE_TYPE_DEVICE', 'ATTR_VALUE_ACTION_BOTH');
        for (const id of ['L1', 'L2', 'L3']) {
          accelerated.AC(instance('ATTR_NAME_UNIQUE_ID', id, id === 'L3' ? [] : [DEFAULT, CURRENT]));
        }
        for (const c of [raid, priority, timeout, name, accelerated]) root.AC(c);
        const op = new Operation();
        op.SA('GUI_NAME', 'OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE');
        op.SC(root);
        const submitted = [];
        const form = buildOperationForm(op, (args) => submitted.push(args), () => {});
        document.getElementById('details').appendChild(form);
        const field = (attribute) => form.querySelector(`[data-attribute=${attribute}]`);
        const submit = () => {
          form.querySelector('.form-error').textContent = '';
          form.querySelector('button[type=submit]').click();
          return [form.querySelector('.form-error').textContent !== '', submitted.length ? submitted.pop() : null];
        };
        return { form, field, submit };
      };
      const steps = {};
      let { form, field, submit } = build();
      const strip = () => field('ATTR_NAME_STRIPE_SIZE').querySelector('select');
      steps.start = [
        field('ATTR_NAME_RAID').querySelector('select').selectedOptions[0].textContent,
        strip().selectedOptions[0].textContent,
        field('ATTR_NAME_REBUILD_PRIORITY').querySelector('select').value,
        field('ATTR_NAME_POST_PROMPT_TIMEOUT').querySelector('input').value,
        field('ATTR_NAME_LOGICAL_DRIVE_NAME').querySelector('input').value,
        Array.from(field('ATTR_NAME_UNIQUE_ID').querySelectorAll('input')).map((b) => b.checked),
      ];
      steps.unchanged = submit();
      strip().value = Array.from(strip().options).findIndex((o) => o.textContent === '64 KiB').toString();
      steps.stripOnly = submit();
      field('ATTR_NAME_LOGICAL_DRIVE_NAME').querySelector('input').value = 'x'.repeat(9);
      steps.tooLong = [submit(), form.querySelector('.form-error').textContent];
      form.remove();
      ({ form, field, submit } = build());
      const boxes = field('ATTR_NAME_UNIQUE_ID').querySelectorAll('input');
      boxes[0].click();
      boxes[2].click();
      steps.relative = submit();
      form.remove();
      return steps;
    });
    assert.deepEqual(outcome.start, ['RAID 5', '128 KiB', '', '', 'db', [true, true, false]]);
    assert.deepEqual(outcome.unchanged, [true, null], 'an unchanged form sends nothing');
    assert.deepEqual(outcome.stripOnly, [false, [
      ['ATTR_NAME_RAID', 'ATTR_VALUE_RAID_5', 'GUI_VALUE_OP_TYPE_SET'],
      ['ATTR_NAME_STRIPE_SIZE', '128', 'GUI_VALUE_OP_TYPE_SET'],
      ['ATTR_NAME_LOGICAL_DRIVE_NAME', 'db', 'GUI_VALUE_OP_TYPE_SET'],
    ]]);
    assert.deepEqual(outcome.tooLong[0], [true, null]);
    assert.match(outcome.tooLong[1], /8/);
    assert.deepEqual(outcome.relative, [false, [
      ['ATTR_NAME_RAID', 'ATTR_VALUE_RAID_5', 'GUI_VALUE_OP_TYPE_SET'],
      ['ATTR_NAME_STRIPE_SIZE', '256', 'GUI_VALUE_OP_TYPE_SET'],
      ['ATTR_NAME_LOGICAL_DRIVE_NAME', 'db', 'GUI_VALUE_OP_TYPE_SET'],
      ['ATTR_NAME_UNIQUE_ID', 'L1', 'GUI_VALUE_OP_TYPE_REMOVE'],
      ['ATTR_NAME_UNIQUE_ID', 'L3', 'GUI_VALUE_OP_TYPE_ADD'],
    ]]);
    assert.deepEqual(page.problems, []);
    await context.close();
  });

  test('a list with nothing ticked is sent as emptied, once for its name; one left as it opened sends its members',
    async () => {
      const { context, page } = await newPage(browser);
      await page.goto(server.url());
      await treeShown(page);
      const outcome = await page.evaluate(async () => {
        const { Operation, Capability, CapClass } = await import('./js/model.js');
        const { buildOperationForm } = await import('./js/forms.js');
        const CURRENT = ['ATTR_NAME_CURRENT_VALUE', 'ATTR_VALUE_CURRENT_VALUE_TRUE'];
        const list = (name, members, others) => {
          const c = new CapClass('ATTR_VALUE_ACTION_ABSOLUTE', name, 'ATTR_VALUE_CARDINALITY_MULTIPLE',
            'ATTR_VALUE_INSTANCE_TYPE_STRING');
          c.SAS('ATTR_NAME_INSTANCE_RANGE', 'ATTR_VALUE_INSTANCE_RANGE_CLOSED');
          for (const [value, flags] of [...members.map((m) => [m, CURRENT]), ...others.map((o) => [o, []])]) {
            const instance = new Capability();
            instance.SAS(name, value, ...flags);
            c.AC(instance);
          }
          return c;
        };
        // Spares P1 (one now) and P2; two groups of one name, a of the
        // first and d of the second chosen now.
        const root = new Capability();
        for (const c of [list('ATTR_NAME_SPARES', ['P1'], ['P2']), list('ATTR_NAME_GROUP', ['a'], ['b']),
          list('ATTR_NAME_GROUP', ['d'], ['c'])]) root.AC(c);
        const op = new Operation();
        op.SA('GUI_NAME', 'OPERATION_WRITE_CHOOSE_LISTS');
        op.SC(root);
        const submitted = [];
        const form = buildOperationForm(op, (args) => submitted.push(args), () => {});
        document.getElementById('details').appendChild(form);
        const box = (value) => form.querySelector(`input[type=checkbox][value="${value}"]`);
        const submit = () => {
          form.querySelector('button[type=submit]').click();
          return submitted.length ? submitted.pop() : form.querySelector('.form-error').textContent;
        };
        const steps = {};
        box('P1').click();
        steps.sparesEmptied = submit();
        box('a').click();
        steps.oneGroupEmptied = submit();
        box('d').click();
        steps.everyGroupEmptied = submit();
        box('P2').click();
        box('b').click();
        steps.chosenAgain = submit();
        form.remove();
        return steps;
      });
      const SET = 'GUI_VALUE_OP_TYPE_SET';
      const EMPTIED = 'GUI_VALUE_OP_TYPE_CLEAR';
      assert.deepEqual(outcome.sparesEmptied, [['ATTR_NAME_SPARES', '', EMPTIED], ['ATTR_NAME_GROUP', 'a', SET],
        ['ATTR_NAME_GROUP', 'd', SET]]);
      assert.deepEqual(outcome.oneGroupEmptied, [['ATTR_NAME_SPARES', '', EMPTIED], ['ATTR_NAME_GROUP', 'd', SET]]);
      assert.deepEqual(outcome.everyGroupEmptied, [['ATTR_NAME_SPARES', '', EMPTIED], ['ATTR_NAME_GROUP', '', EMPTIED]]);
      assert.deepEqual(outcome.chosenAgain, [['ATTR_NAME_SPARES', 'P2', SET], ['ATTR_NAME_GROUP', 'b', SET]]);
      assert.deepEqual(page.problems, []);
      await context.close();
    });

  test('a session key the engine does not know is told as expired, and Retry starts a new session', async () => {
    const { context, page } = await newPage(browser);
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
    const { context, page } = await newPage(browser);
    // What the page reads from its address besides the language stays asked
    // for; an engine item the page does not read is not written again (its
    // escape, written afresh, is one the engine refuses).
    const poll = () => new URL(page.url()).searchParams.get('poll');
    await page.goto(server.url('index.htm?poll=4000&reportPoll=900&ZAVO_USER_AGENT=a~b'));
    await treeShown(page);
    const english = await page.textContent('#refresh');
    await Promise.all([page.waitForURL(/ZAVO_LANG=de/), page.selectOption('#language', 'de')]);
    await treeShown(page);
    assert.equal(await page.getAttribute('html', 'lang'), 'de');
    assert.notEqual(await page.textContent('#refresh'), english);
    assert.equal(poll(), '4000');
    assert.equal(new URL(page.url()).searchParams.get('reportPoll'), '900');
    assert.equal(new URL(page.url()).searchParams.get('ZAVO_USER_AGENT'), null);
    // The choice is kept by the tab: a plain address comes back in German.
    await page.goto(server.url('index.htm?poll=3000'));
    await page.waitForURL(/ZAVO_LANG=de/);
    await treeShown(page);
    assert.equal(poll(), '3000');
    await Promise.all([page.waitForURL(/ZAVO_LANG=en/), page.selectOption('#language', 'en')]);
    await treeShown(page);
    assert.equal(await page.textContent('#refresh'), english);
    assert.equal(poll(), '3000');
    assert.deepEqual(page.problems, []);
    await context.close();
  });

  // Each language: the charset the engine declares, the browser's name for
  // it, and rows checked in the page's text table beside those the tree and
  // the operation form show (rows with the charset's awkward bytes: the
  // Windows-1252 dash and apostrophe, Shift-JIS trail bytes 0x5C).
  const languages = [
    ['de', 'ISO-8859-1', 'windows-1252', ['ASSOCIATION_TRANSIENT_DATA_DRIVE']],
    ['es', 'ISO-8859-1', 'windows-1252', ['STR_DIAGNOSTICS', 'STR_DIAG_CURRENT_PROGRESS_EXAMINING']],
    ['fr', 'ISO-8859-1', 'windows-1252', ['STR_LOGICAL_DRIVE_ACCELERATOR_SHORT']],
    ['it', 'ISO-8859-1', 'windows-1252', ['ASSOCIATION_TRANSIENT_DATA_DRIVE']],
    ['ja', 'x-sjis', 'Shift_JIS', ['STR_SHOW', 'STR_SORT_BY', 'ATTR_VALUE_STATUS_REBUILDING']],
    ['zh', 'GB2312', 'GBK', ['STR_SHOW', 'ATTR_VALUE_STATUS_REBUILDING']],
  ];
  // The languages' cases share a page, each switching to its language from
  // English and back, which keeps a browser context and two loads of the
  // page per language; one left in another language (its case failed)
  // leaves the page to it.
  let english = null;
  const englishPage = async () => {
    if (english && await english.page.getAttribute('html', 'lang') !== 'en') {
      await english.context.close();
      english = null;
    }
    if (!english) {
      english = await newPage(browser);
      await english.page.goto(server.url());
      await treeShown(english.page);
    }
    english.page.problems.length = 0;
    return english;
  };
  after(() => english && english.context.close());
  for (const [code, declared, decoded, extraKeys] of languages) {
    test(`switched to "${code}", the tree and an operation form show the catalogue's texts in ${declared}`, async () => {
      const rows = catalogue(code);
      const row = (key) => {
        assert.ok(rows.has(key), `${code} has no ${key}`);
        return rows.get(key);
      };
      const compared = [];
      const same = (shown, expected, what) => {
        assert.equal(shown, expected, `${code}: ${what}`);
        compared.push(expected);
      };
      const { page } = await englishPage();
      const [reply] = await Promise.all([
        page.waitForResponse((r) => new URL(r.url()).pathname.endsWith('/index.htm') &&
          new URL(r.url()).searchParams.get('ZAVO_LANG') === code),
        page.selectOption('#language', code),
      ]);
      await page.waitForURL((url) => url.searchParams.get('ZAVO_LANG') === code);
      await treeShown(page);
      assert.equal(await page.getAttribute('html', 'lang'), code);
      assert.equal(reply.headers()['content-type'], `text/html; charset=${declared}`);
      assert.equal(await page.evaluate(() => document.characterSet), decoded);
      // Rendered into the page by the engine, and read by the page from the
      // string table.
      same(await page.textContent('#refresh'), row('STR_REFRESH'), 'the refresh button');
      same(await page.evaluate(() => document.querySelector('.skip').textContent), row('STR_DEVICE_INFO'), 'the skip link');

      // The tree: labels the engine composes from catalogue rows.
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
      const labels = new Map(await page.$$eval('#tree [role=treeitem]', (items) => items.map((li) =>
        [li.dataset.deviceId, li.querySelector('.tree-label').textContent])));
      const controller = 'AC:PWTLK0BRH6V0QK';
      same(labels.get(`${controller},DC:001I`), row('STR_DRIVE_CAGE'), 'the drive cage');
      same(labels.get(`${controller},A:0`), fill(row('STR_ARRAY_NAME_WITH_SPARE'), 'SAS', 'A', '2'), 'array A');
      same(labels.get(`${controller},A:1`), fill(row('STR_ARRAY_NAME'), row('ATTR_VALUE_INTERFACE_SATA_SSD'), 'B', '1'),
        'array B');
      same(labels.get(`${controller},LD:0`), fill(row('STR_LDRIVE_NAME'), '1',
        `500 ${row('STR_GB')}`, 'RAID 5'), 'logical drive 1');

      // The controller's details and its array-creation form.
      await selectDevice(page, controller);
      const form = await new User(page).task('OPERATION_WRITE_CREATE_ARRAY');
      same(await page.textContent('#details .operations h3'), row('STR_AVAILABLE_TASKS'), 'the tasks heading');
      const properties = await page.$$eval('#details .property-table tr', (trs) => trs.map((r) => [r.dataset.key,
        r.querySelector('th').textContent]));
      for (const [key, shown] of properties) {
        if (rows.has(key)) same(shown, rows.get(key), key);
      }
      same(await page.textContent('#details .operation[data-operation=OPERATION_WRITE_CREATE_ARRAY]'),
        row('OPERATION_WRITE_CREATE_ARRAY'), 'the operation button');
      same(await form.$eval('h3', (h) => h.textContent), row('OPERATION_WRITE_CREATE_ARRAY'), 'the form title');
      same(await form.$eval('button[type=submit]', (b) => b.textContent), row('STR_OK_BUTTON'), 'the OK button');
      same(await form.$eval('button[type=button]', (b) => b.textContent), row('STR_CANCEL'), 'the Cancel button');

      // Further rows as the page decoded them.
      const decodedRows = await page.evaluate(async (keys) => {
        const { t } = await import('./js/texts.js');
        return keys.map((key) => t(key, ''));
      }, extraKeys);
      extraKeys.forEach((key, i) => same(decodedRows[i], row(key), key));

      if (code === 'ja') {
        const risky = compared.filter((text) => [...text].some((ch) => TRAIL_5C.has(ch)));
        assert.ok(risky.length >= 3, `too few texts with trail bytes 0x5C: ${risky}`);
      }
      assert.ok(compared.length > 10, compared.join(' | '));
      assert.deepEqual(page.problems, []);
      // The form closed, the next language's case opens it afresh.
      await page.click('#details form.operation-form button[type=button]');
      await page.waitForSelector('#details form.operation-form', { state: 'detached' });
      await Promise.all([page.waitForURL(/ZAVO_LANG=en/), page.selectOption('#language', 'en')]);
      await treeShown(page);
    });
  }
});

describe('an estate with markup in its names', () => {
  const markup = '<img src=x onerror=zavoXss=1>"\'&<b>';
  const server = served(derived('default', (data) => {
    data.otherControllers[0].description = markup;
    data.otherControllers[0].drives[0].serialNumber = markup;
  }));

  test('labels and values with markup show as text and nothing runs', async () => {
    const { context, page } = await newPage(browser);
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


describe('the default estate, written to', () => {
  const server = served(scenarioPath('default'));

  // First on this engine: a storage system's lock has no Override, so no
  // page may have taken it before.
  test('a changed form submits and the tree is read again', async () => {
    const { context, page } = await newPage(browser);
    await page.goto(server.url());
    await treeShown(page);
    const operation = 'OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME';
    const target = (await devices(page)).find((d) => d.ops.includes(operation) && d.top.startsWith('SS:'));
    assert.ok(target, 'no logical drive offers a label');
    // A read the engine lists (its table of RAID levels) is no task.
    assert.ok((await devices(page)).find((d) => d.id === target.top).ops.some((o) => o.startsWith('OPERATION_READ_')));
    await selectDevice(page, target.top);
    await shows(page, 'the storage system\'s tasks', '#details .operation');
    assert.equal(await page.$('#details .operation[data-operation^=OPERATION_READ_]'), null);
    await selectDevice(page, target.id);
    // The lock of its controller is taken once the selection rests.
    await new User(page).task(operation);
    await page.fill('#details form.operation-form input', 'Archive');
    const shownBefore = await page.getAttribute('body', 'data-tree-shown');
    page.requests.length = 0;
    await page.click('#details form.operation-form button[type=submit]');
    await shows(page, 'the result', '#details .operation-result[data-outcome]', undefined, ENGINE_MS);
    await shows(page, 'the tree read again', (before) => document.body.dataset.treeShown !== before, shownBefore,
      ENGINE_MS);
    const asked = page.requests.map((u) => new URL(u).pathname.split('/').pop());
    const action = asked.indexOf('action.js');
    assert.ok(action >= 0, asked.join(' '));
    assert.ok(asked.indexOf('device.js', action) > action, `tree not read after the operation: ${asked}`);
    assert.equal(await page.getAttribute('#details .operation-result', 'data-outcome'), 'success',
      await page.textContent('#details .operation-result'));
    assert.equal(await page.getAttribute('#details', 'data-device-id'), target.id);
    assert.equal(await page.evaluate((id) => window.zavoApp.byId.get(id).attrs.ATTR_NAME_LOGICAL_DRIVE_NAME, target.id),
      'Archive');
    assert.deepEqual(page.problems, []);
    await context.close();
  });

  // The engine once answered the read after a write while it read the
  // controller again: the device written to was not in the tree, and the
  // device shown in its place offered no task. The outcome is the user's
  // only word of what the write did.
  test('the outcome of a write stays in view when the tree read after it has the device gone and its place offers no task',
    async () => {
      const { context, page } = await newPage(browser);
      const user = new User(page);
      await page.goto(server.url());
      await treeShown(page);
      const logical = 'AC:PWTLK0BRH6V0QK,LD:0';
      await user.select(logical);
      const parent = await page.evaluate((id) => window.zavoApp.byId.get(id).parent.id, logical);
      await user.task('OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME');
      await page.fill(`${user.field('ATTR_NAME_LOGICAL_DRIVE_NAME')} input`, 'Archive');
      await page.evaluate((ids) => {
        const { engine } = window.zavoApp;
        const read = engine.tree.bind(engine);
        engine.tree = async () => {
          const answer = await read();
          const visit = (d) => {
            if (d.id === ids.parent) {
              d.children = d.children.filter((c) => c.id !== ids.logical);
              d.operations = [];
            }
            d.children.forEach(visit);
          };
          if (answer.root) visit(answer.root);
          return answer;
        };
      }, { logical, parent });
      const { outcome, text } = await user.confirm();
      assert.equal(outcome, 'success', text);
      assert.equal(await page.getAttribute('#details', 'data-device-id'), parent);
      assert.deepEqual(page.problems, []);
      await context.close();
    });
});
