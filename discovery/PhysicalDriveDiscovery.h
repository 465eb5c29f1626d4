#pragma once

// The physical drives of an array controller or storage system, read from the
// controller's drive maps (not enumerated one by one): data and transient data
// drives of the logical drives and of arrays that have none yet, spares with
// their active flag, and present disk drives that are neither (unassigned).
// A drive number lies either in a drive cage's bays, and is published under
// that cage, or at the controller level.

#include "commands/DeviceInterfaces.h"
#include "core/DeviceOperation.h"
#include "core/Filter.h"
#include "core/PrivateAttributeSource.h"
#include "schema/Visitors.h"
#include "tables/Selk.h"

class DriveMap;

namespace Operations {

// The library handle that a transport's controller commands reach; null if
// none.
SELK_HANDLE CommandHandle(BMICDevice& bmic);

// Not applicable on an array controller whose "ATTR_NAME_LOCATION" is not
// "ATTR_VALUE_LOCATION_LOCAL"; drive cages and storage systems always pass.
// A failed IDENTIFY CONTROLLER or logical-drive read is the result and no drive
// is published (the re-enumeration then drops the earlier ones).
class DiscoverPhysicalDrive : public Schema::VisitorArrayController,
                              public Schema::VisitorDriveCage,
                              public Schema::VisitorStorageSystem,
                              public Core::DeviceOperation,
                              public Core::PrivateAttributePublisher {
 public:
  DiscoverPhysicalDrive() : Core::DeviceOperation(7) {}

  Core::OperationReturn Visit(Schema::ArrayController& controller) override;
  Core::OperationReturn Visit(Schema::DriveCage& cage) override;
  Core::OperationReturn Visit(Schema::StorageSystem& system) override;

  // The work of the three visits: device is the visited device, bmic its own
  // transport (a cage's forwards to its controller).
  Core::OperationReturn DiscoverDrives(Core::Device& device, BMICDevice& bmic);
  // ORs the maps of the first count configured logical drives into data,
  // transient, spare and active spare; a failed read is written into result
  // and ends the walk.
  void CollectLogicalDriveMaps(BMICDevice& bmic, uint16_t count, DriveMap& data, DriveMap& transient,
                               DriveMap& spare, DriveMap& activeSpare, Core::OperationReturn& result);

 private:
  Common::string pNameImpl() const override { return "OPERATION_DISCOVER_PHYSICAL_DRIVES"; }
  int32_t pTypeImpl() const override { return TYPE_DISCOVER; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations

// The availability rule of DiscoverPhysicalDrive.
class DiscoverPhysicalDriveFilter : public Core::Filter {
 private:
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override;
};
