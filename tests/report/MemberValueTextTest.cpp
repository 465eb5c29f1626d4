// Readable member values, meta-value texts and labels, associated device
// names over a small tree of two controllers, and the report's time text.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "common/Capacity.h"
#include "core/AttributeValue.h"
#include "platform/Clock.h"
#include "report/MemberValueText.h"
#include "report/ReportDeviceNames.h"
#include "tests/core/support/TestTree.h"

namespace {

// Copies by length and not up to the first zero byte, so a stray zero inside a result would make a
// comparison fail rather than be cut off.
std::string MemberValueTextStd(const Common::string& text) { return std::string(text.CStr(), text.Length()); }

// All three inputs are text, as in the report: the member's name, its hex value and its offset,
// for example "98".
std::string MemberValueTextOf(const char* name, const char* value, const char* offset) {
  return MemberValueTextStd(
      KORVCOMMON::GetMemberValueText(Common::string(name), Common::string(value), Common::string(offset)));
}

// An empty expected text means that the member has no readable form at this offset or with this
// value.
struct MemberValueTextRow {
  const char* name;
  const char* value;
  const char* offset;
  std::string expected;
};

TEST(MemberValueText, UnitsByMemberNameAndOffset) {
  // Eight bytes in array form. The expected address is their digits joined in the same order,
  // without prefixes or spaces.
  const char* const eightBytes = "0x50 0x01 0x43 0x80 0x12 0x34 0x56 0x78";
  // Delays in tenths are divided without rounding: 0x0064 is 100 and gives 10 seconds, 0x0005
  // gives 0. RIS sizes count 512-byte blocks: 0x800 is 2048 blocks, or 1 MiB, and 0x7fe is 2046
  // blocks, or 1023 KiB. For wTimerRemaining the offset picks the unit: 10 is 1 second at 98, 10
  // minutes at 2 and nothing at 4. An address needs eight bytes, so seven give nothing, and of
  // twenty only the first eight are used.
  const std::vector<MemberValueTextRow> rows = {
      {"wBlockSize", "0x0200", "10", "512 Bytes Per Block"},
      {"wSurfaceDelay", "0x0064", "0", "10 second(s)"},
      {"wSurfaceDelay", "0x0005", "0", "0 second(s)"},
      {"dwElapsed", "0x00000258", "4", "60 second(s)"},
      {"wTimerRemaining", "0x000a", "98", "1 second(s)"},
      {"wTimerRemaining", "0x000a", "2", "10 minute(s)"},
      {"wTimerRemaining", "0x000a", "4", ""},
      {"wMNPDelay", "0x003c", "0", "60 minute(s)"},
      {"bPercentReadCache", "0x32", "0", "50%"},
      {"bInitializationPercentageComplete", "0x64", "0", "100%"},
      {"dwMaxCoalesceDelay", "0x000003e8", "0", "1000 microseconds"},
      {"dwRISSize", "0x00000800", "0", "1 MiB"},
      {"dwRISSize", "0x000007fe", "0", "1023 KiB"},
      // A drive's total blocks as the size it is sold as.
      {"dwTotalBlocks", "0x11177330", "0", "146 GB"},
      {"dwTotalBlocks", "0x11177331", "0", "146.8 GB"},
      {"dwExpansionMemorySize", "0x00000400", "0", "1 MiB"},
      {"wDaughterboardSizeInMB", "0x0200", "0", "512 MiB"},
      {"dwMaximumSafeFullStripeSizeMB", "0x00000400", "0", "1 GiB"},
      // Only the first element of an array is read.
      {"wOffsetToExtendedPairedDrive", "0x0010 0x0020", "0", "16"},
      {"dwOffsetToSomething", "0x00000100", "0", "256"},
      {"bSASAddress", eightBytes, "0", "5001438012345678"},
      {"bSASAddress", "0x50 0x01 0x43 0x80 0x12 0x34 0x56", "0", ""},
      {"bWWID",
       "0x50 0x01 0x43 0x80 0x12 0x34 0x56 0x78 0x9a 0xbc 0xde 0xf0 0x11 0x22 0x33 0x44 0x55 0x66 0x77 0x88",
       "0", "5001438012345678"},
      {"bWWIDNumber", eightBytes, "100", "5001438012345678"},
      {"bPortName", eightBytes, "36", "5001438012345678"},
      {"bPortName", eightBytes, "37", ""},
      // Look-alikes have no rule.
      {"bbaycount", "0x05", "0", ""},
      {"wBlockSize2", "0x0200", "0", ""},
      {"bReserved", "0x05", "0", ""},
      // A long all-zero array arrives in words; its first element is 0.
      {"wOffsetToDriveMap", "All Zeroes (9 x [0x0000])", "0", "0"},
      {"bSASAddress", "All Zeroes (9 x [0x00])", "0", ""},
      // No number at all: nothing to show.
      {"wBlockSize", "", "0", ""},
      {"wEntryCount", "n/a", "0", ""},
  };
  // The message names the member, value and offset, since the same member occurs in several rows.
  for (const MemberValueTextRow& row : rows) {
    EXPECT_EQ(row.expected, MemberValueTextOf(row.name, row.value, row.offset))
        << row.name << " " << row.value << " @" << row.offset;
  }
  // A drive's size as the formatter writes its marketing size: one sold as
  // 300 GB.
  EXPECT_EQ(MemberValueTextStd(FormatCapacity(static_cast<uint64_t>(585937500), kMarketingForm)),
            MemberValueTextOf("dwTotalBlocks", "0x22ecb25c", "0"));
  // 0x22ecb25c is 585937500 blocks, and times 512 that is exactly 300,000,000,000 bytes. The
  // literal text is checked as well, because the comparison above would also hold if the formatter
  // and the member rule changed together.
  EXPECT_EQ("300 GB", MemberValueTextOf("dwTotalBlocks", "0x22ecb25c", "0"));
}

// These members have no unit, so all of them share one input and one result: 0x1f becomes "31".
// Names are matched whole and by case, as the look-alikes in the test above show.
TEST(MemberValueText, EveryCountAndIndexNameIsDecimal) {
  const char* const names[] = {"bBackedOutWriteDrives",
                               "bBayCount",
                               "bBoxIndex",
                               "bBussesForICL",
                               "bCacheBatteryCount",
                               "bConfiguredLogicalDrives",
                               "bControllerSlotNumber",
                               "bDrivesPerBus",
                               "bEnclosureCount",
                               "bEntrySize",
                               "bExpanderCount",
                               "bExternalPortCount",
                               "bFibreChipCount",
                               "bInternalPortCount",
                               "bMaxCoalesceCommands",
                               "bMaxErrorLogEntries",
                               "bMemorySizeShiftFactor",
                               "bMinimumRequestsForImplicitPathChange",
                               "bPCISlot",
                               "bPhysicalBay",
                               "bPhysicalBox",
                               "bSCSIBus",
                               "bSCSIChipCount",
                               "bSCSIID",
                               "bSCSIInitiatorID",
                               "bSCSILUN",
                               "bSCSITargetID",
                               "bSEPCount",
                               "bSnapshotRISCounter",
                               "dwErrorsLogged",
                               "dwFixedStructureLength",
                               "dwHotPlugCount",
                               "dwIRQDeglitchCount",
                               "dwInitiatorCount",
                               "dwInterruptCount",
                               "dwMaximumBlocks",
                               "dwTotalStructureLength",
                               "wAlarmCount",
                               "wBadTargetCount",
                               "wBatteryCount",
                               "wBusFaults",
                               "wDriveRebuildCount",
                               "wEntryCount",
                               "wExtendedLogicalUnitCount",
                               "wFailedBatteries",
                               "wMaxDriverRequests",
                               "wMaximumLogicalDevicesSupported",
                               "wMaximumPhysicalDevicesSupported",
                               "wMaximumPhysicalDrivesPerLogicalUnit",
                               "wPHYCount",
                               "wParityReadErrors",
                               "wParityWriteErrors",
                               "wSeekCount",
                               "wSpinRetries"};
  // Catches a name dropped from the list by accident, which the loop alone would not notice.
  // Adding a name means raising this number.
  EXPECT_EQ(54u, sizeof names / sizeof names[0]);
  for (const char* name : names) EXPECT_EQ("31", MemberValueTextOf(name, "0x1f", "0")) << name;
}

// Reading skips leading spaces, takes an optional prefix in either case and stops at the first
// character that is no hex digit, so "12g" gives 0x12, which is 18, and an array gives its first
// element. The largest 64-bit value must come through whole. Text without digits gives "0" here,
// whereas GetMemberValueText answers an empty text for it.
TEST(MemberValueText, HexTextToDecimal) {
  const std::vector<std::pair<const char*, const char*>> rows = {
      {"0x0200", "512"},
      {"0X1F", "31"},
      {"  0x1f", "31"},
      {"ff", "255"},
      {"0x0010 0x0020", "16"},
      {"0xffffffffffffffff", "18446744073709551615"},
      {"0x00", "0"},
      {"", "0"},
      {"zz", "0"},
      {"12g", "18"},
  };
  // One side is a std::string, so the contents are compared and not the pointers.
  for (const auto& [text, expected] : rows) {
    EXPECT_EQ(expected, MemberValueTextStd(KORVCOMMON::HexTextToDecimal(Common::string(text)))) << text;
  }
}

TEST(MemberValueText, StripPrefixes) {
  using KORVCOMMON::StripNamePrefix;
  using KORVCOMMON::StripValuePrefix;
  // The cut is the name's length plus one, because ATTR_VALUE_ is one character longer than
  // ATTR_NAME_. The first name has 27 characters, so 28 are cut from the value and "_OK" is left.
  // In the second row 14 are cut, which takes "SOM" along with the prefix. A value of exactly 28
  // characters would leave nothing and is returned whole, as is one where either prefix is
  // missing.
  const struct {
    const char* name;
    const char* value;
    const char* expected;
  } rows[] = {
      {"ATTR_NAME_FAN_MODULE_STATUS", "ATTR_VALUE_FAN_MODULE_STATUS_OK", "_OK"},
      // The cut goes by length only.
      {"ATTR_NAME_FAN", "ATTR_VALUE_SOMETHING_ELSE", "ETHING_ELSE"},
      {"ATTR_NAME_FAN_MODULE_STATUS", "ATTR_VALUE_FAN_MODULE_STATUS", "ATTR_VALUE_FAN_MODULE_STATUS"},
      {"NAME_FAN", "ATTR_VALUE_FAN_OK", "ATTR_VALUE_FAN_OK"},
      {"ATTR_NAME_FAN", "VALUE_FAN_OK_LONGER", "VALUE_FAN_OK_LONGER"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.expected,
              MemberValueTextStd(StripValuePrefix(Common::string(row.name), Common::string(row.value))))
        << row.name << " " << row.value;
  }
  EXPECT_EQ("FAN_MODULE_STATUS",
            MemberValueTextStd(StripNamePrefix(Common::string("ATTR_NAME_FAN_MODULE_STATUS"))));
  // The value prefix is not a name prefix, so the text comes back unchanged.
  EXPECT_EQ("ATTR_VALUE_X", MemberValueTextStd(StripNamePrefix(Common::string("ATTR_VALUE_X"))));
  // Unlike a value, a name that consists of the prefix alone is cut down to nothing.
  EXPECT_EQ("", MemberValueTextStd(StripNamePrefix(Common::string("ATTR_NAME_"))));
}

// ---- meta values and associations over a small tree ----

typedef Common::shared_ptr<Core::Device> MemberValueTextDevice;

// Hangs the new device under its parent before setting the attributes, and returns it so that it
// can serve as the parent of further devices.
MemberValueTextDevice MemberValueTextAdd(const MemberValueTextDevice& parent, const char* key,
                                         const char* type,
                                         std::vector<std::pair<const char*, const char*>> attributes) {
  MemberValueTextDevice device(new TestTree::Node(key, type));
  parent->AddDevice(device);
  for (const auto& [name, value] : attributes) device->SetAttribute(Core::Attribute(name, value));
  return device;
}

// A root with two local controllers, each with a drive numbered 5 in its own
// bay.
struct MemberValueTextTree {
  // Both controllers get drives with the same keys and numbers. Only the owning controller and the
  // bay tell the two drives 5 apart, so a search that strays to the wrong controller gives a
  // different name.
  MemberValueTextTree() {
    root = TestTree::Root::Make();
    for (int i = 0; i < 2; ++i) {
      // Both controllers are local and carry no number, so they cannot match a search by device
      // number themselves.
      controllers[i] = MemberValueTextAdd(root, i == 0 ? "AC1" : "AC2", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER",
                                          {{"ATTR_NAME_LOCATION", "ATTR_VALUE_LOCATION_LOCAL"}});
      drives[i] = MemberValueTextAdd(controllers[i], "PD5", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE",
                                     {{"ATTR_NAME_DEVICE_NUMBER", "5"},
                                      {"ATTR_NAME_PORT", "1I"},
                                      {"ATTR_NAME_BOX", "1"},
                                      {"ATTR_NAME_BAY", i == 0 ? "3" : "7"},
                                      {"ATTR_NAME_INTERFACE", "ATTR_VALUE_INTERFACE_SAS"}});
      // A second drive under each controller, used as the starting point of a search that has to
      // find its sibling.
      others[i] = MemberValueTextAdd(controllers[i], "PD6", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE",
                                     {{"ATTR_NAME_DEVICE_NUMBER", "6"}});
    }
  }
  // The body runs before the members are destroyed, so root still holds the node here, and the
  // cast fits because Root::Make supplied it. Do not copy a tree: each copy would call ReleaseSelf
  // on the same root.
  ~MemberValueTextTree() { static_cast<TestTree::Root*>(root.Get())->ReleaseSelf(); }

