#include "core/AttributeComposite.h"

namespace Core {

AttributeCompositeSubscriber::~AttributeCompositeSubscriber() {}

AttributeCompositePublisher::~AttributeCompositePublisher() {}

AttributeComposite::AttributeComposite() {}

AttributeComposite::AttributeComposite(const Common::string& name, const AttributeValue& value)
    : Common::pair<Common::string, AttributeValue>(name, value) {}

AttributeComposite::AttributeComposite(const Attribute& attribute)
    : Common::pair<Common::string, AttributeValue>(attribute.first, attribute.second) {}

AttributeComposite::AttributeComposite(const AttributeComposite& other)
    : Common::pair<Common::string, AttributeValue>(other.first, other.second),
      AttributeCompositeSubscriber(),
      m_children(other.m_children) {}

AttributeComposite::~AttributeComposite() {}

AttributeComposite& AttributeComposite::operator=(const AttributeComposite& other) {
  if (this != &other) {
    first = other.first;
    second = other.second;
    m_children = other.m_children;
  }
  return *this;
}

void AttributeComposite::pAddImpl(const Common::shared_ptr<AttributeComposite>& child) {
  m_children.PushBack(child);
}

AttributeCompositeList::iterator AttributeComposite::pRemoveImpl(
    const Common::shared_ptr<AttributeComposite>& child) {
  for (AttributeCompositeList::iterator it = m_children.Begin(); it != m_children.End(); ++it) {
    if (it->Get() == child.Get()) {
      return m_children.Erase(it);
    }
  }
  return m_children.End();
}

}  // namespace Core
