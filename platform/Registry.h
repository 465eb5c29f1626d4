#pragma once
// The registry of settings as a small text store in a configuration file:
//
//   # comment (also ';')
//   [Apps\Zavotek]
//   Module = ../core/libzavocore.so
//   Entry  = QuillonExtensionProc
//
// A bracketed line opens a key; "Name = value" lines below it are the key's
// values (blanks around name and value are dropped; names are compared
// exactly). Blank lines are ignored.

#include <map>
#include <string>
#include <vector>

namespace Platform {

struct RegistryKey {
  std::string path;  // as written between the brackets
  std::map<std::string, std::string> values;
};

// Reads the store. False with `problem` set to one line naming the file
// (and the line number) when the file cannot be read or a line is neither
// a key, a value under a key, a comment nor blank, or a key repeats.
bool ReadRegistryFile(const std::string& file, std::vector<RegistryKey>& keys, std::string& problem);
// The same for text already in memory; `origin` names it in problems.
bool ParseRegistryText(const std::string& text, const std::string& origin, std::vector<RegistryKey>& keys,
                       std::string& problem);

}  // namespace Platform