  MemberValueTextDevice root;
  MemberValueTextDevice controllers[2];
  MemberValueTextDevice drives[2];
  MemberValueTextDevice others[2];
};

// Wraps a name and value pair in a single AttributeValue, which is the form in which
// GetMetaValueText and GetMetaValueLabel receive their input.
Core::AttributeValue MemberValueTextMeta(const char* name, const Core::AttributeValue& value) {
  Core::AttributeValue meta;
  meta = Core::Attribute(name, value);
  return meta;
}

// Builds the criteria of an association: a map with the device number as its only entry.
Core::AttributeMap MemberValueTextNumber(const char* number) {
  Core::AttributeMap map;
  map[Common::string("ATTR_NAME_DEVICE_NUMBER")] = Core::AttributeValue(number);
  return map;
}

TEST(MemberValueText, AssociatedDeviceIsSearchedUnderTheEntrysOwnController) {
  MemberValueTextTree tree;
  const std::string second = MemberValueTextStd(KORVCOMMON::GetReportDeviceName(tree.drives[1]));
  // An empty name is also the answer for "not found", so the comparisons below would prove nothing
  // if the drive had no name.
  ASSERT_FALSE(second.empty());
  // The names must differ, here through bays 3 and 7; otherwise finding the first controller's
  // drive would pass for a correct result.
  ASSERT_NE(MemberValueTextStd(KORVCOMMON::GetReportDeviceName(tree.drives[0])), second);
  // From the second controller's other drive: its own controller's drive 5,
  // though the first controller has one too.
  EXPECT_EQ(second, MemberValueTextStd(
                        KORVCOMMON::GetAssociatedDeviceName(MemberValueTextNumber("5"), tree.others[1])));
  // The search may also start at the controller itself and then covers its own drives.
  EXPECT_EQ(second, MemberValueTextStd(KORVCOMMON::GetAssociatedDeviceName(MemberValueTextNumber("5"),
                                                                           tree.controllers[1])));
  // No drive has number 9, and a failed search gives an empty text.
  EXPECT_EQ("", MemberValueTextStd(
                    KORVCOMMON::GetAssociatedDeviceName(MemberValueTextNumber("9"), tree.others[1])));
  // Nothing to identify by, or no device: no name (a finder without
  // criteria would answer the controller itself).
  EXPECT_EQ("",
            MemberValueTextStd(KORVCOMMON::GetAssociatedDeviceName(Core::AttributeMap(), tree.others[1])));
  // A null device is a permitted starting point and gives an empty text, even though the criteria
  // would match a drive.
  EXPECT_EQ("", MemberValueTextStd(KORVCOMMON::GetAssociatedDeviceName(MemberValueTextNumber("5"),
                                                                       MemberValueTextDevice())));
  // A search that starts at the root and finds it names nothing.
  Core::AttributeMap rootId;
  // These criteria fit the root, from which the search starts, so the empty result comes from the
  // root having no name to show and not from a missing match.
  rootId[Common::string("ATTR_NAME_TYPE")] = Core::AttributeValue("ATTR_VALUE_TYPE_MOD_ROOT");
  EXPECT_EQ("", MemberValueTextStd(KORVCOMMON::GetAssociatedDeviceName(rootId, tree.root)));

  // The meta value that carries an association.
  const Core::AttributeValue meta =
      MemberValueTextMeta("ATTR_NAME_ASSOCIATION", Core::AttributeValue(MemberValueTextNumber("5")));
  // Here the value of the pair is the criteria map itself, and the text is the name of the device
  // found, the same as from the direct call.
  EXPECT_EQ(second, MemberValueTextStd(KORVCOMMON::GetMetaValueText(meta, tree.others[1])));
  // When the associated device is not there, the text is empty; the criteria are not shown in its
  // place.
  const Core::AttributeValue lost =
      MemberValueTextMeta("ATTR_NAME_ASSOCIATION", Core::AttributeValue(MemberValueTextNumber("9")));
  EXPECT_EQ("", MemberValueTextStd(KORVCOMMON::GetMetaValueText(lost, tree.others[1])));
}

TEST(MemberValueText, MetaValueTextsAndLabels) {
  MemberValueTextTree tree;
  const MemberValueTextDevice drive = tree.drives[0];
  // The rows go through the sources of a text in turn: a description, a formatted value, and last
  // the key itself made into words. For the fan module the name's length is cut off first, so
  // "_OK" is left and becomes "Ok". FIRMWARE has no prefix to cut and is used whole.
  const struct {
    const char* name;
    const char* value;
    const char* expected;
  } rows[] = {
      // The vocabulary's description.
      {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_WARNING", "Warning"},
      {"ATTR_NAME_ROTATIONAL_SPEED", "15000", "15000 RPM"},
      // The value formatter: a 0-based number shown 1-based.
      {"ATTR_NAME_DRIVE_NUMBER", "3", "4"},
      // Words from what is left of the value key.
      {"ATTR_NAME_FAN_MODULE_STATUS", "ATTR_VALUE_FAN_MODULE_STATUS_OK", "Ok"},
      {"ATTR_NAME_SOMETHING_UNKNOWN", "FIRMWARE", "Firmware"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.expected, MemberValueTextStd(KORVCOMMON::GetMetaValueText(
                                MemberValueTextMeta(row.name, row.value), drive)))
        << row.name << " " << row.value;
  }
  // The label comes from the name of the pair alone: its prefix goes, and the rest is written as
  // separate capitalized words.
  EXPECT_EQ("Fan Module Status", MemberValueTextStd(KORVCOMMON::GetMetaValueLabel(MemberValueTextMeta(
                                     "ATTR_NAME_FAN_MODULE_STATUS", "ATTR_VALUE_FAN_MODULE_STATUS_OK"))));
  // A value that holds no pair has neither text nor label.
  EXPECT_EQ("", MemberValueTextStd(KORVCOMMON::GetMetaValueText(Core::AttributeValue("x"), drive)));
  EXPECT_EQ("", MemberValueTextStd(KORVCOMMON::GetMetaValueLabel(Core::AttributeValue("x"))));
}

// ---- the time text ----

TEST(MemberValueText, ReportTimeText) {
  // The input has no weekday, so the formatter has to work it out from the date, leap day
  // included. Hours go from 24 to 12: 0 becomes 12 AM, 12 stays 12 PM and 15 becomes 3 PM. Day,
  // minute and second are padded to two digits, the hour is not.
  const struct {
    Platform::LocalTime time;
    const char* expected;
  } rows[] = {
      {{2012, 3, 6, 15, 5, 9}, "Tuesday March 06, 2012 3:05:09PM"},
      {{2012, 3, 6, 0, 5, 9}, "Tuesday March 06, 2012 12:05:09AM"},
      {{2000, 1, 1, 12, 0, 0}, "Saturday January 01, 2000 12:00:00PM"},
      {{2024, 2, 29, 23, 59, 59}, "Thursday February 29, 2024 11:59:59PM"},
      {{2026, 12, 14, 11, 0, 0}, "Monday December 14, 2026 11:00:00AM"},
  };
  for (const auto& row : rows)
    EXPECT_EQ(row.expected, MemberValueTextStd(KORVCOMMON::FormatReportTime(row.time)));

  // The current time, read from the process clock, in the same shape.
  Platform::VirtualClock clock(1331046309);
  // From here on the process clock stands at the chosen moment, so the text cannot change between
  // two readings. The guard is declared after the clock and therefore goes first at the end of the
  // test.
  Platform::ScopedClock scoped(clock);
  Platform::LocalTime local{};
  // The expected time is converted on the machine that runs the test, since the hour, and even the
  // date, depend on its time zone.
  ASSERT_TRUE(Platform::ToLocalTime(1331046309, local));
  const std::string now = MemberValueTextStd(KORVCOMMON::GetReportTimeText());
  EXPECT_EQ(MemberValueTextStd(KORVCOMMON::FormatReportTime(local)), now);
  // The check above compares the formatter with itself, so the shape is tested on its own: full
  // day name, padded day, an hour from 1 to 12 without a leading zero.
  EXPECT_TRUE(
      std::regex_match(now, std::regex("(Sun|Mon|Tues|Wednes|Thurs|Fri|Satur)day [A-Z][a-z]+ [0-3][0-9], "
                                       "[0-9]{4} (1[0-2]|[1-9]):[0-5][0-9]:[0-5][0-9](AM|PM)")))
      << now;
}

}  // namespace
