#pragma once

#include <string>

namespace ZAVOWEBCORE {

// "9.40.12.0".
std::string GetProductVersionString();

}  // namespace ZAVOWEBCORE
