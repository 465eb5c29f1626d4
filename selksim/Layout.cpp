/*
 * Reads and writes members of byte blocks by structure and member name, taking offsets and sizes
 * from the StructureRows tables. A StructBlock access resolves its member path through Find, which
 * asks a per-thread memo and walks the rows only the first time a name is used there; the offset
 * then goes to the byte helpers at the end. A view does not own its bytes, so one made before the
 * underlying vector is resized must not be used afterwards. The drive map functions build on these
 * views and handle one bit per drive.
 */
#include "selksim/Layout.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>
#include <unordered_map>

#include "tables/StructureRows.h"

namespace SelkSim {

namespace {

[[noreturn]] void LayoutDefect(const char* structure, const char* member) {
  std::fprintf(stderr, "selksim: no member \"%s\" in structure \"%s\"\n", member ? member : "", structure);
  std::abort();
}

const StructureRows::StructureRow& RequireStructure(const char* structure) {
  const StructureRows::StructureRow* row = StructureRows::FindStructure(structure);
  if (row == nullptr) LayoutDefect(structure, nullptr);
  return *row;
}

// is_transparent, together with std::equal_to<>, lets find() take a string_view without building a
// std::string for the key.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
};

// Every reply names its fields by text, thousands of times per pass: each
// thread remembers what it looked up, by "structure\0member" (the rows are
// constant). Per thread, so that no lock is needed.
template <class Value>
class LookupMemo {
 public:
  // compute runs only on a miss. The reference returned stays valid while the map grows, because
  // unordered_map does not move its elements on a rehash.
  template <class Compute>
  const Value& Get(const char* structure, const char* member, Compute compute) {
    const size_t structureLength = std::strlen(structure);
    const size_t memberLength = std::strlen(member);
    m_key.assign(structure, structureLength);
    // The NUL cannot occur inside either name, so "ab" with "c" and "a" with "bc" give different
    // keys.
    m_key.push_back('\0');
    m_key.append(member, memberLength);
    auto found = m_values.find(std::string_view(m_key));
    if (found != m_values.end()) return found->second;
    return m_values.emplace(m_key, compute()).first->second;
  }

 private:
  std::string m_key;  // reused: long names would allocate on every lookup
  std::unordered_map<std::string, Value, TextHash, std::equal_to<>> m_values;
};

}  // namespace

StructBlock::StructBlock(const char* structure, uint8_t* data, size_t size)
    : m_structure(structure), m_data(data), m_size(size) {
  // Called for its check alone: an unknown structure name aborts here and not at the first member
  // access.
  SizeOf(structure);
}

size_t StructBlock::SizeOf(const char* structure) {
  thread_local LookupMemo<size_t> sizes;
  return sizes.Get(structure, "", [&] { return RequireStructure(structure).size; });
}

StructBlock::Field StructBlock::Find(const char* member) const {
  thread_local LookupMemo<Field> fields;
  // The result depends only on the structure name and the path, never on the bytes, so all views
  // on a thread can share one memo.
  return fields.Get(m_structure, member, [&] { return FindInRows(member); });
}

StructBlock::Field StructBlock::FindInRows(const char* member) const {
  // Walk "a.b.c": each step names a member of the structure the step before
  // selected (the member's type).
  std::string path(member);
  const char* owner = m_structure;
  // Declared outside the loop because owner points into it during the next step.
  std::string ownerName;
  size_t offset = 0;
  size_t start = 0;
  while (true) {
    size_t dot = path.find('.', start);
    std::string name = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    const StructureRows::MemberRow* row = StructureRows::FindMember(owner, name.c_str());
    if (row == nullptr) LayoutDefect(owner, name.c_str());
    // Offsets add up along the path: "a.b" with a at 16 and b at 4 inside it gives 20. The size
    // comes from the last step alone.
    offset += row->offset;
    if (dot == std::string::npos) {
      // An element size of 0 makes the whole member count as one element.
      size_t element = StructureRows::ElementSize(row->type);
      return Field{offset, row->size, element == 0 ? row->size : element};
    }
    // A nested member of an array of structures names its first element.
    ownerName = row->type;
    // Drops the array marker, the last three characters of the type text, to leave the name of the
    // element's structure.
    if (StructureRows::IsArray(row->type)) ownerName.resize(ownerName.size() - 3);
    owner = ownerName.c_str();
    start = dot + 1;
  }
}

size_t StructBlock::Offset(const char* member) const { return Find(member).offset; }
size_t StructBlock::Size(const char* member) const { return Find(member).size; }

void StructBlock::Put(const char* member, uint64_t value) const {
  Field field = Find(member);
  // Tested before the bounds, so a member too wide for uint64_t aborts even on a short block.
  if (field.size > 8) LayoutDefect(m_structure, member);
  if (field.offset + field.size > m_size) return;
  PutLittle(m_data + field.offset, value, field.size);
}

uint64_t StructBlock::Get(const char* member) const {
  Field field = Find(member);
  if (field.size > 8) LayoutDefect(m_structure, member);
  if (field.offset + field.size > m_size) return 0;
  return GetLittle(m_data + field.offset, field.size);
}

void StructBlock::PutText(const char* member, std::string_view text, char pad) const {
  Field field = Find(member);
  if (field.offset + field.size > m_size) return;
  PutField(m_data + field.offset, field.size, text, pad);
}

