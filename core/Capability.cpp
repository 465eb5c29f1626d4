#include "core/Capability.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>

namespace {

// The names and fixed attributes every node is built from, made once per
// thread: a text longer than a string holds inline is shared by count, which
// is not safe across threads.
struct NodeParts {
  const Common::string action{Core::Capability::ATTR_NAME_ACTION};
  const Common::string attributeName{Core::Capability::ATTR_NAME_ATTRIBUTE_NAME};
  const Common::string cardinality{Core::Capability::ATTR_NAME_CARDINALITY};
  const Common::string instanceRange{Core::Capability::ATTR_NAME_INSTANCE_RANGE};
  const Common::string instanceType{Core::Capability::ATTR_NAME_INSTANCE_TYPE};
  const Common::string instance{Core::Capability::ATTR_NAME_CAPABILITY_INSTANCE};
  const Core::Attribute current{Core::Capability::ATTR_NAME_CURRENT_VALUE,
                                Core::Capability::ATTR_VALUE_CURRENT_VALUE_TRUE};
  const Core::Attribute byDefault{Core::Capability::ATTR_NAME_DEFAULT_VALUE,
                                  Core::Capability::ATTR_VALUE_DEFAULT_VALUE_TRUE};
};

const NodeParts& Parts() {
  thread_local const NodeParts parts;
  return parts;
}

}  // namespace

namespace Core {

CapabilitySubscriber::~CapabilitySubscriber() {}

CapabilityPublisher::~CapabilityPublisher() {}

void CapabilityPublisher::Publish(CapabilitySubscriber& subscriber,
                                  const Common::shared_ptr<Capability>& capability) {
  subscriber.AddCapability(capability);
}

namespace {

// Counts changes of capability attributes made after construction (the
// builders' in-order sets are not counted): a class's value index made at
// one count holds while the count stays.
std::atomic<uint64_t> g_attributeEdits{0};

void CountEdit() { g_attributeEdits.fetch_add(1, std::memory_order_relaxed); }

uint64_t HashText(const char* text, size_t length) {
  uint64_t h = length * 0x9E3779B97F4A7C15ull;
  for (; length >= 8; text += 8, length -= 8) {
    uint64_t word;
    std::memcpy(&word, text, 8);
    h = (h ^ word) * 0xC2B2AE3D27D4EB4Full;
    h ^= h >> 31;
  }
  uint64_t rest = 0;
  std::memcpy(&rest, text, length);
  h = (h ^ rest) * 0xC2B2AE3D27D4EB4Full;
  return h ^ (h >> 29);
}

// The text a child holds under the name; the empty text when it has none.
uint64_t HashHeld(const Core::Capability& child, const Common::string& name) {
  const Core::AttributeValue* held = child.FindValue(name);
  if (held == nullptr) return HashText("", 0);
  if (const Common::string* text = held->HeldText()) return HashText(text->CStr(), text->Length());
  const Common::string text = held->ToString();
  return HashText(text.CStr(), text.Length());
}

}  // namespace

// A bloom filter over the children's values: a value whose bits are not all
// set is held by no child. Children removed leave their bits (still a
// superset); any attribute edit since it was made makes it stale.
struct Capability::ValueIndex {
  static constexpr unsigned kBits = 512;
  // Where the argument name sorts among the attributes an instance may
  // have besides it, for AddInstance; kClash when it is one of them.
  enum Place : uint8_t { kFirst, kAfterCurrent, kLast, kClash };

  // One per class that is offered values: a small block.
  static void* operator new(size_t bytes) { return Common::AllocateSmall(bytes); }
  static void operator delete(void* index, size_t bytes) noexcept { Common::FreeSmall(index, bytes); }

  uint64_t edits = 0;
  // The class's argument name when the index was made.
  Common::string name;
  Place place = kFirst;
  uint64_t bits[kBits / 64] = {};

