// Chinese texts whose exact bytes are fixed, and the rules of GB2312 and of
// Chinese typography that every Chinese row follows.

#include <gtest/gtest.h>
#include <iconv.h>

#include <cctype>
#include <string>
#include <string_view>

#include "strings/LanguageRegistry.h"
#include "tests/strings/support/CatalogueText.h"

namespace {

const LanguageTables& Chinese() { return *FindLanguageTables("zh"); }

// The text converted by the C library's converter (EUC-CN is GB2312 alone, no
// GBK), or "<invalid>" when a byte sequence has no character there.
std::string Convert(const char* to, const char* from, std::string_view text) {
  const std::string out = ::Convert(text, to, from);
  return out.starts_with("iconv:") ? "<invalid>" : out;
}

// GB2312 bytes of a UTF-8 literal (the expectations below are written as they read).
std::string Gb2312(std::string_view utf8) { return FromUtf8(utf8, "EUC-CN"); }

std::string ChineseText(int table, const char* key) { return TranslatedText("zh", table, key); }

template <typename Visit>
void ForEachChineseRow(Visit visit) {
  for (int table = 1; table <= 4; ++table) {
    for (const StringEntry& row : LanguageTable(Chinese(), table)) visit(table, row);
  }
}

bool IsHanziLead(unsigned char byte) { return byte >= 0xB0 && byte <= 0xF7; }
bool IsAsciiAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// True when the text ends in "<" digit name ">".
bool EndsWithPlaceholder(std::string_view text) {
  std::size_t pos = text.size() - 1;  // the '>'
  while (pos > 0 && std::isalpha(static_cast<unsigned char>(text[pos - 1])) != 0) --pos;
  return pos >= 3 && pos < text.size() - 1 && text[pos - 1] >= '0' && text[pos - 1] <= '9' &&
         text[pos - 2] == '<';
}

TEST(ChineseCatalogue, FixedTexts) {
  struct Case {
    int table;
    const char* key;
    const char* text;  // UTF-8 here; GB2312 in the table
  };
  const Case cases[] = {
      {1, "LANG_CHARSET", "GB2312"},
      {1, "LANG_CODE", "zh"},
      {1, "ASSOCIATION_TRANSIENT_DATA_DRIVE", "瞬态数据驱动器"},
      {1, "STR_YES", "是"},
      {1, "GUI_VALUE_STATUS_TYPE_OK", "正常"},
      {1, "STR_WARNING", "警告:"},
      {1, "STR_LABEL_SPARE", "备用<BR>驱动器"},
      {1, "STR_BOX_BAY", "机盒 <0box> : 托架 <1bay>"},
      {1, "STR_CONTROLLER_NAME_SLOT", "<0ctrlName> 位于插槽 <1SlotNumber>"},
      {1, "STR_INACTIVE_CACHE_LDRIVE_NAME", "非活动高速缓存磁盘 <0id> (<1size>，<2raid>)"},
      {1, "STR_DISK_BUS_TARGET_LUN", "<0Name> (磁盘 <1Disk>) (总线:<2Bus>，目标:<3Target>，LUN:<4LUN>)"},
      {1, "STR_INVALID_TEXT_LENGTH", "您必须在“<1fieldname>”字段中输入至少 <0num> 个字符。"},
      {1, "STR_MSG_VIREO_NOT_LAST", "无法删除 <0ldLabel>，因为它不是 Vireo 阵列中最后创建的逻辑驱动器"},
      {1, "STR_MSG_CACHE_DISABLED_LOW_RESOURCES",
       "<0deviceid> 当前没有足够的资源来执行高速缓存操作。<BR><BR>高速缓存操作临时挂起。"},
      {1, "STR_RUN_LOCAL", "本地应用程序模式(&L)"},
      {1, "STR_RUN_REMOTE", "远程服务模式(&R)"},
      // Stored line breaks are real line feeds, as in English.
      {1, "STR_ENDL", "\n"},
      {1, "STR_TAB_IN_TASK",
       "在任务配置期间更改选项卡会导致当前任务中止。\n单击“确定”中止当前任务，或单击“取消”继续执行任务。"},
      {1, "STR_INVALID_FILE_PATH", "“<0fieldname>”字段中只允许以下字符:\na-z A-Z 0-9 - _ : . \\ /"},
      {1, "STR_WARNING_MOVE_ARRAY_SPARE",
       "请注意，将阵列移除后为此阵列分配的任何备用磁盘都将成为未分配磁盘。\n\n"},
      {1, "STR_DEGREE_CELSIUS", "<0Temp>&deg;C"},
      {1, "STR_MOD_ROOT_SHORT_NAME", "Dezoraz"},
      {2, "ATTR_NAME_7_SEGMENT_LED_DISPLAY_VERSION", "7 段 LED 显示屏"},
      {2, "ATTR_NAME_HEADS", "头"},
      {2, "ATTR_NAME_UNIQUE_ID", "唯一 ID"},
      {2, "ATTR_VALUE_STATUS_OK", "正常"},
      {2, "ATTR_VALUE_CACHE_BOARD_PRESENT_TRUE", "是"},
      {2, "ATTR_VALUE_NCQ_ENABLED_TRUE", "是"},
      {2, "ATTR_VALUE_RAID_6", "RAID 6 (DPX)"},
      {2, "ATTR_VALUE_STATUS_DRIVE_IMPROPERLY_CONNECTED",
       "高速缓存模块上阵列 <0ID> 中的一个或多个物理驱动器已移动、缺失或出现故障<BR><BR>"
       "要更正此问题，请将配置恢复为原始状态，或者删除阵列并保存您的配置。"},
      {2, "GUI_ATTR_NAME_CACHE_LUN_SIZE", "Vireo 大小"},
      {2, "GUI_LOGICAL_DRIVE_SIZE_RECOMMENDED", "推荐大小"},
      {3, "HELP_CONFIGURATION_OVERVIEW_EXPRESS_CONFIG", "快速配置"},
      {3, "HELP_GLOSSARY_VIREO", "Vireo"},
      {3, "HELP_KEYBOARD_CONTROLS_KEYS_SHIFT_TAB", "Shift + Tab"},
      {3, "STR_CLICK_OK", "单击<b>确定</b>。"},
      {3, "STR_DRIVES", "驱动器"},
      {4, "GUI_OPERATION_ZAVO_HELP", "Zavo 简介"},
      {4, "GUI_OP_CANCEL_DIAGNOSTIC_REPORT", "取消报告"},
      {4, "OPERATION_WRITE_ERASE_DRIVE", "擦除驱动器"},
      {4, "OPERATION_WRITE_CREATE_CACHING_ARRAY", "启用 Velka Vireo"},
      {4, "OPERATION_READ_SSD_CACHE_STATS", "查看 Vireo 统计信息"},
      {4, "STR_OP_HINT_GUI_OP_WRITE_ENABLE_SSP", "启用访问控制(选择性存储演示)"},
      {4, "OPERATION_FAILURE",
       "操作错误\n\n操作没有成功完成。\n<0errorDesc>\n\n设备: <1deviceid>\n操作: <2operationid>\n"
       "错误代码: <3errorcode>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChineseText(c.table, c.key), Gb2312(c.text)) << c.key;
  }
  // Two bytes per character, and the CR LF pairs of English kept.
  EXPECT_EQ(ChineseText(1, "STR_YES"), "\xCA\xC7");
  EXPECT_NE(ChineseText(1, "STR_WARNING_EXIT_REBOOT").find("\r\n"), std::string::npos);
}

TEST(ChineseCatalogue, YesOrNoValuesAreChinese) {
  int yesNo = 0;
  for (const StringEntry& row : LanguageTable(Chinese(), 2)) {
    const std::string_view english = FindStringEntry(LanguageTable(English(), 2), row.key)->text;
    if (english == "Yes" || english == "No") {
      ++yesNo;
      EXPECT_EQ(row.text, Gb2312(english == "Yes" ? "是" : "否")) << row.key;
    }
  }
  EXPECT_GT(yesNo, 40);
}

TEST(ChineseCatalogue, TextsAreGb2312AndSurviveARoundTrip) {
  int rows = 0;
  ForEachChineseRow([&](int, const StringEntry& row) {
    ++rows;
    const std::string_view text = row.text;
    // EUC-CN: every non-ASCII character is a lead byte A1-F7 and a trail byte
    // A1-FE, so no byte of a character is ASCII ('<', '"', '\\', ',').
    for (std::size_t i = 0; i < text.size(); ++i) {
      const unsigned char lead = static_cast<unsigned char>(text[i]);
      if (lead < 0x80) continue;
      const unsigned char trail = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
      EXPECT_TRUE(lead >= 0xA1 && lead <= 0xF7 && trail >= 0xA1 && trail <= 0xFE)
          << row.key << ": bytes " << int(lead) << " " << int(trail) << " at " << i;
      ++i;
    }
    const std::string utf8 = Convert("UTF-8", "EUC-CN", text);
    EXPECT_NE(utf8, "<invalid>") << row.key << ": not GB2312";
    EXPECT_EQ(Gb2312(utf8), text) << row.key << ": changed by a round trip";
  });
  EXPECT_GT(rows, 2400);
  // The converter refuses what GB2312 lacks: a GBK-only pair and an empty row of the code table.
  EXPECT_EQ(Convert("UTF-8", "EUC-CN", "\x81\x40"), "<invalid>");
  EXPECT_EQ(Convert("UTF-8", "EUC-CN", "\xAA\xA1"), "<invalid>");
}

TEST(ChineseCatalogue, TypographyOfTheTexts) {
  ForEachChineseRow([&](int table, const StringEntry& row) {
    const std::string_view text = row.text;
    EXPECT_EQ(text.find('"'), std::string_view::npos) << row.key << ": quote with the full-width marks";
    EXPECT_FALSE(text.starts_with(' ') || text.ends_with(' ')) << row.key << ": blank at an end";
    if (table != 1) {
      // Attribute, help and operation texts punctuate in full width throughout.
      EXPECT_EQ(text.find_first_of(",;!?"), std::string_view::npos) << row.key;
    }
    // One blank between a Chinese character and a Latin letter, a digit or a placeholder.
    for (std::size_t i = 0; i < text.size(); ++i) {
      const unsigned char byte = static_cast<unsigned char>(text[i]);
      if (byte >= 0x80) {
        if (IsHanziLead(byte) && i + 2 < text.size()) {
          const char next = text[i + 2];
          EXPECT_FALSE(IsAsciiAlnum(next) ||
                       (next == '<' && i + 3 < text.size() && text[i + 3] >= '0' && text[i + 3] <= '9'))
              << row.key << ": Chinese character touches '" << next << "' at " << i;
        }
        ++i;
      } else if (i + 1 < text.size() && IsHanziLead(static_cast<unsigned char>(text[i + 1]))) {
        const bool placeholderEnd = byte == '>' && EndsWithPlaceholder(text.substr(0, i + 1));
        EXPECT_FALSE(IsAsciiAlnum(static_cast<char>(byte)) || placeholderEnd)
            << row.key << ": '" << text[i] << "' touches a Chinese character at " << i;
      }
    }
  });
}

TEST(ChineseCatalogue, KeysThatStayEnglish) {
  // Keys whose English text is empty.
  EXPECT_EQ(FindStringEntry(LanguageTable(Chinese(), 1), "GUI_VALUE_FALSE"), nullptr);
  EXPECT_EQ(ChineseText(1, "STR_ZAVO"), FindStringEntry(LanguageTable(English(), 1), "STR_ZAVO")->text);
  // Order: "_" sorts after letters and digits.
  const StringTable table1 = LanguageTable(Chinese(), 1);
  EXPECT_LT(FindStringEntry(table1, "STR_ARRAYS"), FindStringEntry(table1, "STR_ARRAY_NAME"));
  EXPECT_LT(FindStringEntry(table1, "LANG_CHARSET"), FindStringEntry(table1, "LANG_CODE"));
  EXPECT_STREQ(table1.rows[0].key, "ASSOCIATION_TRANSIENT_DATA_DRIVE");
  EXPECT_STREQ(table1.rows[table1.count - 1].key, "STR_ZAVO_NOT_ADMIN");
}

}  // namespace
