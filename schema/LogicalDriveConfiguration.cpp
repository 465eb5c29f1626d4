/*
 * Works on the configuration data of logical drives: it turns status, RAID and mapping codes into
 * attribute value texts, and works out sizes, time stamps, version numbers and data offsets. Both
 * sides meet in NeedsExtendedConfigurationFields, which goes from fault tolerance code to level
 * name to data drive count to blocks per drive, and whose answer helps StampConfigurationVersion
 * pick a version. Offsets too large for 32 bits follow one convention, shared by SetDataOffset and
 * GetDataOffsetAndBlocksPerDrive: the largest 32-bit value points to a 64-bit field, provided the
 * controller supports it.
 */
#include "schema/LogicalDriveConfiguration.h"

#include <ctime>

#include "commands/CommandTypes.h"
#include "commands/ControllerDriveMaps.h"
#include "core/DeviceFinder.h"
#include "core/DeviceLookup.h"
#include "platform/Clock.h"
#include "schema/TypeNames.h"

namespace {

// Largest value a 32-bit block field can hold, and also the marker that sends a reader to the
// matching 64-bit field.
constexpr uint64_t k32BitMax = 0xFFFFFFFFull;
constexpr uint64_t kLargestGeometry32 = 534765600ull;   // 65535 x 255 x 32
constexpr uint64_t kLargestGeometry63 = 1052819775ull;  // 65535 x 255 x 63

// Families that report no parity strip size and keep the caller's.
const char* const kOwnStripSizeFamilies[] = {
    "ATTR_VALUE_CONTROLLER_NAME_DUNMORE", "ATTR_VALUE_CONTROLLER_NAME_QUORN",
    "ATTR_VALUE_CONTROLLER_NAME_QUARRIM", "ATTR_VALUE_CONTROLLER_NAME_UMBRELL",
    "ATTR_VALUE_CONTROLLER_NAME_SKELLAN", "ATTR_VALUE_CONTROLLER_NAME_ORVANE",
    "ATTR_VALUE_CONTROLLER_NAME_DRAVIN",  "ATTR_VALUE_CONTROLLER_NAME_MARLOWEN",
    "ATTR_VALUE_CONTROLLER_NAME_VETHRA",  "ATTR_VALUE_CONTROLLER_NAME_BRAMBLE_CL",
    "ATTR_VALUE_CONTROLLER_NAME_KESTREL", "ATTR_VALUE_CONTROLLER_NAME_BRAMBLE_EL",
};

struct tm LocalTimeNow() {
  const time_t now = static_cast<time_t>(Platform::GetClock().WallSeconds());
  struct tm fields = {};
  // The reentrant form fills the caller's own struct, so no static buffer is shared between
  // threads.
  localtime_r(&now, &fields);
  return fields;
}

// The first array controller at or below the device's controlling device.
Common::shared_ptr<Core::Device> ControllerBelowControllingDevice(Common::shared_ptr<Core::Device> device) {
  Common::shared_ptr<Core::Device> controlling = FindControllingDevice(device);
  // Without a controlling device there is nowhere to start the search; the null goes back and the
  // callers test for it.
  if (controlling.Get() == nullptr) {
    return controlling;
  }
  Core::DeviceFinder finder(controlling);
  finder.AddAttribute(Core::Attribute(Schema::ATTR_NAME_TYPE, Schema::ATTR_VALUE_TYPE_ARRAY_CONTROLLER));
  return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
}

// Finding no controller counts as no support, so offsets then keep to the 32-bit rules.
bool SupportsBeyond2TiB(Common::shared_ptr<Core::Device> device) {
  Common::shared_ptr<Core::Device> controller = ControllerBelowControllingDevice(device);
  return controller.Get() != nullptr &&
         controller->HasPrivateAttributeValue("ATTR_NAME_GREATER_THAN_2TIB_PHYSICAL_DRIVES_SUPPORTED",
                                              "ATTR_VALUE_GREATER_THAN_2TIB_PHYSICAL_DRIVES_SUPPORTED_TRUE");
}

// N comes from the array's type, so the bound follows the table when entries are added. Null
// entries are gaps: distribution mode 8 hits one and mode 11 lies past the end, and both give the
// fallback.
template <size_t N>
Common::string NameAt(const char* const (&names)[N], size_t code, const char* fallback) {
  return code < N && names[code] != nullptr ? names[code] : fallback;
}

}  // namespace

