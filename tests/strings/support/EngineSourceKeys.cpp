/*
 * Scans C and C++ sources for string literals and picks out those shaped like catalogue keys.
 * EngineKeys walks the accepted top folders, reads each source file whole, passes it through
 * StringLiterals and IsCatalogueKey, and files every key under the paths that name it.
 * PropertyMapKeys puts a single header through the same scanner without the key filter.
 * InterfaceNames is a fixed list that reads no file.
 */
#include "tests/strings/support/EngineSourceKeys.h"

#include <cctype>
#include <fstream>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Judges a folder by its last path component and its content: a CMakeCache.txt marks a build tree
// whatever its name. EngineKeys asks this for top folders only, so a folder called "tests" deeper
// down is still walked.
bool IsEngineFolder(const fs::path& folder) {
  static const std::set<std::string> notEngine = {"tests", "selksim", "bench"};
  const std::string name = folder.filename().string();
  return !name.starts_with(".") && !notEngine.count(name) && !fs::exists(folder / "CMakeCache.txt");
}

}  // namespace

std::vector<std::string> StringLiterals(const std::string& source) {
  std::vector<std::string> literals;
  const std::size_t n = source.size();
  std::size_t i = 0;
  while (i < n) {
    const char c = source[i];
    // Comments are tested before quotes, so an apostrophe in a comment does not open a character
    // literal. Near the end of the text compare uses only what is left, so a final single "/" does
    // not match.
    if (source.compare(i, 2, "//") == 0) {
      i = source.find('\n', i);
      if (i == std::string::npos) break;
    } else if (source.compare(i, 2, "/*") == 0) {
      i = source.find("*/", i + 2);
      if (i == std::string::npos) break;
      i += 2;
    } else if (c == '"' || c == '\'') {
      std::string text;
      std::size_t j = i + 1;
      // A line end also stops the literal, which limits a stray quote to its own line.
      while (j < n && source[j] != c && source[j] != '\n') {
        // Copies the backslash and lets the next character through unexamined, so an escaped quote
        // does not end the literal. The source "a\"b" gives four characters: a, backslash, quote,
        // b.
        if (source[j] == '\\' && j + 1 < n) text += source[j++];
        text += source[j++];
      }
      // Character literals go through the same loop and are then dropped; otherwise the quote
      // inside '"' would open a string.
      if (c == '"') literals.push_back(text);
      i = j + 1;
    } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
      // Whole identifiers and numbers (with digit separators); a raw-string
      // prefix directly before a quote starts a raw string.
      const std::size_t start = i;
      // An apostrophe belongs to the word only after a digit, so 1'000 is one token and does not
      // open a character literal. Reading source[i - 1] stays in bounds because the character at
      // start already passed the test and is no apostrophe.
      while (i < n && (std::isalnum(static_cast<unsigned char>(source[i])) || source[i] == '_' ||
                       (source[i] == '\'' && std::isdigit(static_cast<unsigned char>(source[i - 1]))))) {
        ++i;
      }
      // The whole word is compared, so a macro name that merely ends in R is no raw prefix. After
      // another prefix, such as L, the next turn of the loop reads the quote as an ordinary
      // string.
      static const std::set<std::string> rawPrefixes = {"R", "LR", "uR", "UR", "u8R"};
      if (i < n && source[i] == '"' && rawPrefixes.count(source.substr(start, i - start))) {
        // Whatever stands between the quote and the first parenthesis is the delimiter, which may
        // be empty.
        const std::size_t open = source.find('(', i + 1);
        if (open == std::string::npos) break;
        std::string close(1, ')');  // appended piecewise: GCC 12 warns falsely on ")" + string
        close.append(source, i + 1, open - i - 1).push_back('"');
        // For R"x(a)x" the closing text is )x" and the search for it begins at the opening
        // parenthesis. Quotes and backslashes in the raw content are thus passed over without
        // being interpreted.
        i = source.find(close, open);
        if (i == std::string::npos) break;
        i += close.size();
      }
    } else {
      ++i;
    }
  }
  return literals;
}

bool IsCatalogueKey(const std::string& literal) {
  // The last character must be a letter or digit, so "STR_DISK_", a prefix that code completes, is
  // refused while "STR_DISK_1" matches. A bare "STR_" fails as well. The expression is compiled
  // once, on the first call.
  static const std::regex key("(STR_|GUI_|ATTR_NAME_|ATTR_VALUE_|HELP_|OPERATION_|LANG_)[A-Z0-9_]*[A-Z0-9]");
  return std::regex_match(literal, key);
}

