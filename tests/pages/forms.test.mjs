// The operation forms as an administrator fills them in: numbers typed with
// the language's grouping and decimal marks, a size switched between units,
// a form kept across a language switch and across another tab taking the
// controller over, a label or name held to what its device keeps, and the
// drive cage's bays inside a narrow window.

import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import {
  sharedBrowser, served, derived, catalogue, treeShown, holdLooks, ENGINE_MS,
} from './harness.mjs';
import { newUser, takingOver } from './user.mjs';

const CONTROLLER = 'AC:PWTLK0BRH6V0QK';
const ARRAY = `${CONTROLLER},A:0`;
const FIRST = `${CONTROLLER},LD:0`;
const CAGE = `${CONTROLLER},DC:001I`;
const CREATE = 'OPERATION_WRITE_CREATE_LOGICAL_DRIVE';
const RENAME = 'OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME';
const SETTINGS = 'OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS';
const CREATE_ARRAY = 'OPERATION_WRITE_CREATE_ARRAY';
const MIGRATE = 'OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE';
const GB = 2 ** 21;

const browser = sharedBrowser();

// The size field of the open form, and what it shows.
const SIZE = '#details form.operation-form [data-attribute=ATTR_NAME_USEABLE_BLOCKS]';

async function createForm(user) {
  await user.select(ARRAY);
  await user.task(CREATE);
  await user.page.selectOption(`${user.field('ATTR_NAME_RAID')} > select`, { label: 'RAID 5' });
}

// The logical drive a write added to the array, read afresh.
async function added(user, before) {
  const devices = await user.refreshed();
  const found = [...devices.keys()].filter((id) => devices.get(id).parent === ARRAY && !before.has(id));
  assert.equal(found.length, 1, found.join(' '));
  return Number(devices.get(found[0]).attrs.ATTR_NAME_USEABLE_BLOCKS);
}

// Whether a write was sent since the page had sent `from` writes (a
// preview, which sends nothing to a device, is none).
function sentSince(page, from) {
  return page.writes.length > from;
}