  void Add(uint64_t hash) {
    const unsigned a = unsigned(hash) % kBits;
    const unsigned b = unsigned(hash >> 32) % kBits;
    bits[a / 64] |= uint64_t(1) << (a % 64);
    bits[b / 64] |= uint64_t(1) << (b % 64);
  }
  bool MayHold(uint64_t hash) const {
    const unsigned a = unsigned(hash) % kBits;
    const unsigned b = unsigned(hash >> 32) % kBits;
    return (bits[a / 64] >> (a % 64) & 1) != 0 && (bits[b / 64] >> (b % 64) & 1) != 0;
  }
};

namespace {

std::unique_ptr<const Common::string> CopyKind(const char* kind) {
  return std::make_unique<const Common::string>(kind);
}

std::unique_ptr<const Common::string> CopyKind(const Common::string* kind) {
  return kind != nullptr ? std::make_unique<const Common::string>(*kind) : nullptr;
}

}  // namespace

Capability::KindCode Capability::CodeOf(const char* kind) {
  if (kind == nullptr) return KindCode::kOther;
  if (std::strcmp(kind, ATTR_NAME_CAPABILITY) == 0) return KindCode::kRoot;
  if (std::strcmp(kind, ATTR_NAME_CAPABILITY_CLASS) == 0) return KindCode::kClass;
  if (std::strcmp(kind, ATTR_NAME_CAPABILITY_INSTANCE) == 0) return KindCode::kInstance;
  return KindCode::kOther;
}

Capability::Capability() : m_code(KindCode::kRoot) {}

Capability::Capability(const char* kind) : m_code(CodeOf(kind)) {
  if (m_code == KindCode::kOther) m_otherKind = CopyKind(kind);
}

Capability::Capability(KindCode code) : m_code(code) {}

Capability::Capability(const Capability& other)
    : AttributePublisher(),
      AttributeSource(other),
      CapabilitySubscriber(),
      Common::CountedInPlace(),
      Common::LocalStaticAllocator<Capability, 10000, 8>(),
      m_code(other.m_code),
      m_otherKind(CopyKind(other.m_otherKind.get())),
      m_children(other.m_children) {}

Capability::~Capability() {}

Capability& Capability::operator=(const Capability& other) {
  if (this != &other) {
    AttributeSource::operator=(other);
    m_otherKind = CopyKind(other.m_otherKind.get());
    m_code = other.m_code;
    m_children = other.m_children;
    m_index.reset();
  }
  return *this;
}

Common::string Capability::Kind() const {
  switch (m_code) {
    case KindCode::kRoot:
      return ATTR_NAME_CAPABILITY;
    case KindCode::kClass:
      return ATTR_NAME_CAPABILITY_CLASS;
    case KindCode::kInstance:
      return ATTR_NAME_CAPABILITY_INSTANCE;
    case KindCode::kOther:
      break;
  }
  return m_otherKind != nullptr ? *m_otherKind : Common::string();
}

void Capability::pSetAttributeImpl(const Attribute& attribute) {
  AttributeSource::pSetAttributeImpl(attribute);
  CountEdit();
}

void Capability::pRemoveAttributeImpl(const Common::string& name) {
  AttributeSource::pRemoveAttributeImpl(name);
  CountEdit();
}

void Capability::pAttributesReplaced() {
  AttributeSource::pAttributesReplaced();
  CountEdit();
}

Common::shared_ptr<Capability> Capability::Clone() const {
  Common::shared_ptr<Capability> copy(new Capability(m_code));
  copy->m_otherKind = CopyKind(m_otherKind.get());
  copy->AttributeSource::operator=(*this);
  for (CapabilityList::const_iterator it = m_children.Begin(); it != m_children.End(); ++it) {
    copy->m_children.PushBack((*it)->Clone());
  }
  return copy;
}

void Capability::DropHolders(const Common::string& name, const Common::string& value) {
  // A child without the attribute holds the empty text.
  for (CapabilityList::iterator it = m_children.Begin(); it != m_children.End();) {
    const AttributeValue* held = (*it)->FindValue(name);
    if (held != nullptr ? held->EqualsText(value) : value.IsEmpty()) {
      it = m_children.Erase(it);
    } else {
      ++it;
    }
  }
}

void Capability::AddCapability(Common::shared_ptr<Capability> child) {
  if (m_code == KindCode::kClass && child->m_code == KindCode::kInstance) {
    // The argument name, unless an edit since the index was made may have
    // changed it.
    Common::string madeName;
    const Common::string* name = &madeName;
    if (m_index != nullptr && m_index->edits == g_attributeEdits.load(std::memory_order_relaxed)) {
      name = &m_index->name;
    } else {
      const AttributeValue* named = FindValue(ATTR_NAME_ATTRIBUTE_NAME);
      if (named != nullptr) madeName = named->ToString();
    }
    // Commonly the value just changes its name, which moves its entry; the
    // child, held here, keeps the text.
    const Common::string* value = nullptr;
    if (*name != ATTR_NAME_CAPABILITY_INSTANCE)
      value = child->pRenameToText(ATTR_NAME_CAPABILITY_INSTANCE, *name);
    Common::string setValue;
    if (value == nullptr) {
      const AttributeValue* instance = child->FindValue(ATTR_NAME_CAPABILITY_INSTANCE);
      const Attribute keyed(*name, instance != nullptr ? instance->ToString() : Common::string());
      setValue = keyed.second.ToString();
      value = &setValue;
      child->SetAttribute(keyed);
      child->RemoveAttribute(ATTR_NAME_CAPABILITY_INSTANCE);
    }
    // Made afresh after any edit: children (and this class's name) may have
    // changed since, the renamed child among them when it is already here.
    const uint64_t edits = g_attributeEdits.load(std::memory_order_relaxed);
    if (m_index == nullptr || m_index->edits != edits) RemakeIndex(*name, edits);
    const uint64_t hash = HashText(value->CStr(), value->Length());
    if (m_index->MayHold(hash)) DropHolders(*name, *value);
    m_index->Add(hash);
  } else if (m_code == KindCode::kClass) {
    // Another kind of child holds what it holds; the next instance looks.
    m_index.reset();
  }
  m_children.PushBack(child);
}

void Capability::RemakeIndex(const Common::string& name, uint64_t edits) {
  if (m_index == nullptr) m_index.reset(new ValueIndex());
  std::fill(std::begin(m_index->bits), std::end(m_index->bits), 0);
  m_index->edits = edits;
  // The name may be the index's own: it is kept, not copied.
  if (&name != &m_index->name) m_index->name = name;
  if (name == ATTR_NAME_CAPABILITY_INSTANCE || name == ATTR_NAME_CURRENT_VALUE ||
      name == ATTR_NAME_DEFAULT_VALUE) {
    m_index->place = ValueIndex::kClash;
  } else if (name < ATTR_NAME_CURRENT_VALUE) {
    m_index->place = ValueIndex::kFirst;
  } else if (name < ATTR_NAME_DEFAULT_VALUE) {
    m_index->place = ValueIndex::kAfterCurrent;
  } else {
    m_index->place = ValueIndex::kLast;
  }
  for (CapabilityList::iterator it = m_children.Begin(); it != m_children.End(); ++it) {
    m_index->Add(HashHeld(**it, name));
  }
}

Common::shared_ptr<Capability> Capability::AddInstance(const Common::string& text, bool isDefault,
                                                       bool isCurrent) {
  if (m_code == KindCode::kClass) {
    const uint64_t edits = g_attributeEdits.load(std::memory_order_relaxed);
    if (m_index == nullptr || m_index->edits != edits) {
      const AttributeValue* named = FindValue(ATTR_NAME_ATTRIBUTE_NAME);
      RemakeIndex(named != nullptr ? named->ToString() : Common::string(), edits);
    }
    const ValueIndex::Place place = m_index->place;
    if (place != ValueIndex::kClash) {
      const Common::string& name = m_index->name;
      const uint64_t hash = HashText(text.CStr(), text.Length());
      if (m_index->MayHold(hash)) DropHolders(name, text);
      m_index->Add(hash);
      Common::shared_ptr<Capability> child(new CapabilityInstance(CapabilityInstance::Bare()));
      // In name order: the value, "ATTR_NAME_CURRENT_VALUE" and
      // "ATTR_NAME_DEFAULT_VALUE" where the instance has them.
      if (place == ValueIndex::kFirst) child->pAppendLast(name, text);
      const NodeParts& parts = Parts();
      if (isCurrent) child->pAppendLast(parts.current.first, parts.current.second);
      if (place == ValueIndex::kAfterCurrent) child->pAppendLast(name, text);
      if (isDefault) child->pAppendLast(parts.byDefault.first, parts.byDefault.second);
      if (place == ValueIndex::kLast) child->pAppendLast(name, text);
      m_children.PushBack(child);
      return child;
    }
  }
  Common::shared_ptr<Capability> child(new CapabilityInstance(text, isDefault, isCurrent));
  AddCapability(child);
  return child;
}

void Capability::RemoveCapability(Common::shared_ptr<Capability> child) {
  for (CapabilityList::iterator it = m_children.Begin(); it != m_children.End(); ++it) {
    if (it->Get() == child.Get()) {
      m_children.Erase(it);
      return;
    }
  }
}

CapabilityFinder::CapabilityFinder(const Common::shared_ptr<Capability>& root) : m_root(root) {}

CapabilityFinder::~CapabilityFinder() {}

void CapabilityFinder::AddAttribute(const Attribute& attribute) { m_wanted.Insert(attribute); }

bool CapabilityFinder::Matches(Capability& node) const {
  for (AttributeMap::const_iterator it = m_wanted.Begin(); it != m_wanted.End(); ++it) {
    if (!node.HasAttribute(it->first) || node.GetValueString(it->first) != it->second.ToString()) {
      return false;
    }
  }
  return true;
}

void CapabilityFinder::FindChildren(CapabilityList& result) {
  if (m_root.Get() == nullptr) {
    return;
  }
  for (CapabilityList::iterator it = m_root->CapabilitiesBegin(); it != m_root->CapabilitiesEnd(); ++it) {
    if (Matches(**it)) {
      result.PushBack(*it);
    }
  }
}

Common::shared_ptr<Capability> CapabilityFinder::FindFirst() {
  if (m_root.Get() != nullptr) {
    for (CapabilityList::iterator it = m_root->CapabilitiesBegin(); it != m_root->CapabilitiesEnd(); ++it) {
      if (Matches(**it)) {
        return *it;
      }
    }
  }
  return Common::shared_ptr<Capability>();
}

}  // namespace Core

