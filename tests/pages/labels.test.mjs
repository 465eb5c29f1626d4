// What the administrator reads matches what the engine has: tree labels
// shown whole in every language, names written whole in Japanese, a size
// read the same in the tree, the properties and the forms, and a page that
// says it lost the engine and finds it again by itself.

import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { sharedBrowser, served, derived, scenarioPath, catalogue, treeShown } from './harness.mjs';
import { newUser } from './user.mjs';

const CONTROLLER = 'AC:PWTLK0BRH6V0QK';
const BLOCKS_PER = { MiB: 2048, GiB: 2 ** 21, TiB: 2 ** 31 };

const browser = sharedBrowser();
// The default estate's engine, for the cases that change nothing of it.
const unchanged = served(scenarioPath('default'));

// A size as the page shows it ("15.94 MiB", "15,94", "GiB") in blocks.
function shownBlocks(number, unit) {
  return Number(String(number).replace(',', '.')) * BLOCKS_PER[unit];
}

describe('the default estate', () => {
  const server = unchanged;

  test('every tree label shows whole in German and Japanese, and its full text on hover', async () => {
    const { context, page, user } = await newUser(browser, server);
    for (const code of ['de', 'ja']) {
      await user.speak(code);
      await user.openAll();
      const rows = await page.$$eval('#tree .tree-row', (all) => {
        const pane = document.querySelector('.tree-pane');
        const left = pane.getBoundingClientRect().left + pane.clientLeft;
        const right = left + pane.clientWidth;
        return all.map((row) => {
          const label = row.querySelector('.tree-label');
          const box = label.getBoundingClientRect();
          return {
            text: label.textContent,
            title: row.title,
            cut: label.scrollWidth > label.clientWidth + 1 || box.left < left || box.right > right + 0.5,
          };
        });
      });
      assert.ok(rows.length > 40, `${code}: ${rows.length} rows`);
      assert.deepEqual(rows.filter((r) => r.cut).map((r) => r.text), [], `${code}: labels cut off`);
      for (const row of rows) assert.equal(row.title, row.text, code);

      // Hovering a drive's label shows its whole text.
      const drive = page.locator(`#tree li[data-device-id="${CONTROLLER},PD:10"] > .tree-row .tree-label`).first();
      await drive.hover();
      const hovered = await page.evaluate(() => {
        const under = Array.from(document.querySelectorAll(':hover')).pop();
        return under.closest('[title]') ? under.closest('[title]').title : '';
      });
      assert.equal(hovered, await drive.textContent(), code);
      assert.match(hovered, /11/, 'the bay number');
    }
    assert.deepEqual(page.problems, []);
    await context.close();
  });
});

