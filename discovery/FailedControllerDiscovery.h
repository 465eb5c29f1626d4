#pragma once

// Locked-up controllers: one Schema::FailedArrayController under the root per
// failed controller the library lists, always published (with a code name
// only when the table knows it and the mask allows it). Sends no command;
// always succeeds; writes no log line.

#include "core/DeviceOperation.h"
#include "schema/Visitors.h"

namespace Operations {

class DiscoverFailedArrayController : public Core::DeviceOperation, public Schema::VisitorDezOraz {
 public:
  DiscoverFailedArrayController() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::DezOraz& root) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_DISCOVER_FAILED_ARRAY_CONTROLLERS"; }
  int32_t pTypeImpl() const override { return TYPE_DISCOVER; }
};

}  // namespace Operations
