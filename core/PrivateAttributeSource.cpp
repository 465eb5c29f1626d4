#include "core/PrivateAttributeSource.h"

#include "core/PassMemo.h"

namespace Core {

PrivateAttributeSubscriber::~PrivateAttributeSubscriber() {}

PrivateAttributeSource::PrivateAttributeSource() {}

PrivateAttributeSource::PrivateAttributeSource(const PrivateAttributeSource& other)
    : PrivateAttributeSubscriber(), m_attributes(other.m_attributes) {}

PrivateAttributeSource::~PrivateAttributeSource() {}

PrivateAttributeSource& PrivateAttributeSource::operator=(const PrivateAttributeSource& other) {
  m_attributes = other.m_attributes;
  StateChanged();
  return *this;
}

bool PrivateAttributeSource::HasPrivateAttribute(const Common::string& name) const {
  return m_attributes.Find(name) != m_attributes.End();
}

bool PrivateAttributeSource::HasPrivateAttributeValue(const Common::string& name,
                                                      const Common::string& text) const {
  PrivateAttributeMap::const_iterator found = m_attributes.Find(name);
  return found != m_attributes.End() && found->second.ToString() == text;
}

Common::Any PrivateAttributeSource::GetPrivateAttribute(const Common::string& name) const {
  PrivateAttributeMap::const_iterator found = m_attributes.Find(name);
  return found != m_attributes.End() ? found->second : Common::Any();
}

void PrivateAttributeSource::ClearPrivateAttributes() {
  m_attributes.Clear();
  StateChanged();
}

void PrivateAttributeSource::PublishPrivateTo(PrivateAttributeSubscriber& subscriber) const {
  const PrivateAttributeMap attributes(m_attributes);
  for (PrivateAttributeMap::const_iterator it = attributes.Begin(); it != attributes.End(); ++it) {
    subscriber.SetPrivateAttribute(*it);
  }
}

void PrivateAttributeSource::pSetPrivateAttributeImpl(const PrivateAttribute& attribute) {
  // A value set again as it was changes nothing.
  PrivateAttributeMap::const_iterator held = m_attributes.Find(attribute.first);
  if (held != m_attributes.End() && held->second == attribute.second &&
      held->second.ToString() == attribute.second.ToString()) {
    return;
  }
  m_attributes.Erase(attribute.first);
  m_attributes.Insert(attribute);
  StateChanged();
}

void PrivateAttributeSource::pRemovePrivateAttributeImpl(const Common::string& name) {
  if (m_attributes.Erase(name) == 0) return;
  StateChanged();
}

PrivateAttributePublisher::~PrivateAttributePublisher() {}

}  // namespace Core
