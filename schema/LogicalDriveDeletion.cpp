/*
 * Takes logical drives off an array controller and leaves their boot and partition signatures
 * unrecognisable. DeleteLogicalDrives drives the work: it collects and orders the drives,
 * dissolves SSD caching pairs, then for each drive defaces the blocks, releases the volume and
 * deletes the configuration. The order matters, because the block commands go through the logical
 * drive and need its configuration to be still there. Above a caching array it calls itself, first
 * for that array and then for each data array, with nested set so that pairing work is not done
 * twice. The small block helpers share a BlockTarget, and the state that links the steps is the
 * OperationReturn, whose first failure ends the loops. Stamping a new drive's disk signature uses
 * the same read, test and write path.
 */
#include "schema/LogicalDriveDeletion.h"

#include <cstring>

#include "commands/CommandTypes.h"
#include "commands/HeaderBlockWipe.h"
#include "common/Convert.h"
#include "common/Map.h"
#include "core/DeviceFinder.h"
#include "core/DeviceLookup.h"
#include "schema/BusRescanSwitch.h"
#include "schema/LogicalDriveConfiguration.h"
#include "schema/TypeNames.h"
#include "selk/CallCache.h"

namespace {

const char kStatus[] = "ATTR_NAME_STATUS";
const char kDriveNumber[] = "ATTR_NAME_DRIVE_NUMBER";
const char kDataOffset[] = "ATTR_NAME_DATA_OFFSET";
const char kUseableBlocks[] = "ATTR_NAME_USEABLE_BLOCKS";
const char kCachingAssociation[] = "ATTR_NAME_CACHING_ASSOCIATION";
const char kPrimaryLun[] = "ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN";
const char kCacheLun[] = "ATTR_VALUE_CACHING_ASSOCIATION_CACHE_LUN";
const char kArrayType[] = "ATTR_NAME_ARRAY_TYPE";
const char kCacheArray[] = "ATTR_VALUE_ARRAY_TYPE_CACHE";
const char kGptSignature[] = "EFI PART";
const char kDefacedGpt[] = "DEADDEAD";  // written with its terminating zero
constexpr uint32_t kReleaseVolumeInfo = 0x6002;

// Holds the device by reference, so a target must not outlive the drive or device it was made
// from; the functions here keep it as a local.
struct BlockTarget {
  BMICDevice& device;
  uint16_t driveNumber;
  uint32_t extraParameter;
};

// 0 when the drive's controlling device is a storage system, else 1.
uint32_t ExtraParameterOf(Schema::LogicalDrive& drive) {
  Common::shared_ptr<Core::Device> controlling = FindControllingDevice(drive.GetParent());
  return controlling.Get() != nullptr && controlling->HasAttributeValue(
                                             Schema::ATTR_NAME_TYPE, Schema::ATTR_VALUE_TYPE_STORAGE_SYSTEM)
             ? 0
             : 1;
}

BlockTarget TargetOf(Schema::LogicalDrive& drive) {
  return BlockTarget{drive, drive.GetDriveNumber(), ExtraParameterOf(drive)};
}

// On failure data is left as it was, which may be uninitialised. Callers therefore test the answer
// first and look at the bytes only after it, in the same short-circuit condition or after an early
// return.
bool ReadBlock(const BlockTarget& target, uint32_t block, LogicalDriveBlock& data) {
  SenseLogicalDriveCommand<ReadLogicalDriveTrait> read(target.driveNumber, block, target.extraParameter);
  read.SetRetryLimit(0);
  if (!read.Perform(target.device)) {
    return false;
  }
  data = *read.Data();
  return true;
}

void WriteBlock(const BlockTarget& target, uint32_t block, const LogicalDriveBlock& data) {
  SetLogicalDriveCommand<WriteLogicalDriveTrait> write(target.driveNumber, data, block,
                                                       target.extraParameter);
  write.Perform(target.device);
}

// Defaces the GPT header in the block when it carries one; answers the
// header's alternate-header block number through `alternate`.
bool DefaceGptHeader(const BlockTarget& target, uint32_t block, uint64_t* alternate) {
  LogicalDriveBlock data;
  if (!ReadBlock(target, block, data) || std::memcmp(data.bytes, kGptSignature, 8) != 0) {
    return false;
  }
  // The alternate block number is taken from the header before the signature is overwritten. When
  // the block has no GPT signature, alternate is not written, so the caller's preset value stands.
  if (alternate != nullptr) {
    uint64_t value = 0;
    // The number is stored least significant byte first in bytes 32 to 39, so the loop starts at
    // byte 39. Bytes FF 0F followed by six zeros give 0x0FFF, block 4095.
    for (int i = 7; i >= 0; --i) {
      value = (value << 8) | data.bytes[32 + i];
    }
    *alternate = value;
  }
  // Nine bytes cover the eight of the signature and the first byte of the revision field behind
  // it. The rest of the block goes back as it was read.
  std::memcpy(data.bytes, kDefacedGpt, 9);
  WriteBlock(target, block, data);
  return true;
}

// The list can hold the device itself when that is the caching array; DeleteLogicalDrives compares
// unique IDs to tell this case apart. A null device gives an empty list.
Core::DeviceList FindCachingArrays(const Common::shared_ptr<Core::Device>& device) {
  Core::DeviceList found;
  if (device.Get() == nullptr) {
    return found;
  }
  Core::DeviceFinder finder(device);
  finder.AddAttribute(Core::Attribute(Schema::ATTR_NAME_TYPE, Schema::ATTR_VALUE_TYPE_ARRAY));
  finder.AddAttribute(Core::Attribute(kArrayType, kCacheArray));
  finder.Find(found, Core::DeviceFinder::DIRECTION_DOWN);
  return found;
}

// A null device comes back as null, so a failed lookup can be passed straight into the next one.
Common::shared_ptr<Core::Device> FindFirstBelow(const Common::shared_ptr<Core::Device>& device,
                                                const Core::Attribute& wanted) {
  if (device.Get() == nullptr) {
    return device;
  }
  Core::DeviceFinder finder(device);
  finder.AddAttribute(wanted);
  return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
}

Core::DeviceList ByDataOffsetHighestFirst(Core::DeviceList drives) {
  Common::Sort(drives.Begin(), drives.End(), DeviceAttributeLess(kDataOffset, 1));
  return drives;
}

bool Contains(const Common::list<Common::string>& texts, const Common::string& text) {
  return Common::Find(texts.Begin(), texts.End(), text) != texts.End();
}

// Puts a data array's primary LUNs first, in the order of their cache LUNs
// (the caching array's drives by data offset, highest first, which must all
// belong to this array's primary LUNs). False when they do not.
bool OrderByCacheLuns(const Common::shared_ptr<Core::Device>& array, Core::DeviceList& drives) {
  Core::DeviceList primaries;
  Core::DeviceList others;
  Common::list<Common::string> primaryNumbers;
  Common::map<Common::string, Common::shared_ptr<Core::Device>> byNumber;
  for (Core::DeviceList::iterator it = drives.Begin(); it != drives.End(); ++it) {
    if ((*it)->HasAttributeValue(kCachingAssociation, kPrimaryLun)) {
      primaries.PushBack(*it);
      const Common::string number = (*it)->GetValueString(kDriveNumber);
      primaryNumbers.PushBack(number);
      byNumber[number] = *it;
    } else {
      others.PushBack(*it);
    }
  }
  // With no cached drive, or no caching array below, there is no pairing to respect and the data
  // offset order stays.
  if (primaries.IsEmpty()) {
    return true;
  }
  Core::DeviceList cachingArrays = FindCachingArrays(FindControllingDevice(array));
  if (cachingArrays.IsEmpty()) {
    return true;
  }
  const Core::DeviceList cacheLuns = ByDataOffsetHighestFirst(FindLogicalDrives(*cachingArrays.Begin()));
  const size_t wanted = primaryNumbers.Size();
  Common::list<Common::string> matched;
  for (Core::DeviceList::const_iterator it = cacheLuns.Begin();
       it != cacheLuns.End() && matched.Size() < wanted; ++it) {
    // Walks the cache LUNs from the highest data offset down until as many are matched as there
    // are primary LUNs. With primaries 1 and 2, cache LUNs naming 2, 1, 7 give the order 2, 1, and
    // the third is not looked at. Naming 2, 7, 1 answers false at 7, with drives still unchanged.
    const Common::string primary = (*it)->GetValueString("ATTR_NAME_PRIMARY_LUN");
    if (!Contains(primaryNumbers, primary)) {
      return false;
    }
    matched.PushBack(primary);
  }
  Core::DeviceList ordered;
  for (Common::list<Common::string>::iterator it = matched.Begin(); it != matched.End(); ++it) {
    ordered.PushBack(byNumber[*it]);
  }
  for (Core::DeviceList::iterator it = others.Begin(); it != others.End(); ++it) {
    ordered.PushBack(*it);
  }
  drives = ordered;
  return true;
}

// Dissolves the caching pairs of the drives before any is deleted. A safe
// destroy that fails is reported and stops the deletion.
void DissolveCachingPairs(const Common::shared_ptr<Core::Device>& device, const Core::DeviceList& drives,
                          bool forced, Core::OperationReturn& result) {
  // The search starts at the controller and not at the device, because a cache LUN lies in the
  // caching array, outside the data array being deleted.
  const Common::shared_ptr<Core::Device> controller =
      FindFirstBelow(FindControllingDevice(device),
                     Core::Attribute(Schema::ATTR_NAME_TYPE, Schema::ATTR_VALUE_TYPE_ARRAY_CONTROLLER));
  for (Core::DeviceList::const_iterator it = drives.Begin(); it != drives.End() && result.IsSuccess(); ++it) {
    Schema::LogicalDrive* drive = dynamic_cast<Schema::LogicalDrive*>(it->Get());
    if (drive == nullptr || drive->HasAttributeValue(kStatus, "ATTR_VALUE_STATUS_NOT_CONFIGURED")) {
      continue;
    }
    Core::OperationReturn outcome;
    // The return value tells whether the drive is a primary LUN, not whether the command worked;
    // success is in outcome. A drive with no caching association gives false and a successful
    // outcome.
    const bool primary = drive->DestroySSDCache(forced, outcome);
    // When forced, a failed destroy is passed over and the loop goes on. Otherwise the failure
    // goes into result, which also keeps the caller's deletion loop from starting; pairs handled
    // earlier in this loop stay dissolved.
    if (!forced && !outcome.IsSuccess()) {
      result = outcome;
      break;
    }
    // A cache LUN in the list needs nothing more here, as the caller's loop deletes its
    // configuration. For a primary LUN the partner is usually not in the list, so it is deleted
    // below.
    if (!primary) {
      continue;
    }
    Common::shared_ptr<Core::Device> cacheLun = FindFirstBelow(
        controller, Core::Attribute(kDriveNumber, drive->GetValueString("ATTR_NAME_CACHE_LUN")));
    Schema::LogicalDrive* cacheDrive = dynamic_cast<Schema::LogicalDrive*>(cacheLun.Get());
    if (cacheDrive != nullptr) {
      DeleteLogicalDriveConfiguration(*cacheDrive);
    }
  }
}

// The answer of the call is not looked at, so the configuration is deleted whether or not the
// volume was released.
void ReleaseVolume(Schema::LogicalDrive& drive) {
  uint8_t value[2] = {0, 0};
  uint32_t length = sizeof(value);
  CacheSetObjectInfo(drive.ConcreteSCSIDevice::GetHandle(), kReleaseVolumeInfo, 0, value, &length);
}

}  // namespace

