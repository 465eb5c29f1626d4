#pragma once
// The diagnostic report's vocabulary: the tag under which the report writes
// an attribute or attribute node, the English text of an attribute value,
// and the word helpers those texts are made with. Every text is a built-in
// English literal, whatever the interface language.
//
// Both tables are built once per process on the first lookup, under a
// one-time guard, and only read afterwards: the lookups may be called from
// any thread. Nothing fails and nothing is logged.

#include "common/String.h"

namespace KORVCOMMON {

// Fills both tables. The lookups call it themselves; calling it again
// changes nothing.
void BuildReportVocabulary();

// The report tag of an attribute name or of an attribute node's name
// ("ATTR_NAME_STRUCTURE" -> "MetaStructure"); the name itself when it has
// none. Exact, case-sensitive match.
Common::string GetReportTag(const Common::string& name);

// The report text of one attribute value. holder is the name of the
// attribute node that holds the attribute ("ATTR_NAME_STRUCTURE",
// "ATTR_NAME_MEMBER", ...), or the empty text. In order: the English
// description of (name, value); for "ATTR_NAME_NAME", words made from the
// structure or member name; for dumped numbers ("0x.."), the lower-case text
// or "All Zeroes (N x [0x..])" for long all-zero arrays; else the value cut
// at its first non-printable byte.
Common::string GetValueDescription(const Common::string& name, const Common::string& value,
                                   const Common::string& holder);

// Words from an upper-case key with underscores: each run of underscores
// starts a new word, a word's first byte is upper case and the rest lower
// case, words are joined by separator ("CACHE_CONFIG_STATUS" -> "Cache Config
// Status").
Common::string WordsFromKey(const Common::string& key, const Common::string& separator);

// A mixed-case name with blanks between its words ("BatteryPICRev" ->
// "Battery PIC Rev"). Texts shorter than two bytes come back unchanged.
Common::string SplitCamelCase(const Common::string& name);

// True for a byte outside printable ASCII (0x20 to 0x7E).
bool IsNonPrintable(unsigned char byte);

}  // namespace KORVCOMMON
