#pragma once
// What a write on the root would do to the top-level devices below it. The
// root's writes set what the whole engine goes by (the discovery mask, the
// capability switches, the bus rescan type, the call cache); each operation
// says what it reaches of the work on a device
// (Core::DeviceOperation::ReachOf, declared with the operation). The
// session arbitration holds such a write back while another session works on
// a device it reaches. Called under the engine lock.

#include <vector>

#include "common/SharedPtr.h"
#include "core/Device.h"
#include "core/DeviceOperation.h"
#include "web/RequestItems.h"

namespace ZAVOWEBCORE {

class RootWriteReach {
 public:
  // Reaches nothing.
  RootWriteReach() = default;

  // For an action's items on the device: nothing unless the device is the
  // root of the tree and the items name an operation of it other than a
  // read; then the operation with the request's arguments, read and checked
  // as the handler reads them for it (web/ActionArguments.h). Arguments its
  // write refuses reach nothing: the write does not run, and answers its
  // refusal whoever holds what.
  static RootWriteReach Of(const Common::shared_ptr<Core::Device>& device, const RequestItems& items);

  // Whether the request is a write on the root.
  bool IsRootWrite() const { return m_operation.Get() != nullptr; }
  // What the write would do to the work on the top-level device. Leaves the
  // operation's argument list empty, as it found it.
  Core::DeviceOperation::RootReach Reaches(Core::Device& topLevel) const;

 private:
  Common::shared_ptr<Core::DeviceOperation> m_operation;
  std::vector<Core::DeviceOperation::Argument> m_arguments;
  bool m_refused = false;  // arguments the write refuses
};

}  // namespace ZAVOWEBCORE
