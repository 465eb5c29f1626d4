// What the page says of the system is true, in English and in another
// language: a shrink in progress is not called an expansion (nor, in
// French, a development), a cache held back by a transformation does not
// say an expansion holds it, Enable Erased
// Drive on a logical drive enables that drive, Edit Chassis Name names the
// storage system's chassis, the messages point to the Diagnostics / Marrow
// button the page has, rapid parity initialisation keeps the array's other
// logical drives, the controller settings name their units and the share
// the cache ratio sets, the Optional Features say what Offline Mode offers,
// and Japanese writes a name and its particle without a blank between them.

import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import {
  sharedBrowser, served, derived, scenarioPath, catalogue, watchedPage, shows, ENGINE_MS,
} from './harness.mjs';
import { User, newUser } from './user.mjs';

const CONTROLLER = 'AC:PWTLK0BRH6V0QK';
const SYSTEM = 'SS:KSX2000A7731';
const ARRAY_B = `${CONTROLLER},A:1`;
const LD = (n) => `${CONTROLLER},LD:${n}`;

const browser = sharedBrowser();

// The English texts the page shows, as the catalogue has them.
const ENGLISH = {
  STR_OP_HINT_WRITE_MANAGE_BOX_NAME: 'Changes the chassis name of the storage system.',
  STR_OP_HINT_WRITE_ENABLE_ERASED_DRIVE: 'Enables an erased drive again once its erase has completed.',
  ATTR_NAME_CACHE_RATIO_READ_PERCENT: 'Cache Ratio (Read Share)',
  ATTR_NAME_SURFACE_ANALYSIS_DELAY: 'Surface Scan Delay',
  ATTR_NAME_MONDAY_SCHEDULE_START: 'Monday Start',
  STR_UNITS_SECONDS: 'sec',
  STR_UNITS_OCLOCK: 'o\'clock',
  STR_UNITS_HOURS: 'hours',
  ATTR_VALUE_SURFACE_ANALYSIS_PRIORITY_HIGH: 'High',
  ATTR_VALUE_PARITY_INITIALIZATION_METHOD_RAPID: 'Rapid: Offline, full zero-overwrite of all data and parity blocks',
  ATTR_VALUE_CAPABILITY_MASK_OFFLINE_ENABLE: 'On',
  STR_NOTE_OFFLINE_MODE: 'Offline Mode is for a server whose operating system does not use the controllers\' ' +
    'logical drives (one started from a maintenance system, say). Split Mirrored Array and Re-Mirror Array are ' +
    'offered in Offline Mode; without it, only on a controller that can split a mirror while its logical drives ' +
    'are in use, with Zavo Features off.',
  STR_WARNING_PARITY_INITIALIZING: 'Warning!\n\nThe new logical drive will not be available to the operating ' +
    'system until its parity initialization completes. The parity initialization overwrites the space of the new ' +
    'logical drive on the array\'s physical drives; the array\'s other logical drives and their data are kept.\n\n' +
    'Click OK to continue or Cancel to return.',
  STR_MSG_LDRIVE_EXPANDING: 'The current array controller is transforming <0deviceid> (an expansion, shrink or ' +
    'move of its array, or an extension or migration of the logical drive).<BR><BR>Additional transformations are ' +
    'not allowed on this controller until this process is complete. Also, configuration changes to any other array ' +
    'that is waiting for a transformation or rebuild are not possible until this process completes. If unused ' +
    'space exists, additional logical drives can be created. Otherwise, most configuration changes are not allowed ' +
    'until this process is complete.',
};

// A catalogue text in a language as the page shows it: its first
// placeholder filled, its line-break tags (which the page draws) gone.
function said(code, key, name = '') {
  const row = code === 'en' ? ENGLISH[key] : catalogue(code).get(key);
  assert.ok(row, `${code} ${key}`);
  return row.replace(/<0[^<>]*>/, name).replace(/<BR>/g, '');
}

// The hint below a form's title.
async function hint(page) {
  return page.textContent('#details form.operation-form > p.hint');
}

async function labelOf(user, attribute) {
  return (await user.page.textContent(`${user.field(attribute)} > .form-label`)).trim();
}

