#pragma once

// What the catalogue tests compare between a translated text and its English
// row: placeholders, markup, and which English keys a translation holds.

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "strings/LanguageRegistry.h"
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

// True when a translation holds the English row: its text is not empty and
// its version does not begin "DNT_". The language code is accepted for the
// callers that name one; every complete language holds the same keys.
bool IsTranslatable(const StringEntry& english, std::string_view code = "");

// The keys of English table 1 to 4 that a complete translation holds.
std::set<std::string> TranslatableKeys(int table, std::string_view code = "");

// The single-byte characters of a Shift-JIS text, in order, without its
// double-byte characters, so that a trail byte 0x5C is not taken for a
// backslash. A lead byte outside JIS X 0208 or without a valid trail byte
// stops the walk and is described in *fault (untouched otherwise).
std::string ShiftJisSingleBytes(std::string_view text, std::string* fault);

// The text converted between two charsets (iconv names), or a text beginning
// "iconv:" that says where the conversion failed.
std::string Convert(std::string_view text, const char* to, const char* from);

// The text converted from the charset (an iconv name) and back, or a text
// beginning "iconv:" that says where the conversion failed.
std::string RoundTrip(std::string_view text, const char* charset);

// The bytes of a UTF-8 literal in an ASCII-based charset (an iconv name), so
// that expectations are written as they read. ASCII stays as it is: the
// converter would turn a Shift-JIS backslash into a yen sign.
std::string FromUtf8(std::string_view utf8, const char* charset);

// The text of a translated row, or "<missing>".
std::string TranslatedText(std::string_view code, int table, const char* key);

// The English tables, the first of the registry.
const LanguageTables& English();

// The text of an English row, or "<missing>".
std::string EnglishText(int table, const char* key);

// The bytes of a UTF-8 literal in ISO-8859-1.
std::string Latin1(std::string_view utf8);
