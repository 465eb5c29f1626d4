// The rules between a translated table and the English one. The general rules
// hold for every translated language, also one that has only its language
// rows yet; the rules of a complete language come from its row in
// kCompleteLanguages, so adding a language is adding a row there.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "strings/LanguageRegistry.h"
#include "tests/strings/support/CatalogueText.h"

namespace {

const StringEntry* EnglishTwin(int table, const StringEntry& row) {
  return FindStringEntry(LanguageTable(English(), table), row.key);
}

// Rows whose placeholders stand in another order than in English, because
// the language puts a location, a field or a name before what it qualifies
// (language code, key). Any other row keeps the English order.
const std::set<std::pair<std::string, std::string>> kMovedPlaceholders = {
    {"fr", "STR_NEW_LDRIVE_NEW_ARRAY_SELECT_RAID_TYPE_PLURAL"},
    {"fr", "STR_NEW_LDRIVE_NEW_ARRAY_SELECT_RAID_TYPE_SINGLE"},
    {"zh", "STR_INVALID_TEXT_LENGTH"},
    {"zh", "STR_PDRIVE_NAME"},
    {"zh", "STR_PDRIVE_NAME_ACTIVE_SPARE"},
    {"zh", "STR_PDRIVE_NAME_CONTROLLER"},
    {"zh", "STR_PDRIVE_NAME_SHARED_SPARE"},
    {"zh", "STR_PDRIVE_NAME_SPARE"},
    {"zh", "STR_PDRIVE_NAME_UNASSIGNED"},
    {"zh", "STR_PDRIVE_STATUS_ERASE"},
    {"zh", "STR_PDRIVE_STATUS_ERASE_ACTIVE_SPARE"},
    {"zh", "STR_PDRIVE_STATUS_ERASE_QUEUED"},
    {"zh", "STR_PDRIVE_STATUS_ERASE_QUEUED_ACTIVE_SPARE"},
    {"zh", "STR_PDRIVE_STATUS_ERASE_QUEUED_SPARE"},
    {"zh", "STR_PDRIVE_STATUS_ERASE_QUEUED_UNASSIGNED"},
    {"zh", "STR_PDRIVE_STATUS_ERASE_SPARE"},
    {"zh", "STR_PDRIVE_STATUS_ERASE_UNASSIGNED"},
    {"zh", "STR_SSD_NAME"},
    {"zh", "STR_STORAGE_ENCLOSURE_BOX"},
    {"zh", "STR_STORAGE_ENCLOSURE_PORT"},
    {"zh", "STR_STORAGE_ENCLOSURE_PORT_BOX"},
};

// A byte from 0x80 to 0x9F that a language's texts may hold (in Windows-1252
// these are typographic characters); when onlyInVersion is set, only in rows
// of that version.
struct HighControlByte {
  unsigned char byte;
  const char* onlyInVersion;
};

// What a complete translation must satisfy beyond the general rules. Every
// charset here is ASCII below 0x80; a multi-byte charset other than
// Shift-JIS needs its own byte rule before its language is added.
struct LanguageRules {
  const char* code;
  // The text of LANG_CHARSET, exactly as the pages declare it.
  const char* charset;
  // The only bytes from 0x80 to 0x9F allowed; every other byte from 0xA0 up is.
  std::vector<HighControlByte> highControlBytes;
  // True: every text has the tags of its English text in the same order and
  // spelling. False: no tag or reference that the English text lacks. Line
  // breaks, tabs and backslashes are always those of the English text: a
  // translation is laid out as the text it translates.
  bool tagsAsInEnglish;
  // Shift-JIS: double-byte characters of JIS X 0208 besides ASCII, no byte
  // from 0x80 up standing alone; highControlBytes must then be empty.
  bool shiftJis = false;
  // The iconv name of the charset every text must convert from and back to
  // unchanged; none: no round trip.
  const char* roundTrip = nullptr;
};

const LanguageRules kCompleteLanguages[] = {
    {"de", "ISO-8859-1", {}, true},
    {"es", "iso-8859-1", {{0x96, nullptr}}, true},
    // Windows-1252: the typographic apostrophe belongs to the later texts only.
    {"fr", "iso-8859-1", {{0x92, "093001"}, {0x96, nullptr}}, true},
    {"it", "iso-8859-1", {}, true},
    {"ja", "x-sjis", {}, true, true, "SHIFT_JIS"},
    // GB2312 (EUC-CN) has no byte from 0x80 to 0xA0; its own rules are in ChineseCatalogueTest.
    {"zh", "GB2312", {}, true},
};

const LanguageRules* RulesOf(std::string_view code) {
  for (const LanguageRules& rules : kCompleteLanguages) {
    if (code == rules.code) return &rules;
  }
  return nullptr;
}

// The characters of a text that stand in one byte: all of them, or for
// Shift-JIS those outside its double-byte characters.
std::string SingleBytes(const LanguageRules& rules, std::string_view text, std::string* fault) {
  return rules.shiftJis ? ShiftJisSingleBytes(text, fault) : std::string(text);
}

// Names a parameterised case by its language in failure messages.
void PrintTo(const LanguageRules& rules, std::ostream* os) { *os << rules.code; }

std::string Names(const std::vector<std::string>& keys) {
  std::string names;
  for (const std::string& key : keys) names += "\n  " + key;
  return names;
}

// Every row of each table, with the language's table number.
template <typename Visit>
void ForEachRow(const LanguageTables& language, Visit visit) {
  for (int table = 1; table <= 4; ++table) {
    for (const StringEntry& row : LanguageTable(language, table)) visit(table, row);
  }
}

TEST(TranslatedTables, RowsFollowTheirEnglishTwins) {
  for (std::size_t i = 1; i < kLanguageCount; ++i) {
    const LanguageTables& language = LanguageRegistry[i];
    ForEachRow(language, [&](int table, const StringEntry& row) {
      SCOPED_TRACE(std::string(language.code) + " table " + std::to_string(table) + " " + row.key);
      const StringEntry* english = EnglishTwin(table, row);
      ASSERT_NE(english, nullptr) << "not a key of the English table with the same number";
      EXPECT_TRUE(IsTranslatable(*english, language.code)) << "a key that this translation does not hold";
      EXPECT_STREQ(row.version, english->version);
      EXPECT_NE(row.text[0], '\0');
      // Exactly the English placeholders, each as often and spelt alike; in
      // the English order unless the row is one that the language reorders.
      std::string malformed, englishMalformed;
      std::vector<std::string> placeholders = Placeholders(row.text, &malformed);
      std::vector<std::string> englishPlaceholders = Placeholders(english->text, &englishMalformed);
      if (kMovedPlaceholders.count({language.code, row.key})) {
        EXPECT_NE(placeholders, englishPlaceholders) << "listed as reordered but in English order";
        std::sort(placeholders.begin(), placeholders.end());
        std::sort(englishPlaceholders.begin(), englishPlaceholders.end());
      }
      EXPECT_EQ(placeholders, englishPlaceholders);
      EXPECT_EQ(malformed, "") << "a '<' and a digit that open no placeholder";
    });
  }
}

class CompleteLanguage : public testing::TestWithParam<LanguageRules> {
 protected:
  const LanguageRules& rules() const { return GetParam(); }
  const LanguageTables& language() const {
    const LanguageTables* found = FindLanguageTables(GetParam().code);
    return found != nullptr ? *found : English();
  }
};

TEST_P(CompleteLanguage, HoldsExactlyTheTranslatableEnglishKeys) {
  ASSERT_NE(FindLanguageTables(rules().code), nullptr) << "not in the registry";
  for (int table = 1; table <= 4; ++table) {
    const std::set<std::string> expected = TranslatableKeys(table, rules().code);
    std::set<std::string> held;
    for (const StringEntry& row : LanguageTable(language(), table)) held.insert(row.key);
    std::vector<std::string> missing, extra;
    std::set_difference(expected.begin(), expected.end(), held.begin(), held.end(),
                        std::back_inserter(missing));
    std::set_difference(held.begin(), held.end(), expected.begin(), expected.end(),
                        std::back_inserter(extra));
    EXPECT_TRUE(missing.empty()) << "table " << table << " lacks " << missing.size()
                                 << " keys:" << Names(missing);
    EXPECT_TRUE(extra.empty()) << "table " << table << " holds " << extra.size()
                               << " keys it should not:" << Names(extra);
  }
}

TEST_P(CompleteLanguage, DeclaresItsCodeAndCharset) {
  const StringTable table1 = LanguageTable(language(), 1);
  ASSERT_NE(FindStringEntry(table1, "LANG_CODE"), nullptr);
  EXPECT_STREQ(FindStringEntry(table1, "LANG_CODE")->text, rules().code);
  EXPECT_STREQ(LanguageCharset(language()), rules().charset);
}

TEST_P(CompleteLanguage, TextsAreBytesOfTheCharset) {
  ForEachRow(language(), [&](int, const StringEntry& row) {
    std::string fault;
    const std::string singles = SingleBytes(rules(), row.text, &fault);
    EXPECT_EQ(fault, "") << row.key;
    const std::string_view text = singles;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const unsigned char byte = static_cast<unsigned char>(text[i]);
      if (byte == '\r') {
        EXPECT_EQ(text.substr(i + 1, 1), "\n") << row.key << ": carriage return without line feed";
      } else if (byte < 0x20) {
        EXPECT_TRUE(byte == '\n' || byte == '\t') << row.key << ": control byte " << int(byte) << " at " << i;
      } else if (byte == 0x7F) {
        ADD_FAILURE() << row.key << ": byte 0x7F at " << i;
      } else if (byte >= 0x80 && rules().shiftJis) {
        ADD_FAILURE() << row.key << ": single byte " << int(byte)
                      << " (half-width katakana or a lone lead byte)";
      } else if (byte >= 0x80 && byte <= 0x9F) {
        const auto& allowed = rules().highControlBytes;
        const auto rule = std::find_if(allowed.begin(), allowed.end(),
                                       [&](const HighControlByte& entry) { return entry.byte == byte; });
        EXPECT_TRUE(rule != allowed.end()) << row.key << ": byte " << int(byte) << " at " << i;
        if (rule != allowed.end() && rule->onlyInVersion != nullptr) {
          EXPECT_STREQ(row.version, rule->onlyInVersion) << row.key << ": byte " << int(byte);
        }
      }
    }
  });
}

