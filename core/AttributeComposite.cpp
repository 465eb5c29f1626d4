/*
 * Builds, copies and edits the nodes of a tree of named values whose children are held by shared
 * pointers. Each constructor draws a fresh serial from one counter for the whole process, and
 * assignment leaves the serial alone, so the number follows the object and not its contents. The
 * text form of a node held in an attribute value, at the end, is made from that serial.
 */
#include "core/AttributeComposite.h"

#include <atomic>

#include "common/Convert.h"

namespace Core {

namespace {

// Nodes are made on request threads and on the report job's thread.
uint64_t NextSerial() {
  static std::atomic<uint64_t> last{0};
  // The increment and the read of its result are one atomic step, so two threads cannot get the
  // same number. The first node gets 1, which leaves 0 for the text of a null pointer.
  return ++last;
}

}  // namespace

AttributeCompositeSubscriber::~AttributeCompositeSubscriber() {}

AttributeCompositePublisher::~AttributeCompositePublisher() {}

AttributeComposite::AttributeComposite() : m_serial(NextSerial()) {}

AttributeComposite::AttributeComposite(const Common::string& name, const AttributeValue& value)
    : Common::pair<Common::string, AttributeValue>(name, value), m_serial(NextSerial()) {}

AttributeComposite::AttributeComposite(const Attribute& attribute)
    : Common::pair<Common::string, AttributeValue>(attribute.first, attribute.second),
      m_serial(NextSerial()) {}

AttributeComposite::AttributeComposite(const AttributeComposite& other)
    : Common::pair<Common::string, AttributeValue>(other.first, other.second),
      AttributeCompositeSubscriber(),
      m_children(other.m_children),
      m_serial(NextSerial()) {}

AttributeComposite::~AttributeComposite() {}

AttributeComposite& AttributeComposite::operator=(const AttributeComposite& other) {
  // The target keeps its own serial: a node with serial 5 that is assigned from one with serial 9
  // still reads as "node:5".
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

Common::string Common::AnyTraits<Common::shared_ptr<Core::AttributeComposite>>::ToString(
    const Common::shared_ptr<Core::AttributeComposite>& node) {
  return Common::string("node:") + Common::ToString(node.Get() == nullptr ? uint64_t(0) : node->Serial());
}
