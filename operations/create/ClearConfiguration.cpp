/*
 * Empties a controller of its logical drives and arrays. Both Visit overloads lead to Clear, which
 * works in two halves divided by Core::Apply: the first checks that the drives can be deleted and
 * records the plan, the second carries the steps out. Each step that can fail returns at once, so
 * the ones after it do not run and the arrays are marked removed only after a successful deletion.
 */
#include "operations/create/ClearConfiguration.h"

#include "core/DeviceFinder.h"
#include "core/DeviceLookup.h"
#include "core/WritePlan.h"
#include "core/WriteRun.h"
#include "operations/create/ControllerFollowUps.h"
#include "operations/create/PlanRecords.h"
#include "schema/Array.h"
#include "schema/ArrayController.h"
#include "schema/LogicalDriveDeletion.h"
#include "schema/NamedFilters.h"
#include "schema/StorageSystem.h"

namespace {

class DeleteableConfigurationFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override {
    Core::FilterReturn result;
    if (device->HasAttributeValue("ATTR_NAME_LOCATION", "ATTR_VALUE_LOCATION_REMOTE")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE");
      return result;
    }
    result = FilterConfiguredController().Apply(device);
    // Asked only after the first filter passes, so that a refusal there keeps its own reason.
    if (result.IsAvailable()) result = FilterControllerStatusHBAMode().Apply(device);
    return result;
  }
};

}  // namespace

namespace Operations {

Core::OperationReturn WriteClearConfiguration::Visit(Schema::StorageSystem& device) { return Clear(device); }

Core::OperationReturn WriteClearConfiguration::Visit(Schema::ArrayController& device) {
  return Clear(device);
}

Core::OperationReturn WriteClearConfiguration::Clear(Core::Device& controller) {
  const Common::shared_ptr<Core::Device> self = controller.GetSelf();
  Core::OperationReturn result;
  // Tested before anything is recorded, so a refused clearing leaves no entries in the plan.
  if (!LogicalDrivesDeletable(self))
    return Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
  Core::PlanAsk("STR_WARNING_CLEAR_CONFIG", &controller);
  Core::DeviceList held;
  Core::DeviceFinder arraysOf(self);
  arraysOf.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY"));
  arraysOf.Find(held, Core::DeviceFinder::DIRECTION_DOWN);
  for (Core::DeviceList::iterator it = held.Begin(); it != held.End(); ++it) RecordArrayGoes(*it);
  PlanControllerFollowUps(self);
  PlanControllerEmptied(self);
  // Up to here the effects have only been recorded; a false answer leaves before the follow-ups,
  // the deletion and the removal marks.
  if (!Core::Apply(result)) return result;
  result = ApplyControllerFollowUps(self);
  if (!result.IsSuccess()) return result;
  result = DeleteLogicalDrives(self, true, false);
  if (!result.IsSuccess()) return result;
  // The arrays are searched for again instead of reusing the planned list, so the marks go to
  // those in the tree after the deletion.
  Core::DeviceList arrays;
  Core::DeviceFinder finder(self);
  finder.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY"));
  finder.Find(arrays, Core::DeviceFinder::DIRECTION_DOWN);
  for (Core::DeviceList::iterator it = arrays.Begin(); it != arrays.End(); ++it) {
    Schema::Array* array = dynamic_cast<Schema::Array*>(it->Get());
    if (array != nullptr) array->SetRemoved(true);
  }
  return result;
}

Common::shared_ptr<Core::Filter> WriteClearConfiguration::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new DeleteableConfigurationFilter());
}

}  // namespace Operations
