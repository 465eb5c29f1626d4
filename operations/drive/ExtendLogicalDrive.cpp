/*
 * Works out how far a logical drive can grow and carries out the growth. WorkOutExtendRoom does
 * the arithmetic for both the filter and GetCapabilities, so availability and the offered maximum
 * rest on the same figures. Visit takes its upper limit from the offer, checks the request against
 * it, and then changes a VirtualArray model that is planned, applied, sent and released in that
 * order. Sizes are block counts held as decimal text in device attributes.
 */
#include "operations/drive/ExtendLogicalDrive.h"

#include "common/Convert.h"
#include "core/DeviceAssociation.h"
#include "core/DeviceFinder.h"
#include "core/DeviceLookup.h"
#include "core/WriteRun.h"
#include "operations/create/CreateLogicalDrive.h"
#include "operations/drive/DriveFilters.h"
#include "operations/drive/DriveSupport.h"
#include "operations/read/OperationArguments.h"
#include "operations/transform/VirtualArray.h"
#include "schema/Array.h"
#include "schema/ArrayController.h"
#include "schema/BusRescanSwitch.h"
#include "schema/LogicalDrive.h"
#include "schema/LogicalDriveConfiguration.h"
#include "schema/NamedFilters.h"

namespace {

// Names both the operation's argument and the drive attribute that holds its present usable size.
constexpr char kSizeArgument[] = "ATTR_NAME_USEABLE_BLOCKS";
constexpr uint64_t kSnapUnit = 2048;

typedef Common::shared_ptr<Core::Device> DevicePtr;

// Goes up to the controlling device first and then searches down from there, since the controller
// is looked for below that device and not above the drive.
DevicePtr ArrayControllerOf(const DevicePtr& device) {
  Core::DeviceFinder finder(FindControllingDevice(device));
  finder.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER"));
  return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
}

// Decimal digits only; false for anything else or a value past 64 bits.
bool ParseBlocks(const Common::string& text, uint64_t& value) {
  return OperationArguments::ParseNumber(text, uint64_t(0), UINT64_MAX, value);
}

// A missing attribute reads as 0. Where absent and zero must be told apart, the caller tests
// HasAttribute first, as WorkOutExtendRoom does for the free blocks and the present size.
uint64_t Number(const Core::Device& device, const char* name) {
  uint64_t value = 0;
  if (device.HasAttribute(name)) ParseBlocks(device.GetValueString(name), value);
  return value;
}

// How far the logical drive can grow.
struct ExtendRoom {
  // The present size exactly as the attribute gives it, offered unchanged as the minimum and the
  // current value.
  Common::string currentText;
  uint64_t largest = 0;
  // The largest size without the controller's limit on a logical drive.
  uint64_t uncapped = 0;
};

// False when the drive cannot grow (nothing to offer).
bool WorkOutExtendRoom(const DevicePtr& device, ExtendRoom& room) {
  if (device.Get() == nullptr) return false;
  const DevicePtr array = ArrayAbove(device);
  // The cast of a null pointer is null, so the test below also covers a drive with no array above
  // it.
  Schema::Array* arrayDevice = dynamic_cast<Schema::Array*>(array.Get());
  if (arrayDevice == nullptr || !array->HasAttribute("ATTR_NAME_FREE_BLOCKS") ||
      !device->HasAttribute(kSizeArgument)) {
    return false;
  }
  room.currentText = device->GetValueString(kSizeArgument);
  const uint64_t current = Number(*device, kSizeArgument);
  const Common::string raid = device->GetValueString("ATTR_NAME_RAID");
  const uint16_t drives = uint16_t(arrayDevice->GetDataDriveMap().Count());
  const uint8_t sectors = uint8_t(Number(*device, "ATTR_NAME_SECTORS"));
  const uint16_t granule =
      GetMaximumParityStripeSize(device, uint16_t(Number(*device, "ATTR_NAME_STRIPE_SIZE")));
  const uint8_t groups = uint8_t(Number(*device, "ATTR_NAME_PARITY_GROUP_COUNT"));
  uint16_t dataDrives = 0;
  ComputeDataDriveCount(raid, drives, groups, dataDrives);
  const uint64_t free = Number(*array, "ATTR_NAME_FREE_BLOCKS");
  const uint64_t total = Number(*device, "ATTR_NAME_TOTAL_BLOCKS");
  // The drive keeps the blocks it already has, so its room is its own total plus the array's free
  // blocks. Total blocks are used here, while the result is compared with usable blocks.
  uint64_t space = total + free;
  if (GetCapabilityMaskLDAlignment() && array->HasAttribute("ATTR_NAME_MAX_LOGICAL_DRIVE_ALIGNMENT_SIZE")) {
    const uint32_t alignment = uint32_t(Number(*array, "ATTR_NAME_MAX_LOGICAL_DRIVE_ALIGNMENT_SIZE"));
    // Alignment can cost up to one block less than the alignment unit on each data drive. With
    // 262144 bytes and 4 drives that is (512 - 1) * 4 = 2044 blocks: of 10000 free blocks 7956
    // count, and of 2000 none do. The comparison below keeps the unsigned subtraction from
    // wrapping.
    const uint32_t slack = (alignment / 512 - 1) * drives;
    space = free > slack ? total + (free - slack) : total;
  }
  const Schema::ArrayController* controller =
      dynamic_cast<const Schema::ArrayController*>(ArrayControllerOf(device).Get());
  // Without a controller object the drive is treated as limited, which gives the more cautious
  // size.
  const bool large = controller != nullptr && controller->SupportsLargeLogicalDrives();
  RoundLogicalDriveBlocks(large, true, false, space, sectors, granule, drives, dataDrives, room.largest,
                          false);
  // Rounding may eat up the free space, so the rounded size must beat the present one. On this
  // return uncapped is still 0, and callers must not use the room.
  if (room.largest <= current) return false;
  // The same calculation with large drives allowed. Comparing its result with largest shows
  // whether the controller or the free space sets the limit.
  RoundLogicalDriveBlocks(true, true, false, space, sectors, granule, drives, dataDrives, room.uncapped,
                          false);
  return true;
}

class WriteExtendLogicalDriveFilter : public Core::Filter {
 private:
  Core::FilterReturn pApplyImpl(DevicePtr device) override {
    DevicePtr array;
    // Also fills in the array, which the creation filter below is applied to in place of the
    // drive.
    Core::FilterReturn result = ApplyArrayReshapeSteps(device, array);
    if (!result.IsAvailable()) return result;
    // The description would offer a size; worked out without building it.
    ExtendRoom room;
    if (!WorkOutExtendRoom(device, room) ||
        !FilterCreateLogicalDrive(false, false).Apply(array).IsAvailable()) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_SPACE_FOR_TRANSFORMATION_NOT_AVAILABLE");
    }
    return result;
  }
};

}  // namespace

