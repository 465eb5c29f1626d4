/*
 * Decides whether a device is available for an operation from the attributes of the controllers,
 * arrays and drives around it. Most checks climb to the controlling device and look down from
 * there, through JudgeControllers for array controllers or FirstBelowControllingWith for the first
 * array or logical drive in a given state. Both keep their answers in the current PassMemo under
 * the controlling device and a tag, and work them out on each call when there is no memo.
 * FilterTransformationCapable chains several of these checks, and the first that refuses gives the
 * reason.
 */
#include "schema/NamedFilters.h"

#include <memory>
#include <vector>

#include "common/Convert.h"
#include "core/DeviceFinder.h"
#include "core/DeviceLookup.h"
#include "core/PassMemo.h"

namespace {

typedef Common::shared_ptr<Core::Device> DevicePtr;

constexpr char kNotYetDiscovered[] = "ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_NOT_YET_DISCOVERED";

// Every array controller at or below the controlling device (a storage
// system's controllers, or the controller itself), present, in walk order.
Core::DeviceList ControllersBelow(const DevicePtr& controlling) {
  return FindDescendants(controlling, Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER"));
}

// A judgement of the controllers of one controlling device: its verdict and
// the attribute versions of the controllers it read.
struct Judgement : Core::PassMemo::Entry {
  Core::DeviceList controllers;
  // versions[i] belongs to the i-th controller of the list, so both must be filled in the same
  // order.
  std::vector<uint64_t> versions;
  Core::FilterReturn verdict;

  // Compares attribute versions only: versions {4, 7} against controllers now at 4 and 8 give
  // false at the second. An empty list always holds, and a controller that joins the tree later is
  // not noticed here.
  bool Holds() const {
    size_t i = 0;
    for (Core::DeviceList::const_iterator it = controllers.Begin(); it != controllers.End(); ++it, ++i) {
      if ((*it)->AttributeVersion() != versions[i]) return false;
    }
    return true;
  }
};

// The verdict of judge over the controllers of the device's controlling
// device: worked out once per controlling device while a re-enumeration or a
// tree script keeps its memos, and again when the tree changes shape or a
// controller's attributes change. judge sees a list that is not empty; an
// empty one is "not yet discovered". tag names the judgement.
Core::FilterReturn JudgeControllers(const DevicePtr& device, const void* tag,
                                    Core::FilterReturn (*judge)(const Core::DeviceList& controllers)) {
  Core::PassMemo* memo = Core::PassMemo::Current();
  Core::Device* controlling = ControllingDeviceOf(device.Get());
  if (memo != nullptr) {
    // The lookup comes before the walk, so an answer that still holds costs one version check per
    // controller and no search of the tree.
    if (Judgement* known = memo->Find<Judgement>(controlling, tag); known != nullptr && known->Holds()) {
      return known->verdict;
    }
  }
  // The device's own pointer is reused when it is its own controlling device; GetSelf is needed
  // only when the controlling device is another one.
  const DevicePtr controllingPointer = controlling == nullptr        ? DevicePtr()
                                       : controlling == device.Get() ? device
                                                                     : controlling->GetSelf();
  auto judgement = std::make_unique<Judgement>();
  judgement->controllers = ControllersBelow(controllingPointer);
  // The judges loop over the list and would let an empty one pass, so the empty case has to be
  // settled before they are called.
  if (judgement->controllers.IsEmpty()) {
    judgement->verdict.SetUnavailable(kNotYetDiscovered);
  } else {
    judgement->verdict = judge(judgement->controllers);
  }
  for (Core::DeviceList::const_iterator it = judgement->controllers.Begin();
       it != judgement->controllers.End(); ++it) {
    judgement->versions.push_back((*it)->AttributeVersion());
  }
  if (memo == nullptr) return judgement->verdict;
  // The judgement has been moved into the memo, so the verdict is read from the stored entry and
  // no longer from the local pointer.
  return memo->Store(controlling, tag, std::move(judgement))->verdict;
}

Core::FilterReturn JudgeStatus(const Core::DeviceList& controllers) {
  Core::FilterReturn result;
  for (Core::DeviceList::const_iterator it = controllers.Begin(); it != controllers.End(); ++it) {
    // A status other than OK is excused only by the state "not present". With one controller OK,
    // one absent and one failed, the third decides and the loop stops there.
    if (!(*it)->HasAttributeValue("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK") &&
        !(*it)->HasAttributeValue("ATTR_NAME_CONTROLLER_STATE",
                                  "ATTR_VALUE_CONTROLLER_STATE_CONTROLLER_NOT_PRESENT")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_STATUS_NOT_OK");
      break;
    }
  }
  return result;
}

Core::FilterReturn JudgeHbaMode(const Core::DeviceList& controllers) {
  Core::FilterReturn result;
  for (Core::DeviceList::const_iterator it = controllers.Begin(); it != controllers.End(); ++it) {
    // Only an explicit TRUE refuses; a controller that does not report the attribute passes.
    if ((*it)->HasAttributeValue("ATTR_NAME_HBA_MODE_ENABLED", "ATTR_VALUE_HBA_MODE_ENABLED_TRUE")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_IN_HBA_MODE");
      break;
    }
  }
  return result;
}

Core::FilterReturn JudgeCacheStatus(const Core::DeviceList& controllers) {
  Core::FilterReturn result;
  for (Core::DeviceList::const_iterator it = controllers.Begin(); it != controllers.End(); ++it) {
    // An absent controller is skipped before its cache is looked at, so a missing cache status
    // counts against present controllers only.
    if ((*it)->HasAttributeValue("ATTR_NAME_CONTROLLER_STATE",
                                 "ATTR_VALUE_CONTROLLER_STATE_CONTROLLER_NOT_PRESENT"))
      continue;
    if (!(*it)->HasAttributeValue("ATTR_NAME_CACHE_STATUS", "ATTR_VALUE_CACHE_STATUS_OK") &&
        !(*it)->HasAttributeValue("ATTR_NAME_CACHE_STATUS", "ATTR_VALUE_CACHE_STATUS_NOT_CONFIGURED")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_CACHE_STATUS_NOT_OK");
      break;
    }
  }
  return result;
}

// No controller at all passes here: the transformation check asks only
// about the controllers there are.
Core::FilterReturn JudgeTransformationCache(const Core::DeviceList& controllers) {
  Core::FilterReturn result;
  for (Core::DeviceList::const_iterator it = controllers.Begin(); it != controllers.End(); ++it) {
    // A missing size counts the same as "0". Absent controllers get no exception here, unlike in
    // the status and cache status judgements.
    if (!(*it)->HasAttribute("ATTR_NAME_TRANSFORMATION_CACHE_SIZE") ||
        (*it)->HasAttributeValue("ATTR_NAME_TRANSFORMATION_CACHE_SIZE", "0")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_TRANSFORMATION_SIZE_ZERO");
      break;
    }
  }
  return result;
}

// Only the addresses of these tags matter, not their values. Each is a separate object, so answers
// about the same controlling device stay apart in the memo; sharing one tag between two judgements
// would hand one filter the other's verdict.
const char kStatusTag = 0;
const char kHbaModeTag = 0;
const char kCacheStatusTag = 0;
const char kTransformationCacheTag = 0;
const char kTransformingTag = 0;
const char kRebuildingTag = 0;

// A null device is an answer too: it records that the search found nothing, so the search is not
// repeated while the entry is fresh.
struct FirstFound : Core::PassMemo::Entry {
  DevicePtr device;
};

// The first device that `find` yields at or below the device's controlling
// device with the attribute value, or null; worked out once per controlling
// device and tag while the tree's state holds.
DevicePtr FirstBelowControllingWith(const DevicePtr& device, const char* tag,
                                    Core::DeviceList (*find)(DevicePtr), const char* name,
                                    const char* value) {
  Core::Device* controlling = ControllingDeviceOf(device.Get());
  // Without a controlling device there is nothing to search below, and no entry is stored.
  if (controlling == nullptr) return DevicePtr();
  Core::PassMemo* memo = Core::PassMemo::Current();
  if (memo != nullptr) {
    // Unlike a Judgement, this entry holds no versions to compare, so it asks the memo for a fresh
    // entry instead of checking one itself.
    if (const FirstFound* known = memo->FindFresh<FirstFound>(controlling, tag)) return known->device;
  }
  auto found = std::make_unique<FirstFound>();
  const Core::DeviceList devices = find(controlling == device.Get() ? device : controlling->GetSelf());
  for (Core::DeviceList::const_iterator it = devices.Begin(); it != devices.End(); ++it) {
    // The search stops at the first match, so with several matching devices the walk order decides
    // which one is returned.
    if ((*it)->HasAttributeValue(name, value)) {
      found->device = *it;
      break;
    }
  }
  if (memo == nullptr) return found->device;
  return memo->Store(controlling, tag, std::move(found))->device;
}

}  // namespace

Common::shared_ptr<Core::Device> TransformingArrayOf(const Common::shared_ptr<Core::Device>& device) {
  return FirstBelowControllingWith(device, &kTransformingTag, FindArrays, "ATTR_NAME_IS_ARRAY_TRANSFORMING",
                                   "ATTR_VALUE_IS_ARRAY_TRANSFORMING_TRUE");
}

// A logical drive counts as rebuilding only while its status is RECOVERING; no other status is
// looked for.
Common::shared_ptr<Core::Device> RebuildingLogicalDriveOf(const Common::shared_ptr<Core::Device>& device) {
  return FirstBelowControllingWith(device, &kRebuildingTag, FindLogicalDrives, "ATTR_NAME_STATUS",
                                   "ATTR_VALUE_STATUS_RECOVERING");
}

Core::FilterReturn FilterControllerNotTransforming::pApplyImpl(Common::shared_ptr<Core::Device> device) {
  Core::FilterReturn result;
  if (TransformingArrayOf(device).Get() != nullptr)
    result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_IS_TRANSFORMING");
  return result;
}

Core::FilterReturn FilterControllerNotRebuilding::pApplyImpl(Common::shared_ptr<Core::Device> device) {
  Core::FilterReturn result;
  if (RebuildingLogicalDriveOf(device).Get() != nullptr)
    result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_IS_REBUILDING");
  return result;
}

// Tag and judge belong together here and in the next two filters. The memo finds an entry by
// controlling device and tag and never sees the judge, so a changed pairing could return a verdict
// reached by another rule.
Core::FilterReturn FilterControllerStatus::pApplyImpl(Common::shared_ptr<Core::Device> device) {
  return JudgeControllers(device, &kStatusTag, JudgeStatus);
}

Core::FilterReturn FilterControllerStatusHBAMode::pApplyImpl(Common::shared_ptr<Core::Device> device) {
  return JudgeControllers(device, &kHbaModeTag, JudgeHbaMode);
}

Core::FilterReturn FilterCacheStatus::pApplyImpl(Common::shared_ptr<Core::Device> device) {
  return JudgeControllers(device, &kCacheStatusTag, JudgeCacheStatus);
}

Core::FilterReturn FilterIsDataLogicalDevice::pApplyImpl(Common::shared_ptr<Core::Device> device) {
  Core::FilterReturn result;
  if (device->HasAttributeValue("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY")) {
    // The flag matters for arrays only. With m_cachingArray set, an array of type DATA is refused,
    // while a logical drive must still be of type DATA.
    const char* wanted = m_cachingArray ? "ATTR_VALUE_ARRAY_TYPE_CACHE" : "ATTR_VALUE_ARRAY_TYPE_DATA";
    if (!device->HasAttributeValue("ATTR_NAME_ARRAY_TYPE", wanted))
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_UNSUPPORTED_FOR_THIS_DRIVE_TYPE");
  } else if (device->HasAttributeValue("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_LOGICAL_DRIVE")) {
    if (!device->HasAttributeValue("ATTR_NAME_LOGICAL_DRIVE_TYPE", "ATTR_VALUE_LOGICAL_DRIVE_TYPE_DATA"))
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_UNSUPPORTED_FOR_THIS_DRIVE_TYPE");
  }
  return result;
}

Core::FilterReturn FilterConfiguredController::pApplyImpl(Common::shared_ptr<Core::Device> device) {
  // The result starts as a refusal, so each early return below refuses, and only a drive found at
  // the end turns it into available.
  Core::FilterReturn result("ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_NOT_CONFIGURED");
  const Common::shared_ptr<Core::Device> controlling = FindControllingDevice(device);
  if (controlling.Get() == nullptr || !controlling->HasAttribute("ATTR_NAME_LOGICAL_DRIVE_COUNT"))
    return result;
  int32_t count = 0;
  Common::StringToInt32(count, controlling->GetValueString("ATTR_NAME_LOGICAL_DRIVE_COUNT"));
  // A count of "0" ends here without a search; a count of "2" goes on to look for a drive.
  if (count == 0) return result;
  Core::DeviceFinder finder(controlling);
  finder.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"));
  finder.AddAttribute(Core::Attribute("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK"));
  // One physical drive with status OK is enough, so the finder stops at the first.
  if (finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN).Get() != nullptr) result.SetAvailable(true);
  return result;
}