// Levels that share a fault tolerance code are told apart by a second value. Under code 2 a
// two-drive mirror gives up 1 drive and is RAID 1, while four drives give up 2 and are RAID 10.
// Under code 6 three drives give up 2 and six give up 4, hence the limit of 2. Under codes 3 and 5
// the distribution mode decides.
Common::string RaidLevelName(uint8_t faultTolerance, uint8_t distributionMode, uint16_t drivesConsumed) {
  switch (faultTolerance) {
    case 0:
      return "ATTR_VALUE_RAID_0";
    case 1:
      return "ATTR_VALUE_RAID_4";
    case 2:
      return drivesConsumed == 1 ? "ATTR_VALUE_RAID_1" : "ATTR_VALUE_RAID_10";
    case 3:
      return distributionMode == 2 ? "ATTR_VALUE_RAID_5" : "ATTR_VALUE_RAID_50";
    case 4:
      return "ATTR_VALUE_RAID_51";
    case 5:
      return distributionMode == 2 ? "ATTR_VALUE_RAID_6" : "ATTR_VALUE_RAID_60";
    case 6:
      if (distributionMode != 2) {
        return "";
      }
      return drivesConsumed <= 2 ? "ATTR_VALUE_RAID_1TMZ" : "ATTR_VALUE_RAID_10TMZ";
    default:
      return "";
  }
}

// The result says whether the drive count fits the level, and dataDrives is meaningful only when
// it does. RAID 50 and 60 leave it alone on failure, the other known levels write it before the
// check, and an unknown level does not touch it.
bool ComputeDataDriveCount(const Common::string& raidLevel, uint16_t drives, uint8_t parityGroups,
                           uint16_t& dataDrives) {
  const unsigned n = drives;
  const unsigned g = parityGroups;
  auto set = [&dataDrives](unsigned value) { dataDrives = static_cast<uint16_t>(value); };
  if (raidLevel == "ATTR_VALUE_RAID_61") {
    set(n / 2 - 2);
    return n >= 8 && n % 2 == 0;
  }
  if (raidLevel == "ATTR_VALUE_RAID_60") {
    // g >= 2 is tested before n % g, so zero parity groups never reach the division. Twelve drives
    // in 2 groups have 6 per group and leave 12 - 2 * 2 = 8 for data; in 4 groups they have only 3
    // each and fail.
    const bool valid = n >= 8 && g >= 2 && n % g == 0 && n / g >= 4;
    if (valid) {
      set(n - 2 * g);
    }
    return valid;
  }
  if (raidLevel == "ATTR_VALUE_RAID_6") {
    set(n - 2);
    return n >= 4;
  }
  if (raidLevel == "ATTR_VALUE_RAID_51") {
    set(n / 2 - 1);
    return n >= 6 && n % 2 == 0;
  }
  if (raidLevel == "ATTR_VALUE_RAID_50") {
    // Each group gives up one drive here: 9 drives in 3 groups leave 6 for data.
    const bool valid = n >= 6 && g >= 2 && n % g == 0 && n / g >= 3;
    if (valid) {
      set(n - g);
    }
    return valid;
  }
  if (raidLevel == "ATTR_VALUE_RAID_5" || raidLevel == "ATTR_VALUE_RAID_4") {
    set(n - 1);
    return n >= 3;
  }
  if (raidLevel == "ATTR_VALUE_RAID_10") {
    set(n / 2);
    return n >= 4 && n % 2 == 0;
  }
  if (raidLevel == "ATTR_VALUE_RAID_10TMZ") {
    set(n / 3);
    return n >= 6 && n % 3 == 0;
  }
  if (raidLevel == "ATTR_VALUE_RAID_1") {
    set(n / 2);
    return n == 2;
  }
  if (raidLevel == "ATTR_VALUE_RAID_1TMZ") {
    set(n / 3);
    return n == 3;
  }
  if (raidLevel == "ATTR_VALUE_RAID_0") {
    set(n);
    return n >= 1;
  }
  return false;
}

