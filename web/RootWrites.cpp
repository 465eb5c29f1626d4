#include "web/RootWrites.h"

#include "core/DeviceOperation.h"

namespace ZAVOWEBCORE {

namespace {

constexpr char kMaskOperation[] = "OPERATION_WRITE_ALLOWED_CONTROLLER_DISCOVERY";
constexpr char kSet[] = "GUI_VALUE_OP_TYPE_SET";

// The arguments as the action handler hands them to the operation: by their
// kind, into an operation's own list, which merges an entry given again.
class RequestArgumentList : public Core::DeviceOperation {
 public:
  RequestArgumentList() : Core::DeviceOperation(7) {}

 private:
  Common::string pNameImpl() const override { return "request arguments"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
};

bool ActionOfKind(const std::string& kind, Core::DeviceOperation::EnAction& action) {
  if (kind == kSet) {
    action = Core::DeviceOperation::SET;
  } else if (kind == "GUI_VALUE_OP_TYPE_ADD") {
    action = Core::DeviceOperation::ADD;
  } else if (kind == "GUI_VALUE_OP_TYPE_REMOVE") {
    action = Core::DeviceOperation::REMOVE;
  } else if (kind == "GUI_VALUE_OP_TYPE_CLEAR") {
    action = Core::DeviceOperation::CLEAR;
  } else {
    return false;
  }
  return true;
}

}  // namespace

RootWriteReach RootWriteReach::Of(const Common::shared_ptr<Core::Device>& device, const RequestItems& items) {
  RootWriteReach reach;
  const RequestItem* named = FindRequestItem(items, "GUI_NAME");
  if (device.Get() == nullptr || device->HasParent() || named == nullptr || !named->hasKind ||
      named->kind != kSet) {
    return reach;
  }
  const Common::string name(named->value.data(), named->value.size());
  if (!device->HasOperation(name)) return reach;
  const Common::shared_ptr<Core::DeviceOperation> operation = device->GetOperation(name);
  if (operation.Get() == nullptr || operation->Type() == Core::DeviceOperation::TYPE_READ) return reach;
  if (named->value != kMaskOperation) {
    reach.m_kind = Kind::kEvery;
    return reach;
  }
  RequestArgumentList arguments;
  for (const RequestItem& item : items) {
    Core::DeviceOperation::EnAction action;
    if (!item.hasKind || !ActionOfKind(item.kind, action)) continue;
    arguments.AddArgument(Core::DeviceOperation::Argument(
        action, Core::Attribute(Common::string(item.name.data(), item.name.size()),
                                Core::AttributeValue(Common::string(item.value.data(), item.value.size())))));
  }
  reach.m_kind = Kind::kMask;
  reach.m_mask =
      Discovery::DiscoveryMask::FromArguments(arguments.ArgumentsBegin(), arguments.ArgumentsEnd());
  return reach;
}

bool RootWriteReach::Reaches(const Core::Device& topLevel) const {
  switch (m_kind) {
    case Kind::kNothing:
      return false;
    case Kind::kEvery:
      return true;
    case Kind::kMask:
      return Discovery::MaskChangesDevice(m_mask, topLevel);
  }
  return false;
}

}  // namespace ZAVOWEBCORE
