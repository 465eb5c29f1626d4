#pragma once

// Interim: completed by the device-information library access work (the call
// cache and its siblings join this file). Header only: the call is resolved
// against the Selk library that the final program links.

#include "selk/Selk.h"

#include <cstdint>

// Hands its arguments unchanged to SelkSetObjectInfo and answers its status
// (0 success). Caches nothing and keeps no state, whatever the info type.
inline int32_t CacheSetObjectInfo(SELK_HANDLE handle, uint32_t infoType, uint32_t value, void* block,
                                  uint32_t* length)
{
    return static_cast<int32_t>(SelkSetObjectInfo(handle, infoType, value, block, length));
}
