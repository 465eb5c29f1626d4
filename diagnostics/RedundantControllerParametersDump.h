#pragma once

// The interpreting dumper of "REDUNDANT_CONTROLLER_PARAMETERS": the
// redundancy modes supported and running, the controller's status in its
// pair, why redundancy failed, the slot-control flags and, in asymmetrical
// active-active mode, which slot owns and is preferred for each logical
// drive present below the controlling device. Controllers of more than 32
// logical drives get the extended ownership maps as members of their own; a
// map that passes the reply's end is cut there and says so
// ("ATTR_NAME_CUT_AT_BLOCK_END": the positions shown).

#include "commands/DeviceInterfaces.h"
#include "common/SharedPtr.h"
#include "core/AttributeComposite.h"

namespace Operations {
class ReadDeviceDiagnosticInfo;
}

void DumpRedundantControllerParameters(Operations::ReadDeviceDiagnosticInfo& operation, BMICDevice* device,
                                       Common::shared_ptr<Core::AttributeComposite> parent);
