#pragma once

// Reading an operation's arguments as a request gave them, one rule for
// every operation: a number is decimal digits only (no sign, blank or other
// character) within its range, a closed-list value is one of its list, a
// text is no longer than its published limit. A value that breaks its rule
// is refused, never read as something else: the Read helpers then answer
// false and put "ATTR_VALUE_STATUS_ARGUMENT_INVALID" with
// "ATTR_NAME_ARGUMENT_NAME" = the argument into the result, so that the
// caller returns before it sends anything. Each reads the argument's first
// entry; whether an argument is required is the caller's test.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>

#include "common/String.h"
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

// The argument's text when it has at most maximumLength bytes.
bool ReadText(const Core::DeviceOperation& operation, const char* name, size_t maximumLength,
              Common::string& value, Core::OperationReturn& result);

}  // namespace OperationArguments
