#pragma once

// One line of the web front end in the engine's log.

#include <string>

#include "common/TraceLog.h"

namespace ZAVOWEBCORE {

// The line up to its first zero byte.
inline void WebLog(const std::string& line) { Common::TraceLine(line.c_str()); }

}  // namespace ZAVOWEBCORE