TEST_P(CompleteLanguage, KeepsTheLineBreaksTabsAndBackslashesOfEnglish) {
  ForEachRow(language(), [&](int table, const StringEntry& row) {
    const StringEntry* english = EnglishTwin(table, row);
    if (english == nullptr) return;  // reported by RowsFollowTheirEnglishTwins
    std::string fault;               // reported by TextsAreBytesOfTheCharset
    const std::string singles = SingleBytes(rules(), row.text, &fault);
    const std::string_view text = singles, original = english->text;
    for (char c : {'\n', '\r', '\t', '\\'}) {
      EXPECT_EQ(std::count(text.begin(), text.end(), c), std::count(original.begin(), original.end(), c))
          << row.key << ": count of byte " << int(c);
    }
    EXPECT_TRUE(row.text[0] != ' ' || original.starts_with(' ')) << row.key << ": leading blank";
  });
}

TEST_P(CompleteLanguage, KeepsTheMarkupOfEnglish) {
  ForEachRow(language(), [&](int table, const StringEntry& row) {
    const StringEntry* english = EnglishTwin(table, row);
    if (english == nullptr) return;
    const std::vector<std::string> markup = Markup(row.text), original = Markup(english->text);
    if (rules().tagsAsInEnglish) {
      EXPECT_EQ(markup, original) << row.key;
    } else {
      for (const std::string& tag : markup) {
        EXPECT_NE(std::find(original.begin(), original.end(), tag), original.end()) << row.key << ": " << tag;
      }
    }
  });
}

