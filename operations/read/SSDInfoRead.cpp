/*
 * Gathers solid-state wear figures from three sources into one WearGauge and publishes it in one
 * place. The identify reply serves controller drives; other drives are asked directly, through the
 * ATA statistics log or the SCSI log pages, as their interface attribute decides. Each source
 * fills what it knows and raises a has-flag for it, and PublishWearGauge shows only flagged
 * values, adding the warnings and the days-left estimate. The interface attribute must therefore
 * be set before a directly attached drive is read.
 */
#include "operations/read/SSDInfoRead.h"

#include <cstring>

#include "commands/AtaCommands.h"
#include "commands/CommandReport.h"
#include "commands/ScsiCommands.h"
#include "common/Convert.h"
#include "core/DeviceLookup.h"
#include "operations/read/ReadSupport.h"
#include "schema/NonTessarDevices.h"
#include "schema/PhysicalDrive.h"
#include "tables/WearLogLayout.h"

namespace {

// PublishWearGauge clears the drive by this list, so an attribute it sets must also be named here
// or an old value could outlive a later read.
const char* const kWearAttributes[] = {
    "ATTR_NAME_EXINFO_SUPPORTED",
    "ATTR_NAME_EXINFO_LOG_FULL",
    "ATTR_NAME_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT",
    "ATTR_NAME_EXINFO_SSD_UTILIZATION",
    "ATTR_NAME_EXINFO_HAS_UTILIZATION_WARNING",
    "ATTR_NAME_EXINFO_SSD_REMAINING_DAYS_UNTIL_WEAROUT",
    "ATTR_NAME_EXINFO_HAS_56DAY_WARNING",
    "ATTR_NAME_EXINFO_POWER_ON_HOURS",
    "ATTR_NAME_EXINFO_POWER_CYCLES",
};

// NAME_TRUE or NAME_FALSE of a value prefix.
Common::string Flag(const char* prefix, bool value) {
  return Common::string(prefix) + (value ? "_TRUE" : "_FALSE");
}

// Most significant byte first: 01 02 gives 0x0102, or 258. A width above 8 would shift the leading
// bytes out.
uint64_t Big(const uint8_t* bytes, size_t width) {
  uint64_t value = 0;
  for (size_t i = 0; i < width; ++i) value = (value << 8) | bytes[i];
  return value;
}

uint64_t Little64(const uint8_t* bytes) {
  uint64_t value = 0;
  // The index runs from 8 down to 1 and is used as i - 1, because an unsigned counter can never
  // fall below 0 to end the loop. The bytes 01 02 followed by zeros give 0x0201, or 513.
  for (size_t i = 8; i > 0; --i) value = (value << 8) | bytes[i - 1];
  return value;
}

// A device statistic that is both supported and valid, with its value.
bool Statistic(const uint8_t* log, size_t offset, uint64_t mask, uint64_t& value) {
  const uint64_t word = Little64(log + offset);
  const uint64_t wanted = WearLog::kStatisticSupported | WearLog::kStatisticValid;
  // Both flag bits must be set; with only one, the number is ignored and value keeps what it held.
  // The mask then strips the flags, which share the word with the number.
  if ((word & wanted) != wanted) return false;
  value = word & mask;
  return true;
}

bool IsSataInterface(const Core::Device& drive) {
  return drive.HasAttributeValue("ATTR_NAME_INTERFACE", "ATTR_VALUE_INTERFACE_SATA") ||
         drive.HasAttributeValue("ATTR_NAME_INTERFACE", "ATTR_VALUE_INTERFACE_SATA_SSD");
}

bool IsSolidStateInterface(const Core::Device& drive) {
  return drive.HasAttributeValue("ATTR_NAME_INTERFACE", "ATTR_VALUE_INTERFACE_SATA_SSD") ||
         drive.HasAttributeValue("ATTR_NAME_INTERFACE", "ATTR_VALUE_INTERFACE_SAS_SSD");
}

// The ATA device statistics log through the drive's library device.
Core::OperationReturn AtaWearGauge(SelkDevice& device, Operations::WearGauge& gauge) {
  const uint16_t length = uint16_t(WearLog::kDeviceStatisticsPages) * 512;
  uint8_t log[WearLog::kDeviceStatisticsPages * 512] = {};
  ATAReadLogExt read(WearLog::kDeviceStatisticsLog, WearLog::kDeviceStatisticsPages, log, length);
  if (!read.Perform(device)) return Core::OperationReturn("ATTR_VALUE_STATUS_FAILURE");
  uint64_t value = 0;
  if (Statistic(log, WearLog::kPercentUsedStatistic, 0xFF, value)) {
    // Only the percent-used statistic marks the gauge as supported. Hours and cycles are still
    // collected without it, but PublishWearGauge shows them only on a supported gauge.
    gauge.supported = true;
    gauge.hasPercentUsed = true;
    gauge.percentUsed = uint32_t(value);
  }
  if (Statistic(log, WearLog::kPowerOnHoursStatistic, 0xFFFFFFFFu, value)) {
    gauge.hasPowerOnHours = true;
    gauge.powerOnHours = value;
  }
  if (Statistic(log, WearLog::kPowerCyclesStatistic, 0xFFFFFFFFu, value)) {
    gauge.hasPowerCycles = true;
    gauge.powerCycles = value;
  }
  return Core::OperationReturn();
}

// The maker's wear page and the latest informational exception.
Core::OperationReturn ScsiWearGauge(SCSIDevice& device, Operations::WearGauge& gauge) {
  Core::OperationReturn result;
  LogPageSet pages;
  // Cleared first, so that a page counts as listed only if the drive's reply sets its bit.
  std::memset(pages.bits, 0, sizeof(pages.bits));
  ReadSupportedLogPages supported(pages);
  if (!PerformScsiCommandAndReport(supported, device, result)) return result;
  // A drive that does not list the wear page is not asked for it; the gauge is returned untouched.
  if (!pages.IsSet(WearLog::kWearPage)) return result;
  uint8_t wear[260] = {};
  ReadWLLPage wearPage(wear);
  if (!PerformScsiCommandAndReport(wearPage, device, result)) return result;
  // Stays zeroed when the exceptions page is not listed, so the smartTrip test below then compares
  // against 0 instead of stale memory.
  uint8_t exception[16] = {};
  if (pages.IsSet(WearLog::kExceptionsPage)) {
    ReadWLLSmartPageParam0 exceptions(exception);
    if (!PerformScsiCommandAndReport(exceptions, device, result)) return result;
  }
  // The gauge is filled only after the last command has succeeded, so a failure part way leaves no
  // half-read figures in it.
  gauge.supported = true;
  gauge.hasPercentUsed = true;
  gauge.percentUsed = wear[WearLog::kWearPercentUsed];
  gauge.logFull = (wear[WearLog::kWearFlags] & WearLog::kWearFlagLogFull) != 0;
  gauge.hasPowerOnHours = true;
  gauge.powerOnHours = Big(wear + WearLog::kWearPowerOnHours, 4);
  gauge.hasPowerCycles = true;
  gauge.powerCycles = Big(wear + WearLog::kWearPowerCycles, 4);
  gauge.smartTrip = exception[WearLog::kExceptionAsc] == WearLog::kAscFailurePrediction;
  return result;
}

}  // namespace

