#pragma once

// The drive enclosures (boxes) that an array controller, a storage system or
// a host bus adapter reaches: one Schema::StorageEnclosure per box, with its
// location, environment (fans, power supplies, temperature), status and
// multi-domain paths. The (port, box) addresses recorded on an enclosure are
// where drive cages are sought; the private "ATTR_NAME_BOX_INDEX" (enclosure-
// index mode only) is how enclosure processors and expanders find their box.
// A controller or storage-system visit removes the enclosures it does not
// find again; the adapter visit (HbaEnclosureDiscovery.cpp) leaves that to
// the re-enumeration. Writes no log line; keeps nothing between visits.

#include <cstdint>

#include "commands/ControllerStructures.h"
#include "commands/DeviceInterfaces.h"
#include "commands/DriveMap.h"
#include "common/List.h"
#include "common/Map.h"
#include "common/String.h"
#include "core/Device.h"
#include "core/DeviceOperation.h"
#include "core/PrivateAttributeSource.h"
#include "schema/Visitors.h"

class CSMIDeviceIterator;

// The internal-box rule on one SENSE BUS PARAMETERS reply: valid inquiry
// data, vendor exactly "DRUMMEL " or "VELKA   " and a product id beginning
// "BASTRION".
bool IsInternalServerBox(const _SENSE_BUS_PARAMETERS& box);

// The drive numbers whose drives belong to drive cages, which physical and
// tape drive discovery leave to the cages: for a cage, its own box's 16
// numbers (its bay map when the controller reports no drives per bus); for a
// controller or storage system, those of every internal box and, in
// enclosure-index mode, of every box with bays. Boxes that do not answer
// add nothing.
PhysicalDriveMap CagedDriveNumbers(Core::Device& device, BMICDevice& bmic,
                                   const _IDENTIFY_CONTROLLER& identify);

// The number the library (and the controller's pass-through) knows the drive
// at a position by: the position itself in enclosure-index mode, 128 above it
// in port mode.
uint32_t LibraryDriveNumber(uint16_t position, bool indexMode);

namespace Operations {

class DiscoverStorageEnclosure : public Schema::VisitorArrayController,
                                 public Schema::VisitorStorageSystem,
                                 public Schema::VisitorHostBusAdapter,
                                 public Core::DeviceOperation,
                                 public Core::PrivateAttributePublisher {
 public:
  DiscoverStorageEnclosure() : Core::DeviceOperation(7) {}

  // The result of IDENTIFY CONTROLLER: its failure (with the command's
  // status attributes) when it fails, else success.
  Core::OperationReturn Visit(Schema::ArrayController& controller) override;
  Core::OperationReturn Visit(Schema::StorageSystem& system) override;
  // Always succeeds (HbaEnclosureDiscovery.cpp).
  Core::OperationReturn Visit(Schema::HostBusAdapter& adapter) override;

  // Key (18 characters: port byte in hex + SAS address) -> library handles.
  typedef Common::map<Common::string, Common::list<void*>> GroupMap;
  // Parent key -> keys of the expanders attached to it, in enumeration order.
  typedef Common::map<Common::string, Common::list<Common::string>> TreeMap;

 private:
  struct BoxWalk;

  Common::string pNameImpl() const override { return "OPERATION_DISCOVER_STORAGE_ENCLOSURES"; }
  int32_t pTypeImpl() const override { return TYPE_DISCOVER; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;

  Core::OperationReturn DiscoverBoxes(Core::Device& device, BMICDevice& bmic);
  // True when the address holds an accepted enclosure (new, or another path
  // of one made earlier in this visit).
  bool AddBox(Core::Device& device, BMICDevice& bmic, uint8_t port, uint8_t box, BoxWalk& walk);
  // One expander's enclosure processors and, depth first, the expanders
  // below it (box number + 1). depth bounds the recursion against a cyclic
  // topology.
  void AddExpanderEnclosures(Core::Device& adapter, CSMIDeviceIterator& devices, const Common::string& key,
                             GroupMap& groups, TreeMap& tree, uint64_t boxNumber);
};

}  // namespace Operations
