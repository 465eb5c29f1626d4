#pragma once

// The SSD caching size limits per caching algorithm (type 1 hashing, 2
// one-line, 3 regional, 4 simple), as the controller's cache RAM report gives
// them. One table of the running engine (core/EngineState.h), zero at its
// start and unlocked: the host serialises requests. Sizes are 512-byte
// blocks.

#include <cstdint>

#include "common/List.h"
#include "common/SharedPtr.h"
#include "core/Device.h"

struct LUCacheRamEntry {
  uint16_t fixedHeaderSize = 0;  // bytes
  uint8_t bytesPerCacheLine = 0;
  uint8_t dataVolumesPerCacheVolume = 0;
  uint8_t maxDataVolumeSizeBits = 0;
  uint8_t maxCacheVolumeSizeBits = 0;
};

struct LUCacheRamTable {
  LUCacheRamEntry entries[4];    // type 1, 2 (and unknown types), 3, 4
  uint32_t memoryAvailable = 0;  // bytes
};

// The table as last read.
LUCacheRamTable& GetLUCacheRamTable();

// Senses the cache RAM report of the controller's array controller and
// refills the table; a failed sense (or no array controller) leaves it as it
// was and reports nothing.
void ReadLUCacheRamInfo(Common::shared_ptr<Core::Device> controller);

// Fills the table from one report of `length` bytes; entries past the
// report's valid length stay zero.
void LoadLUCacheRamInfo(const uint8_t* report, size_t length);

// The offered algorithm types: 1, then 4, 2 and 3 while the Quenby-debug
// capability-mask switch is on.
void BuildCachingAlgorithmTypeList();
const Common::list<uint32_t>& CachingAlgorithmTypes();

// Cache lines the available memory holds for the type, at most 512; 0 when
// the type has no line size.
uint16_t MaxCacheLineSize(uint32_t type);
// 2^bits of the type's size field; 64 bits give 2^56 - 1, 0 bits give 0.
uint64_t MaxDataVolumeSizeFactor(uint32_t type);
uint64_t MaxCacheVolumeSizeFactor(uint32_t type);
uint64_t MaxDataVolumeSize(uint32_t type);
uint64_t MaxCacheVolumeSize(uint32_t type);
// 0x200000 blocks.
uint64_t MinCacheableVolumeSize();
// The largest MaxDataVolumeSize among the offered types whose line size is at
// least 64; 0 when none.
uint64_t MaxCacheableVolumeSize();
