#pragma once
// The English texts of the catalogue's rows as they were given with the
// first versions ("092001", "093001", "094001", "DNT_092001"), for the rows
// whose wording came with the product rather than from its developers.
// A translation carries the version of the English text it translates, and
// the translation export tells a translator of a row whose English version
// moved on; so an English text changed from these takes a new version.

#include <cstddef>

struct ReleasedText {
  const char* version;
  const char* key;
  const char* text;
};

extern const ReleasedText kReleasedEnglishTexts[];
extern const std::size_t kReleasedEnglishTextCount;
