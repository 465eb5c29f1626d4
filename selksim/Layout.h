#pragma once
// Controller payloads laid out from the engine's structure rows: the
// simulator names every field it reads or writes by structure and member, so
// its replies and the engine's dictionary cannot disagree.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace SelkSim {

// Drive numbers of one drive map, ascending.
using DriveSet = std::set<uint16_t>;

// A view of a byte block as one named structure. Member paths are "member" or
// "member.nested" for a member of a nested structure. Writes that would end
// past the block are dropped and reads past it give 0, so a view of a short
// block is safe. A structure or member name that the rows do not hold is a
// defect of the simulator: it aborts with a message naming it.
class StructBlock {
 public:
  StructBlock(const char* structure, uint8_t* data, size_t size);

  // The structure's size in the rows.
  static size_t SizeOf(const char* structure);

  size_t Offset(const char* member) const;
  size_t Size(const char* member) const;

  // Unsigned little-endian value of the member's width (1, 2, 4 or 8 bytes;
  // for arrays, the first element's width is not used: the whole member must
  // be at most 8 bytes).
  void Put(const char* member, uint64_t value) const;
  uint64_t Get(const char* member) const;
  // Characters cut to the member's size, the rest filled with pad.
  void PutText(const char* member, std::string_view text, char pad = '\0') const;
  // Characters up to the first NUL, at most the member's size.
  std::string GetText(const char* member) const;
  void PutBytes(const char* member, const uint8_t* bytes, size_t count) const;
  // The element at index of an array member.
  void PutElement(const char* member, size_t index, uint64_t value) const;

 private:
  struct Field {
    size_t offset;
    size_t size;
    size_t elementSize;
  };
  Field Find(const char* member) const;
  Field FindInRows(const char* member) const;

  const char* m_structure;
  uint8_t* m_data;
  size_t m_size;
};

// The three members through which a structure holds one drive map: the first
// 32 drives, the first 128 drives, and the 16-bit offset of the full map that
// controllers with more than 128 drives append to the block.
struct DriveMapMembers {
  const char* shortMap;
  const char* bigMap;
  const char* extendedOffset;
};

// Writes the map into the block: the short and big maps always, and for more
// than 128 drives the full map of (maxDrives + 7) / 8 bytes appended at the
// block's end (the block grows) with its offset stored.
void WriteDriveMap(std::vector<uint8_t>& block, const char* structure, const DriveMapMembers& members,
                   const DriveSet& drives, uint16_t maxDrives);

// Reads a map as the engine does: for more than 128 drives the full map when
// its offset is set and it lies inside the block; otherwise the big and short
// maps together. Drive numbers at or above maxDrives are dropped.
DriveSet ReadDriveMap(const std::vector<uint8_t>& block, const char* structure,
                      const DriveMapMembers& members, uint16_t maxDrives);

// Little-endian and big-endian field helpers for records and SCSI data.
void PutLittle(uint8_t* at, uint64_t value, size_t width);
uint64_t GetLittle(const uint8_t* at, size_t width);
void PutBig(uint8_t* at, uint64_t value, size_t width);
uint64_t GetBig(const uint8_t* at, size_t width);
// Copies text into a fixed field, cut to size, the rest filled with pad.
void PutField(uint8_t* at, size_t size, std::string_view text, char pad);

}  // namespace SelkSim
