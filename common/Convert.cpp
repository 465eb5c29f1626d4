/*
 * Turns numbers, bytes and addresses into text and reads them back. The integer parsers share
 * ParseDecimal, which works in an unsigned type of the target's width, while the floating-point
 * ones measure a valid prefix and hand only that to the C library. The hexadecimal pair routines
 * compute each digit without checking it. UpperHexOf and the big-endian conversions test the
 * host's byte order at run time.
 */
#include "common/Convert.h"

#include <locale.h>

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>

#include "platform/Locale.h"

namespace Common {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Digits are accumulated in the unsigned type of the result's width, where
// wrapping is defined; the cast back to a signed width is modular (C++20).
template <typename Unsigned>
Unsigned ParseDecimal(const string& text) {
  const char* p = text.CStr();
  while (IsSpace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  Unsigned value = 0;
  for (; IsDigit(*p); ++p) {
    // A 16-bit value is multiplied in unsigned int, so the cast cuts it back after each digit:
    // "70000" read in 16 bits gives 4464.
    value = static_cast<Unsigned>(value * 10u + static_cast<Unsigned>(*p - '0'));
  }
  // Subtracting from zero is defined for every unsigned value: "-5" in 32 bits becomes 4294967291,
  // which the cast in StringToInt32 turns into -5.
  return negative ? static_cast<Unsigned>(0u - value) : value;
}

locale_t CLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

// Length of the longest prefix of p that is a decimal floating-point number
// without its sign, or 0 when there is none.
size_t DecimalNumberLength(const char* p) {
  size_t n = 0;
  size_t digits = 0;
  while (IsDigit(p[n])) ++n, ++digits;
  if (p[n] == '.') {
    ++n;
    while (IsDigit(p[n])) ++n, ++digits;
  }
  // A dot alone is no number, while ".5" and "5." are.
  if (digits == 0) return 0;
  if (p[n] == 'e' || p[n] == 'E') {
    // The exponent is scanned with its own index, and n moves only if a digit follows, so "1.5e+x"
    // has length 3.
    size_t e = n + 1;
    if (p[e] == '+' || p[e] == '-') ++e;
    if (IsDigit(p[e])) {
      while (IsDigit(p[e])) ++e;
      n = e;
    }
  }
  return n;
}

char HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<char>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<char>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<char>(c - 'A' + 10);
  return -1;
}

int HexCharValue(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
    // Clearing bit 0x20 makes the letter upper case: 'a' (97) becomes 65, and less 55 that is 10.
    // Letters past F give 16 and more.
    return (c & ~0x20) - 55;
  }
  return c - 48;
}

}  // namespace

void FormatNumber(char (&buffer)[20], const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
}

// Decimal digits as "%d" and "%u" write them, without formatting machinery:
// numbers become texts by the thousand in a pass.
string ToString(int32_t value) {
  char buffer[16];
  // to_chars writes no NUL, hence the explicit length below. Its error code is not needed because
  // 16 characters hold the longest value, "-2147483648".
  const char* end = std::to_chars(buffer, buffer + sizeof(buffer), value).ptr;
  return string(buffer, size_t(end - buffer));
}

string ToString(uint32_t value) {
  char buffer[16];
  const char* end = std::to_chars(buffer, buffer + sizeof(buffer), value).ptr;
  return string(buffer, size_t(end - buffer));
}

// The cast picks the 32-bit overload; without it the call would resolve to this same function and
// recurse without end.
string ToString(uint16_t value) { return ToString(static_cast<uint32_t>(value)); }

string ToString(uint8_t value) { return ToString(static_cast<uint32_t>(value)); }

string ToString(uint64_t value) {
  char buffer[32];
  size_t start = sizeof(buffer);
  // The lowest digit comes out first, so the buffer is filled from its end. Testing after the
  // first pass gives 0 its one digit.
  do {
    buffer[--start] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  return string(buffer + start, sizeof(buffer) - start);
}

string ToString(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof(buffer), "%f", value);
  return string(buffer);
}

string ToString(const char* text) { return string(text); }

string ToString(const map<string, Core::AttributeValue>&) { return string(); }

void StringToInt32(int32_t& value, const string& text) {
  value = static_cast<int32_t>(ParseDecimal<uint32_t>(text));
}

void StringToUInt64(uint64_t& value, const string& text) { value = ParseDecimal<uint64_t>(text); }

