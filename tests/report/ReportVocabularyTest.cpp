// The report's tags, English value texts and word helpers.

#include <gtest/gtest.h>

#include <string>

#include "common/String.h"
#include "report/ReportVocabulary.h"

using KORVCOMMON::GetReportTag;
using KORVCOMMON::GetValueDescription;
using KORVCOMMON::IsNonPrintable;
using KORVCOMMON::SplitCamelCase;
using KORVCOMMON::WordsFromKey;

namespace {

// Takes the length from the text, so a comparison also sees bytes after an embedded zero.
std::string VocabularyText(const Common::string& text) { return std::string(text.CStr(), text.Length()); }

// n elements "0x" + digits, one blank apart, as the structure dump writes
// them; the last element may differ.
std::string VocabularyDump(int n, const std::string& digits, const std::string& last = "") {
  // For n = 3, digits "00" and last "01" this gives "0x00 0x00 0x01". With two digits the text has
  // 5n - 1 characters: 39 for eight elements, 44 for nine.
  std::string text;
  for (int i = 0; i < n; ++i) {
    if (i > 0) text += " ";
    text += "0x" + (i == n - 1 && !last.empty() ? last : digits);
  }
  return text;
}

}  // namespace

// First in the file: each file's tests run in a process of their own, so
// this is the process's first lookup, and a tag lookup must build the tables.
TEST(ReportVocabularyTags, FirstLookupBuildsTheTablesAndNamesWithoutTagComeBack) {
  // Several names may share one tag, as the two serial numbers do, so a tag cannot be turned back
  // into its name. A different case, a trailing blank or a missing last letter is enough to miss
  // the table, and the name then comes back unchanged.
  const struct {
    const char* name;
    const char* tag;
  } cases[] = {
      {"ATTR_NAME_MEMBER", "MetaProperty"},
      {"ATTR_NAME_ERROR", "MetaProperty"},
      {"ATTR_NAME_STRUCTURE", "MetaStructure"},
      {"ATTR_NAME_MEMBER_STRUCTURE_INSTANCE", "MetaStructure"},
      {"ATTR_NAME_MEMBER_STRUCTURE", "MetaPropertyStructure"},
      {"ATTR_NAME_DIAGNOSTIC_DATA", "Device"},
      {"ATTR_NAME_NAME", "id"},
      {"ATTR_NAME_STATUS", "statusLevel"},
      {"ATTR_NAME_CHASSIS_SERIAL_NUMBER", "serialNumber"},
      {"ATTR_NAME_CONTROLLER_SERIAL_NUMBER", "serialNumber"},
      {"ATTR_NAME_ACCESS_ID", "accessID"},
      {"ATTR_NAME_WWN_PORT", "wwnPort"},
      {"ATTR_NAME_SUBSYSTEM_ID", "subSystemID"},
      // No entry: the name is its own tag, matched exactly.
      {"ATTR_NAME_OFFSET", "ATTR_NAME_OFFSET"},
      {"attr_name_member", "attr_name_member"},
      {"ATTR_NAME_MEMBER ", "ATTR_NAME_MEMBER "},
      {"ATTR_NAME_MEMBE", "ATTR_NAME_MEMBE"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VocabularyText(GetReportTag(c.name)), c.tag) << c.name;
  }
}

