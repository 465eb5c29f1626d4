#include "discovery/Predicates.h"

#include <algorithm>

#include "schema/TypeNames.h"

namespace {

Common::string TypeOf(const Common::shared_ptr<Core::Device>& device) {
  return device.Get() != nullptr ? device->GetValueString(Schema::ATTR_NAME_TYPE) : Common::string();
}

bool IsLogicalType(const Common::string& type) {
  return type == Schema::ATTR_VALUE_TYPE_ARRAY_CONTROLLER || type == Schema::ATTR_VALUE_TYPE_STORAGE_SYSTEM ||
         type == Schema::ATTR_VALUE_TYPE_ARRAY || type == Schema::ATTR_VALUE_TYPE_LOGICAL_DRIVE;
}

bool IsControllerType(const Common::string& type) {
  return type == Schema::ATTR_VALUE_TYPE_ARRAY_CONTROLLER || type == Schema::ATTR_VALUE_TYPE_STORAGE_SYSTEM;
}

bool IsArrayOrLogicalDrive(const Common::string& type) {
  return type == Schema::ATTR_VALUE_TYPE_ARRAY || type == Schema::ATTR_VALUE_TYPE_LOGICAL_DRIVE;
}

bool IsLogicalDiscovery(const Common::string& operation) {
  return operation == "OPERATION_DISCOVER_ARRAYS" || operation == "OPERATION_DISCOVER_INITIATORS";
}

// The discovery that finds a child of this type, of those a re-read may
// leave out or that may fail; nullptr for the other types.
const char* FinderOf(const Common::string& type) {
  return type == Schema::ATTR_VALUE_TYPE_ARRAY       ? "OPERATION_DISCOVER_ARRAYS"
         : type == Schema::ATTR_VALUE_TYPE_INITIATOR ? "OPERATION_DISCOVER_INITIATORS"
         : type == Schema::ATTR_VALUE_TYPE_SEP       ? "OPERATION_DISCOVER_SEPS"
         : type == Schema::ATTR_VALUE_TYPE_EXPANDER  ? "OPERATION_DISCOVER_EXPANDERS"
                                                     : nullptr;
}

// Below a controller, what those two discoveries find: only these are found
// again, so only these may go; the drives, enclosures and the rest stay.
bool IsFoundByLogicalDiscovery(const Common::string& type) {
  const char* finder = FinderOf(type);
  return finder != nullptr && IsLogicalDiscovery(finder);
}

bool ExpiresLogicalChild(const Common::shared_ptr<Core::Device>& device,
                         const Common::shared_ptr<Core::Device>& child) {
  return !IsControllerType(TypeOf(device)) || IsFoundByLogicalDiscovery(TypeOf(child));
}

// Below a controller, a child whose discovery failed or could not run (a
// read of the controller failed, say) stays: that does not tell that the
// controller dropped it.
bool KeepsLogicalChild(const Common::shared_ptr<Core::Device>& device,
                       const Common::shared_ptr<Core::Device>& child,
                       const std::vector<Common::string>& failed) {
  if (!IsFoundByLogicalDiscovery(TypeOf(child)) || !IsControllerType(TypeOf(device))) return false;
  const Common::string finder(FinderOf(TypeOf(child)));
  return std::find(failed.begin(), failed.end(), finder) != failed.end();
}

// Mirror and parity groups only where the RAID level has them.
bool RaidRuleAllows(const Common::shared_ptr<Core::Device>& drive, const Common::string& operation) {
  const Common::string raid = drive->GetValueString("ATTR_NAME_RAID");
  if (operation == "OPERATION_DISCOVER_MIRROR_GROUPS") {
    return raid == "ATTR_VALUE_RAID_1" || raid == "ATTR_VALUE_RAID_1TMZ" || raid == "ATTR_VALUE_RAID_10" ||
           raid == "ATTR_VALUE_RAID_10TMZ";
  }
  if (operation == "OPERATION_DISCOVER_PARITY_GROUPS") {
    return raid == "ATTR_VALUE_RAID_50" || raid == "ATTR_VALUE_RAID_60";
  }
  return true;
}

}  // namespace