namespace Schema {

// The command names the cache LUN from either side of the pair: a primary LUN supplies its
// partner's number, a cache LUN its own. For a drive in no pair nothing is sent.
bool LogicalDrive::DestroySSDCache(bool forced, Core::OperationReturn& outcome) {
  outcome = Core::OperationReturn();
  const uint32_t destroyType = forced ? 2 : 3;
  uint16_t lun = 0;
  bool primary = false;
  if (HasAttributeValue(kCachingAssociation, kPrimaryLun)) {
    Common::StringToUInt16(lun, GetValueString("ATTR_NAME_CACHE_LUN"));
    primary = true;
  } else if (HasAttributeValue(kCachingAssociation, kCacheLun)) {
    lun = GetDriveNumber();
  } else {
    return false;
  }
  LogicalDriveBlock zero;
  std::memset(zero.bytes, 0, sizeof(zero.bytes));
  SetSSDCacheDestroy destroy(zero, lun, destroyType);
  PerformBmicCommandAndReport(destroy, *this, outcome);
  return primary;
}

bool LogicalDrive::DestroySSDCache(bool forced) {
  Core::OperationReturn outcome;
  return DestroySSDCache(forced, outcome);
}

// Works by exclusion: a status that is neither listed here nor an erase status counts as
// accessible. A new status that puts the data out of reach has to be added, or the deletion will
// try to read and write the drive's blocks.
bool LogicalDrive::IsDataAccessible() const {
  const char* const inaccessible[] = {
      "ATTR_VALUE_STATUS_FAILED",
      "ATTR_VALUE_STATUS_NOT_CONFIGURED",
      "ATTR_VALUE_STATUS_WRONG_DRIVE_REPLACED",
      "ATTR_VALUE_STATUS_NOT_YET_AVAILABLE",
      "ATTR_VALUE_STATUS_DRIVE_IMPROPERLY_CONNECTED",
      "ATTR_VALUE_STATUS_EJECTED",
      "ATTR_VALUE_STATUS_RPI_IN_PROGRESS",
  };
  const Common::string status = GetValueString(kStatus);
  if (IsDriveEraseStatus(status)) return false;
  for (const char* text : inaccessible) {
    if (status == text) {
      return false;
    }
  }
  return true;
}

}  // namespace Schema

