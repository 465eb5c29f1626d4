#pragma once

// The mapper from message keys to the texts of one language. The language
// mapper of the web front end implements it over the message catalogue; the
// layers below it (display names, presenters) translate through this
// interface only.

#include <cstddef>

#include "common/String.h"

namespace KORVCOMMON {

// Maps message keys to the texts of one language. Never fails.
class StringMapper {
 public:
  virtual ~StringMapper();

  // The text of the key in the mapper's language; the key itself when the
  // language has no entry for it (so a result that differs from the key
  // means a translation exists). This base maps every key to itself.
  virtual Common::string MapString(const Common::string& key);

  // MapString(key) in which each "<" followed by a digit d, together with
  // everything up to the next ">", is replaced by argument d. A "<" not
  // followed by a digit, or without a closing ">", stays as it is.
  Common::string MapStringWithArguments(
      const Common::string& key, const Common::string& argument0,
      const Common::string& argument1 = Common::string(), const Common::string& argument2 = Common::string(),
      const Common::string& argument3 = Common::string(), const Common::string& argument4 = Common::string(),
      const Common::string& argument5 = Common::string(), const Common::string& argument6 = Common::string(),
      const Common::string& argument7 = Common::string(), const Common::string& argument8 = Common::string(),
      const Common::string& argument9 = Common::string());
};

}  // namespace KORVCOMMON
