/*
 * Holds a report's tree in memory and hands it to the writer of the requested kind. A node's name
 * and attribute keys are pointers into one process-wide set of texts, and its attributes lie in a
 * single heap block that SetAttribute rebuilds on each call. AddChild hands the child to the
 * virtual pAddChildImpl, and only a child that was kept gets its parent pointer. GetSelf and
 * GetParent find an owning pointer by searching child lists, and fall back on the global report
 * root at the top of a tree.
 */
#include "report/Property.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

#include "report/HtmlReportWriter.h"
#include "report/TextReportWriter.h"

namespace KORVCOMMON {

namespace {

Common::shared_ptr<PropertyComposite> g_reportRoot;

// One shared empty list, because iterators from two different vectors must not be compared:
// ChildrenBegin and ChildrenEnd both take theirs from here.
const Property::ChildList& NoChildren() {
  static const Property::ChildList empty;
  return empty;
}

// Names and keys, each text kept once for the life of the process. The
// report's names and keys come from its vocabulary and the structure
// dictionary, so the set stays small. Never destroyed: a job thread may
// outlive static destruction.
struct InternedPropertyTexts {
  std::mutex mutex;
  // Each key views the characters of the string it maps to. Those strings are never changed or
  // freed, so the views stay valid.
  std::unordered_map<std::string_view, const Common::string*> texts;
};

// Equal texts give the same address, which SetAttribute relies on when it compares keys by
// pointer.
const Common::string* InternPropertyText(const Common::string& text) {
  static InternedPropertyTexts* interned = new InternedPropertyTexts();
  const std::string_view view(text.CStr(), text.Length());
  // Held over both the search and the insertion; otherwise two threads could each keep a copy of
  // the same text, and equal keys would have different addresses.
  std::lock_guard<std::mutex> lock(interned->mutex);
  const auto found = interned->texts.find(view);
  if (found != interned->texts.end()) return found->second;
  // An own copy: a long text shares its storage through a plain count.
  const Common::string* kept = new Common::string(text.CStr(), text.Length());
  // The key must view the kept copy, as the caller's text may be gone after this call.
  interned->texts.emplace(std::string_view(kept->CStr(), kept->Length()), kept);
  return kept;
}

// The attribute block: the byte count of the entries (32 bits), then one
// entry per attribute in byte order of the keys: the interned key's address,
// the value's length (32 bits) and the value's bytes. Unaligned: read and
// written with memcpy.
constexpr size_t kAttributeBlockHeader = sizeof(uint32_t);
// With 8-byte pointers this is 12, so an entry with a 5-byte value takes 17 bytes and the next one
// starts at an odd offset.
constexpr size_t kAttributeEntryHeader = sizeof(const Common::string*) + sizeof(uint32_t);

// A null block counts as 0 bytes, so a node without attributes has equal begin and end positions.
uint32_t AttributeBlockBytes(const char* block) {
  uint32_t bytes = 0;
  if (block != nullptr) std::memcpy(&bytes, block, sizeof bytes);
  return bytes;
}

const Common::string* AttributeEntryKey(const char* entry) {
  const Common::string* key;
  std::memcpy(&key, entry, sizeof key);
  return key;
}

uint32_t AttributeEntryLength(const char* entry) {
  uint32_t length;
  std::memcpy(&length, entry + sizeof(const Common::string*), sizeof length);
  return length;
}

const char* AttributeEntryValue(const char* entry) { return entry + kAttributeEntryHeader; }
const char* NextAttributeEntry(const char* entry) {
  return entry + kAttributeEntryHeader + AttributeEntryLength(entry);
}

}  // namespace

Common::shared_ptr<PropertyComposite> GetPellamReportRoot(const Common::string& name) {
  if (g_reportRoot.Get() == nullptr || !name.IsEmpty()) {
    g_reportRoot = Common::shared_ptr<PropertyComposite>(new PropertyComposite(name));
  }
  return g_reportRoot;
}

void ReleasePellamReportRoot() { g_reportRoot = Common::shared_ptr<PropertyComposite>(); }

Property::AttributeIterator::AttributeIterator(const char* at, const char* end) : m_at(at), m_end(end) {
  Load();
}

// Must not be called at the end position, where there is no entry header to read the length from.
Property::AttributeIterator& Property::AttributeIterator::operator++() {
  m_at = NextAttributeEntry(m_at);
  Load();
  return *this;
}

// Copies the key and value out of the block. At the end there is nothing to read, so the iterator
// returned by AttributesEnd holds an empty pair.
void Property::AttributeIterator::Load() {
  if (m_at == m_end) return;
  const Common::string* key = AttributeEntryKey(m_at);
  m_current.first = Common::string(key->CStr(), key->Length());
  m_current.second = Common::string(AttributeEntryValue(m_at), AttributeEntryLength(m_at));
}

Property::Property(const Common::string& name)
    : m_name(InternPropertyText(name)), m_attributes(nullptr), m_parent(nullptr) {}

// Frees the block only; the keys it points to belong to the process-wide set.
Property::~Property() { std::free(m_attributes); }

void Property::Write(Common::OutputStream&, PellamReportKind, uint32_t) {}
void Property::WriteJsonObject(Common::OutputStream&, PellamReportKind, uint32_t) {}
void Property::WriteJsonPropertyList(Common::OutputStream&, PellamReportKind, uint32_t, Common::string) {}
void Property::WriteJsonDevice(Common::OutputStream&, PellamReportKind, uint32_t) {}
void Property::WriteJsonKey(Common::OutputStream&, PellamReportKind, uint32_t, Common::string) {}

Property::ChildIterator Property::ChildrenBegin() const { return NoChildren().begin(); }
Property::ChildIterator Property::ChildrenEnd() const { return NoChildren().end(); }

Property::AttributeIterator Property::AttributesBegin() const {
  const char* entries = m_attributes != nullptr ? m_attributes + kAttributeBlockHeader : nullptr;
  return AttributeIterator(entries, entries + AttributeBlockBytes(m_attributes));
}

Property::AttributeIterator Property::AttributesEnd() const {
  const char* entries = m_attributes != nullptr ? m_attributes + kAttributeBlockHeader : nullptr;
  const char* end = entries + AttributeBlockBytes(m_attributes);
  return AttributeIterator(end, end);
}

// Compares the bytes instead of interning the key first, so that asking for an absent key does not
// add it to a set that is never emptied.
Common::string Property::GetAttribute(const Common::string& key) const {
  if (m_attributes == nullptr) return Common::string();
  const char* entry = m_attributes + kAttributeBlockHeader;
  const char* const end = entry + AttributeBlockBytes(m_attributes);
  for (; entry < end; entry = NextAttributeEntry(entry)) {
    const Common::string& entryKey = *AttributeEntryKey(entry);
    if (entryKey.Length() == key.Length() && std::memcmp(entryKey.CStr(), key.CStr(), key.Length()) == 0)
      return Common::string(AttributeEntryValue(entry), AttributeEntryLength(entry));
  }
  return Common::string();
}

// Builds a complete new block and swaps it in last, so an exception leaves the old attributes as
// they were. With 8-byte pointers, take "A" with 3 value bytes (15 in all) and "C" with 2 (14):
// setting "B" to "xy" copies 15 bytes, writes a 14-byte entry, then copies the other 14, giving a
// count of 43.
void Property::SetAttribute(const Common::string& key, const Common::string& value) {
  if (value.Length() > std::numeric_limits<uint32_t>::max() - kAttributeEntryHeader)
    throw std::length_error("value");
  const Common::string* interned = InternPropertyText(key);
  const char* const begin = m_attributes != nullptr ? m_attributes + kAttributeBlockHeader : nullptr;
  const char* const end = begin + AttributeBlockBytes(m_attributes);
  // The new entry goes before the first larger key, in place of an equal one.
  const char* at = begin;
  while (at < end && *AttributeEntryKey(at) < *interned) at = NextAttributeEntry(at);
  // The loop stopped at the first key not below the new one, so an equal key can only be here.
  // Skipping it drops the old value; otherwise after equals at and nothing is lost.
  const char* after = at < end && AttributeEntryKey(at) == interned ? NextAttributeEntry(at) : at;
  const size_t bytes = static_cast<size_t>(at - begin) + kAttributeEntryHeader + value.Length() +
                       static_cast<size_t>(end - after);
  // The count is stored in 32 bits, so this limit covers all entries of the node together, headers
  // included.
  if (bytes > std::numeric_limits<uint32_t>::max()) throw std::length_error("attributes");
  char* block = static_cast<char*>(std::malloc(kAttributeBlockHeader + bytes));
  if (block == nullptr) throw std::bad_alloc();
  const uint32_t count = static_cast<uint32_t>(bytes);
  const uint32_t length = static_cast<uint32_t>(value.Length());
  char* out = block;
  std::memcpy(out, &count, sizeof count);
  out += kAttributeBlockHeader;
  // For the first attribute begin is null, and memcpy must not be given a null pointer even for 0
  // bytes.
  if (at != begin) std::memcpy(out, begin, static_cast<size_t>(at - begin));
  out += at - begin;
  std::memcpy(out, &interned, sizeof interned);
  std::memcpy(out + sizeof interned, &length, sizeof length);
  if (length != 0) std::memcpy(out + kAttributeEntryHeader, value.CStr(), length);
  out += kAttributeEntryHeader + length;
  if (end != after) std::memcpy(out, after, static_cast<size_t>(end - after));
  std::free(m_attributes);
  m_attributes = block;
}

// The raw pointer is taken first because pAddChildImpl only answers whether it kept the child.
bool Property::AddChild(Common::shared_ptr<Property> child) {
  Property* added = child.Get();
  const bool kept = pAddChildImpl(child);
  if (kept && added != nullptr) {
    added->m_parent = this;
  }
  return kept;
}

bool Property::pAddChildImpl(Common::shared_ptr<Property>) { return false; }

// The owning pointer of the parent is looked up in the grandparent's child list. When the parent
// is itself the top of its tree, the answer is the global report root, even if this tree hangs
// elsewhere.
Common::shared_ptr<Property> Property::GetParent() const {
  if (m_parent == nullptr) {
    return GetPellamReportRoot(Common::string());
  }
  return m_parent->GetSelf();
}

// Searches the siblings one by one, so calling it for each child of a long list takes quadratic
// time.
Common::shared_ptr<Property> Property::GetSelf() const {
  if (m_parent == nullptr) {
    return GetPellamReportRoot(Common::string());
  }
  for (ChildIterator it = m_parent->ChildrenBegin(); it != m_parent->ChildrenEnd(); ++it) {
    if (it->Get() == this) {
      return *it;
    }
  }
  return Common::shared_ptr<Property>();
}

PropertyComposite::PropertyComposite(const Common::string& name) : Property(name), m_children() {}

PropertyComposite::~PropertyComposite() = default;

bool PropertyComposite::pAddChildImpl(Common::shared_ptr<Property> child) {
  if (child.Get() == nullptr) {
    return false;  // the writers read every child
  }
  m_children.push_back(child);
  return true;
}

// Only the XML and JSON writers receive the level; the HTML and text writers start from this node
// without one.
void PropertyComposite::Write(Common::OutputStream& stream, PellamReportKind kind, uint32_t level) {
  switch (kind) {
    case kReportXmlCompact:
    case kReportXml:
      WriteXml(stream, kind, level);
      break;
    case kReportHtml:
      WriteHtmlReport(stream, *this);
      break;
    case kReportText:
    case kReportWearText:
      WriteTextReport(stream, *this, kind);
      break;
    case kReportWearJson:
      WriteWearGaugeJson(stream, kind, level);
      break;
    default:
      break;
  }
}

}  // namespace KORVCOMMON
