#include "operations/drive/DeleteLogicalDrive.h"

#include "core/DeviceAssociation.h"
#include "core/DeviceFinder.h"
#include "core/DeviceLookup.h"
#include "common/Convert.h"
#include "core/WritePlan.h"
#include "core/WriteRun.h"
#include "operations/create/PlanRecords.h"
#include "operations/create/ControllerFollowUps.h"
#include "operations/drive/DriveFilters.h"
#include "operations/drive/DriveSupport.h"
#include "operations/transform/VirtualArray.h"
#include "schema/Array.h"
#include "schema/LogicalDrive.h"
#include "schema/LogicalDriveDeletion.h"

namespace {

typedef Common::shared_ptr<Core::Device> DevicePtr;

constexpr char kDestroyType[] = "ATTR_NAME_CACHE_DESTROY_TYPE";
constexpr char kForced[] = "ATTR_VALUE_CACHE_DESTROY_TYPE_FORCED";
constexpr char kSafe[] = "ATTR_VALUE_CACHE_DESTROY_TYPE_SAFE";

bool IsWriteBackCaching(Core::Device& drive) {
  const bool paired =
      drive.HasAttributeValue("ATTR_NAME_CACHING_ASSOCIATION",
                              "ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN") ||
      drive.HasAttributeValue("ATTR_NAME_CACHING_ASSOCIATION", "ATTR_VALUE_CACHING_ASSOCIATION_CACHE_LUN");
  return paired && (drive.HasAttributeValue("ATTR_NAME_CACHE_WRITE_POLICY",
                                            "ATTR_VALUE_CACHE_WRITE_POLICY_WRITEBACKSAFE") ||
                    drive.HasAttributeValue("ATTR_NAME_CACHE_WRITE_POLICY",
                                            "ATTR_VALUE_CACHE_WRITE_POLICY_WRITEBACKUNSAFE"));
}

// After a deletion: when no logical drive left on the array can use a spare
// (RAID 0 uses one only with predictive spare rebuild), the array's spares
// become unassigned in the tree; no command is sent for them.
// Whether the array keeps no spares once the logical drive is deleted:
// every logical drive left is RAID 0, without predictive spare rebuild.
bool SparesGoWith(Schema::Array& array, uint16_t deleted, bool predictiveSpareRebuild) {
  size_t left = 0;
  for (Core::DeviceList::iterator it = array.ChildrenBegin(); it != array.ChildrenEnd(); ++it) {
    Schema::LogicalDrive* child = dynamic_cast<Schema::LogicalDrive*>(it->Get());
    if (child == nullptr || !child->HasAttributeValue("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_LOGICAL_DRIVE") ||
        child->GetDriveNumber() == deleted) {
      continue;
    }
    ++left;
    if (!child->HasAttributeValue("ATTR_NAME_RAID", "ATTR_VALUE_RAID_0") || predictiveSpareRebuild) return false;
  }
  return left != 0;
}

void ReleaseSpares(Schema::Array& array, uint16_t deleted, bool predictiveSpareRebuild) {
  if (array.GetLogicalDriveMap().Count() == 0) return;
  if (!SparesGoWith(array, deleted, predictiveSpareRebuild)) return;
  if (!array.HasAssociation("ASSOCIATION_SPARE_DRIVE")) return;
  Common::shared_ptr<Core::DeviceAssociation> spares = array.GetAssociation("ASSOCIATION_SPARE_DRIVE");
  for (Core::DeviceList::iterator it = spares->DevicesBegin(); it != spares->DevicesEnd(); ++it) {
    Core::AttributePublisher::Publish(
        **it, Core::Attribute("ATTR_NAME_DRIVE_TYPE", "ATTR_VALUE_DRIVE_TYPE_UNASSIGNED"));
  }
  PhysicalDriveMap empty(array.GetSpareDriveMap());
  empty.ClearAll();
  array.SetSpareDriveMap(empty);
  array.RemoveAssociation(spares);
}

}  // namespace

