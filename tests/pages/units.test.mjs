// Sizes and numbers as the pages show and read them, in node: the same
// quantity reads the same wherever it is shown, in the language's own
// decimal mark, and a size field never shows a number that reads as a size
// outside its range.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { catalogue } from './harness.mjs';

const scripts = path.join(process.env.ZAVO_WEB_ROOT, 'js');
const { loadTexts } = await import(pathToFileURL(path.join(scripts, 'texts.js')).href);
const units = await import(pathToFileURL(path.join(scripts, 'units.js')).href);
const { sizeText, blocksOf, boundText, readNumber } = units;

const MB = 2048;
const GB = 2 ** 21;
const TB = 2 ** 31;

// The page's string table in a language: the rows sizes are written with.
function speak(code) {
  const rows = code === 'en' ? new Map() : catalogue(code);
  const keys = ['LANG_DECIMAL_SEPARATOR', 'LANG_GROUPING_SEPARATOR', 'STR_INVALID_NUMBER_MARKS', 'STR_KB', 'STR_MB',
    'STR_GB', 'STR_TB'];
  loadTexts('s_t=new Array();' + keys.filter((k) => rows.has(k))
    .map((k) => `${k}="${k}";s_t[${k}]=${JSON.stringify(rows.get(k))};`).join(''));
}

test('a size shows in binary units rounded to its nearest shown digit, from each unit\'s first whole one, ' +
  'whole sizes whole', () => {
  speak('en');
  const cases = [
    [0, '0 MiB'], [1, '1 KiB'], [3, '2 KiB'], [2047, '1024 KiB'], [2048, '1 MiB'], [2049, '1 MiB'],
    // A 16 MiB logical drive a few blocks short of 16 MiB, and one just short of 1 GiB.
    [32768, '16 MiB'], [32767, '16 MiB'], [32640, '16 MiB'], [GB - 2048, '1023 MiB'], [GB - 1000, '1024 MiB'],
    [GB, '1 GiB'], [GB + 1, '1 GiB'], [Math.round(1.96 * GB), '2 GiB'], [286749488, '136.7 GiB'],
    [100 * GB, '100 GiB'], [500 * GB, '500 GiB'],
    // An exact tie goes up, as the engine's texts do.
    [1.25 * TB, '1.3 TiB'], [TB - 1, '1024 GiB'], [TB, '1 TiB'], [TB + 1, '1 TiB'], [20 * TB, '20 TiB'],
    // The space of a drive sold as 2 TB.
    [3907029168, '1.8 TiB'],
  ];
  for (const [blocks, shown] of cases) assert.equal(sizeText(blocks), shown, `${blocks} blocks`);
});

test('a drive\'s size is the one the engine gives, the size it is sold as; every other size by the rule', () => {
  speak('en');
  const device = (type, attrs) => ({ type, attrs });
  const sold = { ATTR_NAME_TOTAL_BLOCKS: '3907029168', GUI_ATTR_NAME_MARKETING_SIZE: '2 TB' };
  for (const type of ['ATTR_VALUE_TYPE_PHYSICAL_DRIVE', 'ATTR_VALUE_TYPE_NON_TESSAR_PHYSICAL_DRIVE']) {
    assert.equal(units.valueWithUnit('ATTR_NAME_TOTAL_BLOCKS', '3907029168', device(type, sold)), '2 TB', type);
  }
  // A logical drive's blocks, and a drive's usable space, in binary units.
  assert.equal(units.valueWithUnit('ATTR_NAME_TOTAL_BLOCKS', '3907029168',
    device('ATTR_VALUE_TYPE_LOGICAL_DRIVE', { ATTR_NAME_TOTAL_BLOCKS: '3907029168' })), '1.8 TiB');
  assert.equal(units.valueWithUnit('ATTR_NAME_USEABLE_BLOCKS', '3907029168',
    device('ATTR_VALUE_TYPE_PHYSICAL_DRIVE', sold)), '1.8 TiB');
});

test('sizes are written with the language\'s decimal mark and unit words', () => {
  const cases = [
    ['en', '136.7 GiB', '1.5 GiB'],
    ['de', '136,7 GiB', '1,5 GiB'],
    ['es', '136,7 GiB', '1,5 GiB'],
    ['fr', '136,7 Gio', '1,5 Gio'],
    ['it', '136,7 GiB', '1,5 GiB'],
    ['ja', '136.7 GiB', '1.5 GiB'],
    ['zh', '136.7 GiB', '1.5 GiB'],
  ];
  for (const [code, size, bound] of cases) {
    speak(code);
    assert.equal(sizeText(286749488), size, code);
    assert.equal(boundText(1.5 * GB, 'up'), bound, code);
  }
  speak('en');
});

