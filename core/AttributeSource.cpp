#include "core/AttributeSource.h"

#include <cstring>

namespace Core {

AttributeSubscriber::~AttributeSubscriber() {}

AttributeSource::AttributeSource() {}

AttributeSource::AttributeSource(const AttributeSource& other)
    : AttributeSubscriber(), m_attributes(other.m_attributes) {}

AttributeSource::~AttributeSource() {}

AttributeSource& AttributeSource::operator=(const AttributeSource& other) {
  m_attributes = other.m_attributes;
  pAttributesReplaced();
  return *this;
}

AttributeValue AttributeSource::GetValue(const Common::string& name) const {
  AttributeMap::const_iterator found = m_attributes.Find(name);
  return found != m_attributes.End() ? found->second : AttributeValue();
}

const AttributeValue* AttributeSource::FindValue(const char* name) const {
  if (name == nullptr) name = "";
  const size_t length = std::strlen(name);
  for (AttributeMap::const_iterator it = m_attributes.Begin(); it != m_attributes.End(); ++it) {
    const Common::string& key = it->first;
    if (key.Length() == length && std::memcmp(key.CStr(), name, length) == 0) {
      return &it->second;
    }
  }
  return nullptr;
}

void AttributeSource::Clear() {
  m_attributes.Clear();
  pAttributesReplaced();
}

void AttributeSource::PublishTo(AttributeSubscriber& subscriber) const {
  // A copy, so that publishing into this very source is safe.
  const AttributeMap attributes(m_attributes);
  for (AttributeMap::const_iterator it = attributes.Begin(); it != attributes.End(); ++it) {
    subscriber.SetAttribute(*it);
  }
}

void AttributeSource::pSetAttributeImpl(const Attribute& attribute) { m_attributes.Insert(attribute); }

void AttributeSource::pRemoveAttributeImpl(const Common::string& name) { m_attributes.Erase(name); }

void AttributeSource::pAttributesReplaced() {}

AttributePublisher::~AttributePublisher() {}

void AttributePublisher::Publish(AttributeSubscriber& subscriber, const Attribute& attribute,
                                 bool publishEmpty) {
  if (!publishEmpty && attribute.second.ToString().IsEmpty()) {
    return;
  }
  subscriber.SetAttribute(attribute);
}

}  // namespace Core
