// Every size reads by one convention, on every page and form: binary units
// named as such (KiB, MiB, GiB, TiB, each 1024 of the one before), whole
// sizes whole, the units named where a size is chosen, and a size typed in
// one unit names the same bytes when it is shown in another. A physical
// drive alone reads as the size it is sold as, printed on it, in decimal
// units named so ("2 TB"); what it offers an array reads by the convention.

import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { sharedBrowser, served, derived, catalogue, readState } from './harness.mjs';
import { newUser } from './user.mjs';

const CONTROLLER = 'AC:PWTLK0BRH6V0QK';
const TWO_TB = 3907029168; // the blocks of the drive sold as 2 TB (2 x 10^12 bytes)
const GIB = 2 ** 21;
const TIB = 2 ** 31;

const browser = sharedBrowser();

// The words a language names the units by, as blocks per unit.
function units(code) {
  const rows = code === 'en' ? null : catalogue(code);
  const word = (key, english) => (rows ? rows.get(key) : english);
  return new Map([[word('STR_KB', 'KiB'), 2], [word('STR_MB', 'MiB'), 2048], [word('STR_GB', 'GiB'), GIB],
    [word('STR_TB', 'TiB'), TIB]]);
}

// A size text as a language writes it ("1.8 TiB", "1,8 TiB") read back:
// { value, unit, blocks, step } (step: the blocks of one step of the digit
// the convention rounds to, a tenth of a GiB or TiB, a whole MiB or KiB, a
// whole size showing no decimal), or null when it is no size in the
// convention's units.
function readSize(text, code = 'en') {
  const m = /^(\d+)(?:[.,](\d+))? (\S+)$/.exec(text.trim());
  if (!m) return null;
  const per = units(code).get(m[3]);
  if (!per) return null;
  const value = Number(`${m[1]}.${m[2] || '0'}`);
  return { value, unit: m[3], blocks: value * per, step: per >= GIB ? per / 10 : per };
}

function sizeOfLabel(label) {
  const m = /^(\S+ \S+) /.exec(label);
  return m ? m[1] : '';
}

