#pragma once

// The firmware versions of a storage enclosure's parts, as its enclosure
// processor reports them, under one "SUBCOMPONENT_VERSIONS" node: one member
// per part kind that has a version, valued "(1) v1, (2) v2, ..." (digits and
// dots only). Nothing is interpreted.

#include "commands/DeviceInterfaces.h"
#include "common/SharedPtr.h"
#include "core/AttributeComposite.h"

namespace Operations {
class ReadDeviceDiagnosticInfo;
}

// From the processor's vendor version buffer: seven part kinds.
void DumpSubcomponentVersions(Operations::ReadDeviceDiagnosticInfo& operation, SCSIDevice* device,
                              Common::shared_ptr<Core::AttributeComposite> parent);

// From the enclosure-services configuration and element descriptor pages:
// the processor's own revision ("SEP") first, then 22 component slots. A
// failed element descriptor read keeps the "SEP" member and adds its status
// node beside the structure.
void DumpEnclosureComponents(Operations::ReadDeviceDiagnosticInfo& operation, SCSIDevice* device,
                             Common::shared_ptr<Core::AttributeComposite> parent);
