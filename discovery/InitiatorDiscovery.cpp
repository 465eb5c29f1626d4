/*
 * Builds the list of initiators known to a storage system by merging identifiers from several
 * sources, then publishes Schema::Initiator devices from it. The visit reads the access list, the
 * connection names, the logged-in devices, the host's own ports and the host modes in that order;
 * a required read that fails stops the later sources and fails the visit. Identifiers are the join
 * key, so each reader has to produce the same text for the same initiator. The side lists and maps
 * then supply the name, location, status and host mode of each published initiator.
 */
#include "discovery/InitiatorDiscovery.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "commands/AccessControlCommands.h"
#include "commands/AccessKeys.h"
#include "commands/CommandReport.h"
#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "common/Convert.h"
#include "core/DeviceFinder.h"
#include "discovery/CodeNames.h"
#include "discovery/DiscoveryText.h"
#include "schema/ControllerFeatureFilters.h"
#include "schema/Initiator.h"
#include "schema/StorageSystem.h"
#include "schema/TypeNames.h"

using Discovery::PublishText;

namespace {

constexpr char kFibre[] = "ATTR_VALUE_BUS_TYPE_FIBRE";
// A logged-in list larger than this is refused as an invalid reply.
constexpr uint32_t kMaxLoggedIn = 4096;

typedef Common::map<Common::string, Common::string> NameMap;
// Identifier texts in order of first appearance (duplicates kept where the
// source has them).
typedef std::vector<Common::string> IdList;

bool Contains(const IdList& list, const Common::string& id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

// GET LOGGED IN DEVICES (opcode 0xD8) for one target: the
// count from an 8-byte read, then the whole list.
class GetLoggedInDevicesCommand : public BmicCommand {
 public:
  GetLoggedInDevicesCommand(uint8_t target, uint32_t length) : m_target(target), m_block(length, 0) {}
  const std::vector<uint8_t>& Data() const { return m_block; }

 protected:
  bool Execute(BMICDevice& device, BmicRequest& request) override {
    request.direction = 0;
    request.opcode = 0xD8;
    request.blockNumber = MakeVersionNumber(m_target, 0, 0, 0);
    request.data = m_block.data();
    request.length = uint32_t(m_block.size());
    return device.Send(request);
  }

 private:
  uint8_t m_target;
  std::vector<uint8_t> m_block;
};

// Bytes 00 00 01 02 give 258, whatever the host's byte order.
uint32_t BigEndian32(const uint8_t* at) {
  return (uint32_t(at[0]) << 24) | (uint32_t(at[1]) << 16) | (uint32_t(at[2]) << 8) | uint32_t(at[3]);
}

// The identifier of a 16-byte entry: hex of its first 8 bytes, or its text.
Common::string IdentifierOf(const uint8_t* entry, bool raw) {
  return raw ? Discovery::HexText(entry, 8) : Discovery::FixedFieldText(entry, 16);
}

// Appends the devices logged in at one target to loggedIn, so calls for several targets collect in
// one list; on false nothing has been added.
bool GetLoggedInDevices(BMICDevice& device, uint8_t target, bool raw, IdList& loggedIn) {
  constexpr size_t kHeader = sizeof(_LOGGED_IN_DEVICES_HEADER);
  constexpr size_t kEntry = sizeof(_LOGGED_IN_DEVICE);
  GetLoggedInDevicesCommand head(target, kHeader);
  if (!head.Perform(device)) {
    return false;
  }
  const uint32_t count = BigEndian32(head.Data().data());
  // The count comes from the device and sizes the next allocation, so it is bounded first.
  if (count > kMaxLoggedIn) {
    return false;
  }
  // With an 8-byte header and 16-byte entries, a count of 3 asks for 56 bytes.
  GetLoggedInDevicesCommand list(target, uint32_t(count * kEntry + kHeader));
  if (!list.Perform(device)) {
    return false;
  }
  const std::vector<uint8_t>& data = list.Data();
  // The list may change between the two reads: with 3 counted first and 5 reported now, only the 3
  // asked for are read; with 2 reported now, 2 are. The loop also stops at the end of the block.
  const uint32_t listed = std::min<uint32_t>(count, BigEndian32(data.data()));
  for (uint32_t i = 0; i < listed && kHeader + (i + 1) * kEntry <= data.size(); ++i) {
    const _LOGGED_IN_DEVICE& entry = reinterpret_cast<const _LOGGED_IN_DEVICE*>(data.data() + kHeader)[i];
    loggedIn.push_back(IdentifierOf(entry.bIdentifier, raw));
  }
  return true;
}

// Keeps the existing order and drops repeats inside source as well, since the search also sees the
// entries just added.
void Merge(IdList& initiators, const IdList& source) {
  for (const Common::string& id : source) {
    if (!Contains(initiators, id)) {
      initiators.push_back(id);
    }
  }
}

Common::shared_ptr<Core::Device> FirstArrayController(const Common::shared_ptr<Core::Device>& device) {
  Core::DeviceFinder finder(device);
  finder.AddAttribute(Core::Attribute(Schema::ATTR_NAME_TYPE, Schema::ATTR_VALUE_TYPE_ARRAY_CONTROLLER));
  return finder.FindFirst(2);
}

bool HasLogicalDrives(const Core::Device& system) {
  // A missing count means no logical drives, the same as the text "0".
  return system.HasAttribute("ATTR_NAME_LOGICAL_DRIVE_COUNT") &&
         system.GetValueString("ATTR_NAME_LOGICAL_DRIVE_COUNT") != "0";
}

// The access list; false when neither the management nor the empty key is
// accepted.
bool ReadAccessList(Schema::StorageSystem& system, IdList& initiators) {
  // Old entries go before any early return, so a system without logical drives, or with the state
  // disabled, ends with an empty access list.
  system.ClearAccessList();
  if (!HasLogicalDrives(system)) {
    return true;
  }
  Common::list<SSP2_ACLENTRY> entries;
  uint32_t generation = 0;
  SSP2ReportACL probe(entries, generation);
  // The first report uses the probe key. Its success is taken to mean that the state is disabled,
  // and the entries it returned are not used; otherwise the state is enabled and the report is
  // repeated with another key.
  probe.SetAccessKey(AccessKeys::GetProbeKey());
  if (probe.Perform(static_cast<ConcreteSCSIDevice&>(system))) {
    PublishText(system, "ATTR_NAME_SSP_STATE", "ATTR_VALUE_SSP_STATE_DISABLED");
    return true;
  }
  PublishText(system, "ATTR_NAME_SSP_STATE", "ATTR_VALUE_SSP_STATE_ENABLED");
  SSP2ReportACL managed(entries, generation);
  managed.SetAccessKey(AccessKeys::GetManagementKey());
  if (!managed.Perform(static_cast<ConcreteSCSIDevice&>(system))) {
    SSP2ReportACL open(entries, generation);
    open.SetAccessKey(Common::string());
    if (!open.Perform(static_cast<ConcreteSCSIDevice&>(system))) {
      return false;
    }
  }
  for (Common::list<SSP2_ACLENTRY>::iterator entry = entries.Begin(); entry != entries.End(); ++entry) {
    const Common::string id = entry->bIdentifierType == 1 ? Discovery::HexText(entry->initiatorID, 8)
                                                          : Discovery::FixedFieldText(entry->initiatorID, 16);
    initiators.push_back(id);
    // A grant-all entry becomes one access entry with 0xFFFF in place of a drive number; an entry
    // listing drives 0 and 2 becomes two. With an empty drive list the initiator is still
    // collected but gets no access entry.
    if (entry->isGrantAll != 0) {
      system.AddAccessEntry(Schema::StorageSystem::AccessEntry(0xFFFF, id));
    } else {
      for (Common::list<uint16_t>::iterator lun = entry->wLogicalDriveList.Begin();
           lun != entry->wLogicalDriveList.End(); ++lun) {
        system.AddAccessEntry(Schema::StorageSystem::AccessEntry(*lun, id));
      }
    }
  }
  return true;
}

// READ SERVER NAME: a count larger than the block's entries reads only
// those.
bool ReadConnectionNames(Schema::StorageSystem& system, bool raw, NameMap& names, IdList& collected) {
  SenseControllerCommand<ReadServerNameTrait> command(0, 0);
  if (!command.Perform(system)) {
    return false;
  }
  const _SERVER_NAMES& block = *command.Data();
  const size_t count = std::min<size_t>(block.wCount, std::size(block.entries));
  for (size_t i = 0; i < count; ++i) {
    const _SERVER_NAME_ENTRY& entry = block.entries[i];
    const Common::string id = IdentifierOf(entry.bInitiatorIdentifier, raw);
    // The first name for an identifier wins; the identifier is collected each time and the
    // caller's Merge removes repeats.
    if (names.Find(id) == names.End()) {
      names.Insert(NameMap::value_type(id, Discovery::FieldText(entry.sConnectionName)));
    }
    collected.push_back(id);
  }
  return true;
}

// Climbs from the system to the root and down to the host bus adapters, and gathers the
// identifiers that DiscoverHostBusAdapter stored on them. Those adapters have to be published
// first: with none present the list stays empty and the initiators found elsewhere are labelled
// remote.
void CollectLocalPorts(const Common::shared_ptr<Core::Device>& system, const Common::string& busType,
                       IdList& local) {
  Core::DeviceFinder up(system);
  up.AddAttribute(Core::Attribute(Schema::ATTR_NAME_TYPE, Schema::ATTR_VALUE_TYPE_MOD_ROOT));
  Common::shared_ptr<Core::Device> root = up.FindFirst(1);
  if (root.Get() == nullptr) {
    return;
  }
  Core::DeviceFinder down(root);
  down.AddAttribute(Core::Attribute(Schema::ATTR_NAME_TYPE, Schema::ATTR_VALUE_TYPE_HBA));
  Core::DeviceList adapters;
  down.Find(adapters, 2);
  for (Core::DeviceList::iterator it = adapters.Begin(); it != adapters.End(); ++it) {
    const Common::shared_ptr<Core::Device>& adapter = *it;
    // Fibre systems match on the port name. For SCSI the whole SAS address list is taken, and the
    // access id serves adapters that have no such list; other bus types collect nothing.
    if (busType == kFibre && adapter->HasAttribute("ATTR_NAME_WWN_PORT")) {
      local.push_back(adapter->GetValueString("ATTR_NAME_WWN_PORT"));
    } else if (busType == "ATTR_VALUE_BUS_TYPE_SCSI") {
      if (adapter->HasAttribute("ATTR_NAME_SAS_ADDRESS")) {
        Core::AttributeList addresses = adapter->GetValue("ATTR_NAME_SAS_ADDRESS").AsList();
        for (Core::AttributeList::iterator address = addresses.Begin(); address != addresses.End();
             ++address) {
          local.push_back(address->ToString());
        }
      } else if (adapter->HasAttribute("ATTR_NAME_ACCESS_ID")) {
        local.push_back(adapter->GetValueString("ATTR_NAME_ACCESS_ID"));
      }
    }
  }
}

bool ReadHostModes(Schema::StorageSystem& system, NameMap& modes, IdList& collected) {
  Common::map<uint8_t, Common::string> modeNames;
  Common::list<HOST_MODE_ATTRIBUTE> hosts;
  uint32_t generation = 0;
  ConcreteSCSIDevice& scsi = system;
  ReportHostModes managedModes(modeNames, generation);
  managedModes.SetAccessKey(AccessKeys::GetManagementKey());
  if (managedModes.Perform(scsi)) {
    ReportHostAttributes attributes(hosts, generation);
    attributes.SetAccessKey(AccessKeys::GetManagementKey());
    attributes.Perform(scsi);
  } else {
    ReportHostModes openModes(modeNames, generation);
    openModes.SetAccessKey(Common::string());
    ReportHostAttributes openAttributes(hosts, generation);
    openAttributes.SetAccessKey(Common::string());
    // The modes result is kept in a variable so that the attributes report is sent in any case; on
    // this branch both have to succeed.
    const bool modesRead = openModes.Perform(scsi);
    if (!(openAttributes.Perform(scsi) && modesRead)) {
      return false;
    }
  }
  static const uint8_t kZero[8] = {};
  for (Common::list<HOST_MODE_ATTRIBUTE>::iterator host = hosts.Begin(); host != hosts.End(); ++host) {
    // All-zero names are skipped, or they would surface as an initiator called "0000000000000000".
    if (std::memcmp(host->bWWPN, kZero, sizeof kZero) == 0) {
      continue;
    }
    const Common::string id = Discovery::HexText(host->bWWPN, 8);
    Common::map<uint8_t, Common::string>::iterator name = modeNames.Find(host->bHostModeNumber);
    // A mode number without a name is stored as empty text, which the visit later shows as
    // "Default".
    modes.Insert(NameMap::value_type(id, name != modeNames.End() ? name->second : Common::string()));
    collected.push_back(id);
  }
  return true;
}

Common::string Lookup(NameMap& map, const Common::string& key) {
  NameMap::iterator found = map.Find(key);
  return found != map.End() ? found->second : Common::string();
}

int32_t LogicalDriveCount(const Core::Device& device) {
  int32_t count = 0;
  Common::StringToInt32(count, device.GetValueString("ATTR_NAME_LOGICAL_DRIVE_COUNT"));
  return count;
}

// Besides judging the device, this filter removes its SSP state attribute, so a device refused
// afterwards does not keep an old value. An SSP2 controller passes only with an active first path
// and a non-zero logical drive count; for other devices the inner filter's refusal is returned as
// it is.
class DiscoverInitiatorFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override {
    if (device.Get() == nullptr) {
      return Core::FilterReturn("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE");
    }
    device->RemoveAttribute("ATTR_NAME_SSP_STATE");
    Core::FilterReturn result = FilterIsSSP2Controller().Apply(device);
    if (result.IsAvailable()) {
      Schema::StorageSystem* system = dynamic_cast<Schema::StorageSystem*>(device.Get());
      const bool active = system != nullptr && system->GetPaths().Begin() != system->GetPaths().End() &&
                          system->GetPaths().Begin()->active;
      // The text test catches a missing count or "0"; the numeric one also catches a zero written
      // otherwise, such as "00".
      if (!active || !HasLogicalDrives(*device) || LogicalDriveCount(*device) == 0) {
        result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_NOT_CONFIGURED");
      }
    }
    return result;
  }
};

}  // namespace

