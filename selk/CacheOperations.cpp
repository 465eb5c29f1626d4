/*
 * Lets a caller steer the call cache through operations on devices, and empties cached replies
 * before a re-enumeration. For each operation a CacheFilter decides whether a device qualifies,
 * GetCapabilities (where there is one) lists the arguments with their defaults and current values,
 * and Visit turns the given arguments into a call on the cache's switches, staged writes or
 * transactions. No state is kept here apart from the one-time registration flag; the switches are
 * queried afresh whenever they are needed. In the switch structures 0 asks for no change, 1 means
 * off and 2 means on, and a call with zeros reads the current values. RegisterCacheOperations ties
 * the operations to device classes and subscribes the event handler.
 */
#include "selk/CacheOperations.h"

#include "core/Device.h"
#include "core/DeviceFinder.h"
#include "core/DeviceLookup.h"
#include "core/OperationRegistry.h"
#include "core/OperationTables.h"
#include "selk/CacheSwitches.h"
#include "selk/CacheTransactions.h"
#include "selk/Transports.h"

// Only the class-wide operation lists of these classes are named here; the
// schema library links this one, so its headers are not included.
namespace Schema {
class ArrayController;
class DezOraz;
class NonTessarController;
class StorageSystem;
}  // namespace Schema

namespace {

using Core::OperationReturn;

// Compared as whole strings with the attributes of a device; the type names are also the keys
// under which RegisterCacheOperations registers the classes.
constexpr char kTypeModRoot[] = "ATTR_VALUE_TYPE_MOD_ROOT";
constexpr char kTypeArrayController[] = "ATTR_VALUE_TYPE_ARRAY_CONTROLLER";
constexpr char kTypeStorageSystem[] = "ATTR_VALUE_TYPE_STORAGE_SYSTEM";
constexpr char kTypeNonTessarController[] = "ATTR_VALUE_TYPE_NON_TESSAR_CONTROLLER";
constexpr char kLocation[] = "ATTR_NAME_LOCATION";
constexpr char kLocationRemote[] = "ATTR_VALUE_LOCATION_REMOTE";

// Argument names and their values. GetCapabilities offers and Visit reads the same constants, so
// an argument cannot be offered under one spelling and looked up under another.
constexpr char kCacheMod[] = "ATTR_NAME_CACHEMOD";
constexpr char kCacheModEnabled[] = "ATTR_VALUE_CACHEMOD_ENABLED";
constexpr char kCacheModDisabled[] = "ATTR_VALUE_CACHEMOD_DISABLED";
constexpr char kVirtualState[] = "ATTR_NAME_VIRTUAL_STATE";
constexpr char kVirtualStateEnabled[] = "ATTR_VALUE_VIRTUAL_STATE_ENABLED";
constexpr char kVirtualStateDisabled[] = "ATTR_VALUE_VIRTUAL_STATE_DISABLED";
constexpr char kDefault[] = "ATTR_NAME_DEVICE_CACHE_DEFAULT";
constexpr char kDefaultEnabled[] = "ATTR_VALUE_DEVICE_CACHE_DEFAULT_ENABLED";
constexpr char kDefaultDisabled[] = "ATTR_VALUE_DEVICE_CACHE_DEFAULT_DISABLED";
constexpr char kDeviceCache[] = "ATTR_NAME_DEVICE_CACHE";
constexpr char kDeviceCacheEnabled[] = "ATTR_VALUE_DEVICE_CACHE_ENABLED";
constexpr char kDeviceCacheDisabled[] = "ATTR_VALUE_DEVICE_CACHE_DISABLED";
constexpr char kClear[] = "ATTR_NAME_CLEAR_DEVICE_CACHE";
constexpr char kClearTrue[] = "ATTR_VALUE_CLEAR_DEVICE_CACHE_TRUE";
constexpr char kClearFalse[] = "ATTR_VALUE_CLEAR_DEVICE_CACHE_FALSE";
constexpr char kTransaction[] = "ATTR_NAME_TRANSACTION_OPTION";
constexpr char kBegin[] = "ATTR_VALUE_TRANSACTION_OPTION_BEGIN_TRANSACTION";
constexpr char kRollback[] = "ATTR_VALUE_TRANSACTION_OPTION_ROLLBACK_TRANSACTION";
constexpr char kFileName[] = "ATTR_NAME_FILE_NAME";

// The reasons CacheFilter gives for refusing a device, in the order in which its checks run.
constexpr char kNotApplicable[] = "ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE";
constexpr char kCacheModOff[] = "ATTR_VALUE_UNAVAILABLE_REASON_CACHEMOD_DISABLED";
constexpr char kNotCached[] = "ATTR_VALUE_UNAVAILABLE_REASON_DEVICE_NOT_YET_CACHED";
constexpr char kVirtualOff[] = "ATTR_VALUE_UNAVAILABLE_REASON_VIRTUAL_STATE_DISABLED";
constexpr char kNothingStaged[] = "ATTR_VALUE_UNAVAILABLE_REASON_VIRTUAL_STATE_CACHE_EMPTY";

// Visit tests the status only against 0, so this value never reaches the caller; it just has to be
// nonzero.
constexpr uint32_t kNoFileFormat = 0x80000000u;

// The library handle of a device: its controller transport, or for another
// maker's controller its ATA transport. Null when it has neither.
SELK_HANDLE HandleOf(Core::Device& device) {
  if (ConcreteBMICDevice* bmic = dynamic_cast<ConcreteBMICDevice*>(&device)) return bmic->GetHandle();
  if (ConcreteSelkDevice* selk = dynamic_cast<ConcreteSelkDevice*>(&device)) return selk->GetHandle();
  return nullptr;
}

Common::string TypeOf(Core::Device& device) { return device.GetValueString(Core::Device::ATTR_NAME_TYPE); }

// The zeros change nothing and the call fills in the current values. Callers compare the fields
// with 2 for on and 1 for off.
CacheModuleSwitches QueryModule() {
  CacheModuleSwitches switches{0, 0, 0, 0};
  SetCacheModuleSwitches(&switches);
  return switches;
}

// True means that the cache accepted the handle, not that its device cache is on; for that, look
// at deviceCache in query. The query is filled in even when the call fails, so its fields count
// only together with a true result.
bool HandleCached(SELK_HANDLE handle, DeviceCacheSwitches* query = nullptr) {
  DeviceCacheSwitches switches{handle, 0, 0, 0};
  const bool cached = SetDeviceCacheSwitches(&switches) == SELK_STATUS_SUCCESS;
  if (query != nullptr) *query = switches;
  return cached;
}

// True when the argument is absent, in which case the reason is noted in the caller's result.
// Callers can test several arguments against one result before they return it.
bool Missing(Core::DeviceOperation& operation, const char* name, OperationReturn& result) {
  if (operation.HasArgument(name)) return false;
  SetArgumentStatus(OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_MISSING, name, result);
  return true;
}

Core::DeviceList ArrayControllersBelow(Core::Device& device) {
  Core::DeviceFinder finder(device.GetSelf());
  finder.AddAttribute(Core::Attribute(Core::Device::ATTR_NAME_TYPE, kTypeArrayController));
  Core::DeviceList found;
  finder.Find(found, Core::DeviceFinder::DIRECTION_DOWN);
  return found;
}

// Which checks an operation's filter runs, in the fixed order of checks.
struct FilterRules {
  // Not copied: the array must outlive the filter, which the static tables below do.
  const char* const* types;
  // Must equal the length of the array in types, since the filter reads that many entries.
  size_t typeCount;
  // Whether the mod root also needs the module to be on. Other device types need it regardless of
  // this flag.
  bool moduleCheckOnModRoot;
  // Whether the mod root also goes through the handle check and what follows it. When false, a mod
  // root passes as soon as the module check is done.
  bool cachedCheckOnModRoot;
  // Adds two conditions: the virtual state is on, and the handle has at least one staged write.
  bool virtualChecks;
};

// Shared by the operations, which differ only in their FilterRules. The first failing check
// decides the reason, so the order matters: a device of the wrong type is refused as not
// applicable before any switch is looked at, and a module that is off is reported before an
// unknown handle.
class CacheFilter : public Core::Filter {
 public:
  explicit CacheFilter(const FilterRules& rules) : m_rules(rules) {}

