#pragma once

// Common::string shares long texts through a plain count, so a text that
// crosses threads or leaves the engine is copied into storage of its own.

#include <string>

#include "common/String.h"

namespace KORVCOMMON {

inline std::string ToStd(const Common::string& text) { return std::string(text.CStr(), text.Length()); }

}  // namespace KORVCOMMON
