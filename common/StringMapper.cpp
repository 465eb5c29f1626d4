/*
 * Supplies the default mapping, in which a key is its own text, and fills numbered placeholders in
 * whatever the virtual MapString returns, so derived mappers share the filling code.
 */
#include "common/StringMapper.h"

namespace KORVCOMMON {

StringMapper::~StringMapper() {}

Common::string StringMapper::MapString(const Common::string& key) { return key; }

Common::string StringMapper::MapStringWithArguments(
    const Common::string& key, const Common::string& argument0, const Common::string& argument1,
    const Common::string& argument2, const Common::string& argument3, const Common::string& argument4,
    const Common::string& argument5, const Common::string& argument6, const Common::string& argument7,
    const Common::string& argument8, const Common::string& argument9) {
  const Common::string* const arguments[10] = {&argument0, &argument1, &argument2, &argument3, &argument4,
                                               &argument5, &argument6, &argument7, &argument8, &argument9};
  const Common::string text = MapString(key);
  Common::string result;
  size_t start = 0;
  // Only the mapped text is scanned, so a "<1>" inside an argument stays literal. With argument0
  // "Bob", "Hi <0:x>!" has open 3 and close 7: "Hi " and "Bob" are appended, start becomes 8, and
  // "!" follows after the loop.
  for (size_t open = text.Find('<'); open != Common::string::npos; open = text.Find('<', open + 1)) {
    const char digit = text.CharAt(open + 1);
    const size_t close = text.Find('>', open);
    if (digit < '0' || digit > '9' || close == Common::string::npos) {
      continue;
    }
    result.Append(text.Substring(start, open - start));
    result.Append(*arguments[digit - '0']);
    start = close + 1;
    open = close;
  }
  result.Append(text.Substring(start, text.Length() - start));
  return result;
}

}  // namespace KORVCOMMON