 private:
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override {
    if (device.Get() == nullptr) return Core::FilterReturn(kNotApplicable);
    if (device->HasAttributeValue(kLocation, kLocationRemote)) return Core::FilterReturn(kNotApplicable);
    const Common::string type = TypeOf(*device);
    bool known = false;
    for (size_t i = 0; i < m_rules.typeCount; ++i) known |= type == m_rules.types[i];
    if (!known) return Core::FilterReturn(kNotApplicable);
    const bool modRoot = type == kTypeModRoot;
    // A device that is not the mod root is always checked here; the mod root only if its rule says
    // so. With the settings rules and the module off, the root passes while an array controller
    // gets kCacheModOff.
    if ((!modRoot || m_rules.moduleCheckOnModRoot) && QueryModule().cacheModule != 2) {
      return Core::FilterReturn(kCacheModOff);
    }
    // The mod root stands for the module as a whole, so without this rule it is accepted before a
    // handle is asked for.
    if (modRoot && !m_rules.cachedCheckOnModRoot) return Core::FilterReturn();
    const SELK_HANDLE handle = HandleOf(*device);
    if (!HandleCached(handle)) return Core::FilterReturn(kNotCached);
    if (m_rules.virtualChecks) {
      if (QueryModule().virtualState != 2) return Core::FilterReturn(kVirtualOff);
      uint16_t staged = 0;
      // A count that cannot be read is treated like a count of 0: there is nothing to commit.
      if (HasStagedWrites(handle, &staged) != SELK_STATUS_SUCCESS || staged == 0) {
        return Core::FilterReturn(kNothingStaged);
      }
    }
    return Core::FilterReturn();
  }

