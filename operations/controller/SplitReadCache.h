#pragma once

// The split read cache size the system ROM keeps in its variable "QVHRRAC"
// (one byte: 0 disabled, 1 64 MB, 2 128 MB). Offered on a controller with a
// split cache, in offline mode only; no controller command is sent.

#include "core/Capability.h"
#include "core/DeviceOperation.h"
#include "schema/Visitors.h"

namespace Operations {

// "ATTR_NAME_QVHRAC": one of the three values, compared exactly; none gives
// "ATTR_VALUE_STATUS_ARGUMENT_MISSING", any other text
// "ATTR_VALUE_STATUS_ARGUMENT_INVALID", a write the library refuses
// "ATTR_VALUE_STATUS_FAILURE". Without ROM variables nothing is written and
// the answer is "ATTR_VALUE_STATUS_NOT_SUPPORTED".
class WriteSetSplitReadCache : public Schema::VisitorArrayController,
                               public Core::DeviceOperation,
                               public Core::CapabilityPublisher {
 public:
  WriteSetSplitReadCache() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::ArrayController& controller) override;
  Common::shared_ptr<Core::Capability> GetCapabilities(Common::shared_ptr<Core::Device> device) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_WRITE_SET_SPLIT_READCACHE"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
