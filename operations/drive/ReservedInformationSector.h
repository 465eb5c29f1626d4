#pragma once

// What a controller keeps about a physical drive in the drive's reserved
// information sector: its monitoring-and-performance (MNP) statistics, which
// can be reset or erased, and the predictive-failure mark among them.

#include <cstdint>

#include "commands/ControllerTraits.h"
#include "core/Capability.h"
#include "core/DeviceOperation.h"
#include "schema/Visitors.h"

namespace Schema {
class PhysicalDrive;
}

// The number by which the MNP commands address the drive: its device number
// behind a controller with SAS features, else the device number plus 128.
uint16_t GetMNPDriveNumber(Schema::PhysicalDrive& drive);

namespace Operations {

// "ATTR_NAME_MODIFY_RIS_OPTIONS": reset all statistics, erase the MNP data,
// or set or clear the predictive-failure mark in both statistics sets. A
// failed command answers "ATTR_VALUE_STATUS_FAILURE" alone.
class WriteModifyRIS : public Schema::VisitorPhysicalDrive,
                       public Core::DeviceOperation,
                       public Core::CapabilityPublisher {
 public:
  WriteModifyRIS() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::PhysicalDrive& drive) override;
  Common::shared_ptr<Core::Capability> GetCapabilities(Common::shared_ptr<Core::Device> device) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_WRITE_MODIFY_RIS"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;

  void ResetAllMNPStatistics(Schema::PhysicalDrive& drive, uint16_t number, Core::OperationReturn& result);
  void EraseMNPData(Schema::PhysicalDrive& drive, uint16_t number, Core::OperationReturn& result);
  // Reads both statistics sets into sets, with the predictive-failure mark
  // set or cleared; sends nothing.
  void MarkPredictiveFailure(Schema::PhysicalDrive& drive, uint16_t number, bool set,
                             ControllerBlock<512> (&sets)[2], Core::OperationReturn& result);
  void WriteStatisticsSets(Schema::PhysicalDrive& drive, uint16_t number,
                           const ControllerBlock<512> (&sets)[2], Core::OperationReturn& result);
};

}  // namespace Operations
