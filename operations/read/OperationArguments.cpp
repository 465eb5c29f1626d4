#include "operations/read/OperationArguments.h"

#include <cstring>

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
    if (parsed > (std::numeric_limits<uint64_t>::max() - digit) / 10) return false;
    parsed = parsed * 10 + digit;
  }
  if (parsed < minimum || parsed > maximum) return false;
  value = parsed;
  return true;
}

bool FindChoice(const Common::string& text, std::initializer_list<const char*> values, size_t& index) {
  size_t position = 0;
  for (const char* value : values) {
    if (text.Length() == std::strlen(value) && text == value) {
      index = position;
      return true;
    }
    ++position;
  }
  return false;
}

bool Refuse(const char* name, Core::OperationReturn& result) {
  SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID, name, result);
  return false;
}

bool ReadChoice(const Core::DeviceOperation& operation, const char* name,
                std::initializer_list<const char*> values, size_t& index, Core::OperationReturn& result) {
  return FindChoice(operation.GetArgumentString(name), values, index) || Refuse(name, result);
}

bool CheckChoice(const Core::DeviceOperation& operation, const char* name,
                 std::initializer_list<const char*> values, Core::OperationReturn& result) {
  size_t index = 0;
  return ReadChoice(operation, name, values, index, result);
}

bool ReadText(const Core::DeviceOperation& operation, const char* name, size_t maximumLength,
              Common::string& value, Core::OperationReturn& result) {
  const Common::string text = operation.GetArgumentString(name);
  if (text.Length() > maximumLength) return Refuse(name, result);
  value = text;
  return true;
}

}  // namespace OperationArguments
