#pragma once

// The write operations that steer rescans: the bus rescan type on the root,
// and the storage re-enumerate on a storage system or array controller.
// Run on the request thread under the engine lock; the bus rescan switch
// (Schema::IsBusRescanEnabled) is a plain global.

#include "core/Capability.h"
#include "core/DeviceOperation.h"
#include "schema/Visitors.h"

// Option 1 of the Selk library. An option that cannot be read counts as
// allowed.
bool IsLibraryRescanAllowed();
// True when the library took the value.
bool SetLibraryRescanAllowed(bool allowed);

namespace Operations {

// "ATTR_NAME_BUS_RESCAN_TYPE": ALL_ENABLED (switch on, library rescans
// allowed), ALL_DISABLED (both off) or DISCOVERY_DISABLED (switch on, library
// rescans off). Missing: "ATTR_VALUE_STATUS_ARGUMENT_MISSING"; another value:
// "ATTR_VALUE_STATUS_ARGUMENT_INVALID"; both leave the state alone. The library
// is set only when its option differs; a refused set is not reported.
class WriteBusRescanType : public Core::DeviceOperation, public Schema::VisitorDezOraz {
 public:
  WriteBusRescanType() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::DezOraz& root) override;
  Common::shared_ptr<Core::Capability> GetCapabilities(Common::shared_ptr<Core::Device> device) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_WRITE_BUS_RESCAN_TYPE"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
};

// Re-enumerates the device it is performed on: DEFAULT (everything),
// LOGICAL (the logical configuration) or PHYSICAL (refresh, then the
// storage system's identity and controllers, then the enclosures), by
// "ATTR_NAME_REENUMERATE_TYPE" (any other text is DEFAULT). Any failed
// operation inside makes the result "ATTR_VALUE_STATUS_FAILURE". Available
// on storage systems and on local controllers whose status is OK.
class WriteStorageReenumerate : public Core::DeviceOperation {
 public:
  WriteStorageReenumerate() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Core::Device& device) override;
  Common::shared_ptr<Core::Capability> GetCapabilities(Common::shared_ptr<Core::Device> device) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_WRITE_REENUMERATE"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
