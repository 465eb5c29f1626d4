#pragma once

#include "common/Any.h"
#include "common/Map.h"
#include "common/Pair.h"
#include "common/String.h"

namespace Core {

// One private attribute: a name and a boxed value of any holdable type.
typedef Common::pair<Common::string, Common::Any> PrivateAttribute;
typedef Common::map<Common::string, Common::Any> PrivateAttributeMap;

// Receives private attributes: values a device keeps for the engine's own use
// and that are never shown.
class PrivateAttributeSubscriber {
 public:
  virtual ~PrivateAttributeSubscriber();

  void SetPrivateAttribute(const PrivateAttribute& attribute) { pSetPrivateAttributeImpl(attribute); }
  void RemovePrivateAttribute(const Common::string& name) { pRemovePrivateAttributeImpl(name); }

 private:
  virtual void pSetPrivateAttributeImpl(const PrivateAttribute& attribute) = 0;
  virtual void pRemovePrivateAttributeImpl(const Common::string& name) = 0;
};

// A private attribute set in ascending byte order of name. Copies clone every
// boxed value. A change of the set (a name added or removed, a value set to
// one that is not the same, SamePrivateAttributesAs) moves the state
// generation (core/PassMemo.h).
class PrivateAttributeSource : public PrivateAttributeSubscriber {
 public:
  PrivateAttributeSource();
  PrivateAttributeSource(const PrivateAttributeSource& other);
  ~PrivateAttributeSource() override;
  PrivateAttributeSource& operator=(const PrivateAttributeSource& other);

  PrivateAttributeMap::iterator PrivateAttributesBegin() { return m_attributes.Begin(); }
  PrivateAttributeMap::iterator PrivateAttributesEnd() { return m_attributes.End(); }

  bool HasPrivateAttribute(const Common::string& name) const;
  // The attribute exists and its boxed value's text is exactly the text.
  bool HasPrivateAttributeValue(const Common::string& name, const Common::string& text) const;
  // A clone of the boxed value; an empty box when the name does not exist.
  Common::Any GetPrivateAttribute(const Common::string& name) const;
  // Removes every private attribute (an empty set stays as it is).
  void ClearPrivateAttributes();
  // The same names with equal boxed values (Common::Any's ==; maps of 16-bit
  // numbers by their entries), in order.
  bool SamePrivateAttributesAs(const PrivateAttributeSource& other) const;
  // Hands every private attribute, in name order, to the subscriber.
  void PublishPrivateTo(PrivateAttributeSubscriber& subscriber) const;

 protected:
  // Called before and after every change of the set; the second moves the
  // state generation here (a device counts it as its own change).
  virtual void pPrivateAttributesChanging();
  virtual void pPrivateAttributesChanged();

 private:
  void pSetPrivateAttributeImpl(const PrivateAttribute& attribute) override;
  void pRemovePrivateAttributeImpl(const Common::string& name) override;

  PrivateAttributeMap m_attributes;
};

class PrivateAttributePublisher {
 public:
  virtual ~PrivateAttributePublisher();
};

}  // namespace Core
