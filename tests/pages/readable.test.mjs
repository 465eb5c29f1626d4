// What the page shows can be read, in every language: a message's type
// stands beside its text, never over it; every choice of a form can be read
// whole; a label and its value are joined as the language joins them; the
// language list and a failed drive's bay say in words what they are; tasks
// that wait for the answer about their controller say so; a notice of what
// happened lasts until the administrator dismisses it or acts; and every
// choice names a device as the tree names it, never by its id.

import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { sharedBrowser, served, derived, catalogue, treeShown, shows, ENGINE_MS } from './harness.mjs';
import { newUser } from './user.mjs';

const CONTROLLER = 'AC:PWTLK0BRH6V0QK';
const SYSTEM = 'SS:KSX2000A7731';
const WEB02 = `${SYSTEM},I:10000090FA0A0B02`;
const ARRAY_A = `${CONTROLLER},A:0`;
const ARRAY_B = `${CONTROLLER},A:1`;
const BAY_12 = `${CONTROLLER},PD:11`;
const LD = (n) => `${CONTROLLER},LD:${n}`;

const browser = sharedBrowser();

// The texts the tests read in English, as the catalogue has them.
const ENGLISH = new Map([
  ['STR_LABEL_SEPARATOR', ': '],
  ['STR_LANGUAGE', 'Language'],
  ['GUI_NAME_STATUS_TYPE', 'Status'],
  ['GUI_VALUE_STATUS_TYPE_INFO', 'Info'],
  ['GUI_VALUE_STATUS_TYPE_ERROR', 'Failed'],
  ['ATTR_NAME_BAY', 'Bay'],
  ['ATTR_VALUE_OPERATION_FAILURE_REASON_TEXT_NOT_PRINTABLE_ASCII', 'The text holds a character that is not allowed. ' +
    'Use only the letters A-Z and a-z, digits, blanks and ASCII signs other than & and %.'],
]);
const texts = (code) => (code === 'en' ? ENGLISH : catalogue(code));

