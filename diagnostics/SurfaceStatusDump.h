#pragma once

// The interpreting dumper of "SURFACE_STATUS" (background surface analysis):
// no meanings, but every per-drive and per-logical-drive entry whose drive is
// present below the controlling device is tied to it by an index node, the
// current volume to its logical drive on controllers of the extended drive
// map, and controllers of more than 32 logical (128 physical) drives get
// their extended arrays as members of their own. An array that passes the
// reply's end is cut after its last whole entry and says so
// ("ATTR_NAME_CUT_AT_BLOCK_END": the entries shown).

#include "commands/DeviceInterfaces.h"
#include "common/SharedPtr.h"
#include "core/AttributeComposite.h"

namespace Operations {
class ReadDeviceDiagnosticInfo;
}

void DumpSurfaceStatus(Operations::ReadDeviceDiagnosticInfo& operation, BMICDevice* device,
                       Common::shared_ptr<Core::AttributeComposite> parent);
