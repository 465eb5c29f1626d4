/*
 * Represents an array controller in the device tree and translates controller codes into attribute
 * value names. The controller is identified by its key, which decides both IsSameDevice and the
 * unique id. Its feature flags start with defaults, are decoded by SetFeatureFlags from the
 * controller's identify data, and are carried over by UpdateFrom from a newly found controller.
 * AddChild keeps arrays behind all other children, and Rediscovered starts the giving of array
 * ids. The free functions at the end share one table lookup and one priority rule, and answer
 * codes without a row with a fallback name.
 */
#include "schema/ArrayController.h"

#include "core/DeviceLock.h"
#include "schema/ArrayIds.h"
#include "schema/DeviceIdentity.h"
#include "schema/TypeNames.h"

namespace Schema {

// Both command bases get the same handle. The flags set here are placeholders until
// SetFeatureFlags or UpdateFrom runs; RAID 5 is the one feature assumed present.
ArrayController::ArrayController(SELK_HANDLE handle, uint8_t flag, uint16_t maxLogicalDrives,
                                 uint16_t maxPhysicalDrives, const Common::string& key)
    : ConcreteBMICDevice(handle, flag, maxLogicalDrives, maxPhysicalDrives),
      ConcreteSCSIDevice(handle),
      m_key(key),
      m_supportsRaid5(true),
      m_supportsTripleMirror(false),
      m_supportsExtendedDriveMap(false),
      m_supportsLargeLogicalDrives(false),
      m_supportsSasFeatures(false),
      m_isSmallDriveMapController(false),
      m_supportsMirrorDrivePairInfo(false) {
  SetDeviceAttribute(*this, ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER);
}

// The copy takes the key along, so it counts as the same device as its source and shows the same
// unique id.
ArrayController::ArrayController(const ArrayController& other)
    : CloneableInherit(other),
      ConcreteBMICDevice(other),
      ConcreteSCSIDevice(other),
      DeviceOperationRegistry<ArrayController>(other),
      ArrayIdSource(other),
      Common::LocalStaticAllocator<ArrayController, 3, 8>(),
      m_key(other.m_key),
      m_supportsRaid5(other.m_supportsRaid5),
      m_supportsTripleMirror(other.m_supportsTripleMirror),
      m_supportsExtendedDriveMap(other.m_supportsExtendedDriveMap),
      m_supportsLargeLogicalDrives(other.m_supportsLargeLogicalDrives),
      m_supportsSasFeatures(other.m_supportsSasFeatures),
      m_isSmallDriveMapController(other.m_isSmallDriveMapController),
      m_supportsMirrorDrivePairInfo(other.m_supportsMirrorDrivePairInfo) {}

ArrayController::~ArrayController() {}

// Decodes the flags bit by bit. With bMoreControllerFlags 0xC0, for example, the extended drive
// map (0x40) and large logical drives (0x80) are supported, while SAS features (0x20) and mirror
// pair info (0x10) are not.
void ArrayController::SetFeatureFlags(const _IDENTIFY_CONTROLLER& identify) {
  // This bit is inverted: set, it means that RAID 5 is not supported.
  m_supportsRaid5 = (identify.dwYetMoreControllerFlags & 0x1) == 0;
  m_supportsTripleMirror = (identify.pbFeaturesSupported[5] & 0x02) != 0;
  m_supportsExtendedDriveMap = (identify.bMoreControllerFlags & 0x40) != 0;
  m_supportsLargeLogicalDrives = (identify.bMoreControllerFlags & 0x80) != 0;
  m_supportsSasFeatures = (identify.bMoreControllerFlags & 0x20) != 0;
  // Inverted as well: a clear 0x80 marks the small drive map, so identify data of all zeros gives
  // true here although the constructor starts with false.
  m_isSmallDriveMapController = (identify.bControllerFlags & 0x80) == 0;
  m_supportsMirrorDrivePairInfo = (identify.bMoreControllerFlags & 0x10) != 0;
}

// Sets two attributes together, the general status and the given state that tells the reason. The
// state is passed as an attribute value name and stored unchecked.
void ArrayController::SetFailedState(const Common::string& state) {
  SetDeviceAttribute(*this, "ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_NOT_OK");
  SetDeviceAttribute(*this, "ATTR_NAME_CONTROLLER_STATE", state);
}

// Only the key counts, so controllers with different handles or feature flags still match. A
// device of another type gives a null cast and answers false.
bool ArrayController::IsSameDevice(const Core::Device& other) const {
  const ArrayController* controller = dynamic_cast<const ArrayController*>(&other);
  return controller != nullptr && controller->m_key == m_key;
}

// From the found controller only the feature flags are taken. The key stays as it is, since two
// controllers match only when their keys are equal already.
void ArrayController::UpdateFrom(Common::shared_ptr<Core::Device> device) {
  Clear();
  const ArrayController* found = dynamic_cast<const ArrayController*>(device.Get());
  if (found == nullptr) {
    return;
  }
  m_supportsRaid5 = found->m_supportsRaid5;
  m_supportsTripleMirror = found->m_supportsTripleMirror;
  m_supportsExtendedDriveMap = found->m_supportsExtendedDriveMap;
  m_supportsLargeLogicalDrives = found->m_supportsLargeLogicalDrives;
  m_supportsSasFeatures = found->m_supportsSasFeatures;
  m_isSmallDriveMapController = found->m_isSmallDriveMapController;
  m_supportsMirrorDrivePairInfo = found->m_supportsMirrorDrivePairInfo;
}

// Keeps the rule that arrays stand behind all other children. With children E, A1, A2, adding a
// drive P gives E, P, A1, A2.
bool ArrayController::AddChild(Common::shared_ptr<Core::Device> device) {
  // An array belongs at the end anyway, so a plain append keeps the rule.
  if (device->HasAttributeValue(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY)) {
    return DeviceComposite::AddChild(device);
  }
  // The child list offers append only: take the arrays off, append the new
  // child, and put the arrays back in their order.
  Core::DeviceList arrays;
  // The arrays are collected first and removed in a second loop, because removing a child while
  // walking the child list would change the list under the iterator.
  for (Core::DeviceList::iterator it = ChildrenBegin(); it != ChildrenEnd(); ++it) {
    if ((*it)->HasAttributeValue(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY)) {
      arrays.PushBack(*it);
    }
  }
  for (Core::DeviceList::iterator it = arrays.Begin(); it != arrays.End(); ++it) {
    DeviceComposite::RemoveChild(*it);
  }
  DeviceComposite::AddChild(device);
  // Appending in the collected order restores the arrays' order among themselves.
  for (Core::DeviceList::iterator it = arrays.Begin(); it != arrays.End(); ++it) {
    DeviceComposite::AddChild(*it);
  }
  return true;
}

Core::OperationReturn ArrayController::Accept(Core::VisitorDevice& visitor) {
  return Dispatch<VisitorArrayController>(visitor, *this);
}

// The "AC:" prefix sets controller ids apart from other devices' ids; a key K gives "AC:K".
Common::string ArrayController::pUniqueIdImpl() { return Common::string("AC:") + m_key; }

// Hands on the names that succeeded, so that the arrays get their ids after a rediscovery. Until
// an array has one, its unique id shows the number it was found with.
void ArrayController::Rediscovered(const std::vector<Common::string>& succeeded) {
  GiveArrayIdsAfter(*this, succeeded);
}

}  // namespace Schema

