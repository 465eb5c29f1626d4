#pragma once

// The selective-storage-presentation access list of a controller or storage
// system as "SSP2_ACLENTRIES": per entry the identifier type, the
// initiator's identifier, whether it is granted every logical drive, and the
// logical drives it may see. A controller that accepts the probe key does
// not enforce its list: then nothing is added. Otherwise the list is read
// under the management key, then with the empty key. Keys are never shown.

#include "commands/DeviceInterfaces.h"
#include "common/SharedPtr.h"
#include "core/AttributeComposite.h"

namespace Operations {
class ReadDeviceDiagnosticInfo;
}

void DumpAccessControlList(Operations::ReadDeviceDiagnosticInfo& operation, SCSIDevice* device,
                           Common::shared_ptr<Core::AttributeComposite> parent);
