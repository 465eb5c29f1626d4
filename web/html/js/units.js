// Values with units, by one rule everywhere on the page, the engine's
// (common/Capacity.h): every size is a count of 512-byte blocks shown in
// binary units named as such, KiB, MiB, GiB and TiB, each 1024 of the one
// before. A size reads in the largest unit it fills once, GiB and TiB to one
// decimal, MiB and KiB whole, and whole sizes show no decimal ("20 TiB", not
// "20.0 TiB"). Size fields take and show the same units, and send blocks.
// A physical drive's own size is the one it is sold as ("600 GB"), decimal:
// the page shows the engine's text of it, which the drive's label holds too.

import { t } from './texts.js';

export const BLOCKS_PER = { KB: 2, MB: 2048, GB: 2 ** 21, TB: 2 ** 31 };

// The unit's word in the page's language; the keys are the catalogue's.
const UNIT_WORDS = { KB: 'KiB', MB: 'MiB', GB: 'GiB', TB: 'TiB' };
export function unitWord(unit) {
  return t('STR_' + unit, UNIT_WORDS[unit]);
}

// A number text ("136.7") with the decimal mark of the page's language.
export function localNumber(text) {
  return String(text).replace('.', t('LANG_DECIMAL_SEPARATOR', '.'));
}

// blocks / per rounded half up to `decimals` digits, as a text; exact for
// every count below 2^53 (the split keeps the products small).
function roundedText(blocks, per, decimals) {
  const scale = 10 ** decimals;
  const whole = Math.floor(blocks / per);
  const rest = blocks - whole * per;
  const scaled = whole * scale + Math.floor((rest * scale * 2 + per) / (2 * per));
  return decimals ? `${Math.floor(scaled / scale)}.${String(scaled % scale).padStart(decimals, '0')}` : String(scaled);
}

// A block count as the engine names it, rounded to its nearest shown digit:
// from 1 TiB and from 1 GiB one decimal (none when it reads 0), from 1 MiB
// whole MiB, below that whole KiB; no size at all reads "0 MiB".
export function sizeText(blocks) {
  const n = Number(blocks);
  if (!Number.isFinite(n) || n < 0) return String(blocks);
  const shown = (per, decimals, unit) => {
    const text = roundedText(n, per, decimals).replace(/\.0$/, '');
    return `${localNumber(text)} ${unitWord(unit)}`;
  };
  if (n >= BLOCKS_PER.TB) return shown(BLOCKS_PER.TB, 1, 'TB');
  if (n >= BLOCKS_PER.GB) return shown(BLOCKS_PER.GB, 1, 'GB');
  if (n >= BLOCKS_PER.MB) return shown(BLOCKS_PER.MB, 0, 'MB');
  if (n > 0) return shown(BLOCKS_PER.KB, 0, 'KB');
  return `0 ${unitWord('MB')}`;
}

// The unit a size field starts in: the largest in which the count is at
// least one, as sizeText chooses it.
export function unitFor(blocks) {
  for (const unit of ['TB', 'GB', 'MB']) {
    if (Number(blocks) >= BLOCKS_PER[unit]) return unit;
  }
  return 'MB';
}

// A block count as a number in a unit, cut (down) or raised (up) to the
// decimals shown, so that the bounds a field shows stay inside the range.
export function inUnit(blocks, unit, round = 'nearest', decimals = 2) {
  const scale = 10 ** decimals;
  const value = (Number(blocks) / BLOCKS_PER[unit]) * scale;
  const rounded = round === 'down' ? Math.floor(value) : round === 'up' ? Math.ceil(value) : Math.round(value);
  return rounded / scale;
}

// A number as a text without exponent or trailing zeros (toFixed writes
// one from 1e21, where a double holds no fraction).
function plainText(value, decimals) {
  if (Math.abs(value) >= 1e21) return BigInt(value).toString();
  const text = value.toFixed(decimals);
  return decimals ? text.replace(/\.?0+$/, '') : text;
}

export function numberInUnit(blocks, unit, round, decimals) {
  return `${localNumber(plainText(inUnit(blocks, unit, round, decimals), decimals ?? 2))} ${unitWord(unit)}`;
}

// A bound of a size field in its own unit, rounded toward the inside of
// the range.
export function boundText(blocks, round) {
  return numberInUnit(blocks, unitFor(blocks), round);
}

// What a size field shows for a block count in a unit: two decimals, the
// nearest first, else toward the inside of [min, max]; more decimals where
// those would read back as a size outside the range, as none, or more than
// 1% off (1 MB in GB is neither "0" nor "0.01"). A size outside the range
// shows as close as it reads back, to be refused as it was typed.
export function fieldText(blocks, unit, min = null, max = null) {
  const exact = Number(blocks) / BLOCKS_PER[unit];
  const inRange = (read) => (min === null || read >= min) && (max === null || read <= max);
  let last = '';
  for (const bounded of [true, false]) {
    for (let decimals = 2; decimals <= 12; decimals++) {
      for (const round of ['nearest', 'up', 'down']) {
        const value = inUnit(blocks, unit, round, decimals);
        const text = localNumber(plainText(value, decimals));
        last = last || text;
        if ((!bounded || inRange(blocksOf(text, unit))) && (value > 0 || exact === 0) &&
            Math.abs(value - exact) < exact * 0.01 + Number.EPSILON) {
          return text;
        }
      }
    }
  }
  return last;
}

