/*
 * Answers whether a controller comes first in the boot order by turning its slot and subsystem id
 * texts into numbers for IsFirstInControllerBootOrder, then publishing a TRUE or FALSE key. The
 * filter marks the operation unavailable where EVsSupported answers false.
 */
#include "operations/read/BootableStatusRead.h"

#include "common/String.h"
#include "discovery/DiscoveryText.h"
#include "schema/ArrayController.h"
#include "selk/RomVariables.h"

namespace {

class FilterRomVariables : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device>) override {
    Core::FilterReturn result;
    if (!EVsSupported()) result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE");
    return result;
  }
};

// The decimal number at the start of the text (a slot may carry a suffix);
// false when the text does not start with a digit.
bool LeadingNumber(const Common::string& text, uint32_t& value) {
  const char* c = text.CStr();
  // A text such as "3B" gives 3, while "B3" or an empty text gives false and leaves value
  // untouched.
  if (*c < '0' || *c > '9') return false;
  value = 0;
  for (; *c >= '0' && *c <= '9' && value <= 0xFFFFFFFu; ++c) value = value * 10 + uint32_t(*c - '0');
  return true;
}

}  // namespace

namespace Operations {

Core::OperationReturn ReadArrayControllerBootableStatus::Visit(Schema::ArrayController& controller) {
  Core::OperationReturn result;
  uint32_t slot = 0;
  uint32_t subsystemId = 0;
  // Each attribute is tested before it is read, and the slot is held to 0xFF before the cast to
  // uint8_t below, which would turn 256 into slot 0. A controller that misses any test still
  // succeeds, with nothing published.
  if (!controller.HasAttribute("ATTR_NAME_SLOT") || !controller.HasAttribute("ATTR_NAME_SUBSYSTEM_ID") ||
      !LeadingNumber(controller.GetValueString("ATTR_NAME_SLOT"), slot) || slot > 0xFF ||
      !LeadingNumber(controller.GetValueString("ATTR_NAME_SUBSYSTEM_ID"), subsystemId)) {
    return result;
  }
  Discovery::PublishText(controller, "ATTR_NAME_IS_BOOT_CONTROLLER",
                         IsFirstInControllerBootOrder(uint8_t(slot), subsystemId)
                             ? "ATTR_VALUE_IS_BOOT_CONTROLLER_TRUE"
                             : "ATTR_VALUE_IS_BOOT_CONTROLLER_FALSE");
  return result;
}

Common::shared_ptr<Core::Filter> ReadArrayControllerBootableStatus::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new FilterRomVariables());
}

}  // namespace Operations
