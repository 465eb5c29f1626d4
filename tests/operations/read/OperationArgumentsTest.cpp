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

 private:
  Common::string pNameImpl() const override { return "OPERATION_TEST_ARGUMENTS"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
};

TEST(OperationArguments, NumbersAreDigitsOnlyWithinTheirRange) {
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
    uint64_t value = 12345;
    EXPECT_EQ(c.accepted, ParseNumber(Common::string(c.text), c.minimum, c.maximum, value));
    EXPECT_EQ(c.accepted ? c.value : 12345u, value);
  }
  // A zero byte inside the text is not a digit.
  uint64_t value = 0;
  EXPECT_FALSE(ParseNumber(Common::string("1\0002", 3), 0, 1000, value));
  // Narrow types take the range of their caller.
  uint8_t byte = 0;
  EXPECT_TRUE(ParseNumber(Common::string("255"), uint8_t(0), uint8_t(255), byte));
  EXPECT_EQ(255, byte);
  EXPECT_FALSE(ParseNumber(Common::string("256"), uint8_t(0), uint8_t(255), byte));
}

TEST(OperationArguments, RefusalsNameTheArgumentAndKeepTheRest) {
  ArgumentHolder operation;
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

  result = Core::OperationReturn();
  size_t index = 9;
  EXPECT_FALSE(ReadChoice(operation, "ATTR_NAME_PRIORITY",
                          {"ATTR_VALUE_PRIORITY_HIGH", "ATTR_VALUE_PRIORITY_LOW"}, index, result));
  EXPECT_EQ("ATTR_NAME_PRIORITY", std::string(result.GetValueString("ATTR_NAME_ARGUMENT_NAME").CStr()));

  result = Core::OperationReturn();
  Common::string label("kept");
  EXPECT_FALSE(ReadText(operation, "ATTR_NAME_LABEL", 10, label, result));
  EXPECT_EQ("ATTR_NAME_LABEL", std::string(result.GetValueString("ATTR_NAME_ARGUMENT_NAME").CStr()));
  EXPECT_EQ("kept", std::string(label.CStr()));

  // Accepted values leave the result a success.
  result = Core::OperationReturn();
  EXPECT_TRUE(ReadText(operation, "ATTR_NAME_LABEL", 11, label, result));
  EXPECT_EQ("12345678901", std::string(label.CStr()));
  EXPECT_TRUE(
      ReadChoice(operation, "ATTR_NAME_GOOD", {"ATTR_VALUE_GOOD_A", "ATTR_VALUE_GOOD_B"}, index, result));
  EXPECT_EQ(1u, index);
  // A value that only begins with a listed one is not that value.
  EXPECT_FALSE(FindChoice(Common::string("ATTR_VALUE_GOOD_A\0x", 19), {"ATTR_VALUE_GOOD_A"}, index));
  EXPECT_FALSE(FindChoice(Common::string("ATTR_VALUE_GOOD"), {"ATTR_VALUE_GOOD_A"}, index));
  EXPECT_THAT(result, Succeeded());
}

}  // namespace
