/*
 * Turns a pair of bits in the NVRAM flags of the controller's parameter block on or off together.
 * Visit reads the block, changes the flags and writes the whole block back when they differ and
 * Core::Apply agrees. The filter looks for support on an array controller found from the given
 * device, while GetCapabilities asks the given device itself and answers an empty root when it
 * lacks support.
 */
#include "operations/controller/HbaMode.h"

#include "commands/CommandReport.h"
#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "core/DeviceFinder.h"
#include "core/DeviceLookup.h"
#include "core/WriteRun.h"
#include "operations/controller/SettingChoices.h"
#include "operations/read/OperationArguments.h"
#include "schema/ArrayController.h"

namespace {

constexpr char kHbaModeArgument[] = "ATTR_NAME_HBA_MODE";
constexpr char kSupported[] = "ATTR_NAME_HBA_MODE_SUPPORTED";
constexpr char kSupportedTrue[] = "ATTR_VALUE_HBA_MODE_SUPPORTED_TRUE";
// Bits 2 and 3 as one mask. With flags 0x05, enabling gives 0x0D and disabling gives 0x01.
constexpr uint8_t kHbaBits = 0x0C;

class WriteSetHBAModeFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override {
    Core::FilterReturn result;
    // The search starts at the controlling device and goes down, so the filter can also judge a
    // device that is not itself the array controller.
    Core::DeviceFinder finder(FindControllingDevice(device));
    finder.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER"));
    const Common::shared_ptr<Core::Device> controller = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
    if (controller.Get() == nullptr || !controller->HasAttributeValue(kSupported, kSupportedTrue))
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED");
    return result;
  }
};

}  // namespace

namespace Operations {

Core::OperationReturn WriteSetHBAMode::Visit(Schema::ArrayController& controller) {
  Core::OperationReturn result;
  // The choice is checked only when given, because a run without the argument is allowed and ends
  // after the read.
  if (HasArgument(kHbaModeArgument) &&
      !OperationArguments::CheckChoice(
          *this, kHbaModeArgument, {"ATTR_VALUE_HBA_MODE_ENABLE", "ATTR_VALUE_HBA_MODE_DISABLE"}, result)) {
    return result;
  }
  SenseControllerCommand<SenseControllerParametersTrait> sense(0, 0);
  if (!PerformBmicCommandAndReport(sense, controller, result) || !HasArgument(kHbaModeArgument))
    return result;
  Common::copy_ptr<_CONTROLLER_PARAMETERS> block = sense.Block();
  const uint8_t read = block.Get()->bNVRAMFlags;
  if (GetArgumentString(kHbaModeArgument) == "ATTR_VALUE_HBA_MODE_ENABLE") {
    block.Get()->bNVRAMFlags |= kHbaBits;
  } else {
    // The complement is computed as an int, so the cast brings it back to the byte mask 0xF3.
    block.Get()->bNVRAMFlags &= uint8_t(~kHbaBits);
  }
  // A mode the controller already holds is not written again.
  if (block.Get()->bNVRAMFlags == read) return result;
  if (!Core::Apply(result)) return result;
  SetControllerCommand<SetControllerParametersTrait> write(*block.Get(), 0, 0);
  PerformBmicCommandAndReport(write, controller, result);
  return result;
}

Common::shared_ptr<Core::Capability> WriteSetHBAMode::GetCapabilities(
    Common::shared_ptr<Core::Device> device) {
  if (device.Get() == nullptr || !device->HasAttributeValue(kSupported, kSupportedTrue))
    return Common::shared_ptr<Core::Capability>(new Core::Capability());
  // The current mark comes from a separate attribute, not from the argument's own name.
  const bool enabled =
      device->HasAttributeValue("ATTR_NAME_HBA_MODE_ENABLED", "ATTR_VALUE_HBA_MODE_ENABLED_TRUE");
  const ControllerSettings::Choice choices[] = {
      {"ATTR_VALUE_HBA_MODE_ENABLE", false, enabled},
      {"ATTR_VALUE_HBA_MODE_DISABLE", true, !enabled},
  };
  return ControllerSettings::ChoiceRoot(kHbaModeArgument, choices);
}

Common::shared_ptr<Core::Filter> WriteSetHBAMode::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new WriteSetHBAModeFilter());
}

}  // namespace Operations
