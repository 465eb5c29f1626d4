// The value-name functions of the device classes, as tables of codes: the
// listed rows, the gaps and the defaults.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "schema/Array.h"
#include "schema/ArrayController.h"
#include "schema/PhysicalDrive.h"
#include "schema/SEP.h"

namespace {

// One row of a value-name table. Both tests build a local array of these and walk it with the same
// loop, so covering another code takes a new row and no new assertion.
struct NameCase {
  // Label streamed into the failure message to tell which row broke. It selects nothing, so a
  // wrong label misleads the reader without changing the result.
  const char* function;
  // Takes no arguments because the codes are bound when the row is written. That lets functions of
  // one, two or three parameters share a table, and the call runs in the loop, not while the array
  // is built.
  std::function<Common::string()> call;
  const char* expected;
};

// Builds a drive status with the three fields the interface rows vary: type, speed and extra
// flags. It writes through Get() straight away, so it relies on a default-made copy_ptr already
// holding a record.
Common::copy_ptr<_PHYSICAL_DRIVE_STATUS> Status(uint8_t deviceType, uint32_t rpm, uint16_t extraFlags) {
  Common::copy_ptr<_PHYSICAL_DRIVE_STATUS> status;
  status.Get()->bDeviceType = deviceType;
  status.Get()->dwRPM = rpm;
  status.Get()->wExtraDeviceFlags = extraFlags;
  return status;
}

// Binds a one-byte code to a function that takes just that code. The deduced type turns a function
// name into a pointer, and both values are captured by copy, so the closure stays valid after With
// returns. Functions with more parameters, or ones that need a status record, are wrapped in a
// lambda in the table instead.
template <class F>
std::function<Common::string()> With(F function, uint8_t code) {
  return [function, code] { return function(code); };
}

// Probes the edges of each table, not every code. The cache disable rows check 13 as a listed
// code, 14 and 15 as a gap, 16 and 31 as listed again and 32 as past the end. The answer for an
// unlisted code differs by function: path selection 5 gives an UNKNOWN name, while transfer modes
// 2 and 11 give the same automatic detection name as mode 0.
TEST(ValueNames, ControllerCodes) {
  // Priorities depend on more than one argument. With a first argument of 0, expand priority is
  // medium for both 0 and 200; with 1, the value decides: 0 is low, 117 medium and 118 high.
  // Surface analysis is idle when either of its first two arguments is 0, even with 118 as the
  // third. Otherwise 118, 64, 1 and 0 have names of their own, and 2 falls back to idle.
  const NameCase cases[] = {
      {"cache disable 0", [] { return CacheDisableCodeName(0); },
       "ATTR_VALUE_CACHE_DISABLE_CODE_TEMPORARY_DISABLE_CONFIG_SIGNATURE_MISMATCH"},
      {"cache disable 13", [] { return CacheDisableCodeName(13); },
       "ATTR_VALUE_CACHE_DISABLE_CODE_TEMPORARY_DISABLE_LUMERAL_FLASH_MEMORY_ERASING"},
      {"cache disable 14", [] { return CacheDisableCodeName(14); }, "ATTR_VALUE_CACHE_DISABLE_CODE_UNKNOWN"},
      {"cache disable 15", [] { return CacheDisableCodeName(15); }, "ATTR_VALUE_CACHE_DISABLE_CODE_UNKNOWN"},
      {"cache disable 16", [] { return CacheDisableCodeName(16); },
       "ATTR_VALUE_CACHE_DISABLE_CODE_PERMANENT_DISABLE_MIRROR_COMPARE_TEST_FAILURE"},
      {"cache disable 31", [] { return CacheDisableCodeName(31); },
       "ATTR_VALUE_CACHE_DISABLE_CODE_PERMANENT_DISABLE_INCOMPATIBLE_CACHE_MODULE"},
      {"cache disable 32", [] { return CacheDisableCodeName(32); }, "ATTR_VALUE_CACHE_DISABLE_CODE_UNKNOWN"},
      {"path selection 4", [] { return DevicePathSelectionMethodName(4); },
       "ATTR_VALUE_DEVICE_PATH_SELECTION_METHOD_ACTIVE_ACTIVE_LOAD_BALANCED"},
      {"path selection 5", [] { return DevicePathSelectionMethodName(5); },
       "ATTR_VALUE_DEVICE_PATH_SELECTION_METHOD_UNKNOWN"},
      {"expand off, 0", [] { return ExpandPriorityName(0, 0); }, "ATTR_VALUE_EXPAND_PRIORITY_MEDIUM"},
      {"expand off, 200", [] { return ExpandPriorityName(0, 200); }, "ATTR_VALUE_EXPAND_PRIORITY_MEDIUM"},
      {"expand on, 0", [] { return ExpandPriorityName(1, 0); }, "ATTR_VALUE_EXPAND_PRIORITY_LOW"},
      {"expand on, 117", [] { return ExpandPriorityName(1, 117); }, "ATTR_VALUE_EXPAND_PRIORITY_MEDIUM"},
      {"expand on, 118", [] { return ExpandPriorityName(1, 118); }, "ATTR_VALUE_EXPAND_PRIORITY_HIGH"},
      {"rebuild on, 0", [] { return RebuildPriorityName(2, 0); }, "ATTR_VALUE_REBUILD_PRIORITY_LOW"},
      {"rebuild on, 255", [] { return RebuildPriorityName(2, 255); }, "ATTR_VALUE_REBUILD_PRIORITY_HIGH"},
      {"transfer mode 0", [] { return ForcedTransferModeName(0); },
       "ATTR_VALUE_FORCED_TRANSFER_MODE_AUTOMATIC_DETECTION"},
      {"transfer mode 2", [] { return ForcedTransferModeName(2); },
       "ATTR_VALUE_FORCED_TRANSFER_MODE_AUTOMATIC_DETECTION"},
      {"transfer mode 10", [] { return ForcedTransferModeName(10); },
       "ATTR_VALUE_FORCED_TRANSFER_MODE_ULTRA_320_ENABLE"},
      {"transfer mode 11", [] { return ForcedTransferModeName(11); },
       "ATTR_VALUE_FORCED_TRANSFER_MODE_AUTOMATIC_DETECTION"},
      {"transfer width 1", [] { return ForcedTransferWidthName(1); },
       "ATTR_VALUE_FORCED_TRANSFER_WIDTH_NARROW"},
      {"transfer width 2", [] { return ForcedTransferWidthName(2); },
       "ATTR_VALUE_FORCED_TRANSFER_WIDTH_AUTOMATIC_DETECTION"},
      {"kelpie 5", [] { return KelpieDriveSupportName(5); },
       "ATTR_VALUE_KELPIE_SUPPORT_UNSUPPORTED_CONFIGURATION_DATA_ON_DRIVE"},
      {"kelpie 6", [] { return KelpieDriveSupportName(6); }, "ATTR_VALUE_KELPIE_SUPPORT_UNKNOWN"},
      {"redundancy 0", [] { return RedundancyFailReasonName(0); }, ""},
      {"redundancy 8", [] { return RedundancyFailReasonName(8); },
       "ATTR_VALUE_REDUNDANCY_STATE_FAIL_DRIVE_DISPARITY"},
      {"redundancy 10", [] { return RedundancyFailReasonName(10); },
       "ATTR_VALUE_REDUNDANCY_STATE_FAIL_EXPANSION_IN_PROGRESS"},
      {"redundancy 11", [] { return RedundancyFailReasonName(11); },
       "ATTR_VALUE_REDUNDANCY_STATE_FAIL_UNKNOWN_REASON"},
      {"surface, no drives", [] { return SurfaceAnalysisPriorityName(0, 5, 118); },
       "ATTR_VALUE_SURFACE_ANALYSIS_PRIORITY_IDLE"},
      {"surface, zero value", [] { return SurfaceAnalysisPriorityName(3, 0, 118); },
       "ATTR_VALUE_SURFACE_ANALYSIS_PRIORITY_IDLE"},
      {"surface 118", [] { return SurfaceAnalysisPriorityName(3, 5, 118); },
       "ATTR_VALUE_SURFACE_ANALYSIS_PRIORITY_HIGH"},
      {"surface 64", [] { return SurfaceAnalysisPriorityName(3, 5, 64); },
       "ATTR_VALUE_SURFACE_ANALYSIS_PRIORITY_MEDIUM"},
      {"surface 1", [] { return SurfaceAnalysisPriorityName(3, 5, 1); },
       "ATTR_VALUE_SURFACE_ANALYSIS_PRIORITY_LOW"},
      {"surface 0", [] { return SurfaceAnalysisPriorityName(3, 5, 0); },
       "ATTR_VALUE_SURFACE_ANALYSIS_PRIORITY_DISABLED"},
      {"surface 2", [] { return SurfaceAnalysisPriorityName(3, 5, 2); },
       "ATTR_VALUE_SURFACE_ANALYSIS_PRIORITY_IDLE"},
  };
  for (const NameCase& entry : cases) {
    // The string returned by the call is a temporary that lives until the comparison ends, so its
    // CStr() pointer must not be kept beyond this statement. Wrapping the expected text in
    // std::string compares characters, not pointers. EXPECT lets the remaining rows run after a
    // mismatch.
    EXPECT_EQ(std::string(entry.expected), entry.call().CStr()) << entry.function;
  }
}

// Covers sparse tables, where a code may be listed far from its neighbours. Interface codes 9 and
// 254 are unknown while 255 has a name, and failure reasons stop at 43, resume by 48 and have a
// separate group from 128 to 131. SEP type 5 and mixing codes 4 and 255 take the name of code 0.
TEST(ValueNames, DriveAndEnclosureCodes) {
  // The drive interface rows combine type, speed and flags. Types 1 and 3 give SATA, and 2 and 4
  // give SAS. A speed of 1 or flag 0x20 is enough alone to select the SSD name: type 2 at 15000
  // with the flag is a SAS SSD, and so is type 4 at speed 1 without it. Type 0 stays parallel even
  // with both marks.
  const NameCase cases[] = {
      {"interface 0", With(InterfaceName, 0), "ATTR_VALUE_INTERFACE_PARALLEL"},
      {"interface 8", With(InterfaceName, 8), "ATTR_VALUE_INTERFACE_SMP"},
      {"interface 9", With(InterfaceName, 9), "ATTR_VALUE_INTERFACE_UNKNOWN"},
      {"interface 254", With(InterfaceName, 254), "ATTR_VALUE_INTERFACE_UNKNOWN"},
      {"interface 255", With(InterfaceName, 255), "ATTR_VALUE_INTERFACE_PHY_NOT_CONNECTED"},
      {"SATA spinning", [] { return PhysicalDriveInterfaceName(Status(1, 7200, 0)); },
       "ATTR_VALUE_INTERFACE_SATA"},
      {"SATA rpm 1", [] { return PhysicalDriveInterfaceName(Status(1, 1, 0)); },
       "ATTR_VALUE_INTERFACE_SATA_SSD"},
      {"SATA logical flag", [] { return PhysicalDriveInterfaceName(Status(3, 0, 0x20)); },
       "ATTR_VALUE_INTERFACE_SATA_SSD"},
      {"SAS flag", [] { return PhysicalDriveInterfaceName(Status(2, 15000, 0x20)); },
       "ATTR_VALUE_INTERFACE_SAS_SSD"},
      {"SAS logical rpm 1", [] { return PhysicalDriveInterfaceName(Status(4, 1, 0)); },
       "ATTR_VALUE_INTERFACE_SAS_SSD"},
      {"parallel with both marks", [] { return PhysicalDriveInterfaceName(Status(0, 1, 0x20)); },
       "ATTR_VALUE_INTERFACE_PARALLEL"},
      {"failure 0", With(LastFailureReasonName, 0), "ATTR_VALUE_LAST_FAILURE_REASON_NO_FAILURE"},
      {"failure 43", With(LastFailureReasonName, 43), "ATTR_VALUE_LAST_FAILURE_REASON_WRITE_RETRIES_FAILED"},
      {"failure 44", With(LastFailureReasonName, 44), "ATTR_VALUE_LAST_FAILURE_REASON_UNKNOWN"},
      {"failure 48", With(LastFailureReasonName, 48), "ATTR_VALUE_LAST_FAILURE_REASON_INVALID_TARGET_TSH"},
      {"failure 56", With(LastFailureReasonName, 56), "ATTR_VALUE_LAST_FAILURE_REASON_PHY_RESET_FAILED"},
      {"failure 63", With(LastFailureReasonName, 63), "ATTR_VALUE_LAST_FAILURE_REASON_UNKNOWN"},
      {"failure 66", With(LastFailureReasonName, 66),
       "ATTR_VALUE_LAST_FAILURE_REASON_UNEXPECTED_REPLACEMENT"},
      {"failure 127", With(LastFailureReasonName, 127), "ATTR_VALUE_LAST_FAILURE_REASON_UNKNOWN"},
      {"failure 128", With(LastFailureReasonName, 128), "ATTR_VALUE_LAST_FAILURE_REASON_OFFLINE_ERASE"},
      {"failure 131", With(LastFailureReasonName, 131),
       "ATTR_VALUE_LAST_FAILURE_REASON_OFFLINE_ERASE_COMPLETE"},
      {"failure 132", With(LastFailureReasonName, 132), "ATTR_VALUE_LAST_FAILURE_REASON_UNKNOWN"},
      {"link 0", With(NegotiatedLinkRateName, 0), "ATTR_VALUE_NEGOTIATED_LINK_RATE_UNKNOWN"},
      {"link 3", With(NegotiatedLinkRateName, 3), "ATTR_VALUE_NEGOTIATED_LINK_RATE_SATA_SPIN_UP_HOLD"},
      {"link 4", With(NegotiatedLinkRateName, 4), "ATTR_VALUE_NEGOTIATED_LINK_RATE_UNKNOWN"},
      {"link 10", With(NegotiatedLinkRateName, 10), "ATTR_VALUE_NEGOTIATED_LINK_RATE_6_0_GBPS"},
      {"link 11", With(NegotiatedLinkRateName, 11), "ATTR_VALUE_NEGOTIATED_LINK_RATE_UNKNOWN"},
      {"sep 0", With(SepTypeName, 0), "ATTR_VALUE_SEP_TYPE_SIMPLE"},
      {"sep 4", With(SepTypeName, 4), "ATTR_VALUE_SEP_TYPE_DIRECT_I2C"},
      {"sep 5", With(SepTypeName, 5), "ATTR_VALUE_SEP_TYPE_SIMPLE"},
      {"mixing 0", With(DriveTypeMixingName, 0), "ATTR_VALUE_DRIVE_TYPE_MIXING_NOT_ALLOWED"},
      {"mixing 3", With(DriveTypeMixingName, 3), "ATTR_VALUE_DRIVE_TYPE_MIXING_SATA_ONLY"},
      {"mixing 4", With(DriveTypeMixingName, 4), "ATTR_VALUE_DRIVE_TYPE_MIXING_NOT_ALLOWED"},
      {"mixing 255", With(DriveTypeMixingName, 255), "ATTR_VALUE_DRIVE_TYPE_MIXING_NOT_ALLOWED"},
  };
  for (const NameCase& entry : cases) {
    // Same comparison as in the controller table. The label matters more here, since several
    // neighbouring rows expect the same unknown name.
    EXPECT_EQ(std::string(entry.expected), entry.call().CStr()) << entry.function;
  }
}

}  // namespace
