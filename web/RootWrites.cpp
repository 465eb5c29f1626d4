/*
 * Works out in two stages what a write on the root would do to a device below it. Of parses the
 * request once and keeps the operation with copies of its arguments; Reaches puts those copies
 * back for each device it is asked about.
 */
#include "web/RootWrites.h"

#include "web/ActionArguments.h"

namespace ZAVOWEBCORE {

RootWriteReach RootWriteReach::Of(const Common::shared_ptr<Core::Device>& device, const RequestItems& items) {
  RootWriteReach reach;
  if (device.Get() == nullptr || device->HasParent()) return reach;
  const Common::shared_ptr<Core::DeviceOperation> operation = NamedOperation(device, items);
  if (operation.Get() == nullptr || operation->Type() == Core::DeviceOperation::TYPE_READ) return reach;
  reach.m_operation = operation;
  // Read as the write reads them, then kept apart: the request's items go
  // before the arbitration asks.
  Core::OperationReturn refusal;
  // Refused arguments still leave m_operation set, so IsRootWrite answers true while Reaches
  // answers kNone.
  reach.m_refused = !ReadActionArguments(items, *operation, device, refusal);
  for (auto it = operation->ArgumentsBegin(); it != operation->ArgumentsEnd(); ++it)
    reach.m_arguments.push_back(*it);
  // Reaches adds the copies to this same operation object, so nothing may stay in its list.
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
