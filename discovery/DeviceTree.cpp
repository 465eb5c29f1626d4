/*
 * Builds the device tree on the first request and gives later re-enumerations one common path:
 * reset the call cache, suspend bus rescans if asked, enumerate, restore the rescan type.
 * GetDeviceTreeRoot stores the root, applies both masks, rescans and then takes the snapshot, each
 * step relying on the one before. Root, snapshot and notice count belong to the running engine,
 * while the host's start requests outlive it. Those requests have to be made before the first
 * GetDeviceTreeRoot, because the capability mask is applied during that call.
 */
#include "discovery/DeviceTree.h"

#include "common/TraceLog.h"
#include "core/AttributeValue.h"
#include "core/Capability.h"
#include "core/DeviceFactory.h"
#include "core/EngineLock.h"
#include "core/EngineState.h"
#include "core/ReenumeratePredicates.h"
#include "discovery/BusRescan.h"
#include "selk/ChangeNotices.h"
#include "schema/TypeNames.h"
#include "tables/VendorTables.h"

namespace {

// GetDeviceTreeRoot fills all three members. An empty root means that no discovery has begun for
// this engine.
struct TreeState {
  Common::shared_ptr<Core::Device> root;
  Common::shared_ptr<Core::Device> snapshot;
  uint64_t noticesBeforeDiscovery = 0;
};
const Core::EngineState::PartKind kTreeState;

// The running engine's (core/EngineState.h).
TreeState& State() { return Core::EngineState::Current().Part<TreeState>(kTreeState); }

// What the host asked for before the start: the host's, whichever engine
// runs, as the options it sets are.
struct StartRequests {
  // ApplyCapabilityMask compares this with one exact text; any other name, the empty one included,
  // adds no argument.
  Common::string sourceName;
  bool offlineRequested = false;
};

// Never destroyed: hosts may call in while the process exits.
StartRequests& Requests() {
  static StartRequests* const requests = new StartRequests();
  return *requests;
}

void SetArgument(Core::DeviceOperation& operation, const char* name, const Core::AttributeValue& value) {
  operation.AddArgument(
      Core::DeviceOperation::Argument(Core::DeviceOperation::SET, Core::Attribute(name, value)));
}

}  // namespace

// The lock is taken again further down, in RescanDeviceTree and ReenumerateDevice, so these
// entries rely on the same thread being able to enter it more than once.
Common::shared_ptr<Core::Device> GetDeviceTreeRoot() {
  Core::EngineLock lock;
  TreeState& state = State();
  if (state.root.Get() != nullptr) {
    return state.root;
  }
  Core::DeviceFactory factory;
  // The root is stored before the discovery because RescanDeviceTree takes it from the state and
  // returns at once when it finds none.
  state.root = factory.GetRootDevice();
  // The state stays empty here, so the next call tries again.
  if (state.root.Get() == nullptr) {
    return state.root;
  }
  // Watched before the discovery reads anything: a change after its read
  // of a controller is told, where one before the watch would not be. A
  // library not ready yet is asked again by whoever catches up with the
  // notices.
  Selk::WatchChangeNotices();
  // Read after the watch starts and before the discovery: a notice that arrives while the tree is
  // being read lies above this count and still reads as new.
  state.noticesBeforeDiscovery = Selk::ChangeNoticeCount();
  Common::TraceLine("Zavo: Mask Controllers");
  // The mask has to be in force before the rescan. Under the initial mask, a deny list of nothing,
  // discovery would let every code name through.
  ApplyControllerDiscoveryMask(state.root);
  ApplyCapabilityMask(state.root);
  TopLevelReenumeratePredicate predicate(state.root);
  RescanDeviceTree(true, predicate);
  // Later re-enumerations work on the root, so this separate copy keeps the start-up view.
  state.snapshot = CloneDeviceTree(state.root);
  return state.root;
}

uint64_t NoticesBeforeStartupDiscovery() {
  Core::EngineLock lock;
  return State().noticesBeforeDiscovery;
}

