/*
 * Keeps one attribute value either as a text in m_text or as a box in m_value, with m_isText
 * telling which. Taking a text empties the box, and taking anything else clears the text; Box may
 * later fill the box of a text with a copy, which comparisons do not read. SameHeld and Digest go
 * through lists and maps element by element, calling SameAs and Digest on the nested values, so
 * both recurse as deep as the value is nested.
 */
#include "core/AttributeValue.h"

#include <cstring>
#include <functional>
#include <string_view>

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
  // This also drops a box that Box made for an earlier text. Box fills only an empty one, so a box
  // left here would go on showing the old text.
  m_value = Common::Any();
}

// The box takes T exactly as the caller passes it, which is why the assignment from unsigned long
// casts before it calls this.
template <class T>
void AttributeValue::Hold(const T& value) {
  m_value = value;
  m_isText = false;
  m_text.Clear();
}

const Common::Any& AttributeValue::Box() const {
  // The first call on a text writes to the value although the method is const, so it is not a mere
  // read. m_isText stays true, and m_text remains what is compared.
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
  // A text needs no test of its own: its box is empty or holds a string, so the cast gives null
  // and an empty list is returned. AsMap works the same way.
  const AttributeList* held = Common::AnyCast<AttributeList>(m_value);
  return held != nullptr ? *held : AttributeList();
}

AttributeMap AttributeValue::AsMap() const {
  const AttributeMap* held = Common::AnyCast<AttributeMap>(m_value);
  return held != nullptr ? *held : AttributeMap();
}

namespace {

// The digest so far goes into each step, so the order of the pieces matters. The multiplier is
// odd, so from the same digest two different pieces cannot give the same result.
uint64_t Mix(uint64_t digest, uint64_t piece) {
  return (digest ^ piece) * 0xFF51AFD7ED558CCDull + 0x632BE59BD9B4E019ull;
}

uint64_t TextDigest(const Common::string& text) {
  // The length is passed along, so bytes after an embedded NUL count too. std::hash promises equal
  // results only within one run of the program, so digests are not for storing.
  return std::hash<std::string_view>()(std::string_view(text.CStr(), text.Length()));
}

}  // namespace

uint64_t AttributeValue::Digest() const {
  // Each held type starts from its own number, as values of different types are not the same: 5 as
  // uint32_t gives Mix(3, 5), as uint16_t Mix(4, 5).
  if (m_isText) return Mix(1, TextDigest(m_text));
  if (const unsigned long long* number = Common::AnyCast<unsigned long long>(m_value)) return Mix(2, *number);
  if (const uint32_t* number = Common::AnyCast<uint32_t>(m_value)) return Mix(3, *number);
  if (const uint16_t* number = Common::AnyCast<uint16_t>(m_value)) return Mix(4, *number);
  if (const uint8_t* number = Common::AnyCast<uint8_t>(m_value)) return Mix(5, *number);
  if (const char* const* text = Common::AnyCast<const char*>(m_value)) {
    // The address is digested and not the characters, in line with how held text pointers are
    // compared.
    return Mix(6, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(*text)));
  }
  if (const AttributeList* list = Common::AnyCast<AttributeList>(m_value)) {
    uint64_t digest = 7;
    for (AttributeList::const_iterator it = list->Begin(); it != list->End(); ++it) digest = Mix(digest, it->Digest());
    return digest;
  }
  if (const AttributeMap* map = Common::AnyCast<AttributeMap>(m_value)) {
    uint64_t digest = 8;
    for (AttributeMap::const_iterator it = map->Begin(); it != map->End(); ++it) {
      // Name and value go in as two steps, so a value that moves to another name changes the
      // digest.
      digest = Mix(Mix(digest, TextDigest(it->first)), it->second.Digest());
    }
    return digest;
  }
  if (const double* number = Common::AnyCast<double>(m_value)) {
    uint64_t bits = 0;
    std::memcpy(&bits, number, sizeof bits);
    return Mix(10, bits);
  }
  // A box of a higher layer's type, or a pair: by its text.
  return Mix(9, TextDigest(m_value.ToString()));
}

bool AttributeValue::SameHeld(const AttributeValue& other) const {
  // Containers are walked here because the comparison of boxes ignores order: the lists (1, 2) and
  // (2, 1) are equal by operator== but not the same by SameAs.
  if (const AttributeList* mine = Common::AnyCast<AttributeList>(m_value)) {
    const AttributeList* theirs = Common::AnyCast<AttributeList>(other.m_value);
    if (theirs == nullptr) return false;
    AttributeList::const_iterator a = mine->Begin();
    AttributeList::const_iterator b = theirs->Begin();
    for (; a != mine->End() && b != theirs->End(); ++a, ++b) {
      if (!a->SameAs(*b)) return false;
    }
    // The loop stops at the end of the shorter list, so both must have ended: (1) against (1, 2)
    // fails here.
    return a == mine->End() && b == theirs->End();
  }
  if (const AttributeMap* mine = Common::AnyCast<AttributeMap>(m_value)) {
    const AttributeMap* theirs = Common::AnyCast<AttributeMap>(other.m_value);
    if (theirs == nullptr) return false;
    AttributeMap::const_iterator a = mine->Begin();
    AttributeMap::const_iterator b = theirs->Begin();
    for (; a != mine->End() && b != theirs->End(); ++a, ++b) {
      if (!(a->first == b->first) || !a->second.SameAs(b->second)) return false;
    }
    return a == mine->End() && b == theirs->End();
  }
  if (const Attribute* mine = Common::AnyCast<Attribute>(m_value)) {
    const Attribute* theirs = Common::AnyCast<Attribute>(other.m_value);
    // The value of the pair is compared by SameAs, so a list inside it is compared in order as
    // well.
    return theirs != nullptr && mine->first == theirs->first && mine->second.SameAs(theirs->second);
  }
  return m_value == other.m_value;
}

bool AttributeValue::FormEquals(const char* text) const {
  const Common::string mine = m_value.ToString();
  const size_t length = text != nullptr ? std::strlen(text) : 0;
  // A null text counts as empty, and the test for length 0 keeps it from memcmp. A held number 42
  // equals "42" but not "042", where the lengths already differ.
  return mine.Length() == length && (length == 0 || std::memcmp(mine.CStr(), text, length) == 0);
}

}  // namespace Core
