#pragma once
// Small text transformations: escapes for script strings and CSV fields, line
// breaks to and from HTML, replace-all, number texts, splitting and blank
// skipping. Stateless; none of them fails.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/List.h"
#include "common/String.h"

namespace Common {

// Replaces every occurrence of pattern, scanning left to right and going on
// behind each inserted replacement, so a replacement is never searched again
// (doubling quotes terminates). An empty pattern changes nothing.
void ReplaceAll(std::string& text, const std::string& pattern, const std::string& replacement);
void ReplaceAll(string& text, const string& pattern, const string& replacement);

// A copy safe inside a double-quoted JavaScript string literal in a script
// element (apostrophes are not escaped): carriage returns are dropped; line feed becomes \n;
// backslash and double quote get a backslash; other control characters
// (below 0x20) become \u00XX; "</" becomes "<\/"; the UTF-8 forms of U+2028
// and U+2029 become \u2028 and \u2029. Works on bytes: every other byte
// passes unchanged, so a double-byte charset whose trail byte can be 0x5C
// gains a stray backslash there.
std::string EscapeForJavaScript(const std::string& text);
// A copy safe in HTML text and attribute values: & < > " ' as entities.
std::string EscapeForHtml(std::string_view text);
// A copy with each double quote doubled, then line feed, carriage return and
// tab written as backslash + n, r and t. A backslash stays as it is.
std::string EscapeForCsv(const std::string& text);
// A copy with each line feed replaced by "<BR/>".
std::string NewlinesToHtml(const std::string& text);
// A copy with "<BR>" and then "<BR/>" replaced by a line feed, then "&nbsp;"
// by a blank. Exact comparison: lower-case tags stay.
std::string HtmlToNewlines(const std::string& text);

// The decimal number of the text plus one, as "%u": "7" gives "8", a text that
// is not a number "1", "-1" gives "0".
string IncrementNumberText(const string& text);
// The number of the text, read in single precision, with that many decimals
// and "%" appended: ("12.5", 2) gives "12.50%". At most 31 characters before
// the "%"; a negative count means six decimals.
string PercentText(const string& text, int32_t decimals);

// The pieces between delimiters, in order: an empty text gives one empty
// piece, neighbouring delimiters an empty piece between them. An empty
// delimiter gives the whole text as the one piece.
list<string> SplitText(const string& text, const string& delimiter);

// Moves index over spaces and tabs, forward or backward. Forward stops at the
// end of the text at the latest; backward stops at index 0 even when that
// character is a blank.
void SkipBlanks(const string& text, size_t& index, bool forward);
// SkipBlanks forward on start and backward on end (the index of the last
// character of the range).
void NarrowToNonBlank(const string& text, size_t& start, size_t& end);
// Moves index over at most maximum consecutive occurrences of c, with the
// stop rules of SkipBlanks.
void SkipRepeatedChar(const string& text, size_t& index, char c, bool forward, size_t maximum);

}  // namespace Common
