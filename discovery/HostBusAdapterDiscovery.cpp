/*
 * Publishes host-side ports under the root in three passes, over fibre adapters, host bus adapter
 * boards and host controllers, each making Schema::HostBusAdapter devices. The passes share
 * PublishAdapterLocation for the bus, slot, subsystem id and an initial OK status, and add their
 * own identifiers around it. In the controller pass a warning status follows when no SAS address
 * or access id was found. The port names, addresses and access ids stored here are what
 * DiscoverInitiator compares with to tell local initiators from remote ones.
 */
#include "discovery/HostBusAdapterDiscovery.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "discovery/ArrayControllerDiscovery.h"
#include "discovery/CodeNames.h"
#include "discovery/DiscoveryText.h"
#include "schema/DezOraz.h"
#include "schema/HostBusAdapter.h"
#include "selk/DeviceIterators.h"
#include "selk/Transports.h"

using Discovery::DecimalText;
using Discovery::PublishText;

namespace {

// This operation knows three bus types only; SCSI and fibre records set none.
Common::string AdapterBusType(uint32_t code) {
  static const char* const kNames[] = {"ATTR_VALUE_BUS_TYPE_ISA", "ATTR_VALUE_BUS_TYPE_EISA",
                                       "ATTR_VALUE_BUS_TYPE_PCI"};
  return code < 3 ? Common::string(kNames[code]) : Common::string();
}

void PublishAdapterLocation(Core::Device& adapter, const _SELK_HOST_DEVICE_INFO& info) {
  PublishText(adapter, "ATTR_NAME_BUS_TYPE", AdapterBusType(info.busType));
  if (info.busType == 2) Discovery::PublishPciLocation(adapter, info);
  Discovery::PublishSlotLocation(adapter, info);
  // Only bus types 1 and 2 carry an id here; another type publishes 0, unlike SubsystemIdOf in the
  // failed-controller discovery, which falls back to the PCI field.
  const uint32_t subsystemId = info.busType == 2   ? info.pciSubsystemId
                               : info.busType == 1 ? info.eisaBoardId
                                                   : 0;
  // Eight hex digits and the terminator need nine bytes. An id of 255 is published as "255" and as
  // "000000FF".
  char hex[12];
  std::snprintf(hex, sizeof hex, "%08X", subsystemId);
  PublishText(adapter, "ATTR_NAME_SUBSYSTEM_ID", DecimalText(subsystemId));
  PublishText(adapter, "ATTR_NAME_SUBSYSTEM_ID_HEX", hex);
  Discovery::PublishSlotSuffix(adapter, subsystemId);
  // The status starts as OK; a caller that finds something missing has to publish its warning
  // after this call, or OK would be the later value.
  PublishText(adapter, "ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK");
}

// The non-zero SAS addresses of the first count entries of a port array; a
// count beyond the array's eight entries reads only those eight.
void CollectAddresses(uint8_t count, const _ADDITIONAL_PHYSICAL_PORT_INFO (&ports)[8],
                      Core::AttributeList& addresses) {
  const size_t entries = std::min<size_t>(count, std::size(ports));
  for (size_t i = 0; i < entries; ++i) {
    // An all-zero address is skipped: a count of 3 with one zero entry adds two addresses.
    const Common::string address = Discovery::HexText<8>(ports[i].bSASAddress);
    if (address != "0000000000000000") {
      addresses.PushBack(Core::AttributeValue(address));
    }
  }
}

}  // namespace

