/*
 * Turns the text of a settings file into a list of keys with their values. ReadRegistryFile loads
 * the whole file and hands it to ParseRegistryText, which goes through it line by line and adds
 * values to the key opened last. The first bad line ends the parse and empties the list, so
 * callers do not see half a store.
 */
#include "platform/Registry.h"

#include <fstream>
#include <set>
#include <sstream>

namespace Platform {
namespace {

// Stripping '\r' lets files with CRLF line ends parse the same, as the file is read in binary
// mode.
std::string Trim(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t\r");
  if (begin == std::string::npos) return "";
  size_t end = text.find_last_not_of(" \t\r");
  return text.substr(begin, end - begin + 1);
}

}  // namespace

bool ParseRegistryText(const std::string& text, const std::string& origin, std::vector<RegistryKey>& keys,
                       std::string& problem) {
  keys.clear();
  std::set<std::string> seen;
  std::istringstream in(text);
  std::string raw;
  int number = 0;
  auto fail = [&](const std::string& why) {
    problem = origin + ":" + std::to_string(number) + ": " + why;
    keys.clear();
    return false;
  };
  while (std::getline(in, raw)) {
    ++number;
    std::string line = Trim(raw);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line.front() == '[') {
      // The length test refuses "[]"; "[ ]" passes it and is caught once the path is trimmed.
      if (line.back() != ']' || line.size() < 3) return fail("a key is written [Path]");
      std::string path = Trim(line.substr(1, line.size() - 2));
      if (path.empty()) return fail("a key is written [Path]");
      if (!seen.insert(path).second) return fail("the key [" + path + "] appears twice");
      keys.push_back({path, {}});
      continue;
    }
    // Only the first '=' separates: "A = b=c" gives A the value "b=c". An empty value is allowed,
    // an empty name is not.
    size_t equals = line.find('=');
    if (equals == std::string::npos) return fail("expected Name = value");
    if (keys.empty()) return fail("a value before the first [key]");
    std::string name = Trim(line.substr(0, equals));
    if (name.empty()) return fail("a value without a name");
    if (!keys.back().values.emplace(name, Trim(line.substr(equals + 1))).second)
      return fail("the value " + name + " appears twice in [" + keys.back().path + "]");
  }
  return true;
}

bool ReadRegistryFile(const std::string& file, std::vector<RegistryKey>& keys, std::string& problem) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    problem = file + ": cannot be read";
    keys.clear();
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return ParseRegistryText(text.str(), file, keys, problem);
}

}  // namespace Platform