namespace {

// A missing attribute reads as 0, which lets FilterIsNotCaching treat a controller that reports no
// caching counts as one without caching drives.
uint16_t DecimalAttribute(const Common::shared_ptr<Core::Device>& device, const char* name) {
  uint16_t value = 0;
  if (device->HasAttribute(name)) Common::StringToUInt16(value, device->GetValueString(name));
  return value;
}

}  // namespace

Core::FilterReturn FilterIsNotCaching::pApplyImpl(Common::shared_ptr<Core::Device> device) {
  Core::FilterReturn result;
  const Common::shared_ptr<Core::Device> controller = FindArrayController(device);
  // This check looks at a single array controller instead of the list that JudgeControllers walks.
  // When none is found, the device passes.
  if (controller.Get() == nullptr) return result;
  if (DecimalAttribute(controller, "ATTR_NAME_CACHE_ARRAY_COUNT") != 0 ||
      DecimalAttribute(controller, "ATTR_NAME_CACHE_LOGICAL_DRIVE_COUNT") != 0)
    result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_UNSUPPORTED_CONTROLLER_HAS_CACHE_DRIVE");
  return result;
}

Core::FilterReturn FilterTransformationCapable::pApplyImpl(Common::shared_ptr<Core::Device> device) {
  Core::FilterReturn result;
  Common::shared_ptr<Core::Device> array = device;
  // The climb starts at the device itself, so an array finds itself and a logical drive finds the
  // array above it. It ends with null when no array is on the way up.
  while (array.Get() != nullptr && !array->HasAttributeValue("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY"))
    array = array->GetParent();
  // The device's own array has to be checked before the controller-wide search. That search would
  // find the same array and report CONTROLLER_IS_TRANSFORMING, hiding the more exact reason.
  if (array.Get() != nullptr &&
      array->HasAttributeValue("ATTR_NAME_IS_ARRAY_TRANSFORMING", "ATTR_VALUE_IS_ARRAY_TRANSFORMING_TRUE")) {
    result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_IS_TRANSFORMING");
    return result;
  }
  // The status is read from the device that was passed in, not from the array found above.
  if (device->HasAttributeValue("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_NOT_CONFIGURED")) {
    result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_NOT_CONFIGURED");
    return result;
  }
  // The controller takes one array's transformations at a time, and none
  // while it rebuilds.
  result = FilterControllerNotTransforming().Apply(device);
  // When an array transforms and a logical drive rebuilds at the same time, the transformation
  // gives the reason, as the rebuild is not asked about then.
  if (result.IsAvailable()) result = FilterControllerNotRebuilding().Apply(device);
  if (!result.IsAvailable()) return result;
  const Core::FilterReturn controllers =
      JudgeControllers(device, &kTransformationCacheTag, JudgeTransformationCache);
  // No controller at all passes this check.
  if (controllers.IsAvailable() ||
      controllers.HasAttributeValue(Core::FilterReturn::ATTR_NAME_UNAVAILABLE_REASON, kNotYetDiscovered)) {
    return result;
  }
  return controllers;
}
