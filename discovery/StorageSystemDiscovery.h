#pragma once

// External storage systems: one Schema::StorageSystem under the root per
// chassis serial number, with one path per controller through which the box
// was reached. Always succeeds; writes no log line of its own.

#include "common/Map.h"
#include "common/String.h"
#include "core/DeviceOperation.h"
#include "schema/Visitors.h"

namespace Schema {
class StorageSystem;
}

namespace Operations {

class DiscoverStorageSystem : public Core::DeviceOperation, public Schema::VisitorDezOraz {
 public:
  DiscoverStorageSystem() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::DezOraz& root) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_DISCOVER_STORAGE_SYSTEMS"; }
  int32_t pTypeImpl() const override { return TYPE_DISCOVER; }
};

}  // namespace Operations

// Fills the map with a new storage system per chassis serial number that the
// library reports now (the caller owns them), walking the remote devices
// under every fibre adapter, then every array controller. Boxes whose model
// is unknown or refused by the mask are left out; so is a controller whose
// chassis serial number cannot be read (traced), so that unrelated boxes are
// never merged under an empty identity. Installed as the schema's builder by
// EnableDiscoveryOperations.
void BuildExternalStorageSystemMap(Common::map<Common::string, Schema::StorageSystem*>& systems);
