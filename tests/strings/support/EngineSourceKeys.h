#pragma once

// The catalogue keys that the engine's own code names: string literals of
// the source folders that form the engine (every top folder of the source
// tree but tests, the simulated library, the benchmarks and build trees),
// found by walking the tree, so new folders and files are covered without
// listing them.

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

// The string literals of C or C++ source, escapes left as written. Comments,
// character literals and raw strings are skipped; an encoding prefix is not
// part of the literal.
std::vector<std::string> StringLiterals(const std::string& source);

// A literal that is a whole key of the catalogue's families (STR_, GUI_,
// ATTR_NAME_, ATTR_VALUE_, HELP_, OPERATION_, LANG_), not a prefix that code
// completes.
bool IsCatalogueKey(const std::string& literal);

// Key -> the engine files (relative to the root) whose literals name it.
std::map<std::string, std::set<std::string>> EngineKeys(const std::filesystem::path& root);

// The keys of the interface property map that presenters/PropertyKeys.h
// declares: names of entries of that map.
std::set<std::string> PropertyMapKeys(const std::filesystem::path& root);

// Names of the web interface that are not texts: the request items and
// script variables the pages and the engine exchange (a variable holds its
// own name), and the page tags' built-in arguments, which the engine fills in.
const std::set<std::string>& InterfaceNames();