bool ApplicationReenumeratePredicate::ShouldDiscover(const Common::shared_ptr<Core::Device>& device,
                                                     const Common::string& operation) {
  const Common::string type = TypeOf(device);
  if (type == Schema::ATTR_VALUE_TYPE_LOGICAL_DRIVE) {
    return RaidRuleAllows(device, operation);
  }
  if (type == Schema::ATTR_VALUE_TYPE_ARRAY_CONTROLLER) {
    return operation != "OPERATION_DISCOVER_SEPS" && operation != "OPERATION_DISCOVER_EXPANDERS";
  }
  if (type == Schema::ATTR_VALUE_TYPE_STORAGE_ENCLOSURE) {
    return operation != "OPERATION_DISCOVER_EXPANDERS";
  }
  return true;
}

bool ApplicationReenumeratePredicate::ShouldSkipWriteOperations() { return true; }

// A SEP or an expander goes only when the discovery that finds it runs:
// marked stale without it, a refresh of a controller, the read after a write
// and the catch-up after the library's notices dropped them from the tree
// until the next whole read. Mirror and parity groups are not kept so: the
// RAID level that refuses their discovery cannot have them.
bool ApplicationReenumeratePredicate::ShouldExpireChild(const Common::shared_ptr<Core::Device>& device,
                                                        const Common::shared_ptr<Core::Device>& child) {
  const Common::string type = TypeOf(child);
  if (type != Schema::ATTR_VALUE_TYPE_SEP && type != Schema::ATTR_VALUE_TYPE_EXPANDER) return true;
  return ApplicationReenumeratePredicate::ShouldDiscover(device, FinderOf(type));
}

bool LogicalReenumeratePredicate2::ShouldDiscover(const Common::shared_ptr<Core::Device>& device,
                                                  const Common::string& operation) {
  const Common::string type = TypeOf(device);
  if (IsControllerType(type)) {
    return IsLogicalDiscovery(operation);
  }
  if (type == Schema::ATTR_VALUE_TYPE_LOGICAL_DRIVE) {
    return RaidRuleAllows(device, operation);
  }
  return type == Schema::ATTR_VALUE_TYPE_ARRAY;
}

bool LogicalReenumeratePredicate2::ShouldRead(const Common::shared_ptr<Core::Device>& device,
                                              const Common::string&) {
  return IsLogicalType(TypeOf(device));
}

bool LogicalReenumeratePredicate2::ShouldDescend(const Common::shared_ptr<Core::Device>& device) {
  return IsLogicalType(TypeOf(device));
}

bool LogicalReenumeratePredicate2::ShouldListWriteOperation(const Common::shared_ptr<Core::Device>& device,
                                                            const Common::string&) {
  return ShouldDescend(device);
}

bool LogicalReenumeratePredicate2::ShouldExpireChildren(const Common::shared_ptr<Core::Device>& device) {
  return IsLogicalType(TypeOf(device));
}

bool LogicalReenumeratePredicate2::ShouldExpireChild(const Common::shared_ptr<Core::Device>& device,
                                                     const Common::shared_ptr<Core::Device>& child) {
  return ExpiresLogicalChild(device, child);
}

bool LogicalReenumeratePredicate2::ShouldKeepChild(const Common::shared_ptr<Core::Device>& device,
                                                   const Common::shared_ptr<Core::Device>& child,
                                                   const std::vector<Common::string>& failed) {
  return KeepsLogicalChild(device, child, failed);
}

bool LogicalReenumeratePredicate::ShouldDiscover(const Common::shared_ptr<Core::Device>& device,
                                                 const Common::string& operation) {
  const Common::string type = TypeOf(device);
  if (IsControllerType(type)) {
    return IsLogicalDiscovery(operation);
  }
  return IsArrayOrLogicalDrive(type);
}

bool LogicalReenumeratePredicate::ShouldDescend(const Common::shared_ptr<Core::Device>& device) {
  return IsLogicalType(TypeOf(device));
}

bool LogicalReenumeratePredicate::ShouldListWriteOperation(const Common::shared_ptr<Core::Device>& device,
                                                           const Common::string&) {
  return ShouldDescend(device);
}

bool LogicalReenumeratePredicate::ShouldExpireChildren(const Common::shared_ptr<Core::Device>& device) {
  return IsLogicalType(TypeOf(device));
}

bool LogicalReenumeratePredicate::ShouldExpireChild(const Common::shared_ptr<Core::Device>& device,
                                                    const Common::shared_ptr<Core::Device>& child) {
  return ExpiresLogicalChild(device, child);
}

bool LogicalReenumeratePredicate::ShouldKeepChild(const Common::shared_ptr<Core::Device>& device,
                                                  const Common::shared_ptr<Core::Device>& child,
                                                  const std::vector<Common::string>& failed) {
  return KeepsLogicalChild(device, child, failed);
}