test('a typed size is read in ASCII or full-width digits, with the language\'s marks, and nothing else', () => {
  speak('en');
  const cases = [
    ['100', 'MB', 100 * MB], ['\uff11\uff10\uff10', 'MB', 100 * MB], [' 1.5 ', 'GB', 1.5 * GB],
    ['\uff11\uff0e\uff15', 'GB', 1.5 * GB], ['\uff11\uff0c\uff10\uff12\uff14', 'GB', 1024 * GB], ['.5', 'TB', 0.5 * TB],
    ['1e3', 'MB', NaN], ['', 'MB', NaN], ['1.2.3', 'GB', NaN], ['-1', 'MB', NaN], ['1 000', 'MB', NaN],
    // Every digit typed counts, exactly: a hair below a whole terabyte or
    // below the largest size of a form is not rounded up to it.
    ['0.9999999999999999999999', 'TB', TB - 1], ['617.79170989990234374999999', 'GB', 1295603119],
    ['617.79170989990234375', 'GB', 1295603120], ['4194304', 'TB', 2 ** 53],
  ];
  for (const [text, unit, blocks] of cases) assert.deepEqual(blocksOf(text, unit), blocks, JSON.stringify(text));
});

// A language's grouping mark groups by threes, its decimal mark ends the
// whole number; a text that uses a mark any other way may mean two sizes
// (English "1,5": a German decimal, or a slip) and is refused. null: refused.
const READINGS = {
  en: [
    ['1,024', 1024], ['20,000', 20000], ['1,024.5', 1024.5], ['1,234,567.25', 1234567.25], ['1.024', 1.024],
    ['1024', 1024], ['1.', 1], ['\uff11\uff0c\uff10\uff12\uff14', 1024],
    ['1,5', null], ['1,02', null], ['1,0245', null], ['0,500', null], ['12,34,567', null], ['1.024,5', null],
    ['1,024.5.1', null], [',5', null], ['1,', null], ['1 024', null], ['.', null],
  ],
  de: [
    ['1.024', 1024], ['1.024,5', 1024.5], ['20.000', 20000], ['1,5', 1.5], ['1,024', 1.024], ['1.234.567', 1234567],
    ['1.5', null], ['1.02', null], ['1,024.5', null], ['1.024.5', null], ['1,5,0', null],
  ],
  es: [['1.024', 1024], ['1.024,5', 1024.5], ['1,5', 1.5], ['1.5', null], ['1,024.5', null]],
  it: [['1.024', 1024], ['1.024,5', 1024.5], ['1,5', 1.5], ['1.5', null], ['1,024.5', null]],
  fr: [
    ['1 024', 1024], ['1\u00a0024,5', 1024.5], ['1\u202f024', 1024], ['1,5', 1.5], ['1,024', 1.024],
    ['1.024', null], ['1.5', null], ['1 5', null], ['1  024', null],
  ],
  ja: [['1,024', 1024], ['1,024.5', 1024.5], ['\uff11\uff0e\uff15', 1.5], ['1.5', 1.5], ['1,5', null], ['1.024,5', null]],
  zh: [['1,024', 1024], ['1,024.5', 1024.5], ['1.5', 1.5], ['1,5', null], ['1.024,5', null]],
};

