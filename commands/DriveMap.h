#pragma once

// Drive maps: sets of drives as bitmaps indexed by drive number, in the byte
// layout of the controller's structures, and the template family that locates
// such a map (or a per-drive value array) inside a structure for small and
// large controllers. Maps are value objects: every copy owns its own bytes.
// Not locked.
//
// Bit numbering: drive n is bit (n mod 8) of byte n / 8. Indexes at or beyond
// the map's size read as clear and are never written.
//
// Every place read from a structure (an offset field, the span of the map
// there) is checked against the structure's length: a map whose place does not
// lie inside the block is not loaded (it stays clear) and is not stored.

#include <cstddef>
#include <cstdint>

#include "commands/DeviceInterfaces.h"
#include "common/CopyPtr.h"

class DriveMap {
 public:
  // No bytes, offset 0, byte count 0, integer flag set, offset-field width 0.
  DriveMap();
  // Copies bytes (a new buffer), offset, byte count, integer flag and width.
  DriveMap(const DriveMap& other);
  DriveMap& operator=(const DriveMap& other);
  virtual ~DriveMap();

  // Number of entries: byte count x 8 for a bitmap.
  virtual size_t BitCount() const;

  // Asked for every drive number of a controller, often per array or cage:
  // inline.
  bool Test(size_t n) const { return n < m_byteCount * 8 && (m_bits.Get()[n / 8] & (1u << (n % 8))) != 0; }
  void Set(size_t n, bool value);
  void ClearDrive(size_t n);
  // Set bits among the first byte count x 8 positions.
  size_t Count() const;
  // The first set bit at or after from among those positions; byte count x 8
  // when none is. Walks a sparse map of a large controller a word at a time.
  size_t NextSet(size_t from) const;
  // Whether a drive is set in both maps (among the positions both have).
  bool Intersects(const DriveMap& other) const;
  void ClearAll();
  // Complements every byte, bits above the highest supported drive included.
  void Invert();
  // Bytewise over the shorter of the two byte counts; the rest stays.
  DriveMap& operator&=(const DriveMap& other);
  DriveMap& operator|=(const DriveMap& other);
  // Same byte count and same bytes.
  bool operator==(const DriveMap& other) const;
  bool operator!=(const DriveMap& other) const { return !(*this == other); }

  // A zeroed buffer of the current byte count.
  void Allocate();
  // The map's place in a structure of `length` bytes: structure + offset with
  // width 0, else structure + the little-endian number of `width` bytes at
  // offset. Null when the offset field or the map's span lies outside the
  // structure.
  uint8_t* Locate(uint8_t* structure, size_t length) const;
  // Copies the map's bytes from its place in the block; false (map untouched)
  // when the place lies outside the block.
  template <class S>
  bool Load(const Common::copy_ptr<S>& block) {
    return LoadBytes(reinterpret_cast<const uint8_t*>(block.Get()),
                     block.Get() != nullptr ? block.ByteSize() : 0);
  }

  size_t ByteCount() const { return m_byteCount; }
  size_t Offset() const { return m_offset; }
  bool IsInteger() const { return m_integer; }
  uint8_t OffsetFieldWidth() const { return m_width; }
  const uint8_t* Bytes() const { return m_bits.Get(); }

 protected:
  bool LoadBytes(const uint8_t* structure, size_t length);
  bool StoreBytes(uint8_t* structure, size_t length) const;

  Common::copy_ptr<unsigned char> m_bits;
  size_t m_offset;
  size_t m_byteCount;
  bool m_integer;
  uint8_t m_width;
};

// A free-standing map of a controller's physical drives.
class PhysicalDriveMap : public DriveMap {
 public:
  // 16 bytes for a controller of at most 128 physical drives, else
  // (maximum + 7) / 8 bytes; all clear.
  explicit PhysicalDriveMap(BMICDevice& controller);
  // (count + 7) / 8 bytes, all clear.
  explicit PhysicalDriveMap(size_t driveCount);
  PhysicalDriveMap(const DriveMap& other);
  PhysicalDriveMap(const PhysicalDriveMap& other);
  PhysicalDriveMap& operator=(const DriveMap& other);
  PhysicalDriveMap& operator=(const PhysicalDriveMap& other);
};

