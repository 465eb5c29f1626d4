// Every catalogue key the pages name for a text of their own has a text in
// English and in each translated language, so no page shows an English
// fallback or a key in another language.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { catalogue } from './harness.mjs';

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

// The English rows with a text: the four tables' sources.
function englishTexts() {
  const texts = new Map();
  for (const file of readdirSync(path.join(source, 'strings')).filter((f) => /^English.*Texts\.cpp$/.test(f))) {
    const text = readFileSync(path.join(source, 'strings', file), 'latin1');
    for (const m of text.matchAll(/\{"[^"]+", "([A-Z][A-Z0-9_]*)",\s*"((?:[^"\\]|\\.)*)"/g)) texts.set(m[1], m[2]);
  }
  return texts;
}

test('every text the pages name has a row in English and in every translation', () => {
  const keys = pageKeys();
  assert.ok(keys.has('STR_PROGRESS') && keys.has('STR_SAVE_REPORT') && keys.size > 50, [...keys].join(' '));
  const english = englishTexts();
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
