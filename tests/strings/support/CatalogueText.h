#pragma once

// What the catalogue tests compare between a translated text and its English
// row: placeholders, markup, and which English keys a translation holds.

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "strings/StringEntry.h"

// The placeholders of a text ("<" digit name ">") in order. Every "<" that a
// digit follows must open one; the first that does not is stored in
// *malformed (which stays untouched otherwise) and ends the scan.
std::vector<std::string> Placeholders(std::string_view text, std::string* malformed);

// The HTML tags ("<BR>", "</UL>", "<br/>") and character references
// ("&deg;") of a text in order, spelled as written. A "<" word ">" that names
// no HTML element (the host-name slot "<servername>") is text, and so is an
// ampersand that begins no reference (an access key as in "&Remote").
std::vector<std::string> Markup(std::string_view text);

// True when translations hold the English row: its text is not empty, its
// version does not begin "DNT_" and it is not the one message that no
// translation carries (its English text stays in every language).
bool IsTranslatable(const StringEntry& english);

// The keys of English table 1 to 4 that every complete translation holds.
std::set<std::string> TranslatableKeys(int table);
