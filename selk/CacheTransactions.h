#pragma once

// Transactions over the call cache and the commit of staged controller
// writes. A transaction level saves a deep copy of the six maps of a handle
// and of each descendant whose device cache is on; a rollback restores and
// drops the newest level. Results are in the library's status space:
// 0 success; 0x80000004 not possible in the current mode; 0x80000005 null
// argument; 0x80000008 handle without cache state; 0x8000000E device cache
// off (begin) or no level to roll back.
//
// Not locked: one thread at a time, like the rest of the cache.

#include <cstdint>

#include "tables/Selk.h"

constexpr uint32_t kCacheNullArgument = 0x80000005u;
constexpr uint32_t kCacheNoState = 0x80000008u;
constexpr uint32_t kCacheDeviceCacheOff = 0x8000000Eu;

uint32_t BeginCacheTransaction(SELK_HANDLE handle);
uint32_t RollbackCacheTransaction(SELK_HANDLE handle);
uint32_t GetCacheTransactionDepth(SELK_HANDLE handle, uint32_t* depth);
// *staged = 1 when the handle's information-write, controller-write or SCSI
// write map holds an entry, else 0; left unwritten on failure (0x80000004
// while the virtual state is off).
uint32_t HasStagedWrites(SELK_HANDLE handle, uint16_t* staged);
// Sends the handle's staged controller writes straight to the library in
// ascending key order (drive, block, opcode), each with its own direction
// (2 with data, 3 without), stopping at the first failed call; then clears
// the handle's caches recursively and drops the sent writes from every saved
// level. Returns 0 or the first failed call's status.
uint32_t CommitVirtualState(SELK_HANDLE handle);
