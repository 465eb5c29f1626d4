#pragma once
// The one escaper for values written into script replies: safe inside a
// double-quoted JavaScript string in a script element. Works on the bytes
// of the reply's charset: in Shift-JIS ("x-sjis") a lead byte and its trail
// byte pass together, unescaped, so a trail byte 0x5C stays one character.

#include <string>
#include <string_view>

#include "common/TextUtil.h"

namespace ZAVOWEBCORE {

// Common::EscapeForJavaScript's rules, charset-aware as above.
std::string EscapeForScript(std::string_view text, std::string_view charset);

// Appends the text escaped for a double-quoted script string without losing
// a byte: backslash and quote get a backslash, line feed, carriage return
// and tab their letters, other control characters \u00XX, "</" becomes
// "<\/", U+2028 and U+2029 their \u escapes. With shiftJis a lead byte and
// its trail byte pass together unescaped. Device values use it: unlike
// EscapeForScript, a carriage return survives.
void AppendScriptValue(std::string& out, std::string_view text, bool shiftJis);

// True for the charsets whose lead and trail bytes pass together.
bool IsShiftJisCharset(std::string_view charset);

using Common::EscapeForHtml;

}  // namespace ZAVOWEBCORE