std::map<std::string, std::set<std::string>> EngineKeys(const fs::path& root) {
  static const std::set<std::string> sourceExtensions = {".h", ".hpp", ".c", ".cc", ".cpp", ".inc"};
  std::map<std::string, std::set<std::string>> keys;
  for (const fs::directory_entry& top : fs::directory_iterator(root)) {
    // Files lying directly in the root are passed over too, since only directories are walked.
    if (!top.is_directory() || !IsEngineFolder(top.path())) continue;
    for (auto it = fs::recursive_directory_iterator(top.path()); it != fs::recursive_directory_iterator();
         ++it) {
      // Repeats the build-tree test at every depth, because IsEngineFolder saw only the top
      // folder.
      if (it->is_directory() && fs::exists(it->path() / "CMakeCache.txt")) {
        // Must be called while the iterator still stands on this folder: the increment that
        // follows would otherwise descend into it.
        it.disable_recursion_pending();
        continue;
      }
      // Extensions are compared exactly, case included.
      if (!it->is_regular_file() || !sourceExtensions.count(it->path().extension().string())) continue;
      std::ifstream file(it->path(), std::ios::binary);
      std::stringstream source;
      // An empty file leaves the stream empty, which gives no literals and so adds no keys.
      source << file.rdbuf();
      for (const std::string& literal : StringLiterals(source.str())) {
        // The inner set keeps a path once, however often that file repeats the key. Paths are
        // stored relative to root, so results do not depend on where the tree lies.
        if (IsCatalogueKey(literal)) keys[literal].insert(fs::relative(it->path(), root).string());
      }
    }
  }
  return keys;
}

std::set<std::string> PropertyMapKeys(const fs::path& root) {
  // If the header cannot be opened, the result is an empty set and no error, so a caller that
  // relies on these keys has to check for that.
  std::ifstream file(root / "presenters" / "PropertyKeys.h", std::ios::binary);
  std::stringstream source;
  source << file.rdbuf();
  const std::vector<std::string> literals = StringLiterals(source.str());
  // IsCatalogueKey is not applied here: every literal of the header counts, and repeated ones
  // merge.
  return std::set<std::string>(literals.begin(), literals.end());
}

const std::set<std::string>& InterfaceNames() {
  // These names all fit the pattern of IsCatalogueKey, so EngineKeys reports them like any text
  // key, and only this list tells them apart. The set is built once and the reference stays valid
  // until the program ends.
  static const std::set<std::string> names = {"GUI_FILE_NAME",
                                              "GUI_NAME",
                                              "GUI_NAME_CONTROLLER_SHOULD_DISABLE_TOPOLOGY_VIEW",
                                              "GUI_NAME_DEPTH",
                                              "GUI_NAME_DEVICE_IDS",
                                              "GUI_NAME_DISK_EXTENT_SIZE",
                                              "GUI_NAME_DRIVE_LOCATION",
                                              "GUI_NAME_FREE_BLOCKS",
                                              "GUI_NAME_ICON_LARGE",
                                              "GUI_NAME_ICON_LOCKUP",
                                              "GUI_NAME_ICON_SMALL",
                                              "GUI_NAME_INCLUDE_ATTRIBUTES",
                                              "GUI_NAME_INCLUDE_HEADERS_ONLY",
                                              "GUI_NAME_INCLUDE_OPERATIONS",
                                              "GUI_NAME_INCLUDE_SSD_ONLY",
                                              "GUI_NAME_INCLUDE_TREE_MARK",
                                              "GUI_NAME_IS_ON_LODESTAR",
                                              "GUI_NAME_LABEL",
                                              "GUI_NAME_LABEL_SHORT",
                                              "GUI_NAME_LOCK_STATE_OF",
                                              "GUI_NAME_MAPPED_SPARE_DRIVE",
                                              "GUI_NAME_NUM_DATA_DRIVES",
                                              "GUI_NAME_OVERLAY_ICON_LARGE",
                                              "GUI_NAME_OVERLAY_ICON_SMALL",
                                              "GUI_NAME_OVERLAY_TL_ICON_LARGE",
                                              "GUI_NAME_OVERLAY_TL_ICON_SMALL",
                                              "GUI_NAME_PREVIEW",
                                              "GUI_NAME_REENUMERATE",
                                              "GUI_NAME_RESCAN",
                                              "GUI_NAME_STATUS_ICON_LARGE",
                                              "GUI_NAME_STATUS_ICON_SMALL",
                                              "GUI_NAME_STATUS_MESSAGES",
                                              "GUI_NAME_SUB_UNIQUE_ID",
                                              "GUI_NAME_TREE_MARK",
                                              "GUI_NAME_VERSION",
                                              "GUI_NAME_WORKING_DEVICE_ID",
                                              "GUI_NAME_WORKING_DEVICE_VOLUME_ID",
                                              "GUI_SELECTED_REMOVABLE_DEVICE",
                                              "GUI_VALUE_CONTROLLER_LOCK_HAND_OVER",
                                              "GUI_VALUE_GENERATE_REPORT_HTML",
                                              "GUI_VALUE_OP_TYPE_ADD",
                                              "GUI_VALUE_OP_TYPE_CLEAR",
                                              "GUI_VALUE_OP_TYPE_REMOVE",
                                              "GUI_VALUE_OP_TYPE_SET",
                                              "GUI_VALUE_OVERRIDE_CONTROLLER_LOCK",
                                              "GUI_VALUE_RETRY_CONTROLLER_LOCK",
                                              "GUI_VALUE_SELECTED_CONTROLLERS",
                                              "GUI_VALUE_TRUE",
                                              "STR_DYNAMIC_IS_LOCAL_ONLY",
                                              "STR_DYNAMIC_PAGE_SILENCE_MINUTES",
                                              "STR_DYNAMIC_STORAGE_LEASE_MINUTES",
                                              "STR_ZAVOTEK_VERSION"};
  return names;
}