Common::string LogicalDriveStatusName(const _LOGICAL_DRIVE_STATUS& status) {
  // The position in the table is the status code, so entries must keep their places; the two
  // unknown entries at 16 and 17 hold the later ones in line.
  const char* const names[] = {
      "ATTR_VALUE_STATUS_OK",
      "ATTR_VALUE_STATUS_FAILED",
      "ATTR_VALUE_STATUS_NOT_CONFIGURED",
      "ATTR_VALUE_STATUS_INTERIM_RECOVERY",
      "ATTR_VALUE_STATUS_READY_FOR_RECOVERY",
      "ATTR_VALUE_STATUS_RECOVERING",
      "ATTR_VALUE_STATUS_WRONG_DRIVE_REPLACED",
      "ATTR_VALUE_STATUS_DRIVE_IMPROPERLY_CONNECTED",
      "ATTR_VALUE_STATUS_HARDWARE_IS_OVERHEATING",
      "ATTR_VALUE_STATUS_HARDWARE_HAS_OVERHEATED",
      "ATTR_VALUE_STATUS_EXPANDING",
      "ATTR_VALUE_STATUS_NOT_YET_AVAILABLE",
      "ATTR_VALUE_STATUS_QUEUED_FOR_EXPANSION",
      "ATTR_VALUE_STATUS_DISABLED_FROM_SCSI_ID_CONFLICT",
      "ATTR_VALUE_STATUS_EJECTED",
      "ATTR_VALUE_STATUS_ERASE_IN_PROGRESS",
      "ATTR_VALUE_STATUS_UNKNOWN",
      "ATTR_VALUE_STATUS_UNKNOWN",
      "ATTR_VALUE_STATUS_RPI_IN_PROGRESS",
      "ATTR_VALUE_STATUS_RPI_QUEUED",
      "ATTR_VALUE_STATUS_ENCRYPTED_VOLUME_WITHOUT_KEY",
      "ATTR_VALUE_STATUS_PLAINTEXT_VOLUME_REJECTED_IN_ENCRYPTING_MODE",
      "ATTR_VALUE_STATUS_ENCRYPTION_MIGRATION",
      "ATTR_VALUE_STATUS_ENCRYPTED_VOLUME_REKEYING",
      "ATTR_VALUE_STATUS_ENCRYPTED_VOLUME_ENCRYPTION_OFF",
  };
  const uint8_t code = status.bUnitStatus;
  // The flag counts only on top of status 0, so a failed drive is still reported as failed when
  // the flag is set.
  if (code == 0 && (status.bUnitFlags & 0x80) != 0) {
    return "ATTR_VALUE_STATUS_ERASE_IN_PROGRESS";
  }
  return NameAt(names, code, "ATTR_VALUE_STATUS_UNKNOWN");
}

namespace {

const char kEraseInProgress[] = "ATTR_VALUE_STATUS_ERASE_IN_PROGRESS";
// Erase status -> the status of a drive whose erase has ended.
const char* const kEndedErases[][2] = {
    {"ATTR_VALUE_ERASE_STATUS_COMPLETED", "ATTR_VALUE_STATUS_ERASE_COMPLETED"},
    {"ATTR_VALUE_ERASE_STATUS_FAILED", "ATTR_VALUE_STATUS_ERASE_FAILED"},
    {"ATTR_VALUE_ERASE_STATUS_ABORTED", "ATTR_VALUE_STATUS_ERASE_ABORTED"},
};

}  // namespace

// The erase status refines only a drive status of erase in progress: with a completed erase it
// becomes erase completed, and with an erase status outside the table it stays in progress. Other
// drive statuses pass through unchanged, even when the erase status tells of a failure.
Common::string DriveEraseStatusName(const Common::string& status, const Common::string& eraseStatus) {
  if (status != kEraseInProgress) return status;
  for (const auto& row : kEndedErases) {
    if (eraseStatus == row[0]) return row[1];
  }
  return status;
}

