#pragma once

// The storage system's information read: its controller's switches, counts
// and limits (derived as for an array controller, ControllerInfoRead.h), its
// box name, and the redundancy of its controller pair with the preferred-path
// map. Not locked (the re-enumeration runs it under the device's lock).

#include "core/Capability.h"
#include "core/DeviceOperation.h"
#include "schema/Visitors.h"

namespace Operations {

// Fails with the first failed command. A failed identify publishes nothing;
// a failed redundancy read removes the redundancy attributes and clears the
// preferred-path map, as a controller that is not redundant does.
class ReadStorageSystemInfo : public Core::DeviceOperation, public Schema::VisitorStorageSystem {
 public:
  ReadStorageSystemInfo() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::StorageSystem& system) override;
  // The RAID table when the device's controlling device is a storage
  // system; otherwise an empty root.
  Common::shared_ptr<Core::Capability> GetCapabilities(Common::shared_ptr<Core::Device> device) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_READ_STORAGE_SYSTEM_INFO"; }
  int32_t pTypeImpl() const override { return TYPE_READ; }
};

}  // namespace Operations