  FilterRules m_rules;
};

// Which device types each filter accepts. A class registered for an operation in
// RegisterCacheOperations must also be in that operation's table, or the filter refuses its
// devices as not applicable.
const char* const kSerializationTypes[] = {kTypeModRoot, kTypeArrayController, kTypeStorageSystem};
const char* const kSettingsTypes[] = {kTypeArrayController, kTypeModRoot, kTypeStorageSystem,
                                      kTypeNonTessarController};
const char* const kControllerTypes[] = {kTypeArrayController, kTypeStorageSystem};

// A node for one argument that takes a single string. With the closed default range the values are
// those added as instances; the file name alone asks for an open range.
Common::shared_ptr<Core::Capability> Class(
    const char* name, const char* range = Core::Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED) {
  return Common::shared_ptr<Core::Capability>(new CapabilityClass(
      name, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_STRING,
      Core::Capability::ATTR_VALUE_CARDINALITY_SINGLE, Core::Capability::ATTR_VALUE_ACTION_ABSOLUTE, range));
}

// One selectable value of a Class node. isDefault marks the suggested choice and isCurrent the one
// in force now; the two are independent.
Common::shared_ptr<Core::Capability> Instance(const char* value, bool isDefault, bool isCurrent) {
  return Common::shared_ptr<Core::Capability>(new CapabilityInstance(value, isDefault, isCurrent));
}

// Sets a device cache from the arguments (the step each handle gets).
OperationReturn ApplyCacheSettingsToHandle(Core::DeviceOperation& operation, SELK_HANDLE handle) {
  OperationReturn result;
  if (Missing(operation, kDeviceCache, result)) return result;
  // Any value other than enabled counts as off.
  const bool on = operation.HasArgumentValue(kDeviceCache, kDeviceCacheEnabled);
  // The last field asks for a clear with 4, and only when the cache is being switched on. Enabled
  // with clear true sends 2, 0, 4 after the handle; disabled with clear true sends 1, 0, 0.
  DeviceCacheSwitches switches{
      handle, static_cast<uint8_t>(on ? 2 : 1), 0,
      static_cast<uint8_t>(on && operation.HasArgumentValue(kClear, kClearTrue) ? 4 : 0)};
  SetDeviceCacheSwitches(&switches);
  return result;
}

uint32_t SerializeCache(const Common::string&) { return kNoFileFormat; }
uint32_t SerializeHandleCache(SELK_HANDLE, const Common::string&) { return kNoFileFormat; }

// Empties one controller's cached replies while leaving its device cache on. It does nothing while
// the virtual state is on, because the cached replies then also carry the simulated effect of
// staged writes, which a clear would lose.
void ClearControllerDeviceCache(Core::Device& controller) {
  const CacheModuleSwitches module = QueryModule();
  if (module.cacheModule != 2 || module.virtualState != 1) return;
  // Query first, then reuse the same structure: it comes back with deviceCache at 2, so sending it
  // again with contents at 4 keeps the cache on and only clears it.
  DeviceCacheSwitches query{HandleOf(controller), 0, 0, 0};
  if (SetDeviceCacheSwitches(&query) != SELK_STATUS_SUCCESS || query.deviceCache != 2) return;
  query.contents = 4;
  SetDeviceCacheSwitches(&query);
}

}  // namespace

