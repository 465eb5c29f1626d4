/*
 * Answers questions about a device's place in the tree, keeps the engine's capability switches,
 * and supplies orderings for device lists. The upward search compares type numbers directly, while
 * the downward ones set up a DeviceFinder; the two count functions share one memo entry for each
 * device. A switch change goes through CapabilityMaskAfter: it copies the running switches, Set
 * alters the copy, and Apply writes the differences back and reports them.
 */
#include "core/DeviceLookup.h"

#include <cstring>
#include <iterator>
#include <memory>

#include "common/Convert.h"
#include "core/Device.h"
#include "core/DeviceFinder.h"
#include "core/DeviceIndex.h"
#include "core/EngineState.h"
#include "core/PassMemo.h"
#include "core/WriteRun.h"

namespace {

const char kStorageSystem[] = "ATTR_VALUE_TYPE_STORAGE_SYSTEM";
const char kArrayController[] = "ATTR_VALUE_TYPE_ARRAY_CONTROLLER";
const char kHostBusAdapter[] = "ATTR_VALUE_TYPE_HBA";

// In the order of the capability-mask operation's arguments.
const char* const kSwitchNames[] = {
    "ATTR_NAME_CAPABILITY_MASK_LD_ALIGNMENT",   "ATTR_NAME_CAPABILITY_MASK_EXPERIMENTAL",
    "ATTR_NAME_CAPABILITY_MASK_ZAVO",           "ATTR_NAME_CAPABILITY_MASK_QUENBY_DEBUG",
    "ATTR_NAME_CAPABILITY_MASK_OFFLINE",        "ATTR_NAME_CAPABILITY_MASK_GENERIC_CONTROLLER",
    "ATTR_NAME_CAPABILITY_MASK_TOLLARD_DEBUG",
};
constexpr size_t kSwitchCount = std::size(kSwitchNames);

// The running engine's switches (core/EngineState.h), all off at its start.
struct Switches {
  bool on[kSwitchCount] = {};
};
const Core::EngineState::PartKind kSwitches;

bool* On() { return Core::EngineState::Current().Part<Switches>(kSwitches).on; }

// These values index both the switch array and kSwitchNames, so the order here must be that of the
// names. A switch added to one list alone would make the getters read a different switch from the
// one that was set.
enum SwitchIndex {
  kLDAlignment,
  kExperimental,
  kZavo,
  kQuenbyDebug,
  kOffline,
  kGenericController,
  kTollardDebug
};

}  // namespace

namespace {

// Intern rather than Find: these numbers are read once and kept, and they have to be valid even if
// no device of the type exists yet. A kUnknownValue kept here would never match a device made
// later.
struct ControllingTypes {
  int32_t storageSystem = Core::DeviceTypes::Intern(kStorageSystem);
  int32_t arrayController = Core::DeviceTypes::Intern(kArrayController);
  int32_t hostBusAdapter = Core::DeviceTypes::Intern(kHostBusAdapter);
};

const ControllingTypes& Types() {
  static const ControllingTypes* const types = new ControllingTypes();
  return *types;
}

}  // namespace

// Gives a plain pointer that the caller does not own, or null when device is null, is not present
// or has none of the three types on its way up.
Core::Device* ControllingDeviceOf(Core::Device* device) {
  // One walk up to the first device that is not present: a storage system
  // anywhere on it wins over an array controller, which wins over a host bus
  // adapter.
  const ControllingTypes& types = Types();
  Core::Device* controller = nullptr;
  Core::Device* adapter = nullptr;
  for (Core::Device* at = device; at != nullptr && at->IsPresentUnlocked();) {
    const int32_t type = at->TypeNumber();
    if (type == types.storageSystem) {
      return at;
    }
    // Only the first of each kind is kept, so the nearest one wins. The walk still goes on after a
    // controller is found, because a storage system higher up takes precedence.
    if (controller == nullptr && type == types.arrayController) {
      controller = at;
    } else if (adapter == nullptr && type == types.hostBusAdapter) {
      adapter = at;
    }
    // The walk goes up as GetParent does: to a parent that can hand out its
    // own pointer (the top of a copied subtree cannot; a root can).
    Core::Device* parent = at->ParentUnlocked();
    // Only a parent at the very top is put to this test. When it fails, the walk ends with what
    // was found so far, and that top is not considered even if its type would fit.
    if (parent != nullptr && parent->ParentUnlocked() == nullptr && parent->GetSelf().Get() != parent) {
      break;
    }
    at = parent;
  }
  return controller != nullptr ? controller : adapter;
}

Common::shared_ptr<Core::Device> FindControllingDevice(Common::shared_ptr<Core::Device> device) {
  Core::Device* found = ControllingDeviceOf(device.Get());
  if (found == nullptr) {
    return Common::shared_ptr<Core::Device>();
  }
  // The caller's pointer is returned for the device itself, since the top of a copied subtree
  // could not supply one through GetSelf.
  return found == device.Get() ? device : found->GetSelf();
}

