#pragma once

// The SSD wear gauge of a physical drive: what the drive reports about the
// write endurance it has used, turned into the "ATTR_NAME_EXINFO_" attributes
// that the status presenters, the alerts and the diagnostic wear report read.
// Every derivation from the reported figures lives in PublishWearGauge.

#include <cstddef>
#include <cstdint>

#include "commands/ControllerStructures.h"
#include "core/Device.h"
#include "core/DeviceOperation.h"
#include "core/PrivateAttributeSource.h"
#include "schema/Visitors.h"

namespace Operations {

// The figures one source gave; a figure its source did not report is absent.
struct WearGauge {
  bool supported = false;  // the drive keeps a wear gauge at all
  bool logFull = false;    // its wear log ran out of room: no time basis
  bool smartTrip = false;  // the drive itself signals its wear-out threshold
  bool hasPercentUsed = false;
  uint32_t percentUsed = 0;  // percent of the rated write endurance used, may pass 100
  bool hasPowerOnHours = false;
  uint64_t powerOnHours = 0;
  bool hasPowerCycles = false;
  uint64_t powerCycles = 0;
};

// The gauge in a drive's IDENTIFY PHYSICAL DRIVE reply: supported with bit
// 0x0400 of wExtraDeviceFlags; wPercentEnduranceUsed; wPowerOnHours, whose
// saturation at 0xFFFF is the full log. No power-cycle count.
WearGauge WearGaugeFromStatus(const _PHYSICAL_DRIVE_STATUS& status);

// Estimated days until the rated endurance is used up at the rate of the
// workload to date: hours x (100 - used) / used / 24, rounded down; 0 from
// 100 percent on. False (no estimate) without both figures, with nothing
// used yet, or with a full log.
bool RemainingDaysUntilWearout(const WearGauge& gauge, uint64_t& days);

// Replaces the drive's wear attributes by those of the gauge:
// not supported: only "ATTR_NAME_EXINFO_SUPPORTED" = FALSE. Otherwise
// SUPPORTED TRUE; LOG_FULL; HAS_SMART_TRIP_SSD_WEAROUT TRUE when the drive
// signals it or 100 percent is used; and, with the percent used:
// SSD_UTILIZATION (whole percent, decimal) and HAS_UTILIZATION_WARNING
// (2PERCENT from 98, 5PERCENT from 95, else NONE); with an estimate:
// SSD_REMAINING_DAYS_UNTIL_WEAROUT (decimal days); HAS_56DAY_WARNING TRUE at
// 56 days or fewer, FALSE otherwise or without an estimate; POWER_ON_HOURS and
// POWER_CYCLES (decimal) when reported and the log is not full.
void PublishWearGauge(Core::Device& drive, const WearGauge& gauge);

// "OPERATION_READ_EXTENDED_INFO". A drive of the family: the gauge of its
// IDENTIFY PHYSICAL DRIVE reply. A drive behind another maker's controller,
// by its "ATTR_NAME_INTERFACE": an SSD on SATA reads the ATA device
// statistics log through its library device; an SSD on SAS reads the
// supported log pages, the maker's wear page and the informational
// exceptions; a rotating drive gets EXINFO_SUPPORTED FALSE without a
// command. A failed command is the result and nothing is published.
class ReadSSDInfo : public Core::DeviceOperation,
                    public Schema::VisitorPhysicalDrive,
                    public Schema::VisitorNonTessarPhysicalDrive,
                    public Core::PrivateAttributePublisher {
 public:
  ReadSSDInfo() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::PhysicalDrive& drive) override;
  Core::OperationReturn Visit(Schema::NonTessarPhysicalDrive& drive) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_READ_EXTENDED_INFO"; }
  int32_t pTypeImpl() const override { return TYPE_READ; }
};

}  // namespace Operations
