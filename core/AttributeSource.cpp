/*
 * Answers queries by attribute name over an ordered set, and keeps a lazily built hash table in
 * step with that set. Lookups come down to FindEntry, which walks the set and builds the table
 * once a walk has gone far enough. The table points at the map's own entries, so pStore adds a new
 * entry to it, while erasing, renaming and replacing drop it. While assumptions are in force,
 * FindValue asks them first through FindAssumed; pStore calls FindEntry directly and so works on
 * what is really held.
 */
#include "core/AttributeSource.h"

#include <cstring>
#include <new>

#include "core/AssumedAttributes.h"

namespace Core {

namespace {

// Sets this small are walked: the table would cost more than it saves.
constexpr size_t kTableFrom = 8;

// Names share long prefixes ("ATTR_NAME_") and differ in their length and
// their last bytes: those are what the hash reads.
uint32_t NameHash(const char* name, size_t length) {
  uint64_t tail = 0;
  if (length >= 8) {
    std::memcpy(&tail, name + length - 8, 8);
  } else {
    std::memcpy(&tail, name, length);
  }
  uint64_t middle = 0;
  // Bytes 10 to 17 are read, so the name needs at least 18. After a prefix of ten characters such
  // as "ATTR_NAME_" they are the first that tell names apart.
  if (length >= 18) std::memcpy(&middle, name + 10, 8);
  const uint64_t mixed = (tail ^ (middle * 0x9E3779B97F4A7C15ull) ^ length) * 0xFF51AFD7ED558CCDull;
  return static_cast<uint32_t>(mixed >> 32);
}

bool SameName(const Common::string& key, const char* name, size_t length) {
  return key.Length() == length && std::memcmp(key.CStr(), name, length) == 0;
}

}  // namespace

// Open addressing over the entries of the set, by the hash of their names.
// The slots follow the header in the same block: a query reaches them
// without a further pointer.
struct AttributeSource::NameTable {
  struct Slot {
    uint32_t hash;
    const Attribute* entry;
  };
  size_t mask;  // the slot count, a power of two at least twice the entries, less one
  size_t entries = 0;

  static NameTable* Make(const AttributeMap& attributes, size_t count) {
    // Doubling gives a power of two of at least twice the count: 8 entries take 16 slots, 9 take
    // 32. With the true count passed in, no Add below is refused.
    size_t size = 16;
    while (size < 2 * count) size *= 2;
    NameTable* table = new (::operator new(sizeof(NameTable) + size * sizeof(Slot))) NameTable(size);
    for (AttributeMap::const_iterator it = attributes.Begin(); it != attributes.End(); ++it) table->Add(&*it);
    return table;
  }
  // Frees by address alone. The block is larger than sizeof(NameTable), so a delete that passed on
  // that size would not match the allocation.
  static void operator delete(void* table) { ::operator delete(table); }

  Slot* Slots() { return reinterpret_cast<Slot*>(this + 1); }
  const Slot* Slots() const { return reinterpret_cast<const Slot*>(this + 1); }

  // False when the table is too full to take one more: it is made afresh.
  bool Add(const Attribute* entry) {
    // At most half the slots are taken: of 16, the eighth entry still fits (2 * 8 = 16) and the
    // ninth is refused. The free slots are also what ends the probing here and in Find.
    if (2 * (entries + 1) > mask + 1) return false;
    const Slot slot{NameHash(entry->first.CStr(), entry->first.Length()), entry};
    size_t at = slot.hash & mask;
    while (Slots()[at].entry != nullptr) at = (at + 1) & mask;
    Slots()[at] = slot;
    ++entries;
    return true;
  }

  const Attribute* Find(const char* name, size_t length) const {
    const uint32_t hash = NameHash(name, length);
    // Probing wraps at the end through the mask. A free slot proves the name absent, which holds
    // because entries are not taken out of a table singly: pErase drops it whole.
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
      const Slot& slot = Slots()[at];
      if (slot.entry == nullptr) return nullptr;
      if (slot.hash == hash && SameName(slot.entry->first, name, length)) return slot.entry;
    }
  }