Common::shared_ptr<Core::Device> FindArrayController(Common::shared_ptr<Core::Device> device) {
  if (device.Get() == nullptr || device->HasAttributeValue(Core::Device::ATTR_NAME_TYPE, kArrayController)) {
    return device;
  }
  Common::shared_ptr<Core::Device> controlling = FindControllingDevice(device);
  if (controlling.Get() == nullptr ||
      controlling->HasAttributeValue(Core::Device::ATTR_NAME_TYPE, kArrayController)) {
    return controlling;
  }
  // Here the controlling device is a storage system or an adapter, so the answer is the first
  // array controller below it in walk order, or null.
  Core::DeviceFinder finder(controlling);
  finder.AddAttribute(Core::Attribute(Core::Device::ATTR_NAME_TYPE, kArrayController));
  return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
}

// The device itself is tested as well and comes first if it matches. Devices that are not present
// are left out with all that lies below them, and a null device gives an empty list.
Core::DeviceList FindDescendants(Common::shared_ptr<Core::Device> device, const Core::Attribute& wanted) {
  Core::DeviceList found;
  if (device.Get() == nullptr) {
    return found;
  }
  Core::DeviceFinder finder(device);
  finder.AddAttribute(wanted);
  finder.Find(found, Core::DeviceFinder::DIRECTION_DOWN);
  return found;
}

Core::DeviceList FindArrays(Common::shared_ptr<Core::Device> device) {
  return FindDescendants(device, Core::Attribute(Core::Device::ATTR_NAME_TYPE, "ATTR_VALUE_TYPE_ARRAY"));
}

Core::DeviceList FindLogicalDrives(Common::shared_ptr<Core::Device> device) {
  return FindDescendants(device,
                         Core::Attribute(Core::Device::ATTR_NAME_TYPE, "ATTR_VALUE_TYPE_LOGICAL_DRIVE"));
}

namespace {

struct KeptCounts : Core::PassMemo::Entry {
  size_t arrays = 0;
  size_t logicalDrives = 0;
};

// Passed by address to mark this kind of entry in the memo.
const char kKeptCountsTag = 0;

// The result refers either to the memo's entry or, without a memo, to the caller's spare, so spare
// must live until the count is read. Both counts are made together: asking for the arrays also
// stores the logical drives, and a later question about the same device can be answered from the
// memo.
const KeptCounts& CountsBelow(const Common::shared_ptr<Core::Device>& device, KeptCounts& spare) {
  Core::PassMemo* memo = Core::PassMemo::Current();
  if (memo != nullptr) {
    if (const KeptCounts* known = memo->FindFresh<KeptCounts>(device.Get(), &kKeptCountsTag)) return *known;
  }
  auto counts = std::make_unique<KeptCounts>();
  counts->arrays = FindArrays(device).Size();
  counts->logicalDrives = FindLogicalDrives(device).Size();
  if (memo == nullptr) {
    spare = *counts;
    return spare;
  }
  return *memo->Store(device.Get(), &kKeptCountsTag, std::move(counts));
}

}  // namespace

size_t CountArrays(const Common::shared_ptr<Core::Device>& device) {
  // Tested before the memo is asked, so null is never used as a key.
  if (device.Get() == nullptr) return 0;
  KeptCounts spare;
  return CountsBelow(device, spare).arrays;
}

size_t CountLogicalDrives(const Common::shared_ptr<Core::Device>& device) {
  if (device.Get() == nullptr) return 0;
  KeptCounts spare;
  return CountsBelow(device, spare).logicalDrives;
}

void SetArgumentStatus(const Common::string& status, const Common::string& argumentName,
                       Core::OperationReturn& result) {
  Core::AttributePublisher::Publish(result, Core::Attribute(Core::OperationReturn::ATTR_NAME_STATUS, status));
  Core::AttributePublisher::Publish(
      result, Core::Attribute(Core::OperationReturn::ATTR_NAME_ARGUMENT_NAME, argumentName));
}

bool GetCapabilityMaskLDAlignment() { return On()[kLDAlignment]; }
bool GetCapabilityMaskExperimental() { return On()[kExperimental]; }
bool GetCapabilityMaskZavo() { return On()[kZavo]; }
bool GetCapabilityMaskQuenbyDebug() { return On()[kQuenbyDebug]; }
bool GetCapabilityMaskOffline() { return On()[kOffline]; }
bool GetCapabilityMaskGenericController() { return On()[kGenericController]; }
bool GetCapabilityMaskTollardDebug() { return On()[kTollardDebug]; }