// Array A holds one small logical drive on six drives, and terabytes free.
describe('the default estate with room on array A', () => {
  const server = served(derived('default', (data) => {
    const controller = data.controllers[0];
    controller.arrays = [{ drives: [0, 1, 2, 3, 4, 5], logicalDrives: [{ number: 0, raid: '5', blocks: 100 * 2048 }] }];
    // No case here looks at work while it runs, and the one migration waits
    // for its end in real time: the controller's clock runs fast.
    data.library.clockRate = 3600;
  }));

  test('a size is read with the language\'s thousands separator, what reads two ways is refused saying how to write ' +
    'it, and a refused size is marked until it reads well',
    async () => {
      const { context, page, user } = await newUser(browser, server);
      await createForm(user);
      // 1 MiB, below the minimum, switched to GiB: shown as what it is, and
      // refused for its size.
      await page.selectOption(`${SIZE} select.form-unit`, 'MB');
      await page.fill(`${SIZE} input`, '1');
      await page.selectOption(`${SIZE} select.form-unit`, 'GB');
      assert.equal(await page.inputValue(`${SIZE} input`), '0.00098');
      let answer = await user.confirmAsOpened();
      assert.equal(answer.outcome, 'refused');
      assert.match(answer.text, /Size must be between/);
      // The field is marked refused, tied to the message that says why
      // (beside what its units mean); corrected, the mark and the message go
      // before OK is pressed again.
      const units = await page.textContent(`${SIZE} .form-units`);
      const marked = () => page.$eval(`${SIZE} input`, (input) => {
        const why = input.getAttribute('aria-describedby');
        return {
          red: input.closest('.form-field').classList.contains('invalid'),
          invalid: input.getAttribute('aria-invalid'),
          why: why === null ? null : why.split(' ').map((id) => document.getElementById(id).textContent),
        };
      });
      assert.deepEqual(await marked(), { red: true, invalid: 'true', why: [units, answer.text] });
      await page.fill(`${SIZE} input`, '0.0001');
      assert.deepEqual(await marked(), { red: true, invalid: 'true', why: [units, answer.text] },
        'still below the minimum');
      await page.fill(`${SIZE} input`, '1');
      assert.deepEqual(await marked(), { red: false, invalid: null, why: [units] });
      assert.equal(await page.textContent('#details form.operation-form .form-error'), '');

      const how = 'Write decimals after a point, as in 1.5, and group digits in threes with a comma or not at all';
      for (const text of ['1,5', '1,02', '1.024,5']) {
        const sent = page.writes.length;
        await page.fill(`${SIZE} input`, text);
        answer = await user.confirmAsOpened();
        assert.equal(answer.outcome, 'refused', text);
        assert.ok(answer.text.includes(how), `${text}: ${answer.text}`);
        assert.ok(!sentSince(page, sent), `${text} was sent`);
      }
      let before = await user.devices();
      await page.fill(`${SIZE} input`, '1,024');
      await user.succeeds();
      assert.ok(Math.abs(await added(user, before) - 1024 * GB) < GB / 100, 'English "1,024" GB');

      // German groups with a point and writes decimals after a comma.
      const german = catalogue('de');
      await user.speak('de');
      await createForm(user);
      await page.selectOption(`${SIZE} select.form-unit`, 'GB');
      await page.fill(`${SIZE} input`, '1.5');
      answer = await user.confirmAsOpened();
      assert.equal(answer.outcome, 'refused');
      assert.ok(answer.text.includes(german.get('STR_INVALID_NUMBER_MARKS')), answer.text);
      before = await user.devices();
      await page.fill(`${SIZE} input`, '1.024');
      await user.succeeds();
      assert.ok(Math.abs(await added(user, before) - 1024 * GB) < GB / 100, 'German "1.024" GB');
      assert.deepEqual(page.problems, []);
      await context.close();
    });

  test('a form is sent once however quickly OK is pressed again', async () => {
    const { context, page, user } = await newUser(browser, server);
    await createForm(user);
    await page.selectOption(`${SIZE} select.form-unit`, 'GB');
    await page.fill(`${SIZE} input`, '1');
    const before = await user.devices();
    const sent = page.writes.length;
    await page.dblclick('#details form.operation-form button[type=submit]');
    // What the write changes is said first; its OK pressed twice too.
    const answer = await page.waitForSelector('#details .operation-result[data-outcome], ' +
      '#details form.operation-form .confirm:not([hidden])');
    if (await answer.evaluate((e) => e.classList.contains('confirm'))) {
      await page.dblclick('#details form.operation-form .confirm:not([hidden]) button.danger');
    }
    const result = await page.waitForSelector('#details .operation-result[data-outcome]');
    assert.equal(await result.getAttribute('data-outcome'), 'success');
    await page.waitForFunction(() => !document.body.classList.contains('busy'));
    assert.equal(page.writes.length - sent, 1);
    assert.ok(Math.abs(await added(user, before) - GB) < GB / 100);
    assert.deepEqual(page.problems, []);
    await context.close();
  });

  test('switching the language keeps the selected device and the open form, its size written in the new language',
    async () => {
      const { context, page, user } = await newUser(browser, server);
      await createForm(user);
      await page.selectOption(`${SIZE} select.form-unit`, 'GB');
      await page.fill(`${SIZE} input`, '1.5');
      await user.speak('de');
      assert.equal(await page.getAttribute('#details', 'data-device-id'), ARRAY);
      assert.equal(await page.getAttribute(`#tree li[data-device-id="${ARRAY}"]`, 'aria-selected'), 'true');
      assert.ok(await page.$(`#details form.operation-form[data-operation=${CREATE}]`), 'the form is open');
      assert.equal(await page.$eval(`${user.field('ATTR_NAME_RAID')} > select`,
        (s) => s.options[s.selectedIndex].textContent), 'RAID 5');
      assert.equal(await page.inputValue(`${SIZE} select.form-unit`), 'GB');
      assert.equal(await page.inputValue(`${SIZE} input`), '1,5');
      const before = await user.devices();
      await user.succeeds();
      assert.ok(Math.abs(await added(user, before) - 1.5 * GB) < GB / 100);
      assert.deepEqual(page.problems, []);
      await context.close();
    });

  test('a form on its way to the engine when the language is switched is not filled in again', async () => {
    const { context, page, user } = await newUser(browser, server);
    await createForm(user);
    await page.selectOption(`${SIZE} select.form-unit`, 'GB');
    await page.fill(`${SIZE} input`, '1');
    // The write stalls on its way; the plan asked before it does not.
    let stalled;
    const reached = new Promise((resolve) => {
      page.route('**/action.js', (route) => {
        if ((route.request().postData() || '').includes('GUI_NAME_PREVIEW')) return route.continue();
        stalled = route;
        resolve();
      });
    });
    await page.click('#details form.operation-form button[type=submit]');
    // What the write changes is said first; OK on it sends the write.
    const answer = await page.waitForSelector('#details .operation-result[data-outcome], ' +
      '#details form.operation-form .confirm:not([hidden])');
    if (await answer.evaluate((e) => e.classList.contains('confirm'))) {
      await page.click('#details form.operation-form .confirm:not([hidden]) button.danger');
    }
    await reached;
    await user.speak('de');
    assert.equal(await page.getAttribute('#details', 'data-device-id'), ARRAY);
    assert.equal(await page.$('#details form.operation-form'), null);
    await stalled.abort('aborted').catch(() => {});
    await page.unroute('**/action.js');
    assert.deepEqual(page.problems, []);
    await context.close();
  });

  test('another tab\'s Override holds the form as typed, says why, and lets it be sent once the lock is back',
    async () => {
      const { context, page, user } = await newUser(browser, server);
      await user.select(FIRST);
      await user.task(RENAME);
      const name = `${user.field('ATTR_NAME_LOGICAL_DRIVE_NAME')} input`;
      await page.fill(name, 'Kept');

      const letLooksGo = await holdLooks(page);
      const { context: theirs, page: other, user: them } = await takingOver(browser, server, CONTROLLER);

      // OK asks for the plan first, which the lock refuses: the banner says
      // why, and nothing is sent.
      const sent = page.writes.length;
      await page.click('#details form.operation-form button[type=submit]');
      const banner = await page.waitForSelector('#details .lock-banner[data-status=CL] .lock-title');
      await page.waitForSelector('#details form.operation-form button[type=submit][disabled]');
      await page.waitForFunction(() => !document.body.classList.contains('busy'));
      const title = await page.evaluate(async () => (await import('./js/texts.js')).t('STR_LOCK_TAKEN_TITLE'));
      assert.equal((await banner.textContent()).trim(), title);
      assert.ok(!sentSince(page, sent), 'the write was sent');
      assert.ok(await page.$(`#details form.operation-form[data-operation=${RENAME}]`), 'the form stays');
      assert.equal(await page.inputValue(name), 'Kept');
      assert.ok(await page.isDisabled('#details form.operation-form button[type=submit]'), 'OK waits for the lock');
      assert.notEqual((await them.refreshed()).get(FIRST).attrs.ATTR_NAME_LOGICAL_DRIVE_NAME, 'Kept');
      await letLooksGo();

      // The other tab goes: the lock comes back, the refusal goes, and the
      // form is sent as it was typed.
      await other.close({ runBeforeUnload: true });
      await page.waitForSelector('#details .lock-banner', { state: 'detached' });
      await page.waitForSelector('#details form.operation-form button[type=submit]:not([disabled])');
      assert.equal(await page.inputValue(name), 'Kept');
      assert.equal((await page.textContent('#details .operation-result')).trim(), '');
      await user.succeeds();
      assert.equal((await user.refreshed()).get(FIRST).attrs.ATTR_NAME_LOGICAL_DRIVE_NAME, 'Kept');
      assert.deepEqual(page.problems, []);
      await theirs.close();
      await context.close();
    });

  test('a form held for another tab\'s Override sends nothing by any way, and once the lock is back only what was typed',
    async () => {
      const { context, page, user } = await newUser(browser, server);
      const field = (name) => `${user.field(name)} > input`;
      const [timeout, readShare] = [field('ATTR_NAME_POST_PROMPT_TIMEOUT'), field('ATTR_NAME_CACHE_RATIO_READ_PERCENT')];
      await user.select(CONTROLLER);
      await user.task(SETTINGS);
      const shared = await page.inputValue(readShare);
      await page.fill(timeout, '20');

      // The other tab takes the controller over and changes another setting.
      const letLooksGo = await holdLooks(page);
      const { context: theirs, page: other, user: them } = await takingOver(browser, server, CONTROLLER);
      await them.task(SETTINGS);
      const changed = String(100 - Number(shared));
      await other.fill(readShare, changed);
      await them.succeeds();

      // OK asks for the plan first, which the lock refuses: the form is held.
      const sent = page.writes.length;
      await page.click('#details form.operation-form button[type=submit]');
      await page.waitForSelector('#details .lock-banner[data-status=CL]');
      await page.waitForSelector('#details form.operation-form button[type=submit][disabled]');
      await page.waitForFunction(() => !document.body.classList.contains('busy'));
      assert.ok(!sentSince(page, sent), 'the write was sent');
      await page.focus(timeout);
      await page.keyboard.press('Enter');
      await page.click('#details form.operation-form button[type=submit]', { force: true });
      await page.$eval('#details form.operation-form', (form) => form.requestSubmit());
      assert.ok(!sentSince(page, sent), 'a held form was sent');
      await letLooksGo();

      // The lock comes back: the form shows the controller as it is now,
      // with what this page typed, and sends that once.
      await other.close({ runBeforeUnload: true });
      await page.waitForSelector('#details form.operation-form button[type=submit]:not([disabled])');
      assert.equal(await page.inputValue(readShare), changed);
      assert.equal(await page.inputValue(timeout), '20');
      const released = page.writes.length;
      await page.focus(timeout);
      await page.keyboard.press('Enter');
      await page.keyboard.press('Enter');
      assert.equal(await (await page.waitForSelector('#details .operation-result[data-outcome]')).getAttribute('data-outcome'),
        'success');
      await page.waitForFunction(() => !document.body.classList.contains('busy'));
      assert.equal(page.writes.length - released, 1);
      await user.refreshed();
      await user.task(SETTINGS);
      assert.deepEqual([await page.inputValue(readShare), await page.inputValue(timeout)], [changed, '20']);
      assert.deepEqual(page.problems, []);
      await theirs.close();
      await context.close();
    });

  test('a transformation whose plan is refused because another tab took the controller over is held, and sent only ' +
    'with its plan once the lock is back', async () => {
    const { context, page, user } = await newUser(browser, server);
    await user.select(FIRST);
    await user.task(MIGRATE);
    await page.selectOption(`${user.field('ATTR_NAME_RAID')} > select`, { label: 'RAID 6 (DPX)' });

    const letLooksGo = await holdLooks(page);
    const { context: theirs, page: other } = await takingOver(browser, server, CONTROLLER);

    // OK asks for the plan, which the lock refuses: nothing else goes out
    // and the form waits with what was chosen.
    const sent = page.requests.length;
    await page.click('#details form.operation-form button[type=submit]');
    await page.waitForSelector('#details .lock-banner[data-status=CL]');
    await page.waitForSelector('#details form.operation-form button[type=submit][disabled]');
    await page.waitForFunction(() => !document.body.classList.contains('busy'));
    const actions = page.requests.slice(sent).filter((url) => url.includes('action.js'));
    assert.equal(actions.length, 1, 'only the plan was asked for');
    assert.equal(await page.$eval(`${user.field('ATTR_NAME_RAID')} > select`, (s) => s.selectedOptions[0].textContent),
      'RAID 6 (DPX)');
    await letLooksGo();

    await other.close({ runBeforeUnload: true });
    await page.waitForSelector('#details form.operation-form button[type=submit]:not([disabled])');
    await user.succeeds();
    // Queued, the drive shows its level as it still is; Refresh until the
    // migration is done.
    const until = Date.now() + ENGINE_MS;
    let raid;
    do {
      await user.idle();
      raid = (await user.refreshed()).get(FIRST).attrs.ATTR_NAME_RAID;
    } while (raid !== 'ATTR_VALUE_RAID_6' && Date.now() < until);
    assert.equal(raid, 'ATTR_VALUE_RAID_6');
    assert.deepEqual(page.problems, []);
    await theirs.close();
    await context.close();
  });

  test('a form kept across a language switch opens held while another tab holds the controller, marking what it ' +
    'no longer offers', async () => {
    const { context, page, user } = await newUser(browser, server);
    const drives = `${user.field('ATTR_NAME_UNIQUE_ID')} input[type=checkbox]`;
    const ticked = () => page.$$eval(drives, (boxes) => boxes.filter((b) => b.checked).map((b) => b.value));
    await user.select(CONTROLLER);
    await user.task(CREATE_ARRAY);
    await page.selectOption(`${user.field('ATTR_NAME_INTERFACE')} > select`, { label: 'Solid State SATA' });
    await user.tick('Bay 7');
    await user.tick('Bay 8');
    const [taken, left] = await ticked();

    // Another tab takes the controller over and makes an array of one of
    // those drives; it keeps the controller while this tab switches.
    const { context: theirs, page: other, user: them } = await takingOver(browser, server, CONTROLLER);
    await them.task(CREATE_ARRAY);
    await other.selectOption(`${them.field('ATTR_NAME_INTERFACE')} > select`, { label: 'Solid State SATA' });
    await them.tick('Bay 7');
    await them.succeeds();

    const sent = page.writes.length;
    // In German the page asks again for a lock held elsewhere every 5 s
    // (its address no longer sets its polls): its time is moved on by that
    // where it must ask again.
    await context.clock.install();
    await user.speak('de');
    const german = catalogue('de');
    await page.waitForSelector(`#details form.operation-form[data-operation=${CREATE_ARRAY}]`);
    await page.waitForSelector('#details .lock-banner[data-status=CL]');
    assert.ok(await page.isDisabled('#details form.operation-form button[type=submit]'), 'OK waits for the lock');
    assert.deepEqual(await ticked(), [left]);
    assert.ok(!(await page.$$eval(drives, (boxes) => boxes.map((b) => b.value))).includes(taken));
    assert.equal(await page.textContent('#details form.operation-form .form-error'), german.get('STR_FORM_ENTRIES_GONE'));
    assert.ok(await page.$(`${user.field('ATTR_NAME_UNIQUE_ID')}.invalid`), 'the drives are marked');

    // The lock comes back (the page's next ask once the other tab's leave
    // has reached the engine): the form, made again, still says so.
    await other.close({ runBeforeUnload: true });
    await user.untilLetGo(CONTROLLER);
    await context.clock.fastForward(5000);
    await page.waitForSelector('#details form.operation-form button[type=submit]:not([disabled])');
    assert.deepEqual(await ticked(), [left]);
    assert.equal(await page.textContent('#details form.operation-form .form-error'), german.get('STR_FORM_ENTRIES_GONE'));
    assert.ok(!sentSince(page, sent), 'nothing was sent');
    assert.deepEqual(page.problems, []);
    await theirs.close();
    await context.close();
  });

  test('a view kept in the tab that does not read as the page keeps it, or whose device or task went, is said and ' +
    'sends nothing', async () => {
    const { context, page } = await newUser(browser, server);
    const unreadable = 'What this tab kept to show again after the language switch could not be read, so the page ' +
      'starts afresh.';
    const gone = (task) => `${task} is no longer offered here, so the form was closed; nothing of it was sent.`;
    const changed = 'The device has changed since: what you entered in the marked fields is no longer offered. Check ' +
      'the form before you send it.';
    const form = (state, operation = CREATE, lost = []) => ({ operation, state, lost });
    const raid = (fields) => [{ name: 'ATTR_NAME_RAID', below: [], ...fields }];
    const root = await page.evaluate(() => window.zavoApp.root.id);
    // [kept view, where it is said (the notice, the task's result box or
    // the form's error), what it says, the device shown].
    const cases = [
      ['{"deviceId":', '#notice', unreadable, root],
      [{ deviceId: ARRAY, form: form(raid({ ticks: [1] })) }, '#notice', unreadable, ARRAY],
      [{ deviceId: ARRAY, form: form(raid({ text: '5' })) }, '#notice', unreadable, ARRAY],
      [{ deviceId: ARRAY, form: form(raid({ blocks: -1 })) }, '#notice', unreadable, ARRAY],
      [{ deviceId: ARRAY, form: form([...raid({}), ...raid({})]) }, '#notice', unreadable, ARRAY],
      [{ deviceId: ARRAY, form: form([], CREATE, [7]) }, '#notice', unreadable, root],
      [{ deviceId: `${CONTROLLER},A:9`, form: form([]) }, '#notice', gone('Create Logical Drive'), root],
      [{ deviceId: ARRAY, form: form([], 'OPERATION_WRITE_NONE') }, '#details .operation-result', gone('None'), ARRAY],
      [{ deviceId: ARRAY, form: form(raid({ value: 'ATTR_VALUE_RAID_NONE' })) }, '#details form .form-error', changed, ARRAY],
    ];
    for (const [view, where, text, shown] of cases) {
      const label = JSON.stringify(view);
      await page.evaluate((kept) => sessionStorage.setItem('zavo.view', kept),
        typeof view === 'string' ? view : JSON.stringify(view));
      const sent = page.writes.length;
      await page.reload();
      await treeShown(page);
      assert.equal(await page.getAttribute('#details', 'data-device-id'), shown, label);
      assert.equal((await page.textContent(where)).trim(), text, label);
      assert.ok(!sentSince(page, sent), `${label} sent an action`);
    }
    assert.deepEqual(page.problems, []);
    await context.close();
  });

  test('a label or name field says before OK what may be typed, and what its device cannot hold is refused with ' +
    'the reason, nothing sent', async () => {
    const { context, page, user } = await newUser(browser, server);
    const OK = '#details form.operation-form button[type=submit]';
    const LABEL = user.field('ATTR_NAME_LOGICAL_DRIVE_NAME');
    // What a field says: its length and its characters, shown above OK and
    // tied to the field for a screen reader.
    const says = (field) => page.$eval(field, (wrap, ok) => {
      const rule = wrap.querySelector('.form-rule');
      const input = wrap.querySelector('input');
      return {
        length: wrap.querySelector('.form-range').textContent,
        rule: rule && rule.getClientRects().length ? rule.textContent : null,
        described: !!rule && input.getAttribute('aria-describedby') === rule.id,
        aboveOk: !!rule && rule.getBoundingClientRect().bottom <= document.querySelector(ok).getBoundingClientRect().top,
      };
    }, OK);
    const refused = async (field, text, reason) => {
      await page.fill(`${field} input`, text);
      const sent = page.writes.length;
      const answer = await user.confirmAsOpened();
      assert.equal(answer.outcome, 'refused', JSON.stringify(text));
      assert.ok(answer.text.includes(reason), `${JSON.stringify(text)}: ${answer.text}`);
      assert.ok(!sentSince(page, sent), `${JSON.stringify(text)} was sent`);
      assert.equal(await page.getAttribute(field, 'class'), 'form-field invalid');
      // The field is described by what may be typed and by why it was
      // refused.
      assert.deepEqual(await describedBy(field), ['form-rule hint', 'form-error'], JSON.stringify(text));
    };
    // The classes of what describes a field's text box, in order.
    const describedBy = (field) => page.$eval(`${field} input`, (input) =>
      (input.getAttribute('aria-describedby') || '').split(' ').filter(Boolean)
        .map((id) => document.getElementById(id).className));

    const printable = 'Letters A-Z and a-z, digits, blanks and ASCII signs other than & and %; no accented letters, ' +
      'other scripts or control characters.';
    await user.select(FIRST);
    await user.task(RENAME);
    assert.deepEqual(await says(LABEL), { length: '(up to 64 characters)', rule: printable, described: true,
      aboveOk: true });
    const notAllowed = 'The text holds a character that is not allowed. Use only the letters A-Z and a-z, digits, ' +
      'blanks and ASCII signs other than & and %.';
    for (const text of ['café', 'a\u0001b\u001b[31m', 'tab\there', 'R&D', '50%', 'ラベル']) {
      await refused(LABEL, text, notAllowed);
    }
    await refused(LABEL, 'x'.repeat(65), 'At most 64 characters (65 entered)');
    // What the field holds is stored as typed, signs and blanks included.
    const typed = ' Q3 (web) #2: ~/data\\"x" ';
    await page.fill(`${LABEL} input`, typed);
    // Corrected, it is no longer marked, and still says what may be typed.
    assert.equal(await page.getAttribute(LABEL, 'class'), 'form-field');
    assert.deepEqual(await describedBy(LABEL), ['form-rule hint']);
    await user.succeeds();
    assert.equal((await user.refreshed()).get(FIRST).attrs.ATTR_NAME_LOGICAL_DRIVE_NAME, typed);

    // A storage system's box name and an initiator's connection name say
    // their own length, and are held to the same characters.
    const system = 'SS:KSX2000A7731';
    const initiator = `${system},I:10000090FA0A0B01`;
    const BOX = user.field('ATTR_NAME_BOX_NAME');
    const NAME = user.field('ATTR_NAME_CONNECTION_NAME');
    await user.select(system);
    await user.task('OPERATION_WRITE_MANAGE_BOX_NAME');
    assert.deepEqual(await says(BOX), { length: '(up to 20 characters)', rule: printable, described: true,
      aboveOk: true });
    await refused(BOX, 'Rack\u001b[2J', notAllowed);
    await page.fill(`${BOX} input`, 'Lab #4 (rack/2)');
    await user.succeeds();
    await user.select(initiator);
    await user.task('OPERATION_WRITE_MANAGE_CONNECTION_NAME');
    assert.deepEqual(await says(NAME), { length: '(up to 16 characters)', rule: printable, described: true,
      aboveOk: true });
    await refused(NAME, 'backup\u0007', notAllowed);
    await refused(NAME, 'sauvegarde-échec', notAllowed);
    await page.fill(`${NAME} input`, 'backup #1');
    await user.succeeds();
    const devices = await user.refreshed();
    assert.equal(devices.get(system).attrs.ATTR_NAME_BOX_NAME, 'Lab #4 (rack/2)');
    assert.equal(devices.get(initiator).attrs.ATTR_NAME_CONNECTION_NAME, 'backup #1');

    // In another language the field says it in that language.
    const german = catalogue('de');
    await user.speak('de');
    await user.select(FIRST);
    await user.task(RENAME);
    assert.deepEqual(await says(LABEL), { length: german.get('STR_FORM_TEXT_LIMIT').replace('<0num>', '64'),
      rule: german.get('ATTR_VALUE_TEXT_CHARACTERS_PRINTABLE_ASCII'), described: true, aboveOk: true });
    await refused(LABEL, 'Grüße', german.get('ATTR_VALUE_OPERATION_FAILURE_REASON_TEXT_NOT_PRINTABLE_ASCII'));
    assert.deepEqual(page.problems, []);
    await context.close();
  });

  test('the drive cage shows every bay inside the pane, narrow and wide, in English and German', async () => {
    const { context, page, user } = await newUser(browser, server, { context: { viewport: { width: 800, height: 700 } } });
    for (const language of ['en', 'de']) {
      if (language !== 'en') await user.speak(language);
      await user.select(CAGE);
      for (const width of [800, 640, 1280]) {
        await page.setViewportSize({ width, height: 700 });
        const { pane, bays } = await page.evaluate(() => {
          const details = document.getElementById('details');
          const box = details.getBoundingClientRect();
          return {
            pane: { left: box.left + details.clientLeft, right: box.left + details.clientLeft + details.clientWidth },
            bays: Array.from(details.querySelectorAll('.bay')).map((b) => {
              const r = b.getBoundingClientRect();
              return { left: r.left, right: r.right, width: r.width };
            }),
          };
        });
        assert.equal(bays.length, 12);
        bays.forEach((bay, i) => {
          assert.ok(bay.left >= pane.left && bay.right <= pane.right && bay.width >= 30,
            `${language} at ${width} px: bay ${i + 1} at ${bay.left}-${bay.right}, the pane ${pane.left}-${pane.right}`);
        });
      }
      await page.setViewportSize({ width: 800, height: 700 });
    }
    assert.deepEqual(page.problems, []);
    await context.close();
  });
});