Common::shared_ptr<Core::Device> GetDeviceTreeSnapshot() {
  Core::EngineLock lock;
  // The snapshot is filled as a by-product of building the root. It stays empty when no root could
  // be made.
  if (State().snapshot.Get() == nullptr) {
    GetDeviceTreeRoot();
  }
  return State().snapshot;
}

void RescanDeviceTree(bool switchBusRescan, Core::Device::ReenumeratePredicate& predicate) {
  Core::EngineLock lock;
  Common::shared_ptr<Core::Device> root = State().root;
  if (root.Get() == nullptr) {
    return;
  }
  Common::TraceLine("Zavo: Begin Rescan");
  ReenumerateDevice(root, switchBusRescan, predicate);
  Common::TraceLine("Zavo: End Rescan");
}

Core::OperationReturnList ReenumerateDevice(Common::shared_ptr<Core::Device> device, bool switchBusRescan,
                                            Core::Device::ReenumeratePredicate& predicate) {
  if (device.Get() == nullptr) {
    return Core::OperationReturnList();
  }
  Core::EngineLock lock;
  Common::Trace("Begin Reenumerate for: %s",
                device->GetValueString(Core::Device::ATTR_NAME_UNIQUE_ID).CStr());
  // The cache that matters belongs to the top-level device, not to the device asked for:
  // re-enumerating something below a local controller resets that controller's cache. It is done
  // before the run so that the run starts from the reset cache.
  ResetDeviceCache(FindTopLevelDevice(device));
  if (switchBusRescan) {
    SuspendBusRescans();
  }
  Core::OperationReturnList results = device->Reenumerate(predicate);
  // With or without switching: the call cache may have turned the library's
  // rescans off.
  RestoreBusRescanType();
  Common::TraceLine("End Reenumerate");
  return results;
}

// An array controller counts only when its location is local. One with another location is passed
// over, so that the walk in FindTopLevelDevice can go on to the storage system above it.
bool IsTopLevelDevice(const Common::shared_ptr<Core::Device>& device) {
  if (device.Get() == nullptr) {
    return false;
  }
  const Common::string type = device->GetValueString(Schema::ATTR_NAME_TYPE);
  return type == Schema::ATTR_VALUE_TYPE_STORAGE_SYSTEM ||
         (type == Schema::ATTR_VALUE_TYPE_ARRAY_CONTROLLER &&
          device->HasAttributeValue("ATTR_NAME_LOCATION", "ATTR_VALUE_LOCATION_LOCAL")) ||
         type == Schema::ATTR_VALUE_TYPE_NON_TESSAR_CONTROLLER;
}

Common::shared_ptr<Core::Device> FindTopLevelDevice(Common::shared_ptr<Core::Device> device) {
  if (device.Get() == nullptr) {
    return device;
  }
  Common::shared_ptr<Core::Device> current = device;
  // From a device below a non-local array controller in a storage system, the walk passes the
  // controller and stops at the storage system. It also stops at a device without a parent.
  while (current->HasParent() && !IsTopLevelDevice(current)) {
    current = current->GetParent();
  }
  // When the walk ends at a parentless device that is not top-level, the starting device is
  // returned, not the one reached. A device of the root type thus gets its own branch in
  // ResetDeviceCache.
  return IsTopLevelDevice(current) ? current : device;
}

Common::shared_ptr<Core::Device> CloneDeviceTree(Common::shared_ptr<Core::Device> device) {
  return device.Get() != nullptr ? device->CloneTree() : device;
}

void SetStartupSourceName(const Common::string& name) {
  Core::EngineLock lock;
  Requests().sourceName = Common::string(name.CStr(), name.Length());
}

void RequestOfflineCapability() {
  Core::EngineLock lock;
  Requests().offlineRequested = true;
}