describe('the default estate with the controller\'s drives unassigned', () => {
  const server = served(derived('default', (data) => {
    data.controllers[0].arrays = [];
    data.library.clockRate = 10;
  }));

  test('a size reads the same in the tree, the properties and the forms, and no field shows one outside its range', async () => {
    const { context, page, user } = await newUser(browser, server);
    const array = `${CONTROLLER},A:0`;
    const label = async (id) => {
      await user.select(id);
      return page.textContent(`#tree li[data-device-id="${id}"] > .tree-row .tree-label`);
    };
    const sizeShown = async (id) => {
      await user.select(id);
      return page.textContent('#details .property-table tr[data-key=ATTR_NAME_USEABLE_BLOCKS] td');
    };
    const size = user.field('ATTR_NAME_USEABLE_BLOCKS');
    // The field's number and unit, and the range's bounds, in blocks as read.
    const field = async () => {
      const number = await page.inputValue(`${size} input`);
      const unit = await page.$eval(`${size} select.form-unit`, (s) => s.selectedOptions[0].textContent);
      const range = /^\((\d+(?:[.,]\d+)?) (MiB|GiB|TiB) \u2013 (\d+(?:[.,]\d+)?) (MiB|GiB|TiB)\)$/
        .exec(await page.textContent(`${size} .form-range`));
      assert.ok(range, await page.textContent(`${size} .form-range`));
      return { number, unit, blocks: shownBlocks(number, unit), min: shownBlocks(range[1], range[2]),
        max: shownBlocks(range[3], range[4]) };
    };

    await user.select(CONTROLLER);
    await user.task('OPERATION_WRITE_CREATE_ARRAY');
    // Beside the boxes, how many of them to tick, in words.
    const drives = user.field('ATTR_NAME_UNIQUE_ID');
    const offered = await page.locator(`${drives} label.form-choice`).count();
    assert.ok(offered > 1, `${offered} drives offered`);
    assert.equal(await page.textContent(`${drives} .form-range`), `Choose 1 to ${offered}.`);
    for (const bay of ['Bay 1', 'Bay 2', 'Bay 3']) await user.tick(`Box 1 : ${bay}`);
    await user.succeeds();
    await user.refreshed();

    // 16 MiB typed in MiB, then the unit switched to GiB: the field still
    // says about 16 MiB, not "0" nor a size below the minimum.
    await user.select(array);
    await user.task('OPERATION_WRITE_CREATE_LOGICAL_DRIVE');
    await page.selectOption(`${user.field('ATTR_NAME_RAID')} > select`, { label: 'RAID 5' });
    await page.selectOption(`${size} select.form-unit`, 'MB');
    await page.fill(`${size} input`, '16');
    await page.selectOption(`${size} select.form-unit`, 'GB');
    let shown = await field();
    assert.ok(shown.blocks >= shown.min && Math.abs(shown.blocks - 16 * 2048) < 16 * 2048 / 100,
      `${shown.number} ${shown.unit}`);
    await user.succeeds();
    await user.idle();
    let devices = await user.refreshed();
    const small = `${CONTROLLER},LD:0`;
    assert.ok(Math.abs(Number(devices.get(small).attrs.ATTR_NAME_USEABLE_BLOCKS) - 16 * 2048) <= 256);
    assert.match(await label(small), /\(16 MiB, RAID 5\)$/);
    assert.equal(await sizeShown(small), '16 MiB');

    // 1 GiB typed in full-width digits, as an input method writes them.
    await user.select(array);
    await user.task('OPERATION_WRITE_CREATE_LOGICAL_DRIVE');
    await page.selectOption(`${user.field('ATTR_NAME_RAID')} > select`, { label: 'RAID 5' });
    await page.selectOption(`${size} select.form-unit`, 'GB');
    await page.fill(`${size} input`, '\uff11');
    await user.succeeds();
    await user.idle();
    devices = await user.refreshed();
    const large = `${CONTROLLER},LD:1`;
    assert.ok(Math.abs(Number(devices.get(large).attrs.ATTR_NAME_USEABLE_BLOCKS) - 2 ** 21) <= 256);
    // Short of 1 GiB it reads 1024 MiB; a whole GiB reads 1 GiB.
    const whole = Number(devices.get(large).attrs.ATTR_NAME_USEABLE_BLOCKS) >= 2 ** 21 ? '1 GiB' : '1024 MiB';
    assert.ok((await label(large)).endsWith(`(${whole}, RAID 5)`), await label(large));
    assert.equal(await sizeShown(large), whole);

    // Extend starts at the drive's size, which is also its minimum: the
    // number shown is not below the minimum shown, in either unit.
    await user.select(small);
    await user.task('OPERATION_WRITE_EXTEND_LOGICAL_DRIVE');
    shown = await field();
    assert.ok(shown.blocks >= shown.min, `${shown.number} ${shown.unit} below ${await page.textContent(`${size} .form-range`)}`);
    await page.selectOption(`${size} select.form-unit`, 'GB');
    shown = await field();
    assert.ok(shown.blocks >= shown.min && shown.blocks <= shown.max, `${shown.number} ${shown.unit}`);
    await page.selectOption(`${size} select.form-unit`, 'MB');
    await user.sendsNothing();
    await page.fill(`${size} input`, '32');
    await user.succeeds();
    await user.idle();
    devices = await user.refreshed();
    assert.ok(Math.abs(Number(devices.get(small).attrs.ATTR_NAME_USEABLE_BLOCKS) - 32 * 2048) <= 256);
    assert.match(await label(small), /\(32 MiB, RAID 5\)$/);
    assert.deepEqual(page.problems, []);
    await context.close();
  });

  test('in Japanese a controller\'s model keeps its space, and a task\'s name reads whole', async () => {
    const { context, page, user } = await newUser(browser, server, { language: 'ja' });
    const ja = catalogue('ja');
    // The SSD caching task is offered, for the unassigned solid-state
    // drives, with the optional features on.
    await user.select(await page.evaluate(() => window.zavoApp.root.id));
    await user.task('OPERATION_WRITE_SET_CAPABILITY_MASK');
    await page.selectOption(`${user.field('ATTR_NAME_CAPABILITY_MASK_QUENBY_DEBUG')} > select`,
      { label: ja.get('ATTR_VALUE_CAPABILITY_MASK_QUENBY_DEBUG_ENABLE') });
    await user.succeeds();
    await user.select(CONTROLLER);
    const row = await page.textContent(`#tree li[data-device-id="${CONTROLLER}"] > .tree-row .tree-label`);
    assert.ok(row.includes('Tessar N850'), row);
    assert.equal(await page.textContent('#device-title'), row);
    assert.equal(await page.textContent('#details .operation[data-operation=OPERATION_WRITE_CREATE_CACHING_ARRAY]'),
      'Velka Vireoの有効化');
    assert.deepEqual(page.problems, []);
    await context.close();
  });
});

