#pragma once

// The association operations: each collects the devices of one target type
// below a search root, asks a predicate about every (visited, candidate) pair
// and adds the predicate's named association on the visited device (flag 2),
// on the candidate (flag 1) or on both. The re-enumeration drops every
// association before its association pass, so each run rebuilds them from the
// tree as discovered. Every visit answers "ATTR_VALUE_STATUS_SUCCESS"; a pair
// whose attribute or object is missing is simply not linked.

#include "core/DeviceAssociation.h"
#include "core/Filter.h"

namespace Operations {

// Declares one association operation: its key and, where it has one, its own
// filter.
#define ZAVO_ASSOCIATION_OPERATION(Class, Key)                     \
  class Class : public Core::DeviceAssociationOperation {          \
   public:                                                         \
    Class();                                                       \
    Core::OperationReturn Visit(Core::Device& device) override;    \
                                                                   \
   private:                                                        \
    Common::string pNameImpl() const override { return Key; }      \
    Common::shared_ptr<Core::Filter> pFilterImpl() const override; \
  }

// Controllers of an external storage system and the host bus adapters they
// are reached through ("ASSOCIATION_INTERCONNECT_PATH", both ways); not
// applicable on a local controller.
ZAVO_ASSOCIATION_OPERATION(AssociationArrayControllerHostBusAdapter,
                           "OPERATION_ASSOCIATION_ARRAY_CONTROLLER_HOST_BUS_ADAPTER");
// A controller and the logical drives it is the preferred path of
// ("ASSOCIATION_PREFERRED_PATH", both ways); needs configured logical drives.
ZAVO_ASSOCIATION_OPERATION(AssociationArrayControllerLogicalDrive,
                           "OPERATION_ASSOCIATION_ARRAY_CONTROLLER_LOGICAL_DRIVE");
// A controller's unassigned drives ("ASSOCIATION_UNASSIGNED_PHYSICAL_DRIVE").
ZAVO_ASSOCIATION_OPERATION(AssociationArrayControllerPhysicalDrive,
                           "OPERATION_ASSOCIATION_ARRAY_CONTROLLER_PHYSICAL_DRIVE");
// Initiators allowed to reach the logical drive
// ("ASSOCIATION_INITIATOR_WITH_ACCESS"); second-generation access control only.
ZAVO_ASSOCIATION_OPERATION(AssociationLogicalDriveInitiator, "OPERATION_ASSOCIATION_LOGICAL_DRIVE_INITIATOR");
// Initiators allowed to reach every logical drive of the storage system.
ZAVO_ASSOCIATION_OPERATION(AssociationStorageSystemInitiator,
                           "OPERATION_ASSOCIATION_STORAGE_SYSTEM_INITIATOR");
// An array's data, spare and transient data drives (each both ways).
ZAVO_ASSOCIATION_OPERATION(AssociationArrayPhysicalDrive, "OPERATION_ASSOCIATION_ARRAY_PHYSICAL_DRIVE");
// A mirror group's drives ("ASSOCIATION_DATA_DRIVE").
ZAVO_ASSOCIATION_OPERATION(AssociationMirrorGroupPhysicalDrive,
                           "OPERATION_ASSOCIATION_MIRROR_GROUP_PHYSICAL_DRIVE");
// A parity group's drives ("ASSOCIATION_DATA_DRIVE").
ZAVO_ASSOCIATION_OPERATION(AssociationParityGroupPhysicalDrive,
                           "OPERATION_ASSOCIATION_PARITY_GROUP_PHYSICAL_DRIVE");
// An active spare and the data drive it stands in for
// ("ASSOCIATION_ACTIVE_SPARE", both ways); offered on spares only.
ZAVO_ASSOCIATION_OPERATION(AssociationPhysicalDrivePhysicalDrive,
                           "OPERATION_ASSOCIATION_PHYSICAL_DRIVE_PHYSICAL_DRIVE");
// A storage system's unassigned drives ("ASSOCIATION_UNASSIGNED_PHYSICAL_DRIVE").
ZAVO_ASSOCIATION_OPERATION(AssociationStorageSystemPhysicalDrive,
                           "OPERATION_ASSOCIATION_STORAGE_SYSTEM_PHYSICAL_DRIVE");

#undef ZAVO_ASSOCIATION_OPERATION

}  // namespace Operations
