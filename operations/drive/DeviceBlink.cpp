/*
 * Blinks the locate LEDs of a device's drives by a read-modify-write of the controller's
 * maintenance block. Each Visit overload gathers the drive numbers that belong to its device into
 * a map and hands it to Blink. Blink checks the arguments, senses the block, edits a copy of it
 * and sends the copy back once Core::Apply lets the write go ahead. The arguments are checked
 * before the first command, so a refused request costs the controller nothing. ReadBlinkInterval
 * is shared with callers outside so that they judge an interval exactly as Blink does.
 */
#include "operations/drive/DeviceBlink.h"

#include <algorithm>
#include <cstring>

#include "commands/CommandReport.h"
#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "commands/DriveMap.h"
#include "common/TraceLog.h"
#include "core/DeviceFinder.h"
#include "core/DeviceLookup.h"
#include "core/WriteRun.h"
#include "operations/drive/DriveSupport.h"
#include "operations/read/OperationArguments.h"
#include "schema/Array.h"
#include "schema/ArrayController.h"
#include "schema/ControllerFeatureFilters.h"
#include "schema/DriveCage.h"
#include "schema/LogicalDrive.h"
#include "schema/PhysicalDrive.h"
#include "schema/StorageEnclosure.h"
#include "schema/StorageSystem.h"

namespace {

constexpr const char* kIntervalArgument = Operations::kBlinkInterval;
constexpr char kConcatenateArgument[] = "ATTR_NAME_CONCATENATE";
// One day in seconds. The block then holds at most 86400 * 10 + 1 = 864001, far below the 32-bit
// limit.
constexpr uint32_t kMaximumInterval = 86400;

// The maintenance block's layout.
constexpr size_t kDurationAt = 0;
// Blink zeroes this field whenever it writes a new duration, so the new time counts from its
// start.
constexpr size_t kElapsedAt = 4;
constexpr size_t kFixedEntriesAt = 8;
constexpr size_t kFixedEntries = 256;
// Two bytes, low byte first, directly behind the fixed entries (8 + 256 = 264).
constexpr size_t kExtendedOffsetAt = 264;
constexpr size_t kFixedLength = 512;

// Written byte by byte, so neither the host's byte order nor the alignment of the address matters:
// 601 (0x0259) becomes 59 02 00 00.
void PutLittle32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = uint8_t(value >> (8 * i));
}

// The per-drive entries of a maintenance block: all 256 fixed entries on a
// controller of at most 128 drives (drives without SAS features start at
// entry 128), else one per drive at the offset the block holds. Empty when
// that place lies outside the block.
struct Entries {
  uint8_t* at = nullptr;
  size_t count = 0;
};

Entries EntriesOf(BMICDevice& bmic, uint8_t* block, size_t length) {
  Entries entries;
  // Both the fixed entries and the offset bytes lie within the first 512 bytes, so a shorter block
  // is refused before either is touched.
  if (length < kFixedLength) return entries;
  const size_t maximum = bmic.GetMaxPhysicalDrives();
  if (maximum <= 128) {
    entries.at = block + kFixedEntriesAt;
    entries.count = kFixedEntries;
    return entries;
  }
  const size_t place = size_t(block[kExtendedOffsetAt]) | size_t(block[kExtendedOffsetAt + 1]) << 8;
  // The order of the tests matters: place > length must be ruled out before length - place is
  // formed, or the unsigned difference would wrap. With a length of 1024 and 256 drives, place 512
  // fits (256 <= 512) and place 900 is refused (256 > 124).
  if (place < kFixedLength || place > length || maximum > length - place) return entries;
  entries.at = block + place;
  entries.count = maximum;
  return entries;
}

