#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/AttributeValue.h"

namespace Core {

class AssumedAttributes;

// Receives attributes one at a time. Not locked: a device's attributes are
// written under the device's lock by whoever performs on it.
class AttributeSubscriber {
 public:
  virtual ~AttributeSubscriber();

  void SetAttribute(const Attribute& attribute) { pSetAttributeImpl(attribute); }
  void RemoveAttribute(const Common::string& name) { pRemoveAttributeImpl(name); }

 private:
  virtual void pSetAttributeImpl(const Attribute& attribute) = 0;
  virtual void pRemoveAttributeImpl(const Common::string& name) = 0;
};

// An attribute set: one value per name, kept in ascending byte order of name.
// Setting a name that exists replaces its value in place. Queries of a name
// that does not exist answer false or the empty text. A set of more than a
// few names keeps a table of them, so a query does not walk the set; like
// the set, the table is used by one thread at a time (a query may build it).
class AttributeSource : public AttributeSubscriber {
 public:
  AttributeSource();
  AttributeSource(const AttributeSource& other);
  ~AttributeSource() override;
  // Replaces the whole set with a copy of the other's (no merge).
  AttributeSource& operator=(const AttributeSource& other);

  AttributeMap::iterator AttributesBegin() { return m_attributes.Begin(); }
  AttributeMap::iterator AttributesEnd() { return m_attributes.End(); }
  AttributeMap::const_iterator AttributesBegin() const { return m_attributes.Begin(); }
  AttributeMap::const_iterator AttributesEnd() const { return m_attributes.End(); }

  // The queries come twice: with names and texts as Common::string, and as
  // NUL-terminated texts, which most callers write as literals (no string is
  // made for them).
  bool HasAttribute(const Common::string& name) const { return FindValue(name) != nullptr; }
  bool HasAttribute(const char* name) const { return FindValue(name) != nullptr; }

  // The attribute exists and its text form is exactly the text.
  bool HasAttributeValue(const Common::string& name, const Common::string& text) const {
    const AttributeValue* value = FindValue(name);
    return value != nullptr && value->EqualsText(text);
  }
  bool HasAttributeValue(const char* name, const char* text) const {
    const AttributeValue* value = FindValue(name);
    return value != nullptr && *value == text;
  }
  bool HasAttributeValue(const Common::string& name, const char* text) const {
    const AttributeValue* value = FindValue(name);
    return value != nullptr && *value == text;
  }
  bool HasAttributeValue(const char* name, const Common::string& text) const {
    const AttributeValue* value = FindValue(name);
    return value != nullptr && value->EqualsText(text);
  }

  // The attribute's text form; the empty text when it does not exist.
  Common::string GetValueString(const Common::string& name) const {
    const AttributeValue* value = FindValue(name);
    return value != nullptr ? value->ToString() : Common::string();
  }
  Common::string GetValueString(const char* name) const {
    const AttributeValue* value = FindValue(name);
    return value != nullptr ? value->ToString() : Common::string();
  }

  // A copy of the value; a value holding the empty text when it does not exist.
  AttributeValue GetValue(const Common::string& name) const;
  // The value itself, or null; valid until the attribute is set or removed.
  // While attributes are assumed (core/AssumedAttributes.h) a query of an
  // assumed one answers the assumption.
  const AttributeValue* FindValue(const Common::string& name) const {
    if (s_assumed != nullptr) [[unlikely]] return FindAssumed(name.CStr(), name.Length());
    const Attribute* found = FindEntry(name.CStr(), name.Length());
    return found != nullptr ? &found->second : nullptr;
  }
  // Inline, so that a literal's length is counted when compiling.
  const AttributeValue* FindValue(const char* name) const {
    if (name == nullptr) name = "";
    if (s_assumed != nullptr) [[unlikely]] return FindAssumed(name, std::strlen(name));
    const Attribute* found = FindEntry(name, std::strlen(name));
    return found != nullptr ? &found->second : nullptr;
  }

  // Whether attributes are assumed now (core/AssumedAttributes.h): what an
  // index of attribute values holds is then not what a query answers.
  static bool Assuming() { return s_assumed != nullptr; }

  // Removes every attribute; an empty set stays as it is (pAttributesReplaced
  // is not called).
  void Clear();

  // The same names with values SameAs each other's, but the attribute named
  // `except` (null: none), which either set may hold or lack.
  bool SameAttributesAs(const AttributeSource& other, const char* except = nullptr) const;

  // Hands every attribute, in name order, to the subscriber's SetAttribute:
  // an overwrite-merge that leaves the subscriber's other attributes alone.
  void PublishTo(AttributeSubscriber& subscriber) const;

 protected:
  // A class that keeps something derived from its attributes extends these
  // and pAttributesReplaced, which Clear and assignment call afterwards
  // when they changed the set.
  void pSetAttributeImpl(const Attribute& attribute) override;
  void pRemoveAttributeImpl(const Common::string& name) override;
  virtual void pAttributesReplaced();
  // Called by Clear and assignment before they change the set.
  virtual void pAttributesReplacing();
  // What pSetAttributeImpl and pRemoveAttributeImpl do here, answering
  // whether the set changed: a value SameAs the one held changes nothing.
  bool pStore(const Attribute& attribute);
  bool pErase(const Common::string& name);
  // Sets the attribute, appending it without a walk when its name sorts
  // after every present name: for building a set in name order. Like
  // SetAttribute for a class that keeps nothing derived from names.
  void pSetInOrder(const Attribute& attribute) { pSetInOrder(attribute.first, attribute.second); }
  void pSetInOrder(const Common::string& name, const AttributeValue& value);
  // Appends the attribute, made in place from what converts to a name and a
  // value, without comparing names: for a set that its class builds in name
  // order, each name after every present one.
  template <class Name, class Value>
  void pAppendLast(const Name& name, const Value& value) {
    m_names.reset();
    m_attributes.AppendLast(name, value);
  }
  // Moves the value of the attribute `from`, as its text form, to the name
  // `to` and answers the text it now holds (valid until that attribute is
  // set or removed); a set that lacks `from` or already has `to` is left as
  // it is (null). Nothing is allocated: for sets whose class keeps nothing
  // derived from names (not a device).
  const Common::string* pRenameToText(const char* from, const Common::string& to);

 private:
  struct NameTable;

  // The entry of the name (length bytes), or null.
  const Attribute* FindEntry(const char* name, size_t length) const;
  // FindValue while attributes are assumed.
  const AttributeValue* FindAssumed(const char* name, size_t length) const;

  friend class AssumedAttributes;
  // The assumptions in force, or null; set and cleared by AssumedAttributes
  // under the engine lock, which every reader of a device holds.
  static const AssumedAttributes* s_assumed;

  AttributeMap m_attributes;
  // Built by a query once the set is large, dropped when a name comes or goes.
  mutable std::unique_ptr<NameTable> m_names;
};

// Base of everything that hands attributes to subscribers.
class AttributePublisher {
 public:
  virtual ~AttributePublisher();

  // Hands the attribute to the subscriber. Unless publishEmpty is set, a
  // value whose text form is empty (unset texts, maps, pairs, empty lists)
  // is dropped and the subscriber's attribute of that name stays as it was.
  static void Publish(AttributeSubscriber& subscriber, const Attribute& attribute, bool publishEmpty = false);
};

}  // namespace Core
