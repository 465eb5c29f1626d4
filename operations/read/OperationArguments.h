#pragma once

// Reading an operation's arguments as a request gave them, one rule for
// every operation: a number is decimal digits only (no sign, blank or other
// character) within its range, a closed-list value is one of its list, a
// text holds only the characters of its kind and is within its published
// length. A value that breaks its rule is refused, never read as something
// else: the Read helpers then answer false and put
// "ATTR_VALUE_STATUS_ARGUMENT_INVALID" with "ATTR_NAME_ARGUMENT_NAME" = the
// argument (and, for a text, the reason) into the result, so that the
// caller returns before it sends anything. Each reads the argument's first
// entry; whether an argument is required is the caller's test.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>

#include "common/String.h"
#include "core/Capability.h"
#include "core/DeviceOperation.h"
#include "core/OperationReturn.h"

namespace OperationArguments {

// The text as a decimal number within [minimum, maximum]: true only for one
// or more digits and nothing else whose value lies in range (leading zeros
// allowed). value is left alone on false.
bool ParseNumber(const Common::string& text, uint64_t minimum, uint64_t maximum, uint64_t& value);

template <typename T>
bool ParseNumber(const Common::string& text, T minimum, T maximum, T& value) {
  static_assert(std::numeric_limits<T>::is_integer && !std::numeric_limits<T>::is_signed, "unsigned");
  uint64_t parsed = 0;
  if (!ParseNumber(text, uint64_t(minimum), uint64_t(maximum), parsed)) return false;
  value = T(parsed);
  return true;
}

// The position of text in values; false when it is none of them (exact,
// case-sensitive comparison).
bool FindChoice(const Common::string& text, std::initializer_list<const char*> values, size_t& index);

// Puts "ATTR_VALUE_STATUS_ARGUMENT_INVALID" naming the argument into the
// result; answers false, so that a refusal is one line.
bool Refuse(const char* name, Core::OperationReturn& result);

// The argument as a number within [minimum, maximum].
template <typename T>
bool ReadNumber(const Core::DeviceOperation& operation, const char* name, T minimum, T maximum, T& value,
                Core::OperationReturn& result) {
  return ParseNumber(operation.GetArgumentString(name), minimum, maximum, value) || Refuse(name, result);
}

// The argument's position in its closed list.
bool ReadChoice(const Core::DeviceOperation& operation, const char* name,
                std::initializer_list<const char*> values, size_t& index, Core::OperationReturn& result);

// The argument when it is one of the values, refused otherwise; for closed
// lists whose callers compare texts.
bool CheckChoice(const Core::DeviceOperation& operation, const char* name,
                 std::initializer_list<const char*> values, Core::OperationReturn& result);

// The characters a text argument may hold; every kind is ASCII, one byte
// a character.
enum class TextCharacters {
  // Letters, digits, blanks and the other ASCII signs (0x20 to 0x7E) but
  // "&" and "%", which no request can carry in a value (web/FormText.h).
  kPrintable,
  // A-Z, a-z and 0-9; the operations that take them keep letters in upper
  // case, as the kind's description says.
  kLettersAndDigits,
  // 0-9, A-F and a-f; letters kept in upper case, as above.
  kHexadecimalDigits,
};

// A text argument's rule: its characters and its length in them.
struct TextRule {
  TextCharacters characters;
  size_t minimum;
  size_t maximum;
};

// The class attribute that names a text argument's characters (beside its
// ATTR_NAME_MINIMUM_VALUE and ATTR_NAME_MAXIMUM_VALUE lengths), so that a
// form can say what may be typed before anything is sent. Its value per
// kind: "ATTR_VALUE_TEXT_CHARACTERS_PRINTABLE_ASCII",
// "..._LETTERS_AND_DIGITS", "..._HEXADECIMAL_DIGITS".
inline constexpr char kTextCharacters[] = "ATTR_NAME_TEXT_CHARACTERS";
const char* TextCharactersValue(TextCharacters characters);

// Why a text breaks its rule, as "ATTR_NAME_OPERATION_FAILURE_REASON": a
// character of another kind ("ATTR_VALUE_OPERATION_FAILURE_REASON_TEXT_NOT_"
// "PRINTABLE_ASCII", "..._NOT_LETTERS_AND_DIGITS",
// "..._NOT_HEXADECIMAL_DIGITS"; tested first), else too many or too few
// characters ("..._TEXT_TOO_LONG", "..._TEXT_TOO_SHORT"). Null when the text
// keeps the rule.
const char* BrokenTextRule(const Common::string& text, const TextRule& rule);

// The argument's text when it keeps the rule, as given (never cut, padded
// or otherwise changed); refused with the reason otherwise.
bool ReadText(const Core::DeviceOperation& operation, const char* name, const TextRule& rule,
              Common::string& value, Core::OperationReturn& result);

// Publishes the rule on the argument's class: "ATTR_NAME_MAXIMUM_VALUE" and
// "ATTR_NAME_MINIMUM_VALUE" (in that order, as decimal lengths), then
// kTextCharacters.
void DescribeText(Core::Capability& argument, const TextRule& rule);

}  // namespace OperationArguments
