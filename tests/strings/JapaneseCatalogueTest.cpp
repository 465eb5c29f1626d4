// Japanese texts whose exact bytes are fixed, and the Japanese renderings
// that follow from a rule rather than from the wording of one row.

#include <gtest/gtest.h>
#include <iconv.h>

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "strings/LanguageRegistry.h"
#include "tests/strings/support/CatalogueText.h"

namespace {

// Compares Japanese catalogue texts, stored as Shift-JIS, with literals written in UTF-8 and
// converted by ShiftJis. Four tests feed lists of cases to ExpectTexts or compare rows with their
// English partners; the others derive expectations from English truth values and model names, scan
// placeholders for a blank before a particle, and pin characters whose second byte is 0x5C. Both
// sides of a comparison must be Shift-JIS bytes, so Japanese text in a test passes through
// ShiftJis or is spelled as hex. "ja" has to be registered, since the lookup result is
// dereferenced directly.
const LanguageTables& Japanese() { return *FindLanguageTables("ja"); }

// Used for expected texts and also for the short pieces that the tests search for, since a UTF-8
// piece would not be found in a Shift-JIS row.
std::string ShiftJis(std::string_view utf8) { return FromUtf8(utf8, "SHIFT_JIS"); }

// Returns the row's own Shift-JIS bytes without converting them, so failures are found in the form
// that readers of the table get.
std::string JapaneseText(int table, const char* key) { return TranslatedText("ja", table, key); }

// Declared outside the tests because several of them fill an array of it and pass it to
// ExpectTexts.
struct Case {
  int table;
  const char* key;
  const char* text;  // UTF-8 here; Shift-JIS in the table
};

// The range is half open: end points past the last case, and an empty range checks nothing. The
// expectation is not fatal, so the remaining cases still run after a mismatch, and the key names
// the row.
void ExpectTexts(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    EXPECT_EQ(JapaneseText(c->table, c->key), ShiftJis(c->text)) << c->key;
  }
}

TEST(JapaneseCatalogue, InterfaceTexts) {
  // Blanks and the width of signs count. The text for STR_INVALID_TEXT_LENGTH has a blank after
  // the closing quote, while STR_INVALID_FILE_PATH has none there, and both are pinned as they
  // stand.
  const Case cases[] = {
      {1, "LANG_CODE", "ja"},
      {1, "LANG_CHARSET", "x-sjis"},
      {1, "ASSOCIATION_TRANSIENT_DATA_DRIVE", "一時的なデータドライブ"},
      {1, "STR_YES", "はい"},
      {1, "STR_NO", "いいえ"},
      {1, "STR_CONFIGURATION", "構成"},
      {1, "STR_SHOW", "表示"},
      {1, "STR_SORT_BY", "ソート"},
      {1, "STR_SELECTABLE", "選択可能"},
      {1, "STR_INVALID_FILE_PATH",
       "\"<0fieldname>\"フィールドに使用可能な文字は、\na-z A-Z 0-9 - _ : . \\ /です。"},
      {1, "STR_INVALID_TEXT_LENGTH", "最低<0num>文字を\"<1fieldname>\" フィールドに入力する必要があります。"},
      {1, "STR_SSD_NAME", "<0size> <1drive> (<2phydrivelocation>)"},
      {1, "STR_PDRIVE_NAME_CONTROLLER", "<0size> <1drive> - <2ctrl> - <3phydrivelocation>"},
      {1, "STR_CONTROLLER_NAME_BOX", "<0ssName> - <1boxName>"},
      {1, "STR_NOT_APPLICABLE", "N/A"},
      {1, "STR_MSG_UNSUPPORTED_WLT_MODE",
       "<0deviceid>"
       "は、キャッシュモジュールが接続されていないため無効です。コントローラーを再度有効にするには、"
       "キャッシュモジュールを再度接続してください。"},
      {1, "STR_MSG_DISABLED_INCOMPATIBLE_CACHE_MODULE",
       "<0deviceid>"
       "は、このコントローラーに互換性のないキャッシュモジュールがあります。すべてのストレージへのアクセスが"
       "無効になっています。すべてのストレージを再有効にするためにキャッシュモジュールを交換してください。"},
      // The two line feeds are real ones, as in every catalogue text.
      {1, "STR_WARNING_SHRINK_ARRAY_SPARE_TOO_SMALL",
       "割り当てられたスペアドライブが残りのデータドライブ用には小さすぎるため、アレイを縮小した後に削除され"
       "ることに注意"
       "してください。\n\n"},
      {1, "STR_ENDL", "\n"},
      {1, "STR_ZAVOTEK_TITLE", "Zavo"},
      {1, "HELP_ZAVO_HELP", "Zavoのヘルプ"},
      {1, "STR_TESSAR_CONTROLLERS", "Tessarコントローラー"},
      {1, "STR_VELKA_VIREO", "Velka Vireo"},
      {1, "STR_RUN_PELLAM_REPORTS", "Pellamレポートの実行"},
      {1, "STR_DEGREE_CELSIUS", "<0Temp>&deg;C"},
      // With its English row's thanks and line break.
      {1, "STR_LOCAL_APP_EXIT",
       "Velka Zavoをご利用いただき、ありがとうございます。<br>Zavoの使用を終了したら、このウィンドウを閉じることができます。"},
  };
  ExpectTexts(std::begin(cases), std::end(cases));
  // Bytes the readers depend on: trail bytes 0x5C stand once.
  EXPECT_EQ(JapaneseText(1, "STR_SHOW"), "\x95\x5C\x8E\xA6");
  // ソ is 83 5C, and 5C on its own is the ASCII backslash. Code that escapes the text byte by byte
  // would double it and break the character. The rest is 81 5B for ー and 83 67 for ト.
  EXPECT_EQ(JapaneseText(1, "STR_SORT_BY"), "\x83\x5C\x81\x5B\x83\x67");
  // Here the 5C comes last, as the second byte of 能, so the text ends in what looks like a
  // backslash.
  EXPECT_EQ(JapaneseText(1, "STR_SELECTABLE"), "\x91\x49\x91\xF0\x89\xC2\x94\x5C");
  for (const char* same : {"STR_GB", "STR_KB", "STR_MB", "STR_TB", "STR_OK", "STR_OK_BUTTON",
                           "GUI_VALUE_STATUS_TYPE_OK", "GUI_LINK_SSP_SETTINGS", "STR_SAS_SSD", "STR_SATA_SSD",
                           "STR_ZAVO", "STR_MARROW", "STR_MARROW_WEAR_GAUGE", "STR_MOD_ROOT_SHORT_NAME",
                           "STR_CONTROLLER_NAME_LOCATION", "STR_DEVICE_PATH_PLUS_STATUS",
                           "STR_NON_TESSAR_SSD_NAME", "STR_RAID_WITH_NPG", "STR_TRANSFER_RATE_2_PHYS"}) {
    // Units, product names and pure templates have to equal the English row. Reading that row
    // instead of a literal means that an English change must be followed in the Japanese table.
    EXPECT_EQ(JapaneseText(1, same), FindStringEntry(LanguageTable(English(), 1), same)->text) << same;
  }
}