Core::OperationReturn Blink(const Core::DeviceOperation& operation,
                            const Common::shared_ptr<Core::Device>& controller, BMICDevice& bmic,
                            const DriveMap& selection) {
  Core::OperationReturn result;
  if (!operation.HasArgument(kIntervalArgument)) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_MISSING, kIntervalArgument, result);
    return result;
  }
  uint32_t interval = 0;
  if (!Operations::ReadBlinkInterval(operation.GetArgumentString(kIntervalArgument), interval)) {
    OperationArguments::Refuse(kIntervalArgument, result);
    return result;
  }
  if (operation.HasArgument(kConcatenateArgument) &&
      !OperationArguments::CheckChoice(operation, kConcatenateArgument,
                                       {"ATTR_VALUE_CONCATENATE_FALSE", "ATTR_VALUE_CONCATENATE_TRUE"},
                                       result)) {
    return result;
  }
  // Without SAS features drive 3 is entry 131, with them it is entry 3.
  const size_t offset = FilterSASControllerFeatures().Apply(controller).IsAvailable() ? 0 : 128;
  // Ten units a second plus one: 60 seconds give 601, and 0 gives 1, the value tested below as the
  // request to stop.
  const uint32_t duration = interval * 10 + 1;
  const bool concatenate = operation.HasArgumentValue(kConcatenateArgument, "ATTR_VALUE_CONCATENATE_TRUE");

  SenseControllerCommand<SenseMaintenanceTrait> sense(0, 0);
  // The block is edited and written back whole, so it has to be the controller's present state and
  // not a reply kept from earlier.
  sense.SetCacheNoStore(1);
  sense.SetCacheBypass(1);
  if (!PerformBmicCommandAndReport(sense, bmic, result)) return result;
  const uint32_t size = sense.GetDataSize();
  // The edits go into a copy of the full reply, so the bytes that are not changed here go back to
  // the controller as they came.
  Common::copy_ptr<uint8_t> copy(new uint8_t[size](), size);
  std::memcpy(copy.Get(), sense.GetData(), size);
  uint8_t* block = copy.Get();
  const Entries entries = EntriesOf(bmic, block, size);
  if (entries.at == nullptr) {
    Common::TraceLine("DEVICE BLINK: the maintenance reply places its entries outside the block");
    return Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
  }
  // Entries past the table are never addressed.
  auto each = [&](uint8_t set, uint8_t keep) {
    for (size_t n = 0; n < selection.BitCount(); ++n) {
      // The offset counts too: drive 200 on a controller without SAS features would be entry 328,
      // past a table of 256, and is skipped.
      if (!selection.Test(n) || n + offset >= entries.count) continue;
      entries.at[n + offset] = uint8_t((entries.at[n + offset] & keep) | set);
    }
  };
  // Replacing the blink clears the whole table first, which drops drives of an earlier blink, then
  // marks bit 0 of the selected ones. Interval 0 takes this path as well and leaves a duration of
  // 1.
  if (!concatenate) {
    PutLittle32(block + kElapsedAt, 0);
    PutLittle32(block + kDurationAt, duration);
    std::memset(entries.at, 0, entries.count);
    each(0x01, 0xFF);
  } else if (duration == 1) {
    // Stopping some drives leaves duration and elapsed time alone, so the others blink on; only
    // bit 0 of the selected entries is cleared. With offset 128 no selected drive maps to the
    // first 128 entries, and these are zeroed.
    if (offset == 128) std::memset(entries.at, 0, std::min<size_t>(128, entries.count));
    each(0x00, 0xFE);
  } else {
    // Adding drives restarts the time for the whole block, so drives already blinking also get the
    // new duration.
    PutLittle32(block + kElapsedAt, 0);
    PutLittle32(block + kDurationAt, duration);
    each(0x01, 0xFF);
  }
  // Up to here the controller has only been read. When Apply says no, the edited copy is dropped
  // unsent.
  if (!Core::Apply(result)) return result;
  SetControllerCommand<SetMaintenanceTrait> set(block, size, 0, 0);
  set.SetCacheBypass(1);
  PerformBmicCommandAndReport(set, bmic, result);
  return result;
}

// Collects the physical drives found below the device. With withZero number 0 is selected too,
// whether or not a drive with that number was found.
PhysicalDriveMap DrivesBelow(Core::Device& device, BMICDevice& bmic, bool withZero) {
  PhysicalDriveMap selection(bmic);
  if (withZero) selection.Set(0, true);
  Core::DeviceList drives =
      FindDescendants(device.GetSelf(), Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"));
  for (Core::DeviceList::iterator it = drives.Begin(); it != drives.End(); ++it) {
    if (Schema::PhysicalDrive* drive = dynamic_cast<Schema::PhysicalDrive*>(it->Get()))
      selection.Set(drive->GetDeviceNumber(), true);
  }
  return selection;
}

// Only a remote device is turned away; a null device passes this filter.
class WriteDeviceBlinkFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override {
    Core::FilterReturn result;
    if (device.Get() != nullptr &&
        device->HasAttributeValue("ATTR_NAME_LOCATION", "ATTR_VALUE_LOCATION_REMOTE")) {
      result.SetUnavailable(Core::FilterReturn::ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
    }
    return result;
  }
};

}  // namespace