TEST_P(CompleteLanguage, TextsSurviveARoundTripThroughTheirCharset) {
  if (rules().roundTrip == nullptr) GTEST_SKIP() << "no round trip for " << rules().code;
  ForEachRow(language(), [&](int, const StringEntry& row) {
    EXPECT_EQ(RoundTrip(row.text, rules().roundTrip), row.text) << row.key;
  });
}

INSTANTIATE_TEST_SUITE_P(Translations, CompleteLanguage, testing::ValuesIn(kCompleteLanguages),
                         [](const testing::TestParamInfo<LanguageRules>& info) {
                           return std::string(info.param.code);
                         });

TEST(TranslationRulesHelpers, KeySetMarkupAndPlaceholders) {
  EXPECT_TRUE(TranslatableKeys(1).count("STR_BACK"));
  // A message the controller presenter shows: every language holds it.
  EXPECT_TRUE(TranslatableKeys(1, "zh").count("STR_MSG_DISABLED_INCOMPATIBLE_CACHE_MODULE"));
  EXPECT_TRUE(TranslatableKeys(1, "ja").count("STR_MSG_DISABLED_INCOMPATIBLE_CACHE_MODULE"));
  EXPECT_FALSE(TranslatableKeys(1).count("GUI_ATTR_NAME_ARRAY_LIST"));  // empty English text
  EXPECT_FALSE(TranslatableKeys(4).count("OPERATION_WRITE_MODIFY_SSD_CACHING_PARAMETERS"));  // DNT_
  EXPECT_TRUE(TranslatableKeys(4).count("OPERATION_READ_SSD_CACHE_STATS"));
  EXPECT_EQ(Markup("a<BR>b <br/><0ID> </UL><servername> &deg;C &Remote M&P &#160;"),
            (std::vector<std::string>{"<BR>", "<br/>", "</UL>", "&deg;", "&#160;"}));
  std::string malformed;
  EXPECT_EQ(Placeholders("<0a> and <1b><2c>", &malformed),
            (std::vector<std::string>{"<0a>", "<1b>", "<2c>"}));
  EXPECT_EQ(malformed, "");
  Placeholders("x <3 y", &malformed);
  EXPECT_EQ(malformed, "<3 y");
}

TEST(TranslationRulesHelpers, ShiftJisCharactersAndRoundTrips) {
  // 表 (trail byte 0x5C), a backslash, "n" and ソ: the single bytes are the backslash and "n".
  std::string fault;
  EXPECT_EQ(ShiftJisSingleBytes("\x95\x5C\\n\x83\x5C", &fault), "\\n");
  EXPECT_EQ(fault, "");
  for (const char* bad : {"a\x87\x40", "\xED\x40", "\xF0\x40", "\x95", "\x95\x0A", "\x95\x7F"}) {
    std::string why;
    ShiftJisSingleBytes(bad, &why);
    EXPECT_NE(why, "") << bad;
  }
  EXPECT_EQ(ShiftJisSingleBytes("\xB1", &fault), "\xB1");  // half-width katakana: left to the caller
  EXPECT_EQ(RoundTrip("\x95\x5C\x8E\xA6 \\ ~", "SHIFT_JIS"), "\x95\x5C\x8E\xA6 \\ ~");
  EXPECT_TRUE(RoundTrip("\x84\xBF", "SHIFT_JIS").starts_with("iconv:"));  // a gap of JIS X 0208 row 8
}

}  // namespace
