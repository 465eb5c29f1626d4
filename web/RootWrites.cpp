#include "web/RootWrites.h"

#include <string>

#include "web/ActionArguments.h"

namespace ZAVOWEBCORE {

RootWriteReach RootWriteReach::Of(const Common::shared_ptr<Core::Device>& device, const RequestItems& items) {
  RootWriteReach reach;
  const RequestItem* named = FindRequestItem(items, "GUI_NAME");
  Core::DeviceOperation::EnAction action;
  if (device.Get() == nullptr || device->HasParent() || named == nullptr || !named->hasKind ||
      !ActionOf(named->kind, action) || action != Core::DeviceOperation::SET) {
    return reach;
  }
  const Common::string name(named->value.data(), named->value.size());
  if (!device->HasOperation(name)) return reach;
  const Common::shared_ptr<Core::DeviceOperation> operation = device->GetOperation(name);
  if (operation.Get() == nullptr || operation->Type() == Core::DeviceOperation::TYPE_READ) return reach;
  reach.m_operation = operation;
  // Read into the operation's own list, which merges an entry given again,
  // then kept apart: the request's items go before the arbitration asks.
  std::string refused;
  reach.m_refused = !AddActionArguments(items, *operation, refused);
  for (auto it = operation->ArgumentsBegin(); it != operation->ArgumentsEnd(); ++it)
    reach.m_arguments.push_back(*it);
  operation->ClearArguments();
  return reach;
}

Core::DeviceOperation::RootReach RootWriteReach::Reaches(Core::Device& topLevel) const {
  if (m_operation.Get() == nullptr || m_refused) return Core::DeviceOperation::RootReach::kNone;
  for (const Core::DeviceOperation::Argument& argument : m_arguments) m_operation->AddArgument(argument);
  const Core::DeviceOperation::RootReach reach = m_operation->ReachOf(topLevel);
  m_operation->ClearArguments();
  return reach;
}

}  // namespace ZAVOWEBCORE
