#pragma once

// The connection name of one host initiator of an external storage system.
// The controller's table is rebuilt whole from the names of all the box's
// initiators, the visited one with its new name.

#include "core/Capability.h"
#include "core/DeviceOperation.h"
#include "schema/Visitors.h"

namespace Operations {

// "ATTR_NAME_CONNECTION_NAME": the new name, up to 16 printable ASCII
// characters (ConnectionNames::kNameRule; anything else is refused); empty
// clears it. The initiator shows the name once the table is written.
class WriteManageConnectionName : public Schema::VisitorInitiator,
                                  public Core::DeviceOperation,
                                  public Core::CapabilityPublisher {
 public:
  WriteManageConnectionName() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::Initiator& initiator) override;
  Common::shared_ptr<Core::Capability> GetCapabilities(Common::shared_ptr<Core::Device> device) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_WRITE_MANAGE_CONNECTION_NAME"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
