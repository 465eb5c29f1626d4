#include "core/AttributeValue.h"

#include <cstring>

#include "core/AttributeComposite.h"

namespace Core {

// 64-bit numbers are held as unsigned long long whatever the caller's type,
// so that two 64-bit values always compare as the same held type.

AttributeValue::AttributeValue(const char* text) : m_value(Common::string(text)) {}
AttributeValue::AttributeValue(const Common::string& text) : m_value(text) {}
AttributeValue::AttributeValue(uint8_t value) : m_value(value) {}
AttributeValue::AttributeValue(uint16_t value) : m_value(value) {}
AttributeValue::AttributeValue(uint32_t value) : m_value(value) {}
AttributeValue::AttributeValue(unsigned long value) : m_value(static_cast<unsigned long long>(value)) {}
AttributeValue::AttributeValue(unsigned long long value) : m_value(value) {}
AttributeValue::AttributeValue(double value) : m_value(value) {}
AttributeValue::AttributeValue(const AttributeList& value) : m_value(value) {}
AttributeValue::AttributeValue(const AttributeMap& value) : m_value(value) {}
AttributeValue::AttributeValue(const Common::shared_ptr<AttributeComposite>& node) : m_value(node) {}
AttributeValue::AttributeValue(const Common::Any& box) : m_value(box) {}
AttributeValue::AttributeValue(const AttributeValue& other)
    : Common::Convertible(other), m_value(other.m_value) {}

AttributeValue& AttributeValue::operator=(const AttributeValue& other) {
  m_value = other.m_value;
  return *this;
}

AttributeValue& AttributeValue::operator=(const Common::string& text) {
  m_value = text;
  return *this;
}

AttributeValue& AttributeValue::operator=(const char* text) {
  m_value = text;
  return *this;
}

AttributeValue& AttributeValue::operator=(char* text) {
  m_value = text;
  return *this;
}

AttributeValue& AttributeValue::operator=(uint8_t value) {
  m_value = value;
  return *this;
}

AttributeValue& AttributeValue::operator=(uint16_t value) {
  m_value = value;
  return *this;
}

AttributeValue& AttributeValue::operator=(uint32_t value) {
  m_value = value;
  return *this;
}

AttributeValue& AttributeValue::operator=(unsigned long value) {
  m_value = static_cast<unsigned long long>(value);
  return *this;
}

AttributeValue& AttributeValue::operator=(unsigned long long value) {
  m_value = value;
  return *this;
}

AttributeValue& AttributeValue::operator=(const AttributeMap& value) {
  m_value = value;
  return *this;
}

AttributeValue& AttributeValue::operator=(const Attribute& value) {
  m_value = value;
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

bool AttributeValue::operator==(const char* text) const {
  const Common::string mine = ToString();
  const size_t length = text != nullptr ? std::strlen(text) : 0;
  return mine.Length() == length && (length == 0 || std::memcmp(mine.CStr(), text, length) == 0);
}

}  // namespace Core