namespace {

// The index of the switch that the argument turns, with the value it gives
// it; -1 for a name or value that turns none.
int ReadSwitch(const Common::string& name, const Common::string& value, bool& on) {
  const char prefix[] = "ATTR_NAME_";
  for (size_t index = 0; index < kSwitchCount; ++index) {
    const char* const entry = kSwitchNames[index];
    if (name != entry) continue;
    // The value repeats the name without its prefix: for "ATTR_NAME_CAPABILITY_MASK_ZAVO" the key
    // is "ATTR_VALUE_CAPABILITY_MASK_ZAVO", and the value with "_ENABLE" at its end gives index 2
    // with on set to true. The length comes from strlen because sizeof would count the terminating
    // zero too.
    const Common::string key = Common::string("ATTR_VALUE_") + (entry + std::strlen(prefix));
    if (value == key + "_ENABLE") {
      on = true;
    } else if (value == key + "_DISABLE") {
      on = false;
    } else {
      // A known name with some other value is refused, and on is left as it was.
      return -1;
    }
    return static_cast<int>(index);
  }
  return -1;
}

// Turns the switch, and with the experimental switch the alignment switch:
// set(index, on) for each.
template <typename Set>
void Turn(int index, bool on, Set set) {
  set(index, on);
  // The link goes one way, so the order of calls counts: enabling experimental and then disabling
  // alignment leaves only experimental on, while the reverse order leaves both on.
  if (index == kExperimental) set(kLDAlignment, on);
}

}  // namespace

bool SetCapabilityMaskSwitch(const Common::string& name, const Common::string& value) {
  CapabilityMaskAfter after;
  // An argument that is not recognised stops here, before Apply. False can thus mean a bad
  // argument or a withheld change.
  return after.Set(name, value) && after.Apply();
}

CapabilityMaskAfter::CapabilityMaskAfter() {
  // The member array has a size of its own, and the loops here run to kSwitchCount; the build
  // stops if the two differ.
  static_assert(kSwitchCount == sizeof m_on / sizeof m_on[0]);
  const bool* const on = On();
  for (size_t index = 0; index < kSwitchCount; ++index) m_on[index] = on[index];
}

// Alters the copy only, so several switches can be set and then applied together. A refused
// argument leaves the copy unchanged.
bool CapabilityMaskAfter::Set(const Common::string& name, const Common::string& value) {
  bool on = false;
  const int index = ReadSwitch(name, value, on);
  if (index < 0) return false;
  Turn(index, on, [this](int turned, bool value) { m_on[turned] = value; });
  return true;
}

bool CapabilityMaskAfter::Apply() const {
  // Asked before the first write, so a withheld change leaves every switch as it was.
  if (Core::WithholdsChange("switches a capability")) return false;
  bool* const on = On();
  for (size_t index = 0; index < kSwitchCount; ++index) {
    // Compared with the switches as they are now, not as they were when the copy was made. Equal
    // ones are passed over, so that only real changes are reported.
    if (on[index] == m_on[index]) continue;
    on[index] = m_on[index];
    // What the operations offer depends on the switches as on the devices.
    Core::SettingChanged(&on[index], m_on[index] ? 1 : 0);
  }
  return true;
}

// Tells whether Apply would change the named switch, including alignment when it was turned along
// with experimental. An unknown name gives false.
bool CapabilityMaskAfter::Turns(const Common::string& name) const {
  const bool* const on = On();
  for (size_t index = 0; index < kSwitchCount; ++index) {
    if (name == kSwitchNames[index]) return m_on[index] != on[index];
  }
  return false;
}

DeviceAttributeLess::DeviceAttributeLess(const Common::string& name, int32_t flag) : name(name), flag(flag) {}

bool DeviceAttributeLess::operator()(const Common::shared_ptr<Core::Device>& a,
                                     const Common::shared_ptr<Core::Device>& b) const {
  // Both start at zero, so the comparison has defined operands even if a conversion stores
  // nothing.
  uint64_t left = 0;
  uint64_t right = 0;
  Common::StringToUInt64(left, a->GetValueString(name));
  Common::StringToUInt64(right, b->GetValueString(name));
  // Flag 0 sorts upward and any other flag downward. Compared as numbers, 9 comes before 10. Equal
  // values give false in both directions, as a sort requires of its ordering.
  return flag == 0 ? left < right : left > right;
}

DeviceAttributeTextLess::DeviceAttributeTextLess(const Common::string& name, int32_t flag)
    : name(name), flag(flag) {}

bool DeviceAttributeTextLess::operator()(const Common::shared_ptr<Core::Device>& a,
                                         const Common::shared_ptr<Core::Device>& b) const {
  // Compares character by character, so "10" comes before "9" when flag is 0, unlike in the
  // numeric ordering above.
  const int order = std::strcmp(a->GetValueString(name).CStr(), b->GetValueString(name).CStr());
  return flag == 0 ? order < 0 : order > 0;
}