describe('the default estate', () => {
  const server = served(scenarioPath('default'));

  test('Edit Chassis Name names the storage system\'s chassis, and Controller Settings name the cache ratio\'s ' +
    'share, the surface scan\'s delay and the units of its schedule', async () => {
    for (const code of ['en', 'de']) {
      const { context, page, user } = await newUser(browser, server, { language: code });
      await user.select(SYSTEM);
      await user.task('OPERATION_WRITE_MANAGE_BOX_NAME');
      assert.equal(await hint(page), said(code, 'STR_OP_HINT_WRITE_MANAGE_BOX_NAME'));

      await user.select(CONTROLLER);
      await user.task('OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS');
      assert.equal(await labelOf(user, 'ATTR_NAME_CACHE_RATIO_READ_PERCENT'),
        said(code, 'ATTR_NAME_CACHE_RATIO_READ_PERCENT'));
      await page.selectOption(`${user.field('ATTR_NAME_SURFACE_ANALYSIS_PRIORITY')} > select`,
        { label: said(code, 'ATTR_VALUE_SURFACE_ANALYSIS_PRIORITY_HIGH') });
      const delay = user.field('ATTR_NAME_SURFACE_ANALYSIS_DELAY');
      assert.equal(await labelOf(user, 'ATTR_NAME_SURFACE_ANALYSIS_DELAY'), said(code, 'ATTR_NAME_SURFACE_ANALYSIS_DELAY'));
      assert.equal(await page.textContent(`${delay} .form-unit-text`), said(code, 'STR_UNITS_SECONDS'));
      // A day's schedule starts at an hour of the day and lasts hours.
      const start = user.field('ATTR_NAME_MONDAY_SCHEDULE_START');
      assert.equal(await labelOf(user, 'ATTR_NAME_MONDAY_SCHEDULE_START'), said(code, 'ATTR_NAME_MONDAY_SCHEDULE_START'));
      assert.equal(await page.textContent(`${start} .form-unit-text`), said(code, 'STR_UNITS_OCLOCK'));
      assert.equal(await page.textContent(`${start} .form-range`), `(0 \u2013 24 ${said(code, 'STR_UNITS_OCLOCK')})`);
      assert.equal(await page.textContent(`${user.field('ATTR_NAME_MONDAY_SCHEDULE_DURATION')} .form-unit-text`),
        said(code, 'STR_UNITS_HOURS'));
      assert.deepEqual(page.problems, []);
      await context.close();
    }
  });

  test('Optional Features say what Offline Mode offers, and Split Mirrored Array comes with it', async () => {
    for (const [code, on] of [['ja', true], ['en', false]]) {
      const { context, page, user } = await newUser(browser, server, { language: code });
      await user.select('MR:0');
      await user.task('OPERATION_WRITE_SET_CAPABILITY_MASK');
      const offline = user.field('ATTR_NAME_CAPABILITY_MASK_OFFLINE');
      const note = await page.$(`${offline} .form-note`);
      assert.ok(note, 'a note below Offline Mode');
      assert.equal(await note.textContent(), said(code, 'STR_NOTE_OFFLINE_MODE'));
      const described = await page.getAttribute(`${offline} > select`, 'aria-describedby');
      assert.ok(described.split(' ').includes(await page.getAttribute(`${offline} .form-note`, 'id')), described);
      assert.equal((await user.devices()).get(ARRAY_B).operations.includes('OPERATION_WRITE_SPLIT_ARRAY'), !on);
      if (on) {
        await page.selectOption(`${offline} > select`, { label: said(code, 'ATTR_VALUE_CAPABILITY_MASK_OFFLINE_ENABLE') });
        await user.succeeds();
        const devices = await user.refreshed();
        assert.ok(devices.get(ARRAY_B).operations.includes('OPERATION_WRITE_SPLIT_ARRAY'),
          devices.get(ARRAY_B).operations.join(' '));
      }
      assert.deepEqual(page.problems, []);
      await context.close();
    }
  });
});

