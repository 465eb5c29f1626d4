#pragma once

// External storage systems: one Schema::StorageSystem under the root per
// chassis serial number, with one path per controller through which the box
// was reached. Always succeeds; writes no log line of its own.

#include "common/Map.h"
#include "common/String.h"
#include "core/DeviceOperation.h"
#include "schema/Visitors.h"
#include "selk/Transports.h"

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
// under every fibre adapter, then every array controller; each remote device
// becomes one path of its box's system (path order is the system's). Boxes
// whose model is unknown or refused by the mask are left out; so is a
// controller whose chassis serial number cannot be read (traced), so that
// unrelated boxes are never merged under an empty identity. Failed reads of
// the redundancy state or the controller identity give a usable path and
// room for 32 logical and 128 physical drives. Installed as the schema's
// builder at start-up (registry/Startup.h).
void BuildExternalStorageSystemMap(Common::map<Common::string, Schema::StorageSystem*>& systems);

// Whether commands may go through the controller behind the transport now
// (usable), and bit 0 of its slot control flags, from its redundant
// controller parameters. A failed read counts as a single controller: usable,
// slot flag 0.
void ReadPathState(ConcreteBMICDevice transport, bool& usable, uint8_t& slotControl);