void StringToUInt16(uint16_t& value, const string& text) { value = ParseDecimal<uint16_t>(text); }

int32_t ParseInt32(const string& text) {
  int32_t value;
  StringToInt32(value, text);
  return value;
}

uint16_t ParseUInt16(const string& text) {
  uint16_t value;
  StringToUInt16(value, text);
  return value;
}

int64_t StringToInt64(const string& text) {
  uint64_t value;
  StringToUInt64(value, text);
  return static_cast<int64_t>(value);
}

void StringToDouble(double& value, const string& text) {
  const char* p = text.CStr();
  while (IsSpace(*p)) ++p;
  const char* number = p;
  if (*p == '+' || *p == '-') ++p;
  const size_t length = DecimalNumberLength(p);
  if (length == 0) {
    value = 0.0;
    return;
  }
  // Only the checked prefix reaches strtod, so its hexadecimal and infinity
  // forms never apply; the C locale fixes the decimal point to the dot.
  const std::string prefix(number, static_cast<size_t>(p - number) + length);
  // The prefix starts at the sign, so "-2.5e3kg" is read as -2500. A number too large for a
  // double, such as "1e999", gives infinity.
  value = strtod_l(prefix.c_str(), nullptr, CLocale());
}

void StringToFloat(float& value, const string& text) {
  double wide;
  StringToDouble(wide, text);
  value = static_cast<float>(wide);
}

int32_t ParseHex32(const string& text, uint32_t& value) {
  const char* p = text.CStr();
  const size_t length = std::strlen(p);
  if (length == 0) return kParseHexEmpty;
  // Eight digits fill 32 bits; a ninth would have the weight 16^8, which wraps to 0.
  if (length > 8) return kParseHexTooLong;
  value = 0;
  uint32_t weight = 1;
  // Starts at the last digit, whose weight is 1: "1F" gives 15 * 1 + 1 * 16 = 31. The comparison
  // comes before the decrement, so the unsigned index still reaches 0.
  for (size_t i = length; i-- > 0;) {
    const char digit = HexDigitValue(p[i]);
    if (digit < 0) return kParseHexBadDigit;
    value += weight * static_cast<uint32_t>(digit);
    weight *= 16;
  }
  return kParseHexOk;
}

uint8_t HexPairToByte(const string& text) {
  return static_cast<uint8_t>(HexCharValue(text.CharAt(0)) * 16 + HexCharValue(text.CharAt(1)));
}

string HexToText(const string& text) {
  std::string bytes;
  for (size_t i = 0; i + 1 < text.Length(); i += 2) {
    bytes.push_back(static_cast<char>(HexPairToByte(text.Substring(i, 2))));
  }
  return string(bytes.data(), bytes.size());
}

void HexToBytes(const string& text, uint8_t* buffer, size_t count) {
  const size_t pairs = text.Length() / 2;
  // Limited by both sizes; buffer bytes from n onward keep their contents.
  const size_t n = count < pairs ? count : pairs;
  for (size_t i = 0; i < n; ++i) {
    buffer[i] = HexPairToByte(text.Substring(2 * i, 2));
  }
}

string ByteToHex(const uint8_t* byte) {
  char buffer[4];
  std::snprintf(buffer, sizeof(buffer), "%02X", static_cast<unsigned>(*byte));
  return string(buffer);
}

string BytesToHex(const uint8_t* bytes, size_t count, const string& separator) {
  string text;
  for (size_t i = 0; i < count; ++i) {
    if (i != 0) text += separator;
    text += ByteToHex(bytes + i);
  }
  return text;
}

namespace {

// Walks the value's bytes in memory from the most significant one.
template <typename Value>
string UpperHexOf(Value value) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
  const bool little = IsLittleEndianHost();
  string text;
  // On a little-endian host the highest byte lies last, so the index runs backwards: 4660 is
  // stored as 34 12 and gives "1234".
  for (size_t i = 0; i < sizeof value; ++i) text += ByteToHex(bytes + (little ? sizeof value - 1 - i : i));
  return text;
}

}  // namespace

string UpperHexText(unsigned short value) { return UpperHexOf(value); }
string UpperHexText(unsigned int value) { return UpperHexOf(value); }
string UpperHexText(unsigned long long value) { return UpperHexOf(value); }

