#pragma once

// The process-wide dictionary of controller payload structures: for each
// structure its name and total size, for each member its owning structure,
// name, byte offset, size and type text.
//
// Filled once by InitializeStructureDictionary on the start-up thread before
// any request runs, and only read afterwards, so readers take no lock. Entries
// are appended and never removed. Nothing here throws, logs or reports errors.
//
// Names are compared byte-wise and case-sensitively over at most their first
// kTextWidth characters; every lookup takes the first matching entry in table
// order.

#include <cstddef>
#include <cstdint>

#include "common/List.h"
#include "common/String.h"

struct StructureDefinition {
  char name[64];       // NUL-padded
  std::uint64_t size;  // total bytes; 0 until SetStructureSize
};

struct MemberDefinition {
  std::uint64_t structure;  // index of the owner in the structure table
  char name[64];            // NUL-padded
  std::uint64_t offset;     // bytes from the start of the owner
  std::uint64_t size;       // bytes, of the whole array for an array
  char type[64];            // type text after the prefix rule, NUL-padded
};

// Fixed-capacity tables. The process-wide instance is Global(); other
// instances serve only to exercise the filling rules on an empty table.
class StructureDictionary {
 public:
  static constexpr std::size_t kStructureCapacity = 256;
  static constexpr std::size_t kMemberCapacity = 1280;
  static constexpr std::size_t kTextWidth = 64;
  static constexpr std::uint64_t kNotFound = static_cast<std::uint64_t>(-1);

  static StructureDictionary& Global();

  // Each refuses (returns false, changes nothing) a full table, a text of
  // kTextWidth or more characters, a null text, and for members and sizes
  // a structure name the table lacks.
  bool AddStructure(const char* name);
  // Type texts holding "TS_" anywhere are stored without their first three
  // characters.
  bool AddStructureMember(const char* structure, const char* member, const std::uint64_t& offset,
                          const std::uint64_t& size, const char* type);
  bool SetStructureSize(const char* structure, const std::uint64_t& size);

  std::uint64_t StructureCount() const { return m_structureCount; }
  std::uint64_t MemberCount() const { return m_memberCount; }
  // index must be below the matching count.
  const StructureDefinition& StructureAt(std::uint64_t index) const { return m_structures[index]; }
  const MemberDefinition& MemberAt(std::uint64_t index) const { return m_members[index]; }

  // Index of the first structure of that name, or kNotFound (also for null).
  std::uint64_t FindStructure(const char* name) const;
  // Index of the first member of that structure index and name, or kNotFound.
  std::uint64_t FindMember(std::uint64_t structure, const char* name) const;

  bool IsCommandTimingLogEnabled() const { return m_commandTiming; }

 private:
  friend void InitializeStructureDictionary(bool commandTiming);

  StructureDefinition m_structures[kStructureCapacity] = {};
  MemberDefinition m_members[kMemberCapacity] = {};
  std::uint64_t m_structureCount = 0;
  std::uint64_t m_memberCount = 0;
  bool m_commandTiming = false;
};

// Stores the command-timing flag, then enters every payload structure of the
// layout rows into the global dictionary. Call once per process, at start-up,
// before anything reads the dictionary; the caller guards against a second call.
void InitializeStructureDictionary(bool commandTiming);

// The flag stored by InitializeStructureDictionary (false before it runs).
// When true, command transports trace each command's elapsed time.
bool IsCommandTimingLogEnabled();

// The global dictionary's filling operations; they do nothing when refused.
void AddStructure(const char* name);
void AddStructureMember(const char* structure, const char* member, const std::uint64_t& offset,
                        const std::uint64_t& size, const char* type);
void SetStructureSize(const char* structure, const std::uint64_t& size);

// A view of one structure over a caller's payload buffer. It owns nothing:
// the buffer must hold at least Size() bytes while the view reads or writes
// it, or be null when only the layout is wanted (member texts are then empty
// and writes do nothing). A view of a name the dictionary lacks has size 0
// and no members.
class StructureLayout {
 public:
  StructureLayout(const char* structure, unsigned char* buffer);
  StructureLayout(const StructureDictionary& dictionary, const char* structure, unsigned char* buffer);
  ~StructureLayout() = default;

  std::uint64_t Size() const;

  // Member names in the order they were added; the pointers stay valid as
  // long as the dictionary (for the global one, the process).
  Common::list<const char*> MemberNames() const;

  // For a member of this structure: type is its type text when a type proxy
  // is registered for it or it names a structure ("[unknown]" otherwise),
  // isStructure tells that its element type names a structure. For an
  // unknown member none of the outputs is written.
  void GetMemberInfo(const char* member, Common::string& type, std::uint64_t& size, std::uint64_t& offset,
                     bool& isStructure) const;

  // The member's bytes as text through its type's proxy, or as hex text when
  // none is registered. Empty for an unknown member, a null buffer or a
  // member that does not end within Size().
  Common::string MemberText(const char* member) const;

  // The inverse of MemberText: writes the member's bytes from text. Writes
  // nothing for an unknown member, a null buffer or a member that does not
  // end within Size().
  void SetMemberFromText(const char* member, const Common::string& text);

 private:
  const MemberDefinition* FindMember(const char* member) const;
  // FindMember, and null unless the buffer is set and holds the member.
  const MemberDefinition* FindBufferedMember(const char* member) const;

  const StructureDictionary& m_dictionary;
  std::uint64_t m_structure;
  unsigned char* m_buffer;
};
