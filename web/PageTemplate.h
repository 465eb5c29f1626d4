#pragma once
// Page templates: HTML with markers "<!" + kind + content + ">" that the
// engine replaces when it serves the page. Kinds: "." runs the tag callback
// named by the content (name "=" argument), "#" and "/" are dropped, "="
// drops everything up to and including the next "/" marker. Conditional
// tags switch the output off and on.
//
// The tag table, the defines and the conditional stack are process-wide and
// used under the engine lock, one rendering at a time.

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace ZAVOWEBCORE {

class LanguageMapper;

// The scan state: the marker last found.
struct TemplateTag {
  bool found = false;
  std::string name;
  std::string argument;
  uint64_t start = 0;   // position of its "<"
  uint32_t length = 0;  // "<" to ">" inclusive
  char kind = 'U';      // 'U' when none is held
  void Reset() { *this = TemplateTag(); }
};

// The next marker at or after start whose kind is one of `kinds`. False
// (state reset) when there is none, or when a marker opens without a ">"
// after it: nothing after that opening is a marker.
bool FindNextTemplateTag(TemplateTag& tag, std::string_view text, size_t start, std::string_view kinds);

// A tag callback: may write into out and change the output flag. Callbacks
// other than the conditional ones do nothing while the flag is false.
using TemplateTagCallback = void (*)(std::ostream& out, LanguageMapper& mapper, const std::string& argument,
                                     bool& output);
// Registers (or replaces) the callback of a name.
void RegisterTemplateTag(const std::string& name, TemplateTagCallback callback);
// Registers the six tags: StringMappings, UnformattedStringMappings,
// IfDefined, IfNotDefined, Else, EndIf.
void RegisterStandardTemplateTags();

// Empties the defines, enters NDEBUG (true), ISOffline (option 2) and
// ISShowReboot (option 3), and resets the conditional stack.
void ResetTemplateDefines();
// Enters the define only when the name is not present yet.
void DefineTemplateSymbol(const std::string& name, bool value);
// Present and true.
bool IsTemplateSymbolDefined(const std::string& name);

// Renders the template into out. The text between markers is written while
// the output flag is on; the stretch after the last marker always is. Text
// that callbacks write is not scanned again.
void RenderPageTemplate(TemplateTag& scan, bool& output, std::ostream& out, LanguageMapper& mapper,
                        std::string_view text);

}  // namespace ZAVOWEBCORE
