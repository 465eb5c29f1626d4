/*
 * Turns a controller's logical-drive configuration into Array children of the device. BuildArrays
 * reads the identification, walks the logical-drive numbers and folds each drive's maps into a
 * local list through MergeArrayInfo, then adds the arrays that exist only in the tree and attaches
 * the host volumes. Publishing comes last, so a failed command returns before any Array is
 * created. The order counts elsewhere too: tree-only arrays are merged after the configured ones,
 * which therefore win, and transient drives are cleaned only once all data drives are known.
 * DiscoverArrayFilter decides which devices qualify.
 */
#include "discovery/ArrayDiscovery.h"

#include "commands/CommandReport.h"
#include "commands/ControllerCommand.h"
#include "commands/ControllerDriveMaps.h"
#include "commands/ControllerTraits.h"
#include "common/Map.h"
#include "common/TraceLog.h"
#include "core/DeviceFinder.h"
#include "core/DeviceLookup.h"
#include "core/ReenumerationContext.h"
#include "discovery/DiscoveryText.h"
#include "discovery/LogicalDriveReplies.h"
#include "schema/ArrayController.h"
#include "schema/LogicalDriveConfiguration.h"
#include "schema/NamedFilters.h"
#include "schema/StorageSystem.h"
#include "schema/TypeNames.h"
#include "selk/HandleIterators.h"

namespace {

constexpr char kRapidParityInit[] = "ATTR_NAME_RAPID_PARITY_INITIALIZATION_SUPPORTED";
constexpr char kRapidParityInitTrue[] = "ATTR_VALUE_RAPID_PARITY_INITIALIZATION_SUPPORTED_TRUE";
constexpr char kIOBypassSupported[] = "ATTR_NAME_IO_BYPASS_SUPPORTED";
constexpr char kIOBypassSupportedTrue[] = "ATTR_VALUE_IO_BYPASS_SUPPORTED_TRUE";

// A logical drive under rapid parity initialisation on a controller that
// cannot finish it: deconfigured, but only when the controller's information
// was read and says so. A missing attribute means the read has not run or
// failed, and a volume must never be lost to that.
enum class ParityInitVerdict { kKeep, kDeconfigure };

ParityInitVerdict JudgeParityInitialisation(Core::Device& device, uint16_t logicalDrive) {
  if (device.HasPrivateAttributeValue(kRapidParityInit, kRapidParityInitTrue)) {
    return ParityInitVerdict::kKeep;
  }
  // Reached only when the attribute is there with a value other than the supported one, so its
  // mere presence now means a read that said no. Swapping the two tests would deconfigure drives
  // on controllers that do support it.
  if (device.HasPrivateAttribute(kRapidParityInit)) {
    return ParityInitVerdict::kDeconfigure;
  }
  Common::Trace(
      "Logical drive %u kept: it is under parity initialisation and the controller's support for it "
      "is not known",
      unsigned(logicalDrive));
  return ParityInitVerdict::kKeep;
}

}  // namespace

_ArrayInfo::_ArrayInfo()
    : logicalDrives(PhysicalDriveMap(32)),
      dataDrives(128),
      transientDataDrives(128),
      spareDrives(128),
      activeSpareDrives(128),
      failedDrives(128) {}

_ArrayInfo::_ArrayInfo(BMICDevice& controller)
    : logicalDrives(controller),
      dataDrives(controller),
      transientDataDrives(controller),
      spareDrives(controller),
      activeSpareDrives(controller),
      failedDrives(controller) {}

namespace {

// A drive of a beyond b's positions counts as shared, as in a copy of a
// masked by b.
bool SharesDrive(const DriveMap& a, const DriveMap& b) {
  // The second test starts at the first position b cannot hold. With b of 16 bytes it starts at
  // 128, so a drive 130 in an a of 32 bytes gives 130 < 256 and counts as shared.
  return a.Intersects(b) || a.NextSet(b.ByteCount() * 8) < a.ByteCount() * 8;
}

}  // namespace

