#pragma once

// Host-side ports through which external storage is reached: fibre adapters,
// the maker's host bus adapter boards and the local array controllers seen as
// host ports (by their SAS addresses or access id), one Schema::HostBusAdapter
// each under the root. Always succeeds; writes no log line.

#include "core/DeviceOperation.h"
#include "schema/Visitors.h"

namespace Operations {

class DiscoverHostBusAdapter : public Core::DeviceOperation, public Schema::VisitorDezOraz {
 public:
  DiscoverHostBusAdapter() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::DezOraz& root) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_DISCOVER_HOST_BUS_ADAPTERS"; }
  int32_t pTypeImpl() const override { return TYPE_DISCOVER; }
};

}  // namespace Operations