 private:
  explicit NameTable(size_t size) : mask(size - 1) {
    for (size_t i = 0; i < size; ++i) Slots()[i] = Slot{0, nullptr};
  }
};

AttributeSubscriber::~AttributeSubscriber() {}

AttributeSource::AttributeSource() {}

// The table is not copied, since its slots point into the other set's map; the copy builds its own
// when a query calls for it.
AttributeSource::AttributeSource(const AttributeSource& other)
    : AttributeSubscriber(), m_attributes(other.m_attributes) {}

AttributeSource::~AttributeSource() {}

AttributeSource& AttributeSource::operator=(const AttributeSource& other) {
  // The same set (two empty ones among them): nothing to copy or replace.
  if (this == &other || SameAttributesAs(other)) return *this;
  pAttributesReplacing();
  m_attributes = other.m_attributes;
  m_names.reset();
  pAttributesReplaced();
  return *this;
}

bool AttributeSource::SameAttributesAs(const AttributeSource& other, const char* except) const {
  const size_t exceptLength = except != nullptr ? std::strlen(except) : 0;
  const auto excepted = [&](const Common::string& name) {
    return except != nullptr && SameName(name, except, exceptLength);
  };
  AttributeMap::const_iterator a = m_attributes.Begin();
  AttributeMap::const_iterator b = other.m_attributes.Begin();
  const AttributeMap::const_iterator aEnd = m_attributes.End();
  const AttributeMap::const_iterator bEnd = other.m_attributes.End();
  // Both sets are in the same name order, so one joint walk is enough. The excepted name is
  // skipped on each side separately: with "B" excepted, {A, B, C} and {A, C} are the same.
  for (;;) {
    while (a != aEnd && excepted(a->first)) ++a;
    while (b != bEnd && excepted(b->first)) ++b;
    if (a == aEnd || b == bEnd) return a == aEnd && b == bEnd;
    if (!(a->first == b->first) || !a->second.SameAs(b->second)) return false;
    ++a;
    ++b;
  }
}

AttributeValue AttributeSource::GetValue(const Common::string& name) const {
  const AttributeValue* found = FindValue(name);
  return found != nullptr ? *found : AttributeValue();
}

const AssumedAttributes* AttributeSource::s_assumed = nullptr;

const AttributeValue* AttributeSource::FindAssumed(const char* name, size_t length) const {
  bool assumed = false;
  const AttributeValue* value = s_assumed->Find(this, std::string_view(name, length), assumed);
  // A null value with `assumed` set is an answer too (the device will not have the attribute), so
  // the flag and not the pointer decides whether the held set is asked.
  if (assumed) return value;
  const Attribute* found = FindEntry(name, length);
  return found != nullptr ? &found->second : nullptr;
}

const Attribute* AttributeSource::FindEntry(const char* name, size_t length) const {
  if (m_names != nullptr) {
    return m_names->Find(name, length);
  }
  if (m_attributes.IsEmpty()) return nullptr;
  size_t count = 0;
  const Attribute* found = nullptr;
  const AttributeMap::const_iterator end = m_attributes.End();
  for (AttributeMap::const_iterator it = m_attributes.Begin(); it != end; ++it) {
    ++count;
    if (SameName(it->first, name, length)) {
      found = &*it;
      break;
    }
  }
  // Only a walk over at least 8 entries builds the table; a hit among the first seven does not,
  // however large the set. After a hit the count is merely the position of the entry, so all are
  // counted again to size the table. After a miss it is already the total.
  if (count >= kTableFrom) {
    size_t all = count;
    if (found != nullptr) {
      all = 0;
      for (AttributeMap::const_iterator it = m_attributes.Begin(); it != m_attributes.End(); ++it) ++all;
    }
    m_names.reset(NameTable::Make(m_attributes, all));
  }
  return found;
}