bool KeepsPendingArray(Schema::Array& array, const DriveMap& present) {
  // Works on a copy because Invert changes the map in place. The inverted map holds the drives
  // that are not present, and one hit in either the data or the spare map is enough to give the
  // array up.
  PhysicalDriveMap gone(present);
  gone.Invert();
  return !array.GetDataDriveMap().Intersects(gone) && !array.GetSpareDriveMap().Intersects(gone);
}

// Only data drives are compared, so two arrays that have nothing but a spare in common stay
// separate. Volumes are not merged here, because BuildArrays attaches them after the last merge.
ArrayInfoList::iterator MergeArrayInfo(ArrayInfoList& arrays, const _ArrayInfo& info, bool carriedOver) {
  for (ArrayInfoList::iterator it = arrays.Begin(); it != arrays.End(); ++it) {
    if (!SharesDrive(it->dataDrives, info.dataDrives)) {
      continue;
    }
    if (!carriedOver) {
      it->logicalDrives |= info.logicalDrives;
      it->dataDrives |= info.dataDrives;
      it->transientDataDrives |= info.transientDataDrives;
      it->spareDrives |= info.spareDrives;
      it->activeSpareDrives |= info.activeSpareDrives;
      it->failedDrives |= info.failedDrives;
      if (info.spareRebuildMode == 1) {
        it->spareRebuildMode = 1;
      }
      // The entry began as a copy of its first info, not as a default _ArrayInfo, whose false
      // would stick. The flag is therefore true only while each logical drive merged so far had
      // it.
      it->ioBypass = it->ioBypass && info.ioBypass;
    }
    return it;
  }
  return arrays.Insert(arrays.End(), info);
}

