/*
 * Turns the items of a request into an operation and its arguments. NamedOperation finds the
 * operation on the device; ReadActionArguments then fills its list and lets the operation check it
 * against that device. On refusal the list is emptied and the reason handed back.
 */
#include "web/ActionArguments.h"

#include "core/Device.h"
#include "core/DeviceLookup.h"
#include "web/WorkingDevice.h"

namespace ZAVOWEBCORE {

bool ActionOf(std::string_view kind, Core::DeviceOperation::EnAction& action) {
  if (kind == "GUI_VALUE_OP_TYPE_SET") {
    action = Core::DeviceOperation::SET;
  } else if (kind == "GUI_VALUE_OP_TYPE_ADD") {
    action = Core::DeviceOperation::ADD;
  } else if (kind == "GUI_VALUE_OP_TYPE_REMOVE") {
    action = Core::DeviceOperation::REMOVE;
  } else if (kind == "GUI_VALUE_OP_TYPE_CLEAR") {
    action = Core::DeviceOperation::CLEAR;
  } else {
    // `action` is left unset here, so callers must test the result before using it.
    return false;
  }
  return true;
}

bool IsActionItemName(std::string_view name) {
  return name == kWorkingDeviceName || name == kWorkingVolumeName || name == "GUI_NAME" ||
         name == "GUI_NAME_PREVIEW" || name == "GUI_NAME_REENUMERATE";
}

namespace {

// False for an item whose kind is no action, with its name in `refused`.
bool AddActionArguments(const RequestItems& items, Core::DeviceOperation& operation, std::string& refused) {
  for (const RequestItem& item : items) {
    // Skipped before the kind is looked at, since these items need not carry an action and would
    // otherwise be refused.
    if (IsActionItemName(item.name) || IsDispatcherName(item.name)) continue;
    Core::DeviceOperation::EnAction action;
    if (!item.hasKind || !ActionOf(item.kind, action)) {
      // Arguments added before this item stay in the operation; ReadActionArguments clears them.
      refused = item.name;
      return false;
    }
    const char* name = item.name == "ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER" ? Core::Device::ATTR_NAME_UNIQUE_ID
                                                                         : item.name.c_str();
    operation.AddArgument(Core::DeviceOperation::Argument(
        action,
        Core::Attribute(name, Core::AttributeValue(Common::string(item.value.data(), item.value.size())))));
  }
  return true;
}

}  // namespace

Common::shared_ptr<Core::DeviceOperation> NamedOperation(const Common::shared_ptr<Core::Device>& device,
                                                         const RequestItems& items) {
  const RequestItem* named = FindRequestItem(items, "GUI_NAME");
  // A GUI_NAME with another action, such as ADD, names no operation.
  if (device.Get() == nullptr || named == nullptr || !named->hasKind || named->kind != "GUI_VALUE_OP_TYPE_SET")
    return Common::shared_ptr<Core::DeviceOperation>();
  const Common::string name(named->value.data(), named->value.size());
  if (!device->HasOperation(name)) return Common::shared_ptr<Core::DeviceOperation>();
  return device->GetOperation(name);
}

bool ReadActionArguments(const RequestItems& items, Core::DeviceOperation& operation,
                         const Common::shared_ptr<Core::Device>& device, Core::OperationReturn& refusal) {
  std::string refused;
  if (!AddActionArguments(items, operation, refused)) {
    operation.ClearArguments();
    // Starts from a fresh object so that nothing the caller's held before mixes with this refusal.
    refusal = Core::OperationReturn();
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID, refused.c_str(), refusal);
    return false;
  }
  // Kept apart from `refusal`, which is therefore untouched when the arguments are accepted.
  Core::OperationReturn checked;
  if (operation.TakesArgumentsAsTheyStand(device, checked)) return true;
  operation.ClearArguments();
  refusal = checked;
  return false;
}

}  // namespace ZAVOWEBCORE
