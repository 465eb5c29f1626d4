// The interface texts of the page's language: the engine's string table
// script ("strings.js"), read without running it.

import { interpret } from './replies.js';

let table = Object.create(null);

export function loadTexts(scriptText) {
  const scope = Object.create(null);
  try {
    interpret(scriptText, scope, {});
  } catch (e) {
    console.error('string table', e);
  }
  table = scope.s_t || Object.create(null);
}

// The text of a key; `fallback` when the table lacks the key or its text is
// empty.
export function t(key, fallback) {
  const text = table[key];
  if (typeof text === 'string' && text !== '') return text;
  return fallback !== undefined ? fallback : key;
}

// Whether the table has the key at all (an empty text marks a value the
// pages do not show).
export function has(key) {
  return key in table;
}

// The row that labels a name: its own, or for an ordinal entry that the
// engine numbers ("GUI_NAME_MG_1", "GUI_NAME_REDUNDANT_PATH0") without a row
// of its own, the row of its stem, whose text takes the ordinal as argument 0.
function labelRow(key) {
  if (key in table) return { key, ordinal: null };
  const ordinal = /^([A-Z][A-Z0-9_]*?)_?([0-9]+)$/.exec(key);
  if (ordinal && ordinal[1] in table) return { key: ordinal[1], ordinal: ordinal[2] };
  return null;
}

// An attribute whose name the catalogue gives an empty text is one the
// engine keeps for itself (flags and numbers that operations and filters
// read, capability statements, diagnostic data): no panel lists it.
export function isHidden(key) {
  const row = labelRow(key);
  return row !== null && table[row.key] === '';
}

// A label and its value (or what is wrong with it) as the language joins
// them: the separator is the language's own (": ", French " : ", Chinese
// "："), from its texts.
export function labelled(label, value) {
  return `${label}${t('STR_LABEL_SEPARATOR', ': ')}${value}`;
}

// Fills "<0name>" placeholders with the arguments by their digit.
export function format(text, ...args) {
  return text.replace(/<(\d)[^<>]*>/g, (whole, digit) => (digit < args.length ? String(args[digit]) : whole));
}

// A readable form of a key the catalogue lacks: "ATTR_NAME_MASK_TYPE" gives
// "Mask type"; a value key loses its attribute's part when that is given.
export function humanize(key, attributeName) {
  let rest = key.replace(/^(ATTR_NAME_|ATTR_VALUE_|GUI_NAME_|GUI_VALUE_|GUI_ATTR_NAME_|STR_|OPERATION_(WRITE|READ)_)/, '');
  const stem = attributeName ? attributeName.replace(/^ATTR_NAME_/, '') + '_' : '';
  if (stem && rest.startsWith(stem) && rest.length > stem.length) rest = rest.substring(stem.length);
  const words = rest.replace(/_/g, ' ').toLowerCase();
  return words.charAt(0).toUpperCase() + words.substring(1);
}

// The label of an attribute name.
export function nameText(key) {
  const row = labelRow(key);
  if (row !== null && row.ordinal !== null && table[row.key] !== '') return format(table[row.key], row.ordinal);
  return t(key, /^[A-Z][A-Z0-9_]+$/.test(key) ? humanize(key) : key);
}

// The codes a failed command leaves in an operation's result, each by its
// name and in hex: the library's status (a signed 32-bit decimal), or the
// controller's command status (16 bits) with the SCSI status, sense key,
// additional sense code and qualifier (8 bits each). '' when there are none.
const ERROR_CODES = [
  ['ATTR_NAME_LOW_LEVEL_STATUS', 8],
  ['ATTR_NAME_SCSI_COMMAND_STATUS', 4],
  ['ATTR_NAME_SCSI_STATUS', 2],
  ['ATTR_NAME_SCSI_SENSE_KEY', 2],
  ['ATTR_NAME_SCSI_ASC', 2],
  ['ATTR_NAME_SCSI_ASCQ', 2],
];
export function errorCodeText(attrs) {
  const codes = [];
  for (const [key, digits] of ERROR_CODES) {
    const value = attrs[key];
    if (typeof value !== 'string' || !/^-?\d+$/.test(value)) continue;
    const code = BigInt.asUintN(digits * 4, BigInt(value));
    codes.push(`${nameText(key)} 0x${code.toString(16).toUpperCase().padStart(digits, '0')}`);
  }
  return codes.join(', ');
}

// Attribute values travel as keys ("ATTR_VALUE_...") or as plain text.
export function valueText(value, attributeName) {
  if (/^(ATTR_VALUE|GUI_VALUE|STR)_[A-Z0-9_]+$/.test(value)) return t(value, humanize(value, attributeName));
  return value;
}

// A catalogue text with values in its placeholders, for `appendRichText`:
// the tags lay out the catalogue's text, and each value stays text (a
// device's name, a number, or another RichText laid out in its place). As a
// string it is the text `format` makes, for places that show text alone.
export class RichText {
  constructor(template, values) {
    this.template = String(template);
    this.values = values;
  }

  toString() {
    return format(this.template, ...this.values.map(String));
  }
}

export function rich(template, ...values) {
  return new RichText(template, values);
}

// A label and its value as `labelled` joins them, each kept as it is.
export function richLabelled(label, value) {
  return rich(`<0label>${t('STR_LABEL_SEPARATOR', ': ')}<1value>`, label, value);
}

// Places a text into `parent`: a catalogue text (a string) may hold the few
// tags the catalogue uses for layout (line breaks, lists, bold), which become
// elements; everything else stays text. A RichText's tags come from its
// catalogue text alone: what fills its placeholders (a name from the
// estate, which may hold anything) is text wherever it goes.
export function appendRichText(parent, text) {
  if (text instanceof RichText) return appendLaidOut(parent, text.template, text.values);
  return appendLaidOut(parent, String(text), null);
}

function appendLaidOut(parent, text, values) {
  const parts = text.split(/(<\/?(?:BR|OL|LI|UL|B)\s*\/?>)/i);
  let current = parent;
  const stack = [];
  const appendText = (segment) => {
    const lines = segment.split('\n');
    lines.forEach((line, i) => {
      if (i > 0) current.appendChild(document.createElement('br'));
      if (line) current.appendChild(document.createTextNode(line));
    });
  };
  for (const part of parts) {
    const tag = /^<(\/?)(BR|OL|LI|UL|B)\s*\/?>$/i.exec(part);
    if (!tag) {
      if (!values) {
        appendText(part);
        continue;
      }
      // The placeholders are filled here, after the tags were read.
      const pieces = part.split(/(<\d[^<>]*>)/);
      for (const piece of pieces) {
        const placeholder = /^<(\d)[^<>]*>$/.exec(piece);
        const digit = placeholder ? Number(placeholder[1]) : -1;
        if (digit < 0 || digit >= values.length) appendText(piece);
        else if (values[digit] instanceof RichText) appendRichText(current, values[digit]);
        else appendText(String(values[digit]));
      }
      continue;
    }
    const name = tag[2].toLowerCase();
    if (name === 'br') {
      current.appendChild(document.createElement('br'));
    } else if (tag[1]) {
      if (stack.length) current = stack.pop();
    } else {
      const el = document.createElement(name);
      current.appendChild(el);
      stack.push(current);
      current = el;
    }
  }
  return parent;
}
