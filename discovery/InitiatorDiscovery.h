#pragma once

// The host connections a storage system knows, one Schema::Initiator each:
// from its access list, connection names, logged-in lists and host-mode
// attributes, and this host's own ports. Sets the storage system's
// "ATTR_NAME_SSP_STATE" and rebuilds its host access list on the way.
// Access keys come from the AccessKeys settings and are never logged.

#include "core/DeviceOperation.h"
#include "core/Filter.h"
#include "schema/Visitors.h"

namespace Operations {

// Success when every step succeeded, else "ATTR_VALUE_STATUS_FAILURE" (or the
// identify command's failure); a failed step publishes no initiator.
class DiscoverInitiator : public Core::DeviceOperation, public Schema::VisitorStorageSystem {
 public:
  DiscoverInitiator() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::StorageSystem& system) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_DISCOVER_INITIATORS"; }
  int32_t pTypeImpl() const override { return TYPE_DISCOVER; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
