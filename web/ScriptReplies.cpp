/*
 * Builds the slot-log script and the translation archives in memory. For logs, each controller id
 * leads to a pair of files whose lines are escaped twice, for HTML and then for the script string.
 * For archives, the file path selects the kind and the language code, the exporters fill string
 * streams, and WriteArchive zips them. The caller's stream gets bytes only once the whole archive
 * has been built.
 */
#include "web/ScriptReplies.h"

#include <fstream>
#include <sstream>
#include <vector>

#include "common/Zip.h"
#include "platform/Clock.h"
#include "report/ReportArchive.h"
#include "web/FormText.h"
#include "web/ReportService.h"
#include "web/ScriptEscape.h"
#include "web/TranslationExports.h"

namespace ZAVOWEBCORE {

namespace {

// Binary mode keeps carriage returns for AppendLines to handle. An empty file counts as read: out
// becomes empty and the answer is true; out is untouched when the file does not open.
bool ReadFile(const std::string& path, std::string& out) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::ostringstream text;
  text << file.rdbuf();
  out = text.str();
  return true;
}

// Escaping comes first, or the inserted "<br/>" would be escaped too. A carriage return must
// become a break here because EscapeForScript does not preserve it.
void AppendLines(const std::string& content, std::string& lines) {
  for (std::string line : SplitString(content, "\n")) {
    std::string escaped = EscapeForHtml(line);
    for (size_t at = escaped.find('\r'); at != std::string::npos; at = escaped.find('\r', at)) {
      escaped.replace(at, 1, "<br/>");
    }
    lines += escaped + "<br/>";
  }
}

std::string SlotLogCall(const SlotLogPair& pair, const std::string& id, const std::string& charset) {
  std::string current, previous;
  const bool hasPrevious = ReadFile(pair.folder + pair.previous, previous);
  const bool hasCurrent = ReadFile(pair.folder + pair.current, current);
  // Only when neither file opens is there no call; an empty log still gets one. The previous log
  // goes first, so the lines run from older to newer.
  if (!hasPrevious && !hasCurrent) return std::string();
  std::string lines;
  if (hasPrevious) AppendLines(previous, lines);
  if (hasCurrent) AppendLines(current, lines);
  return "d1.AL(\"" + EscapeForScript(id, charset) + "\",\"" + EscapeForScript(lines, charset) + "\");";
}

// The code is the two characters after the prefix, which must be lower-case
// letters: they go into the archive's entry names.
bool ArchiveCode(const std::string& filePath, const std::string& prefix, std::string& code) {
  const size_t at = filePath.find(prefix);
  if (at == std::string::npos) return false;
  const size_t after = at + prefix.size();
  // Six is the two-letter code plus ".zip": "ZAVO_Updates_de.zip" has a 13-character prefix and 19
  // characters in all, just enough. This also guarantees that code[0] and code[1] exist below.
  if (filePath.size() < after + 6 || !filePath.ends_with(".zip")) return false;
  code = filePath.substr(after, 2);
  return code[0] >= 'a' && code[0] <= 'z' && code[1] >= 'a' && code[1] <= 'z';
}

bool WriteArchive(std::ostream& out, const std::vector<std::pair<std::string, std::string>>& entries) {
  // Dated as the report archives are: the local time it is made.
  const Common::Compression::ZipEntryTime time =
      KORVCOMMON::PellamArchiveTime(Platform::GetClock().WallSeconds());
  Common::Compression::_ZipInMemoryFile file;
  zipFile zip = Common::Compression::CreateZipInMemory(file);
  if (zip == nullptr) return false;
  bool ok = true;
  for (const auto& [name, text] : entries) {
    // After the first failure the short circuit skips the remaining entries, but the loop still
    // falls through to CloseZip.
    ok = ok && Common::Compression::AddFileToZip(zip, Common::string(name.c_str()), text.data(), text.size(),
                                                 &time) == 0;
  }
  // Closing writes the zip's central directory, so it must come before WriteTo, and it runs after
  // a failed entry as well.
  Common::Compression::CloseZip(zip);
  if (ok) file.WriteTo(out);
  return ok;
}

}  // namespace

bool HasSlotLogs(const std::string& selectedControllers) {
  for (const std::string& id : SplitString(selectedControllers, ",")) {
    SlotLogPair pair;
    if (!FindSlotLogFiles(id, pair)) continue;
    // Either file is enough, matching SlotLogCall; the temporary streams close again at the end of
    // the condition.
    if (std::ifstream(pair.folder + pair.current) || std::ifstream(pair.folder + pair.previous)) return true;
  }
  return false;
}

std::string BuildSlotLogsScript(const std::string& selectedControllers, const std::string& charset) {
  std::string script = "var d1=new CSOBLogs();";
  for (const std::string& id : SplitString(selectedControllers, ",")) {
    SlotLogPair pair;
    // A controller without log files adds nothing, so the script may hold just the empty CSOBLogs
    // object.
    if (FindSlotLogFiles(id, pair)) script += SlotLogCall(pair, id, charset);
  }
  return script;
}

bool WriteLanguageArchive(std::ostream& out, const std::string& filePath) {
  std::string code;
  if (filePath.find("ZAVO_Updates_") != std::string::npos) {
    if (!ArchiveCode(filePath, "ZAVO_Updates_", code)) return false;
    std::ostringstream h1, h2, h3, h4, updates;
    WriteTranslationHeaders(code, h1, h2, h3, h4, updates);
    return WriteArchive(out, {{"str_" + code + ".h", h1.str()},
                              {"str_attributes_" + code + ".h", h2.str()},
                              {"str_help_" + code + ".h", h3.str()},
                              {"str_operations_" + code + ".h", h4.str()},
                              {"ZAVO_Updates_" + code + ".csv", updates.str()}});
  }
  // Each path without the updates prefix ends up here and is refused unless it carries this one.
  if (!ArchiveCode(filePath, "ZAVO_Translations_", code)) return false;
  std::ostringstream unchanged, added, updated, updates;
  // The streams are matched by position, and the order here differs from the order of the archive
  // entries below; swapping two would put text under the wrong file name.
  WriteTranslationStatus(code, unchanged, added, updated, updates);
  return WriteArchive(out, {{"ZAVO_updated_strings_" + code + ".csv", updated.str()},
                            {"ZAVO_unmodified_strings_" + code + ".csv", unchanged.str()},
                            {"ZAVO_added_strings_" + code + ".csv", added.str()},
                            {"ZAVO_Updates_" + code + ".csv", updates.str()}});
}

}  // namespace ZAVOWEBCORE
