#pragma once

// The SAS phys of an expander, an enclosure processor or a physical drive,
// published as children of that device from its identify-physical-drive
// reply. No log lines.

#include "core/DeviceOperation.h"
#include "core/Filter.h"
#include "core/PrivateAttributeSource.h"
#include "schema/Visitors.h"

class BMICDevice;

namespace Operations {

// Available on expanders and enclosure processors; on a physical drive only
// below a local array controller with SAS features. Fails with the identify
// command's failure and then publishes nothing. At most 256 phys (the size
// of the reply's tables), whatever count the reply gives.
class DiscoverPhy : public Schema::VisitorExpander,
                    public Schema::VisitorPhysicalDrive,
                    public Schema::VisitorSEP,
                    public Core::DeviceOperation,
                    public Core::PrivateAttributePublisher {
 public:
  DiscoverPhy() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::Expander& expander) override;
  Core::OperationReturn Visit(Schema::PhysicalDrive& drive) override;
  Core::OperationReturn Visit(Schema::SEP& sep) override;

 private:
  Core::OperationReturn AddPhys(Core::Device& device, BMICDevice& bmic, uint16_t deviceNumber);

  Common::string pNameImpl() const override { return "OPERATION_DISCOVER_PHYS"; }
  int32_t pTypeImpl() const override { return TYPE_DISCOVER; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