// Array B's logical drive made small, so that the array has room for another.
describe('the default estate with room in array B', () => {
  const server = served(derived('default', (data) => {
    data.controllers[0].arrays[1].logicalDrives[0].blocks = 400 * 2 ** 21;
  }));

  test('rapid parity initialisation says the array\'s other logical drives are kept', async () => {
    const array = ARRAY_B;
    for (const code of ['en', 'de']) {
      const { context, page, user } = await newUser(browser, server, { language: code });
      const others = (await user.devices()).get(array).children.filter((id) => id.includes(',LD:'));
      assert.ok(others.length > 0, 'the array holds logical drives');
      await user.select(array);
      await user.task('OPERATION_WRITE_CREATE_LOGICAL_DRIVE');
      await page.selectOption(`${user.field('ATTR_NAME_RAID')} > select`, { label: 'RAID 5' });
      await user.choose('ATTR_NAME_PARITY_INITIALIZATION_METHOD',
        said(code, 'ATTR_VALUE_PARITY_INITIALIZATION_METHOD_RAPID'));
      const size = user.field('ATTR_NAME_USEABLE_BLOCKS');
      await page.selectOption(`${size} select.form-unit`, 'GB');
      await page.fill(`${size} input`, '1');
      const asked = await user.ask();
      assert.ok(asked && asked.includes(said(code, 'STR_WARNING_PARITY_INITIALIZING')), asked);
      await user.cancelQuestion();
      assert.deepEqual(page.problems, []);
      await context.close();
    }
  });
});

describe('the default estate with a failed drive in array A', () => {
  const server = served(derived('default', (data) => {
    Object.assign(data.controllers[0].physicalDrives[0], { state: 'failed', failureReason: 11 });
  }));

  test('the messages of the failed drive, its array and its logical drives point to the Diagnostics button',
    async () => {
      for (const code of ['en', 'de']) {
        const { context, page, user } = await newUser(browser, server, { language: code });
        const button = (await page.textContent('#report')).trim();
        const rows = code === 'en' ? null : catalogue(code);
        const tab = code === 'en' ? /\btab\b/i : /Registerkarte/;
        let seen = 0;
        for (const id of [`${CONTROLLER},PD:0`, `${CONTROLLER},A:0`, LD(0), LD(1)]) {
          await user.select(id);
          for (const text of await page.$$eval('#details .message-text', (all) => all.map((m) => m.textContent))) {
            if (!/diagnos/i.test(text)) continue;
            seen += 1;
            assert.ok(text.includes(button), `${code}: ${text}`);
            assert.doesNotMatch(text, tab);
          }
        }
        assert.ok(seen >= 3, `${code}: ${seen} messages name the diagnostic report`);
        if (rows) assert.ok(rows.get('STR_MSG_PDRIVE_FAILED').includes(button));
        assert.deepEqual(page.problems, []);
        await context.close();
      }
    });
});

// Array B's logical drive small enough to fit on two of its four drives, on
// the simulator's own clock: the shrink runs for longer than the test.
describe('the default estate with array B shrinking', () => {
  const server = served(derived('default', (data) => {
    data.controllers[0].arrays[1].logicalDrives[0].blocks = 400 * 2 ** 21;
  }));

  test('a shrink in progress is said to be a transformation, not an expansion', async () => {
    const { context, page, user } = await newUser(browser, server);
    await user.select(ARRAY_B);
    await user.task('OPERATION_WRITE_SHRINK_ARRAY');
    await user.tick('Bay 9');
    await user.tick('Bay 10');
    await user.succeeds();
    for (const code of ['en', 'ja']) {
      await user.speak(code);
      await user.select(LD(2));
      // The drive's name in it says how far the shrink has come.
      const [before, after] = said(code, 'STR_MSG_LDRIVE_EXPANDING', '\u0000').split('\u0000');
      const message = await shows(page, 'the transformation\'s message', ([head, tail]) =>
        Array.from(document.querySelectorAll('#details .message-text'))
          .find((m) => m.textContent.startsWith(head) && m.textContent.endsWith(tail)), [before, after], ENGINE_MS)
        .catch(async (e) => {
          throw new Error(`${e.message}: ${JSON.stringify(await page.$$eval('#details .message-text',
            (all) => all.map((m) => m.textContent)))}`);
        });
      assert.ok(message);
    }
    // Its row and status say it transforms, in French too, where they said
    // it developed (expanded).
    for (const [code, row, status] of [['en', '(Transforming ', 'Transforming'],
      ['fr', '(Transformation ', 'Transformation en cours']]) {
      await user.speak(code);
      await user.select(LD(2));
      const label = await page.textContent(`#tree li[data-device-id="${LD(2)}"] > .tree-row .tree-label`);
      assert.ok(label.startsWith(row), `${code}: ${label}`);
      assert.equal(await page.textContent('#details .property-table tr[data-key=ATTR_NAME_STATUS] td'), status, code);
    }
    assert.deepEqual(page.problems, []);
    await context.close();
  });
});

