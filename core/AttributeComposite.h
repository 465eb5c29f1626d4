#pragma once

#include <cstdint>

#include "common/Any.h"
#include "common/List.h"
#include "common/SharedPtr.h"
#include "core/AttributeValue.h"

namespace Core {

class AttributeComposite;
typedef Common::list<Common::shared_ptr<AttributeComposite>> AttributeCompositeList;

// Receives the child nodes of a diagnostic data tree.
class AttributeCompositeSubscriber {
 public:
  virtual ~AttributeCompositeSubscriber();

  void Add(const Common::shared_ptr<AttributeComposite>& child) { pAddImpl(child); }
  // Removes the first child that is the same node; answers the position
  // after it, or the end when the node is not a child.
  AttributeCompositeList::iterator Remove(const Common::shared_ptr<AttributeComposite>& child) {
    return pRemoveImpl(child);
  }

 private:
  virtual void pAddImpl(const Common::shared_ptr<AttributeComposite>& child) = 0;
  virtual AttributeCompositeList::iterator pRemoveImpl(
      const Common::shared_ptr<AttributeComposite>& child) = 0;
};

class AttributeCompositePublisher {
 public:
  virtual ~AttributeCompositePublisher();
};

// A node of a diagnostic data tree: a named attribute with child nodes in
// insertion order. Children are shared: a copy of a node holds the same child
// pointers as the node it was copied from.
class AttributeComposite : public Common::pair<Common::string, AttributeValue>,
                           public AttributeCompositeSubscriber {
 public:
  AttributeComposite();
  AttributeComposite(const Common::string& name, const AttributeValue& value);
  explicit AttributeComposite(const Attribute& attribute);
  AttributeComposite(const AttributeComposite& other);
  ~AttributeComposite() override;
  AttributeComposite& operator=(const AttributeComposite& other);

  AttributeCompositeList::iterator AttributesBegin() { return m_children.Begin(); }
  AttributeCompositeList::iterator AttributesEnd() { return m_children.End(); }

  // A number that tells this node apart from every other node made in the
  // process (1, 2, ...; a copy gets a new one). It is the node's identity in
  // the text of an attribute value that holds it.
  uint64_t Serial() const { return m_serial; }

 private:
  void pAddImpl(const Common::shared_ptr<AttributeComposite>& child) override;
  AttributeCompositeList::iterator pRemoveImpl(const Common::shared_ptr<AttributeComposite>& child) override;

  AttributeCompositeList m_children;
  uint64_t m_serial;
};

}  // namespace Core

// A tree node held in an attribute value reads as "node:" and its serial
// ("node:0" for no node): a text that stays the same while the node lives
// and tells nothing of where it lies in memory. Equal when both hold the same
// node.
template <>
struct Common::AnyTraits<Common::shared_ptr<Core::AttributeComposite>> {
  static Common::string ToString(const Common::shared_ptr<Core::AttributeComposite>& node);
  static bool Equals(const Common::shared_ptr<Core::AttributeComposite>& a,
                     const Common::shared_ptr<Core::AttributeComposite>& b) {
    return a == b;
  }
};