describe('the default estate, its 2 TB drive unassigned, its transformations fast', () => {
  const state = path.join(mkdtempSync(path.join(tmpdir(), 'zavo-sizes-')), 'state.json');
  const server = served(derived('default', (data) => {
    data.library.clockRate = 3600;
  }), { state });

  test('the 2 TB drive reads as sold, and the array and logical drives it offers in binary units, named where ' +
    'the size is chosen', async () => {
      const { context, page, user } = await newUser(browser, server);
      let devices = await user.devices();
      const drive = [...devices.keys()].find((id) => devices.get(id).attrs.ATTR_NAME_TOTAL_BLOCKS === String(TWO_TB));
      assert.ok(drive, 'the 2 TB drive');

      // In the tree and its properties, in English and German: as sold.
      for (const code of ['de', 'en']) {
        await user.speak(code);
        await user.select(drive);
        const label = await page.textContent(`#tree li[data-device-id="${drive}"] > .tree-row .tree-label`);
        assert.equal(sizeOfLabel(label), '2 TB', `${code}: ${label}`);
        const property = await page.textContent('#details .property-table tr[data-key=ATTR_NAME_TOTAL_BLOCKS] td');
        assert.equal(property, '2 TB', code);
      }

      // An array of the drive alone, then a logical drive on it: its free
      // space and the most it offers read in binary units, a little less
      // than the drive.
      const arrays = (all) => [...all.keys()].filter((id) => all.get(id).type === 'ATTR_VALUE_TYPE_ARRAY');
      const before = arrays(devices);
      await user.select(CONTROLLER);
      await user.task('OPERATION_WRITE_CREATE_ARRAY');
      await user.tick('Bay 12');
      await user.succeeds();
      devices = await user.refreshed();
      const [array] = arrays(devices).filter((id) => !before.includes(id));
      assert.ok(array, 'the new array');
      await user.select(array);
      const free = await page.textContent('#details .property-table tr[data-key=ATTR_NAME_FREE_BLOCKS] td');
      assert.ok(readSize(free) && readSize(free).unit === 'TiB' && readSize(free).blocks <= TWO_TB, free);
      await user.task('OPERATION_WRITE_CREATE_LOGICAL_DRIVE');
      const size = user.field('ATTR_NAME_USEABLE_BLOCKS');
      await page.selectOption(`${user.field('ATTR_NAME_RAID')} > select`, { label: 'RAID 0' });
      const range = /^\((.+) \u2013 (.+)\)$/.exec(await page.textContent(`${size} .form-range`));
      assert.ok(range, await page.textContent(`${size} .form-range`));
      const most = readSize(range[2]);
      assert.ok(most, range[2]);
      assert.equal(most.unit, 'TiB', range[2]);
      assert.ok(most.blocks <= TWO_TB && most.blocks > TWO_TB * 0.98, range[2]);
      // The units offered are named as what they are, and the form says
      // what they mean.
      const offered = await page.$$eval(`${size} select.form-unit option`, (options) => options.map((o) => o.textContent));
      assert.deepEqual(offered, ['MiB', 'GiB', 'TiB']);
      assert.equal(await page.textContent(`${size} .form-units`), 'Sizes are in binary units: 1 KiB = 1024 bytes, ' +
        '1 MiB = 1024 KiB, 1 GiB = 1024 MiB, 1 TiB = 1024 GiB.');

      // Half a TiB typed in TiB, then shown in GiB: 512, and that is what
      // the controller gets and the tree reads afresh, whole.
      await page.selectOption(`${size} select.form-unit`, 'TB');
      await page.fill(`${size} input`, '0.5');
      await page.selectOption(`${size} select.form-unit`, 'GB');
      assert.equal(await page.inputValue(`${size} input`), '512');
      await user.succeeds();
      devices = await user.refreshed();
      const added = devices.get(array).children.find((id) => devices.get(id).type === 'ATTR_VALUE_TYPE_LOGICAL_DRIVE');
      assert.ok(added, 'the new logical drive');
      // The blocks the controller keeps for the drive: its configuration's
      // qwBigBlocksInLogicalDrive (little-endian, at byte 16).
      const kept = (id) => {
        const hex = readState(state).controllers[0].logicalDrives
          .find((d) => d.number === Number(id.split(',LD:')[1])).configBlock;
        return [...Array(8).keys()].reduce((sum, i) => sum + parseInt(hex.substr((16 + i) * 2, 2), 16) * 256 ** i, 0);
      };
      assert.equal(kept(added), TIB / 2);
      assert.match(devices.get(added).label, /\(512 GiB, RAID 0\)$/);
      await user.select(added);
      assert.equal(await page.textContent('#details .property-table tr[data-key=ATTR_NAME_USEABLE_BLOCKS] td'), '512 GiB');

      // Extended to 1 TiB typed in GiB: 1024 GiB reads as 1 TiB.
      await user.task('OPERATION_WRITE_EXTEND_LOGICAL_DRIVE');
      await page.selectOption(`${size} select.form-unit`, 'GB');
      await page.fill(`${size} input`, '1024');
      await user.succeeds();
      await user.idle();
      devices = await user.refreshed();
      assert.equal(kept(added), TIB);
      assert.match(devices.get(added).label, /\(1 TiB, RAID 0\)$/);
      assert.deepEqual(page.problems, []);
      await context.close();
    });
});

describe('the estate of 16 TB drives, with a logical drive of exactly 20 TiB and one of exactly 100 GiB', () => {
  const server = served(derived('big-drives', (data) => {
    data.controllers[0].arrays[0].logicalDrives[1].blocks = 100 * GIB;
  }));

  test('whole sizes read whole, in the tree, the properties and the size field, in English and Japanese', async () => {
    const BIG = 'AC:PXTVB0CRJ7W1LM';
    for (const code of ['en', 'ja']) {
      const { context, page, user } = await newUser(browser, server, { language: code });
      const [tib, gib] = [...units(code).keys()].slice(2).reverse();
      const devices = await user.devices();
      for (const [number, shown] of [[0, `20 ${tib}`], [1, `100 ${gib}`]]) {
        const id = `${BIG},LD:${number}`;
        assert.match(devices.get(id).label, new RegExp(`\\(${shown}[,\u3001] ?RAID 5\\)`), code);
        await user.select(id);
        assert.equal(await page.textContent('#details .property-table tr[data-key=ATTR_NAME_USEABLE_BLOCKS] td'), shown,
          code);
      }
      // A drive of 16 TB, none of the well-known sizes: in decimal GB.
      const drive = `${BIG},PD:0`;
      assert.equal(sizeOfLabel(devices.get(drive).label), '16000.9 GB', devices.get(drive).label);
      // Extend starts at the drive's size: 20 in TiB.
      await user.select(`${BIG},LD:0`);
      await user.task('OPERATION_WRITE_EXTEND_LOGICAL_DRIVE');
      const size = user.field('ATTR_NAME_USEABLE_BLOCKS');
      assert.equal(await page.inputValue(`${size} input`), '20');
      assert.equal(await page.$eval(`${size} select.form-unit`, (s) => s.selectedOptions[0].textContent), tib);
      assert.deepEqual(page.problems, []);
      await context.close();
    }
  });
});
