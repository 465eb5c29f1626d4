/*
 * Converts the raw bytes of payload members to text and back, and keeps the list in which such
 * converters are found by name. RegisterTypeProxies fills that list through TypeProxy::Register,
 * which uses FindByName to turn away a second converter of the same name. FormatNumber,
 * FormatString and HexText go round the list: they build a nameless proxy for one call and run its
 * ToString, so their text follows the same rules as that of the registered proxies.
 */
#include "diagnostics/TypeProxy.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <type_traits>

#include "common/List.h"

namespace {

using Registry = Common::list<Common::shared_ptr<TypeProxy>>;

// Built on first use so that registration works from any static initialiser.
Registry& Proxies() {
  // The language makes the construction of this local static thread-safe, but not later appends or
  // walks through the list.
  static Registry registry;
  return registry;
}

const char kHexDigits[] = "0123456789ABCDEF";

// Accepts both letter cases, although output uses upper case only. The -1 for any other character
// is what lets FromString reject a token.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

TypeProxy::TypeProxy(const Common::string& name) : m_name(name) {}

TypeProxy::~TypeProxy() = default;

// The null test comes first because the name is read through the pointer. The proxy is taken by
// value, so a rejected duplicate loses this reference on return.
void TypeProxy::Register(Common::shared_ptr<TypeProxy> proxy) {
  if (proxy.Get() == nullptr) return;
  if (FindByName(proxy->GetName()).Get() != nullptr) return;
  Proxies().PushBack(proxy);
}

// Compares names one after another from the oldest registration. The result shares ownership with
// the registry; test it with Get() before use, since an unknown name gives an empty pointer.
Common::shared_ptr<TypeProxy> TypeProxy::FindByName(Common::string name) {
  Registry& registry = Proxies();
  for (auto it = registry.Begin(); it != registry.End(); ++it) {
    if ((*it)->GetName() == name) return *it;
  }
  return Common::shared_ptr<TypeProxy>();
}

// Sizes the buffer exactly, then fills it front to back. On a little-endian host the bytes 34 12
// CD AB read as unsigned short give count 2 and 2 * 6 + 1 = 13 characters: "0x1234 0xABCD".
template <typename T, int Form>
void NumberArrayTypeProxy<T, Form>::ToString(const void* data, const std::uint64_t& length,
                                             Common::string& text) const {
  constexpr std::size_t kWidth = sizeof(T);
  const std::uint64_t count = length / kWidth;
  // Has to return before the length is computed: with a count of 0 the unsigned count - 1 would
  // wrap to a huge size.
  if (count == 0) {
    text = Common::string();
    return;
  }
  // "0x", the digits, and a blank before every element but the first.
  const std::size_t textLength = count * (2 + 2 * kWidth) + (count - 1);
  std::unique_ptr<char[]> out(new char[textLength]);
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  char* p = out.get();
  for (std::uint64_t i = 0; i < count; ++i) {
    if (i > 0) *p++ = ' ';
    *p++ = '0';
    *p++ = 'x';
    // Copied with memcpy because a payload member may lie at an address not aligned for T.
    T element;
    std::memcpy(&element, bytes + i * kWidth, kWidth);
    // Going through the unsigned type of the same width keeps an int's sign from spreading: -1
    // becomes 0xFFFFFFFF, not sixteen F digits.
    const unsigned long long value = static_cast<std::make_unsigned_t<T>>(element);
    // Runs from the highest nibble down to 0. The test happens before the decrement, so the
    // unsigned counter ends the loop properly at zero.
    for (std::size_t digit = 2 * kWidth; digit-- > 0;) {
      *p++ = kHexDigits[(value >> (4 * digit)) & 0xF];
    }
  }
  text = Common::string(out.get(), textLength);
}

// Token and element advance together, so a rejected token still uses up its position: "0x1 zz 0x3"
// read into three bytes sets the first to 01, leaves the second alone and sets the third to 03.
template <typename T, int Form>
void NumberArrayTypeProxy<T, Form>::FromString(void* data, const std::uint64_t& length,
                                               const Common::string& text) const {
  constexpr std::size_t kWidth = sizeof(T);
  const std::uint64_t count = length / kWidth;
  unsigned char* bytes = static_cast<unsigned char*>(data);
  const char* rest = text.CStr();
  const char* end = rest + text.Length();
  for (std::uint64_t i = 0; i < count; ++i) {
    while (rest < end && *rest == ' ') ++rest;
    const char* token = rest;
    while (rest < end && *rest != ' ') ++rest;
    std::size_t tokenLength = static_cast<std::size_t>(rest - token);
    if (tokenLength >= 2 && (token[1] == 'x' || token[1] == 'X')) {
      token += 2;
      tokenLength -= 2;
    }
    // Reached when the text has run out and also for a bare "0x"; in both cases the element keeps
    // its old bytes.
    if (tokenLength == 0) continue;
    // An odd digit count reads as if a "0" led it; digits past the
    // element's width are ignored.
    const bool odd = tokenLength % 2 != 0;
    const std::size_t padded = tokenLength + (odd ? 1 : 0);
    // Digits are taken from the left, after the padding. For a two-byte element "12345" is padded
    // to six digits, of which four are used: 0, 1, 2, 3, giving 0x0123. "ABC" gives 0x0ABC.
    const std::size_t take = padded < 2 * kWidth ? padded : 2 * kWidth;
    unsigned long long value = 0;
    bool valid = true;
    for (std::size_t d = 0; d < take && valid; ++d) {
      // With an odd count, position 0 is the supplied zero, so the token's own digits are read one
      // place back.
      const char c = odd ? (d == 0 ? '0' : token[d - 1]) : token[d];
      const int nibble = HexValue(c);
      valid = nibble >= 0;
      value = (value << 4) | static_cast<unsigned long long>(nibble & 0xF);
    }
    // The element is written only after its whole token has been checked, so a bad digit never
    // leaves half a value behind.
    if (!valid) continue;
    const T element = static_cast<T>(static_cast<std::make_unsigned_t<T>>(value));
    std::memcpy(bytes + i * kWidth, &element, kWidth);
  }
}

// The member bodies are in this source file and the header declares these instantiations extern,
// so a new element type needs a line in both places or its users will not link.
template class NumberArrayTypeProxy<unsigned char, 1>;
template class NumberArrayTypeProxy<unsigned short, 1>;
template class NumberArrayTypeProxy<unsigned int, 1>;
template class NumberArrayTypeProxy<unsigned long long, 1>;
template class NumberArrayTypeProxy<int, 1>;
template class NumberTypeProxy<unsigned char, 1>;
template class NumberTypeProxy<unsigned short, 1>;
template class NumberTypeProxy<unsigned int, 1>;
template class NumberTypeProxy<unsigned long long, 1>;
template class NumberTypeProxy<int, 1>;

// RegisterTypeProxies does not add this one, so a caller that finds no proxy for a type has to
// construct it directly.
HexTypeProxy::HexTypeProxy() : NumberArrayTypeProxy<unsigned char, 1>(Common::string("[unknown]")) {}

void StringTypeProxy::ToString(const void* data, const std::uint64_t& length, Common::string& text) const {
  // The explicit length keeps embedded NULs and means the data needs no terminator.
  text = Common::string(static_cast<const char*>(data), static_cast<std::size_t>(length));
}

void StringTypeProxy::FromString(void* data, const std::uint64_t& length, const Common::string& text) const {
  char* bytes = static_cast<char*>(data);
  const char* source = text.CStr();
  std::uint64_t i = 0;
  // The bound is tested before the character is read. "AB" into four bytes gives A, B, NUL, NUL;
  // "ABCDE" gives A, B, C, D with no terminator.
  for (; i < length && source[i] != '\0'; ++i) bytes[i] = source[i];
  for (; i < length; ++i) bytes[i] = '\0';
}

void NullTypeProxy::ToString(const void*, const std::uint64_t&, Common::string& text) const {
  text = Common::string();
}

void NullTypeProxy::FromString(void* data, const std::uint64_t& length, const Common::string&) const {
  std::memset(data, 0, static_cast<std::size_t>(length));
}

// A concurrent second caller waits in call_once until the first has finished, so the list is
// complete whenever this returns. The strings are lookup keys compared exactly, including the
// blank before the brackets.
void RegisterTypeProxies() {
  static std::once_flag once;
  std::call_once(once, [] {
    using Common::string;
    TypeProxy::Register(Common::shared_ptr<TypeProxy>(new NumberTypeProxy<unsigned char, 1>(string("BYTE"))));
    TypeProxy::Register(
        Common::shared_ptr<TypeProxy>(new NumberTypeProxy<unsigned short, 1>(string("WORD"))));
    TypeProxy::Register(Common::shared_ptr<TypeProxy>(new NumberTypeProxy<unsigned int, 1>(string("DWORD"))));
    TypeProxy::Register(
        Common::shared_ptr<TypeProxy>(new NumberTypeProxy<unsigned long long, 1>(string("QWORD"))));
    TypeProxy::Register(
        Common::shared_ptr<TypeProxy>(new NumberArrayTypeProxy<unsigned char, 1>(string("BYTE []"))));
    TypeProxy::Register(
        Common::shared_ptr<TypeProxy>(new NumberArrayTypeProxy<unsigned short, 1>(string("WORD []"))));
    TypeProxy::Register(
        Common::shared_ptr<TypeProxy>(new NumberArrayTypeProxy<unsigned int, 1>(string("DWORD []"))));
    TypeProxy::Register(
        Common::shared_ptr<TypeProxy>(new NumberArrayTypeProxy<unsigned long long, 1>(string("QWORD []"))));
    TypeProxy::Register(Common::shared_ptr<TypeProxy>(new StringTypeProxy(string("char"))));
    TypeProxy::Register(Common::shared_ptr<TypeProxy>(new StringTypeProxy(string("char []"))));
    TypeProxy::Register(Common::shared_ptr<TypeProxy>(new NullTypeProxy(string("RESERVED"))));
    TypeProxy::Register(Common::shared_ptr<TypeProxy>(new NullTypeProxy(string("RESERVED []"))));
  });
}

// The proxy lives for this one expression and is never registered, so its empty name does not
// matter.
template <typename T>
Common::string FormatNumber(const void* data, std::uint64_t length) {
  Common::string text;
  NumberTypeProxy<T, 1>(Common::string()).ToString(data, length, text);
  return text;
}

template Common::string FormatNumber<unsigned char>(const void*, std::uint64_t);
template Common::string FormatNumber<unsigned short>(const void*, std::uint64_t);
template Common::string FormatNumber<unsigned int>(const void*, std::uint64_t);
template Common::string FormatNumber<unsigned long long>(const void*, std::uint64_t);
template Common::string FormatNumber<int>(const void*, std::uint64_t);

Common::string FormatString(const void* data, std::uint64_t length) {
  Common::string text;
  StringTypeProxy(Common::string()).ToString(data, length, text);
  return text;
}

// Passing sizeof value makes the length exactly one element, so the argument's type sets the digit
// count: an unsigned char 5 gives "0x05", an int -1 gives "0xFFFFFFFF".
Common::string HexText(unsigned char value) { return FormatNumber<unsigned char>(&value, sizeof value); }
Common::string HexText(unsigned short value) { return FormatNumber<unsigned short>(&value, sizeof value); }
Common::string HexText(unsigned int value) { return FormatNumber<unsigned int>(&value, sizeof value); }
Common::string HexText(int value) { return FormatNumber<int>(&value, sizeof value); }