// Recognizes a status both before and after DriveEraseStatusName has refined it, which is why it
// searches the second column.
bool IsDriveEraseStatus(const Common::string& status) {
  if (status == kEraseInProgress) return true;
  for (const auto& row : kEndedErases) {
    if (status == row[1]) return true;
  }
  return false;
}

Common::string DataDistributionModeName(uint8_t code) {
  const char* const names[] = {
      "ATTR_VALUE_DATA_DISTRIBUTION_MODE_OS_MAPPING",
      "ATTR_VALUE_DATA_DISTRIBUTION_MODE_DIRECT_MAPPING",
      "ATTR_VALUE_DATA_DISTRIBUTION_MODE_MULTIPLE_BLOCK_INTERLEAVE_MAPPING",
      "ATTR_VALUE_DATA_DISTRIBUTION_MODE_BLOCK_INTERLEAVE_MAPPING",
      "ATTR_VALUE_DATA_DISTRIBUTION_MODE_DUAL_PARITY_BLOCK_INTERLEAVE_MAPPING",
      "ATTR_VALUE_DATA_DISTRIBUTION_MODE_DUAL_PARITY_MULTI_BLOCK_INTERLEAVE_MAPPING",
      "ATTR_VALUE_DATA_DISTRIBUTION_MODE_MIXED_DRIVE_CAPACITY_MAPPING",
      "ATTR_VALUE_DATA_DISTRIBUTION_MODE_MULTIPLE_PARITY_GROUP_MAPPING",
      nullptr,
      nullptr,
      "ATTR_VALUE_DATA_DISTRIBUTION_MODE_DUAL_PARITY_GROUP_INTERLEAVE_MAPPING",
  };
  return NameAt(names, code, "ATTR_VALUE_DATA_DISTRIBUTION_MODE_UNKNOWN");
}

Common::string ExpandFailureReasonName(uint8_t code) {
  if (code == 0) {
    return "ATTR_VALUE_EXPAND_FAILURE_REASON_SUCCESS";
  }
  const char* const names[] = {
      "ATTR_VALUE_EXPAND_FAILURE_REASON_CACHE_BOARD_MISSING",
      "ATTR_VALUE_EXPAND_FAILURE_REASON_PROGRESS_DATA_INVALID",
      "ATTR_VALUE_EXPAND_FAILURE_REASON_FATAL_ERROR",
      "ATTR_VALUE_EXPAND_FAILURE_REASON_SET_CONFIG_ISSUED",
      "ATTR_VALUE_EXPAND_FAILURE_REASON_FATAL_CACHE_ERROR",
  };
  // Code 0x81 is index 0, so 0x83 gives index 2, the fatal error, and 0x86 runs past the table to
  // the fallback. Codes 1 to 0x80 are sorted out before the subtraction could wrap.
  return code >= 0x81 ? NameAt(names, code - 0x81u, "ATTR_VALUE_EXPAND_FAILURE_REASON_ANY")
                      : Common::string("ATTR_VALUE_EXPAND_FAILURE_REASON_ANY");
}

Common::string TransformationCapabilityStatusName(uint8_t code) {
  const char* const names[] = {
      "ATTR_VALUE_TRANSFORMATION_CAPABILITY_STATUS_OK",
      "ATTR_VALUE_TRANSFORMATION_CAPABILITY_STATUS_DRIVE_NOT_CONFIGURED",
      "ATTR_VALUE_TRANSFORMATION_CAPABILITY_STATUS_DRIVE_FAILED",
      "ATTR_VALUE_TRANSFORMATION_CAPABILITY_STATUS_NO_RESERVED_SECTORS",
  };
  // Codes above 3 read as OK too; this table has no separate unknown name.
  return NameAt(names, code, "ATTR_VALUE_TRANSFORMATION_CAPABILITY_STATUS_OK");
}

