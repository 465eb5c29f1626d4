/*
 * Deletes an array in two phases: Visit first works out what goes with it and records that in the
 * write plan, then, once Core::Apply lets it through, deletes the logical drives and marks the
 * arrays removed. The filter decides beforehand whether the array may go while a caching array
 * still serves its drives. Both look at the number of arrays on the controller, and the filter's
 * exemption for two or fewer relies on Visit taking the caching array along.
 */
#include "operations/transform/ArrayDeletion.h"

#include <algorithm>
#include <vector>

#include "common/Convert.h"
#include "core/DeviceFinder.h"
#include "core/DeviceLookup.h"
#include "core/WritePlan.h"
#include "core/WriteRun.h"
#include "operations/create/ControllerFollowUps.h"
#include "operations/create/PlanRecords.h"
#include "schema/Array.h"
#include "schema/LogicalDriveDeletion.h"

namespace {

typedef Common::shared_ptr<Core::Device> DevicePtr;

bool IsCachingArray(Core::Device& array) {
  return array.HasAttributeValue("ATTR_NAME_ARRAY_TYPE", "ATTR_VALUE_ARRAY_TYPE_CACHE");
}

// Converts the offset to a number so that the sort is numeric; as text, "900" would come after
// "1000".
uint64_t DataOffset(const DevicePtr& drive) {
  uint64_t offset = 0;
  Common::StringToUInt64(offset, drive->GetValueString("ATTR_NAME_DATA_OFFSET"));
  return offset;
}

// The cache LUNs of the array's cached drives must be the caching array's
// last logical drives by data offset, since cache drives go from the end.
class DeleteableArrayFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(DevicePtr device) override {
    Core::FilterReturn result;
    std::vector<Common::string> primaries;
    Core::DeviceList drives = FindLogicalDrives(device);
    for (Core::DeviceList::iterator it = drives.Begin(); it != drives.End(); ++it) {
      if ((*it)->HasAttributeValue("ATTR_NAME_CACHING_ASSOCIATION",
                                   "ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN"))
        primaries.push_back((*it)->GetValueString("ATTR_NAME_DRIVE_NUMBER"));
    }
    // Without cached drives, the deletion leaves the caching array's layout alone and there is
    // nothing to check.
    if (primaries.empty()) return result;
    const DevicePtr controlling = FindControllingDevice(device);
    Core::DeviceList arrays = FindArrays(controlling);
    DevicePtr caching;
    for (Core::DeviceList::iterator it = arrays.Begin(); it != arrays.End() && caching.Get() == nullptr;
         ++it) {
      if (IsCachingArray(**it)) caching = *it;
    }
    // With a single data array beside it, the caching array is deleted whole, so the order of its
    // logical drives does not matter.
    if (caching.Get() == nullptr || arrays.Size() <= 2) return result;
    Core::DeviceList cacheDrives = FindLogicalDrives(caching);
    std::vector<DevicePtr> ordered;
    for (Core::DeviceList::iterator it = cacheDrives.Begin(); it != cacheDrives.End(); ++it)
      ordered.push_back(*it);
    // Highest offset first, so the walk below starts at the end of the caching array.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const DevicePtr& a, const DevicePtr& b) { return DataOffset(a) > DataOffset(b); });
    size_t matched = 0;
    // Example: cache LUNs at offsets 3000 and 1000 serve drives 2 and 1. If this array holds drive
    // 2, the first step matches and the loop ends. If it holds only drive 1, the first LUN seen
    // belongs to drive 2 and the array is unavailable.
    for (size_t i = 0; i < ordered.size() && matched < primaries.size(); ++i) {
      const Common::string primary = ordered[i]->GetValueString("ATTR_NAME_PRIMARY_LUN");
      if (std::find(primaries.begin(), primaries.end(), primary) == primaries.end()) {
        result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_NOT_ALL_LOGICAL_DRIVES_DELETEABLE");
        return result;
      }
      ++matched;
    }
    return result;
  }
};

}  // namespace

namespace Operations {

Common::shared_ptr<Core::Filter> WriteDeleteArray::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new DeleteableArrayFilter());
}

Core::OperationReturn WriteDeleteArray::Visit(Schema::Array& array) {
  Core::OperationReturn result;
  const DevicePtr self = array.GetSelf();
  const DevicePtr controlling = FindControllingDevice(self);
  if (controlling.Get() == nullptr)
    return Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
  Core::DeviceList arrays = FindArrays(controlling);
  // The controller's last data array takes its caching array with it, first.
  bool followUps = false;
  // Points into a device that the arrays list keeps alive, so the list has to last until the end
  // of the visit.
  Schema::Array* caching = nullptr;
  if (arrays.Size() == 1) {
    followUps = true;
  } else if (arrays.Size() == 2 && !IsCachingArray(array)) {
    // Two arrays with no caching one among them leave both caching and followUps unset: another
    // data array stays on the controller.
    for (Core::DeviceList::iterator it = arrays.Begin(); it != arrays.End(); ++it) {
      Schema::Array* other = dynamic_cast<Schema::Array*>(it->Get());
      if (other == nullptr || !IsCachingArray(*other)) continue;
      caching = other;
      followUps = true;
      break;
    }
  }
  // Checked for both arrays before anything is asked or recorded, so a refusal leaves no trace in
  // the plan.
  if (!LogicalDrivesDeletable(self) || (caching != nullptr && !LogicalDrivesDeletable(caching->GetSelf())))
    return Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
  Core::PlanAsk("STR_WARNING_DELETE_ARRAY", &array);
  if (caching != nullptr) RecordArrayGoes(caching->GetSelf());
  RecordArrayGoes(self);
  if (followUps) {
    PlanControllerFollowUps(controlling);
    PlanControllerEmptied(controlling);
  }
  if (!Core::Apply(result)) return result;
  if (caching != nullptr) {
    result = DeleteLogicalDrives(caching->GetSelf(), true, false);
    if (result.IsSuccess()) caching->SetRemoved(true);
  }
  // Each step runs only if the one before succeeded. A failure here or later leaves the data array
  // unmarked, though the caching array may already be gone.
  if (followUps && result.IsSuccess()) result = ApplyControllerFollowUps(controlling);
  if (result.IsSuccess()) result = DeleteLogicalDrives(self, true, false);
  if (result.IsSuccess()) array.SetRemoved(true);
  return result;
}

}  // namespace Operations