void ApplyControllerDiscoveryMask(const Common::shared_ptr<Core::Device>& root) {
  const char kOperation[] = "OPERATION_WRITE_ALLOWED_CONTROLLER_DISCOVERY";
  if (!root->HasOperation(kOperation)) {
    return;
  }
  Common::shared_ptr<Core::DeviceOperation> operation = root->GetOperation(kOperation);
  // Type and names travel in one operation because each perform replaces the whole mask: sending
  // the two lists separately would leave only the later one in force. The enabled type makes both
  // lists allow lists.
  SetArgument(*operation, "ATTR_NAME_MASK_TYPE", "ATTR_VALUE_MASK_TYPE_ENABLED");
  // One argument is added per name, all under the same argument name; the mask collects them into
  // its list.
  for (const char* name : VendorTables::kStartupAllowedControllerNames) {
    SetArgument(*operation, "ATTR_NAME_CONTROLLER_NAME", name);
  }
  for (const char* name : VendorTables::kStartupAllowedStorageSystemNames) {
    SetArgument(*operation, "ATTR_NAME_STORAGE_SYSTEM_NAME", name);
  }
  root->Perform(operation);
}

void ApplyCapabilityMask(const Common::shared_ptr<Core::Device>& root) {
  const char kOperation[] = "OPERATION_WRITE_SET_CAPABILITY_MASK";
  if (!root->HasOperation(kOperation)) {
    return;
  }
  Common::shared_ptr<Core::DeviceOperation> operation = root->GetOperation(kOperation);
  if (operation.Get() == nullptr) {
    return;
  }
  // With neither request made, the operation is still performed, without arguments.
  if (Requests().sourceName == "VELKAZAVO") {
    SetArgument(*operation, "ATTR_NAME_CAPABILITY_MASK_ZAVO", "ATTR_VALUE_CAPABILITY_MASK_ZAVO_ENABLE");
  }
  if (Requests().offlineRequested) {
    SetArgument(*operation, "ATTR_NAME_CAPABILITY_MASK_OFFLINE", "ATTR_VALUE_CAPABILITY_MASK_OFFLINE_ENABLE");
  }
  root->Perform(operation);
}

void ResetDeviceCache(const Common::shared_ptr<Core::Device>& device) {
  const char kOperation[] = "OPERATION_WRITE_CACHE_SETTINGS";
  if (device.Get() == nullptr || !device->HasOperation(kOperation)) {
    return;
  }
  Common::shared_ptr<Core::DeviceOperation> operation = device->GetOperation(kOperation);
  // The root type takes two performs, and their order counts: the first turns CACHEMOD off, the
  // second turns it on again together with the other two settings.
  if (device->HasAttributeValue(Schema::ATTR_NAME_TYPE, Schema::ATTR_VALUE_TYPE_MOD_ROOT)) {
    SetArgument(*operation, "ATTR_NAME_CACHEMOD", "ATTR_VALUE_CACHEMOD_DISABLED");
    device->Perform(operation);
    SetArgument(*operation, "ATTR_NAME_CACHEMOD", "ATTR_VALUE_CACHEMOD_ENABLED");
    SetArgument(*operation, "ATTR_NAME_DEVICE_CACHE_DEFAULT", "ATTR_VALUE_DEVICE_CACHE_DEFAULT_ENABLED");
    SetArgument(*operation, "ATTR_NAME_VIRTUAL_STATE", "ATTR_VALUE_VIRTUAL_STATE_DISABLED");
    device->Perform(operation);
  } else {
    SetArgument(*operation, "ATTR_NAME_DEVICE_CACHE", "ATTR_VALUE_DEVICE_CACHE_ENABLED");
    // Clearing is offered only while the cache holds something.
    Core::CapabilityFinder clear(operation->GetCapabilities(device));
    clear.AddAttribute(
        Core::Attribute(Core::Capability::ATTR_NAME_ATTRIBUTE_NAME, "ATTR_NAME_CLEAR_DEVICE_CACHE"));
    // Perform refuses a value that the description does not offer, so asking for a clear without
    // this test could lose the enabling above as well.
    if (clear.FindFirst().Get() != nullptr) {
      SetArgument(*operation, "ATTR_NAME_CLEAR_DEVICE_CACHE", "ATTR_VALUE_CLEAR_DEVICE_CACHE_TRUE");
    }
    device->Perform(operation);
  }
}
