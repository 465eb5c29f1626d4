#pragma once

// The children of an array controller that discovery publishes on it: the
// partner of a redundant pair, and the controllers of external arrays that a
// local SAS controller reports among its physical LUNs. Neither writes a log
// line.

#include "core/DeviceOperation.h"
#include "core/Filter.h"
#include "schema/Visitors.h"

namespace Operations {

// Available on array controllers of the Kelpie-Pyrewick family that are not
// TALLIS_SAS controllers. Fails with the redundancy command's failure.
class DiscoverPairedController : public Core::DeviceOperation, public Schema::VisitorArrayController {
 public:
  DiscoverPairedController() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::ArrayController& controller) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_DISCOVER_PAIRED_CONTROLLERS"; }
  int32_t pTypeImpl() const override { return TYPE_DISCOVER; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

// Available on local controllers with SAS features. The first failed
// IDENTIFY PHYSICAL DRIVE ends the walk and is the result.
class DiscoverExternalArrayController : public Core::DeviceOperation, public Schema::VisitorArrayController {
 public:
  DiscoverExternalArrayController() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::ArrayController& controller) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_DISCOVER_EXTERNAL_ARRAY_CONTROLLERS"; }
  int32_t pTypeImpl() const override { return TYPE_DISCOVER; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
