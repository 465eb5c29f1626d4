// The language mapper over the catalogue and the translator's updates file.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <string>
#include <string_view>

#include "strings/LanguageRegistry.h"
#include "tests/support/TempDir.h"
#include "web/LanguageMapper.h"

using ZAVOWEBCORE::GetLanguageMapper;
using ZAVOWEBCORE::LanguageMapper;
using ZAVOWEBCORE::MergeUpdatesFile;
using ZAVOWEBCORE::StringMap;

namespace {

// Builds the result from the pointer and the length, so the returned copy stays valid after the
// local text is gone.
std::string Map(LanguageMapper& mapper, const char* key) {
  const Common::string text = mapper.MapString(key);
  return std::string(text.CStr(), text.Length());
}

// Points the environment variable at its own directory for as long as it lives. The variable
// belongs to the whole process, so Translators must not overlap: the first one destroyed would
// unset it for the other. The tests write their file before constructing the mapper meant to read
// it.
class Translator {
 public:
  // dir is declared last but is a member, so it is constructed before this body runs and Path() is
  // valid here.
  Translator() { setenv("ZAVO_TRANSLATIONS_DIR", dir.Path().c_str(), 1); }
  // A destructor's body runs before the members are destroyed, so the variable is unset while dir
  // still exists.
  ~Translator() { unsetenv("ZAVO_TRANSLATIONS_DIR"); }
  void Write(const std::string& code, const std::string& text) {
    // Binary mode keeps "\r\n" and the other bytes exactly as given. The temporary stream closes
    // at the end of the statement, so the file is complete when Write returns.
    std::ofstream(dir.Path() + "/ZAVO_Updates_" + code + ".csv", std::ios::binary) << text;
  }
  ZavoTest::TempDir dir;
};

// The sum equals the size of a map built from these tables only while no key occurs in two rows,
// since the walk yields each key once.
size_t CountRows(const LanguageTables& language, const int (&tables)[3]) {
  size_t count = 0;
  for (int table : tables) count += LanguageTable(language, table).count;
  return count;
}

TEST(LanguageMapper, EnglishHoldsExactlyItsTablesAndOtherLanguagesLieOverIt) {
  Translator translator;
  translator.Write("en", "STR_BACK,\"changed\"\n");
  LanguageMapper english("en");
  // The flag picks the map to walk: false the ordinary one, true the help one. std::distance is
  // signed, hence the cast of the count.
  EXPECT_EQ(std::distance(english.StringsBegin(false), english.StringsEnd(false)),
            static_cast<long>(CountRows(LanguageRegistry[0], kOrdinaryMapTables)));
  EXPECT_EQ(std::distance(english.StringsBegin(true), english.StringsEnd(true)),
            static_cast<long>(CountRows(LanguageRegistry[0], kHelpMapTables)));
  EXPECT_EQ(Map(english, "STR_BACK"), "Back");  // no updates for English
  // A key that is not found comes back as its own text.
  EXPECT_EQ(Map(english, "NO_SUCH_KEY"), "NO_SUCH_KEY");

  LanguageMapper italian("it");
  EXPECT_EQ(Map(italian, "LANG_CODE"), "it");
  EXPECT_EQ(Map(italian, "STR_BACK"), "Indietro");
  // A key that Italian leaves out keeps its English text; an empty one stays empty.
  EXPECT_EQ(Map(italian, "OPERATION_WRITE_MODIFY_SSD_CACHING_PARAMETERS"),
            Map(english, "OPERATION_WRITE_MODIFY_SSD_CACHING_PARAMETERS"));
  EXPECT_EQ(Map(italian, "GUI_NAME_APP_LOGO"), "");
  // Walks are in ascending key order and repeatable.
  std::string previous;
  for (auto entry = italian.StringsBegin(false); entry != italian.StringsEnd(false); ++entry) {
    // Strictly less also rules out a key appearing twice, and an empty first key.
    EXPECT_LT(previous, entry->first);
    previous = entry->first;
  }
}

TEST(LanguageMapper, OnlyRegisteredCodesGetAMapper) {
  // Comparing pointers shows that both calls hand out one shared mapper, not two equal ones.
  EXPECT_EQ(GetLanguageMapper("de").Get(), GetLanguageMapper("de").Get());
  EXPECT_EQ(GetLanguageMapper("de")->Code(), "de");
  // Codes match exactly: another letter case, a trailing newline or a path piece gets the English
  // mapper.
  for (const char* code : {"DE", "xx", "", "../x", "de\n", "ZAVO_LANG"}) {
    EXPECT_EQ(GetLanguageMapper(code).Get(), GetLanguageMapper("en").Get()) << code;
  }
}

TEST(LanguageMapper, TheUpdatesFileIsReadFromTheTranslatorDirectoryOnly) {
  {
    // Without a directory nothing is read, not even from the current one.
    std::ofstream("ZAVO_Updates_es.csv") << "STR_BACK,cwd\n";
    LanguageMapper spanish("es");
    EXPECT_NE(Map(spanish, "STR_BACK"), "cwd");
    std::remove("ZAVO_Updates_es.csv");
  }
  Translator translator;
  // The rows cover quoting with doubled quotes and a "\t" escape, blanks around the quotes, a
  // "\r\n" ending, missing keys and texts, a repeated key, an overlong line, and a last row
  // without a newline.
  translator.Write("fr",
                   "STR_BACK,  \"say \"\"hi\"\"\\tthere\"  \r\n"
                   "STR_NEXT,,\n"
                   ",STR_CANCEL\n"
                   "STR_CANCEL,\n"
                   "STR_FINISH,   \n"
                   "str_lower,x\n"
                   "NO_SUCH_KEY,x\n"
                   "STR_ZAVO_NOT_ADMIN,<b onclick=x>bold</b>\n"
                   "STR_OK,size <0size> of <1name>\n"
                   "STR_YES,first\n"
                   "STR_YES,second\n" +
                       std::string(9000, 'A') +
                       ",long\n"
                       "STR_NO,after the long line");
  LanguageMapper french("fr");
  EXPECT_EQ(Map(french, "STR_BACK"), "say \"hi\"\tthere");
  // The row splits at its first comma, so "STR_NEXT,," leaves the second comma as the text.
  EXPECT_EQ(Map(french, "STR_NEXT"), ",");
  EXPECT_EQ(Map(french, "STR_CANCEL"), Map(*GetLanguageMapper("fr"), "STR_CANCEL"));
  EXPECT_EQ(Map(french, "NO_SUCH_KEY"), "NO_SUCH_KEY");
  EXPECT_NE(Map(french, "STR_ZAVO_NOT_ADMIN"), "<b onclick=x>bold</b>");  // markup refused
  // A digit right after the angle bracket makes a placeholder, which is not counted as markup.
  EXPECT_EQ(Map(french, "STR_OK"), "size <0size> of <1name>");
  // When a key is repeated, the later row wins.
  EXPECT_EQ(Map(french, "STR_YES"), "second");
  EXPECT_EQ(Map(french, "STR_NO"), "after the long line");
  // A help key reaches only the help map.
  translator.Write("de", "HELP_KEYBOARD_CONTROLS_KEYS_SHIFT_TAB,Umschalt\n");
  // Constructed directly because GetLanguageMapper shares one mapper per code, and an earlier test
  // may have made the one for "de" before this file was written.
  LanguageMapper german("de");
  EXPECT_EQ(Map(german, "HELP_KEYBOARD_CONTROLS_KEYS_SHIFT_TAB"), "HELP_KEYBOARD_CONTROLS_KEYS_SHIFT_TAB");
  // Stays false if the key is absent and also if it is there with another text, so one check
  // covers both.
  bool inHelp = false;
  for (auto entry = german.StringsBegin(true); entry != german.StringsEnd(true); ++entry) {
    if (entry->first == "HELP_KEYBOARD_CONTROLS_KEYS_SHIFT_TAB") inHelp = entry->second == "Umschalt";
  }
  EXPECT_TRUE(inHelp);
}

TEST(LanguageMapper, JapaneseLiesOverEnglishWithItsOwnKeySet) {
  Translator translator;  // no updates file
  LanguageMapper japanese("ja"), chinese("zh");
  // The cache-module message in each language's own charset.
  const std::string cacheModule = Map(japanese, "STR_MSG_DISABLED_INCOMPATIBLE_CACHE_MODULE");
  // The length counts bytes, not characters: 11 for "<0deviceid>" and 2 for the Japanese
  // character.
  EXPECT_EQ(cacheModule.substr(0, 13), "<0deviceid>\x82\xCD");  // "<0deviceid>は"
  // One byte more than in Japanese, for the space: 11 + 1 + 2 = 14.
  EXPECT_EQ(Map(chinese, "STR_MSG_DISABLED_INCOMPATIBLE_CACHE_MODULE").substr(0, 14),
            "<0deviceid> \xB5\xC4");  // "<0deviceid> 的"
  EXPECT_EQ(Map(japanese, "OPERATION_WRITE_MODIFY_SSD_CACHING_PARAMETERS"), "Modify SSD Caching Parameters");
  EXPECT_EQ(Map(japanese, "GUI_VALUE_FALSE"), "");
  EXPECT_EQ(Map(japanese, "HELP_NOTE"), "HELP_NOTE");  // help texts are in the help map only
  // Placeholders where the language's word order puts them; a row without one ignores its argument.
  EXPECT_EQ(std::string(japanese.MapStringWithArguments("STR_SSD_NAME", "300 GB", "SAS SSD", "Bay 4").CStr()),
            "300 GB SAS SSD (Bay 4)");
  // The digit in a placeholder picks the argument, counted from 0, so the Chinese text can put the
  // third one, "Bay 4", first.
  EXPECT_EQ(std::string(chinese.MapStringWithArguments("STR_SSD_NAME", "300 GB", "SAS SSD", "Bay 4").CStr()),
            "Bay 4 \xC9\xCF\xB5\xC4 300 GB SAS SSD");  // "Bay 4 上的 300 GB SAS SSD"
  EXPECT_EQ(std::string(japanese.MapStringWithArguments("STR_MSG_UNSUPPORTED_WLT_MODE", "Slot 1").CStr())
                .substr(0, 8),
            "Slot 1\x82\xCD");  // "Slot 1は"
  EXPECT_EQ(std::string(japanese.MapStringWithArguments("STR_YES", "Slot 1").CStr()),
            Map(japanese, "STR_YES"));
}

TEST(LanguageMapper, UpdatesMayUseTheCataloguesOwnTagsAndNoOtherMarkup) {
  struct Case {
    const char* text;
    bool taken;
  } const cases[] = {
      {"Erst <b>dies</b>.<BR>Dann<BR/>das.", true},
      {"<UL><LI>eins</LI><LI>zwei</LI></UL><OL><li>drei</li></OL>", true},
      {"<ul><li>a</li></ul><p>Absatz</p><br><br/> <0deviceid>", true},
      {"<B>laut</B>", false},  // the catalogue writes bold in lower case only
      {"<b class=\"x\">fett</b>", false},
      {"<br >", false},
      {"<script>x</script>", false},
      {"<img src=x onerror=y>", false},
      {"<servername>", false},
      {"a <", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A new Translator in each pass gives each case its own directory, so no row is left from the
    // case before.
    Translator translator;
    translator.Write("de", std::string("STR_MSG_WELCOME,") + c.text + "\n");
    LanguageMapper german("de");
    const std::string mapped = Map(german, "STR_MSG_WELCOME");
    // A taken row is returned unchanged, tags included; a refused one leaves a text that differs
    // from it.
    EXPECT_EQ(mapped == c.text, c.taken) << mapped.substr(0, 60);
  }
}

TEST(LanguageMapper, ArgumentsAreSubstitutedInOnePass) {
  Translator translator;
  translator.Write("es", "STR_BACK,<0a> and <1b> and <0a>\nSTR_NEXT,<x>\nSTR_NO,<2\n");
  LanguageMapper spanish("es");
  // An argument holding a placeholder is not scanned again.
  EXPECT_EQ(std::string(spanish.MapStringWithArguments("STR_BACK", "5", "<0a>").CStr()), "5 and <0a> and 5");
  // Replacing one placeholder after another over the whole text would first give "<1b>" three
  // times and then "<0a>" three times. A single pass leaves the inserted texts alone.
  EXPECT_EQ(std::string(spanish.MapStringWithArguments("STR_BACK", "<1b>", "<0a>").CStr()),
            "<1b> and <0a> and <1b>");
  // Angle brackets that are no placeholder are markup: those rows are refused.
  EXPECT_EQ(std::string(spanish.MapString("STR_NEXT").CStr()), "Siguiente");
  EXPECT_NE(std::string(spanish.MapString("STR_NO").CStr()), "<2");
}

TEST(LanguageMapper, ItalianTextsFillTheirPlaceholdersAndReachTheirMaps) {
  LanguageMapper italian("it");
  // Octal 354 is the single Latin-1 byte for an accented i. An octal escape takes at most three
  // digits, so it cannot swallow the letters that follow, as a hex escape could.
  EXPECT_EQ(std::string(italian.MapString("STR_YES").CStr()), "S\354");
  EXPECT_EQ(std::string(italian.MapStringWithArguments("STR_MSG_HARDWARE_HAS_OVERHEATED", "Slot 3").CStr()),
            "Surriscaldamento di Slot 3.");
  // The names of the last two placeholders are swapped; the digits keep the roles.
  const std::string shrink =
      italian.MapStringWithArguments("STR_SHRINK_ARRAY_TOO_MANY_DRIVES", "5", "4", "2").CStr();
  // Counted from 0, argument 1 is the maximum, 4, and argument 2 the minimum, 2.
  EXPECT_NE(shrink.find("non pi\371 di 4 e come minimo 2."), std::string::npos) << shrink;
  EXPECT_EQ(std::string(italian.MapStringWithArguments("OPERATION_FAILURE", "E", "D", "O", "7").CStr()),
            "Errore nell'operazione\n\nL'operazione non \350 stata completata correttamente.\nE\n\n"
            "Dispositivo: D\nOperazione: O\nCodice dell'errore: 7");
  EXPECT_EQ(std::string(italian.MapString("OPERATION_WRITE_MODIFY_SSD_CACHING_PARAMETERS").CStr()),
            "Modify SSD Caching Parameters");
  // Help texts reach the help map only.
  const StringTable help = LanguageTable(*FindLanguageTables("it"), 3);
  // Stops the test here, since with an empty table the loops would check nothing and the final
  // comparison would be 0 with 0.
  ASSERT_GT(help.count, 0u);
  for (const StringEntry& row : help) {
    EXPECT_EQ(Map(italian, row.key), row.key);
  }
  std::size_t found = 0;
  // Entries without an Italian row are passed over. Reaching help.count means that each Italian
  // row arrived with its own text.
  for (auto entry = italian.StringsBegin(true); entry != italian.StringsEnd(true); ++entry) {
    const StringEntry* row = FindStringEntry(help, entry->first);
    if (row != nullptr && entry->second == row->text) ++found;
  }
  EXPECT_EQ(found, help.count);
}

TEST(LanguageMapper, AVersionWidthKeepsTheReferenceVersion) {
  Translator translator;
  // The file holds a backslash and an n inside the quotes, which the merge turns into a real line
  // break.
  translator.Write("de", "K1,new\nK2,\"two\\nlines\"\n");
  StringMap reference = {{"K1", "093001old"}, {"K2", "092001"}};
  StringMap target;
  // With a width of 6, the first six characters of the reference text are kept and the update
  // follows them: "093001old" and "new" give "093001new". "092001" is all version, so the update
  // is simply appended. The prefix comes from the reference, as the target starts empty.
  MergeUpdatesFile("de", target, reference, 6);
  EXPECT_EQ(target, (StringMap{{"K1", "093001new"}, {"K2", "092001two\nlines"}}));
  StringMap unregistered;
  MergeUpdatesFile("xx", unregistered, reference, 6);
  EXPECT_TRUE(unregistered.empty());
}

}  // namespace
