/*
 * Supplies the checks, lookups and size figures on which array reshaping operations are built.
 * CheckArrayReshapeable decides whether an array qualifies, ArrayMemberNeed describes the drives
 * that could join it, and OfferedIds extracts the choices from a capability tree. Firmware
 * switches are read from the array controller found through the device's controlling device, while
 * sizes come from decimal block attributes. Apart from Fail, which rewrites the result it is
 * given, the functions here only read the devices and return values.
 */
#include "operations/transform/ArrayReshapeSupport.h"

#include "common/Convert.h"
#include "core/DeviceAssociation.h"
#include "core/DeviceFinder.h"
#include "core/DeviceLookup.h"
#include "operations/create/CreateLogicalDriveSupport.h"
#include "operations/transform/TransformFilters.h"
#include "schema/Array.h"
#include "schema/NamedFilters.h"
#include "schema/PhysicalDrive.h"

namespace Reshape {

namespace {

// Accepts an array or another device below the controller, since it looks up the controlling
// device itself. With no array controller found the answer is false, so a feature counts as
// unsupported when it cannot be read.
bool ControllerSwitch(const Common::shared_ptr<Core::Device>& device, const char* name, const char* value) {
  const Common::shared_ptr<Core::Device> controller =
      CreateSupport::FirstArrayController(FindControllingDevice(device));
  return controller.Get() != nullptr && controller->HasPrivateAttributeValue(name, value);
}

// Walks the whole tree below the node. inClass says that the node itself is the class called name,
// so ids are taken from its direct children only; deeper levels count again only under another
// class of that name. The set drops ids offered more than once.
void CollectOffered(const Common::shared_ptr<Core::Capability>& node, const char* name, bool inClass,
                    std::set<std::string>& ids) {
  for (Core::CapabilityList::iterator it = node->CapabilitiesBegin(); it != node->CapabilitiesEnd(); ++it) {
    const Common::shared_ptr<Core::Capability>& child = *it;
    const bool named = child->HasAttributeValue(Core::Capability::ATTR_NAME_ATTRIBUTE_NAME, name);
    if (inClass && child->HasAttribute(name)) ids.insert(child->GetValueString(name).CStr());
    CollectOffered(child, name, named, ids);
  }
}

}  // namespace

bool AceSupported(const Common::shared_ptr<Core::Device>& device) {
  return ControllerSwitch(device, "ATTR_NAME_ACE_SUPPORTED", "ATTR_VALUE_ACE_SUPPORTED_TRUE");
}

bool ParityGroupsSupported(const Common::shared_ptr<Core::Device>& device) {
  return ControllerSwitch(device, "ATTR_NAME_MPG_SUPPORTED", "ATTR_VALUE_MPG_SUPPORTED_TRUE");
}

bool PredictiveSpareRebuild(const Common::shared_ptr<Core::Device>& device) {
  return DriveUse::PredictiveSpareRebuild(device);
}

Core::FilterReturn CheckArrayReshapeable(const Common::shared_ptr<Core::Device>& array,
                                         bool spareTooSmallPasses) {
  Core::FilterReturn result = FilterIsDataLogicalDevice(false).Apply(array);
  if (result.IsAvailable()) result = FilterIsNotCaching().Apply(array);
  if (result.IsAvailable() && !HasLogicalDrives(array))
    result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_NOT_SAVED");
  if (result.IsAvailable()) result = FilterControllerStatus().Apply(array);
  if (result.IsAvailable()) result = FilterTransformationCapable().Apply(array);
  if (result.IsAvailable()) result = FilterCacheStatus().Apply(array);
  if (!result.IsAvailable()) return result;
  // With spareTooSmallPasses false, only OK passes; with it true, an array whose one complaint is
  // an undersized spare passes as well.
  const bool statusPasses =
      array->HasAttributeValue("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK") ||
      (spareTooSmallPasses &&
       array->HasAttributeValue("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_SPARE_DRIVE_SIZE_TOO_SMALL"));
  if (!statusPasses) {
    result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_STATUS_NOT_OK");
  } else if (!AceSupported(array)) {
    result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_ACE_NOT_SUPPORTED");
  } else if (HasFailedLogicalDrive(array)) {
    result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_FAILED_LOGICAL_DRIVE");
  }
  return result;
}

uint64_t UsableBlocks(Core::Device& drive) {
  // Without this test a drive lacking one of the counts would enter the subtraction with a figure
  // it never reported. As 0 blocks it is too small for an array that uses any space.
  if (!HasBlockCounts(drive)) return 0;
  return CreateSupport::DecimalAttribute(drive, "ATTR_NAME_TOTAL_BLOCKS") -
         CreateSupport::DecimalAttribute(drive, "ATTR_NAME_RIS_BLOCKS");
}

bool HasBlockCounts(Core::Device& drive) {
  return drive.HasAttribute("ATTR_NAME_TOTAL_BLOCKS") && drive.HasAttribute("ATTR_NAME_RIS_BLOCKS");
}

Common::shared_ptr<Core::Device> FindBelow(const Common::shared_ptr<Core::Device>& controlling,
                                           const Common::string& uniqueId) {
  // A null controlling device gives a null pointer, the same type of answer as a search without a
  // match, so callers need one test for both.
  if (controlling.Get() == nullptr) return Common::shared_ptr<Core::Device>();
  Core::DeviceFinder finder(controlling);
  finder.AddAttribute(Core::Attribute("ATTR_NAME_UNIQUE_ID", uniqueId));
  return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
}

Core::DeviceList Associated(Core::Device& array, const char* association) {
  Core::DeviceList devices;
  // Tested before the association is fetched; an array without it gives an empty list.
  if (!array.HasAssociation(association)) return devices;
  Common::shared_ptr<Core::DeviceAssociation> found = array.GetAssociation(association);
  for (Core::DeviceList::iterator it = found->DevicesBegin(); it != found->DevicesEnd(); ++it)
    devices.PushBack(*it);
  return devices;
}

std::set<std::string> OfferedIds(const Common::shared_ptr<Core::Capability>& node, const char* name) {
  std::set<std::string> ids;
  // Starts with inClass false: the root is not itself taken for the class, so an id on one of its
  // direct children counts only if that child lies under a named class.
  if (node.Get() != nullptr) CollectOffered(node, name, false, ids);
  return ids;
}

uint16_t DataDriveCount(const Common::shared_ptr<Core::Device>& array) {
  Schema::Array* a = dynamic_cast<Schema::Array*>(array.Get());
  return a != nullptr ? uint16_t(a->GetDataDriveMap().Count()) : 0;
}

void Fail(Core::OperationReturn& result, const char* reason) {
  // Starts from a new failure, so whatever the result held before is discarded and the reason is
  // the one passed in.
  result = Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
  Core::AttributePublisher::Publish(
      result, Core::Attribute(Core::OperationReturn::ATTR_NAME_OPERATION_FAILURE_REASON, reason));
}

// The predictive setting is read from the controlling device, interface and size from the array.
// The minimum is compared by usable blocks, since the array's data has to fit in what a drive has
// left for it.
DriveUse::Need ArrayMemberNeed(const Common::shared_ptr<Core::Device>& array,
                               const Common::shared_ptr<Core::Device>& controlling) {
  DriveUse::Need need;
  need.predictive = PredictiveSpareRebuild(controlling);
  need.keepsInterface = true;
  need.interfaceName = array->GetValueString("ATTR_NAME_INTERFACE");
  need.minimumBlocks = GetArrayUsedBlocksPerDrive(array);
  need.measure = DriveUse::Measure::kUsable;
  return need;
}

}  // namespace Reshape

// Finds the end of the data on each drive, whatever order the logical drives are listed in.
// Example: offset 500 with 300 blocks per drive, then offset 0 with 500, then offset 500 with 200.
// The first is taken, the second is skipped as lower, the third replaces the first because equal
// offsets pass the test, and the result is 500 + 200 = 700.
uint64_t GetArrayUsedBlocksPerDrive(const Common::shared_ptr<Core::Device>& array) {
  uint64_t offset = 0, perDrive = 0;
  Core::DeviceList drives = FindLogicalDrives(array);
  for (Core::DeviceList::iterator it = drives.Begin(); it != drives.End(); ++it) {
    const uint64_t at = CreateSupport::DecimalAttribute(**it, "ATTR_NAME_DATA_OFFSET");
    if (at < offset) continue;
    offset = at;
    perDrive = CreateSupport::DecimalAttribute(**it, "ATTR_NAME_BLOCKS_PER_DRIVE");
  }
  return offset + perDrive;
}