namespace Operations {

Core::OperationReturn DiscoverHostBusAdapter::Visit(Schema::DezOraz& root) {
  Core::OperationReturn result;
  FibreDeviceIterator fibreAdapters;
  PublishLibraryVersion(root);

  for (FibreDeviceIterator::const_iterator it = fibreAdapters.Begin(); it != fibreAdapters.End(); ++it) {
    Schema::HostBusAdapter* adapter = new Schema::HostBusAdapter(*it);
    const _SELK_FIBRE_DEVICE_INFO fibre = fibreAdapters.GetFibreInfo(*it);
    // Node and port names are 8 bytes each, published as 16 hex digits; the port name is the one
    // CollectLocalPorts reads for a fibre system.
    PublishText(*adapter, "ATTR_NAME_WWN_NODE", Discovery::HexText(fibre.nodeWwn, 8));
    PublishText(*adapter, "ATTR_NAME_WWN_PORT", Discovery::HexText(fibre.portWwn, 8));
    PublishAdapterLocation(*adapter, fibreAdapters.GetHostInfo(*it));
    Discovery::PublishChild(root, adapter);
  }

  HostBusAdapterIterator boards;
  for (HostBusAdapterIterator::const_iterator it = boards.Begin(); it != boards.End(); ++it) {
    Schema::HostBusAdapter* adapter = new Schema::HostBusAdapter(*it);
    const _SELK_HOST_DEVICE_INFO info = boards.GetHostInfo(*it);
    PublishAdapterLocation(*adapter, info);
    // The record's texts are fixed-width fields, so the field size is passed along instead of
    // relying on a terminator.
    PublishText(*adapter, "ATTR_NAME_FIRMWARE_VERSION",
                Discovery::FixedFieldText(info.firmwareVersion, sizeof info.firmwareVersion));
    PublishText(*adapter, "ATTR_NAME_OPTION_ROM_VERSION",
                Discovery::FixedFieldText(info.optionRomVersion, sizeof info.optionRomVersion));
    PublishText(*adapter, "ATTR_NAME_SERIAL_NUMBER",
                Discovery::FixedFieldText(info.serialNumber, sizeof info.serialNumber));
    Discovery::PublishChild(root, adapter);
  }

  HostControllerIterator controllers;
  for (HostControllerIterator::const_iterator it = controllers.Begin(); it != controllers.End(); ++it) {
    Schema::HostBusAdapter* adapter = new Schema::HostBusAdapter(*it);
    ConcreteBMICDevice probe(*it, 0, 32, 128);
    SenseControllerCommand<IdentifyControllerTrait> identify(0, 0);
    identify.Perform(probe);
    // The SAS feature flag chooses the identity: SAS addresses from the subsystem information, or
    // else the access id from the iterator.
    const bool sas = (identify.Data()->bMoreControllerFlags & kSasFeatures) != 0;
    PublishAdapterLocation(*adapter, controllers.GetHostInfo(*it));
    if (sas) {
      SenseControllerCommand<SenseSubsystemInformationTrait> subsystem(0, 0);
      if (subsystem.Perform(probe)) {
        Core::AttributeList addresses;
        const _SUBSYSTEM_PARAMETERS& ports = *subsystem.Data();
        // Both calls append to the same list, so internal ports come before external ones.
        CollectAddresses(ports.bInternalPortCount, ports.additionalInternalPortInfo, addresses);
        CollectAddresses(ports.bExternalPortCount, ports.additionalExternalPortInfo, addresses);
        if (addresses.Size() != 0) {
          PublishText(*adapter, "ATTR_NAME_SAS_ADDRESS", Core::AttributeValue(addresses));
        }
      }
      // Asking the adapter covers both ways of ending without an address: the command failed, or
      // it reported nothing but zero addresses.
      if (!adapter->HasAttribute("ATTR_NAME_SAS_ADDRESS")) {
        PublishText(*adapter, "ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_WARNING_NO_SAS_ADDRESS");
      }
    } else {
      PublishText(*adapter, "ATTR_NAME_ACCESS_ID", controllers.GetAccessId(*it));
      if (!adapter->HasAttribute("ATTR_NAME_ACCESS_ID")) {
        PublishText(*adapter, "ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_WARNING_NO_ACCESS_ID");
      }
    }
    Discovery::PublishChild(root, adapter);
  }
  return result;
}

}  // namespace Operations