void AttributeSource::Clear() {
  if (m_attributes.IsEmpty()) return;
  pAttributesReplacing();
  m_attributes.Clear();
  m_names.reset();
  pAttributesReplaced();
}

void AttributeSource::PublishTo(AttributeSubscriber& subscriber) const {
  if (&subscriber != static_cast<const AttributeSubscriber*>(this)) {
    for (AttributeMap::const_iterator it = m_attributes.Begin(); it != m_attributes.End(); ++it) {
      subscriber.SetAttribute(*it);
    }
    return;
  }
  // Publishing into this very source: from a copy.
  const AttributeMap attributes(m_attributes);
  for (AttributeMap::const_iterator it = attributes.Begin(); it != attributes.End(); ++it) {
    subscriber.SetAttribute(*it);
  }
}

void AttributeSource::pSetAttributeImpl(const Attribute& attribute) { pStore(attribute); }

void AttributeSource::pRemoveAttributeImpl(const Common::string& name) { pErase(name); }

bool AttributeSource::pStore(const Attribute& attribute) {
  // A name that is there keeps its place: only its value changes.
  if (const Attribute* found = FindEntry(attribute.first.CStr(), attribute.first.Length())) {
    if (found == &attribute || found->second.SameAs(attribute.second)) return false;
    // Only the value is written, never the name, so the order of the map and the slots of the
    // table stay valid.
    const_cast<Attribute*>(found)->second = attribute.second;
    return true;
  }
  // The lookup above found no such name, but may just have built the table. The new entry must
  // therefore go into it, or the table must go, or later queries would miss the name.
  const Attribute* added = &*m_attributes.InsertNew(attribute);
  // A full table is dropped; the next query makes a larger one.
  if (m_names != nullptr && !m_names->Add(added)) m_names.reset();
  return true;
}

bool AttributeSource::pErase(const Common::string& name) {
  if (m_attributes.Erase(name) == 0) return false;
  // Freeing a single slot would cut the probe chains that run across it, so the whole table goes.
  m_names.reset();
  return true;
}

void AttributeSource::pAttributesReplaced() {}

void AttributeSource::pAttributesReplacing() {}

void AttributeSource::pSetInOrder(const Common::string& name, const AttributeValue& value) {
  // An appended entry does not reach the table, so the short way is open only while there is none.
  // It also passes by pSetAttributeImpl, which the fallback calls.
  if (m_names == nullptr && m_attributes.Append(name, value)) return;
  SetAttribute(Attribute(name, value));
}

const Common::string* AttributeSource::pRenameToText(const char* from, const Common::string& to) {
  // One walk looks for both names.
  const size_t length = std::strlen(from);
  const AttributeMap::iterator end = m_attributes.End();
  AttributeMap::iterator found = end;
  for (AttributeMap::iterator it = m_attributes.Begin(); it != end; ++it) {
    // The walk goes on after `from` is found, because a `to` further along must still call the
    // rename off.
    if (SameName(it->first, to.CStr(), to.Length())) return nullptr;
    if (found == end && SameName(it->first, from, length)) found = it;
  }
  if (found == end) return nullptr;
  // A number or other value becomes a held text first, so that HeldText has something to answer at
  // the end.
  if (found->second.HeldText() == nullptr) found->second = found->second.ToString();
  m_attributes.Rekey(found, to);
  m_names.reset();
  return found->second.HeldText();
}

AttributePublisher::~AttributePublisher() {}

void AttributePublisher::Publish(AttributeSubscriber& subscriber, const Attribute& attribute,
                                 bool publishEmpty) {
  if (!publishEmpty && attribute.second.ToString().IsEmpty()) {
    return;
  }
  subscriber.SetAttribute(attribute);
}

}  // namespace Core
