// The Chinese catalogue as its readers see it: the "zh" mapper over English,
// texts composed with arguments, and the string-table script, whose GB2312
// bytes must reach the browser unchanged.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "common/TextUtil.h"
#include "strings/LanguageRegistry.h"
#include "web/LanguageMapper.h"
#include "web/StringScripts.h"

using ZAVOWEBCORE::LanguageMapper;

namespace {

std::string Str(const Common::string& text) { return std::string(text.CStr(), text.Length()); }
std::string MapText(LanguageMapper& mapper, const char* key) { return Str(mapper.MapString(key)); }

std::string EnglishText(int table, const char* key) {
  return FindStringEntry(LanguageTable(LanguageRegistry[0], table), key)->text;
}

// GB2312 bytes of 机盒 (box) and 托架 (bay).
constexpr const char* kBox = "\xBB\xFA\xBA\xD0";
constexpr const char* kBay = "\xCD\xD0\xBC\xDC";

TEST(ChineseTexts, TheMapperLaysChineseOverEnglish) {
  LanguageMapper chinese("zh");
  EXPECT_EQ(MapText(chinese, "LANG_CHARSET"), "GB2312");
  EXPECT_EQ(MapText(chinese, "LANG_CODE"), "zh");
  EXPECT_EQ(ZAVOWEBCORE::MapperCharset(chinese), "GB2312");
  EXPECT_EQ(MapText(chinese, "STR_YES"), "\xCA\xC7");
  // Keys that no Chinese table holds show their English text, an empty one included.
  EXPECT_EQ(MapText(chinese, "OPERATION_WRITE_MODIFY_SSD_CACHING_PARAMETERS"),
            EnglishText(4, "OPERATION_WRITE_MODIFY_SSD_CACHING_PARAMETERS"));
  EXPECT_EQ(MapText(chinese, "ATTR_NAME_BLOCK_SIZE"), "");
}

TEST(ChineseTexts, ArgumentsFillRepeatedAndReorderedPlaceholders) {
  LanguageMapper chinese("zh");
  EXPECT_EQ(Str(chinese.MapStringWithArguments("STR_BOX_BAY", "1", "3")),
            std::string(kBox) + " 1 : " + kBay + " 3");
  // The array stands twice, as in English, and takes its argument both times.
  const std::string rebuilding =
      Str(chinese.MapStringWithArguments("STR_LOG_DRIVE_REBUILDING", "LD 7", "RAID 5", "Array B"));
  EXPECT_EQ(rebuilding.find("<2"), std::string::npos);
  const std::size_t first = rebuilding.find("Array B");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(rebuilding.find("Array B", first + 1), std::string::npos);
  // The field name comes before the count.
  const std::string length = Str(chinese.MapStringWithArguments("STR_INVALID_TEXT_LENGTH", "8", "Label"));
  ASSERT_NE(length.find("Label"), std::string::npos);
  EXPECT_LT(length.find("Label"), length.find(" 8 "));
}

TEST(ChineseTexts, TheStringScriptCarriesTheBytesAsStored) {
  LanguageMapper chinese("zh");
  std::ostringstream script;
  ZAVOWEBCORE::WriteStringEntries(script, chinese, false);
  const std::string out = script.str();
  // Every text is written through the JavaScript escaper and nothing else:
  // no byte of a GB2312 character is one that the escaper changes.
  std::size_t checked = 0;
  for (auto entry = chinese.StringsBegin(false); entry != chinese.StringsEnd(false); ++entry) {
    const std::string statement = entry->first + "=\"" + entry->first + "\";s_t[" + entry->first + "]=\"" +
                                  Common::EscapeForJavaScript(entry->second) + "\";";
    EXPECT_NE(out.find(statement), std::string::npos) << entry->first;
    ++checked;
  }
  EXPECT_GT(checked, 1900u);
  // The line-break string is the same two characters backslash and n as in English.
  EXPECT_NE(out.find("s_t[STR_ENDL]=\"\\n\";"), std::string::npos);
  EXPECT_NE(out.find(std::string("s_t[STR_BOX_BAY]=\"") + kBox + " <0box> : " + kBay + " <1bay>\";"),
            std::string::npos);
}

}  // namespace
