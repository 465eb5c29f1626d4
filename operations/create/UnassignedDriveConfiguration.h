#pragma once

// Turning a controller's unassigned drives into pending arrays without
// further questions: a set of equal drives per array, trimmed to suit the
// RAID level, with a spare when asked, for as long as an array can be made.

#include <cstdint>

#include "common/String.h"
#include "core/Capability.h"
#include "core/DeviceOperation.h"
#include "schema/Visitors.h"

// The smallest drive count of a RAID level value; 1 for an unknown one.
uint8_t MinimumDriveCount(const Common::string& raid);
// The level the argument tree proposes for n equal drives.
Common::string DefaultRaidLevel(uint8_t n, bool raid5, bool raid1EPermitted, bool raid6);

namespace Operations {

// "ATTR_NAME_RAID" (required) and "ATTR_NAME_ASSIGN_SPARE". Each cycle runs
// the device's array creation, then the new array's spare management,
// re-enumerating the controlling device after each.
class WriteConfigureUnassignedPhysicalDrive : public Schema::VisitorStorageSystem,
                                              public Schema::VisitorArrayController,
                                              public Core::DeviceOperation,
                                              public Core::CapabilityPublisher {
 public:
  WriteConfigureUnassignedPhysicalDrive() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Core::Device& device) override;
  // Not reached: the perform above replaces the dispatch.
  Core::OperationReturn Visit(Schema::StorageSystem& device) override;
  Core::OperationReturn Visit(Schema::ArrayController& device) override;
  Common::shared_ptr<Core::Capability> GetCapabilities(Common::shared_ptr<Core::Device> device) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_WRITE_CONFIGURE_UNASSIGNED_PHYSICAL_DRIVE"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
