// The logical-drive configuration functions: RAID level rules, sizes and
// geometry, signatures and time stamps, version stamps and data offsets.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "core/DeviceLookup.h"
#include "platform/Clock.h"
#include "schema/LogicalDriveConfiguration.h"
#include "tests/schema/support/SchemaTree.h"

namespace {

using namespace SchemaTest;

// Checks the configuration functions by feeding them tables of inputs and comparing names, counts,
// sizes and block fields with fixed results. The plain tests call functions on values alone. The
// two fixtures add state: one pins the time zone so that clock-based stamps can be computed by
// hand, the other holds a configuration block that tests fill through a reference and hand to
// functions together with a fake controller or a device tree. Output variables and fields are
// often preset to odd values, so that a row shows whether the function wrote them. The alignment
// switch outlives a single call and has to be put back.
TEST(RaidLevels, NamesFromTheConfigurationCodes) {
  // Neighbouring rows differ in the one field that decides between them. Fault tolerance 2 gives
  // RAID 1 with one consumed drive and RAID 10 with two; 3 gives RAID 5 with distribution 2 and
  // RAID 50 with 3; 6 moves from 1TMZ to 10TMZ when consumed goes from 2 to 3. A combination
  // without a level yields an empty string, as the last two rows show.
  const struct {
    uint8_t faultTolerance, distribution;
    uint16_t consumed;
    const char* name;
  } cases[] = {
      {0, 9, 9, "ATTR_VALUE_RAID_0"},
      {1, 9, 9, "ATTR_VALUE_RAID_4"},
      {2, 9, 1, "ATTR_VALUE_RAID_1"},
      {2, 9, 2, "ATTR_VALUE_RAID_10"},
      {3, 2, 9, "ATTR_VALUE_RAID_5"},
      {3, 3, 9, "ATTR_VALUE_RAID_50"},
      {4, 0, 0, "ATTR_VALUE_RAID_51"},
      {5, 2, 2, "ATTR_VALUE_RAID_6"},
      {5, 7, 2, "ATTR_VALUE_RAID_60"},
      {6, 2, 2, "ATTR_VALUE_RAID_1TMZ"},
      {6, 2, 3, "ATTR_VALUE_RAID_10TMZ"},
      {6, 3, 2, ""},
      {7, 2, 1, ""},
  };
  for (const auto& entry : cases) {
    // Wrapping the expected name in std::string makes this a comparison of contents; two plain
    // char pointers would be compared by address. The int casts below print the codes as numbers
    // instead of characters.
    EXPECT_EQ(std::string(entry.name),
              RaidLevelName(entry.faultTolerance, entry.distribution, entry.consumed).CStr())
        << int(entry.faultTolerance) << "/" << int(entry.distribution) << "/" << entry.consumed;
  }
}

// The return value and the output are separate results. RAID 1 with 3 drives is refused but still
// writes 1, while RAID 50 with 7 drives in 2 groups is refused and writes nothing. Valid counts
// follow the redundancy: RAID 50 with 6 drives in 2 groups has 6 - 2 = 4 data drives, RAID 60 with
// 8 in 2 has 8 - 4 = 4, and RAID 61 with 8 has 8 / 2 - 2 = 2.
TEST(RaidLevels, DriveCountRulesAndDataDrives) {
  // Preset that no row expects as a computed count, so finding it afterwards proves that the
  // output was left alone.
  const uint16_t untouched = 999;
  const struct {
    const char* level;
    uint16_t drives;
    uint8_t groups;
    bool valid;
    uint16_t dataDrives;
  } cases[] = {
      {"ATTR_VALUE_RAID_0", 1, 0, true, 1},           {"ATTR_VALUE_RAID_0", 0, 0, false, 0},
      {"ATTR_VALUE_RAID_1", 2, 0, true, 1},           {"ATTR_VALUE_RAID_1", 3, 0, false, 1},
      {"ATTR_VALUE_RAID_1TMZ", 3, 0, true, 1},        {"ATTR_VALUE_RAID_10", 4, 0, true, 2},
      {"ATTR_VALUE_RAID_10", 5, 0, false, 2},         {"ATTR_VALUE_RAID_10TMZ", 6, 0, true, 2},
      {"ATTR_VALUE_RAID_10TMZ", 7, 0, false, 2},      {"ATTR_VALUE_RAID_5", 2, 0, false, 1},
      {"ATTR_VALUE_RAID_4", 3, 0, true, 2},           {"ATTR_VALUE_RAID_6", 4, 0, true, 2},
      {"ATTR_VALUE_RAID_50", 6, 2, true, 4},          {"ATTR_VALUE_RAID_50", 7, 2, false, untouched},
      {"ATTR_VALUE_RAID_50", 6, 0, false, untouched}, {"ATTR_VALUE_RAID_60", 8, 2, true, 4},
      {"ATTR_VALUE_RAID_60", 8, 3, false, untouched}, {"ATTR_VALUE_RAID_51", 6, 0, true, 2},
      {"ATTR_VALUE_RAID_61", 8, 0, true, 2},          {"ATTR_VALUE_RAID_61", 2, 0, false, 65535},
      {"ATTR_VALUE_RAID_1E", 4, 0, false, untouched}, {"", 4, 0, false, untouched},
  };
  for (const auto& entry : cases) {
    uint16_t dataDrives = untouched;
    // The output may be used only when this returns true: RAID 61 with 2 drives is refused yet
    // leaves 65535, which is 2 / 2 - 2 = -1 wrapped to 16 bits.
    EXPECT_EQ(entry.valid, ComputeDataDriveCount(entry.level, entry.drives, entry.groups, dataDrives))
        << entry.level << " " << entry.drives;
    EXPECT_EQ(entry.dataDrives, dataDrives) << entry.level << " " << entry.drives;
  }
}

// Flag 0x80 changes the name only next to status 0; with status 1 the drive is still reported as
// failed. Codes 16 and 25 have no name of their own and become UNKNOWN, although the codes between
// them include named ones.
TEST(StatusNames, LogicalDriveStatusAndOtherCodes) {
  const struct {
    uint8_t status, flags;
    const char* name;
  } statuses[] = {
      {0, 0, "ATTR_VALUE_STATUS_OK"},
      {0, 0x80, "ATTR_VALUE_STATUS_ERASE_IN_PROGRESS"},
      {1, 0x80, "ATTR_VALUE_STATUS_FAILED"},
      {16, 0, "ATTR_VALUE_STATUS_UNKNOWN"},
      {18, 0, "ATTR_VALUE_STATUS_RPI_IN_PROGRESS"},
      {24, 0, "ATTR_VALUE_STATUS_ENCRYPTED_VOLUME_ENCRYPTION_OFF"},
      {25, 0, "ATTR_VALUE_STATUS_UNKNOWN"},
  };
  for (const auto& entry : statuses) {
    _LOGICAL_DRIVE_STATUS block{};
    block.bUnitStatus = entry.status;
    block.bUnitFlags = entry.flags;
    EXPECT_EQ(std::string(entry.name), LogicalDriveStatusName(block).CStr()) << int(entry.status);
  }
  // The named codes have gaps: 8 and 9 are unknown, 10 is named, and 11 is unknown again, so a
  // range check alone would not do.
  EXPECT_EQ(std::string("ATTR_VALUE_DATA_DISTRIBUTION_MODE_UNKNOWN"), DataDistributionModeName(8).CStr());
  EXPECT_EQ(std::string("ATTR_VALUE_DATA_DISTRIBUTION_MODE_UNKNOWN"), DataDistributionModeName(9).CStr());
  EXPECT_EQ(std::string("ATTR_VALUE_DATA_DISTRIBUTION_MODE_DUAL_PARITY_GROUP_INTERLEAVE_MAPPING"),
            DataDistributionModeName(10).CStr());
  EXPECT_EQ(std::string("ATTR_VALUE_DATA_DISTRIBUTION_MODE_UNKNOWN"), DataDistributionModeName(11).CStr());
  EXPECT_EQ(std::string("ATTR_VALUE_EXPAND_FAILURE_REASON_SUCCESS"), ExpandFailureReasonName(0).CStr());
  EXPECT_EQ(std::string("ATTR_VALUE_EXPAND_FAILURE_REASON_ANY"), ExpandFailureReasonName(1).CStr());
  EXPECT_EQ(std::string("ATTR_VALUE_EXPAND_FAILURE_REASON_CACHE_BOARD_MISSING"),
            ExpandFailureReasonName(0x81).CStr());
  EXPECT_EQ(std::string("ATTR_VALUE_EXPAND_FAILURE_REASON_FATAL_CACHE_ERROR"),
            ExpandFailureReasonName(0x85).CStr());
  // An unlisted reason such as 200 gets the same name as code 1, so the name cannot be turned back
  // into a code.
  EXPECT_EQ(std::string("ATTR_VALUE_EXPAND_FAILURE_REASON_ANY"), ExpandFailureReasonName(200).CStr());
  EXPECT_EQ(std::string("ATTR_VALUE_TRANSFORMATION_CAPABILITY_STATUS_NO_RESERVED_SECTORS"),
            TransformationCapabilityStatusName(3).CStr());
  EXPECT_EQ(std::string("ATTR_VALUE_TRANSFORMATION_CAPABILITY_STATUS_OK"),
            TransformationCapabilityStatusName(4).CStr());
}

// The requested size counts blocks on all drives, and the result only the data part. In the first
// row 1000000 * 2 / 3 = 666666, which holds 41 whole cylinders of 255 * 63 = 16065 blocks, giving
// 658665. In the second, 122 cylinders of 255 * 32 = 8160 blocks give 995520. The geometry cap is
// 65535 cylinders: 65535 * 16065 = 1052819775 and 65535 * 8160 = 534765600.
TEST(Sizes, RoundLogicalDriveBlocks) {
  const struct {
    const char* name;
    bool large, capMode, cap31;
    uint64_t requested;
    uint8_t sectors;
    uint16_t strip, drives, dataDrives;
    bool clamp;
    uint64_t result;
  } cases[] = {
      {"whole cylinders of 63 sectors", false, true, false, 1000000, 63, 128, 3, 2, false, 658665},
      {"whole cylinders of 32 sectors", false, true, false, 1000000, 32, 128, 2, 2, false, 995520},
      {"other sector counts are not rounded", false, true, false, 1000000, 40, 128, 2, 2, false, 999968},
      {"capped at 32 bits without large drives", false, true, false, 10000000000ull, 63, 128, 2, 2, false,
       4294967295ull},
      {"large drives are not capped", true, true, false, 10000000000ull, 63, 128, 2, 2, false,
       10000000000ull},
      {"geometry cap without cap mode", false, false, false, 3000000000ull, 63, 128, 2, 2, false,
       1052819775ull},
      {"clamp with cap mode", false, true, false, 3000000000ull, 32, 128, 2, 2, true, 534765600ull},
      {"2^31 cap", true, true, true, 3000000000ull, 63, 128, 2, 2, false, 2147483648ull},
      {"no drives: invalid", false, true, false, 1000000, 63, 128, 0, 0, false, 0},
      {"no strip: invalid", false, true, false, 1000000, 63, 0, 3, 2, false, 0},
  };
  for (const auto& entry : cases) {
    // Neither a valid result nor zero, so the two invalid rows prove that the function itself
    // writes 0 when there are no drives or no strip.
    uint64_t result = 12345;
    RoundLogicalDriveBlocks(entry.large, entry.capMode, entry.cap31, entry.requested, entry.sectors,
                            entry.strip, entry.drives, entry.dataDrives, result, entry.clamp);
    EXPECT_EQ(entry.result, result) << entry.name;
  }
}

// The signature and the physical head count are set beforehand, and the signature must survive the
// call. The last byte sum covers the whole table, so any field changed after the build would break
// it.
TEST(Sizes, DriveParameterTableSumsToZero) {
  _DRIVE_PARAM_TABLE table{};
  table.bTranslationSignature = 0xA0;
  table.bMaxPhysicalHeads = 16;
  BuildDriveParameterTable(table, 255, 63, 1023);
  EXPECT_EQ(8, table.bDriveControl);
  EXPECT_EQ(0xFFFF, +table.wPreCompCylinder);
  EXPECT_EQ(1023, +table.wMaxCylinders);
  EXPECT_EQ(1023, +table.wLandingZone);
  EXPECT_EQ(0xA0, table.bTranslationSignature);
  // Adds all bytes modulo 256, the checksum byte included; that byte must therefore be the
  // negative of the sum of the others.
  uint8_t sum = 0;
  for (size_t i = 0; i < sizeof(table); ++i)
    sum = static_cast<uint8_t>(sum + reinterpret_cast<uint8_t*>(&table)[i]);
  EXPECT_EQ(0, sum);
  // Reuses the table on purpose of the check: the drive control byte was 8 for a first argument of
  // 255 and must go back to 0 for 8, not keep its old bit.
  BuildDriveParameterTable(table, 8, 32, 100);
  EXPECT_EQ(0, table.bDriveControl);
}

// Runs each test in UTC and then restores the process-wide TZ variable, which other tests in the
// same program would otherwise inherit.
class TimeZone : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* zone = std::getenv("TZ");
    // The value is copied before setenv, because the pointer from getenv may no longer be valid
    // once the environment changes.
    saved = zone != nullptr ? zone : "";
    hadZone = zone != nullptr;
    setenv("TZ", "UTC", 1);
    // The C library takes over a changed TZ only when the zone data is read again, so each change
    // is followed by tzset.
    tzset();
  }
  void TearDown() override {
    // An unset variable and an empty one are different settings, so a zone that was absent is
    // removed again instead of being set to an empty string.
    if (hadZone) {
      setenv("TZ", saved.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  std::string saved;
  bool hadZone = false;
};

TEST_F(TimeZone, SignaturesAndTimeStampsComeFromTheLocalTime) {
  // 2021-03-04 05:06:39 UTC.
  Platform::VirtualClock clock(1614834399);
  Platform::ScopedClock use(clock);
  // Date and time are packed into 16 bits each, with years counted from 1980 and tm_year being 121
  // for 2021. The date is 0x5244 and the time 0x28C7; joined and increased by one they make
  // 0x524428C8. The top four bits are then replaced by 0xA, so the signature is 0xA24428C8.
  const uint32_t date = ((121 - 80) << 9) + (2 << 5) + 4;
  const uint32_t time = (5 << 11) + (6 << 5) + (39 & 0x1F);
  EXPECT_EQ((((date << 16) + time + 1) & 0x0FFFFFFFu) | 0xA0000000u, MakeConfigurationSignature());
  EXPECT_EQ(0xAu, MakeConfigurationSignature() >> 28);
  // Year, month, day, hour and minute are packed from the top bits down, here 0x7E532146. There is
  // no field for seconds, so two stamps within one minute are equal.
  EXPECT_EQ((2021u << 20) | (3u << 16) | (4u << 11) | (5u << 6) | 6u, MakePackedTimestamp());

  // Seconds 7 and 39 of one minute agree in their low five bits.
  const uint32_t at39 = MakeConfigurationSignature();
  // 32 seconds earlier is 05:06:07. Only the low five bits of the seconds are kept, and 39 & 31 =
  // 7, so both moments give one signature: it is not unique within a minute.
  Platform::VirtualClock earlier(1614834399 - 32);
  // The inner scope takes over from the clock installed above, which is why advancing the earlier
  // clock changes the signature below.
  Platform::ScopedClock useEarlier(earlier);
  EXPECT_EQ(at39, MakeConfigurationSignature());
  earlier.Advance(1000);
  EXPECT_NE(at39, MakeConfigurationSignature());
}

// Member order matters: the reference is bound to the object inside the block, and the controller
// is built on the memory, so the block and the memory must be declared first.
class ConfigurationBlocks : public ::testing::Test {
 protected:
  Common::copy_ptr<_LOGICAL_DRIVE_CONFIG> block;
  // Tests reset the block by assigning through this reference, which keeps the same object inside
  // the pointer. Replacing the object would leave the reference dangling.
  _LOGICAL_DRIVE_CONFIG& config = *block.Get();
  ControllerMemory memory;
  FakeArrayController controller{memory, "K"};

  // A RAID 5 block over the given drives of a small controller.
  void Raid5(uint32_t driveMap, uint64_t blocks, uint16_t strip) {
    // Mode 3 with distribution 2 is the pair that names RAID 5. Only the low byte of the drive map
    // is stored, so drives 0 to 7 can be given; 0x7 means three drives, two of them for data.
    config.wFaultToleranceMode = 3;
    config.bDataDistributionMode = 2;
    config.pbBigDriveAssignmentMap[0] = static_cast<uint8_t>(driveMap);
    config.wDistribution = strip;
    config.logicalDriveParamTable.wMaxCylinders = 65535;
    config.qwBigBlocksInLogicalDrive = blocks;
  }
};

TEST_F(ConfigurationBlocks, ExtendedFieldsAreNeededBeyond32BitsPerDrive) {
  Raid5(0x7, 2ull * 0xFFFFFF80ull, 128);  // 2 data drives of whole strips: just fits
  EXPECT_FALSE(NeedsExtendedConfigurationFields(controller, block));
  // One more strip on each of the two data drives takes the share from 0xFFFFFF80 to 0x100000000
  // blocks, which no longer fits in 32 bits.
  config.qwBigBlocksInLogicalDrive = 2ull * 0xFFFFFF80ull + 256;
  EXPECT_TRUE(NeedsExtendedConfigurationFields(controller, block));
  // With a small size again, the offset alone is enough to need the extended fields.
  config.qwBigBlocksInLogicalDrive = 1000;
  config.qwExtendedOffsetToData = 0x100000000ull;
  EXPECT_TRUE(NeedsExtendedConfigurationFields(controller, block));

  // No data drive count or no strip size: not a valid layout.
  config.qwExtendedOffsetToData = 0;
  // The size would need the extended fields by far, so each false below comes from the unusable
  // layout and not from a small drive.
  config.qwBigBlocksInLogicalDrive = 1ull << 40;
  config.wDistribution = 0;
  EXPECT_FALSE(NeedsExtendedConfigurationFields(controller, block));
  config.wDistribution = 128;
  config.wFaultToleranceMode = 7;  // no RAID level
  EXPECT_FALSE(NeedsExtendedConfigurationFields(controller, block));
  config.wFaultToleranceMode = 3;
  config.bDataDistributionMode = 3;  // RAID 50 without parity groups
  EXPECT_FALSE(NeedsExtendedConfigurationFields(controller, block));
}

// Rows that set several features show the precedence: 100 blocks alone give 5, but with 32 sectors
// and 65535 cylinders 8; unit flags 0x09 give 14, not the 13 of bit 0x01. Version 15 needs the
// alignment field, the switch and the aligned argument together, and then wins over flag 0x08.
TEST_F(ConfigurationBlocks, VersionStampFollowsTheFirstMatchingFeature) {
  const struct {
    const char* name;
    void (*set)(_LOGICAL_DRIVE_CONFIG&);
    bool alignmentSwitch;
    bool aligned;
    uint8_t version;
  } cases[] = {
      {"nothing", [](_LOGICAL_DRIVE_CONFIG&) {}, false, false, 4},
      {"a size", [](_LOGICAL_DRIVE_CONFIG& c) { c.qwBigBlocksInLogicalDrive = 100; }, false, false, 5},
      {"two spares", [](_LOGICAL_DRIVE_CONFIG& c) { c.pbBigSpareAssignmentMap[1] = 0x11; }, false, false, 7},
      {"one spare", [](_LOGICAL_DRIVE_CONFIG& c) { c.pbBigSpareAssignmentMap[1] = 0x10; }, false, false, 4},
      {"32 sectors, 65535 cylinders",
       [](_LOGICAL_DRIVE_CONFIG& c) {
         c.qwBigBlocksInLogicalDrive = 100;
         c.logicalDriveParamTable.bSectorsPerTrack = 32;
         c.logicalDriveParamTable.wMaxCylinders = 65535;
       },
       false, false, 8},
      {"beyond 32 bits", [](_LOGICAL_DRIVE_CONFIG& c) { c.qwBigBlocksInLogicalDrive = 0x100000000ull; },
       false, false, 9},
      {"extended fields",
       [](_LOGICAL_DRIVE_CONFIG& c) {
         c.wFaultToleranceMode = 0;
         c.pbBigDriveAssignmentMap[0] = 1;
         c.wDistribution = 128;
         c.logicalDriveParamTable.wMaxCylinders = 65535;
         c.qwBigBlocksInLogicalDrive = 0x100000000ull;
       },
       false, false, 10},
      {"rapid parity", [](_LOGICAL_DRIVE_CONFIG& c) { c.bFastParityInitialization = 1; }, false, false, 11},
      {"property 0x02", [](_LOGICAL_DRIVE_CONFIG& c) { c.bLogicalDriveProperty = 0x02; }, false, false, 11},
      {"property 0x04", [](_LOGICAL_DRIVE_CONFIG& c) { c.bLogicalDriveProperty = 0x04; }, false, false, 13},
      {"unit flag 0x01", [](_LOGICAL_DRIVE_CONFIG& c) { c.bMoreUnitFlags = 0x01; }, false, false, 13},
      {"unit flag 0x08", [](_LOGICAL_DRIVE_CONFIG& c) { c.bMoreUnitFlags = 0x09; }, false, false, 14},
      {"aligned with the switch on",
       [](_LOGICAL_DRIVE_CONFIG& c) {
         c.bLogicalDriveAlignment = 1;
         c.bMoreUnitFlags = 0x08;
       },
       true, true, 15},
      {"aligned with the switch off", [](_LOGICAL_DRIVE_CONFIG& c) { c.bLogicalDriveAlignment = 1; }, false,
       true, 4},
      {"switch on, not moved", [](_LOGICAL_DRIVE_CONFIG& c) { c.bLogicalDriveAlignment = 1; }, true, false,
       4},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    config = _LOGICAL_DRIVE_CONFIG{};
    // Nonzero presets tell the fields apart: the minor version must stay 7, while the GUI major
    // version must be reset from 9 to 0.
    config.bConfigModMinorVer = 7;
    config.bGUIMajorVer = 9;
    entry.set(config);
    // Set for every row, because the switch is not part of the block and would carry over from the
    // row before.
    SetCapabilityMaskSwitch("ATTR_NAME_CAPABILITY_MASK_LD_ALIGNMENT",
                            entry.alignmentSwitch ? "ATTR_VALUE_CAPABILITY_MASK_LD_ALIGNMENT_ENABLE"
                                                  : "ATTR_VALUE_CAPABILITY_MASK_LD_ALIGNMENT_DISABLE");
    StampConfigurationVersion(controller, block, entry.aligned);
    EXPECT_EQ(entry.version, config.bConfigModMajorVer);
    EXPECT_EQ(7, config.bConfigModMinorVer);
    EXPECT_EQ(0, config.bGUIMajorVer);
    EXPECT_EQ(0, config.bGUIMinorVer);
    EXPECT_EQ(8, config.bGUIOptions);
  }
  // Puts the switch back for later tests. The loop uses only EXPECT checks, since a failed ASSERT
  // would leave the test before this line.
  SetCapabilityMaskSwitch("ATTR_NAME_CAPABILITY_MASK_LD_ALIGNMENT",
                          "ATTR_VALUE_CAPABILITY_MASK_LD_ALIGNMENT_DISABLE");
}

// All ones in the 32-bit field means "look in the extended field", but only on a controller with
// the support attribute. There an offset of exactly 0xFFFFFFFF must go to the extended field too,
// or it would be taken for the marker. Without support it is a plain value, and 0x100000000 is
// refused with both fields unchanged.
TEST_F(ConfigurationBlocks, DataOffsetsWithAndWithoutSupportBeyond2TiB) {
  DevicePtr root = MakeRoot();
  DevicePtr small = Attach(root, new FakeArrayController(memory, "SMALL"));
  DevicePtr big = Attach(root, new FakeArrayController(memory, "BIG"));
  big->SetPrivateAttribute(Core::PrivateAttribute(
      "ATTR_NAME_GREATER_THAN_2TIB_PHYSICAL_DRIVES_SUPPORTED",
      Common::Any(Common::string("ATTR_VALUE_GREATER_THAN_2TIB_PHYSICAL_DRIVES_SUPPORTED_TRUE"))));
  // The attribute sits on the controller while the tests pass this array, so the support must be
  // found through the parent.
  DevicePtr bigArray = Attach(big, NewArray(0, {1}));
  const struct {
    const char* name;
    bool support;
    uint64_t offset;
    bool written;
    uint32_t low;
    uint64_t extended;
  } cases[] = {
      {"small offset", false, 2048, true, 2048, 77},
      {"all ones without support", false, 0xFFFFFFFFull, true, 0xFFFFFFFFu, 77},
      {"too large without support", false, 0x100000000ull, false, 1, 77},
      {"too large with support", true, 0x100000000ull, true, 0xFFFFFFFFu, 0x100000000ull},
      {"all ones with support", true, 0xFFFFFFFFull, true, 0xFFFFFFFFu, 0xFFFFFFFFull},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    config = _LOGICAL_DRIVE_CONFIG{};
    config.dwDataOffset = 1;
    config.qwExtendedOffsetToData = 77;
    EXPECT_EQ(entry.written, SetDataOffset(entry.support ? bigArray : small, block, entry.offset));
    EXPECT_EQ(entry.low, +config.dwDataOffset);
    EXPECT_EQ(entry.extended, +config.qwExtendedOffsetToData);
  }

  config = _LOGICAL_DRIVE_CONFIG{};
  config.dwDataOffset = 0xFFFFFFFFu;
  config.dwBlocksPerDrive = 0xFFFFFFFFu;
  config.qwExtendedOffsetToData = 5ull << 32;
  config.qwExtendedBlocksPerDrive = 6ull << 32;
  uint64_t offset = 0;
  uint64_t blocks = 0;
  // The same block is read in two ways: here the marker leads to the extended values, while the
  // controller without support below returns the all-ones fields as they are.
  GetDataOffsetAndBlocksPerDrive(big, block, offset, blocks);
  EXPECT_EQ(5ull << 32, offset);
  EXPECT_EQ(6ull << 32, blocks);
  GetDataOffsetAndBlocksPerDrive(small, block, offset, blocks);
  EXPECT_EQ(0xFFFFFFFFull, offset);
  EXPECT_EQ(0xFFFFFFFFull, blocks);
}

// The controller's own limits come first: of 128 and 256 the larger is used. When both are zero
// the family name decides, giving 512 for an unlisted family and the caller's default of 16 for a
// listed one.
TEST_F(ConfigurationBlocks, ParityStripSizeFromTheControllerOrItsFamily) {
  const struct {
    const char* name;
    uint16_t raid45, raid6;
    const char* family;
    uint16_t result;
  } cases[] = {
      {"larger of the two", 128, 256, "ATTR_VALUE_CONTROLLER_NAME_KESTREL", 256},
      {"unlisted family", 0, 0, "ATTR_VALUE_CONTROLLER_NAME_OTHER", 512},
      {"listed family keeps the default", 0, 0, "ATTR_VALUE_CONTROLLER_NAME_QUORN", 16},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    // A fresh memory for each row makes the count of one 0x11 command below belong to that row
    // alone. It is declared before the devices that use it, so it outlives them.
    ControllerMemory local;
    local.identify.wMaximumRAID45StripeSize = entry.raid45;
    local.identify.wMaximumRAID6StripeSize = entry.raid6;
    DevicePtr root = MakeRoot();
    DevicePtr system = Attach(root, new FakeStorageSystem(local, "BOX"));
    DevicePtr controller = Attach(system, new FakeArrayController(local, "K"));
    SetText(controller, "ATTR_NAME_CONTROLLER_NAME", entry.family);
    DevicePtr array = Attach(controller, NewArray(0, {1}));
    EXPECT_EQ(entry.result, GetMaximumParityStripeSize(array, 16));
    ASSERT_EQ(1u, local.Of(0x11).size());
  }
  // Without a controller above the device there is nothing to ask, and the caller's default comes
  // back.
  EXPECT_EQ(16, GetMaximumParityStripeSize(MakeRoot(), 16));
}

}  // namespace
