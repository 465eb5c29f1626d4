#pragma once
// The English name under which the diagnostic report shows a device
// ("Physical Drive (146 GB SAS) 1I:1:3", "Logical Drive 2", "SAS Array A"),
// built from the device's own attributes and, for enclosures, enclosure
// processors and expanders, its parent's type. Sends no command and uses no
// message catalogue. Reads attributes only; takes no lock of its own.

#include "common/SharedPtr.h"
#include "common/String.h"

namespace Core {
class Device;
}

namespace KORVCOMMON {

// The device's report name; the empty text for a null device or a device
// type the report does not name. Never fails.
Common::string GetReportDeviceName(const Common::shared_ptr<Core::Device>& device);

}  // namespace KORVCOMMON