// A free-standing map of a controller's logical drives.
class LogicalDriveMap : public DriveMap {
 public:
  // 4 bytes for a controller of at most 32 logical drives, else
  // (maximum + 7) / 8 bytes; all clear.
  explicit LogicalDriveMap(BMICDevice& controller);
  LogicalDriveMap(const DriveMap& other);
  LogicalDriveMap(const LogicalDriveMap& other);
  LogicalDriveMap& operator=(const DriveMap& other);
  LogicalDriveMap& operator=(const LogicalDriveMap& other);
};

// A map inside one kind of controller structure; Pointer is the
// Common::copy_ptr of the structure.
template <class Pointer>
class DriveMapTemplateBase : public DriveMap {
 public:
  // Zeroes the structure's other places of the map that must not carry stale
  // bits; runs before every store. Places outside the block are left alone.
  virtual void ClearLegacyMaps(uint8_t* structure, size_t length) const = 0;

  // Clears the other places, then writes the map at its place. False (block
  // untouched beyond the cleared places) when its place lies outside.
  bool Store(Pointer& block) const {
    uint8_t* structure = reinterpret_cast<uint8_t*>(block.Get());
    const size_t length = structure != nullptr ? block.ByteSize() : 0;
    ClearLegacyMaps(structure, length);
    return StoreBytes(structure, length);
  }
};

namespace DriveMapLayout {

enum Kind { kPhysical, kLogical };

// Element forms: one bit per drive, or per-drive values whose width in the
// small (and legacy) place and in the extended place may differ.
enum Element { kBitmap, kByte, kWord, kDWord, kByteWord, kDWordQWord };

}  // namespace DriveMapLayout

// The family's one implementation. Places: 3 = legacy field (L, LS), small
// field (M, MS) and offset field (X, W); 2 = small field and offset field;
// 1 = offset field only. The layout follows the controller's maximum count
// of the kind: at most 128 physical or 32 logical drives is small.
template <class Pointer, DriveMapLayout::Kind K, DriveMapLayout::Element E, int Places, size_t L, size_t LS,
          size_t M, size_t MS, size_t X, size_t W>
class DriveMapTemplate : public DriveMapTemplateBase<Pointer> {
 public:
  // An empty map without a place.
  DriveMapTemplate() {}
  // Chooses the layout; all clear (for building a block).
  explicit DriveMapTemplate(BMICDevice& controller) { ChooseLayout(controller); }
  // Chooses the layout and loads the map from the block.
  DriveMapTemplate(BMICDevice& controller, const Pointer& block) {
    ChooseLayout(controller);
    this->Load(block);
  }
  // Takes the given map's bytes, then chooses the layout (the byte count of
  // the layout wins: missing bytes are clear, surplus ones dropped).
  DriveMapTemplate(BMICDevice& controller, const DriveMap& map) {
    const DriveMap given(map);
    ChooseLayout(controller);
    const size_t shared = given.ByteCount() < this->m_byteCount ? given.ByteCount() : this->m_byteCount;
    for (size_t i = 0; i < shared; ++i) {
      this->m_bits.Get()[i] = given.Bytes()[i];
    }
  }

  size_t BitCount() const override {
    if (E == DriveMapLayout::kBitmap) {
      return this->m_byteCount * 8;
    }
    return this->m_byteCount / EntrySize();
  }

  bool IsExtended() const { return m_extended; }

  // Width in bytes of one entry in the current layout (arrays); 0 for a bitmap.
  size_t EntrySize() const {
    switch (E) {
      case DriveMapLayout::kBitmap:
        return 0;
      case DriveMapLayout::kByte:
        return 1;
      case DriveMapLayout::kWord:
        return 2;
      case DriveMapLayout::kDWord:
        return 4;
      case DriveMapLayout::kByteWord:
        return m_extended ? 2 : 1;
      case DriveMapLayout::kDWordQWord:
        return m_extended ? 8 : 4;
    }
    return 0;
  }

