#pragma once

// The only way to read and change the call cache's switches from outside the
// cache. Each byte of a record is 0 to query (the current value is written
// back: 1 off, 2 on), 1 to set off, 2 to set on; other values as noted.
// Not locked, like the rest of the cache.

#include <cstdint>

#include "tables/Selk.h"

struct CacheModuleSwitches {
  uint8_t cacheModule;
  uint8_t virtualState;
  uint8_t deviceCacheDefault;
  uint8_t inheritFromParent;
};

struct DeviceCacheSwitches {
  SELK_HANDLE handle;
  // 0 query, 2 on, anything else off. Any set marks the setting the
  // handle's own (no longer inherited).
  uint8_t deviceCache;
  // 0 query (2 inherited, 1 own); other values are ignored.
  uint8_t inherited;
  // 0 query (2 when any map of the handle holds an entry, else 1); 3 clear
  // the handle's maps; 4 clear them and those of its inheriting children.
  // 3 and 4 act only while the device cache is on.
  uint8_t contents;
};

// Bytes handled in order. Setting the module (also off when already off)
// follows the module rules: the tables are dropped only when the value
// changes; off resets the other switches and allows bus rescans again.
// The other switches go on only with 2 while the module is on.
// 0, or 0x80000005 for a null record.
uint32_t SetCacheModuleSwitches(CacheModuleSwitches* switches);

// 0; 0x80000005 for a null record; 0x80000008 when the handle has no cache
// state.
uint32_t SetDeviceCacheSwitches(DeviceCacheSwitches* switches);