// Packs the local date and time into 32 bits and then overwrites the top four bits with 0xA. Those
// four held the upper part of the years since 1980, so only the low three bits of the year survive
// and values can recur after eight years. Two calls within the same second give the same
// signature.
uint32_t MakeConfigurationSignature() {
  const struct tm now = LocalTimeNow();
  const uint16_t date =
      static_cast<uint16_t>(((now.tm_year - 80) << 9) + ((now.tm_mon & 0xF) << 5) + (now.tm_mday & 0x1F));
  const uint16_t time =
      static_cast<uint16_t>((now.tm_hour << 11) + ((now.tm_min & 0x3F) << 5) + (now.tm_sec & 0x1F));
  uint32_t value = (static_cast<uint32_t>(date) << 16) + time;
  value += 1;
  return (value & 0x0FFFFFFFu) | 0xA0000000u;
}

uint32_t MakePackedTimestamp() {
  const struct tm now = LocalTimeNow();
  // Year, month, day, hour and minute take 12, 4, 5, 5 and 6 bits from the top down, so comparing
  // two stamps as unsigned numbers orders them by local time, to the minute. Months count from 1
  // here but from 0 in MakeConfigurationSignature.
  return (static_cast<uint32_t>((now.tm_year + 1900) & 0xFFF) << 20) |
         (static_cast<uint32_t>((now.tm_mon + 1) & 0xF) << 16) |
         (static_cast<uint32_t>(now.tm_mday & 0x1F) << 11) |
         (static_cast<uint32_t>(now.tm_hour & 0x1F) << 6) | static_cast<uint32_t>(now.tm_min & 0x3F);
}

uint16_t GetMaximumParityStripeSize(Common::shared_ptr<Core::Device> device, uint16_t fallback) {
  Common::shared_ptr<Core::Device> controller = ControllerBelowControllingDevice(device);
  BMICDevice* transport = dynamic_cast<BMICDevice*>(controller.Get());
  // The cast gives null both for a missing controller and for one without the BMIC interface, so
  // past this test controller can be dereferenced.
  if (transport == nullptr) {
    return fallback;
  }
  SenseControllerCommand<IdentifyControllerTrait> identify(0, 0);
  identify.Perform(*transport);
  const _IDENTIFY_CONTROLLER& block = *identify.Data();
  const uint16_t raid45 = block.wMaximumRAID45StripeSize;
  const uint16_t raid6 = block.wMaximumRAID6StripeSize;
  const uint16_t largest = raid45 > raid6 ? raid45 : raid6;
  // The larger reported size wins. Only when both are zero does the family name decide between the
  // caller's value and 512.
  if (largest != 0) {
    return largest;
  }
  const Common::string name = controller->GetValueString("ATTR_NAME_CONTROLLER_NAME");
  for (const char* family : kOwnStripSizeFamilies) {
    if (name == family) {
      return fallback;
    }
  }
  return 512;
}

// Turns a raw block count over all drives into usable logical drive blocks. Each drive's share is
// split into whole strips and a remainder; the strips count once per data drive, the remainder
// only once. With 1000000 blocks, 4 drives, 3 of them for data, and strips of 128, the share is
// 250000 with remainder 16, which gives 16 + 3 * 249984 = 749968.
void RoundLogicalDriveBlocks(bool largeLogicalDrives, bool capMode, bool capAt2Power31,
                             uint64_t requestedBlocks, uint8_t sectorsPerTrack, uint16_t stripSize,
                             uint16_t drives, uint16_t dataDrives, uint64_t& result, bool clampToGeometry) {
  // Both values are divisors below, so a zero in either ends with a size of 0.
  if (drives == 0 || stripSize == 0) {
    result = 0;
    return;
  }
  const uint64_t perDrive = requestedBlocks / drives;
  const uint64_t partial = perDrive % stripSize;
  result = partial + static_cast<uint64_t>(dataDrives) * (perDrive - partial);
  const uint64_t sectors = sectorsPerTrack;
  // Rounds down to whole cylinders of 255 heads, for 32 or 63 sectors and sizes below the matching
  // geometry limit. At 32 sectors a cylinder is 8160 blocks, so 749968 becomes 91 * 8160 = 742560.
  if ((sectors == 32 && result < kLargestGeometry32) || (sectors == 63 && result < kLargestGeometry63)) {
    result = result / (sectors * 255) * 255 * sectors;
  }
  if (!largeLogicalDrives) {
    if (result > k32BitMax) {
      result = k32BitMax;
    }
    // Without capMode the geometry limit holds for whatever sector count is given. With it, the
    // size may go up to the 32-bit limit unless clampToGeometry is set, and then only 32 and 63
    // sectors have a limit.
    if (!capMode) {
      const uint64_t geometry = sectors * 65535 * 255;
      if (result > geometry) {
        result = geometry;
      }
    } else if (clampToGeometry) {
      if (sectors == 32 && result > kLargestGeometry32) {
        result = kLargestGeometry32;
      } else if (sectors == 63 && result > kLargestGeometry63) {
        result = kLargestGeometry63;
      }
    }
  }
  // Stands apart from the block above, so it also caps controllers that support large logical
  // drives.
  if (capAt2Power31 && result > 0x80000000ull) {
    result = 0x80000000ull;
  }
}