// Name and value together select the text, and the table is asked before the rules that make
// words. VPD_PAGE_80 as a structure would become "Vpd Page 80" by those rules, but the table gives
// its longer text. A pair that is not in the table falls through, and these values then come back
// as they are.
TEST(ReportVocabularyDescriptions, TableEntriesWinOverEveryOtherRule) {
  const struct {
    const char* name;
    const char* value;
    const char* holder;
    const char* text;
  } cases[] = {
      {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_WARNING", "", "Warning"},
      {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_CRITICAL", "ATTR_NAME_MEMBER", "Critical"},
      {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_SUCCESS", "", "ATTR_VALUE_STATUS_SUCCESS"},
      {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_warning", "", "ATTR_VALUE_STATUS_warning"},
      // The holder is not part of the key.
      {"ATTR_NAME_NAME", "bBuffer", "ATTR_NAME_STRUCTURE", "RIS Hex Dump"},
      {"ATTR_NAME_NAME", "bBuffer", "ATTR_NAME_MEMBER", "RIS Hex Dump"},
      {"ATTR_NAME_NAME", "bBuffer", "", "RIS Hex Dump"},
      {"ATTR_NAME_NAME", "VPD_PAGE_80", "ATTR_NAME_STRUCTURE", "VPD Page 80 - Serial Number"},
      {"ATTR_NAME_NAME", "MARROW_WEAR_GAUGE", "ATTR_NAME_MEMBER", "Marrow Wear Gauge"},
      {"ATTR_NAME_NAME", "internalPortInfo", "ATTR_NAME_MEMBER", "Internal Port Info"},
      {"ATTR_NAME_NAME", "bPPCtoPCIBridgeStatus", "ATTR_NAME_MEMBER", "PPC to PCI Bridge Status"},
      {"ATTR_NAME_NAME", "bQualifier", "ATTR_NAME_MEMBER", "ASCQ"},
      // The same interface value has different words under two names.
      {"ATTR_NAME_META_VALUE", "ATTR_VALUE_INTERFACE_SAS_SSD", "", "SAS Solid State"},
      {"ATTR_NAME_INTERFACE", "ATTR_VALUE_INTERFACE_SAS_SSD", "", "SAS SSD"},
      {"ATTR_NAME_META_VALUE", "ATTR_VALUE_INTERFACE_PARALLEL", "", "Parallel SCSI"},
      {"ATTR_NAME_INTERFACE", "ATTR_VALUE_INTERFACE_PARALLEL", "", "ATTR_VALUE_INTERFACE_PARALLEL"},
      {"ATTR_NAME_INTERFACE", "ATTR_VALUE_INTERFACE_SEP", "", "SEP"},
      {"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_MOD_ROOT", "", "DezOraz"},
      {"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_EVENT_LOG_ENTRY", "", "LogEntry"},
      {"ATTR_NAME_VARIATION", "ATTR_VALUE_VARIATION_MNP_SINCE_RESET_CACHED", "",
       "Since Reset - Cached Values"},
      {"ATTR_NAME_STAMPED", "ATTR_VALUE_STAMPED_NO", "", "Not Stamped For Monitoring"},
      {"ATTR_NAME_NVRAM_LOAD_STATUS", "ATTR_VALUE_NVRAM_LOAD_STATUS_NVRAM_FAILURE", "", "NVRAM Failure"},
      {"ATTR_NAME_EXPAND_DISABLE_CODE", "ATTR_VALUE_EXPAND_DISABLE_CODE_WCXC_FATAL_CACHE_BITS", "",
       "WCXC fatal cache bits"},
      {"ATTR_NAME_LAST_FAILURE_REASON", "ATTR_VALUE_LAST_FAILURE_REASON_CHIM_HUNG_BUS", "",
       "CHIM Bus Is Hung"},
      {"ATTR_NAME_DEVICE_FLAG", "ATTR_VALUE_DEVICE_FLAG_SMART_REPORTS_OVERHEAT", "",
       "Overheat Notification in SMART Log"},
      {"ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_MORE_THAN_7_SUPPORTED", "",
       "Firmware supports 15 drives per SCSI bus"},
      {"ATTR_NAME_CACHE_DISABLE_CODE", "ATTR_VALUE_CACHE_DISABLE_CODE_TEMPORARY_DISABLE_LOW_RESOURCES", "",
       "Cache is temporarily disabled due to low resources"},
      // The only text outside ASCII keeps its right single quotation mark,
      // uncut although its bytes are not printable ASCII.
      {"ATTR_NAME_SWAPPED_CABLE_FLAG",
       "ATTR_VALUE_SWAPPED_CABLE_FLAG_MAXIMUM_LOGICAL_DRIVE_COUNT_EXCEEDED_FROM_DRIVE_MOVEMENT", "",
       "The maximum logical volume count has been exceeded during logical volume addition (some logical "
       "volumes couldn\xE2\x80\x99t be added)"},
      // A value key under a name it does not belong to has no text.
      {"ATTR_NAME_META_VALUE", "ATTR_VALUE_STATUS_WARNING", "", "ATTR_VALUE_STATUS_WARNING"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VocabularyText(GetValueDescription(c.name, c.value, c.holder)), c.text)
        << c.name << " " << c.value;
  }
}

// A value key ends at its first zero byte however long the value runs; a
// value longer than every key, without one, has no text of its own.
TEST(ReportVocabularyDescriptions, ValueKeysEndAtTheirZeroByteHoweverLongTheValue) {
  // The same key is tried with a zero byte after it and without one, both times followed by 4096
  // more characters.
  const std::string key = "ATTR_VALUE_INTERFACE_SAS";
  const std::string tail(4096, 'x');
  const std::string zeroed = key + std::string(1, '\0') + tail;
  // Passed with its length, because a plain C string would end at the zero byte and the long tail
  // would never reach the lookup.
  EXPECT_EQ(VocabularyText(GetValueDescription("ATTR_NAME_INTERFACE", Common::string(zeroed.data(), zeroed.size()),
                                               "")),
            "SAS");
  // Without the zero byte the key is the whole 4120 characters. Beginning like a known key is not
  // enough, and the value comes back uncut.
  const std::string longer = key + tail;
  EXPECT_EQ(VocabularyText(GetValueDescription("ATTR_NAME_INTERFACE", longer.c_str(), "")), longer);
}

// These sentences contain a controller model. Only the fixed words around it are compared, so the
// test does not depend on the model's name.
TEST(ReportVocabularyDescriptions, ControllerModelSentencesKeepTheirFrame) {
  const std::string boot = VocabularyText(GetValueDescription(
      "ATTR_NAME_CACHE_DISABLE_CODE",
      "ATTR_VALUE_CACHE_DISABLE_CODE_TEMPORARY_DISABLE_PENALIZE_CONFIGURED_AS_BOOT_CONTROLLER", ""));
  EXPECT_EQ(boot.rfind("Cache is temporarily disabled because the ", 0), 0u) << boot;
  const std::string tail = " is configured as a boot controller, which is not a recommended configuration";
  // Guards the subtraction below: with a text shorter than the tail the unsigned difference would
  // wrap round and substr would throw.
  ASSERT_GT(boot.size(), tail.size());
  EXPECT_EQ(boot.substr(boot.size() - tail.size()), tail);
  // Here the fixed words come first, so the beginning is compared; in the second mismatch text
  // they come last, so the end is.
  const std::string mismatch = VocabularyText(
      GetValueDescription("ATTR_NAME_CONTROLLER_FLAG",
                          "ATTR_VALUE_CONTROLLER_FLAG_INTELLIGENT_DAUGHTER_BOARD_FIRMWARE_MISMATCH", ""));
  EXPECT_EQ(mismatch.rfind("Firmware upgrade required on either ", 0), 0u) << mismatch;
  const std::string second = VocabularyText(
      GetValueDescription("ATTR_NAME_CONTROLLER_FLAG",
                          "ATTR_VALUE_CONTROLLER_FLAG_INTELLIGENT_DAUGHTER_BOARD_FIRMWARE_MISMATCH_2", ""));
  const std::string upgrade = " firmware upgrade required";
  ASSERT_GT(second.size(), upgrade.size());
  EXPECT_EQ(second.substr(second.size() - upgrade.size()), upgrade);
}

// The holder chooses the rule. A structure name is split at its underscores and each word
// capitalised. A member name loses what stands before its first capital, then is split by camel
// case: wTimerRemaining drops the w and becomes "Timer Remaining". A member name with no capital
// at all is split at underscores instead, so reserved_area2 becomes "Reserved Area2". With no
// holder the name stays as it is.
TEST(ReportVocabularyDescriptions, StructureAndMemberNamesBecomeWords) {
  const struct {
    const char* value;
    const char* holder;
    const char* text;
  } cases[] = {
      {"CACHE_CONFIG_STATUS", "ATTR_NAME_STRUCTURE", "Cache Config Status"},
      {"CACHE_CONFIG_STATUS", "ATTR_NAME_MEMBER", "CACHE_CONFIG_STATUS"},
      {"CACHE_CONFIG_STATUS", "", "CACHE_CONFIG_STATUS"},
      {"VPD_PAGE_00", "ATTR_NAME_STRUCTURE", "Vpd Page 00"},
      {"wTimerRemaining", "ATTR_NAME_MEMBER", "Timer Remaining"},
      {"wSurfaceDelay", "ATTR_NAME_MEMBER", "Surface Delay"},
      {"dwErrorsLogged", "ATTR_NAME_MEMBER", "Errors Logged"},
      {"fooPortInfo", "ATTR_NAME_MEMBER", "Port Info"},
      {"bBatteryPICRev2", "ATTR_NAME_MEMBER", "Battery PIC Rev 2"},
      {"wOffsetToExtendedPairedDrive", "ATTR_NAME_MEMBER", "Offset To Extended Paired Drive"},
      {"bAlgo0BytesPerCacheLine", "ATTR_NAME_MEMBER", "Algo 0 Bytes Per Cache Line"},
      {"bSCSIID", "ATTR_NAME_MEMBER", "SCSIID"},
      {"reserved", "ATTR_NAME_MEMBER", "Reserved"},
      {"reserved_area2", "ATTR_NAME_MEMBER", "Reserved Area2"},
      {"", "ATTR_NAME_MEMBER", ""},
      {"", "ATTR_NAME_STRUCTURE", ""},
      // A one-character structure name follows the member rule.
      {"A", "ATTR_NAME_STRUCTURE", "A"},
      {"a", "ATTR_NAME_STRUCTURE", "A"},
      // A name is never read as a dumped number.
      {"0x1A", "ATTR_NAME_MEMBER", "A"},
  };
  // The attribute name is the same for all rows, so only the value and its holder can make the
  // difference.
  for (const auto& c : cases) {
    EXPECT_EQ(VocabularyText(GetValueDescription("ATTR_NAME_NAME", c.value, c.holder)), c.text)
        << c.value << " under " << c.holder;
  }
}

// A value that begins with 0x is lowered, and a long run of equal zero elements is replaced by its
// count and one element. The prefix must have a small x: 0X1A is left alone.
TEST(ReportVocabularyDescriptions, DumpedNumbersAreLoweredAndLongZeroRunsShortened) {
  // Length decides, not the number of elements. Eight of "0x00" take 39 characters and stay, while
  // four of "0x00000000" take 43 and become "All Zeroes (4 x [0x00000000])". One element that is
  // not zero, first or last, or one of another width keeps the whole dump.
  const struct {
    std::string value;
    std::string text;
  } cases[] = {
      {"0x1A", "0x1a"},
      {"0x1A 0x2B", "0x1a 0x2b"},
      {"0X1A", "0X1A"},
      {"0x", "0x"},
      {"0xABCDEF", "0xabcdef"},
      // 39 characters: too short to shorten.
      {VocabularyDump(8, "00"), VocabularyDump(8, "00")},
      {VocabularyDump(9, "00"), "All Zeroes (9 x [0x00])"},
      {VocabularyDump(64, "00"), "All Zeroes (64 x [0x00])"},
      {VocabularyDump(4, "00000000"), "All Zeroes (4 x [0x00000000])"},
      {VocabularyDump(8, "0000"), "All Zeroes (8 x [0x0000])"},
      {VocabularyDump(12, "AB"), VocabularyDump(12, "ab")},
      {VocabularyDump(12, "00", "01"), VocabularyDump(12, "00", "01")},
      {VocabularyDump(12, "00", "0A"), VocabularyDump(12, "00", "0a")},
      {"0x0A " + VocabularyDump(11, "00"), "0x0a " + VocabularyDump(11, "00")},
      // Elements without digits are only lowered.
      {"0x0x" + std::string(40, 'A'), "0x0x" + std::string(40, 'a')},
      {"0x 0x" + std::string(40, 'A'), "0x 0x" + std::string(40, 'a')},
      // A long hexadecimal text with no second element is lowered whole.
      {"0x" + std::string(48, 'F'), "0x" + std::string(48, 'f')},
      // A zero run whose last element is cut short is no run.
      {VocabularyDump(9, "00") + " 0x0", VocabularyDump(9, "00") + " 0x0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VocabularyText(GetValueDescription("ATTR_NAME_VALUE", c.value.c_str(), "ATTR_NAME_MEMBER")),
              c.text)
        << c.value;
  }
}

// The value is cut at the first byte outside printable ASCII and the rest is dropped, even if it
// is readable again. A tab counts as such a byte, and a value that begins with one gives an empty
// text.
TEST(ReportVocabularyDescriptions, PlainValuesEndAtTheirFirstNonPrintableByte) {
  // Literals are split after a hex escape because the escape takes every hex digit that follows:
  // "\x01def" in one piece would read the d, e and f as part of the number. The row with the zero
  // byte gives its length, or it would end there.
  const struct {
    std::string value;
    std::string text;
  } cases[] = {
      {"abc\x01"
       "def",
       "abc"},
      {"\x01"
       "abc",
       ""},
      {"abc\x80"
       "def",
       "abc"},
      {"abc\xFF", "abc"},
      {"abc\x7F"
       "d",
       "abc"},
      {"abc\tdef", "abc"},
      {std::string("ab\0cd", 5), "ab"},
      {" !~ Printable ASCII 0-9 ", " !~ Printable ASCII 0-9 "},
      {"", ""},
  };
  for (const auto& c : cases) {
    // The length is passed along so that the zero byte and what follows it reach the function,
    // which has to do the cutting itself.
    const Common::string value(c.value.data(), c.value.size());
    EXPECT_EQ(VocabularyText(GetValueDescription("ATTR_NAME_VALUE", value, "")), c.text);
  }
}

// The two helpers behind the names are tested directly: one splits at underscores and changes
// case, the other only inserts blanks and leaves every letter as it was.
TEST(ReportVocabularyWords, WordsFromKeyAndSplitCamelCase) {
  // Empty pieces make no word and no separator, so "A__B" gives "A B", "TRAILING_" gives
  // "Trailing" and "__" gives nothing. The separator goes only between words and may be empty or
  // longer than one character.
  const struct {
    const char* key;
    const char* separator;
    const char* words;
  } keys[] = {
      {"CACHE_CONFIG_STATUS", " ", "Cache Config Status"},
      {"_WARNING", " ", "Warning"},
      {"A__B", " ", "A B"},
      {"VPD_PAGE_80", " ", "Vpd Page 80"},
      {"TEXT", " ", "Text"},
      {"TRAILING_", " ", "Trailing"},
      {"__", " ", ""},
      {"", " ", ""},
      {"A_B_C", "-", "A-B-C"},
      {"A_B", "", "AB"},
      {"mixed_Case", ", ", "Mixed, Case"},
  };
  for (const auto& c : keys) {
    EXPECT_EQ(VocabularyText(WordsFromKey(c.key, c.separator)), c.words) << c.key;
  }
  // A word starts at a capital after a small letter, at a capital followed by a small letter, and
  // where digits begin or end. So BatteryPICRev parts before the P and before the R, while SCSIID
  // has no such place and stays whole. PPCtoPCIBridgeStatus comes out as "PP Cto PCI Bridge
  // Status", which is why that member has a text of its own in the table.
  const struct {
    const char* name;
    const char* words;
  } names[] = {
      {"", ""},
      {"a", "a"},
      {"B", "B"},
      {"ab", "ab"},
      {"aB", "a B"},
      {"BatteryPICRev", "Battery PIC Rev"},
      {"OffsetToExtendedPairedDrive", "Offset To Extended Paired Drive"},
      {"Algo0BytesPerCacheLine", "Algo 0 Bytes Per Cache Line"},
      {"SCSIID", "SCSIID"},
      {"PPCtoPCIBridgeStatus", "PP Cto PCI Bridge Status"},
      {"Rev2a", "Rev 2 a"},
  };
  for (const auto& c : names) {
    EXPECT_EQ(VocabularyText(SplitCamelCase(c.name)), c.words) << c.name;
  }
}

// Tries all 256 byte values. Printable runs from 0x20, the blank, to 0x7E, the tilde; 0x7F and
// everything from 0x80 up, and so each byte of a UTF-8 character outside ASCII, is not.
TEST(ReportVocabularyWords, NonPrintableBytesAreThoseOutsidePrintableAscii) {
  // The counter is an int because an unsigned char could not reach 256, and the loop would not
  // end.
  for (int byte = 0; byte < 256; ++byte) {
    EXPECT_EQ(IsNonPrintable(static_cast<unsigned char>(byte)), byte < 0x20 || byte > 0x7E) << byte;
  }
}
