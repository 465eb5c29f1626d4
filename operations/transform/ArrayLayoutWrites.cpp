/*
 * Closes the gaps between an array's logical drives or aligns them, by changing a model of the
 * array and committing the difference. Both visits follow the same path: get the model, change it,
 * let PlanCommit fill a CommitPlan, pass Core::Apply, send that same plan and release the model.
 * The two filters run a chain of shared checks and then test the array attributes that make the
 * particular operation worthwhile.
 */
#include "operations/transform/ArrayLayoutWrites.h"

#include "core/DeviceLookup.h"
#include "core/WritePlan.h"
#include "core/WriteRun.h"
#include "operations/create/CreateLogicalDriveSupport.h"
#include "operations/transform/TransformFilters.h"
#include "operations/transform/VirtualArray.h"
#include "schema/Array.h"
#include "schema/NamedFilters.h"

namespace {

class WriteRemoveGapsFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override {
    // Each check runs only while the result is still available, so the first failure gives the
    // reason the user sees. A new check has to keep this guard or it would overwrite an earlier
    // reason.
    Core::FilterReturn result = FilterIsDataLogicalDevice(false).Apply(device);
    if (result.IsAvailable()) result = FilterIsNotCaching().Apply(device);
    if (result.IsAvailable() && !HasLogicalDrives(device))
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_NOT_SAVED");
    if (result.IsAvailable()) result = FilterControllerStatus().Apply(device);
    if (result.IsAvailable()) result = FilterTransformationCapable().Apply(device);
    if (result.IsAvailable()) result = FilterCacheStatus().Apply(device);
    if (!result.IsAvailable()) return result;
    // Three outcomes by status: anything but OK or not contiguous is a bad status, OK means there
    // are no gaps to close, and only not contiguous goes on to the failed drive test.
    if (!device->HasAttributeValue("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK") &&
        !device->HasAttributeValue("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_LOGICAL_DRIVES_NOT_CONTIGUOUS")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_STATUS_NOT_OK");
    } else if (!device->HasAttributeValue("ATTR_NAME_STATUS",
                                          "ATTR_VALUE_STATUS_LOGICAL_DRIVES_NOT_CONTIGUOUS")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_NO_GAPS");
    } else if (HasFailedLogicalDrive(device)) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_FAILED_LOGICAL_DRIVE");
    }
    return result;
  }
};

class WriteAlignLogicalDrivesFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override {
    Core::FilterReturn result = FilterIsDataLogicalDevice(false).Apply(device);
    if (result.IsAvailable()) result = FilterIsNotCaching().Apply(device);
    // This switch takes no device: with alignment off, the operation is not applicable to
    // whichever array is asked about.
    if (result.IsAvailable() && !GetCapabilityMaskLDAlignment())
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE");
    if (result.IsAvailable() && !HasLogicalDrives(device))
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_NOT_SAVED");
    if (result.IsAvailable()) result = FilterControllerStatus().Apply(device);
    if (result.IsAvailable()) result = FilterTransformationCapable().Apply(device);
    if (result.IsAvailable()) result = FilterCacheStatus().Apply(device);
    if (!result.IsAvailable()) return result;
    // The chain goes from need to means: is anything unaligned, are both block counts known, is
    // there room, and only then is the array healthy. An array that is both short of space and
    // degraded therefore reports the space.
    if (!device->HasAttributeValue("ATTR_NAME_ARRAY_HAS_UNALIGNED_LOGICAL_DRIVES",
                                   "ATTR_VALUE_ARRAY_HAS_UNALIGNED_LOGICAL_DRIVES_TRUE")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_NO_UNALIGNED_LOGICAL_DRIVES");
    } else if (!device->HasAttribute("ATTR_NAME_TOTAL_BLOCKS_FOR_ALIGNMENT") ||
               !device->HasAttribute("ATTR_NAME_FREE_BLOCKS")) {
      // Guards the comparison below, which needs both counts to be present.
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_UNKNOWN");
    } else if (CreateSupport::DecimalAttribute(*device, "ATTR_NAME_FREE_BLOCKS") <
               CreateSupport::DecimalAttribute(*device, "ATTR_NAME_TOTAL_BLOCKS_FOR_ALIGNMENT")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_NO_ENOUGH_SPACE_FOR_ALIGNMENT");
    } else if (!device->HasAttributeValue("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK")) {
      // Stricter than the gap filter: a status of not contiguous is refused here.
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_STATUS_NOT_OK");
    } else if (HasFailedLogicalDrive(device)) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_FAILED_LOGICAL_DRIVE");
    }
    return result;
  }
};

}  // namespace

namespace Operations {

// The model is changed before the user is asked, because PlanCommit shows whether the new layout
// can be committed at all; the question is put only if it can.
Core::OperationReturn WriteRemoveArrayGaps::Visit(Schema::Array& array) {
  const Common::shared_ptr<VirtualArray> model = VirtualArray::Get(array.GetSelf());
  model->RemoveGaps();
  VirtualArray::CommitPlan plan;
  Core::OperationReturn result = model->PlanCommit(false, plan);
  if (result.IsSuccess()) Core::PlanAsk("STR_WARNING_REMOVE_ARRAY_GAPS", &array);
  if (Core::Apply(result)) result = model->SendCommit(plan);
  // Reached on success, on a failed plan and when Apply holds the write back, so the model
  // obtained above is released in each case. An early return added before this line would skip
  // that.
  VirtualArray::Release(model);
  return result;
}

Common::shared_ptr<Core::Filter> WriteRemoveArrayGaps::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new WriteRemoveGapsFilter());
}

// Same sequence as the gap removal, but without a question to the user.
Core::OperationReturn WriteAlignLogicalDrives::Visit(Schema::Array& array) {
  const Common::shared_ptr<VirtualArray> model = VirtualArray::Get(array.GetSelf());
  model->AlignLogicalDrives();
  VirtualArray::CommitPlan plan;
  Core::OperationReturn result = model->PlanCommit(false, plan);
  // SendCommit replaces the result only when Apply returns true; otherwise the caller gets the
  // result as planning and Apply left it.
  if (Core::Apply(result)) result = model->SendCommit(plan);
  VirtualArray::Release(model);
  return result;
}

Common::shared_ptr<Core::Filter> WriteAlignLogicalDrives::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new WriteAlignLogicalDrivesFilter());
}

}  // namespace Operations
