#pragma once

// Byte order of controller structures. Controller blocks are little-endian;
// the command wrappers convert a reply to host order after the exchange and a
// block to controller order just before it is sent. On a little-endian host
// every conversion leaves the bytes as they are.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ByteOrder {

// Direction argument of the converters.
constexpr int kToHost = 0;
constexpr int kToController = 1;

inline bool IsLittleEndianHost() {
  const uint32_t one = 1;
  uint8_t first;
  std::memcpy(&first, &one, 1);
  return first == 1;
}

inline uint16_t Swap16(uint16_t v) { return uint16_t((v >> 8) | (v << 8)); }
inline uint32_t Swap32(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}
inline uint64_t Swap64(uint64_t v) {
  return (uint64_t(Swap32(uint32_t(v))) << 32) | Swap32(uint32_t(v >> 32));
}

// Both directions perform the same reversal, and only on a big-endian host.
inline uint16_t Convert16(uint16_t v) { return IsLittleEndianHost() ? v : Swap16(v); }
inline uint32_t Convert32(uint32_t v) { return IsLittleEndianHost() ? v : Swap32(v); }
inline uint64_t Convert64(uint64_t v) { return IsLittleEndianHost() ? v : Swap64(v); }

// Converts in place the integer members of a block at the given offsets
// (each a 16-, 32- or 64-bit member, by the list it is in).
void ConvertMembers(void* block, const size_t* offsets16, size_t count16, const size_t* offsets32,
                    size_t count32, const size_t* offsets64, size_t count64);

// The converters of the controller blocks: (block, direction).
void NoByteOrderChange(void* block, int direction);
void ConvertIdentifyController(void* block, int direction);
// Blocks that are one 16-bit value at offset 0.
void ConvertSingleWord(void* block, int direction);

// Layout of a performance-monitoring sample (opcode 0xA8) as its version
// gives it, returned by ConvertPerformanceSample.
struct PerformanceSampleLayout {
  uint32_t firstStride = 64;
  uint32_t firstConvertedLength = 32;
  uint32_t secondStride = 52;
  uint32_t secondConvertedLength = 0;
  uint32_t firstOffset = 88;
  uint32_t secondOffset = 0;
};

// Converts a sample of blockSize bytes and works out its layout. Records that
// would end past the block are not touched.
PerformanceSampleLayout ConvertPerformanceSample(uint8_t* block, size_t blockSize, bool flag,
                                                 uint16_t firstCount, uint16_t secondCount);

// Little-endian reads of controller fields.
inline uint32_t ReadLittle32(const uint8_t* at) {
  return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}
inline uint16_t ReadLittle16(const uint8_t* at) { return uint16_t(at[0] | at[1] << 8); }

// Big-endian reads and writes of SCSI fields.
inline uint32_t ReadBig32(const uint8_t* at) {
  return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | uint32_t(at[3]);
}
inline uint16_t ReadBig16(const uint8_t* at) { return uint16_t(at[0] << 8 | at[1]); }
inline void WriteBig32(uint8_t* at, uint32_t v) {
  at[0] = uint8_t(v >> 24);
  at[1] = uint8_t(v >> 16);
  at[2] = uint8_t(v >> 8);
  at[3] = uint8_t(v);
}
inline void WriteBig16(uint8_t* at, uint16_t v) {
  at[0] = uint8_t(v >> 8);
  at[1] = uint8_t(v);
}

}  // namespace ByteOrder