describe('an engine that stops and comes back', () => {
  const server = served(derived('default'));

  test('the page says the connection is lost in its language, asks again, and goes on by itself', async () => {
    const rows = catalogue('de');
    const { context, page, user } = await newUser(browser, server);
    // In German the page asks again every 5 s (its address no longer sets
    // its polls): where it must ask again, its time is moved on by that.
    await context.clock.install();
    const nextPoll = () => context.clock.fastForward(5000);
    await user.speak('de');
    // Every text the notice shows, in order.
    await page.evaluate(() => {
      window.zavoNotices = [];
      const notice = document.getElementById('notice');
      new MutationObserver(() => window.zavoNotices.push(notice.hidden ? '' : notice.textContent))
        .observe(notice, { attributes: true, childList: true, characterData: true, subtree: true });
    });
    const notices = () => page.evaluate(() => window.zavoNotices.filter((text, i, all) => text !== all[i - 1]));
    const notice = (text) => page.waitForFunction((expected) => {
      const box = document.getElementById('notice');
      return !box.hidden && box.textContent === expected;
    }, text);
    const recovered = async (since) => {
      await page.waitForFunction((shown) => document.getElementById('notice').hidden &&
        Number(document.body.dataset.treeShown) > shown && !document.body.classList.contains('busy'), since);
      assert.equal(await page.getAttribute('#session-status', 'data-status'), 'OK');
      assert.ok((await user.devices()).has(`${CONTROLLER},LD:0`), 'the controllers were read again');
    };
    const lost = rows.get('STR_CONNECTION_LOST');
    assert.ok(lost && rows.get('STR_CONNECTION_REFUSED'));

    // quillon stops; the user refreshes.
    await server.halt();
    let since = Number(await page.getAttribute('body', 'data-tree-shown'));
    await page.click('#refresh');
    await notice(lost);
    // It keeps asking.
    await Promise.all([page.waitForRequest(/device\.js/), nextPoll()]);
    await Promise.all([page.waitForRequest(/device\.js/), nextPoll()]);

    // quillon starts again, with a key this browser does not hold yet; the
    // user opens the address it printed in another tab, and the first page
    // goes on by itself, without being loaded again.
    await page.evaluate(() => { window.zavoStayed = true; });
    await server.start();
    await Promise.all([notice(rows.get('STR_CONNECTION_REFUSED')), nextPoll()]);
    const other = await context.newPage();
    await other.goto(server.url());
    await treeShown(other);
    await other.close();
    await Promise.all([recovered(since), nextPoll()]);
    assert.ok(await page.evaluate(() => window.zavoStayed));

    // The engine's process ends while the page is idle; quillon starts it
    // again for the request that finds it gone, which it serves: the page
    // goes on in a new session, with no word of a lost connection.
    since = Number(await page.getAttribute('body', 'data-tree-shown'));
    await server.killExtensionProcesses();
    await page.click('#refresh');
    await recovered(since);
    assert.deepEqual(await notices(), [lost, rows.get('STR_CONNECTION_REFUSED'), '']);
    assert.ok(await page.evaluate(() => window.zavoStayed));
    const expected = /ERR_CONNECTION_REFUSED|ERR_EMPTY_RESPONSE|ERR_CONNECTION_RESET|^(403|502): |Failed to load resource/;
    assert.deepEqual(page.problems.filter((p) => !expected.test(p)), []);
    await context.close();
  });
});