Core::OperationReturn DeleteLogicalDriveConfiguration(Schema::LogicalDrive& drive) {
  Core::OperationReturn result;
  const uint16_t number = drive.GetDriveNumber();
  SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> sense(number, 0, 0);
  if (PerformBmicCommandAndReport(sense, drive, result)) {
    // Changing a copy of the sensed configuration sends the other members back as the controller
    // reported them. If the sense fails, nothing is written.
    _LOGICAL_DRIVE_CONFIG config = *sense.Data();
    config.wAssignedDrives = 0;
    SetLogicalDriveCommand<SetLogicalDriveConfigurationTrait> set(number, config, 0, 0);
    PerformBmicCommandAndReport(set, drive, result);
  }
  return result;
}

void WipeBootRecordSignature(Schema::LogicalDrive& drive) {
  const BlockTarget target = TargetOf(drive);
  LogicalDriveBlock data;
  // After one wipe the test no longer matches, so a second call sends only the read.
  if (!ReadBlock(target, 0, data) || data.bytes[510] != 0x55 || data.bytes[511] != 0xAA) {
    return;
  }
  data.bytes[510] = 0xDE;
  data.bytes[511] = 0xAD;
  WriteBlock(target, 0, data);
}

void WipeGptHeaders(Schema::LogicalDrive& drive) {
  const BlockTarget target = TargetOf(drive);
  uint64_t size = 0;
  Common::StringToUInt64(size, drive.GetValueString(kUseableBlocks));
  // The second limit protects the cast to 32 bits below: block 0x100000001 would turn into block
  // 1. With a size of 0 no block passes, so the wrapped value of size - 1 is never used.
  auto addressable = [size](uint64_t block) { return block < size && block <= 0xFFFFFFFFull; };
  // The alternate header lies in the last block unless the primary says where.
  uint64_t alternate = size - 1;
  // The primary header has to come first, since it may replace the preset alternate. On a drive of
  // 1000 blocks the preset is 999. Should the header name block 1 itself, the second call finds
  // the signature already gone and writes nothing.
  if (addressable(1)) {
    DefaceGptHeader(target, 1, &alternate);
  }
  if (size != 0 && addressable(alternate)) {
    DefaceGptHeader(target, static_cast<uint32_t>(alternate), nullptr);
  }
}