std::string StructBlock::GetText(const char* member) const {
  Field field = Find(member);
  if (field.offset + field.size > m_size) return {};
  const char* begin = reinterpret_cast<const char*>(m_data + field.offset);
  size_t length = 0;
  while (length < field.size && begin[length] != '\0') ++length;
  return std::string(begin, length);
}

void StructBlock::PutBytes(const char* member, const uint8_t* bytes, size_t count) const {
  Field field = Find(member);
  if (field.offset + field.size > m_size) return;
  // A count below the member's size leaves the remaining bytes as they were; PutText pads them
  // instead.
  std::memcpy(m_data + field.offset, bytes, count < field.size ? count : field.size);
}

void StructBlock::PutElement(const char* member, size_t index, uint64_t value) const {
  Field field = Find(member);
  size_t at = field.offset + index * field.elementSize;
  // The element must end inside both the member and the block. With 2-byte elements in a 512-byte
  // member, index 255 ends at 512 and is written, while 256 would end at 514 and is dropped.
  if ((index + 1) * field.elementSize > field.size || at + field.elementSize > m_size) return;
  PutLittle(m_data + at, value, field.elementSize);
}

void WriteDriveMap(std::vector<uint8_t>& block, const char* structure, const DriveMapMembers& members,
                   const DriveSet& drives, uint16_t maxDrives) {
  StructBlock view(structure, block.data(), block.size());
  size_t shortOffset = view.Offset(members.shortMap);
  size_t bigOffset = view.Offset(members.bigMap);
  size_t bigSize = view.Size(members.bigMap);
  size_t shortSize = view.Size(members.shortMap);
  // Bits are only set, never cleared, so a caller that rewrites a map must zero the old one first.
  // Drive 37 is bit 5 of byte 4: past a 4-byte short map, but inside a 16-byte big map.
  for (uint16_t drive : drives) {
    if (drive >= maxDrives) continue;
    if (drive < shortSize * 8) block[shortOffset + drive / 8] |= uint8_t(1u << (drive % 8));
    if (drive < bigSize * 8) block[bigOffset + drive / 8] |= uint8_t(1u << (drive % 8));
  }
  if (maxDrives <= 128) return;
  size_t extended = block.size();
  // Rounded up to whole bytes: 129 drives need 17.
  size_t bytes = (size_t(maxDrives) + 7) / 8;
  if (extended > 0xFFFF) return;  // the offset field is 16 bits wide
  block.resize(extended + bytes, 0);
  for (uint16_t drive : drives) {
    if (drive < maxDrives) block[extended + drive / 8] |= uint8_t(1u << (drive % 8));
  }
  // The resize may have moved the bytes, so the offset is stored through a new view.
  StructBlock(structure, block.data(), block.size()).Put(members.extendedOffset, extended);
}

DriveSet ReadDriveMap(const std::vector<uint8_t>& block, const char* structure,
                      const DriveMapMembers& members, uint16_t maxDrives) {
  DriveSet drives;
  // The cast only satisfies the constructor; this view is used for reading alone.
  StructBlock view(structure, const_cast<uint8_t*>(block.data()), block.size());
  auto collect = [&](size_t offset, size_t bytes) {
    for (size_t i = 0; i < bytes && offset + i < block.size(); ++i) {
      if (block[offset + i] == 0) continue;
      for (unsigned bit = 0; bit < 8; ++bit) {
        size_t drive = i * 8 + bit;
        if ((block[offset + i] >> bit) & 1u && drive < maxDrives) drives.insert(uint16_t(drive));
      }
    }
  };
  if (maxDrives > 128) {
    size_t offset = view.Get(members.extendedOffset);
    size_t bytes = (size_t(maxDrives) + 7) / 8;
    if (offset != 0 && offset + bytes <= block.size()) {
      collect(offset, bytes);
      return drives;
    }
  }
  // A drive marked in both maps is inserted once, since the result is a set.
  collect(view.Offset(members.shortMap), view.Size(members.shortMap));
  collect(view.Offset(members.bigMap), view.Size(members.bigMap));
  return drives;
}

void PutLittle(uint8_t* at, uint64_t value, size_t width) {
  // Lowest byte first: 0x1234 at width 2 becomes 34 12. The width must not exceed 8, the bytes in
  // value.
  for (size_t i = 0; i < width; ++i) at[i] = uint8_t(value >> (8 * i));
}

uint64_t GetLittle(const uint8_t* at, size_t width) {
  uint64_t value = 0;
  for (size_t i = 0; i < width; ++i) value |= uint64_t(at[i]) << (8 * i);
  return value;
}

void PutBig(uint8_t* at, uint64_t value, size_t width) {
  for (size_t i = 0; i < width; ++i) at[i] = uint8_t(value >> (8 * (width - 1 - i)));
}

uint64_t GetBig(const uint8_t* at, size_t width) {
  uint64_t value = 0;
  for (size_t i = 0; i < width; ++i) value = (value << 8) | at[i];
  return value;
}

void PutField(uint8_t* at, size_t size, std::string_view text, char pad) {
  size_t count = text.size() < size ? text.size() : size;
  std::memcpy(at, text.data(), count);
  std::memset(at + count, pad, size - count);
}

}  // namespace SelkSim