// Digits as typed: full-width digits and marks (an input method's) as
// ASCII, any space (a no-break one too) as a space. No other character is
// taken for a digit: a superscript, circled or other script's digit means
// something else or belongs to no language of the page.
function narrow(text) {
  return String(text).replace(/[\uff10-\uff19\uff0c\uff0e]/g, (c) => String.fromCharCode(c.charCodeAt(0) - 0xfee0))
    .replace(/[\u00a0\u2000-\u200a\u202f\u205f\u3000]/g, ' ');
}
export function asciiDigits(text) {
  return narrow(text).trim();
}

// The language's decimal mark and the mark that groups digits (French
// groups with a no-break space, which reads as any space typed).
function marks() {
  return {
    decimal: narrow(t('LANG_DECIMAL_SEPARATOR', '.')),
    grouping: narrow(t('LANG_GROUPING_SEPARATOR', ',')),
  };
}

function literal(text) {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

// A number typed in a field, in the page's language: digits with its
// decimal mark, grouped by threes with its grouping mark or not at all
// ("1,024.5" in English, "1.024,5" in German, "1 024,5" in French).
// Anything else is refused, never guessed: English "1,5" or "1,02" could be
// a German decimal or a slip, and German "1.5" an English one. Answers
// { value, plain } (plain: the digits with a point before any decimals) or
// { value: NaN, reason } with the reason in the language ('' where the text
// holds no number at all).
export function readNumber(text) {
  const typed = asciiDigits(text);
  if (typed === '') return { value: NaN, reason: '' };
  const { decimal, grouping } = marks();
  const whole = grouping ? `\\d+|[1-9]\\d{0,2}(?:${literal(grouping)}\\d{3})+` : '\\d+';
  const found = new RegExp(`^(${whole})?(?:${literal(decimal)}(\\d*))?$`).exec(typed);
  if (!found || (found[1] === undefined && !found[2])) {
    // Digits and marks that do not make a number here: say how to write
    // one. Other text is no number at all; the field's range says the rest.
    return {
      value: NaN,
      reason: /^[\d\s.,]+$/.test(typed) ? t('STR_INVALID_NUMBER_MARKS', 'Write decimals after a point, as in 1.5, and ' +
        'group digits in threes with a comma or not at all, as in 1,024 or 1024.') : '',
    };
  }
  const digits = (found[1] || '0').split(grouping).join('');
  const plain = found[2] ? `${digits}.${found[2]}` : digits;
  return { value: Number(plain), plain, reason: '' };
}

// A number typed in a unit as a block count, cut toward zero as the engine
// converts, from every digit typed (a double would round many of them);
// NaN for text that readNumber refuses.
export function blocksOf(text, unit) {
  const { plain } = readNumber(text);
  if (plain === undefined) return NaN;
  const [whole, fraction = ''] = plain.split('.');
  // Past 10^30 blocks no size is meant: counted as too large.
  if (whole.replace(/^0+/, '').length > 30) return Infinity;
  return Number(BigInt(whole + fraction) * BigInt(BLOCKS_PER[unit]) / 10n ** BigInt(fraction.length));
}

function bytesText(bytes) {
  const n = Number(bytes);
  if (n >= 1024 && n % 512 === 0) return sizeText(n / 512);
  return `${n} ${t('STR_UNITS_BYTES', 'bytes')}`;
}

function percentText(value, decimals) {
  const n = Number(value);
  return Number.isFinite(n) ? `${localNumber(n.toFixed(decimals))}%` : String(value);
}

// How an attribute's value is shown: [format, what it applies to]. Size
// counts of 512-byte blocks, byte counts, counts shown one-based, times and
// shares.
const SIZE_KEYS = new Set([
  'ATTR_NAME_USEABLE_BLOCKS', 'ATTR_NAME_STRIPE_SIZE', 'ATTR_NAME_DISK_EXTENT_SIZE', 'ATTR_NAME_DISK_EXTENT_OFFSET',
  'ATTR_NAME_BLOCKS_PER_DRIVE', 'ATTR_NAME_TOTAL_BLOCKS_PER_PHYSICAL_DRIVE', 'ATTR_NAME_DATA_OFFSET',
  'ATTR_NAME_NEXT_DATA_OFFSET', 'ATTR_NAME_RIS_BLOCKS_PER_PHYSICAL_DRIVE', 'ATTR_NAME_TOTAL_BLOCKS_FOR_ALIGNMENT',
  'ATTR_NAME_CACHE_SIZE_READ', 'ATTR_NAME_CACHE_SIZE_WRITE', 'ATTR_NAME_CONTROLLER_MEMORY_SIZE',
  'ATTR_NAME_CACHE_SIZE_TOTAL', 'ATTR_NAME_CACHE_SIZE_TOTAL_BBBWC', 'ATTR_NAME_CACHE_SIZE_TOTAL_NON_BBBWC',
  'ATTR_NAME_TRANSFORMATION_CACHE_SIZE', 'ATTR_NAME_TOTAL_BLOCKS', 'ATTR_NAME_MARKETING_BLOCKS',
  'GUI_NAME_FREE_BLOCKS',
]);
const BYTE_KEYS = new Set([
  'ATTR_NAME_ALIGNMENT_SIZE', 'ATTR_NAME_BLOCK_SIZE', 'ATTR_NAME_NATIVE_BLOCK_SIZE', 'ATTR_NAME_PHYSICAL_DRIVE_BLOCK_SIZE',
]);
const ONE_BASED_KEYS = new Set([
  'ATTR_NAME_DRIVE_NUMBER', 'ATTR_NAME_IO_SLOT', 'ATTR_NAME_BUS', 'ATTR_NAME_SCSI_BUS', 'ATTR_NAME_HBA_PORT',
]);
const PERCENT_KEYS = new Map([
  ['ATTR_NAME_ERASE_PERCENT_COMPLETE', 0], ['ATTR_NAME_EXPAND_PERCENT_COMPLETE', 0],
  ['ATTR_NAME_REBUILD_PERCENT_COMPLETE', 0], ['ATTR_NAME_PARITY_INITIALIZATION_PERCENTAGE', 0],
  ['ATTR_NAME_PARITY_INITIALIZATION_PERCENTAGE_EXTENDED', 2], ['ATTR_NAME_EXINFO_SSD_UTILIZATION', 0],
]);
const TIME_KEYS = new Map([
  ['ATTR_NAME_MNP_DELAY', ['STR_UNITS_MINUTES', 'min']],
  ['ATTR_NAME_POST_PROMPT_TIMEOUT', ['STR_UNITS_SECONDS', 'sec']],
  ['ATTR_NAME_EXINFO_POWER_ON_HOURS', ['STR_UNITS_HOURS', 'hours']],
  ['ATTR_NAME_EXINFO_SSD_REMAINING_DAYS_UNTIL_WEAROUT', ['STR_UNITS_DAYS', 'days']],
]);

// Free space under 15 MB counts as none.
function freeSpaceText(value) {
  return sizeText(Number(value) < 30720 ? 0 : Number(value));
}

// Whether an attribute holds a size (a count of 512-byte blocks).
export function isSizeKey(key) {
  return SIZE_KEYS.has(key) || /_BLOCKS$/.test(key);
}

const DRIVE_TYPES = new Set(['ATTR_VALUE_TYPE_PHYSICAL_DRIVE', 'ATTR_VALUE_TYPE_NON_TESSAR_PHYSICAL_DRIVE']);

// A value with its unit, or null when the attribute has none (the caller
// shows it as text).
export function valueWithUnit(key, value, device) {
  if (!/^\d+(\.\d+)?$/.test(value)) return null;
  if (key === 'ATTR_NAME_TOTAL_BLOCKS' && device && DRIVE_TYPES.has(device.type) &&
      device.attrs.GUI_ATTR_NAME_MARKETING_SIZE) {
    return device.attrs.GUI_ATTR_NAME_MARKETING_SIZE;
  }
  if (key === 'ATTR_NAME_MNP_DELAY' && value === '0') return t('STR_DISABLED', 'Disabled');
  if (key === 'ATTR_NAME_FREE_BLOCKS') return freeSpaceText(value);
  if (SIZE_KEYS.has(key) || /_BLOCKS$/.test(key)) return sizeText(value);
  if (BYTE_KEYS.has(key)) return bytesText(value);
  if (ONE_BASED_KEYS.has(key)) return String(Number(value) + 1);
  if (PERCENT_KEYS.has(key)) return percentText(value, PERCENT_KEYS.get(key));
  if (TIME_KEYS.has(key)) {
    const [unit, fallback] = TIME_KEYS.get(key);
    return `${value} ${t(unit, fallback)}`;
  }
  return null;
}

// Rows a device's panel leaves out because another row says the same:
// a drive's marketed block count beside its size, a logical drive's blocks
// on all its drives beside its size and blocks per drive, an array's number
// beside its letter, the free space twice.
export function isRepeated(key, device) {
  const has = (k) => k in device.attrs;
  switch (key) {
    case 'ATTR_NAME_MARKETING_BLOCKS':
      return has('ATTR_NAME_TOTAL_BLOCKS');
    case 'ATTR_NAME_TOTAL_BLOCKS':
      return !DRIVE_TYPES.has(device.type) && has('ATTR_NAME_USEABLE_BLOCKS');
    case 'ATTR_NAME_ARRAY_NUMBER':
      return has('ATTR_NAME_ARRAY_LABEL');
    case 'GUI_NAME_FREE_BLOCKS':
      return has('ATTR_NAME_FREE_BLOCKS');
    default:
      return false;
  }
}
