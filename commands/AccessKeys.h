#pragma once

// The access keys as process-wide settings: the probe key and the management
// key of the access-control commands. An administrator sets them in the
// environment (ZAVO_PROBE_KEY, ZAVO_MANAGEMENT_KEY), read at first use; unset,
// malformed or equal to each other, the defaults of AccessKeyDefaults.h hold
// and the trace log says which setting was ignored, never its value. Keys are
// secrets: never log or show them. Not locked: read at first use, set only by
// start-up and tests (the host serialises requests).

#include "common/String.h"

namespace AccessKeys {

Common::string GetProbeKey();
Common::string GetManagementKey();

// Accept exactly 8 upper-case ASCII letters; false (and no change) otherwise.
bool SetProbeKey(const Common::string& key);
bool SetManagementKey(const Common::string& key);

// Back to the configured keys: the environment's settings, read again, else
// the defaults.
void Reset();

}  // namespace AccessKeys
