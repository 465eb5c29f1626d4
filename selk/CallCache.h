#pragma once

// The call cache: the wrappers that stand in for the Selk library's open,
// enumerate and information-read calls. With the cache module on, records
// read under an enumerated handle are kept per handle and answered from
// memory until the handle's caches are cleared. Every status is the
// library's, unchanged (0 success); a failed call records nothing.
//
// Not locked: state of the running engine (core/EngineState.h) that one
// thread at a time (the engine lock's holder) may enter.

#include <cstdint>

#include "tables/Selk.h"

// Opens a root. With the cache module on, a root kind carrying the refresh
// bit passes the bit to the library only at its first open since the last
// clear; kind-2 roots opened so are remembered (their first enumerated child
// switches the library's bus rescans off).
uint32_t CacheOpenObject(SELK_HANDLE parent, uint32_t kind, SELK_HANDLE* handle, uint64_t reserved,
                         void* reserved2);

// Enumerates a child. With the cache module on, a successful call records the
// child under its parent (index 0 restarts the parent's list of that kind)
// and gives the child a cache state at its first enumeration.
uint32_t CacheEnumObject(SELK_HANDLE parent, uint32_t kind, uint32_t index, SELK_HANDLE* child,
                         void* reserved1, void* reserved2);

// Reads a record. Answered from the cache when the handle's device cache is
// on and a record of the class and of exactly *length bytes is kept; *length
// is then left as it was.
uint32_t CacheGetObjectInfo(SELK_HANDLE handle, uint32_t infoClass, uint32_t reserved, void* buffer,
                            uint32_t* length);

// A number that changes whenever a reply kept for the handle may be dropped
// or answered otherwise, or a device may have changed: the handle's caches
// cleared, reset or switched; one of its kept replies merged, or replaced by
// one that answers otherwise (other data where both hold some, another
// status or extra parameter); any write or request not known as a read, a
// drop of every cache, a transaction level taken or restored, a switch of
// the module. Reads answered from the cache, newly kept or not kept at all,
// and changes of other handles' kept replies leave it. So what a caller
// works out from replies kept for the handle (CacheKeepsReplies) holds while
// the number stays.
uint64_t CacheReplyEpoch(SELK_HANDLE handle);
// Whether reads of the handle are kept: the cache module and the handle's
// device cache are on.
bool CacheKeepsReplies(SELK_HANDLE handle);

// Writes a block. Hands its arguments unchanged to the library's information
// write and answers its status (0 success). Caches nothing and keeps no
// state, whatever the info type, so a later read of the same object may
// still be answered from the cache.
int32_t CacheSetObjectInfo(SELK_HANDLE handle, uint32_t infoType, uint32_t value, void* block,
                           uint32_t* length);
