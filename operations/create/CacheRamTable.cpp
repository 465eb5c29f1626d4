/*
 * Decodes a controller's cache RAM report and derives from it the SSD caching size limits of each
 * algorithm type. A load fills the table held by the running engine, and the size functions
 * compute from that table on each call, so they follow whatever was loaded last. The list of
 * offered types is separate state: it has to be built before MaxCacheableVolumeSize, which walks
 * it and answers 0 while it is empty.
 */
#include "operations/create/CacheRamTable.h"

#include <cstring>

#include "commands/CacheCommands.h"
#include "commands/CommandReport.h"
#include "core/DeviceLookup.h"
#include "core/EngineState.h"
#include "core/OperationReturn.h"
#include "schema/ArrayController.h"

namespace {

// What the running engine last read of a controller's cache memory, and
// the algorithms it offers (core/EngineState.h).
struct CacheRam {
  LUCacheRamTable table;
  Common::list<uint32_t> types;
};
const Core::EngineState::PartKind kCacheRam;

CacheRam& Held() { return Core::EngineState::Current().Part<CacheRam>(kCacheRam); }

// Type 2 and every unknown type share slot 1, so the index stays inside the four entries whatever
// a report or caller passes; a later record for the same slot replaces the earlier one.
size_t IndexOf(uint32_t type) {
  switch (type) {
    case 1:
      return 0;
    case 3:
      return 2;
    case 4:
      return 3;
    default:
      return 1;
  }
}

uint64_t Factor(uint8_t bits) {
  if (bits == 64) return 0x00FFFFFFFFFFFFFFull;
  if (bits == 0) return 0;
  // The modulo keeps the shift below 64, from where on it would be undefined; 20 bits give
  // 1048576.
  return uint64_t(1) << (bits % 64);
}

// The factor 2^56 - 1 times 256 lines still fits; times 512 it overflows, and the product is
// pinned to the largest value instead of wrapping round to a small limit.
uint64_t SaturatingProduct(uint64_t a, uint64_t b) {
  uint64_t product = 0;
  return __builtin_mul_overflow(a, b, &product) ? UINT64_MAX : product;
}

}  // namespace

LUCacheRamTable& GetLUCacheRamTable() { return Held().table; }

void LoadLUCacheRamInfo(const uint8_t* report, size_t length) {
  // Bytes 0 to 10 are the fixed part read below; a shorter report leaves the previous table whole.
  if (length < 11) return;
  LUCacheRamTable& table = Held().table;
  // Cleared first, so a type this report leaves out does not keep its old limits.
  for (LUCacheRamEntry& entry : table.entries) entry = LUCacheRamEntry();
  const uint16_t valid = uint16_t(report[0] | report[1] << 8);
  // The valid length counts from byte 2: 9 bytes up to the first record at 11, then 7 per record,
  // so 37 gives 4 records. Below 9 the unsigned subtraction would wrap.
  const size_t count = valid >= 9 ? (valid - 9u) / 7u : 0;
  for (size_t k = 0; k < 4 && k < count; ++k) {
    const size_t at = 11 + 7 * k;
    if (at + 7 > length || report[at] == 0) continue;
    LUCacheRamEntry& entry = table.entries[IndexOf(report[at])];
    entry.bytesPerCacheLine = report[at + 1];
    entry.fixedHeaderSize = uint16_t(report[at + 2] | report[at + 3] << 8);
    entry.dataVolumesPerCacheVolume = report[at + 4];
    entry.maxCacheVolumeSizeBits = report[at + 5];
    entry.maxDataVolumeSizeBits = report[at + 6];
  }
  uint32_t memory = 0;
  for (int i = 3; i >= 0; --i) memory = memory << 8 | report[7 + i];
  table.memoryAvailable = memory;
}

void ReadLUCacheRamInfo(Common::shared_ptr<Core::Device> controller) {
  const Common::shared_ptr<Core::Device> found = FindArrayController(controller);
  Schema::ArrayController* arrayController = dynamic_cast<Schema::ArrayController*>(found.Get());
  if (arrayController == nullptr) return;
  SenseControllerCacheRamInfo sense(0);
  Core::OperationReturn result;
  if (!PerformBmicCommandAndReport(sense, *arrayController, result)) return;
  LoadLUCacheRamInfo(sense.GetData(), sense.GetDataSize());
}

void BuildCachingAlgorithmTypeList() {
  Common::list<uint32_t>& types = Held().types;
  // Starting from an empty list keeps repeated calls from adding the types twice.
  types = Common::list<uint32_t>();
  types.PushBack(1);
  if (GetCapabilityMaskQuenbyDebug()) {
    types.PushBack(4);
    types.PushBack(2);
    types.PushBack(3);
  }
}

const Common::list<uint32_t>& CachingAlgorithmTypes() { return Held().types; }

uint16_t MaxCacheLineSize(uint32_t type) {
  const LUCacheRamEntry& entry = Held().table.entries[IndexOf(type)];
  if (entry.bytesPerCacheLine == 0) return 0;
  // Computed in 64 bits and capped before it is narrowed; no memory beyond
  // the fixed header means no cache line.
  const uint64_t memory = Held().table.memoryAvailable;
  if (memory <= entry.fixedHeaderSize) return 0;
  const uint64_t lines = (memory - entry.fixedHeaderSize) / entry.bytesPerCacheLine;
  return uint16_t(lines > 512 ? 512 : lines);
}

uint64_t MaxDataVolumeSizeFactor(uint32_t type) {
  return Factor(Held().table.entries[IndexOf(type)].maxDataVolumeSizeBits);
}

uint64_t MaxCacheVolumeSizeFactor(uint32_t type) {
  return Factor(Held().table.entries[IndexOf(type)].maxCacheVolumeSizeBits);
}

uint64_t MaxDataVolumeSize(uint32_t type) {
  return SaturatingProduct(MaxDataVolumeSizeFactor(type), MaxCacheLineSize(type));
}

uint64_t MaxCacheVolumeSize(uint32_t type) {
  return SaturatingProduct(MaxCacheVolumeSizeFactor(type), MaxCacheLineSize(type));
}

uint64_t MinCacheableVolumeSize() { return 0x200000; }

uint64_t MaxCacheableVolumeSize() {
  uint64_t largest = 0;
  const Common::list<uint32_t>& types = Held().types;
  for (Common::list<uint32_t>::const_iterator it = types.Begin(); it != types.End(); ++it) {
    if (MaxCacheLineSize(*it) < 64) continue;
    const uint64_t size = MaxDataVolumeSize(*it);
    if (size > largest) largest = size;
  }
  return largest;
}
