#pragma once

#include <cstdint>

#include "common/Any.h"
#include "common/Convertible.h"
#include "common/List.h"
#include "common/Map.h"
#include "common/Pair.h"
#include "common/SharedPtr.h"
#include "common/String.h"

namespace Core {

class AttributeComposite;
class AttributeValue;

// One attribute: its name, then its value.
typedef Common::pair<Common::string, AttributeValue> Attribute;
// A set of attributes, one per name, in ascending byte order of name.
typedef Common::map<Common::string, AttributeValue> AttributeMap;
typedef Common::list<AttributeValue> AttributeList;

// The value of one attribute: a box that holds exactly one value of a text,
// text pointer, unsigned number, double, list, map, pair or diagnostic tree
// node. The held type follows the last construction or assignment. Copies
// clone the held value (texts, lists, maps and pairs deeply; a tree node is
// shared). A text is kept in the value itself, the commonest case: making,
// copying and comparing one allocates nothing beyond the text's own storage.
//
// Most code compares values by their text form (ToString). Numbers and
// integer literals must name their width: an int argument is ambiguous on
// purpose.
class AttributeValue : public Common::Convertible {
 public:
  // Holds the empty Common::string.
  AttributeValue() : m_isText(true) {}
  // Holds a Common::string copy of the text (null gives the empty text).
  AttributeValue(const char* text) : m_text(text), m_isText(true) {}
  AttributeValue(const Common::string& text) : m_text(text), m_isText(true) {}
  AttributeValue(uint8_t value);
  AttributeValue(uint16_t value);
  AttributeValue(uint32_t value);
  AttributeValue(unsigned long value);
  AttributeValue(unsigned long long value);
  AttributeValue(double value);
  AttributeValue(const AttributeList& value);
  AttributeValue(const AttributeMap& value);
  AttributeValue(const Common::shared_ptr<AttributeComposite>& node);
  // Holds a copy of the box: a value of any holdable type, for arguments
  // that carry an object of a higher layer (a command pointer, say). An
  // empty box gives an empty value, whose text is empty and which equals
  // nothing.
  explicit AttributeValue(const Common::Any& box);
  AttributeValue(const AttributeValue& other)
      : Common::Convertible(other),
        m_text(other.m_text),
        m_value(other.m_isText ? Common::Any() : other.m_value),
        m_isText(other.m_isText) {}
  ~AttributeValue() override {}

  AttributeValue& operator=(const AttributeValue& other);
  AttributeValue& operator=(const Common::string& text);
  // The pointer itself is held, not a copy of the text: the text must
  // outlive the value, and value equality compares pointers.
  AttributeValue& operator=(const char* text);
  AttributeValue& operator=(char* text);
  AttributeValue& operator=(uint8_t value);
  AttributeValue& operator=(uint16_t value);
  AttributeValue& operator=(uint32_t value);
  AttributeValue& operator=(unsigned long value);
  AttributeValue& operator=(unsigned long long value);
  AttributeValue& operator=(const AttributeMap& value);
  AttributeValue& operator=(const Attribute& value);

  // The text form: texts as they are, numbers in decimal ("%u", 64-bit
  // digits, "%f"), a list as its elements' texts joined by one blank, a
  // tree node as "node:" and its serial (core/AttributeComposite.h), and the
  // empty text for maps and pairs.
  Common::string ToString() const override { return m_isText ? m_text : m_value.ToString(); }
  // The held text itself, without a copy; null for a value of another type
  // (ask ToString). Valid while the value is neither assigned nor destroyed.
  const Common::string* HeldText() const { return m_isText ? &m_text : nullptr; }

  // A copy of the held list or map; an empty one when the value holds
  // anything else.
  AttributeList AsList() const;
  AttributeMap AsMap() const;
  // The box itself, for Common::AnyCast to a type this class does not
  // name; valid while the value is neither assigned nor destroyed. A text's
  // box is made on the first call.
  const Common::Any& Box() const;

  // Same held type and equal held values: texts by their bytes, text
  // pointers by address, numbers numerically (NaN equals nothing), lists
  // and maps by containment (order and repetitions ignored), tree nodes by
  // identity.
  bool operator==(const AttributeValue& other) const {
    if (m_isText || other.m_isText) return m_isText && other.m_isText && m_text == other.m_text;
    return m_value == other.m_value;
  }
  bool operator!=(const AttributeValue& other) const { return !(*this == other); }
  // The same value as written anywhere: the same held type and equal as
  // operator== says, lists and maps element by element in their order (so
  // that their text forms are equal too). Setting an attribute to a value
  // SameAs the one it holds changes nothing (core/PassMemo.h).
  bool SameAs(const AttributeValue& other) const {
    if (m_isText || other.m_isText) return m_isText && other.m_isText && m_text == other.m_text;
    return SameHeld(other);
  }
  // A 64-bit digest of the held value and, for texts, numbers, lists and
  // maps, its type: values SameAs each other have the same digest (a box of
  // another type digests its text alone).
  uint64_t Digest() const;
  // The text form equals the NUL-terminated text exactly (case counts).
  // Inline for a held text, so that a literal's length is known when
  // compiling.
  bool operator==(const char* text) const { return m_isText ? m_text == text : FormEquals(text); }
  bool operator!=(const char* text) const { return !(*this == text); }
  // The text form equals the text (same length, same bytes).
  bool EqualsText(const Common::string& text) const { return m_isText ? m_text == text : text == ToString(); }

 private:
  void HoldText(const Common::string& text);
  // operator==(const char*) for a value of another type.
  bool FormEquals(const char* text) const;
  // SameAs for two values that are not texts.
  bool SameHeld(const AttributeValue& other) const;
  template <class T>
  void Hold(const T& value);

  // The text, when m_isText.
  Common::string m_text;
  // Any other value; for a text, nothing or the box that Box made.
  mutable Common::Any m_value;
  bool m_isText;
};

// The text equals the value's text form (same length, same bytes).
inline bool operator==(const Common::string& text, const AttributeValue& value) {
  return value.EqualsText(text);
}

inline bool operator!=(const Common::string& text, const AttributeValue& value) {
  return !value.EqualsText(text);
}

}  // namespace Core
