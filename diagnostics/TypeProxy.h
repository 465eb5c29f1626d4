#pragma once

// Type proxies turn the bytes of one payload member into text and back.
//
// Number text: "0x" and twice the element width of upper-case hex digits per
// element, most significant first, elements separated by one blank; elements
// are read and written in host (little-endian) order. A trailing partial
// element is neither shown nor written; a length below one element gives the
// empty text.
//
// Proxies hold nothing but their name, so any thread may use one. The registry
// is filled on the start-up thread (RegisterTypeProxies) and only read
// afterwards; Register and FindByName take no lock.

#include <cstddef>
#include <cstdint>

#include "common/SharedPtr.h"
#include "common/String.h"

class TypeProxy {
 public:
  explicit TypeProxy(const Common::string& name);
  virtual ~TypeProxy();

  // Replaces text with the text of the length bytes at data.
  virtual void ToString(const void* data, const std::uint64_t& length, Common::string& text) const = 0;
  // Writes the length bytes at data from text.
  virtual void FromString(void* data, const std::uint64_t& length, const Common::string& text) const = 0;

  // The type text it is registered under; empty for a proxy made for one call.
  const Common::string& GetName() const { return m_name; }

  // Appends proxy to the registry unless a proxy of the same name is there
  // (the first registration of a name wins; proxy is then just released).
  static void Register(Common::shared_ptr<TypeProxy> proxy);
  // The registered proxy of exactly that name (same length and bytes), or an
  // empty pointer.
  static Common::shared_ptr<TypeProxy> FindByName(Common::string name);

 private:
  Common::string m_name;
};

// Number text of a run of T elements. T is one of unsigned char, unsigned
// short, unsigned int, unsigned long long and int; Form 1 (hex) is the only form.
template <typename T, int Form>
class NumberArrayTypeProxy : public TypeProxy {
  static_assert(Form == 1, "hexadecimal is the only number form");

 public:
  explicit NumberArrayTypeProxy(const Common::string& name) : TypeProxy(name) {}

  void ToString(const void* data, const std::uint64_t& length, Common::string& text) const override;
  // Reads the number text back, one blank-separated token per element; a
  // "0x"/"0X" prefix is optional and at most twice the element width digits
  // are taken, shorter tokens being the element's low digits. Elements with
  // no token, or whose token holds a non-hex character, are left unchanged;
  // tokens beyond the last element are ignored.
  void FromString(void* data, const std::uint64_t& length, const Common::string& text) const override;
};

// A single-valued member: the same text as a run of one element.
template <typename T, int Form>
class NumberTypeProxy : public NumberArrayTypeProxy<T, Form> {
 public:
  explicit NumberTypeProxy(const Common::string& name) : NumberArrayTypeProxy<T, Form>(name) {}
};

// Fallback for types without a proxy: the bytes one by one. Named "[unknown]".
class HexTypeProxy : public NumberArrayTypeProxy<unsigned char, 1> {
 public:
  HexTypeProxy();
};

// The bytes as characters, NULs included; FromString copies the text up to
// its first NUL and pads with NUL, and writes no NUL when the text fills the
// length.
class StringTypeProxy : public TypeProxy {
 public:
  explicit StringTypeProxy(const Common::string& name) : TypeProxy(name) {}
  void ToString(const void* data, const std::uint64_t& length, Common::string& text) const override;
  void FromString(void* data, const std::uint64_t& length, const Common::string& text) const override;
};

// Reserved bytes: the empty text; FromString zeroes the bytes.
class NullTypeProxy : public TypeProxy {
 public:
  explicit NullTypeProxy(const Common::string& name) : TypeProxy(name) {}
  void ToString(const void* data, const std::uint64_t& length, Common::string& text) const override;
  void FromString(void* data, const std::uint64_t& length, const Common::string& text) const override;
};

extern template class NumberArrayTypeProxy<unsigned char, 1>;
extern template class NumberArrayTypeProxy<unsigned short, 1>;
extern template class NumberArrayTypeProxy<unsigned int, 1>;
extern template class NumberArrayTypeProxy<unsigned long long, 1>;
extern template class NumberArrayTypeProxy<int, 1>;
extern template class NumberTypeProxy<unsigned char, 1>;
extern template class NumberTypeProxy<unsigned short, 1>;
extern template class NumberTypeProxy<unsigned int, 1>;
extern template class NumberTypeProxy<unsigned long long, 1>;
extern template class NumberTypeProxy<int, 1>;

// Registers the twelve proxies of the payload member types ("BYTE", "WORD",
// "DWORD", "QWORD", their " []" arrays, "char", "char []", "RESERVED",
// "RESERVED []") the first time it is called; later calls do nothing. Call it
// at start-up, before the first structure dump.
void RegisterTypeProxies();

// Number text of the length bytes at data read as T elements (length is a
// byte count). Defined for the five element types above.
template <typename T>
Common::string FormatNumber(const void* data, std::uint64_t length);

// The length bytes at data as characters, NULs included.
Common::string FormatString(const void* data, std::uint64_t length);

// "0x" and 2, 4 or 8 digits; an int shows its two's-complement pattern.
Common::string HexText(unsigned char value);
Common::string HexText(unsigned short value);
Common::string HexText(unsigned int value);
Common::string HexText(int value);
