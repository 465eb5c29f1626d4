#pragma once

// Host initiators added by hand to an external storage system: an identifier
// with its connection name stored in the controller's connection-name table.
// Discovery shows the new initiator once the tree is enumerated again.

#include "core/Capability.h"
#include "core/DeviceOperation.h"
#include "schema/Visitors.h"

namespace Operations {

// "ATTR_NAME_INITIATOR_ID" (16 hexadecimal digits where the box keeps
// identifiers as bytes, else 1 to 16 ASCII letters or digits; kept in upper
// case) and "ATTR_NAME_CONNECTION_NAME" (1 to 16 printable ASCII
// characters); anything else is refused before anything is sent. An
// identifier already in the table is renamed.
class WriteCreateInitiator : public Schema::VisitorStorageSystem,
                             public Core::DeviceOperation,
                             public Core::CapabilityPublisher {
 public:
  WriteCreateInitiator() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::StorageSystem& system) override;
  Common::shared_ptr<Core::Capability> GetCapabilities(Common::shared_ptr<Core::Device> device) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_WRITE_CREATE_INITIATOR"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
