#pragma once

// Writes that act on a controller as one of a redundant pair or on its cache
// as a whole: disabling the partner controller, and flushing the posted-write
// cache (optionally disabling it).

#include "core/Capability.h"
#include "core/DeviceOperation.h"
#include "schema/Visitors.h"

namespace Operations {

// Sends Disable Other Controller (0x89, no data). A command the controller
// rejects is reported as the failure it is. Available only on the active or
// primary controller of a pair outside the server that declares support, or
// whose firmware is recent enough for its model or storage system.
class WriteDisableOtherController : public Schema::VisitorArrayController, public Core::DeviceOperation {
 public:
  WriteDisableOtherController() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::ArrayController& controller) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_WRITE_DISABLE_OTHER_CONTROLLER"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

// "ATTR_NAME_CACHE_FLAG": sends Flush/Disable Cache (0xC2) with a fresh block
// whose disable flag is 1 for DISABLE and 0 for FLUSH (flush only). Any other
// text is refused ("ATTR_VALUE_STATUS_ARGUMENT_INVALID") and, without the
// argument, "ATTR_VALUE_STATUS_ARGUMENT_MISSING": in both cases nothing is
// sent. Catalogued but enabled on no device class.
class WriteFlushDisableCache : public Schema::VisitorArrayController,
                               public Core::DeviceOperation,
                               public Core::CapabilityPublisher {
 public:
  WriteFlushDisableCache() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::ArrayController& controller) override;
  Common::shared_ptr<Core::Capability> GetCapabilities(Common::shared_ptr<Core::Device> device) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_WRITE_FLUSH_DISABLE_CACHE"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
