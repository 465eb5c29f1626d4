// The one reading of operation arguments: numbers are digits only within
// their range, closed lists hold only their values, texts stay within their
// limit, and every refusal names its argument.

#include <gtest/gtest.h>

#include <string>

#include "operations/read/OperationArguments.h"
#include "tests/support/OperationResults.h"

using ZavoTest::HasStatus;
using ZavoTest::Succeeded;

namespace {

using namespace OperationArguments;

// An operation that only carries arguments.
class ArgumentHolder : public Core::DeviceOperation {
 public:
  ArgumentHolder() : Core::DeviceOperation(7) {}
  void Set(const char* name, const char* value) {
    AddArgument(Argument(SET, Core::Attribute(name, Core::AttributeValue(value))));
  }
  // Keeps the whole value, zero bytes included; the overload above takes a C string and so ends at
  // the first zero byte.
  void Set(const char* name, const Common::string& value) {
    AddArgument(Argument(SET, Core::Attribute(name, Core::AttributeValue(value))));
  }

 private:
  Common::string pNameImpl() const override { return "OPERATION_TEST_ARGUMENTS"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
};

TEST(OperationArguments, NumbersAreDigitsOnlyWithinTheirRange) {
  // Both bounds are inclusive: 10 passes for 0 to 10 and 11 does not. The length of the text is no
  // limit, since leading zeros may make it longer than the largest number. 18446744073709551616 is
  // 2^64, which would wrap to 0 in 64-bit arithmetic and then look in range, so the overflow has
  // to be noticed while parsing.
  const struct {
    const char* text;
    uint64_t minimum, maximum;
    bool accepted;
    uint64_t value;
  } cases[] = {
      {"0", 0, 10, true, 0},
      {"10", 0, 10, true, 10},
      {"007", 0, 10, true, 7},
      {"11", 0, 10, false, 0},
      {"4", 5, 10, false, 0},
      {"", 0, 10, false, 0},
      {"abc", 0, 10, false, 0},
      {"12abc", 0, 100, false, 0},
      {"abc12", 0, 100, false, 0},
      {" 5", 0, 10, false, 0},
      {"5 ", 0, 10, false, 0},
      {"+5", 0, 10, false, 0},
      {"-0", 0, 10, false, 0},
      {"-1", 0, 10, false, 0},
      {"1.5", 0, 10, false, 0},
      {"0x10", 0, 100, false, 0},
      {"18446744073709551615", 0, UINT64_MAX, true, UINT64_MAX},
      {"18446744073709551616", 0, UINT64_MAX, false, 0},
      {"99999999999999999999999", 0, UINT64_MAX, false, 0},
      {"000000000000000000000000000042", 0, 100, true, 42},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    // 12345 is the result of no accepted case, so after a refusal it shows that the parser left
    // the caller's variable alone.
    uint64_t value = 12345;
    EXPECT_EQ(c.accepted, ParseNumber(Common::string(c.text), c.minimum, c.maximum, value));
    EXPECT_EQ(c.accepted ? c.value : 12345u, value);
  }
  // A zero byte inside the text is not a digit.
  uint64_t value = 0;
  // An octal escape takes at most three digits, so the text is the three bytes '1', zero and '2'.
  // The explicit length keeps them together; read as a C string it would be a valid 1.
  EXPECT_FALSE(ParseNumber(Common::string("1\0002", 3), 0, 1000, value));
  // Narrow types take the range of their caller.
  uint8_t byte = 0;
  EXPECT_TRUE(ParseNumber(Common::string("255"), uint8_t(0), uint8_t(255), byte));
  EXPECT_EQ(255, byte);
  // 256 cut down to uint8_t would be 0 and within the range, so the check has to come before the
  // value is narrowed.
  EXPECT_FALSE(ParseNumber(Common::string("256"), uint8_t(0), uint8_t(255), byte));
}

TEST(OperationArguments, RefusalsNameTheArgumentAndKeepTheRest) {
  ArgumentHolder operation;
  // The refused values are close to acceptable ones: 12abc begins with digits, PRIORITY_HIGHER
  // begins with the listed PRIORITY_HIGH, and the label has 11 characters for a limit of 10.
  // Matching only the beginning would let the first two through. The same label passes further
  // down, where the limit is 11.
  operation.Set("ATTR_NAME_DELAY", "12abc");
  operation.Set("ATTR_NAME_PRIORITY", "ATTR_VALUE_PRIORITY_HIGHER");
  operation.Set("ATTR_NAME_LABEL", "12345678901");
  operation.Set("ATTR_NAME_GOOD", "ATTR_VALUE_GOOD_B");

  Core::OperationReturn result;
  uint16_t delay = 7;
  EXPECT_FALSE(ReadNumber(operation, "ATTR_NAME_DELAY", uint16_t(0), uint16_t(1440), delay, result));
  EXPECT_THAT(result, HasStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID));
  EXPECT_EQ("ATTR_NAME_DELAY", std::string(result.GetValueString("ATTR_NAME_ARGUMENT_NAME").CStr()));
  EXPECT_EQ(7, delay);

