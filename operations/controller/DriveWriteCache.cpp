/*
 * Changes one bit of the controller's parameter block by reading the block, editing it and sending
 * it back. Both Visit overloads end in Set, which checks the argument, senses the block, flips the
 * bit and writes when the value differs and Core::Apply agrees. The filter decides whether the
 * setting is offered for a device, and GetCapabilities describes the two choices with the current
 * one marked from the device's attribute, not from a fresh read.
 */
#include "operations/controller/DriveWriteCache.h"

#include "commands/CommandReport.h"
#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "core/DeviceLookup.h"
#include "core/WriteRun.h"
#include "operations/controller/SettingChoices.h"
#include "operations/read/OperationArguments.h"
#include "schema/ArrayController.h"
#include "schema/NamedFilters.h"
#include "schema/StorageSystem.h"

namespace {

// Serves both as the argument's name and as the device attribute that holds the present state, so
// the filter, Set and GetCapabilities all depend on the same text.
constexpr char kDriveWriteCacheArgument[] = "ATTR_NAME_DRIVE_WRITE_CACHE";
constexpr char kEnabled[] = "ATTR_VALUE_DRIVE_WRITE_CACHE_ENABLED";

class WriteSetDriveWriteCacheFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override {
    // Each check runs only while the one before it passed, so the caller gets the first reason
    // that applies.
    Core::FilterReturn result = FilterControllerStatus().Apply(device);
    if (result.IsAvailable()) result = FilterConfiguredController().Apply(device);
    if (result.IsAvailable() && !device->HasAttribute(kDriveWriteCacheArgument))
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE");
    return result;
  }
};

}  // namespace

namespace Operations {

Core::OperationReturn WriteSetDriveWriteCache::Visit(Schema::StorageSystem& device) { return Set(device); }

Core::OperationReturn WriteSetDriveWriteCache::Visit(Schema::ArrayController& device) { return Set(device); }

Core::OperationReturn WriteSetDriveWriteCache::Set(BMICDevice& transport) {
  Core::OperationReturn result;
  if (!HasArgument(kDriveWriteCacheArgument)) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_MISSING, kDriveWriteCacheArgument,
                      result);
    return result;
  }
  // Comes before the sense command, so a rejected value costs no traffic to the controller.
  if (!OperationArguments::CheckChoice(*this, kDriveWriteCacheArgument,
                                       {kEnabled, "ATTR_VALUE_DRIVE_WRITE_CACHE_DISABLED"}, result)) {
    return result;
  }
  SenseControllerCommand<SenseControllerParametersTrait> sense(0, 0);
  if (!PerformBmicCommandAndReport(sense, transport, result)) return result;
  Common::copy_ptr<_CONTROLLER_PARAMETERS> block = sense.Block();
  // Kept from before the edit, to tell below whether anything changed.
  const uint8_t read = block.Get()->bDriveConfigurationFlags;
  if (GetArgumentString(kDriveWriteCacheArgument) == kEnabled) {
    block.Get()->bDriveConfigurationFlags |= 0x01;
  } else {
    // Clears bit 0 alone: 0x81 becomes 0x80. Bit 7 of this byte is the spare mode in SpareMode.cpp
    // and has to survive.
    block.Get()->bDriveConfigurationFlags &= 0xFE;
  }
  // A setting the controller already holds is not written again.
  if (block.Get()->bDriveConfigurationFlags == read) return result;
  if (!Core::Apply(result)) return result;
  SetControllerCommand<SetControllerParametersTrait> write(*block.Get(), 0, 0);
  PerformBmicCommandAndReport(write, transport, result);
  return result;
}

Common::shared_ptr<Core::Capability> WriteSetDriveWriteCache::GetCapabilities(
    Common::shared_ptr<Core::Device> device) {
  // A null device counts as disabled, so one of the two choices is still marked current.
  const bool enabled =
      device.Get() != nullptr && device->HasAttributeValue(kDriveWriteCacheArgument, kEnabled);
  const ControllerSettings::Choice choices[] = {
      {kEnabled, false, enabled},
      {"ATTR_VALUE_DRIVE_WRITE_CACHE_DISABLED", true, !enabled},
  };
  return ControllerSettings::ChoiceRoot(kDriveWriteCacheArgument, choices);
}

Common::shared_ptr<Core::Filter> WriteSetDriveWriteCache::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new WriteSetDriveWriteCacheFilter());
}

}  // namespace Operations