namespace Operations {

Common::shared_ptr<Core::Capability> WriteExtendLogicalDrive::GetCapabilities(DevicePtr device) {
  Common::shared_ptr<Core::Capability> root(new Core::Capability());
  ExtendRoom room;
  // An empty root tells the caller that there is no size to offer; Visit then finds no size
  // argument and refuses the request.
  if (!WorkOutExtendRoom(device, room)) return root;
  const Common::string& currentText = room.currentText;
  const uint64_t largest = room.largest;
  const uint64_t uncapped = room.uncapped;
  Common::shared_ptr<Core::Capability> argument(new CapabilityClass(
      kSizeArgument, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_BLOCK,
      Core::Capability::ATTR_VALUE_CARDINALITY_SINGLE, Core::Capability::ATTR_VALUE_ACTION_ABSOLUTE,
      Core::Capability::ATTR_VALUE_INSTANCE_RANGE_OPEN));
  const Common::string largestText = Common::ToString(largest);
  Core::AttributePublisher::Publish(*argument,
                                    Core::Attribute(Core::Capability::ATTR_NAME_MAXIMUM_VALUE, largestText));
  Core::AttributePublisher::Publish(*argument,
                                    Core::Attribute(Core::Capability::ATTR_NAME_MINIMUM_VALUE, currentText));
  Core::AttributePublisher::Publish(
      *argument,
      Core::Attribute(kMaximumReason, uncapped > largest ? kMaximumByController : kMaximumByFreeSpace));
  // The present size is marked current and the largest size default, so accepting the default
  // takes all the room there is.
  argument->AddInstance(currentText, false, true);
  argument->AddInstance(largestText, true, false);
  Core::CapabilityPublisher::Publish(*root, argument);
  return root;
}

Core::OperationReturn WriteExtendLogicalDrive::Visit(Schema::LogicalDrive& logicalDrive) {
  Core::OperationReturn result;
  if (!HasArgument(kSizeArgument)) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_MISSING, kSizeArgument, result);
    return result;
  }
  uint64_t requested = 0;
  const DevicePtr self = logicalDrive.GetSelf();
  Common::shared_ptr<Core::Capability> root = CheckedOffer(self);
  Core::CapabilityFinder finder(root);
  finder.AddAttribute(Core::Attribute(Core::Capability::ATTR_NAME_ATTRIBUTE_NAME, kSizeArgument));
  const Common::shared_ptr<Core::Capability> sizes = finder.FindFirst();
  uint64_t largest = 0;
  // One refusal covers text that is not a number, a drive with nothing to offer, and an offer
  // without a readable maximum.
  if (!ParseBlocks(GetArgumentString(kSizeArgument), requested) || sizes.Get() == nullptr ||
      !ParseBlocks(sizes->GetValueString(Core::Capability::ATTR_NAME_MAXIMUM_VALUE), largest)) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID, kSizeArgument, result);
    return result;
  }
  // With a largest size of 1000000 the unit is 488, so requests from 999424 to 1001471 all become
  // 1000000. This has to come before the range check, which would otherwise refuse those slightly
  // above the largest.
  if (requested / kSnapUnit == largest / kSnapUnit) requested = largest;
  // Never smaller than the drive is, never past what the array can give.
  if (requested < Number(logicalDrive, kSizeArgument) || requested > largest) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID, kSizeArgument, result);
    return result;
  }
  const DevicePtr array = ArrayAbove(self);
  Common::shared_ptr<VirtualArray> model = VirtualArray::Get(array);
  model->ExtendLogicalDrive(logicalDrive.GetDriveNumber(), requested);
  VirtualArray::CommitPlan plan;
  // Planning precedes Apply so that a layout that cannot be committed is already in the result
  // when Apply looks at it.
  result = model->PlanCommit(false, plan);
  const bool applied = Core::Apply(result);
  if (applied) result = model->SendCommit(plan);
  // Reached whether or not the plan was applied, so the model taken with Get is given back on both
  // paths.
  VirtualArray::Release(model);
  // Skipped when Apply returned false, since nothing was sent that could change the bus. The
  // rescan does not alter the result.
  if (applied && Schema::IsBusRescanEnabled()) {
    SCSIDevice* bus = dynamic_cast<SCSIDevice*>(FindControllingDevice(array).Get());
    if (bus != nullptr) bus->Rescan();
  }
  return result;
}

Common::shared_ptr<Core::Filter> WriteExtendLogicalDrive::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new WriteExtendLogicalDriveFilter());
}

}  // namespace Operations
