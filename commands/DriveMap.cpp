/*
 * Keeps a set of drives as bits in an owned byte buffer and moves it to and from controller
 * structures. Loading and storing both go through Locate, so copying starts only once the whole
 * span is known to fit. Counting, scanning and combining take eight bytes per step and finish the
 * tail bytewise; words are read with memcpy because a byte buffer promises no 64-bit alignment.
 * The sizing constructors set the byte count and then allocate, and later access relies on buffer
 * and count agreeing.
 */
#include "commands/DriveMap.h"

#include <bit>
#include <cstring>

namespace {

// The empty parentheses zero the array. A count of 0 gives a null buffer, which is why the memset
// and memcpy calls below test the byte count first.
Common::copy_ptr<unsigned char> ZeroedBytes(size_t count) {
  return Common::copy_ptr<unsigned char>(count != 0 ? new unsigned char[count]() : nullptr, count);
}

// Drive 10 is bit 2 of byte 1, so the mask is 4.
uint8_t BitOf(size_t n) { return static_cast<uint8_t>(1u << (n % 8)); }

}  // namespace

DriveMap::DriveMap() : m_bits(nullptr, 0), m_offset(0), m_byteCount(0), m_integer(true), m_width(0) {}

DriveMap::DriveMap(const DriveMap& other)
    : m_bits(other.m_bits),
      m_offset(other.m_offset),
      m_byteCount(other.m_byteCount),
      m_integer(other.m_integer),
      m_width(other.m_width) {}

DriveMap& DriveMap::operator=(const DriveMap& other) {
  if (this != &other) {
    m_bits = other.m_bits;
    m_offset = other.m_offset;
    m_byteCount = other.m_byteCount;
    m_integer = other.m_integer;
    m_width = other.m_width;
  }
  return *this;
}

DriveMap::~DriveMap() {}

size_t DriveMap::BitCount() const { return m_byteCount * 8; }

void DriveMap::Set(size_t n, bool value) {
  if (n >= m_byteCount * 8) {
    return;
  }
  if (value) {
    m_bits.Get()[n / 8] |= BitOf(n);
  } else {
    m_bits.Get()[n / 8] &= static_cast<uint8_t>(~BitOf(n));
  }
}

void DriveMap::ClearDrive(size_t n) { Set(n, false); }

// Maps of large controllers are 128 bytes and more and are counted and
// combined on every pass: eight bytes at a time.
size_t DriveMap::NextSet(size_t from) const {
  const size_t end = m_byteCount * 8;
  if (from >= end) return end;
  const uint8_t* bytes = m_bits.Get();
  size_t i = from / 8;
  // The rest of the first byte.
  const unsigned first = static_cast<unsigned>(bytes[i]) >> (from % 8);
  // The shift drops drives below from. With from 10 and byte 1 equal to 0x28 (drives 11 and 13),
  // the shift by 2 leaves 0x0A, whose lowest set bit is 1, giving 10 + 1 = 11.
  if (first != 0) return from + static_cast<size_t>(std::countr_zero(first));
  for (++i; i + 8 <= m_byteCount; i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    if (word != 0) {
      // Bytes in ascending order whatever the host's byte order.
      for (size_t b = 0; b < 8; ++b) {
        if (bytes[i + b] != 0)
          return (i + b) * 8 + static_cast<size_t>(std::countr_zero(unsigned(bytes[i + b])));
      }
    }
  }
  // Fewer than eight bytes remain here; a 4-byte logical drive map is scanned without ever
  // entering the word loop.
  for (; i < m_byteCount; ++i) {
    if (bytes[i] != 0) return i * 8 + static_cast<size_t>(std::countr_zero(unsigned(bytes[i])));
  }
  return end;
}

size_t DriveMap::Count() const {
  const uint8_t* bytes = m_bits.Get();
  size_t count = 0;
  size_t i = 0;
  for (; i + 8 <= m_byteCount; i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    count += static_cast<size_t>(std::popcount(word));
  }
  for (; i < m_byteCount; ++i) count += static_cast<size_t>(std::popcount(static_cast<unsigned>(bytes[i])));
  return count;
}

void DriveMap::ClearAll() {
  if (m_byteCount != 0) std::memset(m_bits.Get(), 0, m_byteCount);
}

// A clear 16-byte map for a controller of 100 drives counts 128 afterwards, so callers must still
// limit drive numbers to the real maximum.
void DriveMap::Invert() {
  for (size_t i = 0; i < m_byteCount; ++i) {
    m_bits.Get()[i] = static_cast<uint8_t>(~m_bits.Get()[i]);
  }
}

namespace {

// Tail bytes are widened to 64 bits, combined and cut back to 8, so combine must be purely
// bitwise, with no bit affecting its neighbours. That also makes the host's byte order irrelevant.
template <class Combine>
void CombineBytes(uint8_t* into, const uint8_t* from, size_t count, Combine combine) {
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    uint64_t a, b;
    std::memcpy(&a, into + i, 8);
    std::memcpy(&b, from + i, 8);
    a = combine(a, b);
    std::memcpy(into + i, &a, 8);
  }
  for (; i < count; ++i) into[i] = static_cast<uint8_t>(combine(into[i], from[i]));
}

}  // namespace