namespace Operations {

// Covers what the identify reply carries: support, endurance used and hours. It sets neither power
// cycles nor smartTrip.
WearGauge WearGaugeFromStatus(const _PHYSICAL_DRIVE_STATUS& status) {
  WearGauge gauge;
  const uint16_t extraFlags = status.wExtraDeviceFlags;
  gauge.supported = (extraFlags & 0x0400) != 0;
  gauge.hasPercentUsed = true;
  gauge.percentUsed = status.wPercentEnduranceUsed;
  const uint16_t hours = status.wPowerOnHours;
  // An hours word of 0xFFFF marks the log as full. The 65535 is still stored below, but a full log
  // blocks both the estimate and the publishing of hours.
  gauge.logFull = hours == 0xFFFF;
  gauge.hasPowerOnHours = true;
  gauge.powerOnHours = hours;
  return gauge;
}

bool RemainingDaysUntilWearout(const WearGauge& gauge, uint64_t& days) {
  // Without any measured wear there is no rate to project, and a percentage of 0 would also divide
  // by zero below.
  if (!gauge.hasPercentUsed || !gauge.hasPowerOnHours || gauge.logFull || gauge.percentUsed == 0) {
    return false;
  }
  // Must precede the formula, where 100 - percentUsed is unsigned and would wrap for a drive past
  // 100 percent.
  if (gauge.percentUsed >= 100) {
    days = 0;
    return true;
  }
  // Assumes wear goes on at its average rate so far: 2400 hours at 10 percent used gives 2400 * 90
  // / (10 * 24) = 900 days. The hours gathered in this file fit 32 bits, so the product stays
  // within 64; the division drops any part of a day.
  days = gauge.powerOnHours * (100 - gauge.percentUsed) / (uint64_t(gauge.percentUsed) * 24);
  return true;
}

void PublishWearGauge(Core::Device& drive, const WearGauge& gauge) {
  // Old values go first, because several attributes below are set only under a condition and would
  // otherwise survive from an earlier read.
  for (const char* name : kWearAttributes) drive.RemoveAttribute(name);
  SetAttributeText(drive, "ATTR_NAME_EXINFO_SUPPORTED", Flag("ATTR_VALUE_EXINFO_SUPPORTED", gauge.supported));
  if (!gauge.supported) return;
  SetAttributeText(drive, "ATTR_NAME_EXINFO_LOG_FULL", Flag("ATTR_VALUE_EXINFO_LOG_FULL", gauge.logFull));
  // Either sign is enough: the drive's own failure prediction, or a percentage that has reached
  // 100.
  const bool wornOut = gauge.smartTrip || (gauge.hasPercentUsed && gauge.percentUsed >= 100);
  SetAttributeText(drive, "ATTR_NAME_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT",
                   Flag("ATTR_VALUE_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT", wornOut));
  if (gauge.hasPercentUsed) {
    SetAttributeText(drive, "ATTR_NAME_EXINFO_SSD_UTILIZATION", Common::ToString(gauge.percentUsed));
    // The higher limit is tested first, so 98 and above give the 2 percent warning, 95 to 97 the 5
    // percent one, and 94 none.
    const char* warning = gauge.percentUsed >= 98   ? "ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_2PERCENT"
                          : gauge.percentUsed >= 95 ? "ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_5PERCENT"
                                                    : "ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_NONE";
    SetAttributeText(drive, "ATTR_NAME_EXINFO_HAS_UTILIZATION_WARNING", warning);
  }
  uint64_t days = 0;
  const bool estimated = RemainingDaysUntilWearout(gauge, days);
  if (estimated)
    SetAttributeText(drive, "ATTR_NAME_EXINFO_SSD_REMAINING_DAYS_UNTIL_WEAROUT", Common::ToString(days));
  // No estimate means no warning. 1200 hours at 50 percent used leaves 50 days and raises it;
  // exactly 56 days does too.
  SetAttributeText(drive, "ATTR_NAME_EXINFO_HAS_56DAY_WARNING",
                   Flag("ATTR_VALUE_EXINFO_HAS_56DAY_WARNING", estimated && days <= 56));
  // With a full log the counters are left out, while the utilization set above remains published.
  if (gauge.logFull) return;
  if (gauge.hasPowerOnHours)
    SetAttributeText(drive, "ATTR_NAME_EXINFO_POWER_ON_HOURS", Common::ToString(gauge.powerOnHours));
  if (gauge.hasPowerCycles)
    SetAttributeText(drive, "ATTR_NAME_EXINFO_POWER_CYCLES", Common::ToString(gauge.powerCycles));
}

Core::OperationReturn ReadSSDInfo::Visit(Schema::PhysicalDrive& drive) {
  Common::copy_ptr<_PHYSICAL_DRIVE_STATUS> status;
  const uint16_t number = drive.GetDeviceNumber();
  Core::OperationReturn result =
      IdentifyPhysicalDrive(FindControllingDevice(drive.GetSelf()), drive, number, status);
  if (!result.IsSuccess()) return result;
  PublishWearGauge(drive, WearGaugeFromStatus(*status.Get()));
  return result;
}

Core::OperationReturn ReadSSDInfo::Visit(Schema::NonTessarPhysicalDrive& drive) {
  WearGauge gauge;
  // No command is sent to a drive that is not solid-state, or that has no interface attribute yet;
  // the fresh gauge still replaces earlier wear attributes.
  if (!IsSolidStateInterface(drive)) {
    PublishWearGauge(drive, gauge);
    return Core::OperationReturn();
  }
  // Past the test above only the two solid-state interfaces remain, so whatever is not SATA here
  // is a SAS SSD and is read through SCSI log pages.
  Core::OperationReturn result = IsSataInterface(drive)
                                     ? AtaWearGauge(static_cast<ConcreteSelkDevice&>(drive), gauge)
                                     : ScsiWearGauge(static_cast<ConcreteSCSIDevice&>(drive), gauge);
  // After a failed read the earlier wear attributes stay on the drive, since clearing them is part
  // of publishing.
  if (result.IsSuccess()) PublishWearGauge(drive, gauge);
  return result;
}

}  // namespace Operations