namespace Operations {

bool ReadBlinkInterval(const Common::string& text, uint32_t& seconds) {
  return OperationArguments::ParseNumber(text, 0u, kMaximumInterval, seconds);
}

Core::OperationReturn WriteDeviceBlink::Visit(Schema::ArrayController& controller) {
  return Blink(*this, FindControllingDevice(controller.GetSelf()), controller,
               DrivesBelow(controller, controller, true));
}

Core::OperationReturn WriteDeviceBlink::Visit(Schema::StorageSystem& system) {
  return Blink(*this, FindControllingDevice(system.GetSelf()), system, DrivesBelow(system, system, true));
}

Core::OperationReturn WriteDeviceBlink::Visit(Schema::Array& array) {
  PhysicalDriveMap selection(array);
  selection |= array.GetDataDriveMap();
  selection |= array.GetSpareDriveMap();
  return Blink(*this, FindControllingDevice(array.GetSelf()), array, selection);
}

// Spares join in only when the RAID level is known and is not RAID 0. Without an array above, the
// selection stays empty, and a blink that is not concatenated then just clears the table.
Core::OperationReturn WriteDeviceBlink::Visit(Schema::LogicalDrive& drive) {
  PhysicalDriveMap selection(drive);
  Schema::Array* array = dynamic_cast<Schema::Array*>(ArrayAbove(drive.GetSelf()).Get());
  if (array != nullptr) {
    selection |= array->GetDataDriveMap();
    if (drive.HasAttribute("ATTR_NAME_RAID") &&
        !drive.HasAttributeValue("ATTR_NAME_RAID", "ATTR_VALUE_RAID_0")) {
      selection |= array->GetSpareDriveMap();
    }
  }
  return Blink(*this, FindControllingDevice(drive.GetSelf()), drive, selection);
}

Core::OperationReturn WriteDeviceBlink::Visit(Schema::PhysicalDrive& drive) {
  PhysicalDriveMap selection(drive);
  selection.Set(drive.GetDeviceNumber(), true);
  return Blink(*this, FindControllingDevice(drive.GetSelf()), drive, selection);
}

Core::OperationReturn WriteDeviceBlink::Visit(Schema::DriveCage& cage) {
  PhysicalDriveMap selection(cage);
  selection |= cage.GetDriveBayMap();
  return Blink(*this, FindControllingDevice(cage.GetSelf()), cage, selection);
}

// Joins the bay maps of the cages below the enclosure; an enclosure without cages gives an empty
// selection.
Core::OperationReturn WriteDeviceBlink::Visit(Schema::StorageEnclosure& enclosure) {
  PhysicalDriveMap selection(enclosure);
  Core::DeviceList cages =
      FindDescendants(enclosure.GetSelf(), Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_DRIVE_CAGE"));
  for (Core::DeviceList::iterator it = cages.Begin(); it != cages.End(); ++it) {
    if (Schema::DriveCage* cage = dynamic_cast<Schema::DriveCage*>(it->Get()))
      selection |= cage->GetDriveBayMap();
  }
  return Blink(*this, FindControllingDevice(enclosure.GetSelf()), enclosure, selection);
}

Common::shared_ptr<Core::Capability> WriteDeviceBlink::GetCapabilities(Common::shared_ptr<Core::Device>) {
  Common::shared_ptr<Core::Capability> root(new Core::Capability());
  Common::shared_ptr<Core::Capability> interval(new CapabilityClass(
      kIntervalArgument, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_TIME,
      Core::Capability::ATTR_VALUE_CARDINALITY_SINGLE, Core::Capability::ATTR_VALUE_ACTION_ABSOLUTE,
      Core::Capability::ATTR_VALUE_INSTANCE_RANGE_OPEN));
  Core::AttributePublisher::Publish(*interval,
                                    Core::Attribute(Core::Capability::ATTR_NAME_MINIMUM_VALUE, "0"));
  // This text has to stay equal to kMaximumInterval, the limit ReadBlinkInterval enforces.
  Core::AttributePublisher::Publish(*interval,
                                    Core::Attribute(Core::Capability::ATTR_NAME_MAXIMUM_VALUE, "86400"));
  interval->AddInstance("0", true, false);
  Core::CapabilityPublisher::Publish(*root, interval);
  Common::shared_ptr<Core::Capability> concatenate = ClosedArgument(kConcatenateArgument);
  concatenate->AddInstance("ATTR_VALUE_CONCATENATE_FALSE", true, false);
  concatenate->AddInstance("ATTR_VALUE_CONCATENATE_TRUE", false, false);
  Core::CapabilityPublisher::Publish(*root, concatenate);
  return root;
}

Common::shared_ptr<Core::Filter> WriteDeviceBlink::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new WriteDeviceBlinkFilter());
}

}  // namespace Operations
