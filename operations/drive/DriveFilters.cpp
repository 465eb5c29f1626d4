/*
 * Answers whether delete, extend, migrate and similar drive operations may be offered, from
 * attributes found by walking the device tree up to the array or controller and back down. A
 * result starts out available and the checks run in sequence, so the first failing one supplies
 * the reason the caller sees. The delete decision and the reshape decisions share the controller,
 * transformation, cache and caching filters, then add their own array checks. Nothing here changes
 * a device; apart from the staged-write query, this code itself works from attributes and
 * associations.
 */
#include "operations/drive/DriveFilters.h"

#include "core/DeviceAssociation.h"
#include "core/DeviceFinder.h"
#include "core/DeviceLookup.h"
#include "operations/drive/DriveSupport.h"
#include "schema/LogicalDriveConfiguration.h"
#include "schema/NamedFilters.h"
#include "selk/CacheTransactions.h"
#include "selk/Transports.h"

// A null or non-BMIC controlling device leaves the result available, as does a failed query:
// `staged` counts only when HasStagedWrites returns 0.
Core::FilterReturn FilterIsVirtualStateCacheEmpty::pApplyImpl(Common::shared_ptr<Core::Device> device) {
  Core::FilterReturn result;
  Common::shared_ptr<Core::Device> controller = FindControllingDevice(device);
  ConcreteBMICDevice* transport = dynamic_cast<ConcreteBMICDevice*>(controller.Get());
  if (transport == nullptr) return result;
  uint16_t staged = 0;
  if (HasStagedWrites(transport->GetHandle(), &staged) == 0 && staged != 0) {
    result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_VIRTUAL_STATE_HAS_UNSAVED_COMMANDS");
  }
  return result;
}

// Arrays and logical drives carry the backup mark under different attributes, so the device type
// selects which one is read. A null device passes here, whereas FilterDeleteableLogicalDrive
// refuses one.
Core::FilterReturn FilterIsNotBackupLogicalDevice::pApplyImpl(Common::shared_ptr<Core::Device> device) {
  Core::FilterReturn result;
  if (device.Get() == nullptr) return result;
  constexpr char kReason[] = "ATTR_VALUE_UNAVAILABLE_REASON_UNSUPPORTED_FOR_THIS_DRIVE_TYPE";
  if (device->HasAttributeValue("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY")) {
    if (device->HasAttributeValue("ATTR_NAME_ARRAY_TYPE", "ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP") ||
        device->HasAttributeValue("ATTR_NAME_ARRAY_TYPE",
                                  "ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN")) {
      result.SetUnavailable(kReason);
    }
  } else if (device->HasAttributeValue("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_LOGICAL_DRIVE")) {
    if (device->HasAttributeValue("ATTR_NAME_LOGICAL_DRIVE_TYPE",
                                  "ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_BACKUP") ||
        device->HasAttributeValue("ATTR_NAME_LOGICAL_DRIVE_TYPE",
                                  "ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN")) {
      result.SetUnavailable(kReason);
    }
  }
  return result;
}

namespace {

// A null `from` gives a null result, so the outcome of another lookup can be passed in without its
// own check.
Common::shared_ptr<Core::Device> FirstOfType(const Common::shared_ptr<Core::Device>& from, const char* type,
                                             int32_t direction) {
  if (from.Get() == nullptr) return Common::shared_ptr<Core::Device>();
  Core::DeviceFinder finder(from);
  finder.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", type));
  return finder.FindFirst(direction);
}

}  // namespace