namespace Operations {

Core::OperationReturn DiscoverInitiator::Visit(Schema::StorageSystem& system) {
  Core::OperationReturn result;
  const Common::shared_ptr<Core::Device> self = system.GetSelf();
  system.RemoveAttribute("ATTR_NAME_SSP_STATE");
  const Common::shared_ptr<Core::Device> controller = FirstArrayController(self);
  // Without a controller the bus type is empty: no local ports are then collected, and the SAS
  // flag alone decides the identifier form.
  const Common::string busType =
      controller.Get() != nullptr ? controller->GetValueString("ATTR_NAME_BUS_TYPE") : Common::string();
  SenseControllerCommand<IdentifyControllerTrait> identify(0, 0);
  if (!PerformBmicCommandAndReport(identify, system, result)) {
    return result;
  }
  const bool sas = (identify.Data()->bMoreControllerFlags & kSasFeatures) != 0;
  // SAS and fibre identifiers are read as hex so that they compare equal to the 16-digit addresses
  // published for the host adapters.
  const bool raw = sas || busType == kFibre;

  IdList initiators;
  NameMap connectionNames;
  NameMap hostModes;
  IdList local;
  IdList loggedIn;
  bool succeeded = true;
  if (FilterIsSSP2Controller().Apply(self).IsAvailable()) {
    succeeded = ReadAccessList(system, initiators);
  }
  if (succeeded) {
    IdList collected;
    succeeded = ReadConnectionNames(system, raw, connectionNames, collected);
    Merge(initiators, collected);
  }
  if (succeeded) {
    // Target 0 has to answer; target 1 may fail, and then merely adds nothing.
    succeeded = GetLoggedInDevices(system, 0, raw, loggedIn);
    GetLoggedInDevices(system, 1, raw, loggedIn);
    Merge(initiators, loggedIn);
  }
  if (succeeded) {
    CollectLocalPorts(self, busType, local);
    Merge(initiators, local);
  }
  const bool hostModesOffered = FilterIsHostModeController().Apply(self).IsAvailable();
  if (succeeded && hostModesOffered) {
    IdList collected;
    succeeded = ReadHostModes(system, hostModes, collected);
    Merge(initiators, collected);
  }
  // A failure publishes no initiator, but the SSP state and access entries set by ReadAccessList
  // stay on the system.
  if (!succeeded) {
    return Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
  }
  // The walk ends at the first empty identifier as well as at the end of the list.
  for (size_t i = 0; i < initiators.size() && !initiators[i].IsEmpty(); ++i) {
    const Common::string& id = initiators[i];
    Schema::Initiator* initiator = new Schema::Initiator(id);
    Core::AttributePublisher::Publish(
        *initiator, Core::Attribute("ATTR_NAME_CONNECTION_NAME", Lookup(connectionNames, id)), true);
    // Local means that one of the host's own ports carries the identifier; online means that
    // target 0 or 1 listed it as logged in. An initiator known only from the access list is thus
    // remote and offline.
    PublishText(*initiator, "ATTR_NAME_LOCATION",
                Contains(local, id) ? "ATTR_VALUE_LOCATION_LOCAL" : "ATTR_VALUE_LOCATION_REMOTE");
    PublishText(*initiator, "ATTR_NAME_STATUS",
                Contains(loggedIn, id) ? "ATTR_VALUE_STATUS_ONLINE" : "ATTR_VALUE_STATUS_OFFLINE");
    if (hostModesOffered) {
      const Common::string mode = Lookup(hostModes, id);
      PublishText(*initiator, "ATTR_NAME_HOST_MODE", mode.IsEmpty() ? Common::string("Default") : mode);
    }
    Discovery::PublishChild(system, initiator);
  }
  return result;
}

Common::shared_ptr<Core::Filter> DiscoverInitiator::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new DiscoverInitiatorFilter());
}

}  // namespace Operations
