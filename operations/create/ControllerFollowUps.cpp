#include "operations/create/ControllerFollowUps.h"

#include "core/DeviceOperation.h"

namespace {

struct FollowUp {
  const char* operation;
  const char* argument;  // null: the operation's defaults
  const char* value;
  bool keepsResult;
};

const FollowUp kFollowUps[] = {
    {"OPERATION_WRITE_SET_ASYMMETRICAL_ACTIVE_ACTIVE_SUBMODE", nullptr, nullptr, true},
    {"OPERATION_WRITE_SET_DRIVE_WRITE_CACHE", "ATTR_NAME_DRIVE_WRITE_CACHE",
     "ATTR_VALUE_DRIVE_WRITE_CACHE_DISABLED", true},
    {"OPERATION_WRITE_MANAGE_SSP_STATE", "ATTR_NAME_SSP_STATE", "ATTR_VALUE_SSP_STATE_DISABLED", true},
    {"OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS", nullptr, nullptr, true},
    {"OPERATION_WRITE_MANAGE_ADVANCED_CONTROLLER_PARAMETERS", nullptr, nullptr, true},
    {"OPERATION_WRITE_SET_SPARE_MODE", nullptr, nullptr, false},
};

}  // namespace

Core::OperationReturn ApplyControllerFollowUps(Common::shared_ptr<Core::Device> controller) {
  Core::OperationReturn result;
  if (controller.Get() == nullptr) return result;
  for (const FollowUp& step : kFollowUps) {
    if (!result.IsSuccess()) break;
    if (!controller->HasOperation(step.operation)) continue;
    const Common::shared_ptr<Core::DeviceOperation> operation = controller->GetOperation(step.operation);
    if (step.argument == nullptr) {
      operation->SetDefaultArguments(controller);
    } else {
      operation->AddArgument(Core::DeviceOperation::Argument(Core::DeviceOperation::SET,
                                                             Core::Attribute(step.argument, step.value)));
    }
    const Core::OperationReturn outcome = controller->Perform(operation);
    if (step.keepsResult) result = outcome;
  }
  return result;
}
