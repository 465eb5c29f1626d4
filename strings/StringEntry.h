#pragma once

// The row of the message catalogue. Every table of every language is a
// constant array of these rows, sorted by key in byte order (strcmp), with
// each key at most once; the arrays live for the whole process and nothing
// writes them.

struct StringEntry {
  // Revision code of the English text the row belongs to: six decimal
  // digits, optionally preceded by "DNT_" (never offered for translation). A
  // translated row carries the code of the English text it translates.
  const char* version;
  // Upper-case ASCII letters, digits and underscores, beginning with a letter;
  // compared byte for byte.
  const char* key;
  // Bytes of the language's charset; may be empty (the key then translates to
  // the empty text), never null. Line breaks are real line feeds.
  // "<" + digit + name + ">" is a placeholder for the argument at that digit.
  const char* text;
};
