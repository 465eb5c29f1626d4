#include "operations/drive/MigrateLogicalDrive.h"

#include "common/Any.h"
#include "common/Convert.h"
#include "core/DeviceAssociation.h"
#include "core/DeviceFinder.h"
#include "core/DeviceLookup.h"
#include "operations/drive/DriveFilters.h"
#include "operations/drive/DriveSupport.h"
#include "operations/read/OperationArguments.h"
#include "operations/transform/VirtualArray.h"
#include "schema/Array.h"
#include "schema/LogicalDrive.h"
#include "schema/LogicalDriveConfiguration.h"
#include "schema/NamedFilters.h"

namespace {

typedef Common::shared_ptr<Core::Device> DevicePtr;
typedef Common::shared_ptr<Core::Capability> CapabilityPtr;

constexpr char kRaid[] = "ATTR_NAME_RAID";
constexpr char kStripe[] = "ATTR_NAME_STRIPE_SIZE";
constexpr char kGroups[] = "ATTR_NAME_PARITY_GROUP_COUNT";
constexpr char kDistribution[] = "ATTR_NAME_PARITY_DISTRIBUTION";
constexpr char kShift[] = "ATTR_NAME_PARITY_SHIFT";

const char* const kDistributions[] = {
    "ATTR_VALUE_PARITY_DISTRIBUTION_LEFT_ASYMMETRIC", "ATTR_VALUE_PARITY_DISTRIBUTION_RIGHT_ASYMMETRIC",
    "ATTR_VALUE_PARITY_DISTRIBUTION_LEFT_SYMMETRIC", "ATTR_VALUE_PARITY_DISTRIBUTION_RIGHT_SYMMETRIC"};
const char* const kShifts[] = {"ATTR_VALUE_PARITY_SHIFT_EVERY_STRIPE",
                               "ATTR_VALUE_PARITY_SHIFT_EVERY_16_STRIPES", "ATTR_VALUE_PARITY_SHIFT_NEVER"};

DevicePtr MigrationControllerBelow(const DevicePtr& controlling) {
  Core::DeviceFinder finder(controlling);
  finder.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER"));
  return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
}

// Decimal digits only, at most `maximum`; false for anything else.
bool ParseDecimal(const Common::string& text, uint64_t maximum, uint64_t& value) {
  return OperationArguments::ParseNumber(text, uint64_t(0), maximum, value);
}

bool OffersValue(const CapabilityPtr& argumentClass, const char* name, const Common::string& value) {
  for (Core::CapabilityList::iterator it = argumentClass->CapabilitiesBegin();
       it != argumentClass->CapabilitiesEnd(); ++it) {
    if ((*it)->GetValueString(name) == value) return true;
  }
  return false;
}

uint64_t MigrationNumber(const Core::Device& device, const char* name, uint64_t maximum = UINT64_MAX) {
  uint64_t value = 0;
  if (device.HasAttribute(name)) ParseDecimal(device.GetValueString(name), maximum, value);
  return value;
}

bool WithoutParity(const Common::string& raid) {
  return raid == "ATTR_VALUE_RAID_0" || raid == "ATTR_VALUE_RAID_1" || raid == "ATTR_VALUE_RAID_10" ||
         raid == "ATTR_VALUE_RAID_1E";
}

bool IsMultiGroup(const Common::string& raid) {
  return raid == "ATTR_VALUE_RAID_50" || raid == "ATTR_VALUE_RAID_60";
}

// The data drives of the level over the drives, 0 when the level cannot
// hold them (never for RAID 1E or an unknown level).
uint16_t DataDrivesFor(const Common::string& raid, uint16_t drives, uint8_t groups) {
  uint16_t dataDrives = 0;
  if (raid == "ATTR_VALUE_RAID_1E" || !ComputeDataDriveCount(raid, drives, groups, dataDrives)) return 0;
  return dataDrives;
}

CapabilityPtr FirstClassNamed(const CapabilityPtr& parent, const char* name) {
  if (parent.Get() == nullptr) return CapabilityPtr();
  Core::CapabilityFinder finder(parent);
  finder.AddAttribute(Core::Attribute(Core::Capability::ATTR_NAME_ATTRIBUTE_NAME, name));
  return finder.FindFirst();
}

bool IsMarkedDefault(Core::Capability& instance) {
  return instance.HasAttributeValue(Core::Capability::ATTR_NAME_DEFAULT_VALUE,
                                    Core::Capability::ATTR_VALUE_DEFAULT_VALUE_TRUE);
}

void MarkLastDefault(const CapabilityPtr& argument) {
  CapabilityPtr last;
  for (Core::CapabilityList::iterator it = argument->CapabilitiesBegin(); it != argument->CapabilitiesEnd();
       ++it)
    last = *it;
  if (last.Get() != nullptr) {
    Core::AttributePublisher::Publish(*last,
                                      Core::Attribute(Core::Capability::ATTR_NAME_DEFAULT_VALUE,
                                                      Core::Capability::ATTR_VALUE_DEFAULT_VALUE_TRUE));
  }
}

bool HasChildren(const CapabilityPtr& node) { return node->CapabilitiesBegin() != node->CapabilitiesEnd(); }

// The controller's RAID table: the RAID class of its information read's
// argument description.
CapabilityPtr RaidTableOf(const DevicePtr& controlling) {
  const char* read = controlling->HasAttributeValue("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER")
                         ? "OPERATION_READ_ARRAY_CONTROLLER_INFO"
                         : "OPERATION_READ_STORAGE_SYSTEM_INFO";
  if (!controlling->HasOperation(read)) return CapabilityPtr();
  return FirstClassNamed(controlling->GetOperation(read)->GetCapabilities(controlling), kRaid);
}

void AddParityChoices(const CapabilityPtr& raidInstance, Core::Device& drive) {
  const struct {
    const char* name;
    const char* const* values;
    size_t count;
    const char* byDefault;
  } choices[] = {
      {kDistribution, kDistributions, sizeof(kDistributions) / sizeof(kDistributions[0]), kDistributions[0]},
      {kShift, kShifts, sizeof(kShifts) / sizeof(kShifts[0]), kShifts[1]},
  };
  for (const auto& choice : choices) {
    CapabilityPtr argument = ClosedArgument(choice.name);
    for (size_t i = 0; i < choice.count; ++i) {
      const bool current = drive.HasAttributeValue(choice.name, choice.values[i]);
      Core::CapabilityPublisher::Publish(
          *argument, CapabilityPtr(new CapabilityInstance(choice.values[i],
                                                          choice.values[i] == choice.byDefault, current)));
    }
    Core::CapabilityPublisher::Publish(*raidInstance, argument);
  }
}

class WriteMigrateLogicalDriveFilter : public Core::Filter {
 public:
  explicit WriteMigrateLogicalDriveFilter(Operations::WriteMigrateLogicalDrive* operation)
      : m_operation(operation) {}