void BuildDriveParameterTable(_DRIVE_PARAM_TABLE& table, uint8_t heads, uint8_t sectorsPerTrack,
                              uint16_t cylinders) {
  table.wMaxCylinders = cylinders;
  table.bMaxHeads = heads;
  table.bSectorsPerTrack = sectorsPerTrack;
  table.wLandingZone = cylinders;
  table.bDriveControl = heads > 8 ? 8 : 0;
  table.wPreCompCylinder = 0xFFFF;
  // The sum runs over the first 15 bytes, so the fields above must be set before it. Bytes in that
  // range that are not set here count with the values the caller left in them.
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&table);
  uint8_t sum = 0;
  for (size_t i = 0; i < 15; ++i) {
    sum = static_cast<uint8_t>(sum + bytes[i]);
  }
  // Makes the sum and the checksum add up to 0 modulo 256: a sum of 0x30 gives 0xD0, and a sum of
  // 0 gives 0x100, cut to 0.
  table.bChecksum = static_cast<uint8_t>(0x100 - sum);
}

bool NeedsExtendedConfigurationFields(BMICDevice& controller,
                                      const Common::copy_ptr<_LOGICAL_DRIVE_CONFIG>& block) {
  const _LOGICAL_DRIVE_CONFIG& config = *block.Get();
  const DataDriveMap drives(controller, block);
  const uint16_t driveCount = static_cast<uint16_t>(drives.Count());
  const Common::string raidLevel =
      RaidLevelName(static_cast<uint8_t>(config.wFaultToleranceMode & 0xFF), config.bDataDistributionMode,
                    config.wDrivesConsumedForFaultTolerance);
  // Stays 0 when the level name is not known, which the test for zero divisors below then catches.
  uint16_t dataDrives = 0;
  ComputeDataDriveCount(raidLevel, driveCount, config.bNumberOfParityGroups, dataDrives);
  const uint64_t strip = config.wDistribution;
  if (dataDrives == 0 || strip == 0) {
    return false;
  }
  const _DRIVE_PARAM_TABLE& table = config.logicalDriveParamTable;
  // A cylinder count of 65535 means that the geometry does not give the size and the 64-bit field
  // does. The cast on the head count makes the whole product 64-bit.
  const uint64_t size = table.wMaxCylinders == 65535 ? config.qwBigBlocksInLogicalDrive
                                                     : static_cast<uint64_t>(table.bMaxHeads) *
                                                           table.bSectorsPerTrack * table.wMaxCylinders;
  uint64_t perDrive;
  // When the whole strips do not spread evenly over the data drives, the share is rounded up to a
  // full strip: size 1000, strip 128 and 3 data drives give 7 strips and a share of 128 * 3 = 384.
  // When they do, the leftover blocks are added: size 1200 gives 9 strips and 128 * 3 + 48 = 432.
  if ((size / strip) % dataDrives != 0) {
    perDrive = strip * (size / (strip * dataDrives) + 1);
  } else {
    perDrive = strip * (size / (strip * dataDrives)) + size % strip;
  }
  return config.qwExtendedOffsetToData > k32BitMax || perDrive > k32BitMax;
}

