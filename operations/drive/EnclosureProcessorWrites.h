#pragma once

// Settings of an enclosure processor sent as one vendor SCSI command through
// its pass-through transport: the saved configuration mode and zoning.

#include "commands/CommandReport.h"
#include "core/Capability.h"
#include "core/DeviceOperation.h"
#include "schema/Visitors.h"

namespace Schema {
class SEP;
}

// Sends the command to the enclosure processor while the result is a
// success; a failure adds the command's status details and status name.
// False only when this call sent the command and it failed.
bool AddScsiFailureDetails(ScsiCommand& command, Schema::SEP* sep, Core::OperationReturn& result);

namespace Operations {

// "ATTR_NAME_CONFIGURATION_MODE": "ATTR_VALUE_CONFIGURATION_MODE_0" to "_7";
// any other text is refused. Offered on the enclosure models that have
// configuration modes.
class WriteSetSEPConfigurationMode : public Schema::VisitorSEP,
                                     public Core::DeviceOperation,
                                     public Core::CapabilityPublisher {
 public:
  WriteSetSEPConfigurationMode() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::SEP& sep) override;
  Common::shared_ptr<Core::Capability> GetCapabilities(Common::shared_ptr<Core::Device> device) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_WRITE_SET_SEP_CONFIGURATION_MODE"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

// "ATTR_NAME_ENABLE_SEP_ZONING": TRUE or FALSE, any other text refused; the
// processor's attribute takes the value once the command succeeded. TRUE is
// the default; the current value is the processor's attribute, FALSE while it
// has none.
class WriteSetSEPZoning : public Schema::VisitorSEP,
                          public Core::DeviceOperation,
                          public Core::CapabilityPublisher {
 public:
  WriteSetSEPZoning() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::SEP& sep) override;
  Common::shared_ptr<Core::Capability> GetCapabilities(Common::shared_ptr<Core::Device> device) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_WRITE_SET_SEP_ZONING"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