  // The address of entry `index` in the map's bytes; null beyond the map or
  // for a bitmap.
  uint8_t* EntryAddress(size_t index) {
    const size_t size = EntrySize();
    if (size == 0 || index >= BitCount()) {
      return nullptr;
    }
    return this->m_bits.Get() + index * size;
  }

  void ClearLegacyMaps(uint8_t* structure, size_t length) const override {
    if (structure == nullptr) {
      return;
    }
    if (Places == 3) {
      Zero(structure, length, L, LS);
      if (m_extended) {
        Zero(structure, length, M, MS);
      }
    } else if (Places == 2) {
      if (K == DriveMapLayout::kPhysical && E == DriveMapLayout::kByte) {
        if (m_extended) {
          Zero(structure, length, M, 256);
        } else if (X + W <= length) {
          const size_t place = ReadOffsetField(structure + X);
          if (place != 0) {
            Zero(structure, length, place, this->m_byteCount);
          }
        }
      } else if (m_extended) {
        Zero(structure, length, M, MS);
      }
    }
  }

 private:
  static size_t ReadOffsetField(const uint8_t* field) {
    size_t value = 0;
    for (size_t i = W; i > 0; --i) {
      value = (value << 8) | field[i - 1];
    }
    return value;
  }

  static void Zero(uint8_t* structure, size_t length, size_t offset, size_t count) {
    if (offset > length || count > length - offset) {
      return;
    }
    for (size_t i = 0; i < count; ++i) {
      structure[offset + i] = 0;
    }
  }

  void ChooseLayout(BMICDevice& controller) {
    const size_t count =
        K == DriveMapLayout::kPhysical ? controller.GetMaxPhysicalDrives() : controller.GetMaxLogicalDrives();
    const size_t limit = K == DriveMapLayout::kPhysical ? 128 : 32;
    m_extended = count > limit;
    this->m_integer = false;
    if (m_extended) {
      this->m_offset = X;
      this->m_width = static_cast<uint8_t>(W);
      this->m_byteCount = E == DriveMapLayout::kBitmap ? (count + 7) / 8 : count * ExtendedElementSize();
    } else if (Places == 1) {
      this->m_offset = 0;
      this->m_width = 0;
      this->m_byteCount = 0;
    } else {
      this->m_offset = M;
      this->m_width = 0;
      this->m_byteCount = (K == DriveMapLayout::kPhysical && E == DriveMapLayout::kByte) ? count : MS;
      this->m_integer =
          K == DriveMapLayout::kLogical && E == DriveMapLayout::kBitmap && Places == 2 && MS == 4;
    }
    this->Allocate();
  }

  static size_t ExtendedElementSize() {
    switch (E) {
      case DriveMapLayout::kBitmap:
      case DriveMapLayout::kByte:
        return 1;
      case DriveMapLayout::kWord:
      case DriveMapLayout::kByteWord:
        return 2;
      case DriveMapLayout::kDWord:
        return 4;
      case DriveMapLayout::kDWordQWord:
        return 8;
    }
    return 1;
  }

  bool m_extended = false;
};

// The named members of the family. Parameters after the structure pointer:
// digit 3: L, legacy size, M, small size, X, W; digit 2: M, small size, X, W;
// digit 1: X, W.
template <class P, size_t L, size_t LS, size_t M, size_t MS, size_t X, size_t W>
using PhysicalDriveDriveMapTemplate3 =
    DriveMapTemplate<P, DriveMapLayout::kPhysical, DriveMapLayout::kBitmap, 3, L, LS, M, MS, X, W>;
template <class P, size_t M, size_t MS, size_t X, size_t W>
using PhysicalDriveDriveMapTemplate2 =
    DriveMapTemplate<P, DriveMapLayout::kPhysical, DriveMapLayout::kBitmap, 2, 0, 0, M, MS, X, W>;
template <class P, size_t X, size_t W>
using PhysicalDriveDriveMapTemplate1 =
    DriveMapTemplate<P, DriveMapLayout::kPhysical, DriveMapLayout::kBitmap, 1, 0, 0, 0, 0, X, W>;
