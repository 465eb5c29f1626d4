// The translators' downloads.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/TempDir.h"
#include "web/TranslationExports.h"

using namespace ZAVOWEBCORE;

namespace {

// Runs the status and header writers into string streams and compares the text they produce, down
// to blanks and line ends. The status writer sorts rows into unchanged, added and updated ones and
// gives the updates to fill in; the header writer gives four tables of DECLARE lines and a CSV of
// accepted updates. WriteHeaderTable is also called directly with made-up rows, to pin down
// padding and escaping. Lines counts newline characters, so a row ending in CR LF counts once.
size_t Lines(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(TranslationExports, EnglishIsUnchangedExceptItsDoNotTranslateRow) {
  std::ostringstream unchanged, added, updated, updates;
  WriteTranslationStatus("en", unchanged, added, updated, updates);
  EXPECT_EQ(added.str(), "String Name, English Text\r\n");
  EXPECT_EQ(updated.str(), "String Name, English Text, Old Translated Text\r\n");
  EXPECT_EQ(updates.str(), "String Name, Translated Text\r\n");
  size_t rows = 0;
  for (int table = 1; table <= 4; ++table) rows += LanguageTable(LanguageRegistry[0], table).count;
  // The header line makes up for the row left out: 100 entries would give 1 + 99 = 100 lines.
  EXPECT_EQ(Lines(unchanged.str()), rows);  // the header, every row but the one "DNT_" row
  EXPECT_NE(unchanged.str().find("STR_BACK,\"Back\",\"Back\"\r\n"), std::string::npos);
}

TEST(TranslationExports, AnUnknownLanguageHasEverythingToTranslate) {
  std::ostringstream unchanged, added, updated, updates;
  WriteTranslationStatus("xx", unchanged, added, updated, updates);
  EXPECT_EQ(Lines(unchanged.str()), 1u);
  EXPECT_NE(added.str().find("STR_BACK,\"Back\"\r\n"), std::string::npos);
  // The two headings differ, so both texts are compared from their first line end on; the rows
  // after it must match byte for byte.
  EXPECT_EQ(added.str().substr(added.str().find("\r\n")), updates.str().substr(updates.str().find("\r\n")));
  std::ostringstream h1, h2, h3, h4, csv;
  WriteTranslationHeaders("xx", h1, h2, h3, h4, csv);
  // Joining the five outputs lets one comparison show that each is empty, the CSV without even its
  // heading.
  EXPECT_EQ(h1.str() + h2.str() + h3.str() + h4.str() + csv.str(), "");
}

// The keys whose English text was once empty are offered to translators like
// every other row: a failure reason, an unavailable reason, an argument name.
TEST(TranslationExports, ReasonsAndArgumentNamesReachTheTranslators) {
  std::ostringstream unchanged, added, updated, updates;
  WriteTranslationStatus("xx", unchanged, added, updated, updates);
  for (const char* line :
       {"ATTR_VALUE_OPERATION_FAILURE_REASON_UNKNOWN_ERROR,\"An unknown error occurred.\"\r\n",
        "ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_IN_HBA_MODE,\"The controller is in HBA mode.\"\r\n",
        "ATTR_NAME_CAPABILITY_MASK_QUENBY_DEBUG,\"Quenby Debugging\"\r\n"}) {
    EXPECT_NE(added.str().find(line), std::string::npos) << line;
  }
  std::ostringstream h1, h2, h3, h4, csv;
  WriteTranslationHeaders("de", h1, h2, h3, h4, csv);
  const std::string key = "ATTR_VALUE_OPERATION_FAILURE_REASON_UNKNOWN_ERROR";
  // Key and blanks together fill 50 columns. This key has 49 characters, so one blank follows its
  // comma; a key longer than 50 would wrap the unsigned subtraction.
  const std::string line = "DECLARE(VER_096001," + key + "," + std::string(50 - key.size(), ' ') +
                           "\"Ein unbekannter Fehler ist aufgetreten.\")\r\n";
  EXPECT_NE(h2.str().find(line), std::string::npos);
}

TEST(TranslationExports, HeaderLinesAndTheAcceptedUpdates) {
  ZavoTest::TempDir dir;
  setenv("ZAVO_TRANSLATIONS_DIR", dir.Path().c_str(), 1);
  // Two rows share a key and the third key contains a space. The checks below want the later
  // STR_BACK row to win, so nothing of the quoted, escaped first text remains, and no row for BAD
  // KEY.
  std::ofstream(dir.Path() + "/ZAVO_Updates_de.csv")
      << "STR_BACK,\"a \"\"q\"\"\\n\\tb\\\\\"\nSTR_BACK,x\nBAD KEY,y\n";
  std::ostringstream h1, h2, h3, h4, csv;
  WriteTranslationHeaders("de", h1, h2, h3, h4, csv);
  // The variable holds for the whole process, so it is removed right after the call that needs it;
  // otherwise later exports would still be pointed at this directory.
  unsetenv("ZAVO_TRANSLATIONS_DIR");
  EXPECT_EQ(csv.str(), "String Name, Translated Text\r\nSTR_BACK,\"x\"\r\n");
  const std::string line = "DECLARE(VER_092001,STR_BACK," + std::string(42, ' ') + "\"x\")\r\n";
  EXPECT_NE(h1.str().find(line), std::string::npos) << h1.str().substr(0, 400);
  // The opening up to the version's comma takes 19 characters, the key with its comma 9 and the
  // blanks 42, so the text's quote stands at offset 70.
  EXPECT_EQ(line.find('"'), 70u);
  EXPECT_EQ(h2.str().find("STR_BACK"), std::string::npos);  // only the table that holds the key

  StringTable english = LanguageTable(LanguageRegistry[0], 1);
  // The key has 52 characters, past the 50 column field, so the quote follows its comma directly.
  // The text holds a quote, a backslash, a newline and a tab, each written out as a two-character
  // escape.
  const StringEntry rows[] = {
      {"092001", "STR_A_KEY_OF_FIFTY_OR_MORE_CHARACTERS_GETS_NO_BLANKS", "q\"\\\n\t"}};
  std::ostringstream header;
  WriteHeaderTable(header, "de", english, StringTable{rows, 1});
  EXPECT_EQ(
      header.str(),
      "DECLARE(VER_092001,STR_A_KEY_OF_FIFTY_OR_MORE_CHARACTERS_GETS_NO_BLANKS,\"q\\\"\\\\\\n\\t\")\r\n");
}

TEST(TranslationExports, ShiftJisTrailBytesAreDoubledLikeBackslashes) {
  // The header is read back as a byte-wise C literal: 表 (95 5C) stands there
  // as 95 5C 5C, and a real backslash as two as well.
  StringTable english = LanguageTable(LanguageRegistry[0], 1);
  // Six bytes, 95 5C 8E A6 20 5C, become eight: both 5C bytes are doubled, the trail byte as well
  // as the backslash.
  const StringEntry rows[] = {{"092001", "STR_SHOW", "\x95\x5C\x8E\xA6 \\"}};
  std::ostringstream header;
  WriteHeaderTable(header, "ja", english, StringTable{rows, 1});
  EXPECT_EQ(header.str(),
            "DECLARE(VER_092001,STR_SHOW," + std::string(42, ' ') + "\"\x95\x5C\x5C\x8E\xA6 \\\\\")\r\n");

  // The Japanese tables themselves: every 0x5C of a text is doubled, nothing else added.
  std::ostringstream h1, h2, h3, h4, csv;
  WriteTranslationHeaders("ja", h1, h2, h3, h4, csv);
  // The second character is 8D 5C, so this expected text already carries its 5C twice; no other
  // byte here is 5C.
  const std::string rebuilding = "\x8D\xC4\x8D\x5C\x5C\x92\x7A\x92\x86";  // 再構築中
  EXPECT_NE(h2.str().find("ATTR_VALUE_STATUS_REBUILDING," + std::string(22, ' ') + "\"" + rebuilding + "\")"),
            std::string::npos);
  EXPECT_NE(h1.str().find("STR_SHOW," + std::string(42, ' ') + "\"\x95\x5C\x5C\x8E\xA6\")"),
            std::string::npos);
}

}  // namespace