// Array B's RAID 1+0 logical drive is numbered 3, so that numbers 2 and 4
// up are free. Arrays are lettered in the order of their lowest logical-drive
// numbers.
describe('the default estate with array B\'s logical drive numbered 3', () => {
  const server = served(derived('default', (data) => {
    data.controllers[0].arrays[1].logicalDrives[0].number = 3;
  }));

  test('Split Mirrored Array names each mirror pair, says which array keeps what and that letters may change',
    async () => {
      const { context, page, user } = await newUser(browser, server);
      const arrayB = `${CONTROLLER},A:1`;
      let devices = await user.refreshed();
      // The engine splits mirrors in offline mode only.
      const root = [...devices].find(([, d]) => d.type === 'ATTR_VALUE_TYPE_MOD_ROOT')[0];
      await user.select(root);
      await user.task('OPERATION_WRITE_SET_CAPABILITY_MASK');
      await page.selectOption(`${user.field('ATTR_NAME_CAPABILITY_MASK_OFFLINE')} > select`, { label: 'On' });
      await user.succeeds();
      devices = await user.refreshed();
      assert.equal(devices.get(arrayB).attrs.ATTR_NAME_ARRAY_LABEL, 'B');
      assert.equal(devices.get(`${CONTROLLER},LD:3`).parent, arrayB);
      await user.select(arrayB);
      await user.task('OPERATION_WRITE_SPLIT_ARRAY');
      const form = '#details form.operation-form';
      assert.equal(await page.textContent(`${form} .split-note`), 'Array B keeps the drives you choose and its ' +
        'logical drives\' numbers; the other drives make a new array whose logical drives take the lowest free ' +
        'numbers. Arrays are lettered by their lowest logical drive number, so letters may change.');
      const pairs = page.locator(`${form} [data-attribute=ATTR_NAME_UNIQUE_ID]`);
      assert.deepEqual(await pairs.locator('.form-label').allTextContents(), ['Mirror pair 1', 'Mirror pair 2']);
      // The second drive of the first pair stays, the first of the second.
      await pairs.nth(0).locator('select').selectOption({ index: 1 });
      const kept = [];
      for (const i of [0, 1]) {
        kept.push(await pairs.nth(i).locator('select').evaluate((s) => s.options[s.selectedIndex].textContent));
      }
      await user.succeeds();
      devices = await user.refreshed();
      const arrays = [...devices].filter(([id, d]) => d.type === 'ATTR_VALUE_TYPE_ARRAY' && d.parent === CONTROLLER);
      const letterOf = (drive) => {
        const found = arrays.find(([, d]) => d.children.includes(drive));
        return found ? found[1].attrs.ATTR_NAME_ARRAY_LABEL : null;
      };
      const labelled = (label) => [...devices].find(([, d]) => d.label === label)[0];
      // The split logical drive keeps its number on the drives chosen; its
      // copy takes 2, the lowest number free, so the copy's array is lettered
      // B and the split array, whose logical drive is numbered 3, becomes C.
      assert.deepEqual(arrays.map(([, d]) => d.attrs.ATTR_NAME_ARRAY_LABEL).sort(), ['A', 'B', 'C']);
      assert.equal(letterOf(`${CONTROLLER},LD:3`), 'C');
      for (const label of kept) assert.equal(letterOf(labelled(label)), 'C', label);
      const copies = arrays.find(([, d]) => d.attrs.ATTR_NAME_ARRAY_LABEL === 'B')[1].children
        .filter((c) => devices.get(c).type === 'ATTR_VALUE_TYPE_LOGICAL_DRIVE');
      assert.deepEqual(copies, [`${CONTROLLER},LD:2`]);
      assert.deepEqual(page.problems, []);
      await context.close();
    });
});
