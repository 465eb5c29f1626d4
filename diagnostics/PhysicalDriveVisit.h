#pragma once

// The diagnostic visit of a physical drive behind an array controller or in a
// storage system, and what the drive-like visits share with it: the index by
// which the controller addresses the drive, and the test whether the drive's
// own SCSI pages are read.
//
// Every command goes through the drive's interfaces (controller commands on
// to its controller or storage system), one at a time, on the visiting
// thread without a lock of its own. A failed command leaves its status node
// and the visit goes on; the result is always a success.

#include <cstdint>

#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "common/SharedPtr.h"
#include "core/Device.h"
#include "core/OperationReturn.h"

namespace Operations {
class ReadDeviceDiagnosticInfo;
}
namespace Schema {
class PhysicalDrive;
}

// The drive's monitoring-and-performance parameter controls (one 16-bit word
// per statistic of SENSE_MNP_STATISTICS). The block number carries the
// drive index's low byte on top and the value byte at the bottom, rebuilt
// before every attempt so that a retried read sends the same number.
class MNPParameterControl : public SensePhysicalDriveCommand<MNPParameterControlTrait, 0> {
 public:
  MNPParameterControl(std::uint16_t index, std::uint32_t extraParameter, std::uint8_t value)
      : SensePhysicalDriveCommand<MNPParameterControlTrait, 0>(index, extraParameter), m_value(value) {}

 protected:
  bool Execute(BMICDevice& device, BmicRequest& request) override {
    this->m_blockNumber = (this->m_blockNumber & 0xFF000000u) | m_value;
    return SensePhysicalDriveCommand<MNPParameterControlTrait, 0>::Execute(device, request);
  }

 private:
  std::uint8_t m_value;
};

// The index of a drive-like device in its controller's commands: the device
// number when the first array controller at or below the controlling device
// has SAS features, else the number + 128 (16 bits).
std::uint16_t DiagnosticDriveIndex(const Common::shared_ptr<Core::Device>& controlling, std::uint16_t number);

// Whether a drive-like device's MODE SENSE and VPD pages are read: not
// behind the two storage systems of the Tallis SAS line, nor behind a
// controller (without a storage-system name) of the Kelpie-Pyrewick firmware
// family. An empty controlling device reads them.
bool ReadsDriveScsiPages(const Common::shared_ptr<Core::Device>& controlling);

Core::OperationReturn VisitPhysicalDrive(Operations::ReadDeviceDiagnosticInfo& operation,
                                         Schema::PhysicalDrive& drive);
