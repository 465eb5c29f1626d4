/*
 * Sorts the drive numbers of a controller into data, spare and unassigned by means of bit maps,
 * then publishes those that belong to the visited device. DiscoverDrives first gathers the maps of
 * arrays without logical drives, adds those of the configured logical drives, and takes both away
 * from the present drives to find the unassigned ones. One loop over the numbers then builds the
 * drives. The logical drive maps and the library's handle list are kept in a reply memo, so visits
 * to a controller and its cages can share them.
 */
#include "discovery/PhysicalDriveDiscovery.h"

#include <memory>
#include <unordered_map>

#include "commands/CommandReport.h"
#include "commands/ControllerCommand.h"
#include "commands/ControllerDriveMaps.h"
#include "commands/ControllerTraits.h"
#include "core/DeviceLookup.h"
#include "discovery/ArrayDiscovery.h"
#include "discovery/DiscoveryText.h"
#include "discovery/LogicalDriveReplies.h"
#include "discovery/StorageEnclosureDiscovery.h"
#include "schema/Array.h"
#include "schema/ArrayController.h"
#include "schema/DriveCage.h"
#include "schema/PhysicalDrive.h"
#include "schema/StorageSystem.h"
#include "schema/TypeNames.h"
#include "selk/DeviceIterators.h"
#include "selk/ReplyMemo.h"

namespace {

// The library's drive handles by number; the first one listed for a number.
std::unordered_map<uint32_t, SELK_HANDLE> LibraryDrivesByNumber(PhysicalDriveIterator& drives) {
  std::unordered_map<uint32_t, SELK_HANDLE> byNumber;
  for (SelkHandleIterator::const_iterator it = drives.Begin(); it != drives.End(); ++it) {
    byNumber.emplace(drives.GetNumber(*it), *it);
  }
  return byNumber;
}

SELK_HANDLE FindLibraryDrive(const std::unordered_map<uint32_t, SELK_HANDLE>& drives,
                             uint32_t libraryNumber) {
  // A number the library doesn't list gives null, and the caller still publishes that drive, with
  // a null handle.
  const auto found = drives.find(libraryNumber);
  return found == drives.end() ? nullptr : found->second;
}

// The drive maps of a controller's configured logical drives. The controller
// and each of its drive cages read the same logical drives, each reply as
// large as the controller's drive count: while a pass lasts and the replies
// they came from stay kept and unchanged, they are read once per controller,
// not once per cage.
struct KeptLogicalDriveMaps : SelkCache::ReplyMemoEntry {
  explicit KeptLogicalDriveMaps(BMICDevice& bmic)
      : data(bmic), transient(bmic), spare(bmic), activeSpare(bmic) {}
  // The logical drive count and limit the maps were read under. DiscoverDrives ignores a kept
  // entry when either has changed.
  uint16_t count = 0;
  uint16_t maximum = 0;
  PhysicalDriveMap data;
  PhysicalDriveMap transient;
  PhysicalDriveMap spare;
  PhysicalDriveMap activeSpare;
};

// The address of this constant is the memo key and its value is not used, so each kind of entry
// needs a constant of its own.
const char kKeptLogicalDriveMapsTag = 0;

// The library's drive handles under a controller by number. The controller
// and each of its cages list every drive of the controller to find their
// own: while a pass lasts and the controller's kept replies (the present
// drives among them) stay unchanged, they are listed once per controller.
struct KeptLibraryDrives : SelkCache::ReplyMemoEntry {
  std::unordered_map<uint32_t, SELK_HANDLE> byNumber;
};

const char kKeptLibraryDrivesTag = 0;

// The result refers either to the memo's entry or to spare, so the caller must keep spare alive as
// long as it uses the map. Here spare is storage for the list and has nothing to do with spare
// drives.
const std::unordered_map<uint32_t, SELK_HANDLE>& LibraryDrivesOf(
    SELK_HANDLE controller, std::unordered_map<uint32_t, SELK_HANDLE>& spare) {
  SelkCache::ReplyMemo memo(controller);
  if (const KeptLibraryDrives* kept = memo.Find<KeptLibraryDrives>(&kKeptLibraryDrivesTag)) {
    return kept->byNumber;
  }
  SELK_HANDLE parent = controller;
  PhysicalDriveIterator list(&parent);
  spare = LibraryDrivesByNumber(list);
  // If the replies changed during the listing, the list serves this caller alone and is not kept.
  if (!memo.Unchanged()) {
    return spare;
  }
  auto made = std::make_unique<KeptLibraryDrives>();
  made->byNumber = std::move(spare);
  // The list was moved out of spare above, so the reference has to come from the stored entry.
  return memo.Store(&kKeptLibraryDrivesTag, std::move(made))->byNumber;
}

}  // namespace

