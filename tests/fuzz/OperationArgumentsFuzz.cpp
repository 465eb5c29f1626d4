// Fuzz target: the one reading of operation arguments. Whatever the text, a
// number is accepted only when it is all digits and within its range, and
// then it reads back as the digits say; a closed-list value only when it is
// exactly one of the list; a text only when every byte is of its kind and
// its length within its limits, a refusal saying which; and an argument of
// a capability tree only when it comes as its class takes it: a plain value
// (SET) that the list reached through the choice above it holds; a name the
// tree does not describe is refused after them. The input's first line is
// the choice above (a RAID level), the second the value below it (a stripe
// size), given in the kind the input's length picks, and a third line names
// one more argument.

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/Capability.h"
#include "core/OfferedArguments.h"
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

typedef Common::shared_ptr<Core::Capability> CapabilityPtr;

CapabilityPtr List(const char* name) {
  return CapabilityPtr(new CapabilityClass(name, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_STRING,
                                           Core::Capability::ATTR_VALUE_CARDINALITY_SINGLE,
                                           Core::Capability::ATTR_VALUE_ACTION_ABSOLUTE,
                                           Core::Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED));
}

// RAID "5" with stripe sizes "64" and "128", RAID "50" with "256".
const CapabilityPtr& Levels() {
  static const CapabilityPtr root = [] {
    CapabilityPtr tree(new Core::Capability());
    CapabilityPtr raid = List("ATTR_NAME_RAID");
    CapabilityPtr five = List("ATTR_NAME_STRIPE_SIZE");
    five->AddInstance("64", true, false);
    five->AddInstance("128", false, false);
    raid->AddInstance("5", false, false)->AddCapability(five);
    CapabilityPtr fifty = List("ATTR_NAME_STRIPE_SIZE");
    fifty->AddInstance("256", true, false);
    raid->AddInstance("50", true, false)->AddCapability(fifty);
    tree->AddCapability(raid);
    return tree;
  }();
  return root;
}

// A text's rule judged byte by byte, apart from the reading.
void CheckText(const std::string& text) {
  using OperationArguments::TextCharacters;
  const struct {
    OperationArguments::TextRule rule;
    bool (*allowed)(unsigned char);
  } kinds[] = {
      {{TextCharacters::kPrintable, 0, 64},
       [](unsigned char c) { return c >= 32 && c < 127 && c != '&' && c != '%'; }},
      {{TextCharacters::kLettersAndDigits, 10, 12},
       [](unsigned char c) { return std::isalnum(c) != 0 && c < 128; }},
      {{TextCharacters::kHexadecimalDigits, 16, 16},
       [](unsigned char c) { return std::isxdigit(c) != 0 && c < 128; }},
  };
  for (const auto& kind : kinds) {
    bool characters = true;
    for (char c : text) characters = characters && kind.allowed(static_cast<unsigned char>(c));
    const char* reason =
        OperationArguments::BrokenTextRule(Common::string(text.data(), text.size()), kind.rule);
    const std::string said = reason != nullptr ? reason : "";
    if (!characters) {
      if (said.find("_TEXT_NOT_") == std::string::npos) std::abort();
    } else if (text.size() > kind.rule.maximum) {
      if (said != "ATTR_VALUE_OPERATION_FAILURE_REASON_TEXT_TOO_LONG") std::abort();
    } else if (text.size() < kind.rule.minimum) {
      if (said != "ATTR_VALUE_OPERATION_FAILURE_REASON_TEXT_TOO_SHORT") std::abort();
    } else if (reason != nullptr) {
      std::abort();
    }
  }
}

void CheckOffered(const std::string& text) {
  const size_t cut = text.find('\n');
  const std::string raid = text.substr(0, cut);
  Core::DeviceOperation::ArgumentList given;
  given.PushBack(Core::DeviceOperation::Argument(
      Core::DeviceOperation::SET,
      Core::Attribute("ATTR_NAME_RAID", Common::string(raid.data(), raid.size()))));
  std::string stripe;
  std::string other;
  bool named = false;
  const Core::DeviceOperation::EnAction kinds[] = {Core::DeviceOperation::SET, Core::DeviceOperation::ADD,
                                                   Core::DeviceOperation::REMOVE,
                                                   Core::DeviceOperation::CLEAR};
  const Core::DeviceOperation::EnAction kind = kinds[text.size() % 4];
  if (cut != std::string::npos) {
    const size_t second = text.find('\n', cut + 1);
    stripe = text.substr(cut + 1, second == std::string::npos ? std::string::npos : second - cut - 1);
    given.PushBack(Core::DeviceOperation::Argument(
        kind, Core::Attribute("ATTR_NAME_STRIPE_SIZE", Common::string(stripe.data(), stripe.size()))));
    if (second != std::string::npos) {
      other = text.substr(second + 1);
      named = !other.empty() && other != "ATTR_NAME_RAID" && other != "ATTR_NAME_STRIPE_SIZE";
      if (named) {
        given.PushBack(Core::DeviceOperation::Argument(
            Core::DeviceOperation::SET, Core::Attribute(Common::string(other.data(), other.size()), "x")));
      }
    }
  }
  const Core::ArgumentRefusal refused = Core::RefusedArgument(Levels(), given.Begin(), given.End(), true, {});
  std::string expected;
  const char* reason = "";
  if (raid != "5" && raid != "50") {
    expected = "ATTR_NAME_RAID";
  } else if (cut != std::string::npos && kind != Core::DeviceOperation::SET) {
    expected = "ATTR_NAME_STRIPE_SIZE";
    reason = Core::kReasonArgumentKindNotTaken;
  } else if (cut != std::string::npos &&
             !(raid == "5" ? stripe == "64" || stripe == "128" : stripe == "256")) {
    expected = "ATTR_NAME_STRIPE_SIZE";
  } else if (named) {
    expected = other;
    reason = Core::kReasonArgumentNotOffered;
  }
  if (!(refused.name == Common::string(expected.data(), expected.size())) || !(refused.reason == reason))
    std::abort();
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
  const bool expected = text == "ATTR_VALUE_EXPAND_PRIORITY_HIGH" ||
                        text == "ATTR_VALUE_EXPAND_PRIORITY_MEDIUM" || text.empty();
  if (listed != expected) std::abort();
  CheckText(text);
  CheckOffered(text);
  return 0;
}
