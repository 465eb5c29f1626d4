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

constexpr size_t kBoxProductIdOffset = 44 + 16;

// Whether this controller serves requests now, and its slot flag.
void ReadPathRedundancy(BMICDevice& device, bool& active, uint8_t& slot) {
  SenseControllerCommand<SenseRedundantParameterTrait> redundancy(0, 0);
  redundancy.Perform(device);
  const uint8_t* block = redundancy.GetData();
  const size_t size = redundancy.GetDataSize();
  const uint8_t mode = uint8_t(Discovery::ReadLittleEndian(block, size, 1, 1));
  const uint8_t status = uint8_t(Discovery::ReadLittleEndian(block, size, 2, 1));
  slot = uint8_t(Discovery::ReadLittleEndian(block, size, 8, 1) & 0x01);
  if (mode == 0 || (mode & 0x18) != 0) {
    active = true;
  } else if ((mode & 0x03) != 0) {
    active = (status & 0x04) != 0;
  } else {
    active = false;
  }
}

void AddRemoteController(SystemMap& systems, SELK_HANDLE host, SELK_HANDLE remote,
                         const _SELK_REMOTE_DEVICE_INFO& record) {
  ConcreteBMICDevice device(remote, 1, 32, 128);
  const Common::string productId(record.productId, sizeof record.productId);
  Common::string name = Discovery::StorageSystemNameFromProductId(productId);
  if (name == "ATTR_VALUE_STORAGE_SYSTEM_NAME_BRAMBLE_EL" ||
      name == "ATTR_VALUE_STORAGE_SYSTEM_NAME_TALLIS_SAS_LFF") {
    SenseControllerCommand<SenseExternalBoxParametersTrait> box(0, 0);
    if (box.Perform(device) && box.GetDataSize() >= kBoxProductIdOffset + 16) {
      name = Discovery::StorageSystemNameFromProductId(
          Common::string(reinterpret_cast<const char*>(box.GetData()) + kBoxProductIdOffset, 16));
    }
  }
  if (name.IsEmpty() || !IsStorageSystemNameAllowed(name)) {
    return;
  }
  SenseControllerCommand<SenseSubsystemInformationTrait> subsystem(0, 0);
  const bool readable = subsystem.Perform(device);
  const Common::string chassisSerial =
      Discovery::ReadField(subsystem.GetData(), subsystem.GetDataSize(), 4, 32);
  if (!readable || chassisSerial.IsEmpty()) {
    Common::Trace("Storage system controller %s skipped: its chassis serial number cannot be read",
                  Discovery::HandleText(remote).CStr());
    return;
  }
  StorageSystemPath path;
  path.remoteHandle = remote;
  path.hostHandle = host;
  path.controllerSerialNumber = Discovery::ReadField(subsystem.GetData(), subsystem.GetDataSize(), 44, 32);
  ReadPathRedundancy(device, path.active, path.slot);
  path.target = record.busType == 3 ? record.port : 0xFF;
  path.busCode = record.busType;

  SystemMap::iterator found = systems.Find(chassisSerial);
  if (found != systems.End()) {
    found->second->AddPath(path);
    return;
  }
  SenseControllerCommand<IdentifyControllerTrait> identify(0, 0);
  identify.Perform(device);
  uint16_t maxLogical =
      uint16_t(Discovery::ReadLittleEndian(identify.GetData(), identify.GetDataSize(), 152, 2));
  uint16_t maxPhysical =
      uint16_t(Discovery::ReadLittleEndian(identify.GetData(), identify.GetDataSize(), 156, 2));
  Schema::StorageSystem* system =
      new Schema::StorageSystem(path, maxLogical != 0 ? maxLogical : 32, maxPhysical != 0 ? maxPhysical : 128,
                                chassisSerial, productId, BusTypeName(record.busType));
  Discovery::PublishText(*system, "ATTR_NAME_STORAGE_SYSTEM_NAME", name);
  systems.Insert(SystemMap::value_type(chassisSerial, system));
}

template <class Iterator>
void WalkHosts(SystemMap& systems) {
  Iterator hosts;
  for (typename Iterator::const_iterator it = hosts.Begin(); it != hosts.End(); ++it) {
    SELK_HANDLE host = *it;
    RemoteDeviceIterator remotes(&host);
    for (RemoteDeviceIterator::const_iterator remote = remotes.Begin(); remote != remotes.End(); ++remote) {
      AddRemoteController(systems, host, *remote, remotes.GetRemoteInfo(*remote));
    }
  }
}

}  // namespace

void BuildExternalStorageSystemMap(SystemMap& systems) {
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
