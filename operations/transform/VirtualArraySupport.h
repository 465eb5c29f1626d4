#pragma once

// Small rules the virtual array model and its planning share.

#include <cstdint>

#include "common/String.h"

// RAID 50 and 60 stripe parity across several groups.
inline bool IsGroupedParity(const Common::string& raid) {
  return raid == "ATTR_VALUE_RAID_50" || raid == "ATTR_VALUE_RAID_60";
}

// Rounds the position up to a multiple of the unit (a unit of 0 counts as 1).
inline void RaiseToMultiple(uint64_t& position, uint32_t unit) {
  if (unit == 0) unit = 1;
  const uint64_t rest = position % unit;
  if (rest != 0) position += unit - rest;
}
