#pragma once

// The host-mode information of a controller or storage system that offers
// host modes: the hosts connected to it ("HOST_MODE_ATTRIBUTES": mode number,
// status, port name, alias, LUN offset per host) and the host modes it
// offers ("HOST_MODE_ELEMENTS": number and name). Both are read under the
// management key, then with the empty key; the key is never shown. No
// meanings are attached.

#include "commands/DeviceInterfaces.h"
#include "common/SharedPtr.h"
#include "core/AttributeComposite.h"

namespace Operations {
class ReadDeviceDiagnosticInfo;
}

// Hosts whose port name is all zeros are left out.
void DumpHostModeAttributes(Operations::ReadDeviceDiagnosticInfo& operation, SCSIDevice* device,
                            Common::shared_ptr<Core::AttributeComposite> parent);

// In ascending host-mode number.
void DumpHostModeElements(Operations::ReadDeviceDiagnosticInfo& operation, SCSIDevice* device,
                          Common::shared_ptr<Core::AttributeComposite> parent);