 private:
  Core::FilterReturn pApplyImpl(DevicePtr device) override {
    Core::FilterReturn result = ApplyLogicalDriveReshapeSteps(device);
    if (!result.IsAvailable()) return result;
    const DevicePtr array = ArrayAbove(device);
    if (array.Get() == nullptr) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_SPACE_FOR_TRANSFORMATION_NOT_AVAILABLE");
      return result;
    }
    const char* erasing = "ATTR_VALUE_STATUS_ERASE_IN_PROGRESS";
    Core::DeviceFinder failed(array);
    failed.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_LOGICAL_DRIVE"));
    failed.AddAttribute(Core::Attribute("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED"));
    if (GetCapabilityMaskLDAlignment() &&
        array->HasAttributeValue("ATTR_NAME_ARRAY_HAS_UNALIGNED_LOGICAL_DRIVES",
                                 "ATTR_VALUE_ARRAY_HAS_UNALIGNED_LOGICAL_DRIVES_TRUE")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_UNALIGNED_LOGICAL_DRIVES");
    } else if (AnyMemberWithStatus(*array, "ASSOCIATION_DATA_DRIVE", erasing) ||
               AnyMemberWithStatus(*array, "ASSOCIATION_SPARE_DRIVE", erasing) ||
               device->HasAttributeValue("ATTR_NAME_STATUS", erasing)) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_IS_ERASING");
    } else if (array->HasAttributeValue("ATTR_NAME_STATUS",
                                        "ATTR_VALUE_STATUS_HAS_INITIALIZING_LOGICAL_DRIVE")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_INITIALIZING_LOGICAL_DRIVE");
    } else if (array->HasAttribute("ATTR_NAME_STATUS") &&
               !array->HasAttributeValue("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_STATUS_NOT_OK");
    } else if (failed.FindFirst(Core::DeviceFinder::DIRECTION_DOWN).Get() != nullptr) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_FAILED_LOGICAL_DRIVE");
    } else if (!HasChildren(m_operation->GetCapabilities(device))) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_SPACE_FOR_TRANSFORMATION_NOT_AVAILABLE");
    }
    return result;
  }

  static bool AnyMemberWithStatus(Core::Device& array, const char* association, const char* status) {
    if (!array.HasAssociation(association)) return false;
    Common::shared_ptr<Core::DeviceAssociation> drives = array.GetAssociation(association);
    for (Core::DeviceList::iterator it = drives->DevicesBegin(); it != drives->DevicesEnd(); ++it) {
      if ((*it)->HasAttributeValue("ATTR_NAME_STATUS", status)) return true;
    }
    return false;
  }

  Operations::WriteMigrateLogicalDrive* m_operation;
};

}  // namespace