TEST(JapaneseCatalogue, OperationTexts) {
  // The colons here are the full-width ones. An ASCII colon looks much the same in an editor but
  // is one byte instead of two and would not match.
  const Case cases[] = {
      {4, "GUI_OPERATION_ZAVO_HELP", "Zavoの概要"},
      {4, "GUI_OPERATION_REDUNDANCY_SETTINGS", "リダンダント設定"},
      {4, "GUI_OP_EXPRESS_CONFIGURATION", "高速設定"},
      {4, "GUI_OP_VIEW_DIAGNOSTIC_REPORT", "診断レポートの表示"},
      {4, "GUI_OP_WRITE_MODIFY_LOGICAL_DRIVE", "論理ドライブの変更"},
      {4, "OPERATION_MODE", "オペレーションモード："},
      {4, "OPERATION_SUCCESS", "操作は正常終了しました。"},
      {4, "OPERATION_READ_SSD_CACHE_STATS", "Vireoの統計情報の表示"},
      {4, "OPERATION_WRITE_CREATE_CACHING_ARRAY", "Velka Vireoの有効化"},
      {4, "OPERATION_WRITE_DELETE_ARRAY", "削除"},
      {4, "STR_OP_HINT_GUI_LINK_EXPRESS_CREATE_ARRAYS", "新しいアレイに空き領域を割り当てる"},
      {4, "STR_OP_HINT_WRITE_MANAGE_LOGICAL_DRIVE_ACCELERATION",
       "このアレイの高速I/Oパスを有効または無効にしてください。"},
      {4, "STR_OP_HINT_WRITE_REORDER_LOGICAL_DRIVE", "論理ドライブ番号の変更"},
      {4, "OPERATION_FAILURE",
       "オペレーションエラー\n\nオペレーションは正常に終了しませんでした。\n<0errorDesc>\n\n"
       "デバイス：<1deviceid>\nオペレーション：<2operationid>\nエラーコード：<3errorcode>"},
  };
  // The array is local, so its bounds come from std::begin and std::end and a new case needs no
  // count to be updated.
  ExpectTexts(std::begin(cases), std::end(cases));
  // The do-not-translate row stays English.
  EXPECT_EQ(FindStringEntry(LanguageTable(Japanese(), 4), "OPERATION_WRITE_MODIFY_SSD_CACHING_PARAMETERS"),
            nullptr);
}

