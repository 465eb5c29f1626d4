/*
 * Checks the conversions between text and numbers, hex, byte order and dotted addresses, mainly
 * through tables of input and exact expected result. Output variables are often preset to an
 * unlikely value such as 99, 77 or 9, so a test can tell a result that was written from one left
 * alone. The decimal parsers are lenient and give a number for malformed text, whereas the hex and
 * dotted address parsers report failure, sometimes after changing their output. The last test
 * covers the string members that lead to the same hex conversions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "common/Convert.h"
#include "tests/support/Strings.h"

namespace {

using Common::string;

TEST(ConvertTest, IntegerTexts) {
  EXPECT_EQ(string("0"), Common::ToString(uint64_t{0}));
  EXPECT_EQ(string("18446744073709551615"), Common::ToString(uint64_t{18446744073709551615u}));
  EXPECT_EQ(string("1000000"), Common::ToString(uint64_t{1000000}));
  EXPECT_EQ(string("200"), Common::ToString(uint8_t{200}));
  EXPECT_EQ(string("65535"), Common::ToString(uint16_t{65535}));
  EXPECT_EQ(string("4294967295"), Common::ToString(uint32_t{4294967295u}));
  EXPECT_EQ(string("-1"), Common::ToString(int32_t{-1}));
  // Written as a subtraction because 2147483648 does not fit an int, so the minimum cannot be
  // spelled as one negated int literal. Negating this value inside the conversion would overflow.
  EXPECT_EQ(string("-2147483648"), Common::ToString(int32_t{-2147483647 - 1}));
  EXPECT_EQ(string("abc"), Common::ToString("abc"));
  EXPECT_EQ(string(""), Common::ToString(static_cast<const char*>(nullptr)));
}

TEST(ConvertTest, DoubleTextHasSixDecimalsAndNoExponent) {
  EXPECT_EQ(string("0.500000"), Common::ToString(0.5));
  EXPECT_EQ(string("-3.250000"), Common::ToString(-3.25));
  EXPECT_EQ(string("100000000000000000000.000000"), Common::ToString(1e20));
  // Longer than 63 characters: cut at the bound rather than overrun.
  EXPECT_EQ(63u, Common::ToString(1e60).Length());
}

TEST(ConvertTest, FormatNumberNeverWritesPastTwentyBytes) {
  // The guard directly follows the buffer, so a write one byte too far would change it. The format
  // yields 20 digits, which with the terminator need 21 bytes; the last digit is dropped and 19
  // remain.
  struct {
    char buffer[20];
    char guard = 'X';
  } cells;
  Common::FormatNumber(cells.buffer, "%lu%lu", 1234567890ul, 1234567890ul);
  EXPECT_EQ(std::string("1234567890123456789"), std::string(cells.buffer));
  EXPECT_EQ('X', cells.guard);
}

// One text with the result expected in each width. Narrower results are the low bits of the wider
// one: 70000 gives 70000 - 65536 = 4464 in 16 bits, and 2 to the power 64 gives 0 in all three.
struct DecimalCase {
  const char* text;
  int32_t int32;
  uint16_t uint16;
  uint64_t uint64;
};

// Leading white space, one sign, digits up to the first non-digit, wrapping in
// the parser's own width.
const DecimalCase kDecimalCases[] = {
    {"", 0, 0, 0},
    {"abc", 0, 0, 0},
    {"+", 0, 0, 0},
    {"-", 0, 0, 0},
    {"  -12x", -12, static_cast<uint16_t>(-12), static_cast<uint64_t>(-12)},
    {"\t\n\v\f\r 42", 42, 42, 42},
    {"+7", 7, 7, 7},
    {"--7", 0, 0, 0},
    {"- 7", 0, 0, 0},
    {"12abc34", 12, 12, 12},
    {"007", 7, 7, 7},
    {"70000", 70000, 4464, 70000},
    {"-1", -1, 65535, 18446744073709551615u},
    {"2147483648", -2147483647 - 1, 0, 2147483648u},
    {"4294967296", 0, 0, 4294967296u},
    {"18446744073709551616", 0, 0, 0},
    {"18446744073709551617", 1, 1, 1},
    {"99999999999999999999", 1661992959, 65535, 7766279631452241919u},
};

TEST(ConvertTest, DecimalParsersAreLenientAndWrapInTheirWidth) {
  for (const DecimalCase& c : kDecimalCases) {
    SCOPED_TRACE(c.text);
    const string text(c.text);
    // Preset to 99 so that text without digits, such as "abc", shows that the parser stores 0
    // instead of leaving the output as it was.
    int32_t i32 = 99;
    uint16_t u16 = 99;
    uint64_t u64 = 99;
    Common::StringToInt32(i32, text);
    Common::StringToUInt16(u16, text);
    Common::StringToUInt64(u64, text);
    EXPECT_EQ(c.int32, i32);
    EXPECT_EQ(c.uint16, u16);
    EXPECT_EQ(c.uint64, u64);
    EXPECT_EQ(c.int32, Common::ParseInt32(text));
    EXPECT_EQ(c.uint16, Common::ParseUInt16(text));
    // The 64-bit signed parser must give the same bits as the unsigned one, so
    // 18446744073709551615 in the table is expected as -1.
    EXPECT_EQ(static_cast<int64_t>(c.uint64), Common::StringToInt64(text));
  }
  EXPECT_EQ(-5, Common::StringToInt64(string("-5")));
}

TEST(ConvertTest, DecimalParsersStopAtAnEmbeddedZeroByte) {
  // The length of 5 is passed so that the text reaches past the zero byte. The literal is split
  // because "\034" would be read as a single octal escape.
  EXPECT_EQ(12, Common::ParseInt32(string("12\0"
                                          "34",
                                          5)));
}

TEST(ConvertTest, FloatingPointParser) {
  // Only plain decimal notation counts: "0x10" stops after the 0, and "inf" and "nan" give 0,
  // unlike strtod. An exponent without digits is ignored, so "2e+" is 2, a comma ends the number,
  // and a value too large becomes infinity.
  struct {
    const char* text;
    double value;
  } const cases[] = {
      {"", 0.0},     {"x1", 0.0},        {"  1.5", 1.5},      {"-2.25abc", -2.25}, {"+.5", 0.5},
      {"5.", 5.0},   {"1e3", 1000.0},    {"1E-2", 0.01},      {"2e", 2.0},         {"2e+", 2.0},
      {"0x10", 0.0}, {"inf", 0.0},       {"nan", 0.0},        {".", 0.0},          {"-.e1", 0.0},
      {"1,5", 1.0},  {"33.335", 33.335}, {"1e400", HUGE_VAL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    double value = 99.0;
    Common::StringToDouble(value, string(c.text));
    EXPECT_EQ(c.value, value);
  }
  float f = 0;
  // Compared with the float literal, since 33.335 rounds differently in float and double and the
  // double would not match.
  Common::StringToFloat(f, string("33.335"));
  EXPECT_EQ(33.335f, f);
}

TEST(ConvertTest, ParseHex32) {
  struct {
    const char* text;
    int32_t code;
    uint32_t value;
  } const cases[] = {
      {"", Common::kParseHexEmpty, 77},
      {"123456789", Common::kParseHexTooLong, 77},
      {"ff", Common::kParseHexOk, 255},
      {"aB", Common::kParseHexOk, 171},
      {"FFFFFFFF", Common::kParseHexOk, 0xFFFFFFFFu},
      {"0", Common::kParseHexOk, 0},
      // The bad character ends the walk from the right: the value holds the
      // digits to its right.
      {"12G4", Common::kParseHexBadDigit, 4},
      {" 1", Common::kParseHexBadDigit, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Empty text and text of more than eight digits are refused before anything is stored, so 77
    // remains. A bad digit does alter the value, so callers must check the code first. A leading
    // space counts as a bad digit here, though the decimal parsers skip it.
    uint32_t value = 77;
    EXPECT_EQ(c.code, Common::ParseHex32(string(c.text), value));
    EXPECT_EQ(c.value, value);
  }
}

TEST(ConvertTest, HexDigitsToBytes) {
  EXPECT_EQ(0xABu, Common::HexPairToByte(string("ab")));
  EXPECT_EQ(0x0Fu, Common::HexPairToByte(string("0F")));
  EXPECT_EQ(string("ABC"), Common::HexToText(string("414243")));
  EXPECT_EQ(string("AB"), Common::HexToText(string("41424")));  // unpaired digit ignored
  // The middle pair is 00, and the zero byte must stay in the text, so the expected string is
  // built with its length of 3.
  EXPECT_EQ(string("a\0b", 3), Common::HexToText(string("610062")));

  uint8_t buffer[4] = {9, 9, 9, 9};
  Common::HexToBytes(string("0102FF"), buffer, 4);  // 3 pairs into 4 bytes
  EXPECT_EQ(1, buffer[0]);
  EXPECT_EQ(2, buffer[1]);
  EXPECT_EQ(255, buffer[2]);
  EXPECT_EQ(9, buffer[3]);
  Common::HexToBytes(string("AABBCC"), buffer, 1);  // count limits
  // Only the first byte may change; the second still holds the 2 from the call before.
  EXPECT_EQ(0xAA, buffer[0]);
  EXPECT_EQ(2, buffer[1]);
}

TEST(ConvertTest, BytesToHexTexts) {
  const uint8_t ten = 10;
  EXPECT_EQ(string("0A"), Common::ByteToHex(&ten));
  const uint8_t bytes[] = {1, 171};
  // The separator goes between bytes and not after the last, and each byte takes two upper-case
  // digits, so 1 becomes 01.
  EXPECT_EQ(string("01 AB"), Common::BytesToHex(bytes, 2, string(" ")));
  EXPECT_EQ(string("01AB"), Common::BytesToHex(bytes, 2, string("")));
  EXPECT_EQ(string(""), Common::BytesToHex(bytes, 0, string(" ")));
  const uint8_t mac[6] = {0x00, 0x1B, 0x2C, 0xFF, 0x0A, 0x99};
  EXPECT_EQ(string("00:1B:2C:FF:0A:99"), Common::ColonHexText(mac));
}

TEST(ConvertTest, UpperHexTextGivesEveryDigitMostSignificantFirst) {
  // The argument's type sets the width, two digits per byte: 4 for a short, 8 for an unsigned, 16
  // for an unsigned long long. The casts matter, since a plain literal would choose another width.
  EXPECT_EQ(string("1234"), Common::UpperHexText(static_cast<unsigned short>(4660)));
  EXPECT_EQ(string("000A"), Common::UpperHexText(static_cast<unsigned short>(10)));
  EXPECT_EQ(string("FFFF"), Common::UpperHexText(static_cast<unsigned short>(0xFFFF)));
  EXPECT_EQ(string("00000003"), Common::UpperHexText(3u));
  EXPECT_EQ(string("024D0127"), Common::UpperHexText(0x024D0127u));
  EXPECT_EQ(string("0000000000000000"), Common::UpperHexText(0ull));
  EXPECT_EQ(string("0123456789ABCDEF"), Common::UpperHexText(0x0123456789ABCDEFull));
}

TEST(ConvertTest, DigitsAndDotsKeepsOnlyDigitsAndDots) {
  // The whole field is read and a zero byte does not end it: the 7 after it is kept, so the result
  // is 2.107 and not 2.10.
  const char field[8] = {'v', '2', '.', '1', '0', '\0', 'x', '7'};
  EXPECT_EQ(string("2.107"), Common::DigitsAndDotsText(field));
  const char blank[8] = {' ', ' ', '1', '.', '0', '0', ' ', ' '};
  EXPECT_EQ(string("1.00"), Common::DigitsAndDotsText(blank));
}

TEST(ConvertTest, ByteOrder) {
  // The swapped values expected below hold only on a little-endian host; on a big-endian one the
  // conversion to big-endian order would change nothing.
  EXPECT_TRUE(Common::IsLittleEndianHost());
  EXPECT_EQ(0x3412u, Common::ToBigEndian16(0x1234));
  EXPECT_EQ(0x1234u, Common::ToBigEndian16(Common::ToBigEndian16(0x1234)));
  EXPECT_EQ(0x78563412u, Common::ToBigEndian32(0x12345678u));
  EXPECT_EQ(0x3412u, Common::Swap16(0x1234));
  EXPECT_EQ(0x0807060504030201u, Common::Swap64(0x0102030405060708u));
}

TEST(ConvertTest, DottedQuad) {
  const uint8_t address[4] = {192, 168, 0, 1};
  EXPECT_EQ(string("192.168.0.1"), Common::DottedQuadText(address));
  // The integer form takes the first part from the lowest byte: 0xC0 is 192, 0xA8 is 168, then 0
  // and 1.
  EXPECT_EQ(string("192.168.0.1"), Common::DottedQuadText(0x0100A8C0u));

  uint8_t bytes[4] = {9, 9, 9, 9};
  EXPECT_TRUE(Common::ParseDottedQuad(bytes, string("10.0.255.7")));
  EXPECT_EQ(10, bytes[0]);
  EXPECT_EQ(255, bytes[2]);
  // A refused address still overwrites the output: 256 is stored as 0, its low eight bits, and the
  // other parts as 1. A caller that needs the old bytes after a failure must keep its own copy.
  EXPECT_FALSE(Common::ParseDottedQuad(bytes, string("256.1.1.1")));
  EXPECT_EQ(0, bytes[0]);
  EXPECT_EQ(1, bytes[1]);
  EXPECT_EQ(1, bytes[3]);
  EXPECT_FALSE(Common::ParseDottedQuad(bytes, string("1.2.3")));
  EXPECT_FALSE(Common::ParseDottedQuad(bytes, string("-1.2.3.4")));
  EXPECT_FALSE(Common::ParseDottedQuad(bytes, string("")));
}

TEST(ConvertTest, Lookups) {
  EXPECT_EQ(string("0:0:0"), Common::ZeroTripleText());
  const char* const names[] = {"alpha", "beta", "beta"};
  // The first of the equal names wins, giving 1. Names must match whole and in case; a miss gives
  // the length of the range, 3 here and 0 for the empty range, so compare with the length before
  // indexing.
  EXPECT_EQ(1u, Common::IndexOfText(names, names + 3, "beta"));
  EXPECT_EQ(3u, Common::IndexOfText(names, names + 3, "Beta"));
  EXPECT_EQ(3u, Common::IndexOfText(names, names + 3, "alph"));
  EXPECT_EQ(0u, Common::IndexOfText(names, names, "alpha"));
}

TEST(ConvertTest, RoundToMultipleOfFive) {
  const struct {
    // Goes to the nearest multiple: 7 is two away from 5, while 8 is two away from 10. Near the
    // top the sum needs more than 8 bits, as 254 + 2 would wrap to 0 instead of leading to 255.
    uint8_t in, out;
  } cases[] = {{0, 0}, {7, 5}, {8, 10}, {252, 250}, {253, 255}, {254, 255}, {255, 255}, {1, 0}, {2, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.out, Common::RoundToMultipleOfFive(c.in)) << int(c.in);
  }
}

TEST(ConvertTest, LeastCommonMultiple) {
  EXPECT_EQ(12u, Common::LeastCommonMultiple(4, 6));
  // Zero counts as no value, so the other argument is returned, and two zeros give 1. The result
  // is thus never 0 in these cases, unlike the mathematical multiple.
  EXPECT_EQ(5u, Common::LeastCommonMultiple(0, 5));
  EXPECT_EQ(5u, Common::LeastCommonMultiple(5, 0));
  EXPECT_EQ(1u, Common::LeastCommonMultiple(0, 0));
  EXPECT_EQ(7u, Common::LeastCommonMultiple(7, 7));
  // Neighbouring numbers share no factor, so the result is their full product, 4294770690. It fits
  // 32 unsigned bits but would overflow a signed int.
  EXPECT_EQ(65535u * 65534u, Common::LeastCommonMultiple(65535, 65534));
}

}  // namespace

TEST(StringHexMembers, ForwardToTheConversions) {
  uint32_t value = 0;
  // The member returns the status, 0 for success, and hands the number back through its argument.
  EXPECT_EQ(Common::string("aB").ParseHex32(value), 0);
  EXPECT_EQ(value, 171u);
  EXPECT_EQ(Common::string("ff").HexPairToByte(), 255);
  EXPECT_TRUE(Common::string("414243").HexToText() == "ABC");
  unsigned char bytes[3] = {9, 9, 9};
  // Two pairs with room for three: the count is only an upper limit, so the third byte keeps its
  // 9.
  Common::string("0A0B").HexToBytes(bytes, 3);
  EXPECT_EQ(bytes[0], 10);
  EXPECT_EQ(bytes[1], 11);
  EXPECT_EQ(bytes[2], 9);
}
