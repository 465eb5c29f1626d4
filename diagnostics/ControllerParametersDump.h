#pragma once

// The interpreting dumper of "CONTROLLER_PARAMETERS": the configuration
// flags, elevator sort, forced transfer mode and width, rebuild and expand
// priorities (both by the configured logical drive count of the identify
// reply), automatic drive slamming, the device path selection method and the
// drive configuration flags. The option-ROM password shows masked.

#include "commands/DeviceInterfaces.h"
#include "common/SharedPtr.h"
#include "core/AttributeComposite.h"

namespace Operations {
class ReadDeviceDiagnosticInfo;
}

void DumpControllerParameters(Operations::ReadDeviceDiagnosticInfo& operation, BMICDevice* device,
                              Common::shared_ptr<Core::AttributeComposite> parent);