namespace Operations {

Common::shared_ptr<Core::Capability> WriteMigrateLogicalDrive::GetCapabilities(DevicePtr device) {
  CapabilityPtr root(new Core::Capability());
  if (device.Get() == nullptr) return root;
  const DevicePtr arrayDevice = ArrayAbove(device);
  Schema::Array* array = dynamic_cast<Schema::Array*>(arrayDevice.Get());
  if (array == nullptr) return root;
  const DevicePtr controlling = FindControllingDevice(arrayDevice);
  if (controlling.Get() == nullptr) return root;
  const DevicePtr controller = MigrationControllerBelow(controlling);

  const uint16_t n = uint16_t(array->GetDataDriveMap().Count());
  uint64_t space = MigrationNumber(*device, "ATTR_NAME_TOTAL_BLOCKS") +
                   MigrationNumber(*arrayDevice, "ATTR_NAME_FREE_BLOCKS");
  if (GetCapabilityMaskLDAlignment() &&
      arrayDevice->HasAttribute("ATTR_NAME_MAX_LOGICAL_DRIVE_ALIGNMENT_SIZE")) {
    const uint32_t size =
        uint32_t(MigrationNumber(*arrayDevice, "ATTR_NAME_MAX_LOGICAL_DRIVE_ALIGNMENT_SIZE", UINT32_MAX));
    const uint32_t reserve = (size / 512 - 1) * n;
    space = space > reserve ? space - reserve : 0;
  }
  if (space == 0) return root;

  const uint64_t usable = MigrationNumber(*device, "ATTR_NAME_USEABLE_BLOCKS");
  const Common::string currentRaid = device->GetValueString(kRaid);
  const Common::string currentStripeText = device->GetValueString(kStripe);
  const uint16_t currentStripe = uint16_t(MigrationNumber(*device, kStripe, UINT16_MAX));
  const uint8_t currentGroups = uint8_t(MigrationNumber(*device, kGroups, UINT8_MAX));
  const uint16_t currentDataDrives = DataDrivesFor(currentRaid, n, currentGroups);

  const CapabilityPtr table = RaidTableOf(controlling);
  if (table.Get() == nullptr) return root;
  const bool roamingSparesOnly =
      controller.Get() != nullptr &&
      controller->HasPrivateAttributeValue("ATTR_NAME_ROAMING_SPARES_SUPPORTED",
                                           "ATTR_VALUE_ROAMING_SPARES_SUPPORTED_TRUE") &&
      array->GetSpareRebuildMode() == 1 &&
      !controller->HasPrivateAttributeValue("ATTR_NAME_PREDICTIVE_SPARE_REBUILD",
                                            "ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_ENABLED");
  const uint32_t cache =
      controller.Get() != nullptr
          ? uint32_t(MigrationNumber(*controller, "ATTR_NAME_TRANSFORMATION_CACHE_SIZE", UINT32_MAX))
          : 0;
  bool hasSafeLimit = controlling->HasPrivateAttribute("ATTR_NAME_MAX_SAFE_FULL_STRIPE_SIZE");
  uint64_t safeLimit = 0;
  if (hasSafeLimit) {
    const Common::Any value = controlling->GetPrivateAttribute("ATTR_NAME_MAX_SAFE_FULL_STRIPE_SIZE");
    const unsigned long long* held = Common::AnyCast<unsigned long long>(value);
    safeLimit = held != nullptr ? *held : 0;
  }

  // The layout the perform would plan for a choice: a choice whose logical
  // drives would run past the end of the array is not offered (a larger
  // strip rounds each drive's share up).
  const VirtualArray layout(arrayDevice);
  const uint16_t number = uint16_t(MigrationNumber(*device, "ATTR_NAME_DRIVE_NUMBER", UINT16_MAX));
  const auto fitsLayout = [&](const Common::string& raid, uint8_t groups, uint16_t stripe) {
    VirtualArray plan(layout);
    plan.MigrateLogicalDrive(number, raid, groups, stripe, Common::string(), Common::string());
    return plan.RefusedPlan().IsEmpty() && plan.Fits();
  };

  const auto fitsSpaceAt = [&](uint16_t d) { return (usable / d) * n <= space; };
  CapabilityPtr raidClass = ClosedArgument(kRaid);
  for (Core::CapabilityList::iterator level = table->CapabilitiesBegin(); level != table->CapabilitiesEnd();
       ++level) {
    const Common::string raid = (*level)->GetValueString(kRaid);
    const CapabilityPtr sizes = FirstClassNamed(*level, kStripe);
    const bool multi = IsMultiGroup(raid);
    CapabilityPtr groupClass;
    for (uint32_t g = multi ? 2 : 0; g < n && g < 255; ++g) {
      if (raid == "ATTR_VALUE_RAID_0" && roamingSparesOnly) break;
      const uint16_t d = DataDrivesFor(raid, n, uint8_t(g));
      if (d != 0 && sizes.Get() != nullptr) {
        const bool currentLevel = raid == currentRaid;
        CapabilityPtr raidInstance(new CapabilityInstance(raid, false, currentLevel));
        CapabilityPtr groupInstance(new CapabilityInstance(Common::ToString(g), groupClass.Get() == nullptr,
                                                           g == currentGroups && currentLevel));
        CapabilityPtr stripeClass = ClosedArgument(kStripe);
        bool anyDefault = false;
        for (Core::CapabilityList::iterator size = sizes->CapabilitiesBegin();
             size != sizes->CapabilitiesEnd(); ++size) {
          const Common::string text = (*size)->GetValueString(kStripe);
          uint64_t parsed = 0;
          ParseDecimal(text, UINT16_MAX, parsed);
          const uint16_t s = uint16_t(parsed);
          const bool fitsSpace = (usable / d) * n <= space;
          bool fitsCache = true;
          if (s != currentStripe) {
            const uint32_t before = uint32_t(currentStripe) * currentDataDrives;
            const uint32_t after = uint32_t(s) * d;
            fitsCache =
                cache >= Common::LeastCommonMultiple(before == 0 ? 1 : before, after == 0 ? 1 : after);
          }
          bool fitsSafe = true;
          if (hasSafeLimit && !WithoutParity(raid)) {
            uint64_t groups = 1;
            if (raid == "ATTR_VALUE_RAID_51" || raid == "ATTR_VALUE_RAID_61") groups = 2;
            if (multi) groups = g;
            fitsSafe = (uint64_t(n) * s) / groups <= safeLimit;
          }
          if (!fitsSpace || !fitsCache || !fitsSafe || !fitsLayout(raid, uint8_t(g), s)) continue;
          const bool isDefault = IsMarkedDefault(**size);
          anyDefault = anyDefault || isDefault;
          Core::CapabilityPublisher::Publish(
              *stripeClass, CapabilityPtr(new CapabilityInstance(text, isDefault,
                                                                 currentLevel && text == currentStripeText)));
        }
        // The drive's own stripe size stays offered at its own level, even
        // one the table does not list, so a form can start from it.
        const bool ownGroups = !multi || g == currentGroups;
        if (currentLevel && ownGroups && currentStripe != 0 && fitsSpaceAt(d) &&
            !OffersValue(stripeClass, kStripe, currentStripeText)) {
          Core::CapabilityPublisher::Publish(
              *stripeClass, CapabilityPtr(new CapabilityInstance(currentStripeText, false, true)));
        }
        if (HasChildren(stripeClass)) {
          if (!anyDefault) MarkLastDefault(stripeClass);
          if (multi) {
            if (groupClass.Get() == nullptr) groupClass = ClosedArgument(kGroups);
            Core::CapabilityPublisher::Publish(*groupInstance, stripeClass);
            Core::CapabilityPublisher::Publish(*groupClass, groupInstance);
            Core::CapabilityPublisher::Publish(*raidInstance, groupClass);
          } else {
            Core::CapabilityPublisher::Publish(*raidInstance, stripeClass);
          }
          Core::CapabilityPublisher::Publish(*raidClass, raidInstance);
        }
        if (GetCapabilityMaskExperimental() && !WithoutParity(raid)) AddParityChoices(raidInstance, *device);
      }
      if (!multi) break;
    }
  }
  if (HasChildren(raidClass)) {
    MarkLastDefault(raidClass);
    Core::CapabilityPublisher::Publish(*root, raidClass);
  }
  return root;
}

Core::OperationReturn WriteMigrateLogicalDrive::Visit(Schema::LogicalDrive& logicalDrive) {
  Core::OperationReturn result;
  const char* const required[] = {kRaid, kStripe};
  for (const char* name : required) {
    if (!HasArgument(name)) {
      SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_MISSING, name, result);
      return result;
    }
  }
  const DevicePtr self = logicalDrive.GetSelf();
  const DevicePtr arrayDevice = ArrayAbove(self);
  Schema::Array* array = dynamic_cast<Schema::Array*>(arrayDevice.Get());
  if (array == nullptr) return Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);

  // The planner divides by the stripe size and the group count: refuse what
  // it cannot hold before anything is planned.
  const Common::string raid = GetArgumentString(kRaid);
  uint64_t groups = 0;
  if (HasArgument(kGroups) && !ParseDecimal(GetArgumentString(kGroups), UINT8_MAX, groups)) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID, kGroups, result);
    return result;
  }
  uint64_t stripe = 0;
  if (!ParseDecimal(GetArgumentString(kStripe), UINT16_MAX, stripe) || stripe == 0) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID, kStripe, result);
    return result;
  }
  if (DataDrivesFor(raid, uint16_t(array->GetDataDriveMap().Count()), uint8_t(groups)) == 0) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID,
                      IsMultiGroup(raid) ? kGroups : kRaid, result);
    return result;
  }
  Common::string distribution;
  Common::string shift;
  if (!WithoutParity(raid)) {
    if (HasArgument(kDistribution)) {
      if (!OperationArguments::CheckChoice(
              *this, kDistribution,
              {kDistributions[0], kDistributions[1], kDistributions[2], kDistributions[3]}, result)) {
        return result;
      }
      distribution = GetArgumentString(kDistribution);
    }
    if (HasArgument(kShift)) {
      if (!OperationArguments::CheckChoice(*this, kShift, {kShifts[0], kShifts[1], kShifts[2]}, result))
        return result;
      shift = GetArgumentString(kShift);
    }
  }

  Common::shared_ptr<VirtualArray> model = VirtualArray::Get(arrayDevice);
  model->MigrateLogicalDrive(logicalDrive.GetDriveNumber(), raid, uint8_t(groups), uint16_t(stripe), shift,
                             distribution);
  result = model->Commit(false);
  VirtualArray::Release(model);
  return result;
}

Common::shared_ptr<Core::Filter> WriteMigrateLogicalDrive::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(
      new WriteMigrateLogicalDriveFilter(const_cast<WriteMigrateLogicalDrive*>(this)));
}

}  // namespace Operations
