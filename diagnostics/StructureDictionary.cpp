/*
 * Keeps a table of named structures and their members, and uses it to read and write single
 * members of a raw buffer as text. Initialization fills the global dictionary from the static
 * rows. It has to come before a StructureLayout is made, because the layout looks up its structure
 * once, in its constructor. Later calls find a member by name, check that it lies inside the
 * structure and let the proxy of its type convert the bytes, with hex as the fallback.
 */
#include "diagnostics/StructureDictionary.h"

#include <cstring>

#include "diagnostics/TypeProxy.h"
#include "tables/StructureRows.h"

namespace {

constexpr std::size_t kWidth = StructureDictionary::kTextWidth;

bool SameName(const char* stored, const char* name) { return std::strncmp(stored, name, kWidth) == 0; }

// Texts that would lose their terminating NUL in a 64-character field are refused.
bool Fits(const char* text) { return text != nullptr && ::strnlen(text, kWidth) < kWidth; }

// Callers check the text with Fits first, which guarantees the terminating NUL; strncpy fills the
// rest of the field with zeros.
void CopyText(char (&field)[kWidth], const char* text) { std::strncpy(field, text, kWidth); }

// The five base types the rows name without the "TS_" that filling passes.
bool IsPrefixedBaseType(const char* type) {
  // The name must match exactly or be followed by " []" alone: "WORD []" is accepted, "WORDS" is
  // not.
  static const char* const kBases[] = {"BYTE", "WORD", "DWORD", "QWORD", "RESERVED"};
  for (const char* base : kBases) {
    const std::size_t length = std::strlen(base);
    if (std::strncmp(type, base, length) == 0 &&
        (type[length] == '\0' || std::strcmp(type + length, " []") == 0)) {
      return true;
    }
  }
  return false;
}

// Initialized at compile time, so constructors of other static objects can already use it.
constinit StructureDictionary g_dictionary;

}  // namespace

StructureDictionary& StructureDictionary::Global() { return g_dictionary; }

// Refuses a full table or a name that does not fit and leaves the table unchanged. Duplicates are
// not rejected, but a lookup by name stops at the first entry.
bool StructureDictionary::AddStructure(const char* name) {
  if (m_structureCount >= kStructureCapacity || !Fits(name)) return false;
  StructureDefinition& entry = m_structures[m_structureCount];
  CopyText(entry.name, name);
  entry.size = 0;
  ++m_structureCount;
  return true;
}

// The structure must have been added before its members. A refused member changes nothing, as
// every check comes before the first write.
bool StructureDictionary::AddStructureMember(const char* structure, const char* member,
                                             const std::uint64_t& offset, const std::uint64_t& size,
                                             const char* type) {
  if (!Fits(member) || type == nullptr) return false;
  const std::uint64_t owner = FindStructure(structure);
  if (owner == kNotFound || m_memberCount >= kMemberCapacity) return false;
  // Base types arrive as "TS_BYTE", "TS_WORD []" ...; wherever the prefix
  // occurs, the first three characters go.
  const char* stored = std::strstr(type, "TS_") != nullptr ? type + 3 : type;
  // Tested after the prefix is gone, so the limit of 63 characters applies to the type as stored.
  if (!Fits(stored)) return false;
  MemberDefinition& entry = m_members[m_memberCount];
  // Members refer to their structure by index, so members of different structures can share one
  // table and even a name.
  entry.structure = owner;
  CopyText(entry.name, member);
  entry.offset = offset;
  entry.size = size;
  CopyText(entry.type, stored);
  ++m_memberCount;
  return true;
}

bool StructureDictionary::SetStructureSize(const char* structure, const std::uint64_t& size) {
  const std::uint64_t index = FindStructure(structure);
  if (index == kNotFound) return false;
  m_structures[index].size = size;
  return true;
}

// A linear search that gives the first match, or kNotFound for a null or unknown name.
std::uint64_t StructureDictionary::FindStructure(const char* name) const {
  if (name == nullptr) return kNotFound;
  for (std::uint64_t i = 0; i < m_structureCount; ++i) {
    if (SameName(m_structures[i].name, name)) return i;
  }
  return kNotFound;
}

std::uint64_t StructureDictionary::FindMember(std::uint64_t structure, const char* name) const {
  if (name == nullptr) return kNotFound;
  for (std::uint64_t i = 0; i < m_memberCount; ++i) {
    if (m_members[i].structure == structure && SameName(m_members[i].name, name)) return i;
  }
  return kNotFound;
}

void InitializeStructureDictionary(bool commandTiming) {
  StructureDictionary& dictionary = StructureDictionary::Global();
  dictionary.m_commandTiming = commandTiming;
  for (const StructureRows::StructureRow& structure : StructureRows::kStructureRows) {
    dictionary.AddStructure(structure.name);
    // The rows carry no offsets; they are the running sum of the sizes, without padding. Sizes 4,
    // 2 and 8 give offsets 0, 4 and 6 and a structure size of 14.
    std::uint64_t offset = 0;
    for (std::size_t i = 0; i < structure.memberCount; ++i) {
      const StructureRows::MemberRow& member = StructureRows::kMemberRows[structure.firstMember + i];
      // The rows hold types as stored; the five base types are entered
      // with their "TS_" prefix, which the dictionary strips.
      char type[kWidth + 3];
      const bool prefixed = IsPrefixedBaseType(member.type);
      std::strcpy(type, prefixed ? "TS_" : "");
      // The buffer fits exactly: 3 characters of prefix, at most 63 of type and the NUL make 67.
      std::strncat(type, member.type, kWidth - 1);
      const std::uint64_t size = member.size;
      dictionary.AddStructureMember(structure.name, member.name, offset, size, type);
      offset += size;
    }
    // The size can be set only now, when the sum over the members is complete.
    dictionary.SetStructureSize(structure.name, offset);
  }
}

