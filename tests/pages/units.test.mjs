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
const { sizeText, blocksOf, boundText } = units;

const MB = 2048;
const GB = 2 ** 21;
const TB = 2 ** 31;

// The page's string table in a language: the rows sizes are written with.
function speak(code) {
  const rows = code === 'en' ? new Map() : catalogue(code);
  const keys = ['LANG_DECIMAL_SEPARATOR', 'STR_KB', 'STR_MB', 'STR_GB', 'STR_TB'];
  loadTexts('s_t=new Array();' + keys.filter((k) => rows.has(k))
    .map((k) => `${k}="${k}";s_t[${k}]=${JSON.stringify(rows.get(k))};`).join(''));
}

test('a size shows rounded to its nearest shown digit, each unit boundary in the smaller unit', () => {
  speak('en');
  const cases = [
    [0, '0 MB'], [3, '2 KB'], [2048, '1024 KB'], [2049, '1 MB'],
    // A 16 MB logical drive a few blocks short of 16 MB, and one just short of 1 GB.
    [32768, '16 MB'], [32767, '16 MB'], [32640, '16 MB'], [GB - 2048, '1023 MB'], [GB - 1000, '1024 MB'],
    [GB, '1024 MB'], [GB + 1, '1.0 GB'], [Math.round(1.96 * GB), '2.0 GB'], [286749488, '136.7 GB'],
    // An exact tie goes up, as the engine's texts do.
    [1.25 * TB, '1.3 TB'], [TB, '1024.0 GB'], [TB + 1, '1.0 TB'],
  ];
  for (const [blocks, shown] of cases) assert.equal(sizeText(blocks), shown, `${blocks} blocks`);
});

test('sizes are written with the language\'s decimal mark and unit words, and read back with either mark', () => {
  const cases = [
    ['en', '136.7 GB', '1.5 GB'],
    ['de', '136,7 GB', '1,5 GB'],
    ['es', '136,7 GB', '1,5 GB'],
    ['fr', '136,7 Go', '1,5 Go'],
    ['it', '136,7 GB', '1,5 GB'],
    ['ja', '136.7 GB', '1.5 GB'],
    ['zh', '136.7 GB', '1.5 GB'],
  ];
  for (const [code, size, bound] of cases) {
    speak(code);
    assert.equal(sizeText(286749488), size, code);
    assert.equal(boundText(1.5 * GB, 'up'), bound, code);
  }
  speak('en');
});

test('a typed size is read in ASCII or full-width digits, with a point or a comma, and nothing else', () => {
  const cases = [
    ['100', 'MB', 100 * MB], ['\uff11\uff10\uff10', 'MB', 100 * MB], [' 1,5 ', 'GB', 1.5 * GB],
    ['\uff11\uff0e\uff15', 'GB', 1.5 * GB], ['\uff11\uff0c\uff15', 'GB', 1.5 * GB], ['.5', 'TB', 0.5 * TB],
    ['1e3', 'MB', NaN], ['', 'MB', NaN], ['1.2.3', 'GB', NaN], ['-1', 'MB', NaN], ['1 000', 'MB', NaN],
  ];
  for (const [text, unit, blocks] of cases) assert.deepEqual(blocksOf(text, unit), blocks, JSON.stringify(text));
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
    [16 * MB, 'GB', 15 * MB, 500 * GB, '0.0156'],
    // A maximum just short of a round number.
    [534765600, 'GB', 32130, 534765600, '254.99'],
    [534765600, 'MB', 32130, 534765600, '261116.01'],
    [100 * GB, 'GB', MB, 500 * GB, '100'],
    [100 * GB, 'TB', MB, 500 * GB, '0.098'],
  ];
  for (const [blocks, unit, min, max, shown] of cases) {
    const text = fieldText(blocks, unit, min, max);
    assert.equal(text, shown, `${blocks} blocks in ${unit}`);
    const read = blocksOf(text, unit);
    assert.ok(read >= min && read <= max, `${text} ${unit} reads as ${read} blocks`);
  }
  speak('de');
  assert.equal(fieldText(Math.ceil(1.995 * GB), 'GB', 0, 500 * GB), '2');
  assert.equal(fieldText(Math.round(1.5 * GB), 'GB', 0, 500 * GB), '1,5');
  speak('en');
});