describe('an engine that answers an error of its own', () => {
  const server = unchanged;

  // A request the engine ended for want of memory answers 500 with its own
  // text in the page's language and charset: the page shows that text, and
  // does not take the engine for gone.
  test('its own text shows, not a lost connection', async () => {
    const rows = catalogue('de');
    const text = rows.get('STR_REQUEST_OUT_OF_MEMORY');
    assert.ok(/[\u00c0-\u00ff]/.test(text), 'the German text holds a letter outside ASCII');
    const { context, page, user } = await newUser(browser, server);
    await user.speak('de');
    await page.route(/\/device\.js/, (route) => route.fulfill({
      status: 500, contentType: 'text/plain; charset=ISO-8859-1', body: Buffer.from(text, 'latin1'),
    }), { times: 1 });
    await page.click('#refresh');
    await page.waitForFunction(() => !document.getElementById('notice').hidden);
    assert.equal(await page.textContent('#notice'), `${rows.get('STR_ERROR')}: ${text}`);
    assert.notEqual(await page.textContent('#notice'), rows.get('STR_CONNECTION_LOST'));
    // The next read finds the engine as it was.
    await user.refreshed();
    assert.equal(await page.isHidden('#notice'), true);
    assert.deepEqual(page.problems.filter((p) => !/^500: |Failed to load resource/.test(p)), []);
    await context.close();
  });
});

// A name the estate holds is text wherever the page shows it, whatever it
// holds: the few tags the catalogue's own texts use for layout (line
// breaks, lists, bold) are the catalogue's, never a device's.
describe('an estate whose names hold markup', () => {
  const NAME = '<UL><LI>web02<B>';
  const server = served(derived('default', (data) => {
    data.storageSystems[0].hosts[2].connectionName = NAME;
  }));

  test('a status message names the device by its name as written, and makes no element of it', async () => {
    const { context, page, user } = await newUser(browser, server);
    const system = 'SS:KSX2000A7731';
    const offline = `${system},I:10000090FA0A0B02`;
    // The storage system's devices are read once it is opened.
    await user.select(system);
    await page.waitForFunction((id) => window.zavoApp.byId.has(id), offline);
    await user.select(offline);
    const text = '#details .message-text';
    await page.waitForSelector(text);
    const shown = await page.$$eval(text, (all) => all.map((m) => ({
      text: m.textContent, elements: [...m.querySelectorAll('*')].map((e) => e.tagName),
    })));
    const about = shown.filter((m) => m.text.includes('web02'));
    assert.equal(about.length, 1, JSON.stringify(shown));
    assert.ok(about[0].text.includes(NAME), JSON.stringify(about));
    assert.deepEqual(about[0].elements, [], JSON.stringify(about));
    assert.deepEqual(page.problems, []);
    await context.close();
  });

  // The name a user types takes the same way: written through the form,
  // it is the initiator's name as typed, and its message shows it as text.
  test('a connection name typed with markup is kept as typed and shown as text', async () => {
    const { context, page, user } = await newUser(browser, server);
    const system = 'SS:KSX2000A7731';
    const offline = `${system},I:10000090FA0A0B02`;
    const typed = '<B>web02</B><BR>';
    await user.select(system);
    await page.waitForFunction((id) => window.zavoApp.byId.has(id), offline);
    // The case before held the storage system in a tab now closed.
    await user.holds(offline);
    await user.task('OPERATION_WRITE_MANAGE_CONNECTION_NAME');
    await page.fill(`${user.field('ATTR_NAME_CONNECTION_NAME')} input`, typed);
    await user.succeeds();
    assert.equal((await user.refreshed()).get(offline).attrs.ATTR_NAME_CONNECTION_NAME, typed);
    await user.select(offline);
    const text = '#details .message-text';
    await page.waitForSelector(text);
    const shown = await page.$$eval(text, (all) => all.map((m) => ({
      text: m.textContent, elements: [...m.querySelectorAll('*')].map((e) => e.tagName),
    })));
    const about = shown.filter((m) => m.text.includes(typed));
    assert.equal(about.length, 1, JSON.stringify(shown));
    assert.deepEqual(about[0].elements, [], JSON.stringify(about));
    assert.deepEqual(page.problems, []);
    await context.close();
  });
});