namespace Operations {

SELK_HANDLE CommandHandle(BMICDevice& bmic) {
  // A transport that is null or not a concrete one makes the cast null, and the handle is then
  // null too.
  ConcreteBMICDevice* concrete = dynamic_cast<ConcreteBMICDevice*>(bmic.Transport());
  return concrete != nullptr ? concrete->GetHandle() : nullptr;
}

Core::OperationReturn DiscoverPhysicalDrive::Visit(Schema::ArrayController& controller) {
  return DiscoverDrives(controller, static_cast<ConcreteBMICDevice&>(controller));
}

Core::OperationReturn DiscoverPhysicalDrive::Visit(Schema::DriveCage& cage) {
  return DiscoverDrives(cage, static_cast<BMICForwardDevice&>(cage));
}

Core::OperationReturn DiscoverPhysicalDrive::Visit(Schema::StorageSystem& system) {
  return DiscoverDrives(system, static_cast<ConcreteBMICDevice&>(system));
}

Core::OperationReturn DiscoverPhysicalDrive::DiscoverDrives(Core::Device& device, BMICDevice& bmic) {
  Core::OperationReturn result;
  SenseControllerCommand<IdentifyControllerTrait> identifyCommand(0, 0);
  if (!PerformBmicCommandAndReport(identifyCommand, bmic, result)) {
    return result;
  }
  const _IDENTIFY_CONTROLLER& identify = *identifyCommand.Data();
  const bool indexMode = (identify.bMoreControllerFlags & kSasFeatures) != 0;
  const bool isCage = device.HasAttributeValue(Schema::ATTR_NAME_TYPE, Schema::ATTR_VALUE_TYPE_DRIVE_CAGE);
  // The meaning of scope depends on the device: for a cage it holds the numbers in that cage's
  // bays, at the controller level the numbers that lie in cages. The loop below reads it
  // accordingly.
  const PhysicalDriveMap scope = CagedDriveNumbers(device, bmic, identify);

  PhysicalDriveMap data(bmic);
  PhysicalDriveMap transient(bmic);
  PhysicalDriveMap spare(bmic);
  PhysicalDriveMap activeSpare(bmic);
  const Common::shared_ptr<Core::Device> controlling = FindControllingDevice(device.GetSelf());
  const Common::copy_ptr<_IDENTIFY_CONTROLLER> identifyBlock = identifyCommand.WholeBlock();
  PhysicalDriveMap present(bmic);
  present = PresentDriveMap(bmic, identifyBlock);
  // Arrays that configuration operations made and that hold no logical drive
  // yet: no logical drive configuration names their drives. One that lost a
  // drive goes at this read (KeepsPendingArray), and names none.
  Core::DeviceList arrays = FindArrays(controlling);
  for (Core::DeviceList::iterator it = arrays.Begin(); it != arrays.End(); ++it) {
    Schema::Array* array = dynamic_cast<Schema::Array*>(it->Get());
    // KeepsPendingArray can make an array go, so it is asked last, only for arrays that have no
    // logical drive and are not already removed.
    if (array == nullptr || array->GetLogicalDriveMap().Count() != 0 || array->IsRemoved() ||
        !KeepsPendingArray(*array, present)) {
      continue;
    }
    // These bits go into the local maps and never into the kept ones, which hold only what the
    // logical drive configurations say.
    data |= array->GetDataDriveMap();
    spare |= array->GetSpareDriveMap();
  }

  const uint16_t count = ConfiguredLogicalDriveCount(identify);
  const SELK_HANDLE commandHandle = CommandHandle(bmic);
  // Set up before the logical drives are read, so that Unchanged() below can cover those reads.
  SelkCache::ReplyMemo memo(commandHandle);
  const KeptLogicalDriveMaps* kept = memo.Find<KeptLogicalDriveMaps>(&kKeptLogicalDriveMapsTag);
  // An entry made under another count, limit or map size is ignored and the maps are read again.
  if (kept != nullptr && (kept->count != count || kept->maximum != bmic.GetMaxLogicalDrives() ||
                          kept->data.BitCount() != data.BitCount())) {
    kept = nullptr;
  }
  if (kept == nullptr) {
    auto made = std::make_unique<KeptLogicalDriveMaps>(bmic);
    made->count = count;
    made->maximum = bmic.GetMaxLogicalDrives();
    CollectLogicalDriveMaps(bmic, count, made->data, made->transient, made->spare, made->activeSpare, result);
    // Leaves before any drive is created, and before incomplete maps could be stored for later
    // visits.
    if (!result.IsSuccess()) {
      return result;
    }
    // Kept only when every reply it was made from is still the one kept.
    if (memo.Unchanged()) {
      kept = memo.Store(&kKeptLogicalDriveMapsTag, std::move(made));
    } else {
      data |= made->data;
      transient |= made->transient;
      spare |= made->spare;
      activeSpare |= made->activeSpare;
    }
  }
  if (kept != nullptr) {
    data |= kept->data;
    transient |= kept->transient;
    spare |= kept->spare;
    activeSpare |= kept->activeSpare;
  }

  // Unassigned means present, a disk, and neither data nor spare. With drives 0 to 4 present, 4
  // not a disk, 0 and 1 data and 2 a spare, only drive 3 remains.
  PhysicalDriveMap unassigned(present);
  DriveMap notTaken = NonDiskDriveMap(bmic, identifyBlock);
  notTaken.Invert();
  unassigned &= notTaken;
  notTaken = data;
  notTaken.Invert();
  unassigned &= notTaken;
  // Must run while notTaken still holds the inverse of data. It leaves in transient only drives
  // outside the data map: transient 1 and 5 with data 0 and 1 leaves 5. Such a drive may remain in
  // unassigned as well, but the loop below tests for data first.
  transient &= notTaken;
  notTaken = spare;
  notTaken.Invert();
  unassigned &= notTaken;

  ConcreteBMICDevice* controllerTransport = dynamic_cast<ConcreteBMICDevice*>(controlling.Get());
  const SELK_HANDLE controllerHandle =
      controllerTransport != nullptr ? controllerTransport->GetHandle() : nullptr;
  // Backing storage for the reference on the next line when the list can't be kept, so it must
  // live until the loop has ended.
  std::unordered_map<uint32_t, SELK_HANDLE> listed;
  const std::unordered_map<uint32_t, SELK_HANDLE>& libraryDrives = LibraryDrivesOf(controllerHandle, listed);

  const bool atControllerLevel =
      device.HasAttributeValue(Schema::ATTR_NAME_TYPE, Schema::ATTR_VALUE_TYPE_ARRAY_CONTROLLER) ||
      device.HasAttributeValue(Schema::ATTR_NAME_TYPE, Schema::ATTR_VALUE_TYPE_STORAGE_SYSTEM);
  for (size_t n = 0; n < data.BitCount(); ++n) {
    const bool isData = data.Test(n) || transient.Test(n);
    if (!isData && !spare.Test(n) && !unassigned.Test(n)) {
      continue;
    }
    // The two levels use opposite tests, so a drive is not published twice. Drive 5 in a cage bay
    // is in scope for both visits: the controller passes over it and the cage publishes it. A
    // device that is neither publishes nothing.
    const bool inScope = atControllerLevel ? !scope.Test(n) : (isCage && scope.Test(n));
    if (!inScope) {
      continue;
    }
    const uint16_t number = uint16_t(n);
    // The drive keeps the controller's number n, while the library may number it differently
    // depending on index mode. Only the handle lookup uses the converted number.
    const uint32_t libraryNumber = LibraryDriveNumber(number, indexMode);
    // 0 is data, 1 spare and 2 unassigned. Data wins, so a number in both the data and spare maps
    // is published as data and gets no active spare attribute.
    const uint32_t kind = isData ? 0 : (spare.Test(n) ? 1 : 2);
    Schema::PhysicalDrive* drive =
        new Schema::PhysicalDrive(FindLibraryDrive(libraryDrives, libraryNumber), number, kind);
    if (isData && transient.Test(n)) {
      drive->SetPrivateAttribute(Core::PrivateAttribute(
          "ATTR_NAME_TRANSIENT_DATA_DRIVE",
          Common::Any(static_cast<const char*>("ATTR_VALUE_TRANSIENT_DATA_DRIVE_TRUE"))));
    }
    // Every spare gets the attribute, true or false, so its absence marks a drive that is not
    // published as a spare.
    if (kind == 1) {
      Discovery::PublishText(
          *drive, "ATTR_NAME_IS_ACTIVE_SPARE",
          activeSpare.Test(n) ? "ATTR_VALUE_IS_ACTIVE_SPARE_TRUE" : "ATTR_VALUE_IS_ACTIVE_SPARE_FALSE");
    }
    Discovery::PublishChild(device, drive);
  }
  return result;
}

void DiscoverPhysicalDrive::CollectLogicalDriveMaps(BMICDevice& bmic, uint16_t count, DriveMap& data,
                                                    DriveMap& transient, DriveMap& spare,
                                                    DriveMap& activeSpare, Core::OperationReturn& result) {
  const uint16_t maximum = bmic.GetMaxLogicalDrives();
  uint16_t found = 0;
  // Logical drive numbers may have gaps, so the walk counts the configured ones it finds. With a
  // count of 2 and drives at 0 and 3, it reads 0 to 3 and stops before 4. The limit ends it if
  // fewer turn up than expected.
  for (uint32_t n = 0; result.IsSuccess() && n < maximum && found < count; ++n) {
    const std::shared_ptr<const LogicalDriveReplies> replies =
        ReadLogicalDriveReplies(bmic, uint16_t(n), result);
    // After a failed read the loop condition ends the walk. With a good result, the number is
    // merely passed over.
    if (replies == nullptr) {
      continue;
    }
    if (replies->config.Get()->wAssignedDrives == 0) {
      continue;
    }
    const Common::copy_ptr<_LOGICAL_DRIVE_CONFIG>& config = replies->config;
    data |= DataDriveMap(bmic, config);
    spare |= SpareDriveMap(bmic, config);
    activeSpare |= ActiveSpareDriveMap(bmic, replies->status);
    // The data drives of the original configuration, if there is one with drives assigned, count
    // as transient. DiscoverDrives later removes those that are also current data drives. A
    // failure here lands in result and stops the loop at its next test.
    const Common::copy_ptr<_LOGICAL_DRIVE_CONFIG> original =
        ReadOriginalConfiguration(bmic, uint16_t(n), *config.Get(), result);
    if (original.Get() != nullptr && original.Get()->wAssignedDrives != 0) {
      transient |= DataDriveMap(bmic, original);
    }
    // Only numbers with assigned drives get this far, so empty ones don't use up the count.
    ++found;
  }
}

Common::shared_ptr<Core::Filter> DiscoverPhysicalDrive::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new DiscoverPhysicalDriveFilter());
}

}  // namespace Operations

Core::FilterReturn DiscoverPhysicalDriveFilter::pApplyImpl(Common::shared_ptr<Core::Device> device) {
  Core::FilterReturn result;
  // A null device falls through as available, as does a device of any type other than array
  // controller.
  if (device.Get() != nullptr &&
      device->HasAttributeValue(Schema::ATTR_NAME_TYPE, Schema::ATTR_VALUE_TYPE_ARRAY_CONTROLLER) &&
      !device->HasAttributeValue("ATTR_NAME_LOCATION", "ATTR_VALUE_LOCATION_LOCAL")) {
    result.SetUnavailable(Core::FilterReturn::ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
  }
  return result;
}
