/*
 * Reads the logical drives of mirrored arrays, decides whether they can be split or joined, and
 * fills in the blocks that ask for it. The Check functions only ever mark a result unavailable, so
 * several can run one after another on the same result. CollectLogicalDriveNumbers fills the map
 * from which TakeFreeNumber draws, and PrepareSplit writes such a number into a block.
 * PrepareSplit and PrepareJoin edit a block the caller has already sensed and leave sending it to
 * the caller.
 */
#include "operations/transform/SplitMirrorSupport.h"

#include <algorithm>
#include <cstdlib>

#include "commands/ControllerDriveMaps.h"
#include "commands/DeviceListSort.h"
#include "core/DeviceLookup.h"
#include "schema/Array.h"
#include "schema/LogicalDriveConfiguration.h"

namespace SplitMirror {

Common::string Text(const Core::Device& device, const char* name) {
  return device.HasAttribute(name) ? device.GetValueString(name) : Common::string();
}

bool SameText(const Core::Device& a, const Core::Device& b, const char* name) {
  return a.HasAttribute(name) && b.HasAttribute(name) && a.GetValueString(name) == b.GetValueString(name);
}

// Takes the leading digits and ignores what follows, so "128 KB" would give 128. An absent
// attribute also gives 0, so callers for whom 0 is a real value test for the attribute first.
uint64_t Number(const Core::Device& device, const char* name) {
  if (!device.HasAttribute(name)) return 0;
  const Common::string text = device.GetValueString(name);
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text.CStr(), &end, 10);
  return end == text.CStr() ? 0 : uint64_t(value);
}

bool IsPlain(const Core::Device& logicalDrive) {
  return logicalDrive.HasAttributeValue("ATTR_NAME_RAID", "ATTR_VALUE_RAID_0");
}

bool IsMirrored(const Core::Device& logicalDrive) {
  return logicalDrive.HasAttributeValue("ATTR_NAME_RAID", "ATTR_VALUE_RAID_1") ||
         logicalDrive.HasAttributeValue("ATTR_NAME_RAID", "ATTR_VALUE_RAID_10");
}

bool NWayMirroring(const Common::shared_ptr<Core::Device>& controller) {
  return controller.Get() != nullptr &&
         controller->HasPrivateAttributeValue("ATTR_NAME_NWAY_MIRRORING_SUPPORTED",
                                              "ATTR_VALUE_NWAY_MIRRORING_SUPPORTED_TRUE");
}

Core::DeviceList ByDataOffset(const Common::shared_ptr<Core::Device>& array) {
  Core::DeviceList drives = FindLogicalDrives(array);
  DeviceAttributeOrder order;
  order.attributeName = "ATTR_NAME_DATA_OFFSET";
  SortDeviceList(drives.Begin(), drives.End(), order);
  return drives;
}

// One direction is not enough: when b's other signature names a third drive, a and b are no pair
// even though a names b.
bool SignaturesCross(const Core::Device& a, const Core::Device& b) {
  return Text(a, "ATTR_NAME_SIGNATURE_OTHER") == Text(b, "ATTR_NAME_SIGNATURE") &&
         Text(b, "ATTR_NAME_SIGNATURE_OTHER") == Text(a, "ATTR_NAME_SIGNATURE");
}

void CollectLogicalDriveNumbers(const Common::shared_ptr<Core::Device>& device, DriveMap& numbers) {
  const Core::DeviceList drives = FindLogicalDrives(device);
  for (Core::DeviceList::const_iterator it = drives.Begin(); it != drives.End(); ++it) {
    if ((*it)->HasAttribute("ATTR_NAME_DRIVE_NUMBER")) {
      numbers.Set(size_t(uint16_t(Number(**it, "ATTR_NAME_DRIVE_NUMBER"))), true);
    }
  }
}

// Marking the number at once makes repeated calls on one map give different numbers: with 0, 1 and
// 3 set and room left, two calls give 2 and then 4. A result equal to the bound means nothing was
// free and must not be used as a number.
uint16_t TakeFreeNumber(DriveMap& numbers, size_t limit) {
  // The map may hold more places than the controller has numbers.
  const size_t size = std::min(numbers.BitCount(), limit);
  for (size_t n = 0; n < size; ++n) {
    if (!numbers.Test(n)) {
      numbers.Set(n, true);
      return uint16_t(n);
    }
  }
  return uint16_t(size);
}

