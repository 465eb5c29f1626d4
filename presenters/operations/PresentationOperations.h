#pragma once

// The presentation reads: operations that run in every re-enumeration and
// add the attributes the interface shows beside the discovered ones, the
// marketing name of controllers, enclosure processors, storage systems and
// enclosures ("ATTR_NAME_MARKETING_NAME"), the letter of an array
// ("ATTR_NAME_ARRAY_LABEL"), and the marketed size and location hint of a
// drive ("ATTR_NAME_MARKETING_BLOCKS", "ATTR_NAME_LOCATION_HINT"). They send
// no command: each reads attributes already set and always succeeds; an
// empty value sets nothing and leaves an earlier one in place.

#include <cstdint>

#include "common/SharedPtr.h"
#include "common/String.h"
#include "core/Device.h"
#include "core/DeviceOperation.h"
#include "schema/Array.h"
#include "schema/Visitors.h"

// ArrayLabelOf (the array's letters from its number) is schema/Array.h's.

// "ATTR_VALUE_LOCATION_HINT_FARTHEST_FROM_MEMORY" (bay "6") or
// "..._CLOSEST_TO_MEMORY" (bay "7") for a drive in box "0" below a
// "ATTR_VALUE_CONTROLLER_NAME_PETTREL" array controller, otherwise
// "ATTR_VALUE_LOCATION_HINT_NONE".
Common::string GetLocationHint(const Common::shared_ptr<Core::Device>& drive);

namespace Operations {

// Reads of type read that run in the main pass (pass flags 7).
class PresentationRead : public Core::DeviceOperation {
 public:
  PresentationRead() : Core::DeviceOperation(7) {}

 protected:
  int32_t pTypeImpl() const override { return TYPE_READ; }
};

class ReadArrayPresentation : public PresentationRead, public Schema::VisitorArray {
 public:
  Core::OperationReturn Visit(Schema::Array& array) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_READ_ARRAY_PRESENTATION"; }
};

class ReadArrayControllerPresentation : public PresentationRead, public Schema::VisitorArrayController {
 public:
  Core::OperationReturn Visit(Schema::ArrayController& controller) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_READ_ARRAY_CONTROLLER_PRESENTATION"; }
};

class ReadFailedArrayControllerPresentation : public PresentationRead,
                                              public Schema::VisitorFailedArrayController {
 public:
  Core::OperationReturn Visit(Schema::FailedArrayController& controller) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_READ_FAILED_ARRAY_CONTROLLER_PRESENTATION"; }
};

class ReadHostBusAdapterPresentation : public PresentationRead,
                                       public Schema::VisitorHostBusAdapter,
                                       public Schema::VisitorNonTessarController {
 public:
  Core::OperationReturn Visit(Schema::HostBusAdapter& adapter) override;
  Core::OperationReturn Visit(Schema::NonTessarController& controller) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_READ_HOST_BUS_ADAPTER_PRESENTATION"; }
};

class ReadPhysicalDrivePresentation : public PresentationRead,
                                      public Schema::VisitorPhysicalDrive,
                                      public Schema::VisitorNonTessarPhysicalDrive {
 public:
  // Marketed size, then location hint.
  Core::OperationReturn Visit(Schema::PhysicalDrive& drive) override;
  // Marketed size only.
  Core::OperationReturn Visit(Schema::NonTessarPhysicalDrive& drive) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_READ_PHYSICAL_DRIVE_PRESENTATION"; }
};

class ReadSEPPresentation : public PresentationRead, public Schema::VisitorSEP {
 public:
  Core::OperationReturn Visit(Schema::SEP& sep) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_READ_SEP_PRESENTATION"; }
};

class ReadStorageSystemPresentation : public PresentationRead, public Schema::VisitorStorageSystem {
 public:
  Core::OperationReturn Visit(Schema::StorageSystem& system) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_READ_STORAGE_SYSTEM_PRESENTATION"; }
};

class ReadStorageEnclosurePresentation : public PresentationRead, public Schema::VisitorStorageEnclosure {
 public:
  Core::OperationReturn Visit(Schema::StorageEnclosure& enclosure) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_READ_STORAGE_ENCLOSURE_PRESENTATION"; }
};

}  // namespace Operations