void StampBootRecordDiskSignature(BMICDevice& device, uint16_t driveNumber, bool storageSystem,
                                  const Common::copy_ptr<_LOGICAL_DRIVE_CONFIG>& block) {
  const BlockTarget target{device, driveNumber, storageSystem ? 0u : 1u};
  LogicalDriveBlock data;
  if (!ReadBlock(target, 0, data)) {
    return;
  }
  // One non-zero byte is enough to keep the existing disk signature. With four zeros, a
  // configuration signature of 0xA1B2C3D4 is stored as A1 B2 C3 D4.
  if (data.bytes[440] != 0 || data.bytes[441] != 0 || data.bytes[442] != 0 || data.bytes[443] != 0) {
    return;
  }
  const uint32_t signature = block.Get()->dwSignature;
  data.bytes[440] = static_cast<uint8_t>(signature >> 24);
  data.bytes[441] = static_cast<uint8_t>(signature >> 16);
  data.bytes[442] = static_cast<uint8_t>(signature >> 8);
  data.bytes[443] = static_cast<uint8_t>(signature);
  WriteBlock(target, 0, data);
}

bool LogicalDrivesDeletable(const Common::shared_ptr<Core::Device>& device) {
  // These conditions mirror the branch of DeleteLogicalDrives that calls OrderByCacheLuns and must
  // change together with it. At or above a caching array that check is not made, hence true.
  if (device.Get() == nullptr || !FindCachingArrays(device).IsEmpty() ||
      !device->HasAttributeValue(Schema::ATTR_NAME_TYPE, Schema::ATTR_VALUE_TYPE_ARRAY)) {
    return true;
  }
  Core::DeviceList drives = ByDataOffsetHighestFirst(FindLogicalDrives(device));
  // Only the answer counts; the reordered list is a local copy and is dropped.
  return OrderByCacheLuns(device, drives);
}