namespace {

// The text of the row whose code matches, else the default.
struct CodeName {
  // Wide enough for both the 8-bit and the 16-bit codes that the functions below pass in.
  unsigned code;
  const char* name;
};

// Searches the rows in turn and takes the first match, so a table may have gaps and needs no
// order. The row count N is deduced from the array, so a new row needs no other change.
template <size_t N>
Common::string NameOf(const CodeName (&rows)[N], unsigned code, const char* fallback) {
  for (const CodeName& row : rows) {
    if (row.code == code) {
      return row.name;
    }
  }
  return fallback;
}

// Codes 0 to 13 name temporary disables and 16 to 31 permanent ones. 14 and 15 have no row, so
// they read as unknown, like everything above 31.
const CodeName kCacheDisableCodes[] = {
    {0, "ATTR_VALUE_CACHE_DISABLE_CODE_TEMPORARY_DISABLE_CONFIG_SIGNATURE_MISMATCH"},
    {1, "ATTR_VALUE_CACHE_DISABLE_CODE_TEMPORARY_DISABLE_BATTERY_LOW_VOLTAGE"},
    {2, "ATTR_VALUE_CACHE_DISABLE_CODE_TEMPORARY_DISABLE_FLUSH_DISABLE_COMMAND"},
    {3, "ATTR_VALUE_CACHE_DISABLE_CODE_TEMPORARY_DISABLE_LOW_RESOURCES"},
    {4, "ATTR_VALUE_CACHE_DISABLE_CODE_TEMPORARY_DISABLE_ACCELERATOR_NOT_ATTACHED"},
    {5, "ATTR_VALUE_CACHE_DISABLE_CODE_TEMPORARY_DISABLE_EXPAND_OPERATION"},
    {6, "ATTR_VALUE_CACHE_DISABLE_CODE_TEMPORARY_DISABLE_SNAPSHOT_OPERATION"},
    {7, "ATTR_VALUE_CACHE_DISABLE_CODE_TEMPORARY_DISABLE_REDUNDANT_BATTERY_LOW_VOLTAGE"},
    {8, "ATTR_VALUE_CACHE_DISABLE_CODE_TEMPORARY_DISABLE_REDUNDANT_CACHE_SIZE_MISMATCH"},
    {9, "ATTR_VALUE_CACHE_DISABLE_CODE_TEMPORARY_DISABLE_REDUNDANT_CONTROLLER_CACHE_FAILURE"},
    {10, "ATTR_VALUE_CACHE_DISABLE_CODE_TEMPORARY_DISABLE_PENALIZE_RAID_6_WITHOUT_ENABLER"},
    {11, "ATTR_VALUE_CACHE_DISABLE_CODE_TEMPORARY_DISABLE_PENALIZE_CONFIGURED_AS_BOOT_CONTROLLER"},
    {12, "ATTR_VALUE_CACHE_DISABLE_CODE_TEMPORARY_DISABLE_LUMERAL_CAPACITOR_LOW_CHARGE"},
    {13, "ATTR_VALUE_CACHE_DISABLE_CODE_TEMPORARY_DISABLE_LUMERAL_FLASH_MEMORY_ERASING"},
    {16, "ATTR_VALUE_CACHE_DISABLE_CODE_PERMANENT_DISABLE_MIRROR_COMPARE_TEST_FAILURE"},
    {17, "ATTR_VALUE_CACHE_DISABLE_CODE_PERMANENT_DISABLE_CACHE_READ_ERROR"},
    {18, "ATTR_VALUE_CACHE_DISABLE_CODE_PERMANENT_DISABLE_CACHE_WRITE_ERROR"},
    {19, "ATTR_VALUE_CACHE_DISABLE_CODE_PERMANENT_DISABLE_DISABLED_UNTIL_NEXT_SET_CONFIG"},
    {20, "ATTR_VALUE_CACHE_DISABLE_CODE_PERMANENT_DISABLE_ECC_ERROR_MAX_REACHED"},
    {21, "ATTR_VALUE_CACHE_DISABLE_CODE_PERMANENT_DISABLE_ECC_ERRORS_DETECTED_AT_POST"},
    {22, "ATTR_VALUE_CACHE_DISABLE_CODE_PERMANENT_DISABLE_BATTERY_HOT_REMOVED"},
    {23, "ATTR_VALUE_CACHE_DISABLE_CODE_PERMANENT_DISABLE_NOT_ENOUGH_BATTERIES"},
    {24, "ATTR_VALUE_CACHE_DISABLE_CODE_PERMANENT_DISABLE_CACHE_MODULE_NOT_SUPPORTED"},
    {25, "ATTR_VALUE_CACHE_DISABLE_CODE_PERMANENT_DISABLE_BATTERY_NOT_SUPPORTED"},
    {26, "ATTR_VALUE_CACHE_DISABLE_CODE_PERMANENT_DISABLE_LUMERAL_CAPACITOR_NOT_ATTACHED"},
    {27, "ATTR_VALUE_CACHE_DISABLE_CODE_PERMANENT_DISABLE_LUMERAL_BACKUP_OPERATION_FAILED"},
    {28, "ATTR_VALUE_CACHE_DISABLE_CODE_PERMANENT_DISABLE_LUMERAL_RESTORE_OPERATION_FAILED"},
    {29, "ATTR_VALUE_CACHE_DISABLE_CODE_PERMANENT_DISABLE_LUMERAL_HARDWARE_FAILURE"},
    {30, "ATTR_VALUE_CACHE_DISABLE_CODE_PERMANENT_DISABLE_LUMERAL_CAPACITOR_CHARGE_FAILED"},
    {31, "ATTR_VALUE_CACHE_DISABLE_CODE_PERMANENT_DISABLE_INCOMPATIBLE_CACHE_MODULE"},
};

const CodeName kPathSelectionMethods[] = {
    {0, "ATTR_VALUE_DEVICE_PATH_SELECTION_METHOD_AUTOMATIC"},
    {1, "ATTR_VALUE_DEVICE_PATH_SELECTION_METHOD_ACTIVE_STANDBY_SHORTEST_PATH"},
    {2, "ATTR_VALUE_DEVICE_PATH_SELECTION_METHOD_ACTIVE_STANDBY_LOAD_BALANCED"},
    {3, "ATTR_VALUE_DEVICE_PATH_SELECTION_METHOD_ACTIVE_STANDBY_LONGEST_PATH"},
    {4, "ATTR_VALUE_DEVICE_PATH_SELECTION_METHOD_ACTIVE_ACTIVE_LOAD_BALANCED"},
};

// 0 and 2 have no row and thus read as automatic detection, the fallback of
// ForcedTransferModeName.
const CodeName kForcedTransferModes[] = {
    {1, "ATTR_VALUE_FORCED_TRANSFER_MODE_ASYNCHRONOUS"},
    {3, "ATTR_VALUE_FORCED_TRANSFER_MODE_ULTRA_SCSI_DISABLE"},
    {4, "ATTR_VALUE_FORCED_TRANSFER_MODE_ULTRA_SCSI_ENABLE"},
    {5, "ATTR_VALUE_FORCED_TRANSFER_MODE_ULTRA_2_DISABLE"},
    {6, "ATTR_VALUE_FORCED_TRANSFER_MODE_ULTRA_2_ENABLE"},
    {7, "ATTR_VALUE_FORCED_TRANSFER_MODE_ULTRA_3_DISABLE"},
    {8, "ATTR_VALUE_FORCED_TRANSFER_MODE_ULTRA_3_ENABLE"},
    {9, "ATTR_VALUE_FORCED_TRANSFER_MODE_ULTRA_320_DISABLE"},
    {10, "ATTR_VALUE_FORCED_TRANSFER_MODE_ULTRA_320_ENABLE"},
};

const CodeName kKelpieDriveSupport[] = {
    {0, "ATTR_VALUE_KELPIE_SUPPORT_DRIVE_SUPPORTED"},
    {1, "ATTR_VALUE_KELPIE_SUPPORT_SINGLE_PORTED_DRIVE_NOT_SUPPORTED"},
    {2, "ATTR_VALUE_KELPIE_SUPPORT_SATA_DRIVE_NOT_SUPPORTED"},
    {3, "ATTR_VALUE_KELPIE_SUPPORT_SMALLER_CAPACITY_DRIVE_NOT_SUPPORTED"},
    {4, "ATTR_VALUE_KELPIE_SUPPORT_UNRECOGNIZED_DRIVE"},
    {5, "ATTR_VALUE_KELPIE_SUPPORT_UNSUPPORTED_CONFIGURATION_DATA_ON_DRIVE"},
};

// Codes 7 and 8 deliberately share a name here, so the code cannot be recovered from the text.
const CodeName kRedundancyFailReasons[] = {
    {1, "ATTR_VALUE_REDUNDANCY_STATE_FAIL_NOT_INSTALLED"},
    {2, "ATTR_VALUE_REDUNDANCY_STATE_FAIL_MODEL_MISMATCH"},
    {3, "ATTR_VALUE_REDUNDANCY_STATE_FAIL_ICL_NOT_ESTABLISHED"},
    {4, "ATTR_VALUE_REDUNDANCY_STATE_FAIL_FIRMWARE_MISMATCH"},
    {5, "ATTR_VALUE_REDUNDANCY_STATE_FAIL_CACHE_SIZE_MISMATCH"},
    {6, "ATTR_VALUE_REDUNDANCY_STATE_FAIL_CACHE_FAILURE"},
    {7, "ATTR_VALUE_REDUNDANCY_STATE_FAIL_DRIVE_DISPARITY"},
    {8, "ATTR_VALUE_REDUNDANCY_STATE_FAIL_DRIVE_DISPARITY"},
    {9, "ATTR_VALUE_REDUNDANCY_STATE_FAIL_INVALID_DRIVE_FOR_REDUNDANCY"},
    {10, "ATTR_VALUE_REDUNDANCY_STATE_FAIL_EXPANSION_IN_PROGRESS"},
};

// Shared rule for expand and rebuild priority: 0 is low, 1 to 117 medium, 118 to 255 high. The
// caller supplies the three names.
Common::string PriorityName(uint16_t enabled, uint8_t priority, const char* low, const char* medium,
                            const char* high) {
  // Tested before the priority, so a controller without the setting reads medium even when its
  // priority byte is 0, which would otherwise give low.
  if (enabled == 0) {
    return medium;
  }
  if (priority == 0) {
    return low;
  }
  return priority > 117 ? high : medium;
}

}  // namespace

