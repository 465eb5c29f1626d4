#pragma once

// The access keys as process-wide settings, starting at their defaults
// (AccessKeyDefaults.h). Keys are secrets: never log or show them. Not
// locked: set at start-up, read afterwards (the host serialises requests).

#include "common/String.h"

namespace AccessKeys {

Common::string GetProbeKey();
Common::string GetManagementKey();

// Accept exactly 8 upper-case ASCII letters; false (and no change) otherwise.
bool SetProbeKey(const Common::string& key);
bool SetManagementKey(const Common::string& key);

// Back to the defaults.
void Reset();

}  // namespace AccessKeys
