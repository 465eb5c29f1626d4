#include "core/Capability.h"

#include <cstring>

namespace Core {

CapabilitySubscriber::~CapabilitySubscriber() {}

CapabilityPublisher::~CapabilityPublisher() {}

void CapabilityPublisher::Publish(CapabilitySubscriber& subscriber,
                                  const Common::shared_ptr<Capability>& capability) {
  subscriber.AddCapability(capability);
}

Capability::KindCode Capability::CodeOf(const char* kind) {
  if (kind == nullptr) return KindCode::kOther;
  if (std::strcmp(kind, ATTR_NAME_CAPABILITY) == 0) return KindCode::kRoot;
  if (std::strcmp(kind, ATTR_NAME_CAPABILITY_CLASS) == 0) return KindCode::kClass;
  if (std::strcmp(kind, ATTR_NAME_CAPABILITY_INSTANCE) == 0) return KindCode::kInstance;
  return KindCode::kOther;
}

Capability::Capability() : m_kind(ATTR_NAME_CAPABILITY), m_code(KindCode::kRoot) {}

Capability::Capability(const char* kind) : m_kind(kind), m_code(CodeOf(kind)) {}

Capability::Capability(const Capability& other)
    : AttributePublisher(),
      AttributeSource(other),
      CapabilitySubscriber(),
      Common::LocalStaticAllocator<Capability, 10000, 8>(),
      m_kind(other.m_kind),
      m_code(other.m_code),
      m_children(other.m_children) {}

Capability::~Capability() {}

Capability& Capability::operator=(const Capability& other) {
  if (this != &other) {
    AttributeSource::operator=(other);
    m_kind = other.m_kind;
    m_code = other.m_code;
    m_children = other.m_children;
  }
  return *this;
}

Common::shared_ptr<Capability> Capability::Clone() const {
  Common::shared_ptr<Capability> copy(new Capability(m_kind.CStr()));
  copy->AttributeSource::operator=(*this);
  for (CapabilityList::const_iterator it = m_children.Begin(); it != m_children.End(); ++it) {
    copy->m_children.PushBack((*it)->Clone());
  }
  return copy;
}

void Capability::AddCapability(Common::shared_ptr<Capability> child) {
  if (m_code == KindCode::kClass && child->m_code == KindCode::kInstance) {
    const AttributeValue* named = FindValue(ATTR_NAME_ATTRIBUTE_NAME);
    const Common::string name = named != nullptr ? named->ToString() : Common::string();
    Common::string value;
    // Commonly the value just changes its name, which moves its entry.
    if (name == ATTR_NAME_CAPABILITY_INSTANCE ||
        !child->pRenameToText(ATTR_NAME_CAPABILITY_INSTANCE, name, value)) {
      const AttributeValue* instance = child->FindValue(ATTR_NAME_CAPABILITY_INSTANCE);
      const Attribute keyed(name, instance != nullptr ? instance->ToString() : Common::string());
      value = keyed.second.ToString();
      child->SetAttribute(keyed);
      child->RemoveAttribute(ATTR_NAME_CAPABILITY_INSTANCE);
    }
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
  m_children.PushBack(child);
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

CapabilityClass::CapabilityClass(const Core::AttributeValue& attributeName,
                                 const Core::AttributeValue& instanceType,
                                 const Core::AttributeValue& cardinality, const Core::AttributeValue& action,
                                 const Core::AttributeValue& instanceRange)
    : Core::Capability(ATTR_NAME_CAPABILITY_CLASS) {
  // In name order, so each is appended.
  pSetInOrder(Core::Attribute(ATTR_NAME_ACTION, action));
  pSetInOrder(Core::Attribute(ATTR_NAME_ATTRIBUTE_NAME, attributeName));
  pSetInOrder(Core::Attribute(ATTR_NAME_CARDINALITY, cardinality));
  pSetInOrder(Core::Attribute(ATTR_NAME_INSTANCE_RANGE, instanceRange));
  pSetInOrder(Core::Attribute(ATTR_NAME_INSTANCE_TYPE, instanceType));
}

CapabilityInstance::CapabilityInstance(const Core::AttributeValue& value, bool isDefault, bool isCurrent)
    : Core::Capability(ATTR_NAME_CAPABILITY_INSTANCE) {
  pSetInOrder(Core::Attribute(ATTR_NAME_CAPABILITY_INSTANCE, value));
  if (isCurrent) {
    pSetInOrder(Core::Attribute(ATTR_NAME_CURRENT_VALUE, ATTR_VALUE_CURRENT_VALUE_TRUE));
  }
  if (isDefault) {
    pSetInOrder(Core::Attribute(ATTR_NAME_DEFAULT_VALUE, ATTR_VALUE_DEFAULT_VALUE_TRUE));
  }
}