  // A fresh result for each refusal, so the argument name checked next cannot be left over from
  // the one before.
  result = Core::OperationReturn();
  size_t index = 9;
  EXPECT_FALSE(ReadChoice(operation, "ATTR_NAME_PRIORITY",
                          {"ATTR_VALUE_PRIORITY_HIGH", "ATTR_VALUE_PRIORITY_LOW"}, index, result));
  EXPECT_EQ("ATTR_NAME_PRIORITY", std::string(result.GetValueString("ATTR_NAME_ARGUMENT_NAME").CStr()));

  result = Core::OperationReturn();
  Common::string label("kept");
  EXPECT_FALSE(ReadText(operation, "ATTR_NAME_LABEL", {TextCharacters::kPrintable, 0, 10}, label, result));
  EXPECT_EQ("ATTR_NAME_LABEL", std::string(result.GetValueString("ATTR_NAME_ARGUMENT_NAME").CStr()));
  EXPECT_EQ("ATTR_VALUE_OPERATION_FAILURE_REASON_TEXT_TOO_LONG",
            std::string(result.GetValueString("ATTR_NAME_OPERATION_FAILURE_REASON").CStr()));
  EXPECT_EQ("kept", std::string(label.CStr()));

  // Accepted values leave the result a success.
  result = Core::OperationReturn();
  EXPECT_TRUE(ReadText(operation, "ATTR_NAME_LABEL", {TextCharacters::kPrintable, 0, 11}, label, result));
  EXPECT_EQ("12345678901", std::string(label.CStr()));
  EXPECT_TRUE(
      ReadChoice(operation, "ATTR_NAME_GOOD", {"ATTR_VALUE_GOOD_A", "ATTR_VALUE_GOOD_B"}, index, result));
  EXPECT_EQ(1u, index);
  // A value that only begins with a listed one is not that value.
  EXPECT_FALSE(FindChoice(Common::string("ATTR_VALUE_GOOD_A\0x", 19), {"ATTR_VALUE_GOOD_A"}, index));
  EXPECT_FALSE(FindChoice(Common::string("ATTR_VALUE_GOOD"), {"ATTR_VALUE_GOOD_A"}, index));
  EXPECT_THAT(result, Succeeded());
}

// Each kind of text takes only its characters, whatever bytes a request
// carries, and then only as many as its length allows: a refusal says
// which, and an accepted text is the one given, byte for byte.
TEST(OperationArguments, TextsHoldOnlyTheirCharactersWithinTheirLength) {
  const char* notPrintable = "ATTR_VALUE_OPERATION_FAILURE_REASON_TEXT_NOT_PRINTABLE_ASCII";
  const char* notLetters = "ATTR_VALUE_OPERATION_FAILURE_REASON_TEXT_NOT_LETTERS_AND_DIGITS";
  const char* notHex = "ATTR_VALUE_OPERATION_FAILURE_REASON_TEXT_NOT_HEXADECIMAL_DIGITS";
  const char* tooLong = "ATTR_VALUE_OPERATION_FAILURE_REASON_TEXT_TOO_LONG";
  const char* tooShort = "ATTR_VALUE_OPERATION_FAILURE_REASON_TEXT_TOO_SHORT";
  // A rule holds the kind of characters, then the least and the greatest length, both allowed. The
  // port has 16 for both, so it takes exactly 16 digits.
  const TextRule label{TextCharacters::kPrintable, 0, 64};
  const TextRule name{TextCharacters::kPrintable, 1, 16};
  const TextRule serial{TextCharacters::kLettersAndDigits, 10, 12};
  const TextRule port{TextCharacters::kHexadecimalDigits, 16, 16};
  std::string signs;
  for (char c = 0x20; c <= 0x7E; ++c) {
    // Printable ASCII has 95 characters; without & and % 93 are left. That is more than the 64 a
    // label holds, so the table tests them in two parts, of 64 and 29.
    if (c != '&' && c != '%') signs += c;
  }
  const struct {
    const char* what;
    // A std::string, because one case has a zero byte inside, which a char pointer would cut off.
    // In the control byte case the literal is split, since a hex escape would otherwise take the b
    // as a further digit and make one byte 0x1b.
    std::string text;
    TextRule rule;
    const char* reason;  // null: accepted
  } cases[] = {
      {"every printable sign but & and %", signs.substr(0, 64), label, nullptr},
      {"the rest of them", signs.substr(64), label, nullptr},
      {"blanks at both ends", "  Backup  ", label, nullptr},
      {"empty", "", label, nullptr},
      {"64 characters", std::string(64, 'x'), label, nullptr},
      {"65 characters", std::string(65, 'x'), label, tooLong},
      {"a control byte",
       "a\x01"
       "b",
       label, notPrintable},
      {"an escape sequence", "a\x1b[31m", label, notPrintable},
      {"a tab", "a\tb", label, notPrintable},
      {"a line feed", "a\nb", label, notPrintable},
      {"DEL", "a\x7f", label, notPrintable},
      {"a Latin-1 letter", "caf\xe9", label, notPrintable},
      {"a UTF-8 letter", "caf\xc3\xa9", label, notPrintable},
      {"a zero byte inside", std::string("a\0b", 3), label, notPrintable},
      {"an ampersand", "R&D", label, notPrintable},
      {"a percent sign", "50%", label, notPrintable},
      // The characters are judged first: what is said is what to change.
      {"too long and not ASCII", std::string(70, 'x') + "\xe9", label, notPrintable},
      {"a name of one character", "x", name, nullptr},
      {"no name", "", name, tooShort},
      {"17 characters", "seventeen-chars-x", name, tooLong},
      {"letters and digits", "czj1234abcd", serial, nullptr},
      {"a hyphen", "CZJ-1234ABC", serial, notLetters},
      {"a blank", "CZJ 1234ABC", serial, notLetters},
      {"nine letters and digits", "CZJ1234AB", serial, tooShort},
      {"13 letters and digits", "CZJ1234ABCDEF", serial, tooLong},
      {"hexadecimal digits of either case", "10000090fa0A0BFF", port, nullptr},
      {"a letter past F", "10000090FA0A0BZZ", port, notHex},
      {"a colon", "10:00:00:90:FA:0A", port, notHex},
      {"15 digits", "10000090FA0A0BF", port, tooShort},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Common::string text(c.text.data(), c.text.size());
    const char* broken = BrokenTextRule(text, c.rule);
    // An accepted text gives a null pointer, and a std::string may not be built from null, so both
    // sides turn it into an empty text before they are compared.
    EXPECT_EQ(std::string(c.reason ? c.reason : ""), std::string(broken ? broken : ""));

    // The same text goes through ReadText as an operation's argument, so the direct check and the
    // reading of a request are held to the same verdict and the same reason.
    ArgumentHolder given;
    given.Set("ATTR_NAME_TEXT", text);
    Core::OperationReturn result;
    Common::string read("unread");
    EXPECT_EQ(c.reason == nullptr, ReadText(given, "ATTR_NAME_TEXT", c.rule, read, result));
    if (c.reason == nullptr) {
      EXPECT_THAT(result, Succeeded());
      EXPECT_EQ(c.text, std::string(read.CStr(), read.Length()));
    } else {
      EXPECT_THAT(result, HasStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID));
      EXPECT_EQ("ATTR_NAME_TEXT", std::string(result.GetValueString("ATTR_NAME_ARGUMENT_NAME").CStr()));
      EXPECT_EQ(c.reason, std::string(result.GetValueString("ATTR_NAME_OPERATION_FAILURE_REASON").CStr()));
      EXPECT_EQ("unread", std::string(read.CStr()));
    }
  }
}