// The texts of a form's choices that it shows cut: an entry of a drop-down
// list wider than the list leaves for it (beside its arrow, some 20 px), an
// option or box whose text runs past its line. Run in the page.
function cutIn(form) {
  const measure = document.createElement('canvas').getContext('2d');
  const cut = [];
  for (const select of form.querySelectorAll('select')) {
    const style = getComputedStyle(select);
    measure.font = `${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
    const room = select.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight) - 20;
    for (const option of select.options) {
      const width = measure.measureText(option.textContent).width;
      if (width > room) cut.push(`${option.textContent} (${Math.ceil(width)} px in ${Math.floor(room)})`);
    }
  }
  for (const label of form.querySelectorAll('label.form-choice')) {
    if (label.scrollWidth > label.clientWidth + 1) cut.push(label.textContent.trim());
  }
  return cut;
}

// Those of the open form.
async function cutChoices(page) {
  return page.evaluate(`(${cutIn})(document.querySelector('#details form.operation-form'))`);
}

// The status messages of the pane whose type runs into its text.
function overlappingMessages(page) {
  return page.$$eval('#details .message', (items) => items.filter((item) => {
    const type = item.querySelector('.message-type');
    const text = item.querySelector('.message-text');
    return type.scrollWidth > type.clientWidth + 1 ||
      type.getBoundingClientRect().right > text.getBoundingClientRect().left + 0.5;
  }).map((item) => item.textContent));
}

// The default estate with the unassigned drive of bay 12 failed and two
// solid-state drives more, unassigned, in bays 13 and 14.
describe('the default estate with a failed unassigned drive and two free solid-state drives', () => {
  const server = served(derived('default', (data) => {
    const controller = data.controllers[0];
    controller.physicalDrives[11].state = 'failed';
    controller.enclosures[0].bays = 24;
    for (const bay of [13, 14]) {
      controller.physicalDrives.push({ ...controller.physicalDrives[6], serialNumber: `VSS0000100${bay}`,
        wwid: `5A1B3D4E000000${bay}`, bay });
    }
  }));

  test('in English, French, Spanish, Italian and Chinese: message types, choices, separators, the language list ' +
    'and a failed drive\'s bay read whole and in words', async () => {
    for (const code of ['en', 'fr', 'es', 'it', 'zh']) {
      const rows = texts(code);
      const sep = rows.get('STR_LABEL_SEPARATOR');
      const { context, page, user } = await newUser(browser, server, { language: code });
      // The language list is named in the page's language.
      assert.equal(await page.getByRole('combobox', { name: rows.get('STR_LANGUAGE'), exact: true }).count(), 1,
        `${code}: the language list's name`);

      // The storage system's message and host web02's: each type beside its
      // text; the device's status joined to its label as the language does.
      for (const device of [SYSTEM, WEB02]) {
        await user.select(device);
        assert.ok(await page.$('#details .message'), `${code}: ${device} has a message`);
        assert.deepEqual(await overlappingMessages(page), [], `${code}: ${device}`);
      }
      assert.equal((await page.textContent('#details .device-status')).trim(),
        `${rows.get('GUI_NAME_STATUS_TYPE')}${sep}${rows.get('GUI_VALUE_STATUS_TYPE_INFO')}`, code);

      // Every choice of the spare type and of the acceleration mode reads
      // whole.
      for (const [device, task] of [[ARRAY_A, 'OPERATION_WRITE_MANAGE_SPARE_DRIVE'],
        [ARRAY_B, 'OPERATION_WRITE_MANAGE_LOGICAL_DRIVE_ACCELERATION']]) {
        await user.select(device);
        await user.task(task);
        assert.deepEqual(await cutChoices(page), [], `${code}: ${task}`);
      }

      // A field's refusal is joined to its label with the language's
      // separator, and nothing is sent.
      await user.select(LD(2));
      await user.task('OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME');
      await page.fill(`${user.field('ATTR_NAME_LOGICAL_DRIVE_NAME')} input`, 'Daten\u00e9');
      assert.equal(await user.confirmAsOpened().then((r) => r.outcome), 'refused');
      const label = await page.textContent(`${user.field('ATTR_NAME_LOGICAL_DRIVE_NAME')} .form-label`);
      assert.equal(await page.textContent('#details form .form-error'),
        `${label}${sep}${rows.get('ATTR_VALUE_OPERATION_FAILURE_REASON_TEXT_NOT_PRINTABLE_ASCII')}`, code);

      // The failed drive's bay says that it failed, in words.
      await user.select(BAY_12);
      const bay = await page.getAttribute('#details .bay-this', 'aria-label');
      assert.ok(bay.startsWith(`${rows.get('ATTR_NAME_BAY')} 12${sep}`), `${code}: ${bay}`);
      assert.ok(bay.includes(rows.get('GUI_VALUE_STATUS_TYPE_ERROR')), `${code}: ${bay}`);
      assert.deepEqual(page.problems, []);
      await context.close();
    }
  });

  test('tasks that wait for the answer about their controller say so, to the eye and to a screen reader',
    async () => {
      const { context, page, user } = await newUser(browser, server);
      // The answer about the storage system's lock is held on its way.
      const held = [];
      const isLockAsk = (url) => url.pathname.endsWith('/device.js') && url.searchParams.has('GUI_NAME_WORKING_DEVICE_ID');
      const hold = (route) => { held.push(route); };
      await page.route(isLockAsk, hold);
      await page.click(`#tree li[data-device-id="${SYSTEM}"] > .tree-row .tree-label`);
      const line = await shows(page, 'why the tasks wait', '#details .operations .tasks-waiting');
      assert.equal((await line.textContent()).trim(), 'Waiting to hear whether another session is working on ' +
        `${await page.textContent('#device-title')}: the tasks can be started once the answer is in.`);
      const id = await line.getAttribute('id');
      const tasks = await page.$$eval('#details .operation', (buttons) => buttons.map((b) =>
        [b.disabled, b.getAttribute('aria-describedby')]));
      assert.ok(tasks.length > 0);
      assert.deepEqual(tasks.filter(([disabled, described]) => !disabled || described !== id), []);
      // Answered: the tasks can be started and the line is gone.
      await page.unroute(isLockAsk, hold);
      for (const route of held) await route.continue().catch(() => {});
      await shows(page, 'the tasks usable', '#details .operation:not([disabled])', undefined, ENGINE_MS);
      assert.equal(await page.$('#details .tasks-waiting'), null);
      assert.deepEqual(page.problems, []);
      await context.close();
    });

  test('a notice of what happened lasts through reads of the tree until it is dismissed or the administrator ' +
    'acts', async () => {
    const { context, page, user } = await newUser(browser, server);
    const gone = 'Create Logical Drive is no longer offered here, so the form was closed; nothing of it was sent.';
    // The tab kept a form on an array that is gone when the page loads.
    const reload = async () => {
      await page.evaluate(() => sessionStorage.setItem('zavo.view', JSON.stringify({ deviceId: 'AC:PWTLK0BRH6V0QK,A:9',
        form: { operation: 'OPERATION_WRITE_CREATE_LOGICAL_DRIVE', state: [], lost: [] } })));
      await page.reload();
      await treeShown(page);
      assert.equal(await page.textContent('#notice'), gone);
    };
    await reload();
    // The tree read afresh twice: it stays, with its Dismiss.
    await user.refreshed();
    await user.refreshed();
    assert.equal(await page.isVisible('#notice'), true);
    assert.equal(await page.textContent('#notice'), gone);
    await page.click('#notice-dismiss');
    assert.equal(await page.isHidden('#notice'), true);
    assert.equal(await page.isHidden('#notice-dismiss'), true);
    // Said again, it goes once the administrator selects a device.
    await reload();
    await user.select(ARRAY_A);
    assert.equal(await page.isHidden('#notice'), true);
    assert.deepEqual(page.problems, []);
    await context.close();
  });

  // Last: it changes the estate (the optional features on, access control
  // on, an SSD caching array).
  test('every choice of every task names a device as the tree names it, never by its id, and reads whole ' +
    '(English, and the SSD cache\'s logical drives in German)', async () => {
    const { context, page, user } = await newUser(browser, server);
    // What offers more tasks: the optional features, access control on the
    // storage system, and an SSD caching array of bays 13 and 14.
    await user.select(await page.evaluate(() => window.zavoApp.root.id));
    await user.task('OPERATION_WRITE_SET_CAPABILITY_MASK');
    for (const name of ['OFFLINE', 'EXPERIMENTAL', 'QUENBY_DEBUG']) {
      await page.selectOption(`${user.field(`ATTR_NAME_CAPABILITY_MASK_${name}`)} > select`, { label: 'On' });
    }
    await user.succeeds();
    await user.select(SYSTEM);
    await user.task('OPERATION_WRITE_MANAGE_SSP_STATE');
    await page.selectOption(`${user.field('ATTR_NAME_SSP_STATE')} > select`, { label: 'Enabled' });
    await user.succeeds();

    const idLike = /\b[A-Z]{2,3}:[0-9A-Z]{2,}|\b[0-9A-Fa-f]{24,}\b/;
    const raw = [];
    let forms = 0;
    await page.evaluate(`window.zavoCutIn = ${cutIn}`);
    // Each task once per kind of device (a drive's choices are another
    // drive's, named alike).
    const walked = new Set();
    const walk = async (devices) => {
      // A choice shows an id where it holds a device's id or volume
      // identifier, or reads as one.
      const ids = new Set([...devices.keys(), ...[...devices.values()]
        .map((d) => d.attrs.ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER).filter(Boolean)]);
      for (const [id, device] of devices) {
        const writes = device.operations.filter((name) => name.startsWith('OPERATION_WRITE_') &&
          !walked.has(`${device.type} ${name}`));
        if (!writes.length) continue;
        for (const name of writes) walked.add(`${device.type} ${name}`);
        await user.select(id);
        for (const operation of writes) {
          await user.task(operation);
          forms++;
          // Each choice of each list, as the user makes it, shows what is
          // offered below it.
          const { shown, cut } = await page.evaluate(() => {
            const cutOf = window.zavoCutIn;
            const form = document.querySelector('#details form.operation-form');
            const seen = new Set();
            const cuts = new Set();
            const look = () => {
              for (const option of form.querySelectorAll('option')) seen.add(option.textContent);
              for (const label of form.querySelectorAll('label.form-choice')) seen.add(label.textContent.trim());
              for (const text of cutOf(form)) cuts.add(text);
            };
            const tried = new Set();
            for (;;) {
              look();
              const choice = Array.from(form.querySelectorAll('select:not(.form-unit), input[type=radio]'))
                .find((c) => !tried.has(c));
              if (!choice) break;
              tried.add(choice);
              const pick = choice.tagName === 'SELECT' ? Array.from(choice.options).map((o) => () => {
                choice.value = o.value;
              }) : [() => { choice.checked = true; }];
              for (const make of pick) {
                make();
                choice.dispatchEvent(new Event('change', { bubbles: true }));
                look();
              }
            }
            return { shown: [...seen], cut: [...cuts] };
          });
          for (const text of shown) {
            if (ids.has(text.trim()) || idLike.test(text)) raw.push(`${operation} on ${id}: ${text}`);
          }
          for (const text of cut) raw.push(`${operation} on ${id} cuts ${text}`);
        }
      }
    };
    // The transformations first: the SSD caching array withholds them on its
    // controller, and brings the tasks of its own.
    await walk(await user.refreshed());
    await user.select(CONTROLLER);
    await user.task('OPERATION_WRITE_CREATE_CACHING_ARRAY');
    for (const bay of ['Bay 13', 'Bay 14']) await user.tick(`Box 1 : ${bay}`);
    await user.succeeds();
    const devices = await user.refreshed();
    await walk(devices);
    assert.ok(forms > 30, `${forms} forms`);
    const operations = new Set([...walked].map((key) => key.split(' ')[1]));
    for (const name of ['OPERATION_WRITE_CREATE_CACHING_LOGICAL_DRIVE', 'OPERATION_WRITE_MANAGE_SSP_ACL',
      'OPERATION_WRITE_MANAGE_SPARE_DRIVE', 'OPERATION_WRITE_CREATE_ARRAY']) {
      assert.ok(operations.has(name), `${name} walked`);
    }
    assert.deepEqual(raw, []);

    // The cache's logical drive is chosen by its name, in German too.
    const caching = [...devices.keys()].find((id) =>
      devices.get(id).operations.includes('OPERATION_WRITE_CREATE_CACHING_LOGICAL_DRIVE') &&
      devices.get(id).type === 'ATTR_VALUE_TYPE_ARRAY');
    await user.speak('de');
    const german = await user.devices();
    await user.select(caching);
    await user.task('OPERATION_WRITE_CREATE_CACHING_LOGICAL_DRIVE');
    const offered = await page.$$eval(`${user.field('ATTR_NAME_PRIMARY_LUN_TO_CACHE')} > select > option`,
      (options) => options.map((o) => o.textContent));
    const named = [...german.values()].filter((d) => d.type === 'ATTR_VALUE_TYPE_LOGICAL_DRIVE').map((d) => d.label);
    assert.ok(offered.length >= 2, offered.join(' | '));
    assert.deepEqual(offered.filter((text) => !named.includes(text)), []);
    assert.equal(offered[0], german.get(LD(0)).label);
    assert.match(offered[0], /^Logisches Laufwerk 1 /);
    assert.deepEqual(page.problems, []);
    await context.close();
  });
});
