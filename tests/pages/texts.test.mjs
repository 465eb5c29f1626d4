// Every catalogue key the pages name for a text of their own has a text in
// English and in each translated language, so no page shows an English
// fallback or a key in another language; the failure box's error code.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { catalogue, englishCatalogue } from './harness.mjs';

const source = process.env.ZAVO_SOURCE_DIR;
const scripts = path.join(source, 'web', 'html', 'js');

// The keys the page modules look up by name: t('KEY', ...).
function pageKeys() {
  const keys = new Set();
  for (const file of readdirSync(scripts).filter((f) => f.endsWith('.js'))) {
    const text = readFileSync(path.join(scripts, file), 'utf8');
    for (const m of text.matchAll(/\bt\('([A-Z][A-Z0-9_]*[A-Z0-9])'/g)) keys.add(m[1]);
  }
  return keys;
}

test('every text the pages name has a row in English and in every translation', () => {
  const keys = pageKeys();
  assert.ok(keys.has('STR_PROGRESS') && keys.has('STR_SAVE_REPORT') && keys.size > 50, [...keys].join(' '));
  const english = englishCatalogue();
  const missing = [];
  for (const key of keys) {
    if (!english.get(key)) missing.push(`en ${key}`);
  }
  for (const code of ['de', 'es', 'fr', 'it', 'ja', 'zh']) {
    const rows = catalogue(code);
    for (const key of keys) {
      if (english.get(key) && !rows.get(key)) missing.push(`${code} ${key}`);
    }
  }
  assert.deepEqual(missing, []);
});

test('a failed command\'s codes show by their names in hex, the library\'s status as 32 bits', async () => {
  const { loadTexts, errorCodeText } = await import(pathToFileURL(path.join(scripts, 'texts.js')).href);
  const names = englishCatalogue();
  loadTexts('s_t=new Array();' + ['ATTR_NAME_LOW_LEVEL_STATUS', 'ATTR_NAME_SCSI_COMMAND_STATUS', 'ATTR_NAME_SCSI_STATUS',
    'ATTR_NAME_SCSI_SENSE_KEY', 'ATTR_NAME_SCSI_ASC', 'ATTR_NAME_SCSI_ASCQ']
    .map((key) => `${key}="${key}";s_t[${key}]="${names.get(key)}";`).join(''));
  const cases = [
    [{ ATTR_NAME_LOW_LEVEL_STATUS: '-2147483644' }, 'Controller Status Code 0x80000004'],
    [{ ATTR_NAME_LOW_LEVEL_STATUS: '-1' }, 'Controller Status Code 0xFFFFFFFF'],
    [{ ATTR_NAME_LOW_LEVEL_STATUS: '5' }, 'Controller Status Code 0x00000005'],
    [{ ATTR_NAME_SCSI_COMMAND_STATUS: '1', ATTR_NAME_SCSI_STATUS: '2', ATTR_NAME_SCSI_SENSE_KEY: '7',
      ATTR_NAME_SCSI_ASC: '39', ATTR_NAME_SCSI_ASCQ: '7', ATTR_NAME_STATUS: 'ATTR_VALUE_STATUS_FAILURE' },
    'Command Status 0x0001, SCSI Status 0x02, Sense Key 0x07, Additional Sense Code 0x27, ' +
      'Additional Sense Code Qualifier 0x07'],
    [{ ATTR_NAME_OPERATION_FAILURE_REASON: 'ATTR_VALUE_OPERATION_FAILURE_REASON_UNKNOWN_ERROR' }, ''],
    [{ ATTR_NAME_SCSI_ASC: 'twelve' }, ''],
  ];
  for (const [attrs, shown] of cases) assert.equal(errorCodeText(attrs), shown, JSON.stringify(attrs));
});
