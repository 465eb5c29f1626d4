#pragma once

// Layouts of the controller payload structures as plain constant data: the
// engine fills its structure dictionary from these rows and the simulated
// device library lays its replies out from them. Nothing here allocates,
// constructs or holds state, so both sides can link it without sharing any.
//
// Offsets and sizes are in bytes; payloads are little-endian. Type texts are
// as the dictionary stores them: "BYTE" (1 byte), "WORD" (2), "DWORD" (4),
// "QWORD" (8), "char" (1), "RESERVED" (any size), the name of another
// structure (one nested instance), or any of these followed by " []" for an
// array whose element count is size / element size. One type, the 8-byte
// "SCSI_DEVICE_INFO", names no structure of the table.
//
// Members of a structure are packed from offset 0 with no gaps; a structure's
// size is the end of its last member; a structure used as a member type comes
// earlier in kStructureRows than any structure using it.

#include <cstddef>
#include <cstdint>

namespace StructureRows {

struct StructureRow {
  const char* name;
  std::size_t size;         // total bytes
  std::size_t firstMember;  // index of its first row in kMemberRows
  std::size_t memberCount;  // its rows are consecutive from firstMember
};

struct MemberRow {
  const char* structure;  // name of the owning structure
  const char* name;
  std::size_t offset;  // from the start of the owning structure
  std::size_t size;    // of the whole member (whole array for arrays)
  const char* type;
};

inline constexpr std::size_t kStructureRowCount = 73;
inline constexpr std::size_t kMemberRowCount = 1181;

// In dictionary order; rows of one structure are consecutive and in member order.
extern const StructureRow kStructureRows[kStructureRowCount];
extern const MemberRow kMemberRows[kMemberRowCount];

namespace Detail {
inline bool SameText(const char* a, const char* b) {
  for (; *a != '\0' && *a == *b; ++a, ++b) {
  }
  return *a == *b;
}
}  // namespace Detail

// The structure of that exact (case-sensitive) name, or null. name must not be null.
inline const StructureRow* FindStructure(const char* name) {
  for (const StructureRow& row : kStructureRows) {
    if (Detail::SameText(row.name, name)) return &row;
  }
  return nullptr;
}

// The member of that structure, or null when either name is unknown.
inline const MemberRow* FindMember(const char* structure, const char* member) {
  const StructureRow* owner = FindStructure(structure);
  if (owner == nullptr) return nullptr;
  for (std::size_t i = owner->firstMember; i < owner->firstMember + owner->memberCount; ++i) {
    if (Detail::SameText(kMemberRows[i].name, member)) return &kMemberRows[i];
  }
  return nullptr;
}

// Width of one element of a type text: 1, 2, 4 or 8 for the base types
// ("char" and "RESERVED" count 1), the structure's size for a structure name,
// 0 for a type the table does not describe. A trailing " []" is ignored.
inline std::size_t ElementSize(const char* type) {
  std::size_t length = 0;
  while (type[length] != '\0') ++length;
  if (length >= 3 && type[length - 3] == ' ' && type[length - 2] == '[' && type[length - 1] == ']') {
    length -= 3;
  }
  auto is = [&](const char* base) {
    std::size_t i = 0;
    for (; i < length && base[i] != '\0' && base[i] == type[i]; ++i) {
    }
    return i == length && base[i] == '\0';
  };
  if (is("BYTE") || is("char") || is("RESERVED")) return 1;
  if (is("WORD")) return 2;
  if (is("DWORD")) return 4;
  if (is("QWORD")) return 8;
  for (const StructureRow& row : kStructureRows) {
    if (is(row.name)) return row.size;
  }
  return 0;
}

// True when the type text ends in " []".
inline bool IsArray(const char* type) {
  std::size_t length = 0;
  while (type[length] != '\0') ++length;
  return length >= 3 && type[length - 3] == ' ' && type[length - 2] == '[' && type[length - 1] == ']';
}

}  // namespace StructureRows