namespace Operations {

// The same object goes in twice: as the tree device whose attributes and children are used, and as
// the transport that carries the commands.
Core::OperationReturn DiscoverArray::Visit(Schema::StorageSystem& system) {
  ConcreteBMICDevice& transport = system;
  return BuildArrays(system, transport, transport.GetHandle(), false);
}

Core::OperationReturn DiscoverArray::Visit(Schema::ArrayController& controller) {
  ConcreteBMICDevice& transport = controller;
  return BuildArrays(controller, transport, transport.GetHandle(), true);
}

// Up to the last loop this fills only local lists, so an early return publishes nothing. A
// deconfiguration already written to a controller is not undone by a later failure.
Core::OperationReturn DiscoverArray::BuildArrays(Core::Device& device, BMICDevice& transport,
                                                 SELK_HANDLE handle, bool mayDeconfigure) {
  Core::OperationReturn result;
  SenseControllerCommand<IdentifyControllerTrait> identify(0, 0);
  // This one reply serves twice: its count bounds the walk below, and its whole block later gives
  // the map of present drives. The command object must therefore live until then.
  if (!PerformBmicCommandAndReport(identify, transport, result)) {
    return result;
  }
  const uint16_t configured = ConfiguredLogicalDriveCount(*identify.Data());
  const uint16_t maxLogicalDrives = transport.GetMaxLogicalDrives();

  ArrayInfoList arrays;
  // Keeps list positions while more infos are inserted, so ArrayInfoList has to be a container
  // whose iterators survive insertion.
  Common::map<unsigned short, ArrayInfoList::iterator> arrayOfLogicalDrive;
  PhysicalDriveMap allDataDrives(transport);

  uint16_t found = 0;
  // Stops at the first failure, at the number limit, or once all configured drives are found: with
  // two configured as numbers 0 and 5, number 6 is not read. Only drives that are kept raise
  // found, so after a deconfiguration the walk may run to the limit.
  for (uint32_t n = 0; result.IsSuccess() && n < maxLogicalDrives && found < configured; ++n) {
    const uint16_t number = uint16_t(n);
    const std::shared_ptr<const LogicalDriveReplies> replies =
        ReadLogicalDriveReplies(transport, number, result);
    // Null alone only skips the number. If the read also put a failure into result, the loop
    // condition ends the walk.
    if (replies == nullptr) {
      continue;
    }
    const Common::string unitStatus = LogicalDriveStatusName(*replies->status.Get());
    // The judgement stands last because it may write a log line, which should appear only for
    // drives that really are under parity initialisation.
    if (mayDeconfigure &&
        (unitStatus == "ATTR_VALUE_STATUS_RPI_IN_PROGRESS" || unitStatus == "ATTR_VALUE_STATUS_RPI_QUEUED") &&
        JudgeParityInitialisation(device, number) == ParityInitVerdict::kDeconfigure) {
      // The replies are const, so a copy is edited. Only the assigned-drive count changes, and the
      // other fields go back as they were read. The drive then joins no array, and a failed write
      // ends the walk through result.
      _LOGICAL_DRIVE_CONFIG unassigned = *replies->config.Get();
      unassigned.wAssignedDrives = 0;
      SetLogicalDriveCommand<SetLogicalDriveConfigurationTrait> deconfigure(number, unassigned, 0, 0);
      PerformBmicCommandAndReport(deconfigure, transport, result);
      continue;
    }
    if (replies->config.Get()->wAssignedDrives == 0) {
      continue;
    }
    ++found;

    const Common::copy_ptr<_LOGICAL_DRIVE_CONFIG>& configBlock = replies->config;
    const Common::copy_ptr<_LOGICAL_DRIVE_STATUS>& statusBlock = replies->status;
    _ArrayInfo info(transport);
    info.logicalDrives.Set(number, true);
    info.dataDrives = DataDriveMap(transport, configBlock);
    info.spareDrives = SpareDriveMap(transport, configBlock);
    info.activeSpareDrives = ActiveSpareDriveMap(transport, statusBlock);
    info.failedDrives = FailedDriveMap(transport, statusBlock);
    allDataDrives |= info.dataDrives;

    const Common::copy_ptr<_LOGICAL_DRIVE_CONFIG> original =
        ReadOriginalConfiguration(transport, number, *configBlock.Get(), result);
    if (original.Get() != nullptr) {
      // Transient drives are those of the original configuration that the current one no longer
      // uses. With original drives 0 to 3 and current drives 2 to 5, the result is 0 and 1.
      PhysicalDriveMap transient = DataDriveMap(transport, original);
      PhysicalDriveMap current(info.dataDrives);
      current.Invert();
      transient &= current;
      info.transientDataDrives = transient;
    }

    const uint8_t unitFlags = configBlock.Get()->bMoreUnitFlags;
    // The spare type as the configuration keeps it (an array whose spares
    // were all taken away was written dedicated).
    info.spareRebuildMode = (unitFlags & kRoamingSpares) != 0 ? 1 : 0;
    // The drive's own flag is not enough: the device must also carry the attribute that says
    // bypass is supported.
    info.ioBypass = device.HasPrivateAttributeValue(kIOBypassSupported, kIOBypassSupportedTrue) &&
                    (unitFlags & kIOBypass) != 0;
    arrayOfLogicalDrive[number] = MergeArrayInfo(arrays, info, false);
  }
  if (!result.IsSuccess()) {
    return result;
  }

  // Arrays that configuration operations made and that hold no logical drive
  // yet live only in the tree: they are stale by now, so a finder that sees
  // stale devices finds them.
  Core::DeletedDeviceFinder finder(device.GetSelf());
  finder.AddAttribute(Core::Attribute(Schema::ATTR_NAME_TYPE, Schema::ATTR_VALUE_TYPE_ARRAY));
  Core::DeviceList existing;
  finder.Find(existing, Core::DeviceFinder::DIRECTION_DOWN);
  PhysicalDriveMap present(transport);
  present = PresentDriveMap(transport, identify.WholeBlock());
  for (Core::DeviceList::iterator it = existing.Begin(); it != existing.End(); ++it) {
    Schema::Array* array = dynamic_cast<Schema::Array*>(it->Get());
    // An array that had logical drives is either rebuilt above from the configuration or has lost
    // them, so carrying it over would bring back outdated contents.
    if (array == nullptr || array->GetLogicalDriveMap().Count() != 0 || array->IsRemoved() ||
        !KeepsPendingArray(*array, present)) {
      continue;
    }
    BMICDevice& own = *array;
    _ArrayInfo pending(own);
    pending.dataDrives = PhysicalDriveMap(array->GetDataDriveMap());
    pending.spareDrives = PhysicalDriveMap(array->GetSpareDriveMap());
    pending.spareRebuildMode = array->GetSpareRebuildMode();
    pending.ioBypass = array->IsAcceleratedIOPath();
    MergeArrayInfo(arrays, pending, true);
  }

  SELK_HANDLE controllerHandle = handle;
  LocalLogicalDriveIterator volumes(&controllerHandle);
  for (SelkHandleIterator::const_iterator it = volumes.Begin(); it != volumes.End(); ++it) {
    SELK_HANDLE volume = *it;
    _VolumeInfo record;
    record.logicalDriveNumber = volumes.GetVolumeNumber(volume);
    record.busId = volumes.GetBusId(volume);
    record.targetId = volumes.GetTargetId(volume);
    record.lunId = volumes.GetLunId(volume);
    record.diskId = volumes.GetDiskId(volume);
    record.volumeHandle = volume;
    record.inUseByOS = volumes.GetInUse(volume) ? 1 : 0;
    record.accessName = volumes.GetAccessName(volume);
    Common::map<unsigned short, ArrayInfoList::iterator>::iterator owner =
        arrayOfLogicalDrive.Find(record.logicalDriveNumber);
    // A volume whose logical drive went into no array, for example one just deconfigured, is
    // dropped.
    if (owner != arrayOfLogicalDrive.End()) {
      owner->second->volumes.PushBack(record);
    }
  }

  // Taken over all logical drives and not per array: if drive 0 is transient for one logical drive
  // but still data for another, it must not be shown as transient.
  PhysicalDriveMap notData(allDataDrives);
  notData.Invert();
  const Common::shared_ptr<Core::ReenumerationContext> context = GetContext();
  const uint64_t pass = context.Get() != nullptr ? context->Serial() : 0;
  // Numbers are list positions. If logical drives 0 and 2 share drives and 1 does not, array 0
  // holds 0 and 2 and array 1 holds 1. Arrays carried over from the tree come after these.
  uint16_t arrayNumber = 0;
  for (ArrayInfoList::iterator it = arrays.Begin(); it != arrays.End(); ++it, ++arrayNumber) {
    it->transientDataDrives &= notData;
    Schema::Array* array = new Schema::Array(
        arrayNumber, it->logicalDrives, it->dataDrives, it->transientDataDrives, it->spareDrives,
        it->activeSpareDrives, it->failedDrives, it->volumes, it->spareRebuildMode, it->ioBypass);
    array->SetRecordsSerial(pass);
    Discovery::PublishChild(device, array);
  }
  return result;
}

Common::shared_ptr<Core::Filter> DiscoverArray::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new DiscoverArrayFilter());
}

}  // namespace Operations

Core::FilterReturn DiscoverArrayFilter::pApplyImpl(Common::shared_ptr<Core::Device> device) {
  Core::FilterReturn result;
  if (device.Get() == nullptr) {
    result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE");
    return result;
  }
  if (device->HasAttributeValue(Schema::ATTR_NAME_TYPE, Schema::ATTR_VALUE_TYPE_STORAGE_SYSTEM)) {
    Schema::StorageSystem* system = dynamic_cast<Schema::StorageSystem*>(device.Get());
    // Only the first path is consulted. An empty path list has to be ruled out before Begin is
    // dereferenced.
    if (system == nullptr || system->GetPaths().IsEmpty() || !system->GetPaths().Begin()->active) {
      result.SetAvailable(false);
    }
    return result;
  }
  if (!device->HasAttributeValue("ATTR_NAME_LOCATION", "ATTR_VALUE_LOCATION_LOCAL")) {
    result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE");
    return result;
  }
  // The HBA-mode check runs only after the status check passes, so a controller failing the status
  // check reports that filter's reason.
  result = FilterControllerStatus().Apply(device);
  if (result.IsAvailable()) {
    result = FilterControllerStatusHBAMode().Apply(device);
  }
  return result;
}
