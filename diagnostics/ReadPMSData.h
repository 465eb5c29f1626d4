#pragma once

// "OPERATION_READ_PMS_DATA": samples an array controller's performance
// monitoring with one controller command (SamplePMSData, opcode 0xA8) and
// answers "ATTR_NAME_PMS_DATA": a node for the controller (its 20 counters)
// with one child per logical drive ("ATTR_NAME_PMS_VOLUME_DATA") and, when
// the reply's version carries them, per physical drive
// ("ATTR_NAME_PMS_PHYSICAL_DATA") that the controller reports and the device
// tree holds, in increasing number. Counters are the controller's 32-bit
// values in decimal; how many a record carries follows the reply's version.
//
// Arguments "ATTR_NAME_RESET_PMS_COUNTERS" (reset with the sample) and
// "ATTR_NAME_PMS_DATA_TYPE" (raw counts or averages); a missing or unknown
// value answers the argument status and sends nothing. A refused command
// answers its status attributes and no "ATTR_NAME_PMS_DATA". Records that
// would lie outside the reply are left out.
//
// Write kind, pass flags 0; offered on a local controller that has logical
// drives. Holds no per-call state; runs on the caller's thread.

#include <cstdint>

#include "core/AttributeComposite.h"
#include "core/Capability.h"
#include "core/DeviceOperation.h"
#include "core/Filter.h"
#include "core/OperationReturn.h"
#include "schema/Visitors.h"

namespace Operations {

class ReadPMSData : public Schema::VisitorArrayController,
                    public Core::DeviceOperation,
                    public Core::AttributeCompositePublisher,
                    public Core::CapabilityPublisher {
 public:
  ReadPMSData() : Core::DeviceOperation(0) {}
  Core::OperationReturn Visit(Schema::ArrayController& device) override;
  using Core::DeviceOperation::Visit;
  Common::shared_ptr<Core::Capability> GetCapabilities(Common::shared_ptr<Core::Device> device) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_READ_PMS_DATA"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations

// The availability of the performance-monitoring operations on a device: not
// on a remote device or one without a controlling device
// ("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE"), nor when the controlling
// device has no logical drives ("..._CONTROLLER_NOT_CONFIGURED").
Core::FilterReturn PerformanceMonitoringAvailability(Common::shared_ptr<Core::Device> device);