Common::string CacheDisableCodeName(uint16_t code) {
  return NameOf(kCacheDisableCodes, code, "ATTR_VALUE_CACHE_DISABLE_CODE_UNKNOWN");
}

// Codes 0 to 4 have rows; 5 and above read as unknown.
Common::string DevicePathSelectionMethodName(uint8_t code) {
  return NameOf(kPathSelectionMethods, code, "ATTR_VALUE_DEVICE_PATH_SELECTION_METHOD_UNKNOWN");
}

// With enabled 1, a priority of 64 gives medium and 118 gives high.
Common::string ExpandPriorityName(uint16_t enabled, uint8_t priority) {
  return PriorityName(enabled, priority, "ATTR_VALUE_EXPAND_PRIORITY_LOW",
                      "ATTR_VALUE_EXPAND_PRIORITY_MEDIUM", "ATTR_VALUE_EXPAND_PRIORITY_HIGH");
}

Common::string RebuildPriorityName(uint16_t enabled, uint8_t priority) {
  return PriorityName(enabled, priority, "ATTR_VALUE_REBUILD_PRIORITY_LOW",
                      "ATTR_VALUE_REBUILD_PRIORITY_MEDIUM", "ATTR_VALUE_REBUILD_PRIORITY_HIGH");
}

// A code without a row is reported as automatic detection, not as unknown, so a new mode needs its
// own row to become visible.
Common::string ForcedTransferModeName(uint8_t code) {
  return NameOf(kForcedTransferModes, code, "ATTR_VALUE_FORCED_TRANSFER_MODE_AUTOMATIC_DETECTION");
}