namespace Operations {

// ---- WriteCacheSerialization ----

WriteCacheSerialization::WriteCacheSerialization() : Core::DeviceOperation(7) {}
Common::string WriteCacheSerialization::pNameImpl() const { return "OPERATION_WRITE_CACHE_SERIALIZATION"; }
int32_t WriteCacheSerialization::pTypeImpl() const { return TYPE_WRITE; }

Common::shared_ptr<Core::Filter> WriteCacheSerialization::pFilterImpl() const {
  class WriteCacheSerializationFilter : public CacheFilter {
   public:
    // The mod root needs the module on but no cached handle, as it addresses the whole cache; the
    // other two types need both.
    WriteCacheSerializationFilter() : CacheFilter({kSerializationTypes, 3, true, false, false}) {}
  };
  return Common::shared_ptr<Core::Filter>(new WriteCacheSerializationFilter());
}

// The device is not looked at, so the answer is the same for each one, null included.
Common::shared_ptr<Core::Capability> WriteCacheSerialization::GetCapabilities(
    Common::shared_ptr<Core::Device>) {
  Common::shared_ptr<Core::Capability> root(new Core::Capability());
  Common::shared_ptr<Core::Capability> file =
      Class(kFileName, Core::Capability::ATTR_VALUE_INSTANCE_RANGE_OPEN);
  file->AddCapability(Instance("", true, false));
  root->AddCapability(file);
  return root;
}

// The mod root selects the whole cache, any other device the cache of its own handle. A status of
// 0 returns the untouched result, which means success.
Core::OperationReturn WriteCacheSerialization::Visit(Core::Device& device) {
  OperationReturn result;
  if (Missing(*this, kFileName, result)) return result;
  const Common::string file = GetArgumentString(kFileName);
  const uint32_t status =
      TypeOf(device) == kTypeModRoot ? SerializeCache(file) : SerializeHandleCache(HandleOf(device), file);
  return status == 0 ? result : OperationReturn(OperationReturn::ATTR_VALUE_STATUS_FAILURE);
}

// ---- WriteCacheSettings ----

WriteCacheSettings::WriteCacheSettings() : Core::DeviceOperation(7) {}
Common::string WriteCacheSettings::pNameImpl() const { return "OPERATION_WRITE_CACHE_SETTINGS"; }
int32_t WriteCacheSettings::pTypeImpl() const { return TYPE_WRITE; }

Common::shared_ptr<Core::Filter> WriteCacheSettings::pFilterImpl() const {
  class WriteCacheSettingsFilter : public CacheFilter {
   public:
    // The mod root skips the module check because this operation is what turns the module on; with
    // the check it would be unavailable exactly when it is needed.
    WriteCacheSettingsFilter() : CacheFilter({kSettingsTypes, 4, false, false, false}) {}
  };
  return Common::shared_ptr<Core::Filter>(new WriteCacheSettingsFilter());
}

// Builds a tree of choices that mirrors what Visit demands. On the mod root, the virtual state and
// the device cache default hang below the enabled value, since they are required only when the
// module is being enabled. Other devices get the device cache choice, with the clear below
// enabled. A null device gets an empty root.
Common::shared_ptr<Core::Capability> WriteCacheSettings::GetCapabilities(
    Common::shared_ptr<Core::Device> device) {
  Common::shared_ptr<Core::Capability> root(new Core::Capability());
  if (device.Get() == nullptr) return root;
  if (TypeOf(*device) == kTypeModRoot) {
    const CacheModuleSwitches module = QueryModule();
    Common::shared_ptr<Core::Capability> cacheMod = Class(kCacheMod);
    // Testing for "not 2" here and "2" below makes exactly one of the pair current, whatever the
    // query returns.
    cacheMod->AddCapability(Instance(kCacheModDisabled, false, module.cacheModule != 2));
    Common::shared_ptr<Core::Capability> enabled = Instance(kCacheModEnabled, true, module.cacheModule == 2);
    Common::shared_ptr<Core::Capability> virtualState = Class(kVirtualState);
    virtualState->AddCapability(Instance(kVirtualStateDisabled, true, module.virtualState != 2));
    virtualState->AddCapability(Instance(kVirtualStateEnabled, false, module.virtualState == 2));
    Common::shared_ptr<Core::Capability> deviceDefault = Class(kDefault);
    deviceDefault->AddCapability(Instance(kDefaultDisabled, false, module.deviceCacheDefault != 2));
    deviceDefault->AddCapability(Instance(kDefaultEnabled, true, module.deviceCacheDefault == 2));
    enabled->AddCapability(virtualState);
    enabled->AddCapability(deviceDefault);
    cacheMod->AddCapability(enabled);
    root->AddCapability(cacheMod);
    return root;
  }
  DeviceCacheSwitches query{};
  // When the query fails, cached is false and neither value below is marked as current.
  const bool cached = HandleCached(HandleOf(*device), &query);
  Common::shared_ptr<Core::Capability> deviceCache = Class(kDeviceCache);
  deviceCache->AddCapability(Instance(kDeviceCacheDisabled, false, cached && query.deviceCache == 1));
  Common::shared_ptr<Core::Capability> enabled =
      Instance(kDeviceCacheEnabled, true, cached && query.deviceCache == 2);
  // A clear is offered only when the query reports contents as 2. Neither of its values is ever
  // current, because a clear is an action and not a lasting setting.
  if (cached && query.contents == 2) {
    Common::shared_ptr<Core::Capability> clear = Class(kClear);
    clear->AddCapability(Instance(kClearFalse, true, false));
    clear->AddCapability(Instance(kClearTrue, false, false));
    enabled->AddCapability(clear);
  }
  deviceCache->AddCapability(enabled);
  root->AddCapability(deviceCache);
  return root;
}

// Does one of three things by device type: sets the module switches on the mod root, applies the
// same arguments to each array controller below a storage system, or sets the device's own handle.
Core::OperationReturn WriteCacheSettings::Visit(Core::Device& device) {
  const Common::string type = TypeOf(device);
  if (type == kTypeModRoot) {
    OperationReturn result;
    if (Missing(*this, kCacheMod, result)) return result;
    const bool enable = HasArgumentValue(kCacheMod, kCacheModEnabled);
    if (enable) {
      // Both tests run before the decision, so that a caller who left out both arguments is told
      // of both at once; joining the calls with || would stop at the first.
      const bool noVirtual = Missing(*this, kVirtualState, result);
      const bool noDefault = Missing(*this, kDefault, result);
      if (noVirtual || noDefault) return result;
    }
    // An argument that was not given is sent as 0, which leaves that switch as it is. Enabling
    // with the virtual state disabled and the default enabled sends 2, 1, 2, 2; disabling with no
    // other argument sends 1, 0, 0, 2.
    CacheModuleSwitches switches{
        static_cast<uint8_t>(enable ? 2 : 1),
        static_cast<uint8_t>(!HasArgument(kVirtualState)                             ? 0
                             : HasArgumentValue(kVirtualState, kVirtualStateEnabled) ? 2
                                                                                     : 1),
        static_cast<uint8_t>(!HasArgument(kDefault)                        ? 0
                             : HasArgumentValue(kDefault, kDefaultEnabled) ? 2
                                                                           : 1),
        2};
    SetCacheModuleSwitches(&switches);
    return result;
  }
  if (type == kTypeStorageSystem) {
    OperationReturn result;
    Core::DeviceList controllers = ArrayControllersBelow(device);
    for (Core::DeviceList::iterator it = controllers.Begin(); it != controllers.End(); ++it) {
      // The outcome depends only on the arguments, which are the same for each controller, so the
      // last result speaks for all of them. With no controller below, the result stays at its
      // initial success.
      result = ApplyCacheSettingsToHandle(*this, HandleOf(**it));
    }
    return result;
  }
  return ApplyCacheSettingsToHandle(*this, HandleOf(device));
}

// Works out the effect of a write to the mod root on one top-level device without changing
// anything. It compares the virtual state before and after; only a change can reach a device. It
// must keep to the same argument rules as Visit, or the answer would describe a write that does
// not happen.
Core::DeviceOperation::RootReach WriteCacheSettings::ReachOf(Core::Device& topLevel) {
  // The virtual state after the write, as Visit sets the module's switches:
  // nothing without the module's argument, nor when enabling without the
  // other two.
  if (!HasArgument(kCacheMod)) return RootReach::kNone;
  const bool enable = HasArgumentValue(kCacheMod, kCacheModEnabled);
  if (enable && (!HasArgument(kVirtualState) || !HasArgument(kDefault))) return RootReach::kNone;
  const bool before = QueryModule().virtualState == 2;
  // Disabling the module counts as the virtual state going off, whatever the virtual state
  // argument says. With the state on before, a disable gives before true and after false, and the
  // search for staged writes below runs.
  const bool after = enable && HasArgumentValue(kVirtualState, kVirtualStateEnabled);
  if (after == before) return RootReach::kNone;
  // Turning the state on affects later writes of every device, so topLevel need not be examined.
  if (after) return RootReach::kKeepsWrites;
  // Dropped: the writes kept for the device's controllers.
  Core::DeviceList controllers;
  // Staged writes are counted per handle, so a storage system is judged by its array controllers;
  // any other device is judged by its own handle.
  if (TypeOf(topLevel) == kTypeStorageSystem) {
    controllers = ArrayControllersBelow(topLevel);
  } else {
    controllers.PushBack(topLevel.GetSelf());
  }
  for (Core::DeviceList::iterator it = controllers.Begin(); it != controllers.End(); ++it) {
    uint16_t staged = 0;
    // One controller with a staged write is enough. A handle whose count cannot be read is passed
    // over as having none.
    if (it->Get() != nullptr && HasStagedWrites(HandleOf(**it), &staged) == SELK_STATUS_SUCCESS && staged > 0)
      return RootReach::kKeepsWrites;
  }
  return RootReach::kNone;
}

// ---- WriteSaveVirtualState ----

WriteSaveVirtualState::WriteSaveVirtualState() : Core::DeviceOperation(7) {}
Common::string WriteSaveVirtualState::pNameImpl() const { return "OPERATION_WRITE_SAVE_VIRTUAL_STATE"; }
int32_t WriteSaveVirtualState::pTypeImpl() const { return TYPE_WRITE; }

Common::shared_ptr<Core::Filter> WriteSaveVirtualState::pFilterImpl() const {
  class WriteSaveVirtualStateFilter : public CacheFilter {
   public:
    // The strictest rules: module on, handle known, virtual state on and something staged. The mod
    // root is not in the type table, so the two flags about it have no effect here.
    WriteSaveVirtualStateFilter() : CacheFilter({kControllerTypes, 2, true, true, true}) {}
  };
  return Common::shared_ptr<Core::Filter>(new WriteSaveVirtualStateFilter());
}

// Takes no arguments, which is why this class publishes no capabilities. Any status other than
// success becomes a plain failure.
Core::OperationReturn WriteSaveVirtualState::Visit(Core::Device& device) {
  return CommitVirtualState(HandleOf(device)) == SELK_STATUS_SUCCESS
             ? OperationReturn()
             : OperationReturn(OperationReturn::ATTR_VALUE_STATUS_FAILURE);
}

// ---- WriteTransactionOptions ----

WriteTransactionOptions::WriteTransactionOptions() : Core::DeviceOperation(7) {}
Common::string WriteTransactionOptions::pNameImpl() const { return "OPERATION_WRITE_TRANSACTION_SETTINGS"; }
int32_t WriteTransactionOptions::pTypeImpl() const { return TYPE_WRITE; }

Common::shared_ptr<Core::Filter> WriteTransactionOptions::pFilterImpl() const {
  class WriteTransactionOptionsFilter : public CacheFilter {
   public:
    // Unlike saving the virtual state, this needs no staged writes and no virtual state; the
    // module being on and a known handle are enough.
    WriteTransactionOptionsFilter() : CacheFilter({kControllerTypes, 2, true, true, false}) {}
  };
  return Common::shared_ptr<Core::Filter>(new WriteTransactionOptionsFilter());
}

// Begin is always offered, rollback only while at least one transaction is open on the handle: at
// depth 0 the list holds begin alone, at depth 1 or more both. A null device or an unreadable
// depth also gives begin alone.
Common::shared_ptr<Core::Capability> WriteTransactionOptions::GetCapabilities(
    Common::shared_ptr<Core::Device> device) {
  Common::shared_ptr<Core::Capability> root(new Core::Capability());
  Common::shared_ptr<Core::Capability> option = Class(kTransaction);
  option->AddCapability(Instance(kBegin, false, false));
  uint32_t depth = 0;
  if (device.Get() != nullptr && GetCacheTransactionDepth(HandleOf(*device), &depth) == SELK_STATUS_SUCCESS &&
      depth > 0) {
    option->AddCapability(Instance(kRollback, false, false));
  }
  root->AddCapability(option);
  return root;
}

// Begin is tested first and at most one of the two calls is made. The cache's own status is
// reduced to success or failure.
Core::OperationReturn WriteTransactionOptions::Visit(Core::Device& device) {
  OperationReturn result;
  if (Missing(*this, kTransaction, result)) return result;
  uint32_t status = SELK_STATUS_SUCCESS;
  if (HasArgumentValue(kTransaction, kBegin)) {
    status = BeginCacheTransaction(HandleOf(device));
  } else if (HasArgumentValue(kTransaction, kRollback)) {
    status = RollbackCacheTransaction(HandleOf(device));
  }
  return status == SELK_STATUS_SUCCESS ? result : OperationReturn(OperationReturn::ATTR_VALUE_STATUS_FAILURE);
}

}  // namespace Operations