// Works in three stages: caching partners, then the drive's own state, then the array checks that
// only a drive other than the last deletable one has to pass. It applies itself once more to a
// cache partner.
Core::FilterReturn FilterDeleteableLogicalDrive::pApplyImpl(Common::shared_ptr<Core::Device> device) {
  Core::FilterReturn result;
  if (device.Get() == nullptr) {
    result.SetUnavailable(Core::FilterReturn::ATTR_VALUE_UNAVAILABLE_REASON_UNKNOWN);
    return result;
  }
  const Common::shared_ptr<Core::Device> array =
      FirstOfType(device, "ATTR_VALUE_TYPE_ARRAY", Core::DeviceFinder::DIRECTION_UP);
  const Common::string number = device->GetValueString("ATTR_NAME_DRIVE_NUMBER");
  bool last = false;
  // Passing this test also guarantees that `array` is not null for the rest of the function, where
  // it is dereferenced without another check.
  if (device->HasAttribute("ATTR_NAME_DRIVE_NUMBER") && array.Get() != nullptr &&
      array->HasAttribute("ATTR_NAME_LAST_DELETEABLE_LOGICAL_DRIVE")) {
    last = array->GetValueString("ATTR_NAME_LAST_DELETEABLE_LOGICAL_DRIVE") == number;
  } else {
    result.SetUnavailable(Core::FilterReturn::ATTR_VALUE_UNAVAILABLE_REASON_UNKNOWN);
    return result;
  }

  // Caching partners.
  if (device->HasAttributeValue("ATTR_NAME_CACHING_ASSOCIATION",
                                "ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN")) {
    if (!last) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_NOT_LAST_PRIMARY_LOGICAL_DRIVE_IN_ARRAY");
      return result;
    }
    const Common::string cacheLun = device->GetValueString("ATTR_NAME_CACHE_LUN");
    // A primary drive naming its own number as cache has no separate partner to examine. A partner
    // that cannot be found does not block the deletion either.
    if (device->HasAttribute("ATTR_NAME_CACHE_LUN") && cacheLun != number) {
      const Common::shared_ptr<Core::Device> controller = FindArrayController(device);
      Common::shared_ptr<Core::Device> cache;
      if (controller.Get() != nullptr) {
        Core::DeviceFinder finder(controller);
        finder.AddAttribute(Core::Attribute("ATTR_NAME_DRIVE_NUMBER", cacheLun));
        cache = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
      }
      // A partner that is itself marked primary is not followed again.
      if (cache.Get() != nullptr &&
          !cache->HasAttributeValue("ATTR_NAME_CACHING_ASSOCIATION",
                                    "ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN") &&
          !FilterDeleteableLogicalDrive().Apply(cache).IsAvailable()) {
        const Common::shared_ptr<Core::Device> cacheArray =
            FirstOfType(cache, "ATTR_VALUE_TYPE_ARRAY", Core::DeviceFinder::DIRECTION_UP);
        // The partner's refusal matters only if it is not the last deletable drive of its own
        // array. With cache drive 2 in an array that names 3, the primary is refused; if the array
        // names 2 and drive 2 is merely not configured, the primary passes this step.
        if (cacheArray.Get() != nullptr &&
            cacheArray->GetValueString("ATTR_NAME_LAST_DELETEABLE_LOGICAL_DRIVE") != cacheLun) {
          result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_NOT_LAST_CACHE_LOGICAL_DRIVE_IN_CACHE_ARRAY");
          return result;
        }
      }
    }
  } else if (device->HasAttributeValue("ATTR_NAME_CACHING_ASSOCIATION",
                                       "ATTR_VALUE_CACHING_ASSOCIATION_CACHE_LUN") &&
             !last) {
    result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_NOT_LAST_CACHE_LOGICAL_DRIVE_IN_CACHE_ARRAY");
    return result;
  }

  if (!last) {
    result = FilterControllerStatus().Apply(device);
    // Each step overwrites `result`, so the availability test before it is what preserves an
    // earlier refusal.
    if (result.IsAvailable()) result = FilterTransformationCapable().Apply(device);
    if (result.IsAvailable()) result = FilterCacheStatus().Apply(device);
    if (result.IsAvailable()) result = FilterIsNotCaching().Apply(device);
    if (!result.IsAvailable()) return result;
  }
  // Applies to the last deletable drive too, so it must stay ahead of the early return below.
  if (device->HasAttributeValue("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_NOT_CONFIGURED")) {
    result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_NOT_CONFIGURED");
    return result;
  }
  if (last) return result;

  // An array without a status attribute is treated as OK.
  const Common::string arrayStatus = array->HasAttribute("ATTR_NAME_STATUS")
                                         ? array->GetValueString("ATTR_NAME_STATUS")
                                         : Common::string("ATTR_VALUE_STATUS_OK");
  // Tested before the general status check, which would otherwise hide this more specific reason.
  if (arrayStatus == "ATTR_VALUE_STATUS_HAS_INITIALIZING_LOGICAL_DRIVE") {
    result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_INITIALIZING_LOGICAL_DRIVE");
    return result;
  }
  if (arrayStatus != "ATTR_VALUE_STATUS_OK") {
    result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_STATUS_NOT_OK");
    return result;
  }
  // Goes to the controlling device first and then down to the array controller, whose private
  // attribute holds the move support. If no controller is found, the drive is refused as not
  // supported.
  const Common::shared_ptr<Core::Device> controller = FirstOfType(
      FindControllingDevice(array), "ATTR_VALUE_TYPE_ARRAY_CONTROLLER", Core::DeviceFinder::DIRECTION_DOWN);
  if (controller.Get() == nullptr ||
      !controller->HasPrivateAttributeValue("ATTR_NAME_MOVE_LUN_SUPPORTED",
                                            "ATTR_VALUE_MOVE_LUN_SUPPORTED_TRUE")) {
    result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED");
    return result;
  }
  Core::DeviceFinder failedFinder(array);
  failedFinder.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_LOGICAL_DRIVE"));
  failedFinder.AddAttribute(Core::Attribute("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED"));
  Core::DeviceList failed;
  failedFinder.Find(failed, Core::DeviceFinder::DIRECTION_DOWN);
  size_t count = 0;
  bool other = false;
  for (Core::DeviceList::iterator it = failed.Begin(); it != failed.End(); ++it) {
    ++count;
    if ((*it)->GetValueString("ATTR_NAME_DRIVE_NUMBER") != number) other = true;
  }
  // The drive's own failure does not prevent its deletion. For drive 2, a failed list of {2}
  // passes, while {3} or {2, 3} is refused.
  if (count >= 2 || (count == 1 && other)) {
    result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_FAILED_LOGICAL_DRIVE");
  }
  return result;
}