// Only 1 means narrow; every other code, 0 included, reads as automatic detection.
Common::string ForcedTransferWidthName(uint8_t code) {
  return code == 1 ? "ATTR_VALUE_FORCED_TRANSFER_WIDTH_NARROW"
                   : "ATTR_VALUE_FORCED_TRANSFER_WIDTH_AUTOMATIC_DETECTION";
}

Common::string KelpieDriveSupportName(uint8_t code) {
  return NameOf(kKelpieDriveSupport, code, "ATTR_VALUE_KELPIE_SUPPORT_UNKNOWN");
}

Common::string RedundancyFailReasonName(uint8_t code) {
  // Codes above 10 are answered here and rows exist for 1 to 10, so the lookup's fallback serves
  // code 0 alone.
  if (code > 10) {
    return "ATTR_VALUE_REDUNDANCY_STATE_FAIL_UNKNOWN_REASON";
  }
  return NameOf(kRedundancyFailReasons, code, "");
}

// Unlike PriorityName, this matches exact values and not ranges: 118 is high, but 117 and 119 both
// read as idle.
Common::string SurfaceAnalysisPriorityName(uint16_t count, uint32_t value, uint16_t priority) {
  const char* fallback = "ATTR_VALUE_SURFACE_ANALYSIS_PRIORITY_IDLE";
  // A zero count or value gives idle whatever the priority is. The test comes first, so priority 0
  // reads as disabled only when both are nonzero.
  if (count == 0 || value == 0) {
    return fallback;
  }
  switch (priority) {
    case 118:
      return "ATTR_VALUE_SURFACE_ANALYSIS_PRIORITY_HIGH";
    case 64:
      return "ATTR_VALUE_SURFACE_ANALYSIS_PRIORITY_MEDIUM";
    case 1:
      return "ATTR_VALUE_SURFACE_ANALYSIS_PRIORITY_LOW";
    case 0:
      return "ATTR_VALUE_SURFACE_ANALYSIS_PRIORITY_DISABLED";
    default:
      return fallback;
  }
}
