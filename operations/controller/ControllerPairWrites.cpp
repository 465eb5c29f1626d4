/*
 * Two commands for a controller are sent here: one disables its partner, the other flushes the
 * cache and can also disable it. Each write has a filter that decides beforehand whether the
 * controller is offered it, and both filters start from the test for staged writes. The visit
 * methods do not repeat the filter's tests: they check arguments where there are any, call
 * Core::Apply, and send one command only if that returns true. The outcome of the command is
 * reported through the result they return.
 */
#include "operations/controller/ControllerPairWrites.h"

#include "commands/CommandReport.h"
#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "common/Convert.h"
#include "core/DeviceLookup.h"
#include "core/WritePlan.h"
#include "core/WriteRun.h"
#include "operations/controller/SettingChoices.h"
#include "operations/drive/DriveFilters.h"
#include "operations/read/OperationArguments.h"
#include "schema/ArrayController.h"

namespace {

constexpr char kRedundantState[] = "ATTR_NAME_REDUNDANT_STATE";
constexpr char kCacheFlag[] = "ATTR_NAME_CACHE_FLAG";

// Callers that must accept controllers outside a pair have to test for the attribute first, as
// FlushDisableCacheFilter does; otherwise a controller with no redundant state would be treated as
// a standby one.
bool IsActiveOrPrimary(const Core::Device& device) {
  return device.HasAttributeValue(kRedundantState, "ATTR_VALUE_REDUNDANT_STATE_ACTIVE") ||
         device.HasAttributeValue(kRedundantState, "ATTR_VALUE_REDUNDANT_STATE_PRIMARY");
}

float FirmwareVersion(const Core::Device& device) {
  float version = 0;
  Common::StringToFloat(version, device.GetValueString("ATTR_NAME_FIRMWARE_VERSION"));
  return version;
}

// Controllers that do not declare support have it from a firmware version
// on, by their model or by the storage system they sit in.
bool FirmwareSupportsDisableOther(const Common::shared_ptr<Core::Device>& device) {
  const Common::shared_ptr<Core::Device> controlling = FindControllingDevice(device);
  // All three attributes are required before either rule is tried, so a controller whose model
  // would qualify is still refused when its controlling device has no storage system name.
  if (controlling.Get() == nullptr || !controlling->HasAttribute("ATTR_NAME_STORAGE_SYSTEM_NAME") ||
      !device->HasAttribute("ATTR_NAME_FIRMWARE_VERSION") ||
      !device->HasAttribute("ATTR_NAME_CONTROLLER_NAME")) {
    return false;
  }
  // The two limits are independent. Version 4.50 is enough for the named model (4.42 or later),
  // but not for another model in the named storage system, which needs 4.86.
  const float version = FirmwareVersion(*device);
  if (device->HasAttributeValue("ATTR_NAME_CONTROLLER_NAME", "ATTR_VALUE_CONTROLLER_NAME_BRAMBLE_EL") &&
      version >= 4.42f) {
    return true;
  }
  return controlling->HasAttributeValue("ATTR_NAME_STORAGE_SYSTEM_NAME",
                                        "ATTR_VALUE_STORAGE_SYSTEM_NAME_OMBREL") &&
         version >= 4.86f;
}

// Narrows the choice step by step: no staged writes, not local, part of a pair, active or primary,
// and support for the command. The first test that fails from the redundancy check on gives the
// reason.
class WriteDisableOtherControllerFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override {
    Core::FilterReturn result = FilterIsVirtualStateCacheEmpty().Apply(device);
    // The location test replaces the staged-writes reason.
    if (device->HasAttributeValue("ATTR_NAME_LOCATION", "ATTR_VALUE_LOCATION_LOCAL"))
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE");
    if (!result.IsAvailable()) return result;
    if (!device->HasAttribute(kRedundantState)) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_CONTROLLER_NOT_REDUNDANT");
    } else if (!IsActiveOrPrimary(*device)) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_NOT_ACTIVE_OR_PRIMARY_ARRAY_CONTROLLER");
    } else if (!device->HasAttributeValue("ATTR_NAME_SUPPORTS_DISABLE_OTHER_CONTROLLER",
                                          "ATTR_VALUE_SUPPORTS_DISABLE_OTHER_CONTROLLER_TRUE") &&
               !FirmwareSupportsDisableOther(device)) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_DISABLE_OTHER_NOT_SUPPORTED");
    }
    return result;
  }
};

class FlushDisableCacheFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override {
    Core::FilterReturn result = FilterIsVirtualStateCacheEmpty().Apply(device);
    if (!result.IsAvailable()) return result;
    if (!device->HasAttributeValue("ATTR_NAME_CACHE_BOARD_PRESENT", "ATTR_VALUE_CACHE_BOARD_PRESENT_TRUE")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_CACHE_BOARD_NOT_PRESENT");
    } else if (device->HasAttribute(kRedundantState) && !IsActiveOrPrimary(*device)) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_NOT_ACTIVE_OR_PRIMARY_ARRAY_CONTROLLER");
    }
    return result;
  }
};

}  // namespace

namespace Operations {

Core::OperationReturn WriteDisableOtherController::Visit(Schema::ArrayController& controller) {
  Core::OperationReturn result;
  // The warning is registered before Apply, so it is known by the time Apply decides whether the
  // command goes out.
  Core::PlanAsk("STR_WARNING_DISABLE_STANDBY", &controller);
  if (!Core::Apply(result)) return result;
  NoTransferControllerCommand<DisableOtherControllerTrait> disable(0, 0);
  PerformBmicCommandAndReport(disable, controller, result);
  return result;
}

Common::shared_ptr<Core::Filter> WriteDisableOtherController::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new WriteDisableOtherControllerFilter());
}

Core::OperationReturn WriteFlushDisableCache::Visit(Schema::ArrayController& controller) {
  Core::OperationReturn result;
  if (!HasArgument(kCacheFlag)) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_MISSING, kCacheFlag, result);
    return result;
  }
  // After this check the text is one of the two names, so the single comparison with DISABLE below
  // is enough to tell them apart.
  if (!OperationArguments::CheckChoice(
          *this, kCacheFlag, {"ATTR_VALUE_CACHE_FLAG_DISABLE", "ATTR_VALUE_CACHE_FLAG_FLUSH"}, result)) {
    return result;
  }
  // The block starts as all zeros, and FLUSH sends it that way; DISABLE changes only the first
  // byte.
  ControllerBlock<512> block{};
  if (GetArgumentString(kCacheFlag) == "ATTR_VALUE_CACHE_FLAG_DISABLE") block.bytes[0] = 1;  // wDisableFlag
  if (!Core::Apply(result)) return result;
  SetControllerCommand<FlushDisableCacheTrait> flush(block, 0, 0);
  PerformBmicCommandAndReport(flush, controller, result);
  return result;
}

Common::shared_ptr<Core::Capability> WriteFlushDisableCache::GetCapabilities(
    Common::shared_ptr<Core::Device>) {
  // The device is not consulted, so the same two choices are shown for every controller.
  const ControllerSettings::Choice choices[] = {
      {"ATTR_VALUE_CACHE_FLAG_DISABLE", false, false},
      {"ATTR_VALUE_CACHE_FLAG_FLUSH", true, false},
  };
  return ControllerSettings::ChoiceRoot(kCacheFlag, choices);
}

Common::shared_ptr<Core::Filter> WriteFlushDisableCache::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new FlushDisableCacheFilter());
}

}  // namespace Operations