template <class Text>
void CapabilityClass::AppendArguments(const Text& attributeName, const Text& instanceType,
                                      const Text& cardinality, const Text& action,
                                      const Text& instanceRange) {
  const NodeParts& parts = Parts();
  // In name order.
  pAppendLast(parts.action, action);
  pAppendLast(parts.attributeName, attributeName);
  pAppendLast(parts.cardinality, cardinality);
  pAppendLast(parts.instanceRange, instanceRange);
  pAppendLast(parts.instanceType, instanceType);
}

CapabilityClass::CapabilityClass(const Core::AttributeValue& attributeName,
                                 const Core::AttributeValue& instanceType,
                                 const Core::AttributeValue& cardinality, const Core::AttributeValue& action,
                                 const Core::AttributeValue& instanceRange)
    : Core::Capability(KindCode::kClass) {
  AppendArguments(attributeName, instanceType, cardinality, action, instanceRange);
}

CapabilityClass::CapabilityClass(const char* attributeName, const char* instanceType, const char* cardinality,
                                 const char* action, const char* instanceRange)
    : Core::Capability(KindCode::kClass) {
  AppendArguments(attributeName, instanceType, cardinality, action, instanceRange);
}

CapabilityInstance::CapabilityInstance(const Core::AttributeValue& value, bool isDefault, bool isCurrent)
    : Core::Capability(KindCode::kInstance) {
  // "ATTR_NAME_CAPABILITY_INSTANCE" sorts before both others.
  const NodeParts& parts = Parts();
  pAppendLast(parts.instance, value);
  if (isCurrent) pAppendLast(parts.current.first, parts.current.second);
  if (isDefault) pAppendLast(parts.byDefault.first, parts.byDefault.second);
}

CapabilityInstance::CapabilityInstance(Bare) : Core::Capability(KindCode::kInstance) {}