namespace Operations {

Common::shared_ptr<Core::Capability> WriteDeleteLogicalDrive::GetCapabilities(DevicePtr device) {
  Common::shared_ptr<Core::Capability> root(new Core::Capability());
  if (device.Get() == nullptr || !IsWriteBackCaching(*device)) return root;
  Common::shared_ptr<Core::Capability> argument = ClosedArgument(kDestroyType);
  argument->AddInstance(kForced, false, false);
  argument->AddInstance(kSafe, false, false);
  Core::CapabilityPublisher::Publish(*root, argument);
  return root;
}

Core::DeviceOperation::Reread WriteDeleteLogicalDrive::RereadAfter(const DevicePtr& device) const {
  // The last logical drive of its array takes the array: its drives and
  // spares change role, which only a read of the whole controller shows.
  const DevicePtr array = device.Get() != nullptr ? device->GetParent() : DevicePtr();
  bool takesArray = array.Get() == nullptr;
  if (!takesArray) {
    Core::DeviceFinder finder(array);
    finder.AddAttribute(
        Core::Attribute(Core::Device::ATTR_NAME_TYPE, Core::AttributeValue("ATTR_VALUE_TYPE_LOGICAL_DRIVE")));
    Core::DeviceList drives;
    finder.Find(drives, Core::DeviceFinder::DIRECTION_DOWN);
    takesArray = drives.Size() <= 1;
  }
  return Reread{takesArray ? Reread::kTopLevel : Reread::kLogical, false, true};
}

Core::OperationReturn WriteDeleteLogicalDrive::Visit(Schema::LogicalDrive& logicalDrive) {
  Core::OperationReturn result;
  const DevicePtr self = logicalDrive.GetSelf();
  const DevicePtr controlling = FindControllingDevice(self);
  const DevicePtr arrayDevice = ArrayAbove(self);
  Schema::Array* array = dynamic_cast<Schema::Array*>(arrayDevice.Get());
  if (controlling.Get() == nullptr || array == nullptr)
    return Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
  const DevicePtr controller = FindArrayController(self);
  const bool predictiveSpareRebuild =
      controller.Get() != nullptr &&
      controller->HasPrivateAttributeValue("ATTR_NAME_PREDICTIVE_SPARE_REBUILD",
                                           "ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_ENABLED");
  const size_t logicalDrives = CountLogicalDrives(controlling);

  bool forced = true;
  if (HasArgument(kDestroyType)) {
    const Common::string type = GetArgumentString(kDestroyType);
    if (type == kSafe) {
      forced = false;
    } else if (type != kForced) {
      SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID, kDestroyType, result);
      return result;
    }
  }
  if (!LogicalDrivesDeletable(self))
    return Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
  // The logical drives after it move up into its place.
  const uint16_t number = logicalDrive.GetDriveNumber();
  const bool compacts = logicalDrive.GetValueString("ATTR_NAME_DRIVE_NUMBER") !=
                        array->GetValueString("ATTR_NAME_LAST_DELETEABLE_LOGICAL_DRIVE");
  Common::shared_ptr<VirtualArray> model;
  VirtualArray::CommitPlan plan;
  if (compacts) {
    model = VirtualArray::Get(arrayDevice);
    model->DeleteLogicalDrive(number);
    result = model->PlanCommit(false, plan);
  }
  // What goes with it: its data, the array with its last logical drive, and
  // what follows from the controller's last one; the spares of an array
  // left with RAID 0 alone.
  if (result.IsSuccess()) {
    Core::PlanAsk("STR_WARNING_DELETE_LOGICAL_DRIVE", &logicalDrive);
    const size_t onArray = FindLogicalDrives(arrayDevice).Size();
    if (onArray <= 1) {
      RecordArrayGoes(arrayDevice);
    } else {
      RecordLogicalDriveGoes(self);
      if (!compacts)
        RecordArrayLayout(controlling, array->GetUniqueId(), array->GetDataDriveMap(), ExtentsNow(arrayDevice));
      if (SparesGoWith(*array, number, predictiveSpareRebuild)) {
        PhysicalDriveMap none(array->GetSpareDriveMap());
        none.ClearAll();
        RecordReleasedSpares(arrayDevice, none);
      }
    }
    if (logicalDrives == 1) {
      PlanControllerFollowUps(controlling);
      PlanControllerEmptied(controlling);
    }
  }
  if (!Core::Apply(result)) {
    if (compacts) VirtualArray::Release(model);
    return result;
  }

  if (logicalDrives == 1) result = ApplyControllerFollowUps(controlling);
  if (result.IsSuccess()) result = DeleteLogicalDrives(self, forced, false);
  if (!result.IsSuccess()) {
    if (compacts) VirtualArray::Release(model);
    return result;
  }
  array->RemoveLogicalDrive(number);
  // A controller keeps an array only through its logical drives: with the
  // last one the array is gone, and discovery must not carry it over empty.
  if (array->GetLogicalDriveMap().Count() == 0) array->SetRemoved(true);
  if (compacts) {
    result = model->SendCommit(plan);
    VirtualArray::Release(model);
  }
  ReleaseSpares(*array, number, predictiveSpareRebuild);
  return result;
}

Common::shared_ptr<Core::Filter> WriteDeleteLogicalDrive::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new FilterDeleteableLogicalDrive());
}

}  // namespace Operations
