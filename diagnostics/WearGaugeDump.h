#pragma once

// The SSD wear gauge of a solid-state drive, "MARROW_WEAR_GAUGE": no command,
// one "char []" member per wear attribute the drive carries (written by the
// SSD information read and the drive's status), in a fixed order, with the
// key prefix of a value dropped ("ATTR_VALUE_EXINFO_LOG_FULL_TRUE" shows
// "TRUE"). Without "Supported" = "TRUE" only the status and "Supported"
// are shown. Reads the drive's attributes under its own lock.

#include "common/SharedPtr.h"
#include "core/AttributeComposite.h"
#include "core/Device.h"

namespace Operations {
class ReadDeviceDiagnosticInfo;
}

void DumpMarrowWearGauge(Operations::ReadDeviceDiagnosticInfo& operation, Core::Device* device,
                         Common::shared_ptr<Core::AttributeComposite> parent);
