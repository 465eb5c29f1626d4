/*
 * Turns argument texts into checked values and broken rules into refusals. The pure tests
 * (ParseNumber, FindChoice, BrokenTextRule) know nothing of operations; the Read helpers fetch the
 * argument, run a test and pass a failure to Refuse, which writes the status and hands back false.
 * A text rule is also published on the argument's class by DescribeText, so the limits a form
 * shows and the limits ReadText enforces can come from one TextRule.
 */
#include "operations/read/OperationArguments.h"

#include <cstring>

#include "common/Convert.h"
#include "core/DeviceLookup.h"

namespace OperationArguments {

bool ParseNumber(const Common::string& text, uint64_t minimum, uint64_t maximum, uint64_t& value) {
  const char* digits = text.CStr();
  const size_t length = text.Length();
  if (length == 0) return false;
  uint64_t parsed = 0;
  for (size_t i = 0; i < length; ++i) {
    const char c = digits[i];
    if (c < '0' || c > '9') return false;
    const uint64_t digit = uint64_t(c - '0');
    // Tests before multiplying, so that parsed * 10 + digit cannot wrap. With parsed at
    // 1844674407370955161, a next digit of 5 gives exactly the 64-bit maximum and passes; a 6
    // lowers the quotient to 1844674407370955160 and is refused.
    if (parsed > (std::numeric_limits<uint64_t>::max() - digit) / 10) return false;
    parsed = parsed * 10 + digit;
  }
  // The range is tested only on the complete number, because a prefix may lie below the minimum:
  // with a minimum of 10, "12" passes through 1.
  if (parsed < minimum || parsed > maximum) return false;
  value = parsed;
  return true;
}

bool FindChoice(const Common::string& text, std::initializer_list<const char*> values, size_t& index) {
  size_t position = 0;
  for (const char* value : values) {
    // strlen stops at the first zero byte while Length counts the whole text, so a text with an
    // embedded zero byte matches nothing, whatever the comparison does after that byte.
    if (text.Length() == std::strlen(value) && text == value) {
      index = position;
      return true;
    }
    ++position;
  }
  // index keeps the caller's value here; it is written only on a match.
  return false;
}

bool Refuse(const char* name, Core::OperationReturn& result) {
  SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID, name, result);
  return false;
}

bool ReadChoice(const Core::DeviceOperation& operation, const char* name,
                std::initializer_list<const char*> values, size_t& index, Core::OperationReturn& result) {
  // Refuse runs only when the search fails, and its false becomes the answer; on a match the
  // result is not touched.
  return FindChoice(operation.GetArgumentString(name), values, index) || Refuse(name, result);
}

bool CheckChoice(const Core::DeviceOperation& operation, const char* name,
                 std::initializer_list<const char*> values, Core::OperationReturn& result) {
  size_t index = 0;
  return ReadChoice(operation, name, values, index, result);
}

namespace {

// Takes the byte as unsigned, so 0x80 to 0xFF are large values that fall outside the ranges of
// each kind.
bool Allowed(TextCharacters characters, unsigned char c) {
  const bool digit = c >= '0' && c <= '9';
  switch (characters) {
    case TextCharacters::kPrintable:
      return c >= 0x20 && c <= 0x7E && c != '&' && c != '%';
    case TextCharacters::kLettersAndDigits:
      return digit || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    case TextCharacters::kHexadecimalDigits:
      return digit || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
  }
  return false;
}

const char* CharactersReason(TextCharacters characters) {
  switch (characters) {
    case TextCharacters::kPrintable:
      return "ATTR_VALUE_OPERATION_FAILURE_REASON_TEXT_NOT_PRINTABLE_ASCII";
    case TextCharacters::kLettersAndDigits:
      return "ATTR_VALUE_OPERATION_FAILURE_REASON_TEXT_NOT_LETTERS_AND_DIGITS";
    case TextCharacters::kHexadecimalDigits:
      return "ATTR_VALUE_OPERATION_FAILURE_REASON_TEXT_NOT_HEXADECIMAL_DIGITS";
  }
  return "ATTR_VALUE_OPERATION_FAILURE_REASON_TEXT_NOT_PRINTABLE_ASCII";
}

}  // namespace

const char* TextCharactersValue(TextCharacters characters) {
  switch (characters) {
    case TextCharacters::kPrintable:
      return "ATTR_VALUE_TEXT_CHARACTERS_PRINTABLE_ASCII";
    case TextCharacters::kLettersAndDigits:
      return "ATTR_VALUE_TEXT_CHARACTERS_LETTERS_AND_DIGITS";
    case TextCharacters::kHexadecimalDigits:
      return "ATTR_VALUE_TEXT_CHARACTERS_HEXADECIMAL_DIGITS";
  }
  return "ATTR_VALUE_TEXT_CHARACTERS_PRINTABLE_ASCII";
}

const char* BrokenTextRule(const Common::string& text, const TextRule& rule) {
  const char* bytes = text.CStr();
  const size_t length = text.Length();
  for (size_t i = 0; i < length; ++i) {
    // The whole text is scanned before its length is judged: "AB-1" under letters and digits with
    // a maximum of 3 is reported for the "-", not for being too long. An empty text skips the loop
    // and can fail only on the minimum.
    if (!Allowed(rule.characters, static_cast<unsigned char>(bytes[i])))
      return CharactersReason(rule.characters);
  }
  if (length > rule.maximum) return "ATTR_VALUE_OPERATION_FAILURE_REASON_TEXT_TOO_LONG";
  if (length < rule.minimum) return "ATTR_VALUE_OPERATION_FAILURE_REASON_TEXT_TOO_SHORT";
  return nullptr;
}

bool ReadText(const Core::DeviceOperation& operation, const char* name, const TextRule& rule,
              Common::string& value, Core::OperationReturn& result) {
  const Common::string text = operation.GetArgumentString(name);
  if (const char* reason = BrokenTextRule(text, rule)) {
    Refuse(name, result);
    Core::AttributePublisher::Publish(
        result, Core::Attribute(Core::OperationReturn::ATTR_NAME_OPERATION_FAILURE_REASON, reason));
    return false;
  }
  // Assigned only after the rule holds, so a refused argument leaves the caller's value as it was.
  value = text;
  return true;
}

void DescribeText(Core::Capability& argument, const TextRule& rule) {
  Core::AttributePublisher::Publish(argument, Core::Attribute(Core::Capability::ATTR_NAME_MAXIMUM_VALUE,
                                                              Common::ToString(uint64_t(rule.maximum))));
  Core::AttributePublisher::Publish(argument, Core::Attribute(Core::Capability::ATTR_NAME_MINIMUM_VALUE,
                                                              Common::ToString(uint64_t(rule.minimum))));
  Core::AttributePublisher::Publish(argument,
                                    Core::Attribute(kTextCharacters, TextCharactersValue(rule.characters)));
}

}  // namespace OperationArguments