string DigitsAndDotsText(const char (&field)[8]) {
  char kept[sizeof(field)];
  size_t n = 0;
  for (char c : field) {
    // kept is as large as field, so n cannot pass its end. No NUL is added, which is why the
    // length is passed on.
    if (IsDigit(c) || c == '.') kept[n++] = c;
  }
  return string(kept, n);
}

bool IsLittleEndianHost() {
  const uint32_t one = 1;
  uint8_t first;
  std::memcpy(&first, &one, 1);
  return first == 1;
}

unsigned short ByteSwap(unsigned short value) { return __builtin_bswap16(value); }

unsigned int ByteSwap(unsigned int value) { return __builtin_bswap32(value); }

uint16_t Swap16(uint16_t value) { return ByteSwap(static_cast<unsigned short>(value)); }

uint32_t Swap32(uint32_t value) { return ByteSwap(static_cast<unsigned int>(value)); }

uint64_t Swap64(uint64_t value) { return __builtin_bswap64(value); }

uint16_t ToBigEndian16(uint16_t value) { return IsLittleEndianHost() ? Swap16(value) : value; }

uint32_t ToBigEndian32(uint32_t value) { return IsLittleEndianHost() ? Swap32(value) : value; }

string DottedQuadText(const uint8_t (&bytes)[4]) {
  char buffer[20];
  FormatNumber(buffer, "%d.%d.%d.%d", bytes[0], bytes[1], bytes[2], bytes[3]);
  return string(buffer);
}

string DottedQuadText(uint32_t value) {
  uint8_t bytes[4];
  // Copied rather than shifted out, so a value held in network byte order gives the same text on
  // either kind of host.
  std::memcpy(bytes, &value, sizeof(bytes));
  return DottedQuadText(bytes);
}

bool ParseDottedQuad(uint8_t (&bytes)[4], const string& text) {
  int numbers[4] = {0, 0, 0, 0};
  const int read =
      std::sscanf(text.CStr(), "%d.%d.%d.%d", &numbers[0], &numbers[1], &numbers[2], &numbers[3]);
  bool valid = read == 4;
  for (int i = 0; i < 4; ++i) {
    bytes[i] = static_cast<uint8_t>(numbers[i]);
    // Comparing the number with its stored byte is the range test: 256 is stored as 0 and -1 as
    // 255, and both differ.
    valid = valid && numbers[i] == bytes[i];
  }
  return valid;
}

string ColonHexText(const uint8_t (&bytes)[6]) { return BytesToHex(bytes, sizeof(bytes), string(":")); }

string ZeroTripleText() { return string("0:0:0"); }

size_t IndexOfText(const char* const* begin, const char* const* end, const char* text) {
  for (const char* const* entry = begin; entry != end; ++entry) {
    if (std::strcmp(*entry, text) == 0) return static_cast<size_t>(entry - begin);
  }
  // The answer for an unknown text is one past the last index, so a caller must compare it with
  // the entry count before indexing.
  return static_cast<size_t>(end - begin);
}

uint8_t RoundToMultipleOfFive(uint8_t value) {
  // The upward cases cannot wrap, because 255 is itself a multiple of 5: 253 and 254 both give
  // 255.
  switch (value % 5) {
    case 1:
      return static_cast<uint8_t>(value - 1);
    case 2:
      return static_cast<uint8_t>(value - 2);
    case 3:
      return static_cast<uint8_t>(value + 2);
    case 4:
      return static_cast<uint8_t>(value + 1);
    default:
      return value;
  }
}

uint32_t LeastCommonMultiple(uint32_t a, uint32_t b) {
  // In 64 bits the multiple always fits; one that does not fit in 32 bits is
  // outside the contract.
  const uint64_t x = a == 0 ? 1 : a;
  const uint64_t y = b == 0 ? 1 : b;
  // Zeros were replaced above, so the divisor is at least 1. For 4 and 6 this is 4 / 2 * 6 = 12.
  return static_cast<uint32_t>(x / std::gcd(x, y) * y);
}

void DebugOutput(const char* text) { Platform::DebugOutput(text); }

// The Common:: is needed: inside the class the bare name finds the member, which hides the free
// function.
int32_t string::ParseHex32(uint32_t& value) const { return Common::ParseHex32(*this, value); }
unsigned char string::HexPairToByte() const { return Common::HexPairToByte(*this); }
string string::HexToText() const { return Common::HexToText(*this); }
void string::HexToBytes(unsigned char* buffer, size_t count) const {
  Common::HexToBytes(*this, buffer, count);
}

}  // namespace Common