// The fields are changed before the drive map is stored, so after a false return the block is
// already altered and must not be sent.
bool PrepareJoin(BMICDevice& controller, Common::copy_ptr<_LOGICAL_DRIVE_CONFIG>& block,
                 const DriveMap& drives, bool triple, uint16_t partner, uint8_t breakUp) {
  _LOGICAL_DRIVE_CONFIG& config = *block.Get();
  const uint16_t count = uint16_t(drives.Count());
  config.wOtherVolumeDriveNumber = partner;
  if (triple) {
    config.wFaultToleranceMode = kTripleMirror;
    // Two of three copies are redundancy: 6 joined drives give 6 * 2 / 3 = 4, which leaves 2 for
    // data.
    config.wDrivesConsumedForFaultTolerance = uint16_t(count * 2u / 3u);
  } else {
    config.wFaultToleranceMode = kMirror;
  }
  config.wAssignedDrives = count;
  config.bBreakUpFlags = breakUp;
  config.dwOtherVolumeSignature = 0;
  return DataDriveMap(controller, drives).Store(block);
}

bool PrepareSplit(BMICDevice& controller, Common::copy_ptr<_LOGICAL_DRIVE_CONFIG>& block,
                  const DriveMap& kept, uint16_t newNumber) {
  _LOGICAL_DRIVE_CONFIG& config = *block.Get();
  config.wOtherVolumeDriveNumber = newNumber;
  // Reads the sensed mode before replacing it, so this may run only once per block: mode 6 becomes
  // 2, and a second pass would turn that into 0.
  config.wFaultToleranceMode = config.wFaultToleranceMode == kTripleMirror ? kMirror : kPlain;
  config.wAssignedDrives = uint16_t(kept.Count());
  // An empty map is stored over the sensed one so that the block does not keep the spares it had.
  SpareDriveMap noSpares(controller);
  noSpares.ClearAll();
  if (!DataDriveMap(controller, kept).Store(block) || !noSpares.Store(block)) return false;
  config.bBreakUpFlags = kSplit;
  config.dwOtherVolumeSignature = MakeConfigurationSignature();
  return true;
}

void CheckSplittableLogicalDrives(const Common::shared_ptr<Core::Device>& device,
                                  Core::FilterReturn& result) {
  typedef Common::shared_ptr<Core::Device> DevicePtr;
  const DevicePtr controller = FindControllingDevice(device);
  BMICDevice* bmic = dynamic_cast<BMICDevice*>(controller.Get());
  const Core::DeviceList drives = FindLogicalDrives(device);
  const uint64_t maximum = bmic != nullptr ? bmic->GetMaxLogicalDrives() : 0;
  // A controller that does not report its count is taken to hold one more than the maximum, which
  // makes the test below refuse. With a maximum of 64 and 62 in use, an array of 2 logical drives
  // passes (64) and one of 3 does not (65).
  const uint64_t count =
      controller.Get() != nullptr && controller->HasAttribute("ATTR_NAME_LOGICAL_DRIVE_COUNT")
          ? Number(*controller, "ATTR_NAME_LOGICAL_DRIVE_COUNT")
          : maximum + 1;
  if (count + drives.Size() > maximum) {
    result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_MAX_LOGICAL_DRIVE_COUNT_REACHED");
  }
  // Comes after the room test, so an array without logical drives reports this reason even on a
  // full controller.
  if (drives.Size() == 0) result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_NOT_SAVED");
  if (!result.IsAvailable()) return;
  bool twoWay = false;
  bool threeWay = false;
  for (Core::DeviceList::const_iterator it = drives.Begin(); it != drives.End(); ++it) {
    const Core::Device& drive = **it;
    if (!drive.HasAttributeValue("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_STATUS_NOT_OK");
      return;
    }
    if (!drive.HasAttribute("ATTR_NAME_RAID")) continue;
    const bool pair = IsMirrored(drive);
    const bool triple = drive.HasAttributeValue("ATTR_NAME_RAID", "ATTR_VALUE_RAID_1TMZ") ||
                        drive.HasAttributeValue("ATTR_NAME_RAID", "ATTR_VALUE_RAID_10TMZ");
    if (!pair && !triple) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_NOT_RAID_1_OR_RAID_10");
      return;
    }
    twoWay = twoWay || pair;
    threeWay = threeWay || triple;
    // The flags carry over from drive to drive, so one two-way and one three-way mirror anywhere
    // in the array are enough to refuse it.
    if (twoWay && threeWay) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_MIXED_RAID_LEVELS");
      return;
    }
  }
}