// Acts only on a storage system, through its array controllers, or on a device with a controller
// transport; the mod root and other devices are left alone.
void OnBeforeReenumerateHandler::OnDeviceEvent(Common::shared_ptr<Core::Device> device) {
  if (device.Get() == nullptr) return;
  const CacheModuleSwitches module = QueryModule();
  // ClearControllerDeviceCache tests the same condition again; testing it here saves the search
  // through the tree when nothing could be cleared.
  if (module.cacheModule != 2 || module.virtualState != 1) return;
  const Common::string type = TypeOf(*device);
  if (type == kTypeModRoot) return;
  if (type == kTypeStorageSystem) {
    Core::DeviceList controllers = ArrayControllersBelow(*device);
    for (Core::DeviceList::iterator it = controllers.Begin(); it != controllers.End(); ++it) {
      ClearControllerDeviceCache(**it);
    }
    return;
  }
  if (dynamic_cast<ConcreteBMICDevice*>(device.Get()) != nullptr) {
    ClearControllerDeviceCache(*device);
  }
}

void RegisterCacheOperations() {
  // Set before the work starts, so that a later call cannot add the creators a second time or
  // subscribe a second handler, which would repeat the clearing at each event.
  static bool registered = false;
  if (registered) return;
  registered = true;
  using namespace Operations;
  // Each pair registers its class first (a no-op once known), then its creator.
  const auto add = [](const char* type, Core::OperationList* operations,
                      DeviceOperationCreatorBase* creator) {
    RegisterDeviceClass(type, operations);
    RegisterOperationCreator(type, creator);
  };
  // The schema class serves only as a template argument that selects the operation list, so its
  // forward declaration is enough.
  Core::OperationList* const controller =
      DeviceOperationRegistry<Schema::ArrayController>::GetOperationList();
  add(kTypeArrayController, controller, new DeviceOperationCreator<WriteCacheSerialization>());
  add(kTypeArrayController, controller, new DeviceOperationCreator<WriteCacheSettings>());
  add(kTypeArrayController, controller, new DeviceOperationCreator<WriteSaveVirtualState>());
  add(kTypeArrayController, controller, new DeviceOperationCreator<WriteTransactionOptions>());
  // The mod root gets just the two operations whose filters accept it; saving the virtual state
  // and transactions work on the handle of a single device.
  Core::OperationList* const root = DeviceOperationRegistry<Schema::DezOraz>::GetOperationList();
  add(kTypeModRoot, root, new DeviceOperationCreator<WriteCacheSerialization>());
  add(kTypeModRoot, root, new DeviceOperationCreator<WriteCacheSettings>());
  Core::OperationList* const system = DeviceOperationRegistry<Schema::StorageSystem>::GetOperationList();
  add(kTypeStorageSystem, system, new DeviceOperationCreator<WriteCacheSerialization>());
  add(kTypeStorageSystem, system, new DeviceOperationCreator<WriteCacheSettings>());
  add(kTypeStorageSystem, system, new DeviceOperationCreator<WriteSaveVirtualState>());
  add(kTypeStorageSystem, system, new DeviceOperationCreator<WriteTransactionOptions>());
  // Settings are the only operation here for this class, in line with the filter tables, where its
  // type appears only in kSettingsTypes.
  add(kTypeNonTessarController, DeviceOperationRegistry<Schema::NonTessarController>::GetOperationList(),
      new DeviceOperationCreator<WriteCacheSettings>());
  // The event must come before the re-enumeration: cleared at that point, the replies cannot
  // answer the reads that follow, so those reach the hardware.
  Core::Device::Subscribe(Core::Device::ATTR_VALUE_DEVICE_EVENT_TYPE_BEFORE_REENUMERATE,
                          Common::shared_ptr<Core::DeviceEventSubscriber>(new OnBeforeReenumerateHandler()));
}
