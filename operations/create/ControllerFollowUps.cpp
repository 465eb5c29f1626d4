/*
 * Runs a fixed table of the controller's own write operations and records their expected effects
 * in the write plan. Planning and applying walk the same table and skip the same operations the
 * controller does not offer, so a step added to the table is covered by both.
 * PlanControllerEmptied is independent of the table and plans what changes on the controlling
 * device and the devices below it.
 */
#include "operations/create/ControllerFollowUps.h"

#include "core/DeviceFinder.h"
#include "core/DeviceOperation.h"
#include "core/WritePlan.h"
#include "core/WriteRun.h"

namespace {

// One step of the table. The value counts only together with an argument; keepsResult says whether
// the outcome becomes the answer and, on failure, stops the steps after it.
struct FollowUp {
  const char* operation;
  const char* argument;  // null: the operation's defaults
  const char* value;
  bool keepsResult;
};

// Performed from top to bottom. The spare mode step drops its outcome, so its failure still leaves
// the success of the steps before it as the answer.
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

void PlanControllerFollowUps(const Common::shared_ptr<Core::Device>& controller) {
  if (controller.Get() == nullptr || Core::CurrentWritePlan() == nullptr) return;
  for (const FollowUp& step : kFollowUps) {
    if (!controller->HasOperation(step.operation)) continue;
    if (step.argument != nullptr) {
      // A setting the controller does not show has no present value to change from, so it is left
      // out of the plan.
      if (controller->HasAttribute(step.argument)) Core::PlanChangeTo(*controller, step.argument, step.value);
      continue;
    }
    const Common::shared_ptr<Core::DeviceOperation> operation = controller->GetOperation(step.operation);
    // Cleared before the defaults are set, so leftover arguments do not enter the plan.
    operation->ClearArguments();
    operation->SetDefaultArguments(controller);
    for (auto it = operation->ArgumentsBegin(); it != operation->ArgumentsEnd(); ++it) {
      if (controller->HasAttribute(it->second.first))
        Core::PlanChangeTo(*controller, it->second.first.CStr(), it->second.second.ToString());
    }
    // Cleared again, since the defaults were set only to be read and should not linger for a later
    // run.
    operation->ClearArguments();
  }
}

void PlanControllerEmptied(const Common::shared_ptr<Core::Device>& controlling) {
  if (controlling.Get() == nullptr || Core::CurrentWritePlan() == nullptr) return;
  Core::DeviceList below;
  Core::DeviceFinder(controlling).Find(below, Core::DeviceFinder::DIRECTION_DOWN);
  // Added so that the loop also examines the controlling device's own attributes.
  below.PushBack(controlling);
  for (auto it = below.Begin(); it != below.End(); ++it) {
    Core::Device& device = **it;
    if (device.HasAttributeValue("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_INITIATOR")) {
      Core::PlanGoes(device, false);
      // A device that goes gets no attribute changes planned as well.
      continue;
    }
    if (device.HasAttribute("ATTR_NAME_CACHE_STATUS"))
      Core::PlanChangeTo(device, "ATTR_NAME_CACHE_STATUS", "ATTR_VALUE_CACHE_STATUS_NOT_CONFIGURED");
    if (device.HasAttributeValue("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_STORAGE_SYSTEM") &&
        device.HasAttribute("ATTR_NAME_SSP_STATE"))
      Core::PlanChangeTo(device, "ATTR_NAME_SSP_STATE", Common::string());
  }
}

Core::OperationReturn ApplyControllerFollowUps(Common::shared_ptr<Core::Device> controller) {
  Core::OperationReturn result;
  if (controller.Get() == nullptr) return result;
  for (const FollowUp& step : kFollowUps) {
    // The result starts as a success, so the first kept failure ends the loop here and is returned
    // unchanged.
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
