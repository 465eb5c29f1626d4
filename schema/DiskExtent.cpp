/*
 * Implements a partition as a leaf device whose data lives entirely in text attributes set by the
 * constructor. Identity rests on the extent number: IsSameDevice compares it directly, and the
 * unique id joins it to the id of the logical drive found above.
 */
#include "schema/DiskExtent.h"

#include "common/Convert.h"
#include "core/DeviceFinder.h"
#include "schema/DeviceIdentity.h"
#include "schema/TypeNames.h"

namespace Schema {

namespace {

const char kExtentNumber[] = "ATTR_NAME_DISK_EXTENT_NUMBER";

}  // namespace

DiskExtent::DiskExtent(uint32_t extentNumber, uint64_t offsetBlocks, uint64_t sizeBlocks,
                       const Common::string& mountPoint) {
  SetDeviceAttribute(*this, ATTR_NAME_TYPE, ATTR_VALUE_TYPE_DISK_EXTENT);
  SetDeviceAttribute(*this, kExtentNumber, Common::ToString(extentNumber));
  SetDeviceAttribute(*this, "ATTR_NAME_DISK_EXTENT_OFFSET", Common::ToString(offsetBlocks));
  SetDeviceAttribute(*this, "ATTR_NAME_DISK_EXTENT_SIZE", Common::ToString(sizeBlocks));
  // Without a mount point the attribute is absent rather than empty, so HasAttribute tells the two
  // cases apart.
  if (!mountPoint.IsEmpty()) {
    SetDeviceAttribute(*this, "ATTR_NAME_DISK_EXTENT_MOUNT_POINT", mountPoint);
  }
}

DiskExtent::DiskExtent(const DiskExtent& other)
    : CloneableInherit(other),
      DeviceOperationRegistry<DiskExtent>(other),
      Common::LocalStaticAllocator<DiskExtent, 1, 8>() {}

DiskExtent::~DiskExtent() {}

bool DiskExtent::IsSameDevice(const Core::Device& other) const {
  // The parent plays no part, so extent 1 of one logical drive matches extent 1 of another. An
  // extent without a number matches nothing.
  return other.HasAttributeValue(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_DISK_EXTENT) &&
         HasAttribute(kExtentNumber) && other.HasAttribute(kExtentNumber) &&
         other.GetValueString(kExtentNumber) == GetValueString(kExtentNumber);
}

Core::OperationReturn DiskExtent::Accept(Core::VisitorDevice& visitor) {
  return Dispatch<VisitorDiskExtent>(visitor, *this);
}

Common::string DiskExtent::pUniqueIdImpl() {
  Common::string logicalDriveId;
  Common::shared_ptr<Core::Device> parent = GetParent();
  if (parent.Get() != nullptr) {
    Core::DeviceFinder finder(parent);
    finder.AddAttribute(Core::Attribute(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_LOGICAL_DRIVE));
    // Searches upward from the parent, so devices may stand between the extent and its logical
    // drive.
    Common::shared_ptr<Core::Device> logicalDrive = finder.FindFirst(Core::DeviceFinder::DIRECTION_UP);
    if (logicalDrive.Get() != nullptr) {
      logicalDriveId = logicalDrive->GetUniqueId();
    }
  }
  // Extent 2 gives the drive's id followed by ",DE:2"; while detached, or with no logical drive
  // above, the id is just ",DE:2".
  return logicalDriveId + ",DE:" + GetValueString(kExtentNumber);
}

}  // namespace Schema
