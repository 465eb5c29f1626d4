#pragma once

// Controllers of other makers: one Schema::NonTessarController under the root
// per valid record the library lists, except USB controllers. Always
// succeeds; writes no log line.

#include "core/DeviceOperation.h"
#include "schema/Visitors.h"

namespace Operations {

class DiscoverNonTessarController : public Core::DeviceOperation, public Schema::VisitorDezOraz {
 public:
  DiscoverNonTessarController() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::DezOraz& root) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_DISCOVER_NON_TESSAR_CONTROLLERS"; }
  int32_t pTypeImpl() const override { return TYPE_DISCOVER; }
};

}  // namespace Operations
