#pragma once

// The capability mask: seven process-wide switches, all off at load, set
// only by "OPERATION_WRITE_SET_CAPABILITY_MASK" on the root and read through
// one getter each (the switches and their getters live with the device
// lookups, core/DeviceLookup.h, which the device classes share).
// Not locked (the engine lock serialises requests).

#include "common/SharedPtr.h"
#include "core/Capability.h"
#include "core/DeviceLookup.h"
#include "core/DeviceOperation.h"
#include "schema/Visitors.h"

// The generic-controller switch, under the name the code-name lookup uses.
inline bool IsGenericControllerCapabilityEnabled() { return GetCapabilityMaskGenericController(); }

namespace Operations {

// Arguments: any of the seven "ATTR_NAME_CAPABILITY_MASK_..." names, SET, with
// its "..._ENABLE" or "..._DISABLE" value (other values are ignored), applied
// in the order given. The experimental argument also sets the alignment
// switch, so an alignment argument before it is overruled and one after it
// sets that switch alone. Another name or action fails the perform with
// "ATTR_VALUE_STATUS_FAILURE" before any switch is set. A switch left out
// stays as it is. Always available.
// Of the devices someone works on, turning the generic-controller switch
// reaches those whose discovery follows it: a controller named generic, and
// a failed controller or storage system whose code name the table does not
// give (kHides). Turning a switch that tasks read (all the others but the
// Tollard debug switch, which none reads) changes what the tasks of every
// device offer and plan (kChangesOffers). A switch written as it stands
// reaches nothing.
class WriteSetCapabilityMask : public Core::DeviceOperation, public Schema::VisitorDezOraz {
 public:
  WriteSetCapabilityMask() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::DezOraz& root) override;
  Common::shared_ptr<Core::Capability> GetCapabilities(Common::shared_ptr<Core::Device> device) override;
  RootReach ReachOf(Core::Device& topLevel) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_WRITE_SET_CAPABILITY_MASK"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
};

}  // namespace Operations