template <class P, size_t L, size_t LS, size_t M, size_t MS, size_t X, size_t W>
using PhysicalDriveByteByteWordArrayTemplate3 =
    DriveMapTemplate<P, DriveMapLayout::kPhysical, DriveMapLayout::kByteWord, 3, L, LS, M, MS, X, W>;
template <class P, size_t L, size_t LS, size_t M, size_t MS, size_t X, size_t W>
using PhysicalDriveWordArrayTemplate3 =
    DriveMapTemplate<P, DriveMapLayout::kPhysical, DriveMapLayout::kWord, 3, L, LS, M, MS, X, W>;
template <class P, size_t L, size_t LS, size_t M, size_t MS, size_t X, size_t W>
using PhysicalDriveDWordDWordQWordArrayTemplate3 =
    DriveMapTemplate<P, DriveMapLayout::kPhysical, DriveMapLayout::kDWordQWord, 3, L, LS, M, MS, X, W>;
template <class P, size_t M, size_t MS, size_t X, size_t W>
using PhysicalDriveByteArrayTemplate2 =
    DriveMapTemplate<P, DriveMapLayout::kPhysical, DriveMapLayout::kByte, 2, 0, 0, M, MS, X, W>;
template <class P, size_t M, size_t MS, size_t X, size_t W>
using PhysicalDriveWordArrayTemplate2 =
    DriveMapTemplate<P, DriveMapLayout::kPhysical, DriveMapLayout::kWord, 2, 0, 0, M, MS, X, W>;
template <class P, size_t X, size_t W>
using PhysicalDriveByteArrayTemplate1 =
    DriveMapTemplate<P, DriveMapLayout::kPhysical, DriveMapLayout::kByte, 1, 0, 0, 0, 0, X, W>;
template <class P, size_t X, size_t W>
using PhysicalDriveWordArrayTemplate1 =
    DriveMapTemplate<P, DriveMapLayout::kPhysical, DriveMapLayout::kWord, 1, 0, 0, 0, 0, X, W>;
template <class P, size_t M, size_t MS, size_t X, size_t W>
using LogicalDriveDriveMapTemplate2 =
    DriveMapTemplate<P, DriveMapLayout::kLogical, DriveMapLayout::kBitmap, 2, 0, 0, M, MS, X, W>;
template <class P, size_t M, size_t MS, size_t X, size_t W>
using LogicalDriveByteArrayTemplate2 =
    DriveMapTemplate<P, DriveMapLayout::kLogical, DriveMapLayout::kByte, 2, 0, 0, M, MS, X, W>;
template <class P, size_t M, size_t MS, size_t X, size_t W>
using LogicalDriveByteWordArrayTemplate2 =
    DriveMapTemplate<P, DriveMapLayout::kLogical, DriveMapLayout::kByteWord, 2, 0, 0, M, MS, X, W>;
template <class P, size_t M, size_t MS, size_t X, size_t W>
using LogicalDriveWordArrayTemplate2 =
    DriveMapTemplate<P, DriveMapLayout::kLogical, DriveMapLayout::kWord, 2, 0, 0, M, MS, X, W>;
template <class P, size_t M, size_t MS, size_t X, size_t W>
using LogicalDriveDWordArrayTemplate2 =
    DriveMapTemplate<P, DriveMapLayout::kLogical, DriveMapLayout::kDWord, 2, 0, 0, M, MS, X, W>;
template <class P, size_t M, size_t MS, size_t X, size_t W>
using LogicalDriveDWordQWordArrayTemplate2 =
    DriveMapTemplate<P, DriveMapLayout::kLogical, DriveMapLayout::kDWordQWord, 2, 0, 0, M, MS, X, W>;
template <class P, size_t X, size_t W>
using LogicalDriveWordArrayTemplate1 =
    DriveMapTemplate<P, DriveMapLayout::kLogical, DriveMapLayout::kWord, 1, 0, 0, 0, 0, X, W>;
