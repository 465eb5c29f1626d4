#pragma once

// The call cache's information write. Header only, so that the device model
// (which sits below the cache) can reach it without linking the cache: the
// call is resolved against the Selk library that the program links.

#include <cstdint>

#include "tables/Selk.h"

// Hands its arguments unchanged to SelkSetObjectInfo and answers its status
// (0 success). Caches nothing and keeps no state, whatever the info type, so
// a later read of the same object may still be answered from the cache.
inline int32_t CacheSetObjectInfo(SELK_HANDLE handle, uint32_t infoType, uint32_t value, void* block,
                                  uint32_t* length) {
  return static_cast<int32_t>(SelkSetObjectInfo(handle, infoType, value, block, length));
}
