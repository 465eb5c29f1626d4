#pragma once
// The scripts that give the browser the interface texts: "strings.js" and
// the string-table statements that page tags insert. Every text goes
// through the script escaper in the mapper's charset.

#include <ostream>
#include <string>

namespace ZAVOWEBCORE {

class LanguageMapper;

// The charset of the mapper's language (its LANG_CHARSET row).
std::string MapperCharset(const LanguageMapper& mapper);

// "s_t=new Array();", then for each entry of the normal (or help) map in key
// order: KEY="KEY";s_t[KEY]="<escaped text>";
void WriteStringEntries(std::ostream& out, LanguageMapper& mapper, bool help);

// The 36 interface keys as variables holding their own names, then the
// normal map's entries.
void WriteStringTableScript(std::ostream& out, LanguageMapper& mapper);

}  // namespace ZAVOWEBCORE
