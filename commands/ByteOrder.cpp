/*
 * Reverses integers of controller blocks in place between little-endian and host order. Blocks of
 * fixed shape go through ConvertMembers with lists of offsets. A performance sample grows with its
 * version, so its leading words are converted first, and the version among them decides which
 * further words and record sizes apply. On a little-endian host no byte changes, but the sample's
 * layout is still worked out. The reversal is its own inverse, so the converters ignore their
 * direction argument.
 */
#include "commands/ByteOrder.h"

#include <cstddef>
#include <iterator>

#include "commands/ControllerStructures.h"

namespace ByteOrder {

namespace {

template <class T, T (*Swap)(T)>
void ConvertAt(uint8_t* bytes, size_t offset) {
  T value;
  // Copying through a local value keeps the access valid when the offset is not aligned for T.
  std::memcpy(&value, bytes + offset, sizeof(T));
  value = Swap(value);
  std::memcpy(bytes + offset, &value, sizeof(T));
}

uint16_t C16(uint16_t v) { return Convert16(v); }
uint32_t C32(uint32_t v) { return Convert32(v); }
uint64_t C64(uint64_t v) { return Convert64(v); }

}  // namespace

void ConvertMembers(void* block, const size_t* offsets16, size_t count16, const size_t* offsets32,
                    size_t count32, const size_t* offsets64, size_t count64) {
  if (IsLittleEndianHost()) return;
  uint8_t* bytes = static_cast<uint8_t*>(block);
  for (size_t i = 0; i < count16; ++i) ConvertAt<uint16_t, C16>(bytes, offsets16[i]);
  for (size_t i = 0; i < count32; ++i) ConvertAt<uint32_t, C32>(bytes, offsets32[i]);
  for (size_t i = 0; i < count64; ++i) ConvertAt<uint64_t, C64>(bytes, offsets64[i]);
}

// The command templates call Trait::Convert without a test, so a block that needs no reversal
// still needs a converter.
void NoByteOrderChange(void*, int) {}

void ConvertIdentifyController(void* block, int) {
  typedef _IDENTIFY_CONTROLLER S;
  static const size_t k16[] = {offsetof(S, wTaskFlags),
                               offsetof(S, wTotalAvailableMemorySize),
                               offsetof(S, wMaximumPhysicalDrivesPerLogicalUnit),
                               offsetof(S, wHostInitializationCode),
                               offsetof(S, wKrilImageSize),
                               offsetof(S, wOptionRomFWBuild)};
  static const size_t k32[] = {offsetof(S, dwConfigurationSignature),
                               offsetof(S, dwDrivePresentMap),
                               offsetof(S, dwExternalDriveMap),
                               offsetof(S, dwBoardID),
                               offsetof(S, dwNonDiskMap),
                               offsetof(S, dwMaximumBlocks),
                               offsetof(S, dwControllerClock)};
  // The null list is never read, because its count is 0.
  ConvertMembers(block, k16, std::size(k16), k32, std::size(k32), nullptr, 0);
}

void ConvertSingleWord(void* block, int) {
  static const size_t k16[] = {0};
  ConvertMembers(block, k16, 1, nullptr, 0, nullptr, 0);
}

PerformanceSampleLayout ConvertPerformanceSample(uint8_t* block, size_t blockSize, bool flag,
                                                 uint16_t firstCount, uint16_t secondCount) {
  PerformanceSampleLayout layout;
  // The bound is checked for each word: in a block of 90 bytes the word at 84 is converted and the
  // one at 88 is left alone.
  auto word32 = [&](size_t offset) {
    if (offset + 4 <= blockSize) ConvertAt<uint32_t, C32>(block, offset);
  };
  auto word16 = [&](size_t offset) {
    if (offset + 2 <= blockSize) ConvertAt<uint16_t, C16>(block, offset);
  };
  auto read32 = [&](size_t offset) -> uint32_t {
    return offset + 4 <= blockSize ? ReadLittle32(block + offset) : 0;
  };
  for (size_t offset = 0; offset <= 24; offset += 4) word32(offset);
  // The version is already in host order here, while ReadLittle32 expects little-endian bytes, so
  // a big-endian host must swap once more. Version 105 is then stored as 00 00 00 69, reads as
  // 0x69000000 and swaps to 0x69. A block too short to hold it gives version 0.
  const uint32_t version = IsLittleEndianHost() ? read32(4) : Swap32(read32(4));
  const bool flagged = flag && version > 104;
  // The version tests add up and later ones override earlier ones, so their order matters. Version
  // 108 ends with a first stride of 96 and converted lengths of 84 and 24.
  if (version > 100) {
    word32(28);
    word32(32);
    layout.firstConvertedLength = 56;
    layout.secondConvertedLength = 12;
  }
  if (version > 101)
    for (size_t offset = 36; offset <= 68; offset += 4) word32(offset);
  if (version > 102) word32(72);
  if (version > 103) layout.secondConvertedLength = 20;
  if (version > 104) {
    word16(76);
    word16(78);
    if (flag) {
      word32(80);
      word32(84);
      layout.firstOffset = IsLittleEndianHost() ? read32(80) : Swap32(read32(80));
    }
  }
  if (version > 105) word32(88);
  if (version > 106) {
    layout.firstConvertedLength = 64;
    layout.secondConvertedLength = 24;
  }
  if (version > 107) {
    layout.firstStride = 96;
    layout.firstConvertedLength = 84;
  }
  if (version > 108) layout.secondConvertedLength = 28;
  if (version > 109) {
    word32(92);
    word32(96);
    word16(100);
    word16(102);
    layout.firstStride = 320;
    layout.firstConvertedLength = 320;
  }
  // Without offsets of its own, the second table follows the first directly: 4 records at version
  // 108 give 4 * 96 + 88 = 472.
  layout.secondOffset = flagged ? (IsLittleEndianHost() ? read32(84) : Swap32(read32(84)))
                                : uint32_t(firstCount) * layout.firstStride + layout.firstOffset;
  if (!IsLittleEndianHost()) {
    for (uint32_t r = 0; r < firstCount; ++r) {
      const size_t base = size_t(layout.firstOffset) + size_t(r) * layout.firstStride;
      const uint32_t length = layout.firstConvertedLength;
      for (uint32_t k = 0; k < 80; ++k) {
        // Words 0 to 21 are converted one by one as the length reaches them, so a length of 84
        // covers words 0 to 20. Later words go in whole groups, and words 22 and 23 are left as
        // they are at every length.
        bool convert = (k <= 21 && length > 4 * k) || (k >= 24 && k <= 35 && length > 96) ||
                       (k >= 36 && k <= 47 && length > 144) || (k >= 48 && k <= 63 && length > 192) ||
                       (k >= 64 && length > 256);
        if (convert) word32(base + 4 * k);
      }
    }
    for (uint32_t r = 0; r < secondCount; ++r) {
      const size_t base = size_t(layout.secondOffset) + size_t(r) * layout.secondStride;
      // A converted length of 20 covers words 0 to 4; the rest of the 52-byte stride is untouched.
      for (uint32_t k = 0; k <= 6; ++k)
        if (layout.secondConvertedLength > 4 * k) word32(base + 4 * k);
    }
  }
  return layout;
}

}  // namespace ByteOrder