void CheckArrayStatus(const Core::Device& array, Core::FilterReturn& result) {
  const Common::string status = Text(array, "ATTR_NAME_STATUS");
  if (!array.HasAttribute("ATTR_NAME_STATUS") ||
      (status != "ATTR_VALUE_STATUS_OK" && status != "ATTR_VALUE_STATUS_SPARE_DRIVE_SIZE_TOO_SMALL")) {
    result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_STATUS_NOT_OK");
  }
  // This status has already failed the test above; coming second lets the more precise reason
  // replace the general one.
  if (status == "ATTR_VALUE_STATUS_HAS_INITIALIZING_LOGICAL_DRIVE") {
    result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_INITIALIZING_LOGICAL_DRIVE");
  }
}

void CheckJoinableLogicalDrives(const Common::shared_ptr<Core::Device>& device, Core::FilterReturn& result) {
  Schema::Array* array = dynamic_cast<Schema::Array*>(device.Get());
  if (array == nullptr || array->GetLogicalDriveMap().Count() == 0) {
    result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_NOT_SAVED");
    return;
  }
  const bool nWay = NWayMirroring(FindControllingDevice(device));
  const Core::DeviceList drives = FindLogicalDrives(device);
  for (Core::DeviceList::const_iterator it = drives.Begin(); it != drives.End(); ++it) {
    if (!(*it)->HasAttributeValue("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_STATUS_NOT_OK");
      return;
    }
    // With n-way mirroring a two-way mirror can take part in a join that makes a triple one, so
    // RAID 1 and 1+0 pass as well. Three-way mirrors are refused either way.
    if (!IsPlain(**it) && !(nWay && IsMirrored(**it))) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_NOT_RAID_0");
      return;
    }
  }
}

Common::shared_ptr<Core::Device> NumberedLogicalDrive(const Common::shared_ptr<Core::Device>& device,
                                                      uint16_t number) {
  const Core::DeviceList drives = FindLogicalDrives(device);
  for (Core::DeviceList::const_iterator it = drives.Begin(); it != drives.End(); ++it) {
    // The attribute is tested first because Number reads a missing one as 0, which would match a
    // search for drive 0.
    if ((*it)->HasAttribute("ATTR_NAME_DRIVE_NUMBER") && Number(**it, "ATTR_NAME_DRIVE_NUMBER") == number)
      return *it;
  }
  return Common::shared_ptr<Core::Device>();
}

// The drive count separates a single mirror set from a striped one: mode 2 over 2 drives is RAID 1
// and over 4 is RAID 1+0, while mode 6 has its limit at 3 drives. The block must therefore already
// hold its new mode and count.
Common::string MirrorLevelName(const _LOGICAL_DRIVE_CONFIG& block) {
  switch (block.wFaultToleranceMode) {
    case kPlain:
      return "ATTR_VALUE_RAID_0";
    case kMirror:
      return block.wAssignedDrives == 2 ? "ATTR_VALUE_RAID_1" : "ATTR_VALUE_RAID_10";
    case kTripleMirror:
      return block.wAssignedDrives == 3 ? "ATTR_VALUE_RAID_1TMZ" : "ATTR_VALUE_RAID_10TMZ";
    default:
      return RaidLevelName(uint8_t(block.wFaultToleranceMode), block.bDataDistributionMode,
                           block.wDrivesConsumedForFaultTolerance);
  }
}

void RecordPlanned(const Common::shared_ptr<Core::Device>& logicalDrive, const _LOGICAL_DRIVE_CONFIG& block) {
  const Core::Device* drive = logicalDrive.Get();
  // A null drive is still recorded, with an empty level and a strip size of 0 as its state in the
  // tree.
  Operations::RecordPlannedChange(
      logicalDrive, drive != nullptr ? Text(*drive, "ATTR_NAME_RAID") : Common::string(),
      MirrorLevelName(block),
      drive != nullptr ? uint16_t(Number(*drive, "ATTR_NAME_STRIPE_SIZE")) : uint16_t(0),
      block.wDistribution, false);
}

void Offer(Core::Capability& parent, const Common::string& value, bool isDefault) {
  Core::CapabilityPublisher::Publish(
      parent, Common::shared_ptr<Core::Capability>(new CapabilityInstance(value, isDefault, false)));
}

}  // namespace SplitMirror
