#pragma once

// The control entry of every transport device. With the cache module on,
// controller requests (0x8001) and SCSI requests (0x8002) to a handle whose
// device cache is on are answered from cached replies where they can be; a
// write clears the caches of the handle's cache owner and is sent, or, while
// the virtual state is on, is staged and simulated in the cached replies.
// Results: the library's status unchanged (0 success), or 0x80000004 for a
// controller write that the virtual state can neither simulate nor let pass.
// A cached or simulated answer looks to the caller exactly like the library's.
//
// Not locked: one thread at a time (the engine lock serialises callers).

#include <cstdint>

#include "tables/Selk.h"

// Cache-control flags; never reach the library.
constexpr uint32_t kCacheBypass = 1;
constexpr uint32_t kCacheNoStore = 2;
constexpr uint32_t kCacheMerge = 4;

// The status of a request that the current mode does not allow.
constexpr uint32_t kCacheNotPossible = 0x80000004u;

// length points at the block's size (56 for the controller and SCSI blocks).
uint32_t CacheControlObject(SELK_HANDLE handle, uint32_t code, uint32_t direction, uint32_t flags,
                            void* block, uint32_t* length, void* reserved1, uint32_t reserved2);

uint32_t CacheControlBmic(SELK_HANDLE handle, uint32_t direction, uint32_t flags, SelkBmicBlock* block,
                          uint32_t* length, void* reserved1, uint32_t reserved2);
uint32_t CacheControlScsi(SELK_HANDLE handle, uint32_t direction, uint32_t flags, SelkScsiBlock* block,
                          uint32_t* length, void* reserved1, uint32_t reserved2);
