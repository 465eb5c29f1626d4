#pragma once

// The engine's option flags and its product version. The exports set the
// flags (EnableOption, DisableOption); the presenters and the request
// handlers read them. Flags 0 to 5 exist: 0 remote use allowed (starts set),
// 1 a host flag, 2 offline mode, 3 show reboot, 4 log streams registered,
// 5 this process holds the controller claim (these start clear). Read and
// written under the engine lock.

#include <cstdint>

#include "common/String.h"

namespace Core {

inline constexpr int32_t kOptionRemoteUse = 0;
inline constexpr int32_t kOptionOffline = 2;

// The flag of the option; false for a number outside 0 to 5.
bool IsOptionSet(int32_t option);
// Sets or clears the flag; a number outside 0 to 5 changes nothing. A flag
// that changes moves the state generation (core/PassMemo.h).
void SetOption(int32_t option, bool set);

// "9.40.12.0".
Common::string GetProductVersionString();

}  // namespace Core
