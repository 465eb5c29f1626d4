#pragma once

// The write operations that steer rescans: the bus rescan type on the root,
// and the storage re-enumerate on a storage system or array controller.
// Run on the request thread under the engine lock; the bus rescan switch
// (Schema::IsBusRescanEnabled) is a plain global.

#include <cstdint>

#include "core/Capability.h"
#include "core/DeviceOperation.h"
#include "schema/Visitors.h"

// Option 1 of the Selk library. An option that cannot be read counts as
// allowed.
bool IsLibraryRescanAllowed();
// The library's status of the set (0 when it took the value).
uint32_t SetLibraryRescanAllowed(bool allowed);

// Bus rescans off for the length of a re-enumeration: the engine's switch
// and the library's option, the type last chosen kept.
void SuspendBusRescans();
// The type last chosen in force again (all enabled until a bus-rescan-type
// write chooses another): the engine's switch, and the library's option
// where it reads otherwise. A re-enumeration ends with it, since the call
// cache turns the library's rescans off at its first enumeration after a
// reset. A set the library refuses here is not reported: no request asked
// for it.
void RestoreBusRescanType();

namespace Operations {

// "ATTR_NAME_BUS_RESCAN_TYPE": ALL_ENABLED (switch on, library rescans
// allowed), ALL_DISABLED (both off) or DISCOVERY_DISABLED (switch on, library
// rescans off). Missing: "ATTR_VALUE_STATUS_ARGUMENT_MISSING"; another value:
// "ATTR_VALUE_STATUS_ARGUMENT_INVALID"; both leave the state alone. The library
// is set only when its option differs; a set it refuses is a failure with the
// library's status ("ATTR_NAME_LOW_LEVEL_STATUS"), and the switch and the
// type chosen stay as they were. The type chosen outlives re-enumerations
// (RestoreBusRescanType).
// It reaches no device someone works on (RootReach kNone): a rescan can
// meet a write only while the write runs, and a write holds the engine for
// its whole run, its re-read included, with rescans suspended where it asks
// for that (SuspendBusRescans); work a controller goes on with afterwards
// (a transformation, a rebuild) is read again by every page's look with the
// type in force, whoever chose it.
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