// A text's class says its rule: the lengths as the limits every class
// publishes, and the kind of characters by name.
TEST(OperationArguments, ATextsClassDescribesItsRule) {
  const struct {
    TextRule rule;
    const char* characters;
    const char* minimum;
    const char* maximum;
  } cases[] = {
      {{TextCharacters::kPrintable, 0, 64}, "ATTR_VALUE_TEXT_CHARACTERS_PRINTABLE_ASCII", "0", "64"},
      {{TextCharacters::kLettersAndDigits, 10, 12},
       "ATTR_VALUE_TEXT_CHARACTERS_LETTERS_AND_DIGITS",
       "10",
       "12"},
      {{TextCharacters::kHexadecimalDigits, 16, 16},
       "ATTR_VALUE_TEXT_CHARACTERS_HEXADECIMAL_DIGITS",
       "16",
       "16"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.characters);
    // A new capability for each case, so what is read back was put there by this rule. The lengths
    // come back as decimal text, and a minimum of 0 is published like any other rather than left
    // out.
    Core::Capability argument;
    DescribeText(argument, c.rule);
    EXPECT_EQ(c.characters, std::string(argument.GetValueString(kTextCharacters).CStr()));
    EXPECT_EQ(c.minimum,
              std::string(argument.GetValueString(Core::Capability::ATTR_NAME_MINIMUM_VALUE).CStr()));
    EXPECT_EQ(c.maximum,
              std::string(argument.GetValueString(Core::Capability::ATTR_NAME_MAXIMUM_VALUE).CStr()));
  }
}

}  // namespace