test('a typed number groups by threes with the language\'s mark, and what reads two ways is refused saying how to write it',
  () => {
    for (const [code, cases] of Object.entries(READINGS)) {
      speak(code);
      const rows = code === 'en' ? null : catalogue(code);
      const how = rows ? rows.get('STR_INVALID_NUMBER_MARKS') : readNumber('1,5').reason;
      for (const [text, value] of cases) {
        const read = readNumber(text);
        const label = `${code} ${JSON.stringify(text)}`;
        if (value === null) {
          assert.ok(Number.isNaN(read.value), `${label} read as ${read.value}`);
          assert.equal(read.reason, how, label);
          assert.ok(Number.isNaN(blocksOf(text, 'GB')), label);
        } else {
          assert.equal(read.value, value, label);
          assert.equal(blocksOf(text, 'GB'), Math.floor(value * GB), label);
        }
      }
      // The reason's examples are written as this language reads them.
      const decimal = rows ? rows.get('LANG_DECIMAL_SEPARATOR') : '.';
      const grouping = rows ? rows.get('LANG_GROUPING_SEPARATOR') : ',';
      assert.ok(how.includes(`1${decimal}5`) && how.includes(`1${grouping}024`), `${code}: ${how}`);
      assert.equal(readNumber(`1${decimal}5`).value, 1.5, code);
      assert.equal(readNumber(`1${grouping}024`).value, 1024, code);
      // Text that holds no number at all is left to the field's range:
      // digits other than ASCII and full-width ones mean something else
      // (10\u00b2 is a hundred) or belong to no language of the page.
      const other = ['10\u00b2', '\u00b9\u2070\u00b2\u2074', '\u2460\u2461', '\ud835\udfcf\ud835\udfce', '\u24882',
        '1\u20245', '1\ufe525', '\u0661\u0662', '\u06f1\u06f2'];
      for (const text of ['', 'abc', '-1', '1e3', '1 GB', 'Infinity', '0x10', ...other]) {
        const read = readNumber(text);
        assert.ok(Number.isNaN(read.value) && read.reason === '', `${code} ${JSON.stringify(text)} read as ${read.value}`);
      }
    }
    speak('en');
  });

test('a size field shows a number that reads back inside its range, close to the size it stands for', () => {
  speak('en');
  const { fieldText } = units;
  assert.equal(typeof fieldText, 'function');
  const cases = [
    // Extend: the field starts at the drive's size, which is its minimum.
    [32626, 'MB', 32626, 4 * GB, '15.94'],
    [Math.ceil(1.995 * GB), 'GB', Math.ceil(1.995 * GB), 500 * GB, '2'],
    // 1 MB switched to GB: not "0", nor a tenfold "0.01".
    [MB, 'GB', MB, 500 * GB, '0.00098'],
    // Below the minimum, as typed: it reads back as typed, to be refused.
    [MB, 'GB', 32626, 500 * GB, '0.00098', false],
    [16 * MB, 'GB', 15 * MB, 500 * GB, '0.0156'],
    // A maximum just short of a round number.
    [534765600, 'GB', 32130, 534765600, '254.99'],
    [534765600, 'MB', 32130, 534765600, '261116.01'],
    [100 * GB, 'GB', MB, 500 * GB, '100'],
    [100 * GB, 'TB', MB, 500 * GB, '0.098'],
    // Far past any size, in digits only: no exponent.
    [2 ** 85, 'MB', 0, 2 ** 86, '18889465931478580854784'],
  ];
  for (const [blocks, unit, min, max, shown, inside = true] of cases) {
    const text = fieldText(blocks, unit, min, max);
    assert.equal(text, shown, `${blocks} blocks in ${unit}`);
    const read = blocksOf(text, unit);
    assert.equal(read >= min && read <= max, inside, `${text} ${unit} reads as ${read} blocks`);
  }
  speak('de');
  assert.equal(fieldText(Math.ceil(1.995 * GB), 'GB', 0, 500 * GB), '2');
  assert.equal(fieldText(Math.round(1.5 * GB), 'GB', 0, 500 * GB), '1,5');
  assert.equal(fieldText(MB, 'GB', 32626, 500 * GB), '0,00098');
  // Every language reads back what it shows: a field's number and the
  // bounds of its range, each as the size it stands for.
  for (const code of Object.keys(READINGS)) {
    speak(code);
    for (const [blocks, min, max] of [[32626, 32626, 4 * GB], [534765600, 32130, 534765600], [1.53 * TB, MB, 1.6 * TB]]) {
      for (const unit of ['MB', 'GB', 'TB']) {
        const read = blocksOf(fieldText(blocks, unit, min, max), unit);
        assert.ok(read >= min && read <= max && Math.abs(read - blocks) <= blocks / 100, `${code} ${blocks} in ${unit}`);
      }
      for (const [bound, round] of [[min, 'up'], [max, 'down']]) {
        const shown = boundText(bound, round);
        const read = blocksOf(shown.slice(0, shown.lastIndexOf(' ')), units.unitFor(bound));
        assert.ok(read >= min && read <= max, `${code} ${shown}`);
      }
    }
  }
  speak('en');
});
