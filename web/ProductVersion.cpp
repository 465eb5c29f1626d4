/*
 * Hands the core's product version out as a std::string.
 */
#include "web/ProductVersion.h"

#include "core/EngineOptions.h"

namespace ZAVOWEBCORE {

std::string GetProductVersionString() { return Core::GetProductVersionString().CStr(); }

}  // namespace ZAVOWEBCORE
