#pragma once
// The engine's six process-wide options (numbers 0 to 5), as the exports set
// them: 0 remote use allowed (initially set), 1 a host flag, 2 offline mode,
// 3 show reboot, 4 an output stream registered, 5 this process holds the
// controller claim. Read and written under the engine lock.

#include <cstdint>

namespace ZAVOWEBCORE {

inline constexpr uint32_t kOptionRemoteUse = 0;
inline constexpr uint32_t kOptionHostFlag = 1;
inline constexpr uint32_t kOptionOffline = 2;
inline constexpr uint32_t kOptionShowReboot = 3;
inline constexpr uint32_t kOptionOutputStream = 4;
inline constexpr uint32_t kOptionOwnsControllers = 5;

// False for numbers above 5.
bool IsOptionSet(uint32_t option);
// Numbers above 5 are ignored.
void SetOption(uint32_t option, bool value);

}  // namespace ZAVOWEBCORE