void StampConfigurationVersion(BMICDevice& controller, Common::copy_ptr<_LOGICAL_DRIVE_CONFIG>& block,
                               bool aligned) {
  _LOGICAL_DRIVE_CONFIG& config = *block.Get();
  config.bGUIMajorVer = 0;
  config.bGUIMinorVer = 0;
  config.bGUIOptions = 8;
  config.bConfigModMajorVer = 4;
  const uint64_t size = config.qwBigBlocksInLogicalDrive;
  const _DRIVE_PARAM_TABLE& table = config.logicalDriveParamTable;
  // The tests run from the highest version down and the first match wins, so a block that needs
  // several features gets the version of the highest one. An aligned drive larger than the 32-bit
  // limit gets 15, not 9. The order must therefore be kept when a version is added. The starting
  // value 4 remains only for a block of size 0 that meets none of the tests.
  uint8_t version = 4;
  if (GetCapabilityMaskLDAlignment() && aligned && config.bLogicalDriveAlignment != 0) {
    version = 15;
  } else if ((config.bMoreUnitFlags & 0x08) != 0) {
    version = 14;
  } else if ((config.bLogicalDriveProperty & 0x04) != 0 || (config.bMoreUnitFlags & 0x01) != 0) {
    version = 13;
  } else if ((config.bLogicalDriveProperty & 0x02) != 0 || (config.bFastParityInitialization & 0x01) != 0) {
    version = 11;
  } else if (NeedsExtendedConfigurationFields(controller, block)) {
    // Reached only when the flag tests above have failed, as it has to build a drive map and work
    // out the share per drive.
    version = 10;
  } else if (size > k32BitMax) {
    version = 9;
  } else if (table.bSectorsPerTrack == 32 && table.wMaxCylinders == 65535 && size != 0) {
    version = 8;
  } else if (SpareDriveMap(controller, block).Count() > 1) {
    version = 7;
  } else if (size != 0) {
    version = 5;
  }
  config.bConfigModMajorVer = version;
}

// Stores the offset where GetDataOffsetAndBlocksPerDrive will look for it. On failure, for an
// offset beyond 32 bits without controller support, the block is left unchanged.
bool SetDataOffset(Common::shared_ptr<Core::Device> device, Common::copy_ptr<_LOGICAL_DRIVE_CONFIG>& block,
                   uint64_t offset) {
  _LOGICAL_DRIVE_CONFIG& config = *block.Get();
  if (offset < k32BitMax) {
    config.dwDataOffset = static_cast<uint32_t>(offset);
    return true;
  }
  // Has to come before the test for equality: on such a controller the reader takes 0xFFFFFFFF as
  // a pointer to the 64-bit field, so even an offset of exactly that value must be written there
  // as well.
  if (SupportsBeyond2TiB(device)) {
    config.dwDataOffset = 0xFFFFFFFFu;
    config.qwExtendedOffsetToData = offset;
    return true;
  }
  if (offset == k32BitMax) {
    config.dwDataOffset = 0xFFFFFFFFu;
    return true;
  }
  return false;
}

void GetDataOffsetAndBlocksPerDrive(Common::shared_ptr<Core::Device> device,
                                    const Common::copy_ptr<_LOGICAL_DRIVE_CONFIG>& block, uint64_t& offset,
                                    uint64_t& blocksPerDrive) {
  const _LOGICAL_DRIVE_CONFIG& config = *block.Get();
  offset = config.dwDataOffset;
  blocksPerDrive = config.dwBlocksPerDrive;
  // Without the support the marker is not special, and 0xFFFFFFFF is returned as the plain number.
  // With it, offset and blocks per drive are resolved separately, so one can come from its 32-bit
  // field and the other from its 64-bit field.
  if (SupportsBeyond2TiB(device)) {
    if (offset == k32BitMax) {
      offset = config.qwExtendedOffsetToData;
    }
    if (blocksPerDrive == k32BitMax) {
      blocksPerDrive = config.qwExtendedBlocksPerDrive;
    }
  }
}
