#include "core/AttributeValue.h"

#include <cstring>

#include "core/AttributeComposite.h"

namespace Core {

// 64-bit numbers are held as unsigned long long whatever the caller's type,
// so that two 64-bit values always compare as the same held type.

AttributeValue::AttributeValue(uint8_t value) : m_value(value), m_isText(false) {}
AttributeValue::AttributeValue(uint16_t value) : m_value(value), m_isText(false) {}
AttributeValue::AttributeValue(uint32_t value) : m_value(value), m_isText(false) {}
AttributeValue::AttributeValue(unsigned long value)
    : m_value(static_cast<unsigned long long>(value)), m_isText(false) {}
AttributeValue::AttributeValue(unsigned long long value) : m_value(value), m_isText(false) {}
AttributeValue::AttributeValue(double value) : m_value(value), m_isText(false) {}
AttributeValue::AttributeValue(const AttributeList& value) : m_value(value), m_isText(false) {}
AttributeValue::AttributeValue(const AttributeMap& value) : m_value(value), m_isText(false) {}
AttributeValue::AttributeValue(const Common::shared_ptr<AttributeComposite>& node)
    : m_value(node), m_isText(false) {}
AttributeValue::AttributeValue(const Common::Any& box) : m_isText(false) {
  // A boxed text is a text like any other.
  if (const Common::string* text = Common::AnyCast<Common::string>(box)) {
    HoldText(*text);
  } else {
    m_value = box;
  }
}

void AttributeValue::HoldText(const Common::string& text) {
  m_text = text;
  m_isText = true;
  m_value = Common::Any();
}

template <class T>
void AttributeValue::Hold(const T& value) {
  m_value = value;
  m_isText = false;
  m_text.Clear();
}

const Common::Any& AttributeValue::Box() const {
  if (m_isText && m_value.IsEmpty()) {
    m_value = m_text;
  }
  return m_value;
}

AttributeValue& AttributeValue::operator=(const AttributeValue& other) {
  if (this != &other) {
    if (other.m_isText) {
      HoldText(other.m_text);
    } else {
      m_value = other.m_value;
      m_isText = false;
      m_text.Clear();
    }
  }
  return *this;
}

AttributeValue& AttributeValue::operator=(const Common::string& text) {
  // The text may be this value's own.
  const Common::string copy(text);
  HoldText(copy);
  return *this;
}

AttributeValue& AttributeValue::operator=(const char* text) {
  Hold(text);
  return *this;
}

AttributeValue& AttributeValue::operator=(char* text) {
  Hold(text);
  return *this;
}

AttributeValue& AttributeValue::operator=(uint8_t value) {
  Hold(value);
  return *this;
}

AttributeValue& AttributeValue::operator=(uint16_t value) {
  Hold(value);
  return *this;
}

AttributeValue& AttributeValue::operator=(uint32_t value) {
  Hold(value);
  return *this;
}

AttributeValue& AttributeValue::operator=(unsigned long value) {
  Hold(static_cast<unsigned long long>(value));
  return *this;
}

AttributeValue& AttributeValue::operator=(unsigned long long value) {
  Hold(value);
  return *this;
}

AttributeValue& AttributeValue::operator=(const AttributeMap& value) {
  Hold(value);
  return *this;
}

AttributeValue& AttributeValue::operator=(const Attribute& value) {
  Hold(value);
  return *this;
}

AttributeList AttributeValue::AsList() const {
  const AttributeList* held = Common::AnyCast<AttributeList>(m_value);
  return held != nullptr ? *held : AttributeList();
}

AttributeMap AttributeValue::AsMap() const {
  const AttributeMap* held = Common::AnyCast<AttributeMap>(m_value);
  return held != nullptr ? *held : AttributeMap();
}

bool AttributeValue::FormEquals(const char* text) const {
  const Common::string mine = m_value.ToString();
  const size_t length = text != nullptr ? std::strlen(text) : 0;
  return mine.Length() == length && (length == 0 || std::memcmp(mine.CStr(), text, length) == 0);
}

}  // namespace Core
