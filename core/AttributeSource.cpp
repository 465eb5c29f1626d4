#include "core/AttributeSource.h"

namespace Core {

AttributeSubscriber::~AttributeSubscriber() {}

AttributeSource::AttributeSource() {}

AttributeSource::AttributeSource(const AttributeSource& other)
    : AttributeSubscriber(), m_attributes(other.m_attributes) {}

AttributeSource::~AttributeSource() {}

AttributeSource& AttributeSource::operator=(const AttributeSource& other) {
  m_attributes = other.m_attributes;
  return *this;
}

AttributeValue AttributeSource::GetValue(const Common::string& name) const {
  AttributeMap::const_iterator found = m_attributes.Find(name);
  return found != m_attributes.End() ? found->second : AttributeValue();
}

void AttributeSource::Clear() { m_attributes.Clear(); }

void AttributeSource::PublishTo(AttributeSubscriber& subscriber) const {
  // A copy, so that publishing into this very source is safe.
  const AttributeMap attributes(m_attributes);
  for (AttributeMap::const_iterator it = attributes.Begin(); it != attributes.End(); ++it) {
    subscriber.SetAttribute(*it);
  }
}

void AttributeSource::pSetAttributeImpl(const Attribute& attribute) { m_attributes.Insert(attribute); }

void AttributeSource::pRemoveAttributeImpl(const Common::string& name) { m_attributes.Erase(name); }

AttributePublisher::~AttributePublisher() {}

void AttributePublisher::Publish(AttributeSubscriber& subscriber, const Attribute& attribute,
                                 bool publishEmpty) {
  if (!publishEmpty && attribute.second.ToString().IsEmpty()) {
    return;
  }
  subscriber.SetAttribute(attribute);
}

}  // namespace Core
