#include "operations/transform/ArrayReshapeSupport.h"

#include "common/Convert.h"
#include "core/DeviceAssociation.h"
#include "core/DeviceFinder.h"
#include "core/DeviceLookup.h"
#include "core/PassMemo.h"
#include "operations/create/CreateLogicalDriveSupport.h"
#include "operations/transform/TransformFilters.h"
#include "schema/Array.h"
#include "schema/NamedFilters.h"
#include "schema/PhysicalDrive.h"

namespace Reshape {

namespace {

bool ControllerSwitch(const Common::shared_ptr<Core::Device>& device, const char* name, const char* value) {
  const Common::shared_ptr<Core::Device> controller =
      CreateSupport::FirstArrayController(FindControllingDevice(device));
  return controller.Get() != nullptr && controller->HasPrivateAttributeValue(name, value);
}

void CollectOffered(const Common::shared_ptr<Core::Capability>& node, const char* name, bool inClass,
                    std::set<std::string>& ids) {
  for (Core::CapabilityList::iterator it = node->CapabilitiesBegin(); it != node->CapabilitiesEnd(); ++it) {
    const Common::shared_ptr<Core::Capability>& child = *it;
    const bool named = child->HasAttributeValue(Core::Capability::ATTR_NAME_ATTRIBUTE_NAME, name);
    if (inClass && child->HasAttribute(name)) ids.insert(child->GetValueString(name).CStr());
    CollectOffered(child, name, named, ids);
  }
}

struct KeptDrives : Core::PassMemo::Entry {
  std::shared_ptr<const DriveFactsList> drives;
};

const char kKeptDrivesTag = 0;

bool HasText(const Core::AttributeValue* value, const char* text) {
  return value != nullptr && *value == text;
}

// The statuses IsRefusedDrive refuses whatever the predictive rebuild.
const char* const kRefusedStatuses[] = {
    "ATTR_VALUE_STATUS_NOT_SUPPORTED",     "ATTR_VALUE_STATUS_QUEUED_FOR_ERASE",
    "ATTR_VALUE_STATUS_ERASE_IN_PROGRESS", "ATTR_VALUE_STATUS_ERASE_COMPLETED",
    "ATTR_VALUE_STATUS_ERASE_FAILED",      "ATTR_VALUE_STATUS_ERASE_ABORTED",
};

bool RefusedStatus(const Core::AttributeValue* status) {
  if (status == nullptr) return false;
  for (const char* refused : kRefusedStatuses) {
    if (*status == refused) return true;
  }
  return false;
}

uint64_t Decimal(const Core::AttributeValue* value) {
  return value != nullptr ? CreateSupport::ParseDecimal(value->ToString(), UINT64_MAX) : 0;
}

// Each attribute looked up once.
DriveFacts FactsOf(Core::Device& drive) {
  DriveFacts facts;
  facts.device = &drive;
  facts.physical = dynamic_cast<Schema::PhysicalDrive*>(&drive);
  if (const Core::AttributeValue* value = drive.FindValue("ATTR_NAME_INTERFACE")) {
    facts.hasInterface = true;
    facts.interfaceName = value->ToString();
  }
  facts.uniqueId = drive.GetValueString("ATTR_NAME_UNIQUE_ID");
  const Core::AttributeValue* type = drive.FindValue("ATTR_NAME_DRIVE_TYPE");
  facts.unassigned = HasText(type, "ATTR_VALUE_DRIVE_TYPE_UNASSIGNED");
  facts.spare = HasText(type, "ATTR_VALUE_DRIVE_TYPE_SPARE");
  const Core::AttributeValue* status = drive.FindValue("ATTR_NAME_STATUS");
  facts.refused = RefusedStatus(status);
  facts.rebuilding = HasText(status, "ATTR_VALUE_STATUS_REBUILDING");
  facts.predictiveFailure = HasText(status, "ATTR_VALUE_STATUS_PREDICTIVE_FAILURE");
  facts.sizeNotValid = HasText(status, "ATTR_VALUE_STATUS_SIZE_NOT_VALID");
  const Core::AttributeValue* total = drive.FindValue("ATTR_NAME_TOTAL_BLOCKS");
  const Core::AttributeValue* reserved = drive.FindValue("ATTR_NAME_RIS_BLOCKS");
  facts.totalBlocks = Decimal(total);
  // As UsableBlocks works it out.
  facts.usable = total != nullptr && reserved != nullptr ? facts.totalBlocks - Decimal(reserved) : 0;
  if (total != nullptr) Common::StringToUInt64(facts.totalBlocksAsSpare, total->ToString());
  return facts;
}

}  // namespace

std::shared_ptr<const DriveFactsList> DrivesBelow(const Common::shared_ptr<Core::Device>& controlling) {
  Core::PassMemo* memo = controlling.Get() != nullptr ? Core::PassMemo::Current() : nullptr;
  if (memo != nullptr) {
    if (const KeptDrives* known = memo->FindFresh<KeptDrives>(controlling.Get(), &kKeptDrivesTag))
      return known->drives;
  }
  auto drives = std::make_shared<DriveFactsList>();
  Core::DeviceList found = PhysicalDrives(controlling);
  drives->reserve(found.Size());
  for (Core::DeviceList::iterator it = found.Begin(); it != found.End(); ++it)
    drives->push_back(FactsOf(**it));
  if (memo == nullptr) return drives;
  auto kept = std::make_unique<KeptDrives>();
  kept->drives = drives;
  return memo->Store(controlling.Get(), &kKeptDrivesTag, std::move(kept))->drives;
}

bool AceSupported(const Common::shared_ptr<Core::Device>& device) {
  return ControllerSwitch(device, "ATTR_NAME_ACE_SUPPORTED", "ATTR_VALUE_ACE_SUPPORTED_TRUE");
}

bool ParityGroupsSupported(const Common::shared_ptr<Core::Device>& device) {
  return ControllerSwitch(device, "ATTR_NAME_MPG_SUPPORTED", "ATTR_VALUE_MPG_SUPPORTED_TRUE");
}

bool PredictiveSpareRebuild(const Common::shared_ptr<Core::Device>& device) {
  return device.Get() != nullptr &&
         device->HasPrivateAttributeValue("ATTR_NAME_PREDICTIVE_SPARE_REBUILD",
                                          "ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_ENABLED");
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
  if (!HasBlockCounts(drive)) return 0;
  return CreateSupport::DecimalAttribute(drive, "ATTR_NAME_TOTAL_BLOCKS") -
         CreateSupport::DecimalAttribute(drive, "ATTR_NAME_RIS_BLOCKS");
}

bool HasBlockCounts(Core::Device& drive) {
  return drive.HasAttribute("ATTR_NAME_TOTAL_BLOCKS") && drive.HasAttribute("ATTR_NAME_RIS_BLOCKS");
}

bool IsRefusedDrive(Core::Device& drive, bool predictive) {
  const Core::AttributeValue* status = drive.FindValue("ATTR_NAME_STATUS");
  return RefusedStatus(status) || (predictive && HasText(status, "ATTR_VALUE_STATUS_PREDICTIVE_FAILURE"));
}

Common::shared_ptr<Core::Device> FindBelow(const Common::shared_ptr<Core::Device>& controlling,
                                           const Common::string& uniqueId) {
  if (controlling.Get() == nullptr) return Common::shared_ptr<Core::Device>();
  Core::DeviceFinder finder(controlling);
  finder.AddAttribute(Core::Attribute("ATTR_NAME_UNIQUE_ID", uniqueId));
  return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
}

Core::DeviceList PhysicalDrives(const Common::shared_ptr<Core::Device>& controlling) {
  return FindDescendants(controlling, Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"));
}

Core::DeviceList Associated(Core::Device& array, const char* association) {
  Core::DeviceList devices;
  if (!array.HasAssociation(association)) return devices;
  Common::shared_ptr<Core::DeviceAssociation> found = array.GetAssociation(association);
  for (Core::DeviceList::iterator it = found->DevicesBegin(); it != found->DevicesEnd(); ++it)
    devices.PushBack(*it);
  return devices;
}

std::set<std::string> OfferedIds(const Common::shared_ptr<Core::Capability>& node, const char* name) {
  std::set<std::string> ids;
  if (node.Get() != nullptr) CollectOffered(node, name, false, ids);
  return ids;
}

uint16_t DataDriveCount(const Common::shared_ptr<Core::Device>& array) {
  Schema::Array* a = dynamic_cast<Schema::Array*>(array.Get());
  return a != nullptr ? uint16_t(a->GetDataDriveMap().Count()) : 0;
}

void Fail(Core::OperationReturn& result, const char* reason) {
  result = Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
  Core::AttributePublisher::Publish(
      result, Core::Attribute(Core::OperationReturn::ATTR_NAME_OPERATION_FAILURE_REASON, reason));
}

}  // namespace Reshape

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