bool DriveMap::Intersects(const DriveMap& other) const {
  const size_t shared = m_byteCount < other.m_byteCount ? m_byteCount : other.m_byteCount;
  const uint8_t* a = m_bits.Get();
  const uint8_t* b = other.m_bits.Get();
  size_t i = 0;
  for (; i + 8 <= shared; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if ((x & y) != 0) return true;
  }
  for (; i < shared; ++i) {
    if ((a[i] & b[i]) != 0) return true;
  }
  return false;
}

DriveMap& DriveMap::operator&=(const DriveMap& other) {
  const size_t shared = m_byteCount < other.m_byteCount ? m_byteCount : other.m_byteCount;
  CombineBytes(m_bits.Get(), other.m_bits.Get(), shared, [](uint64_t a, uint64_t b) { return a & b; });
  return *this;
}

DriveMap& DriveMap::operator|=(const DriveMap& other) {
  const size_t shared = m_byteCount < other.m_byteCount ? m_byteCount : other.m_byteCount;
  CombineBytes(m_bits.Get(), other.m_bits.Get(), shared, [](uint64_t a, uint64_t b) { return a | b; });
  return *this;
}

// Maps holding the same drives still differ when their byte counts do.
bool DriveMap::operator==(const DriveMap& other) const {
  if (m_byteCount != other.m_byteCount) {
    return false;
  }
  return m_byteCount == 0 || std::memcmp(m_bits.Get(), other.m_bits.Get(), m_byteCount) == 0;
}

// The byte count must be set before this call; earlier bits are dropped.
void DriveMap::Allocate() { m_bits = ZeroedBytes(m_byteCount); }

uint8_t* DriveMap::Locate(uint8_t* structure, size_t length) const {
  if (structure == nullptr) {
    return nullptr;
  }
  size_t place = m_offset;
  if (m_width != 0) {
    // Comparing with the remaining length instead of adding offset and width keeps a huge value
    // from wrapping around and passing the test.
    if (m_offset > length || m_width > length - m_offset) {
      return nullptr;
    }
    place = 0;
    for (size_t i = m_width; i > 0; --i) {
      // Starts at the highest byte, so the lowest ends up last: a 2-byte field holding 34 12 (hex)
      // gives 0x12, then 0x1234 = 4660.
      place = (place << 8) | structure[m_offset + i - 1];
    }
  }
  if (place > length || m_byteCount > length - place) {
    return nullptr;
  }
  return structure + place;
}

bool DriveMap::LoadBytes(const uint8_t* structure, size_t length) {
  // Locate only reads through the pointer.
  const uint8_t* place = Locate(const_cast<uint8_t*>(structure), length);
  if (place == nullptr) {
    return false;
  }
  if (m_byteCount != 0) std::memcpy(m_bits.Get(), place, m_byteCount);
  return true;
}

bool DriveMap::StoreBytes(uint8_t* structure, size_t length) const {
  uint8_t* place = Locate(structure, length);
  if (place == nullptr) {
    return false;
  }
  if (m_byteCount != 0) std::memcpy(place, m_bits.Get(), m_byteCount);
  return true;
}

// The base constructor has already set offset and width to 0, so a load takes the map from the
// start of a block. A maximum of 100 gives 16 bytes, 200 gives 207 / 8 = 25.
PhysicalDriveMap::PhysicalDriveMap(BMICDevice& controller) {
  const size_t maximum = controller.GetMaxPhysicalDrives();
  m_byteCount = maximum <= 128 ? 16 : (maximum + 7) / 8;
  Allocate();
}

// There is no 16-byte minimum here: 10 drives take 2 bytes, so such a map never equals one sized
// by a controller.
PhysicalDriveMap::PhysicalDriveMap(size_t driveCount) {
  m_byteCount = (driveCount + 7) / 8;
  Allocate();
}

// Offset and width come along with the bits, so a map copied from a structure's map still loads
// from that same place.
PhysicalDriveMap::PhysicalDriveMap(const DriveMap& other) : DriveMap(other) {}

PhysicalDriveMap::PhysicalDriveMap(const PhysicalDriveMap& other) : DriveMap(other) {}

PhysicalDriveMap& PhysicalDriveMap::operator=(const DriveMap& other) {
  DriveMap::operator=(other);
  return *this;
}

PhysicalDriveMap& PhysicalDriveMap::operator=(const PhysicalDriveMap& other) {
  DriveMap::operator=(other);
  return *this;
}

// A maximum of 32 gives 4 bytes, 33 gives 40 / 8 = 5.
LogicalDriveMap::LogicalDriveMap(BMICDevice& controller) {
  const size_t maximum = controller.GetMaxLogicalDrives();
  m_byteCount = maximum <= 32 ? 4 : (maximum + 7) / 8;
  Allocate();
}

LogicalDriveMap::LogicalDriveMap(const DriveMap& other) : DriveMap(other) {}

LogicalDriveMap::LogicalDriveMap(const LogicalDriveMap& other) : DriveMap(other) {}

LogicalDriveMap& LogicalDriveMap::operator=(const DriveMap& other) {
  DriveMap::operator=(other);
  return *this;
}

LogicalDriveMap& LogicalDriveMap::operator=(const LogicalDriveMap& other) {
  DriveMap::operator=(other);
  return *this;
}
