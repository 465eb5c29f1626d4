#pragma once
// Text forms of numbers and the lenient parsers that read them back.
//
// Every attribute is stored as text, so these routines fix the exact text of
// each published number. None of them reports an error: the decimal parsers
// accept any text (leading white space, one optional sign, digits up to the
// first non-digit, wrapping in their own width) and yield 0 for a text without
// leading digits. Only ParseHex32 answers a result code.

#include <cstddef>
#include <cstdint>

#include "common/Map.h"
#include "common/String.h"

namespace Core {
class AttributeValue;
}  // namespace Core

namespace Common {

// Bounded printf-style formatting into a caller's 20-byte buffer: at most 19
// characters and the terminating NUL; a longer result is cut. Meant for one
// integer per call.
void FormatNumber(char (&buffer)[20], const char* format, ...) __attribute__((format(printf, 2, 3)));

string ToString(int32_t value);   // "%d"
string ToString(uint32_t value);  // "%u"
string ToString(uint16_t value);  // "%u"
string ToString(uint8_t value);   // "%u"
// Decimal digits without sign or leading zeros; "0" for zero.
string ToString(uint64_t value);
// "%f": six decimals, no exponent; texts longer than 63 characters (magnitudes
// above about 1e56) are cut at 63.
string ToString(double value);
// A copy of the NUL-terminated text; null gives the empty text.
string ToString(const char* text);
// An attribute map has no text form: always the empty text.
string ToString(const map<string, Core::AttributeValue>& values);

// Decimal parsers. The value is computed in the out-parameter's own width, so
// it wraps without an overflow test; after "-" it is negated in that width.
void StringToInt32(int32_t& value, const string& text);
void StringToUInt64(uint64_t& value, const string& text);
void StringToUInt16(uint16_t& value, const string& text);
int32_t ParseInt32(const string& text);
uint16_t ParseUInt16(const string& text);
// The unsigned 64-bit parse read as signed: "-5" gives -5.
int64_t StringToInt64(const string& text);

// Decimal floating point: leading white space, optional sign, digits with an
// optional dot and an optional exponent, stopping at the first character that
// does not fit; 0 when nothing can be read. Hexadecimal, "inf" and "nan" forms
// are not numbers here. Independent of the process locale.
void StringToDouble(double& value, const string& text);
// The same value narrowed to single precision.
void StringToFloat(float& value, const string& text);

// Result codes of ParseHex32.
enum ParseHexResult : int32_t {
  kParseHexOk = 0,
  kParseHexEmpty = 1,     // value untouched
  kParseHexTooLong = 2,   // more than 8 characters; value untouched
  kParseHexBadDigit = 4,  // value holds the digits right of the bad character
};

// The text (up to its first NUL) as a hexadecimal number, either case.
int32_t ParseHex32(const string& text, uint32_t& value);
// The first two characters as hexadecimal digits, unvalidated: a letter counts
// as its upper-case code minus 55, anything else as its code minus 48.
uint8_t HexPairToByte(const string& text);
// One character per pair of hexadecimal digits ("414243" gives "ABC"); a last
// unpaired digit is ignored.
string HexToText(const string& text);
// Fills min(count, length / 2) bytes of buffer from the pairs of digits.
void HexToBytes(const string& text, uint8_t* buffer, size_t count);

// Two upper-case hexadecimal digits of the byte at the address.
string ByteToHex(const uint8_t* byte);
// ByteToHex of each of count bytes, with separator between neighbours.
string BytesToHex(const uint8_t* bytes, size_t count, const string& separator);
// The value's bytes from the most significant down, each as ByteToHex: 4, 8
// and 16 upper-case hexadecimal digits, whatever the host's byte order
// (4660 gives "1234").
string UpperHexText(unsigned short value);
string UpperHexText(unsigned int value);
string UpperHexText(unsigned long long value);
// The decimal digits and dots among all 8 bytes of a fixed character field
// (NULs included), in order: a version field " v2.10\0\0" gives "2.10".
string DigitsAndDotsText(const char (&field)[8]);

// Byte order. Controller structures are big-endian in places.
bool IsLittleEndianHost();
unsigned short ByteSwap(unsigned short value);
unsigned int ByteSwap(unsigned int value);
uint16_t Swap16(uint16_t value);
uint32_t Swap32(uint32_t value);
uint64_t Swap64(uint64_t value);
// Swap only on a little-endian host: converts both to and from big-endian.
uint16_t ToBigEndian16(uint16_t value);
uint32_t ToBigEndian32(uint32_t value);

// "%d.%d.%d.%d" of the bytes in stored order.
string DottedQuadText(const uint8_t (&bytes)[4]);
// The four bytes of the value in memory order.
string DottedQuadText(uint32_t value);
// Reads "%d.%d.%d.%d" and stores the low 8 bits of each number (0 for numbers
// not read). True only when four numbers were read and each is 0 to 255; the
// bytes are stored even when it answers false.
bool ParseDottedQuad(uint8_t (&bytes)[4], const string& text);
// Six bytes as "%02X" joined by colons: 17 characters.
string ColonHexText(const uint8_t (&bytes)[6]);
// "0:0:0".
string ZeroTripleText();
// Index of the first entry of [begin, end) whose text equals text (byte-wise,
// up to the NUL); end - begin when none does.
size_t IndexOfText(const char* const* begin, const char* const* end, const char* text);

// The value rounded to the nearest multiple of 5 (remainders 1 and 2 down,
// 3 and 4 up); stays within 0 to 255.
uint8_t RoundToMultipleOfFive(uint8_t value);
// Least common multiple; 0 counts as 1. The result must fit in 32 bits.
uint32_t LeastCommonMultiple(uint32_t a, uint32_t b);

// Text for a developer's debugger (see Platform::DebugOutput).
void DebugOutput(const char* text);

}  // namespace Common
