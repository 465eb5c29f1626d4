/*
 * Walks the remote devices behind the fibre adapters and host controllers and gathers them into a
 * map keyed by chassis serial number, the one state the steps share. Each remote controller is
 * checked for path state, model and chassis serial in turn; the first one of a chassis creates the
 * system and later ones only add a path. The visit publishes the systems under the root once both
 * walks are done, so each system already has its paths by then.
 */
#include "discovery/StorageSystemDiscovery.h"

#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "common/TraceLog.h"
#include "discovery/ArrayControllerDiscovery.h"
#include "discovery/CodeNames.h"
#include "discovery/DiscoveryMask.h"
#include "discovery/DiscoveryText.h"
#include "schema/DezOraz.h"
#include "schema/StorageSystem.h"
#include "selk/DeviceIterators.h"
#include "selk/Transports.h"

namespace {

typedef Common::map<Common::string, Schema::StorageSystem*> SystemMap;

constexpr uint8_t kScsiBusType = 3;

// The code name from the external box's own product id, for the models whose
// remote-device product id names a family rather than the box.
Common::string BoxName(BMICDevice& device, const Common::string& name) {
  // Other names, the empty one included, return unchanged without a command being sent to the box.
  if (name != "ATTR_VALUE_STORAGE_SYSTEM_NAME_BRAMBLE_EL" &&
      name != "ATTR_VALUE_STORAGE_SYSTEM_NAME_TALLIS_SAS_LFF") {
    return name;
  }
  SenseControllerCommand<SenseExternalBoxParametersTrait> box(0, 0);
  if (!box.Perform(device)) {
    return name;
  }
  // The reference to an array keeps sizeof at 16, so the whole field is passed with its length and
  // needs no terminator.
  const char(&productId)[16] = box.Data()->boxInquiryData.sProductID;
  return Discovery::StorageSystemNameFromProductId(Common::string(productId, sizeof productId));
}

void AddRemoteController(SystemMap& systems, SELK_HANDLE host, SELK_HANDLE remote,
                         const _SELK_REMOTE_DEVICE_INFO& record) {
  ConcreteBMICDevice device(remote, 1, 32, 128);
  StorageSystemPath path;
  path.remoteHandle = remote;
  path.hostHandle = host;
  ReadPathState(device, path.active, path.slot);
  path.target = record.busType == kScsiBusType ? record.port : 0xFF;
  path.busCode = record.busType;

  const Common::string productId(record.productId, sizeof record.productId);
  const Common::string name = BoxName(device, Discovery::StorageSystemNameFromProductId(productId));
  if (name.IsEmpty() || !IsStorageSystemNameAllowed(name)) {
    return;
  }
  SenseControllerCommand<SenseSubsystemInformationTrait> subsystem(0, 0);
  const bool readable = subsystem.Perform(device);
  const Common::string chassisSerial = Discovery::FieldText(subsystem.Data()->sChassisSerialNumber);
  if (!readable || chassisSerial.IsEmpty()) {
    Common::Trace("Storage system controller %s skipped: its chassis serial number cannot be read",
                  Discovery::HandleText(remote).CStr());
    return;
  }
  // Must be set before the lookup below, since both AddPath and the constructor take the path as
  // it stands there.
  path.controllerSerialNumber = Discovery::FieldText(subsystem.Data()->sControllerSerialNumber);

  SystemMap::iterator found = systems.Find(chassisSerial);
  // Two controllers reporting the same serial give one system with two paths; product id, bus
  // type, drive limits and name stay those of the first one reached.
  if (found != systems.End()) {
    found->second->AddPath(path);
    return;
  }
  SenseControllerCommand<IdentifyControllerTrait> identify(0, 0);
  identify.Perform(device);
  Schema::StorageSystem* system =
      new Schema::StorageSystem(path, MaxLogicalDrives(*identify.Data()), MaxPhysicalDrives(*identify.Data()),
                                chassisSerial, productId, BusTypeName(record.busType));
  Discovery::PublishText(*system, "ATTR_NAME_STORAGE_SYSTEM_NAME", name);
  systems.Insert(SystemMap::value_type(chassisSerial, system));
}

template <class Iterator>
void WalkHosts(SystemMap& systems) {
  Iterator hosts;
  for (typename Iterator::const_iterator it = hosts.Begin(); it != hosts.End(); ++it) {
    // RemoteDeviceIterator takes the address of a handle, hence the named local.
    SELK_HANDLE host = *it;
    RemoteDeviceIterator remotes(&host);
    for (RemoteDeviceIterator::const_iterator remote = remotes.Begin(); remote != remotes.End(); ++remote) {
      AddRemoteController(systems, host, *remote, remotes.GetRemoteInfo(*remote));
    }
  }
}

}  // namespace

void ReadPathState(ConcreteBMICDevice transport, bool& usable, uint8_t& slotControl) {
  usable = true;
  SenseControllerCommand<SenseRedundantParameterTrait> redundancy(0, 0);
  redundancy.Perform(transport);
  const _REDUNDANT_CONTROLLER_PARAMETERS& parameters = *redundancy.Data();
  const uint8_t mode = parameters.bCurrentControllerMode;
  const uint8_t status = parameters.bControllerStatus;
  // Taken before the early return for mode 0, so a single controller reports its slot flag too.
  slotControl = uint8_t(parameters.bSlotControlFlags & 0x01);
  if (mode == 0) {
    return;
  }
  // Modes 0x08 and 0x10 serve from both controllers; in modes 0x01 and 0x02
  // only the active controller of the pair carries commands.
  const bool active = (status & 0x04) != 0;
  // Bits are tested, not whole values, and this branch comes first: mode 0x09 is usable whatever
  // the status. Mode 0x01 with status 0x04 is usable, with status 0x00 it is not, and mode 0x04
  // alone is never usable.
  if ((mode & 0x08) != 0 || (mode & 0x10) != 0) {
    usable = true;
  } else if ((mode & 0x01) != 0 || (mode & 0x02) != 0) {
    usable = active;
  } else {
    usable = false;
  }
}

void BuildExternalStorageSystemMap(SystemMap& systems) {
  // A box reached both ways takes its properties from the fibre side, because that walk fills the
  // map first.
  WalkHosts<FibreDeviceIterator>(systems);
  WalkHosts<HostControllerIterator>(systems);
}

namespace Operations {

Core::OperationReturn DiscoverStorageSystem::Visit(Schema::DezOraz& root) {
  SystemMap systems;
  BuildExternalStorageSystemMap(systems);
  PublishLibraryVersion(root);
  for (SystemMap::iterator it = systems.Begin(); it != systems.End(); ++it) {
    Discovery::PublishChild(root, it->second);
  }
  return Core::OperationReturn();
}

}  // namespace Operations
