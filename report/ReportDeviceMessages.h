#pragma once
// The short English messages of the diagnostic report that name a device's
// faults and conditions (cache, redundancy, controller, NVRAM, enclosure,
// array, logical- and physical-drive states, SSD wear, authentication),
// derived from the device's attributes alone. No command is sent and no
// lock is taken; callers hold the engine lock as the report does around each
// device.

#include "common/Convert.h"
#include "common/Map.h"
#include "common/SharedPtr.h"
#include "common/String.h"
#include "core/Device.h"

namespace KORVCOMMON {

// The three severities of a report message; the writers pick icons by them.
inline constexpr char kReportSeverityCritical[] = "Critical";
inline constexpr char kReportSeverityWarning[] = "Warning";
inline constexpr char kReportSeverityInfo[] = "Info";

// Message text to severity, in byte order of the text; each text once.
typedef Common::map<Common::string, Common::string> ReportMessageMap;

// Adds the device's messages to `messages` (the caller passes it empty; the
// builder only adds). Critical texts are written first, then Warning, then
// Info, so a text added under two severities keeps the later one. A device
// of a type without rules (a storage system, an expander, ...) adds nothing.
void CollectDeviceMessages(Common::shared_ptr<Core::Device> device, ReportMessageMap& messages);

// Four upper-case hexadecimal digits, most significant first, on any host:
// 4660 gives "1234", 10 gives "000A".
using Common::UpperHexText;

}  // namespace KORVCOMMON
