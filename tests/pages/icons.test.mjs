// Every image the presenters can name is in the web root: the fixed paths
// in their sources, and the drive and array icons they compose from the
// interface word, the role and the state.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync, existsSync } from 'node:fs';
import path from 'node:path';

const source = process.env.ZAVO_SOURCE_DIR;
const webRoot = process.env.ZAVO_WEB_ROOT;

function presenterSources() {
  const dir = path.join(source, 'presenters');
  return readdirSync(dir).filter((f) => f.endsWith('.cpp')).map((f) => readFileSync(path.join(dir, f), 'utf8'));
}

test('every fixed image path of the presenters exists', () => {
  const names = new Set();
  for (const text of presenterSources()) {
    for (const m of text.matchAll(/"((?:images\/)?[A-Za-z][A-Za-z0-9]*\.(?:png|gif))"/g)) names.add(m[1]);
  }
  assert.ok(names.size > 40, `only ${names.size} paths found`);
  const missing = [...names].filter((n) => !existsSync(path.join(webRoot, n)));
  assert.deepEqual(missing, []);
});

test('every composed drive and array icon exists', () => {
  const text = presenterSources().join('\n');
  // The interface words the presenters choose from.
  const words = [...new Set([...text.matchAll(/return "([a-z]+)";/g)].map((m) => m[1]))];
  assert.ok(words.includes('sas') && words.includes('scsi'), words.join(' '));
  const missing = [];
  const need = (name) => {
    if (!existsSync(path.join(webRoot, 'images', name))) missing.push(name);
  };
  for (const word of words) {
    for (const size of [20, 60]) {
      need(`array${word}${size}.png`);
      for (const role of ['drive', 'udrive', 'spare', 'aspare']) {
        for (const rebuild of ['', 'rbld']) {
          for (const erase of ['', 'erase']) {
            const animated = role === 'aspare' || rebuild || erase;
            need(`${word}${role}${rebuild}${erase}${size}.${animated ? 'gif' : 'png'}`);
          }
        }
      }
    }
  }
  assert.deepEqual(missing, []);
});
