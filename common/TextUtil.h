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

// How a script reply's charset makes characters of its bytes, as browsers
// decode it: one byte each; the lead and trail pairs of Shift-JIS (every
// charset name that browsers read as Shift_JIS); or those of GBK, which is
// how browsers read "GB2312".
enum class ScriptCharset { kSingleByte, kShiftJis, kGbk };

// How control characters are written: kText drops carriage returns and writes
// every control character but the line feed as \u00XX; kValue keeps a
// carriage return as \r and writes tab as \t (device values, where a carriage
// return is part of the text).
enum class ScriptEscapeStyle { kText, kValue };

// Appends the text escaped for a double-quoted JavaScript string literal in
// a script element of a reply in the charset: backslash and double quote get
// a backslash, line feed becomes \n, other control characters as the style
// says, "</" becomes "<\/", the UTF-8 forms of U+2028 and U+2029 (single-byte
// charsets) their \u escapes. A double-byte character (lead and valid trail,
// a trail 0x5C included) passes unchanged, so no escape lands inside it; a
// lead byte without a valid trail becomes \ufffd, what a browser shows for
// it, so that no byte written after it can join it. Other bytes pass.
void AppendJavaScriptEscaped(std::string& out, std::string_view text, ScriptCharset charset,
                             ScriptEscapeStyle style);

// The length of the text's leading bytes that AppendJavaScriptEscaped
// passes unchanged in every charset and style: printable ASCII but '"', '\\'
// and '<'. A text of that length throughout can be copied as it is.
size_t PlainScriptLength(std::string_view text);

// AppendJavaScriptEscaped in the kText style.
std::string EscapeForJavaScript(const std::string& text, ScriptCharset charset = ScriptCharset::kSingleByte);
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
