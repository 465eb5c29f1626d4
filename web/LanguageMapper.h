#pragma once
// The language mapper: the message catalogue's texts of one language, over
// the English texts, with the translator's updates file laid on top.
//
// One mapper per registered language lives for the process (the cache). Not
// locked: mappers are used under the engine lock (core/EngineLock.h).

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/SharedPtr.h"
#include "common/String.h"
#include "common/StringMapper.h"

namespace ZAVOWEBCORE {

// Key to text in byte-wise key order.
using StringMap = std::map<std::string, std::string>;

class LanguageMapper : public KORVCOMMON::StringMapper {
 public:
  // The code should be a registered one (see GetLanguageMapper).
  explicit LanguageMapper(std::string_view code);

  const std::string& Code() const { return m_code; }

  // The key's text in the normal map, or the key itself.
  Common::string MapString(const Common::string& key) override;

  // Walks one of the two maps (help: tables 2, 3, 4; normal: 1, 2, 4) in
  // ascending key order; each map is loaded at its first use.
  StringMap::const_iterator StringsBegin(bool help);
  StringMap::const_iterator StringsEnd(bool help);

 private:
  StringMap& Loaded(bool help);

  std::string m_code;
  StringMap m_normal;
  StringMap m_help;
  // The normal map's texts by key, hashed: the tree asks for thousands of
  // texts per reply. Made once the map is loaded; the map never changes after.
  std::unordered_map<std::string_view, std::string_view> m_normalIndex;
};

// The code when it is one of the registered languages (exact comparison),
// else "en".
std::string RegisteredLanguageCode(std::string_view code);

// The cached mapper of RegisteredLanguageCode(code): an unknown code never
// makes a mapper of its own.
Common::shared_ptr<LanguageMapper> GetLanguageMapper(std::string_view code);

// The directory that holds the translator's updates files: the environment
// variable ZAVO_TRANSLATIONS_DIR; empty (no updates file is read) when unset.
std::string TranslatorDirectory();

// Lays the rows of the translator's updates file of a registered language
// ("ZAVO_Updates_<code>.csv" in TranslatorDirectory()) over the target: a
// row is taken when the reference holds its key; with a version width > 0
// the reference text's first `versionWidth` characters (its version) go
// before the new text, also when the reference has an empty text. Rows that fail a check are skipped
// silently: no comma, empty key or value, a key of other than A-Z, 0-9 and
// _, a value with markup other than the catalogue's own (a "<" that opens
// neither a numbered placeholder nor one of the tags <BR> <BR/> <br> <br/>
// <p> </p> <UL> </UL> <ul> </ul> <LI> </LI> <li> </li> <OL> </OL> <b> </b>,
// spelt exactly so).
// An unregistered code, an unset directory or a file that does not open
// change nothing. Target and reference may be the same map.
void MergeUpdatesFile(std::string_view code, StringMap& target, const StringMap& reference,
                      size_t versionWidth);

}  // namespace ZAVOWEBCORE
