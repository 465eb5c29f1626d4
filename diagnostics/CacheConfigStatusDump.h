#pragma once

// The interpreting dumper of "CACHE_CONFIG_STATUS" (the array accelerator):
// the logical drives whose cache is disabled, the cache sizes, the board's
// state, the cache flags with the reason a disabled cache gives, the memory
// sizes and the NVRAM load status. Controllers of more than 32 logical
// drives get the extended cache-disabled map as a member of its own
// ("bExtendedCacheDisabledMap"); a map that passes the reply's end is cut
// there and says so ("ATTR_NAME_CUT_AT_BLOCK_END": the positions shown).
// Only logical drives present below the controlling device get a position.

#include "commands/DeviceInterfaces.h"
#include "common/SharedPtr.h"
#include "core/AttributeComposite.h"

namespace Operations {
class ReadDeviceDiagnosticInfo;
}

void DumpCacheConfigStatus(Operations::ReadDeviceDiagnosticInfo& operation, BMICDevice* device,
                           Common::shared_ptr<Core::AttributeComposite> parent);
