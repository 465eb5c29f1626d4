#pragma once
// The one escaper for values written into script replies: safe inside a
// double-quoted JavaScript string in a script element, for the charset the
// reply declares, read as browsers read it: in Shift-JIS and in GB2312 (which
// browsers decode as GBK) a lead byte and its trail byte pass together, a
// trail byte 0x5C included, and a lead byte without a valid trail is replaced
// (Common::AppendJavaScriptEscaped).

#include <string>
#include <string_view>

#include "common/TextUtil.h"

namespace ZAVOWEBCORE {

// The double-byte scheme of a charset name as browsers take it: the labels
// they read as Shift_JIS ("x-sjis", "Shift_JIS", "SJIS", "windows-31j",
// "MS_Kanji", ...) or as GBK ("GB2312", "GBK", "GB18030", "x-gbk",
// "chinese", ...), compared without regard to ASCII case or surrounding
// blanks; every other name is single-byte.
Common::ScriptCharset ScriptCharsetOf(std::string_view charsetName);

// Common::EscapeForJavaScript for a reply in the named charset.
std::string EscapeForScript(std::string_view text, std::string_view charsetName);

// Appends the text escaped for a double-quoted script string without losing
// a byte: backslash and quote get a backslash, line feed, carriage return
// and tab their letters, other control characters \u00XX, "</" becomes
// "<\/", U+2028 and U+2029 their \u escapes; double-byte characters of the
// charset pass together. Device values use it: unlike EscapeForScript, a
// carriage return survives.
void AppendScriptValue(std::string& out, std::string_view text, Common::ScriptCharset charset);

using Common::EscapeForHtml;

}  // namespace ZAVOWEBCORE