describe('the default estate, its controller\'s cache disabled while a transformation runs', () => {
  const server = served(derived('default', (data) => {
    data.controllers[0].state = { cacheDisabled: 1, cacheDisableCode: 5 };
  }));

  test('the controller says its cache waits for a transformation, a shrink or a move as much as an expansion',
    async () => {
      for (const code of ['en', 'de']) {
        const { context, page, user } = await newUser(browser, server, { language: code });
        await user.select(CONTROLLER);
        const label = (await page.textContent('#device-title')).trim();
        const messages = await page.$$eval('#details .message-text', (all) => all.map((m) => m.textContent));
        const expected = code === 'en' ? 'The cache for <0deviceid> is temporarily disabled since a transformation (an ' +
          'array expansion, shrink or move, or a logical drive extension or migration) is currently in progress. ' +
          'Once this process completes, the cache will be re-enabled.'
          : catalogue(code).get('STR_MSG_CACHE_DISABLED_EXPAND_IN_PROGRESS');
        assert.ok(messages.includes(expected.replace(/<0[^<>]*>/, label)), `${code}: ${messages.join(' | ')}`);
        assert.deepEqual(page.problems, []);
        await context.close();
      }
    });
});

describe('the default estate, erases running fast', () => {
  const server = served(derived('default', (data) => {
    data.library.clockRate = 3600;
  }));

  test('Enable Erased Drive on an erased logical drive says it enables that drive', async () => {
    const { context, page, user } = await newUser(browser, server);
    await user.select(LD(2));
    await user.task('OPERATION_WRITE_ERASE_DRIVE');
    await user.succeeds();
    await user.idle();
    await user.refreshed();
    for (const code of ['de', 'en']) {
      await user.speak(code);
      await user.select(LD(2));
      await user.task('OPERATION_WRITE_ENABLE_ERASED_DRIVE');
      assert.equal(await hint(page), said(code, 'STR_OP_HINT_WRITE_ENABLE_ERASED_DRIVE'));
    }
    assert.deepEqual(page.problems, []);
    await context.close();
  });
});

describe('the default estate, a logical drive deleted from another tab', () => {
  const server = served(scenarioPath('default'));

  test('in Japanese the form that closes names its task and the drive without a blank before the particle',
    async () => {
      const drive = LD(2);
      const mine = await browser.newContext();
      await mine.clock.install();
      const user = new User(await watchedPage(mine));
      await user.open(server, 'ja');
      await user.select(drive);
      const label = (await user.page.textContent('#device-title')).trim();
      const task = (await user.page.textContent(
        '#details .operation[data-operation=OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME]')).trim();
      await user.task('OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME');
      await user.page.fill(`${user.field('ATTR_NAME_LOGICAL_DRIVE_NAME')} input`, 'Typed');
      // This tab hears nothing from now on, until its user presses OK.
      await mine.clock.pauseAt(Date.now() + 1000);

      const theirs = await browser.newContext();
      const them = new User(await watchedPage(theirs));
      await them.open(server);
      await them.select(drive);
      await them.task('OPERATION_WRITE_DELETE_LOGICAL_DRIVE');
      await them.succeeds();
      await them.page.close({ runBeforeUnload: true });

      await user.page.click('#details form.operation-form button[type=submit]');
      const result = await shows(user.page, 'the drive said gone', '#details .operation-result[data-outcome]',
        undefined, ENGINE_MS);
      const text = (await result.textContent()).trim();
      const row = catalogue('ja').get('STR_FORM_DEVICE_GONE');
      assert.equal(text, row.replace(/<0[^<>]*>/, label).replace(/<1[^<>]*>/, task));
      assert.ok(text.includes(`${label}は`) && text.includes(`${task}は`), text);
      assert.deepEqual(user.page.problems, []);
      await mine.close();
      await theirs.close();
    });
});
