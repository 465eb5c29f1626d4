#include "web/ProductVersion.h"

#include <cstdio>

namespace ZAVOWEBCORE {

std::string GetProductVersionString() {
  char text[64];
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", 9, 40, 12, 0);
  return text;
}

}  // namespace ZAVOWEBCORE