Core::OperationReturn DeleteLogicalDrives(Common::shared_ptr<Core::Device> device, bool forced, bool nested) {
  Core::OperationReturn result;
  if (device.Get() == nullptr) {
    return result;
  }
  Core::DeviceList drives = ByDataOffsetHighestFirst(FindLogicalDrives(device));
  const Core::DeviceList cachingArrays = FindCachingArrays(device);
  bool proceed = true;

  if (!cachingArrays.IsEmpty()) {
    const Common::shared_ptr<Core::Device> cachingArray = *cachingArrays.Begin();
    // Equal IDs mean that the device is the caching array itself; it then falls through to the
    // deletion of its own drives.
    if (device->GetValueString(Core::Device::ATTR_NAME_UNIQUE_ID) !=
        cachingArray->GetValueString(Core::Device::ATTR_NAME_UNIQUE_ID)) {
      // Above the caching array: the cache LUNs first, then each data array.
      result = DeleteLogicalDrives(cachingArray, forced, false);
      Core::DeviceList children;
      for (Core::DeviceList::iterator it = device->ChildrenBegin(); it != device->ChildrenEnd(); ++it) {
        children.PushBack(*it);
      }
      for (Core::DeviceList::iterator it = children.Begin(); it != children.End() && result.IsSuccess();
           ++it) {
        // The call for the caching array has already dealt with the pairs, so nested skips both
        // the cache LUN order check and the dissolving.
        if ((*it)->HasAttributeValue(Schema::ATTR_NAME_TYPE, Schema::ATTR_VALUE_TYPE_ARRAY) &&
            !(*it)->HasAttributeValue(kArrayType, kCacheArray)) {
          result = DeleteLogicalDrives(*it, forced, true);
        }
      }
      // The drives list also holds the drives below the arrays just handled, so this level must
      // not go over them again. The rescan was left to the nested calls as well.
      proceed = false;
    }
  } else if (device->HasAttributeValue(Schema::ATTR_NAME_TYPE, Schema::ATTR_VALUE_TYPE_ARRAY) && !nested) {
    if (!OrderByCacheLuns(device, drives)) {
      result = Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
      proceed = false;
    }
  }
  if (!proceed) {
    return result;
  }

  if (!nested) {
    DissolveCachingPairs(device, drives, forced, result);
  }
  for (Core::DeviceList::iterator it = drives.Begin(); it != drives.End() && result.IsSuccess(); ++it) {
    Schema::LogicalDrive* drive = dynamic_cast<Schema::LogicalDrive*>(it->Get());
    if (drive == nullptr) {
      continue;
    }
    // A cache LUN gets no wipe and no volume release, only the deletion of its configuration.
    if (!drive->HasAttributeValue(kCachingAssociation, kCacheLun)) {
      if (drive->IsDataAccessible()) {
        WipeBootRecordSignature(*drive);
        // A missing size is passed on as no value and not as 0, which keeps an unknown size apart
        // from an empty drive.
        const std::optional<uint64_t> size =
            drive->HasAttribute(kUseableBlocks)
                ? ParseBlockCount(drive->GetValueString(kUseableBlocks).CStr())
                : std::nullopt;
        WipeHBlkMarkers(*drive, drive->GetDriveNumber(), ExtraParameterOf(*drive), size);
        WipeGptHeaders(*drive);
      }
      ReleaseVolume(*drive);
    }
    // The loop runs only while result is a success, so this assignment cannot hide an earlier
    // failure.
    result = DeleteLogicalDriveConfiguration(*drive);
  }
  // Reached after a failure too, since drives before the failing one may already be gone. The
  // rescan does not change the result.
  if (Schema::IsBusRescanEnabled()) {
    const Common::shared_ptr<Core::Device> controlling = FindControllingDevice(device);
    ConcreteSCSIDevice* transport = dynamic_cast<ConcreteSCSIDevice*>(controlling.Get());
    if (transport != nullptr) {
      transport->Rescan();
    }
  }
  return result;
}
