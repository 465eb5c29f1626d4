// Fuzz target: the one reading of operation arguments. Whatever the text, a
// number is accepted only when it is all digits and within its range, and
// then it reads back as the digits say; a closed-list value only when it is
// exactly one of the list.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "operations/read/OperationArguments.h"

namespace {

// The digits' value without leading zeros, or "" when the text holds
// anything else or nothing.
std::string Digits(const std::string& text) {
  if (text.empty()) return std::string();
  for (char c : text) {
    if (c < '0' || c > '9') return std::string();
  }
  const size_t first = text.find_first_not_of('0');
  return first == std::string::npos ? std::string("0") : text.substr(first);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const Common::string argument(text.data(), text.size());
  const std::string digits = Digits(text);
  const uint64_t ranges[][2] = {{0, 255}, {1, 1440}, {0, UINT64_MAX}, {10, 10}};
  for (const auto& range : ranges) {
    uint64_t value = 7;
    const bool accepted = OperationArguments::ParseNumber(argument, range[0], range[1], value);
    if (accepted) {
      if (digits.empty() || std::to_string(value) != digits) std::abort();
      if (value < range[0] || value > range[1]) std::abort();
    } else {
      if (value != 7) std::abort();  // a refusal leaves the value alone
      // Digits within range are never refused.
      if (!digits.empty() && digits.size() < 20) {
        const uint64_t expected = std::stoull(digits);
        if (expected >= range[0] && expected <= range[1]) std::abort();
      }
    }
  }
  size_t index = 9;
  const bool listed = OperationArguments::FindChoice(
      argument, {"ATTR_VALUE_EXPAND_PRIORITY_HIGH", "ATTR_VALUE_EXPAND_PRIORITY_MEDIUM", ""}, index);
  const bool expected = text == "ATTR_VALUE_EXPAND_PRIORITY_HIGH" || text == "ATTR_VALUE_EXPAND_PRIORITY_MEDIUM" ||
                        text.empty();
  if (listed != expected) std::abort();
  return 0;
}
