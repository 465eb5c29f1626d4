/*
 * Expands page templates: RenderPageTemplate copies the text and, at each marker
 * FindNextTemplateTag finds, calls a registered callback, skips a stretch or just drops the
 * marker. Callbacks write texts and values, or switch output on and off through a stack of
 * conditions. Tags, symbols and that stack belong to the process, not to a page, so
 * ResetTemplateDefines has to run before a page, and extra symbols be defined after it. Tags must
 * be registered before rendering, since an unknown one vanishes without output.
 */
#include "web/PageTemplate.h"

#include <map>
#include <vector>

#include "strings/LanguageRegistry.h"
#include "web/LanguageMapper.h"
#include "web/Options.h"
#include "web/ProductVersion.h"
#include "web/ScriptEscape.h"
#include "web/SessionArbitration.h"
#include "web/StringScripts.h"

namespace ZAVOWEBCORE {

namespace {

std::map<std::string, TemplateTagCallback>& Tags() {
  static auto* tags = new std::map<std::string, TemplateTagCallback>();
  return *tags;
}

struct Conditions {
  std::map<std::string, bool> defines;
  std::vector<bool> stack{true};  // depth + 1 values; the top says whether the level is on
};

Conditions& State() {
  static Conditions* conditions = new Conditions();
  return *conditions;
}

void StringMappings(std::ostream& out, LanguageMapper& mapper, const std::string& argument, bool& output) {
  if (!output) return;
  if (argument.empty()) {
    WriteStringEntries(out, mapper, false);
  } else if (argument == "STR_ZAVOTEK_VERSION") {
    out << GetProductVersionString();
  } else if (argument == "STR_DYNAMIC_IS_LOCAL_ONLY") {
    out << (IsOptionSet(kOptionRemoteUse) ? "false" : "true");
  } else if (argument == "STR_DYNAMIC_PAGE_SILENCE_MINUTES") {
    // Whole minutes: the division drops any remainder.
    out << kPageSilenceMs / (60 * 1000);
  } else if (argument == "STR_DYNAMIC_STORAGE_LEASE_MINUTES") {
    out << kStorageLockLeaseMs / (60 * 1000);
  } else if (argument == "LOAD_HELP_STRING_MAPPINGS") {
    WriteStringEntries(out, mapper, true);
  } else {
    const Common::string text = mapper.MapString(Common::string(argument.data(), argument.size()));
    out << EscapeForScript(std::string_view(text.CStr(), text.Length()), MapperCharset(mapper));
  }
}

void UnformattedStringMappings(std::ostream& out, LanguageMapper& mapper, const std::string& argument,
                               bool& output) {
  if (!output || argument.empty()) return;
  // Written as it stands, without escaping, so markup in the catalogue text works on the page; an
  // unknown key appears as itself.
  const Common::string text = mapper.MapString(Common::string(argument.data(), argument.size()));
  out.write(text.CStr(), static_cast<std::streamsize>(text.Length()));
}

void IfDefined(std::ostream&, LanguageMapper&, const std::string& argument, bool& output) {
  std::vector<bool>& stack = State().stack;
  // A level inside one that is off is off whatever its symbol says. It is pushed all the same, so
  // that its EndIf takes away this level and not the outer one.
  const bool on = stack.back() && IsTemplateSymbolDefined(argument);
  stack.push_back(on);
  output = on;
}

void IfNotDefined(std::ostream&, LanguageMapper&, const std::string& argument, bool& output) {
  std::vector<bool>& stack = State().stack;
  const bool on = stack.back() && !IsTemplateSymbolDefined(argument);
  stack.push_back(on);
  output = on;
}

void Else(std::ostream&, LanguageMapper&, const std::string&, bool& output) {
  std::vector<bool>& stack = State().stack;
  if (stack.back()) {
    stack.back() = false;
  } else if (stack.size() > 1 && stack[stack.size() - 2]) {
    // Turns on only when the level around it is on: a stack of true, false becomes true, true,
    // while true, false, false stays as it is.
    stack.back() = true;
  }
  output = stack.back();
}

void EndIf(std::ostream&, LanguageMapper&, const std::string&, bool& output) {
  std::vector<bool>& stack = State().stack;
  // The bottom value stands for the page itself and is not popped; a surplus EndIf just turns
  // output on.
  if (stack.size() <= 1) {
    output = true;
    return;
  }
  stack.pop_back();
  output = stack.back();
}

}  // namespace

bool FindNextTemplateTag(TemplateTag& tag, std::string_view text, size_t start, std::string_view kinds) {
  tag.Reset();
  const size_t size = text.size();
  while (start + 3 <= size) {
    const size_t open = text.find("<!", start);
    if (open == std::string_view::npos || open + 3 > size) break;
    if (kinds.find(text[open + 2]) == std::string_view::npos) {
      start = open + 1;
      continue;
    }
    const size_t close = text.find('>', open + 2);
    // A marker that is never closed ends the search, and the rest counts as plain text.
    if (close == std::string_view::npos) break;
    const std::string_view content = text.substr(open + 3, close - open - 3);
    const size_t equals = content.find('=');
    tag.found = true;
    tag.kind = text[open + 2];
    tag.start = open;
    tag.length = static_cast<uint32_t>(close - open + 1);
    // The first equals sign divides the content: "StringMappings=STR_X" gives the name
    // StringMappings and the argument STR_X. Without one, substr takes the whole content as the
    // name.
    tag.name.assign(content.substr(0, equals));
    if (equals != std::string_view::npos) tag.argument.assign(content.substr(equals + 1));
    return true;
  }
  tag.Reset();
  return false;
}

void RegisterTemplateTag(const std::string& name, TemplateTagCallback callback) { Tags()[name] = callback; }

void RegisterStandardTemplateTags() {
  RegisterTemplateTag("StringMappings", &StringMappings);
  RegisterTemplateTag("UnformattedStringMappings", &UnformattedStringMappings);
  RegisterTemplateTag("IfDefined", &IfDefined);
  RegisterTemplateTag("IfNotDefined", &IfNotDefined);
  RegisterTemplateTag("Else", &Else);
  RegisterTemplateTag("EndIf", &EndIf);
}

void ResetTemplateDefines() {
  Conditions& state = State();
  state.defines.clear();
  state.defines["NDEBUG"] = true;
  state.defines["ISOffline"] = IsOptionSet(kOptionOffline);
  state.defines["ISShowReboot"] = IsOptionSet(kOptionShowReboot);
  // Drops levels a previous page left open, which would otherwise still decide this page's
  // conditions.
  state.stack.assign(1, true);
}

// The first value of a symbol stays: emplace does nothing for a known name, so those set by
// ResetTemplateDefines cannot be changed here.
void DefineTemplateSymbol(const std::string& name, bool value) { State().defines.emplace(name, value); }

bool IsTemplateSymbolDefined(const std::string& name) {
  const auto found = State().defines.find(name);
  return found != State().defines.end() && found->second;
}

void RenderPageTemplate(TemplateTag& scan, bool& output, std::ostream& out, LanguageMapper& mapper,
                        std::string_view text) {
  output = true;
  size_t position = 0;
  // Once a search for a closing "/" marker failed from some position, every
  // later one fails too: remembering that keeps many "=" markers linear.
  size_t noCloseFrom = std::string_view::npos;
  while (FindNextTemplateTag(scan, text, position, ".#=/")) {
    if (output) out.write(text.data() + position, static_cast<std::streamsize>(scan.start - position));
    if (scan.kind == '.') {
      const auto found = Tags().find(scan.name);
      if (found != Tags().end()) {
        bool flag = output;
        found->second(out, mapper, scan.argument, flag);
        output = flag;
      }
    } else if (scan.kind == '=') {
      // The stretch from an "=" marker to the next "/" marker is left out, tags inside it
      // included. Without a closing marker only the "=" marker itself goes, and the text after it
      // is rendered as usual.
      const size_t after = scan.start + scan.length;
      TemplateTag close;
      if (after < noCloseFrom && FindNextTemplateTag(close, text, after, "/")) {
        scan = close;
      } else if (after < noCloseFrom) {
        noCloseFrom = after;
      }
    }
    position = scan.start + scan.length;
  }
  out.write(text.data() + position, static_cast<std::streamsize>(text.size() - position));
}

}  // namespace ZAVOWEBCORE
