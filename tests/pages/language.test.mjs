// The page in each of its languages: the destructive tasks named apart, a
// yes-or-no value read as yes or no, and numbers written and read with the
// language's decimal mark.

import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { sharedBrowser, served, scenarioPath } from './harness.mjs';
import { newUser } from './user.mjs';

const CONTROLLER = 'AC:PWTLK0BRH6V0QK';
const SYSTEM = 'SS:KSX2000A7731';
const GB = 2 ** 21;

// Each language's yes and no, decimal mark, gibibyte and tebibyte.
const LANGUAGES = [
  ['en', 'Yes', 'No', '.', 'GiB', 'TiB'],
  ['de', 'Ja', 'Nein', ',', 'GiB', 'TiB'],
  ['es', 'S\u00ed', 'No', ',', 'GiB', 'TiB'],
  ['fr', 'Oui', 'Non', ',', 'Gio', 'Tio'],
  ['it', 'S\u00ec', 'No', ',', 'GiB', 'TiB'],
  ['ja', '\u306f\u3044', '\u3044\u3044\u3048', '.', 'GiB', 'TiB'],
  ['zh', '\u662f', '\u5426', '.', 'GiB', 'TiB'],
];

// The words of a name: Latin words of three letters or more, and each pair
// of neighbouring Japanese or Chinese characters.
function words(text) {
  const found = new Set((text.toLowerCase().match(/[\p{Script=Latin}]{3,}/gu) || []));
  const cjk = text.match(/[\p{Script=Han}\p{Script=Hiragana}\p{Script=Katakana}\u30fc]+/gu) || [];
  for (const run of cjk) for (let i = 0; i + 1 < run.length; i++) found.add(run.substring(i, i + 2));
  return found;
}

const browser = sharedBrowser();

// One engine for the file: the case that writes comes last on it, so no
// case meets what another changed.
const server = served(scenarioPath('default'));

describe('the default estate', () => {

  test('in every language Delete, Erase and Clear read apart, yes-or-no values read yes or no, and sizes carry the decimal mark', async () => {
    const { context, page, user } = await newUser(browser, server);
    const task = async (id, operation) => {
      await user.select(id);
      return page.textContent(`#details .operation[data-operation=${operation}]`);
    };
    const property = (key) => page.textContent(`#details .property-table tr[data-key=${key}] td`);
    for (const [code, yes, no, mark, gibibytes, tebibytes] of LANGUAGES) {
      if (code !== 'en') await user.speak(code);
      const names = [
        await task(`${CONTROLLER},A:0`, 'OPERATION_WRITE_DELETE_ARRAY'),
        await task(`${CONTROLLER},LD:1`, 'OPERATION_WRITE_ERASE_DRIVE'),
        await task(SYSTEM, 'OPERATION_WRITE_CLEAR_CONFIGURATION'),
      ];
      for (let i = 0; i < names.length; i++) {
        for (let j = i + 1; j < names.length; j++) {
          const shared = [...words(names[i])].filter((w) => words(names[j]).has(w));
          assert.deepEqual(shared, [], `${code}: "${names[i]}" and "${names[j]}"`);
        }
      }

      const values = [];
      // A whole size shows no decimals; another, the language's mark.
      for (const [drive, size] of [['LD:0', `500 ${gibibytes}`], ['LD:1', `2${mark}2 ${tebibytes}`]]) {
        await user.select(`${CONTROLLER},${drive}`);
        assert.equal(await property('ATTR_NAME_USEABLE_BLOCKS'), size, code);
        assert.ok((await page.textContent(`#tree li[data-device-id="${CONTROLLER},${drive}"] > .tree-row .tree-label`))
          .includes(size), code);
      }
      // A physical drive's size is the one it is sold as, in decimal units
      // named as printed on it, with the language's mark.
      await user.select(`${CONTROLLER},PD:0`);
      assert.equal(await property('ATTR_NAME_TOTAL_BLOCKS'), `900${mark}1 GB`, code);
      assert.ok((await page.textContent(`#tree li[data-device-id="${CONTROLLER},PD:0"] > .tree-row .tree-label`))
        .includes(`900${mark}1 GB`), code);
      await user.select(`${CONTROLLER},LD:0`);
      values.push(await property('ATTR_NAME_DRIVE_IN_USE_BY_OS'));
      await user.select(`${CONTROLLER},LD:2`);
      values.push(await property('ATTR_NAME_DRIVE_IN_USE_BY_OS'));
      assert.deepEqual(values, [yes, no], code);
    }
    assert.deepEqual(page.problems, []);
    await context.close();
  });
});

describe('the default estate\'s storage system', () => {

  test('in German a size is offered, typed and shown with the decimal comma', async () => {
    const { context, page, user } = await newUser(browser, server);
    await user.speak('de');
    const array = `${SYSTEM},A:0`;
    await user.select(array);
    await user.task('OPERATION_WRITE_CREATE_LOGICAL_DRIVE');
    await page.selectOption(`${user.field('ATTR_NAME_RAID')} > select`, { label: 'RAID 5' });
    const size = user.field('ATTR_NAME_USEABLE_BLOCKS');
    assert.match(await page.textContent(`${size} .form-range`), /^\(\d+,\d+ MiB \u2013 \d+,\d+ (GiB|TiB)\)$/);
    await page.selectOption(`${size} select.form-unit`, 'GB');
    assert.doesNotMatch(await page.inputValue(`${size} input`), /\./);
    await page.fill(`${size} input`, '1,5');
    await user.succeeds();
    const devices = await user.refreshed();
    const added = [...devices.keys()].find((id) => devices.get(id).parent === array && id.endsWith(',LD:2'));
    assert.ok(added, [...devices.keys()].join(' '));
    assert.ok(Math.abs(Number(devices.get(added).attrs.ATTR_NAME_USEABLE_BLOCKS) - 1.5 * GB) < GB / 100);
    assert.match(devices.get(added).label, /\(1,5 GiB, RAID 5\)$/);
    await user.select(added);
    assert.equal(await page.textContent('#details .property-table tr[data-key=ATTR_NAME_USEABLE_BLOCKS] td'), '1,5 GiB');
    assert.deepEqual(page.problems, []);
    await context.close();
  });
});
