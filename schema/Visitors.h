#pragma once

// The visitor interfaces, one per device class. An operation derives from
// Core::DeviceOperation and from the visitor interface of every class it runs
// on; a device offers an operation to its own class's interface only, so an
// operation runs on exactly the classes whose interfaces it implements and
// answers "ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE" on every other device
// without touching it.

#include "core/DeviceOperation.h"
#include "core/OperationReturn.h"

namespace Schema {

class DezOraz;
class StorageSystem;
class ArrayController;
class FailedArrayController;
class NonTessarController;
class HostBusAdapter;
class ExternalArrayController;
class PairedController;
class Initiator;
class RemoteVolume;
class Array;
class LogicalDrive;
class MirrorGroup;
class ParityGroup;
class DiskExtent;
class PhysicalDrive;
class NonTessarPhysicalDrive;
class TapeDrive;
class StorageEnclosure;
class DriveCage;
class SEP;
class Expander;
class Phy;

#define ZAVO_SCHEMA_VISITOR(Class)                          \
  class Visitor##Class {                                    \
   public:                                                  \
    virtual Core::OperationReturn Visit(Class& device) = 0; \
                                                            \
   protected:                                               \
    ~Visitor##Class() = default;                            \
  };

ZAVO_SCHEMA_VISITOR(DezOraz)
ZAVO_SCHEMA_VISITOR(StorageSystem)
ZAVO_SCHEMA_VISITOR(ArrayController)
ZAVO_SCHEMA_VISITOR(FailedArrayController)
ZAVO_SCHEMA_VISITOR(NonTessarController)
ZAVO_SCHEMA_VISITOR(HostBusAdapter)
ZAVO_SCHEMA_VISITOR(ExternalArrayController)
ZAVO_SCHEMA_VISITOR(PairedController)
ZAVO_SCHEMA_VISITOR(Initiator)
ZAVO_SCHEMA_VISITOR(RemoteVolume)
ZAVO_SCHEMA_VISITOR(Array)
ZAVO_SCHEMA_VISITOR(LogicalDrive)
ZAVO_SCHEMA_VISITOR(MirrorGroup)
ZAVO_SCHEMA_VISITOR(ParityGroup)
ZAVO_SCHEMA_VISITOR(DiskExtent)
ZAVO_SCHEMA_VISITOR(PhysicalDrive)
ZAVO_SCHEMA_VISITOR(NonTessarPhysicalDrive)
ZAVO_SCHEMA_VISITOR(TapeDrive)
ZAVO_SCHEMA_VISITOR(StorageEnclosure)
ZAVO_SCHEMA_VISITOR(DriveCage)
ZAVO_SCHEMA_VISITOR(SEP)
ZAVO_SCHEMA_VISITOR(Expander)
ZAVO_SCHEMA_VISITOR(Phy)

#undef ZAVO_SCHEMA_VISITOR

// The dispatch every class's Accept runs: the operation's Visit for the
// device's class when it implements Visitor, otherwise
// "ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE".
template <class Visitor, class DeviceClass>
Core::OperationReturn Dispatch(Core::VisitorDevice& operation, DeviceClass& device) {
  Core::OperationReturn result(Core::OperationReturn::ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE);
  Visitor* visitor = dynamic_cast<Visitor*>(&operation);
  if (visitor != nullptr) {
    result = visitor->Visit(device);
  }
  return result;
}

}  // namespace Schema
