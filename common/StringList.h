#pragma once

#include <cstddef>

#include "common/List.h"
#include "common/String.h"

namespace Common {

// Ordered list of texts that can refuse duplicates (byte-wise, case-sensitive
// equality). Its text form joins the entries with the separator "*-*".
// Not locked: one thread at a time.
class StringList {
 public:
  typedef list<string>::const_iterator const_iterator;

  explicit StringList(bool allowDuplicates = true);
  // Filled by Split of the text.
  StringList(const string& text, bool allowDuplicates);

  // Appends text unless duplicates are refused and an equal entry exists.
  void Add(const string& text);
  void AddAll(const StringList& other);
  void AddAllFromText(const string& text);
  bool Contains(const string& text) const;
  // Removes every entry equal to text.
  void Remove(const string& text);
  void RemoveAll(const StringList& other);
  void RemoveAllFromText(const string& text);
  size_t Size() const;
  const_iterator Begin() const;
  const_iterator End() const;
  void Clear();
  // Same number of entries and every entry of this list contained in the
  // other; order is ignored.
  bool Equals(const StringList& other) const;
  // Entries in order with separator between neighbours; an empty separator
  // means "*-*".
  string Join(const string& separator) const;
  // Adds the pieces of a "*-*"-joined text through Add; a trailing separator
  // stands for a final empty entry, an empty text adds nothing.
  void Split(const string& text);

 private:
  list<string> m_items;
  bool m_allowDuplicates;
};

}  // namespace Common
