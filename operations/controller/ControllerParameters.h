#pragma once

// The everyday settings of a controller or storage system: the cache split
// between reading and writing, expand and rebuild priority, the power-on
// prompt time and the background surface analysis (priority, idle delay and
// a schedule per weekday).

#include "commands/DeviceInterfaces.h"
#include "core/Capability.h"
#include "core/DeviceOperation.h"
#include "schema/Visitors.h"

namespace Operations {

// Sends, while each step succeeds: Identify Controller (0x11) when a cache
// split is asked for (a controller with a split cache fails with
// "ATTR_VALUE_OPERATION_FAILURE_REASON_HAS_SPLIT_CACHE"), the cache
// configuration read (0xC1), the parameter block read (0x64) and, for a
// surface-analysis argument, the surface status read (0x70); then the cache
// configuration write (0xC0) for a split, the parameter block write (0x63)
// for a prompt time or priority, and either the surface status write (0x60
// block 1) for a surface-analysis priority or the delay write (0x60 block 0)
// for a delay alone. A setting asked for as the controller already holds it
// is not written. When a write fails, the writes before it are put back as
// read and the result carries the failure. A number that is not a whole
// number within its offered bounds, a value outside its closed list, a read
// percentage outside 0 to 100 and a ratio that is not two whole percentages
// adding up to 100 answer "ATTR_VALUE_STATUS_ARGUMENT_INVALID" before
// anything is sent; a priority other than disabled without a delay answers
// "ATTR_VALUE_STATUS_ARGUMENT_MISSING". The capabilities mark as current
// what the controller holds: the device's attribute where a read publishes
// it, else what the cache, parameter and surface reads say now.
class WriteManageControllerParameters : public Schema::VisitorStorageSystem,
                                        public Schema::VisitorArrayController,
                                        public Core::DeviceOperation,
                                        public Core::CapabilityPublisher {
 public:
  WriteManageControllerParameters() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::StorageSystem& system) override;
  Core::OperationReturn Visit(Schema::ArrayController& controller) override;
  Common::shared_ptr<Core::Capability> GetCapabilities(Common::shared_ptr<Core::Device> device) override;

 private:
  Core::OperationReturn Perform(BMICDevice& device);
  Common::string pNameImpl() const override { return "OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Reread RereadAfter(const Common::shared_ptr<Core::Device>&) const override {
    return Reread{Reread::kLogical};
  }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations

// "ATTR_VALUE_CACHE_RATIO_<read>_<write>": the two numbers (0 for a part that
// is no number). False, with both 0, for a text without that prefix.
bool ParseCacheRatio(const Common::string& ratio, double& read, double& write);

// The battery-backed share of the controller's cache in percent: all of it
// when writes are cached without a battery or the total is unknown.
double GetBatteryBackedCachePercent(Core::Device& controller);

// Whether a logical drive below the device is half of an SSD caching pair.
bool HasCachingLogicalDrive(const Common::shared_ptr<Core::Device>& device);