bool IsCommandTimingLogEnabled() { return StructureDictionary::Global().IsCommandTimingLogEnabled(); }

void AddStructure(const char* name) { StructureDictionary::Global().AddStructure(name); }

void AddStructureMember(const char* structure, const char* member, const std::uint64_t& offset,
                        const std::uint64_t& size, const char* type) {
  StructureDictionary::Global().AddStructureMember(structure, member, offset, size, type);
}

void SetStructureSize(const char* structure, const std::uint64_t& size) {
  StructureDictionary::Global().SetStructureSize(structure, size);
}

StructureLayout::StructureLayout(const char* structure, unsigned char* buffer)
    : StructureLayout(StructureDictionary::Global(), structure, buffer) {}

// An unknown structure is not an error here: Size() is then 0 and no member is found.
StructureLayout::StructureLayout(const StructureDictionary& dictionary, const char* structure,
                                 unsigned char* buffer)
    : m_dictionary(dictionary), m_structure(dictionary.FindStructure(structure)), m_buffer(buffer) {}

std::uint64_t StructureLayout::Size() const {
  return m_structure == StructureDictionary::kNotFound ? 0 : m_dictionary.StructureAt(m_structure).size;
}

// Names come in the order the members were added. The pointers lead into the dictionary's own
// entries, so they are valid only as long as it is.
Common::list<const char*> StructureLayout::MemberNames() const {
  Common::list<const char*> names;
  for (std::uint64_t i = 0; i < m_dictionary.MemberCount(); ++i) {
    const MemberDefinition& member = m_dictionary.MemberAt(i);
    if (member.structure == m_structure) names.PushBack(member.name);
  }
  return names;
}

const MemberDefinition* StructureLayout::FindMember(const char* member) const {
  if (m_structure == StructureDictionary::kNotFound) return nullptr;
  const std::uint64_t index = m_dictionary.FindMember(m_structure, member);
  return index == StructureDictionary::kNotFound ? nullptr : &m_dictionary.MemberAt(index);
}

const MemberDefinition* StructureLayout::FindBufferedMember(const char* member) const {
  // The size is compared with the room left behind the offset and not added to it, so huge values
  // cannot overflow. In a structure of 14 bytes, offset 10 with size 8 fails because only 4 bytes
  // remain.
  const MemberDefinition* found = FindMember(member);
  // The caller's buffer holds Size() bytes; a member reaching past them is
  // never touched.
  if (found == nullptr || m_buffer == nullptr || found->offset > Size() ||
      found->size > Size() - found->offset) {
    return nullptr;
  }
  return found;
}

// Needs no buffer. For an unknown member the outputs keep the values the caller gave them.
void StructureLayout::GetMemberInfo(const char* member, Common::string& type, std::uint64_t& size,
                                    std::uint64_t& offset, bool& isStructure) const {
  const MemberDefinition* found = FindMember(member);
  if (found == nullptr) return;
  const Common::string stored(found->type);
  const bool hasProxy = TypeProxy::FindByName(stored).Get() != nullptr;
  Common::string element = stored;
  // Drops the three characters of " []", so that an array of structures is recognized by its
  // element type.
  if (stored.Find(" []") != Common::string::npos) element = stored.Substring(0, stored.Length() - 3);
  isStructure = m_dictionary.FindStructure(element.CStr()) != StructureDictionary::kNotFound;
  // A type with neither proxy nor structure is reported under the hex proxy's name, in line with
  // how MemberText prints it.
  type = hasProxy || isStructure ? stored : HexTypeProxy().GetName();
  size = found->size;
  offset = found->offset;
}

// Gives an empty text when the member is unknown, the buffer is null or the member reaches past
// the structure.
Common::string StructureLayout::MemberText(const char* member) const {
  const MemberDefinition* found = FindBufferedMember(member);
  if (found == nullptr) return Common::string();
  Common::string text;
  Common::shared_ptr<TypeProxy> proxy = TypeProxy::FindByName(Common::string(found->type));
  if (proxy.Get() != nullptr) {
    proxy->ToString(m_buffer + found->offset, found->size, text);
  } else {
    HexTypeProxy().ToString(m_buffer + found->offset, found->size, text);
  }
  return text;
}

// The counterpart of MemberText with the same choice of proxy; it writes straight into the
// caller's buffer and does nothing for a member that cannot be reached.
void StructureLayout::SetMemberFromText(const char* member, const Common::string& text) {
  const MemberDefinition* found = FindBufferedMember(member);
  if (found == nullptr) return;
  Common::shared_ptr<TypeProxy> proxy = TypeProxy::FindByName(Common::string(found->type));
  if (proxy.Get() != nullptr) {
    proxy->FromString(m_buffer + found->offset, found->size, text);
  } else {
    HexTypeProxy().FromString(m_buffer + found->offset, found->size, text);
  }
}