Core::FilterReturn ApplyLogicalDriveReshapeSteps(Common::shared_ptr<Core::Device> device) {
  Core::FilterReturn result = FilterIsDataLogicalDevice(false).Apply(device);
  if (result.IsAvailable()) result = FilterIsNotCaching().Apply(device);
  if (result.IsAvailable()) result = FilterControllerStatus().Apply(device);
  if (result.IsAvailable()) result = FilterTransformationCapable().Apply(device);
  if (result.IsAvailable()) result = FilterCacheStatus().Apply(device);
  return result;
}

namespace {

// An array without the association has no matching member; testing for it first avoids fetching an
// association that is not there.
bool AnyMemberWithStatus(Core::Device& array, const char* association, const char* status) {
  if (!array.HasAssociation(association)) return false;
  Common::shared_ptr<Core::DeviceAssociation> drives = array.GetAssociation(association);
  for (Core::DeviceList::iterator it = drives->DevicesBegin(); it != drives->DevicesEnd(); ++it) {
    if ((*it)->HasAttributeValue("ATTR_NAME_STATUS", status)) return true;
  }
  return false;
}

// Returns the reason as a string literal, or null when the array passes. `array` must not be null.
const char* ArrayRefusal(const Common::shared_ptr<Core::Device>& array, const Core::Device& drive) {
  const char* erasing = "ATTR_VALUE_STATUS_ERASE_IN_PROGRESS";
  if (GetCapabilityMaskLDAlignment() &&
      array->HasAttributeValue("ATTR_NAME_ARRAY_HAS_UNALIGNED_LOGICAL_DRIVES",
                               "ATTR_VALUE_ARRAY_HAS_UNALIGNED_LOGICAL_DRIVES_TRUE")) {
    return "ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_UNALIGNED_LOGICAL_DRIVES";
  }
  // Member and spare drives are compared with the in-progress status alone, while the logical
  // drive's own status goes through IsDriveEraseStatus. This precedes the status check so that
  // erasing is reported as such.
  if (AnyMemberWithStatus(*array, "ASSOCIATION_DATA_DRIVE", erasing) ||
      AnyMemberWithStatus(*array, "ASSOCIATION_SPARE_DRIVE", erasing) ||
      (drive.HasAttribute("ATTR_NAME_STATUS") &&
       IsDriveEraseStatus(drive.GetValueString("ATTR_NAME_STATUS")))) {
    return "ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_IS_ERASING";
  }
  if (array->HasAttributeValue("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_HAS_INITIALIZING_LOGICAL_DRIVE")) {
    return "ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_INITIALIZING_LOGICAL_DRIVE";
  }
  // A missing status passes; only one that is present and not OK refuses.
  if (array->HasAttribute("ATTR_NAME_STATUS") &&
      !array->HasAttributeValue("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK")) {
    return "ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_STATUS_NOT_OK";
  }
  Core::DeviceFinder failed(array);
  failed.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_LOGICAL_DRIVE"));
  failed.AddAttribute(Core::Attribute("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED"));
  // Unlike the delete filter, this makes no exception for the drive being reshaped: its own
  // failure refuses too.
  if (failed.FindFirst(Core::DeviceFinder::DIRECTION_DOWN).Get() != nullptr) {
    return "ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_FAILED_LOGICAL_DRIVE";
  }
  return nullptr;
}

}  // namespace

// `array` is assigned only once the drive's own steps pass; after an earlier refusal it keeps the
// caller's value. An available result means it is set and not null.
Core::FilterReturn ApplyArrayReshapeSteps(const Common::shared_ptr<Core::Device>& drive,
                                          Common::shared_ptr<Core::Device>& array) {
  Core::FilterReturn result = ApplyLogicalDriveReshapeSteps(drive);
  if (!result.IsAvailable()) return result;
  array = ArrayAbove(drive);
  // The null test must come first because ArrayRefusal dereferences the array.
  const char* refusal = array.Get() == nullptr
                            ? "ATTR_VALUE_UNAVAILABLE_REASON_SPACE_FOR_TRANSFORMATION_NOT_AVAILABLE"
                            : ArrayRefusal(array, *drive);
  if (refusal != nullptr) result.SetUnavailable(refusal);
  return result;
}