TEST(JapaneseCatalogue, AttributeTexts) {
  // Brackets come in both widths: "RAID 6（DPX）" has full-width ones, while the 2.2 TB limit has
  // ASCII ones. Copying the style of one row to another changes its bytes.
  const Case cases[] = {
      {2, "ATTR_NAME_7_SEGMENT_LED_DISPLAY_VERSION", "7セグメントLEDディスプレイ"},
      {2, "ATTR_NAME_ACCELERATION_MODE", "高速化モード"},
      {2, "ATTR_NAME_STATUS", "ステータス"},
      {2, "ATTR_NAME_RAID", "フォールトトレランス"},
      {2, "ATTR_NAME_STRIPE_SIZE", "ストリップサイズ"},
      {2, "ATTR_VALUE_STATUS_FAILED", "障害"},
      {2, "ATTR_VALUE_STATUS_REBUILDING", "再構築中"},
      {2, "ATTR_VALUE_STATUS_PREDICTIVE_FAILURE", "障害予測"},
      {2, "ATTR_VALUE_TYPE_ARRAY", "アレイ"},
      {2, "ATTR_VALUE_TYPE_LOGICAL_DRIVE", "論理ドライブ"},
      {2, "ATTR_VALUE_TYPE_PHYSICAL_DRIVE", "物理ドライブ"},
      {2, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER", "コントローラー"},
      {2, "ATTR_VALUE_TYPE_NON_TESSAR_CONTROLLER", "非Tessarコントローラー"},
      // Drive kinds and bus modes read as their siblings do.
      {2, "ATTR_VALUE_INTERFACE_SAS_SSD", "ソリッドステートSAS"},
      {2, "ATTR_VALUE_INTERFACE_SATA_SSD", "ソリッドステートSATA"},
      {2, "ATTR_VALUE_BUS_MODE_DUPLEX", "デュプレックス"},
      {2, "ATTR_VALUE_CACHE_BOARD_PRESENT_TRUE", "はい"},
      {2, "ATTR_VALUE_ASSIGN_SPARE_FALSE", "いいえ"},
      {2, "ATTR_VALUE_RAID_50_ENABLED_TRUE", "有効"},
      {2, "ATTR_VALUE_EXINFO_HAS_56DAY_WARNING_TRUE", "はい"},
      {2, "ATTR_VALUE_REBUILD_PRIORITY_HIGH", "高"},
      {2, "ATTR_VALUE_RAID_6", "RAID 6（DPX）"},
      {2, "ATTR_VALUE_CACHE_RATIO_30_70", "30% 読み出し/70% 書き込み"},
      {2, "GUI_LOGICAL_DRIVE_SIZE_MAX_FOR_MBR", "MBRパーティションテーブルの最大サイズ(2.2 TB)"},
      {2, "GUI_ATTR_NAME_CACHE_LUN_SIZE", "Vireoサイズ"},
      {2, "ATTR_VALUE_DHCP_ENABLED_TRUE", "DHCP - 自動"},
      {2, "ATTR_VALUE_DHCP_ENABLED_FALSE", "手動"},
      {2, "ATTR_VALUE_SURFACE_ANALYSIS_MODE_AGGRESSIVE_TRUE", "高"},
      {2, "ATTR_VALUE_SURFACE_ANALYSIS_MODE_AGGRESSIVE_FALSE", "アイドル (遅延あり)"},
      {2, "ATTR_VALUE_STATUS_DRIVE_IMPROPERLY_CONNECTED",
       " キャッシュモジュールのアレイ<0ID>"
       "の複数の物理ドライブには、移動したか、見当たらないか、または故障して"
       "います。<BR><BR>"
       "この問題を修正するには、元の状態に構成を戻すか、アレイを削除して構成を保存してください。"},
  };
  ExpectTexts(std::begin(cases), std::end(cases));
}

TEST(JapaneseCatalogue, HelpTexts) {
  // The table headers mix a full-width colon with an ASCII blank after it, and the overlay icon
  // label has a blank at both ends. These have to survive edits to the literals.
  const Case cases[] = {
      {3, "HELP_CONFIGURATION_OVERVIEW_EXPRESS_CONFIG", "高速設定"},
      {3, "HELP_ENABLE_ACCELERATED_IO_PATH",
       "OSドライバーを経由して高速I/Oパスを有効にすることによってアクセスを高速化します。"},
      {3, "HELP_ENABLE_CONTROLLER_CACHE",
       "コントローラーのメモリボードを使用してキャッシュを経由してアクセスを高速化します。"},
      {3, "HELP_GLOSSARY", "用語集"},
      {3, "HELP_GLOSSARY_USABLE_CAPACITY", "使用可能なスペース"},
      {3, "HELP_GLOSSARY_SCSI_ID", "SCSI ID"},
      {3, "HELP_KEYBOARD_CONTROLS_KEYS_SHIFT_TAB", "Shift + Tab"},
      {3, "HELP_KEYBOARD_CONTROLS_KEYS_ESCAPE_DESC", "タスクページを終了します。"},
      {3, "HELP_LINK_EXCEPTION_SUPPORT", "サポート"},
      {3, "HELP_NOTE", "注"},
      {3, "HELP_NO_RESULTS_FOUND", "みつかりません。"},
      {3, "HELP_RAID_CMP_HEADER", "表1： ハードウェアベースのRAID方式を比較。"},
      {3, "HELP_RAID_CMP_STRIPING", "ストライピング（フォールトトレランスなし）"},
      {3, "HELP_RAID_SELECTION_HEADER", "表2： RAID方式の選択のガイドライン。"},
      {3, "HELP_SEARCH", "検索"},
      {3, "STR_HOTKEY_F5", "再スキャン (再スキャンボタンをクリックするのと同等です)"},
      {3, "STR_ZAVO_DIAGNOSTICS_OVERVIEW", "Pellamの概要"},
      {3, "STR_MARROW_WEAR_GAUGE_OVERVIEW", "Marrow Wear Gaugeの概要"},
      {3, "STR_WIZARDS_OVERVIEW", "ウィザード概要"},
      {3, "STR_CLICK_OK", "<b>OK</b>をクリックします。"},
      {3, "HELP_MARROW_RELATED_OVERLAY_ICON", " 関連するオーバーレイアイコン: "},
  };
  ExpectTexts(std::begin(cases), std::end(cases));
  for (const char* same : {"HELP_GLOSSARY_NPG", "HELP_GLOSSARY_RAID", "HELP_KEYBOARD_CONTROLS_KEYS_ENTER",
                           "HELP_KEYBOARD_CONTROLS_KEYS_ESCAPE", "HELP_KEYBOARD_CONTROLS_KEYS_TAB"}) {
    // The same rule as for table 1, here for key names and abbreviations in the help texts.
    EXPECT_EQ(JapaneseText(3, same), FindStringEntry(LanguageTable(English(), 3), same)->text) << same;
  }
}

TEST(JapaneseCatalogue, TruthValuesAndModelNames) {
  // A true/false value reads はい/いいえ whatever the English words, except
  // the pairs that say enabled/disabled and the few the tests above fix.
  const std::string_view ownPairs[] = {"ATTR_VALUE_RAID_50_ENABLED_", "ATTR_VALUE_RAID_60_ENABLED_",
                                       "ATTR_VALUE_IS_DPX_SUPPORTED_", "ATTR_VALUE_DHCP_ENABLED_",
                                       "ATTR_VALUE_SURFACE_ANALYSIS_MODE_AGGRESSIVE_"};
  // Counted so that the end of the test can prove that the conditions in the loop matched
  // something.
  int truthValues = 0, modelNames = 0;
  for (const StringEntry& row : LanguageTable(Japanese(), 2)) {
    const std::string_view key = row.key;
    // Each key of Japanese table 2 must exist in English, as the entry is used without a test for
    // null.
    const std::string english = FindStringEntry(LanguageTable(English(), 2), row.key)->text;
    bool own = false;
    // The prefixes end in an underscore, so one entry covers both the _TRUE and the _FALSE row.
    // ATTR_VALUE_DHCP_ENABLED_TRUE is skipped this way, as it reads "DHCP - 自動".
    for (std::string_view prefix : ownPairs) own |= key.starts_with(prefix);
    // Unlike a check on the English word alone, this also looks at the ending of the key. A row
    // that says "Yes" under a key with neither ending is left out.
    const bool isTrue = key.ends_with("_TRUE"), isFalse = key.ends_with("_FALSE");
    const bool yes = english == "Yes" || english == "True" || english == "Enabled";
    const bool no = english == "No" || english == "False" || english == "Disabled";
    // Needs a truth key, one of the six English words and no own pair. A truth key with a longer
    // English phrase is not judged here.
    if ((isTrue || isFalse) && (yes || no) && !own) {
      ++truthValues;
      // The ending of the key and the English word must agree, so a _FALSE row whose English text
      // is "Enabled" fails.
      EXPECT_EQ(isTrue, yes) << key;
      // A row that reads あり is not held to はい or いいえ, but it has already been counted and its
      // ending compared.
      if (row.text != ShiftJis("あり")) {
        EXPECT_EQ(row.text, ShiftJis(yes ? "はい" : "いいえ")) << key;
      }
    }
    // A separate test and not an else branch, so model names are judged whatever the truth value
    // check decided.
    if (key.starts_with("ATTR_VALUE_CONTROLLER_NAME_") ||
        key.starts_with("ATTR_VALUE_STORAGE_SYSTEM_NAME_")) {
      ++modelNames;
      // The English name, space and all ("Tessar N850"); only the generic
      // name is a Japanese phrase.
      std::string expected = english;
      // The one generic name is translated, which is why the expected text starts as a copy of the
      // English and is replaced just for this value.
      if (english == "Tessar Controller") expected = ShiftJis("Tessarコントローラー");
      EXPECT_EQ(row.text, expected) << key;
    }
  }
  // At least 31 truth values are needed here and 41 model names below. A renamed prefix or changed
  // English wording would otherwise leave the loop with nothing to check.
  EXPECT_GT(truthValues, 30);
  EXPECT_GT(modelNames, 40);
}

// A name put in a text is followed by its particle without a blank, as
// every Japanese text writes it ("<0device>は", not "<0device> は").
TEST(JapaneseCatalogue, ANameAndItsParticleStandTogether) {
  // The ASCII blank is one byte in Shift-JIS and the ideographic one is two, so the code below
  // steps over a blank by its size and not by one.
  const std::vector<std::string> blanks = {ShiftJis(" "), ShiftJis("\u3000")};
  // Converted once before the loops, as these pieces are compared for every placeholder in all
  // four tables.
  const std::vector<std::string> particles = {ShiftJis("は"), ShiftJis("が"), ShiftJis("を"),
                                              ShiftJis("に"), ShiftJis("の"), ShiftJis("で"),
                                              ShiftJis("と"), ShiftJis("へ"), ShiftJis("も")};
  size_t names = 0;
  for (int number = 1; number <= 4; ++number) {
    for (const StringEntry& row : LanguageTable(Japanese(), number)) {
      const std::string text = row.text;
      // Searching for single bytes works in Shift-JIS because the second byte of a character
      // starts at 0x40. The codes of <, > and the digits lie below that, so a hit is not half of a
      // character.
      for (size_t at = text.find('>'); at != std::string::npos; at = text.find('>', at + 1)) {
        // Goes back to the nearest opening bracket before this closing one.
        const size_t open = text.rfind('<', at);
        // The digit separates a placeholder such as "<0device>" from a tag such as <BR>. The test
        // for npos has to come first, since npos + 1 wraps to 0. The cast is needed because
        // isdigit is undefined for the negative values that Shift-JIS bytes have where char is
        // signed.
        if (open == std::string::npos || open + 1 >= at ||
            !std::isdigit(static_cast<unsigned char>(text[open + 1])))
          continue;
        ++names;
        for (const std::string& blank : blanks) {
          // If the placeholder ends the text, at + 1 equals its length. compare allows that
          // position and finds an empty piece, which differs from a blank.
          if (text.compare(at + 1, blank.size(), blank) != 0) continue;
          for (const std::string& particle : particles) {
            // In "<0device> は" the bracket is at 8, the blank at 9 and the particle at 10, so this
            // fails. In "<0device>は" no blank matches and this line is not reached.
            EXPECT_NE(text.compare(at + 1 + blank.size(), particle.size(), particle), 0) << row.key;
          }
        }
      }
    }
  }
  // More than 500 placeholders have to be seen, so a search that stopped recognising them would
  // not pass silently. The unsigned literal matches the type of the counter.
  EXPECT_GT(names, 500u);
}

// The first check skips the seven characters 診断レポートの, two bytes each, which makes 14, and sees 表示
// at the end of the row.
TEST(JapaneseCatalogue, TrailByte5CStandsOnce) {
  // 表 is 95 5C: the table holds the pair as it is, nothing added.
  EXPECT_EQ(JapaneseText(4, "GUI_OP_VIEW_DIAGNOSTIC_REPORT").substr(14), "\x95\x5C\x8E\xA6");
  // Looks at the converter and not at a table: 構 is 8D 5C, and the 5C must stand once in the
  // expected texts as well, or the comparisons above would ask for the wrong bytes.
  EXPECT_EQ(ShiftJis("再構築中"), "\x8D\xC4\x8D\x5C\x92\x7A\x92\x86");
}

}  // namespace
