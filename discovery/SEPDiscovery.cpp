/*
 * Finds enclosure processors and publishes each with its identity and component versions. Both
 * visits lead to FindSEPs, except for an enclosure behind a host bus adapter, whose held processor
 * is cloned into the tree. FindSEPs makes candidates from a storage system's bus parameters or
 * from the physical LUN list; AddSEP identifies each one, drops those of another box index, reads
 * versions and publishes. The box index of an enclosure is a private attribute set by the storage
 * enclosure discovery, which therefore has to come first.
 */
#include "discovery/SEPDiscovery.h"

#include <algorithm>
#include <type_traits>

#include "commands/CommandReport.h"
#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "commands/EnclosureCommands.h"
#include "commands/ScsiCommands.h"
#include "common/Any.h"
#include "core/DeviceFinder.h"
#include "core/DeviceLookup.h"
#include "discovery/CodeNames.h"
#include "discovery/DeviceIdentity.h"
#include "discovery/DiscoveryText.h"
#include "schema/ArrayController.h"
#include "schema/ControllerFeatureFilters.h"
#include "schema/PhysicalDrive.h"
#include "schema/SEP.h"
#include "schema/StorageEnclosure.h"
#include "schema/TypeNames.h"
#include "tables/VendorTables.h"

using Discovery::PublishText;

namespace {

// The index a controller's visit passes on, matched by AddSEP against the identify reply. The
// enclosure walk stops at index 254, so no enclosure gets this value from it.
constexpr uint8_t kOutsideAnyBox = 0xFF;

// REPORT PHYSICAL LUNS device type of an enclosure processor.
constexpr uint8_t kLunTypeSep = 6;

// The position is the kind number passed to GetVersion, so the order must follow that command's
// kinds. The compiler refuses too many names but fills missing ones with null pointers.
const char* const kVersionBufferNames[ReadEnclosureSubcomponentVersions::kKinds] = {
    "ATTR_NAME_SEP_VERSION",
    "ATTR_NAME_BPM_VERSION",
    "ATTR_NAME_FCM_VERSION",
    "ATTR_NAME_HMM_VERSION",
    "ATTR_NAME_7_SEGMENT_LED_DISPLAY_VERSION",
    "ATTR_NAME_ISMIC_VERSION",
    "ATTR_NAME_POWER_SUPPLY_VERSION",
};

// Indexed by the slot number passed to GetVersion, so a name moved here would label another
// component's version. The power supply name is also in the table above, but a processor is read
// through one table or the other.
const char* const kElementVersionNames[ReadEnclosureSubcomponentVersions2::kSlots] = {
    "ATTR_NAME_DRIVE_BAY_VERSION",
    "ATTR_NAME_DRIVE_BAY_CONNECTOR_VERSION",
    "ATTR_NAME_ENCLOSURE_VERSION",
    "ATTR_NAME_POWER_SUPPLY_VERSION",
    "ATTR_NAME_FAN_MODULE_1_VERSION",
    "ATTR_NAME_FAN_MODULE_2_VERSION",
    "ATTR_NAME_PORT_A_ENCLOSURE_LINK_MODULE_VERSION",
    "ATTR_NAME_PORT_A1_SAS_EXTERNAL_CONNECTOR_VERSION",
    "ATTR_NAME_PORT_A2_SAS_EXTERNAL_CONNECTOR_VERSION",
    "ATTR_NAME_PORT_A_SAS_EXPANDER_VERSION",
    "ATTR_NAME_PORT_A_ALPHANUMERIC_DISPLAY_VERSION",
    "ATTR_NAME_PORT_A_TEMPERATURE_SENSOR_VERSION",
    "ATTR_NAME_PORT_B_ENCLOSURE_LINK_MODULE_VERSION",
    "ATTR_NAME_PORT_B1_SAS_EXTERNAL_CONNECTOR_VERSION",
    "ATTR_NAME_PORT_B2_SAS_EXTERNAL_CONNECTOR_VERSION",
    "ATTR_NAME_PORT_B_SAS_EXPANDER_VERSION",
    "ATTR_NAME_PORT_B_ALPHANUMERIC_DISPLAY_VERSION",
    "ATTR_NAME_PORT_B_TEMPERATURE_SENSOR_VERSION",
    "ATTR_NAME_MIDPLANE_LOGIC_VERSION",
    "ATTR_NAME_LED_CONTROL_PSOC_VERSION",
    "ATTR_NAME_MIDPLANE_TEMPERATURE_SENSOR_VERSION",
    "ATTR_NAME_POWER_CONVERTER_BOX_VERSION",
};

// False for null, so callers can pass a parent or a controlling device without checking it first.
bool IsOfType(const Common::shared_ptr<Core::Device>& device, const char* type) {
  return device.Get() != nullptr && device->HasAttributeValue(Schema::ATTR_NAME_TYPE, type);
}

// Checks only controllers and enclosures; a device of another type, or null, leaves the result at
// its available default.
class DiscoverSEPFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override {
    Core::FilterReturn result;
    if (IsOfType(device, Schema::ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
      // Location is tested before features, so a controller that is not local reports "not
      // applicable" even if it also lacks SAS features.
      if (!device->HasAttributeValue("ATTR_NAME_LOCATION", "ATTR_VALUE_LOCATION_LOCAL")) {
        result.SetUnavailable(Core::FilterReturn::ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
      } else if (!FilterSASControllerFeatures().Apply(device).IsAvailable()) {
        result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_SAS_FEATURES_NOT_SUPPORTED");
      }
    } else if (IsOfType(device, Schema::ATTR_VALUE_TYPE_STORAGE_ENCLOSURE)) {
      // An enclosure below a host bus adapter needs no box index, since its visit uses the
      // processor it holds. The others need one to pick out their processors.
      if (!IsOfType(device->GetParent(), Schema::ATTR_VALUE_TYPE_HBA) &&
          !device->HasPrivateAttribute("ATTR_NAME_BOX_INDEX")) {
        result.SetUnavailable(Core::FilterReturn::ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
      }
    }
    return result;
  }
};

// The model name of an enclosure product id, or the id itself.
Common::string EnclosureProductName(const Common::string& productId) {
  // The match is exact and the first row wins. An id without a row comes back unchanged, so the
  // model lists can also be matched by a plain product id.
  for (const VendorTables::EnclosureModelRow& row : VendorTables::kEnclosureModelRows) {
    if (productId == row.productId) {
      return row.modelName;
    }
  }
  return productId;
}

bool InList(const Common::string& name, const char* const* names, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (name == names[i]) {
      return true;
    }
  }
  return false;
}

// Version commands go through the processor's own pass-through transport; a
// failed one adds nothing.
void PublishVersions(Schema::SEP& sep) {
  // Needs the product id, which AddSEP publishes beforehand. The name is trimmed because InList
  // compares whole strings and padding would prevent a match.
  const Common::string name = EnclosureProductName(sep.GetValueString("ATTR_NAME_PRODUCT_ID")).Trim();
  SCSIDevice& transport = sep;
  // The model decides which command set is used. A name in both lists takes this branch only, and
  // a name in neither sends no command.
  if (InList(name, VendorTables::kVersionBufferEnclosureModels,
             VendorTables::kVersionBufferEnclosureModelCount)) {
    uint8_t buffer[ReadEnclosureSubcomponentVersions::kSize] = {};
    ReadEnclosureSubcomponentVersions versions(buffer);
    // Versions are published only when the command succeeded and its reply could be parsed;
    // otherwise the zeroed buffer would be taken for data.
    if (versions.Perform(transport) && versions.ParseVersions()) {
      for (int kind = 0; kind < ReadEnclosureSubcomponentVersions::kKinds; ++kind) {
        PublishText(sep, kVersionBufferNames[kind], versions.GetVersion(kind));
      }
    }
  } else if (InList(name, VendorTables::kElementDescriptorEnclosures,
                    VendorTables::kElementDescriptorEnclosureCount)) {
    // The configuration page is read first because ParseVersions needs it to interpret the
    // descriptors. If it fails, the descriptors are not requested.
    uint8_t configuration[ReadEnclosureConfigurationDiagnosticPage::kSize] = {};
    ReadEnclosureConfigurationDiagnosticPage page(configuration);
    if (!page.Perform(transport)) {
      return;
    }
    // Revision "2.10" becomes "(1) 2.10". This text is published before the descriptor command, so
    // it stays when that command fails.
    PublishText(sep, "ATTR_NAME_SEP_VERSION", Common::string("(1) ") + page.GetProductRevision());
    uint8_t descriptors[ReadEnclosureSubcomponentVersions2::kSize] = {};
    ReadEnclosureSubcomponentVersions2 elements(descriptors);
    if (elements.Perform(transport) && elements.ParseVersions(configuration)) {
      for (int slot = 0; slot < ReadEnclosureSubcomponentVersions2::kSlots; ++slot) {
        PublishText(sep, kElementVersionNames[slot], elements.GetVersion(slot));
      }
    }
  }
}

}  // namespace

namespace Operations {

// The controller is parent and both transports at once: the processors found are published
// directly below it.
Core::OperationReturn DiscoverSEP::Visit(Schema::ArrayController& controller) {
  ConcreteSCSIDevice& scsi = controller;
  return FindSEPs(controller, controller, scsi, scsi.GetHandle(), kOutsideAnyBox);
}

// Picks the route by the device that controls the enclosure's parent: the held processor for a
// host bus adapter, otherwise a search with this enclosure's box index.
Core::OperationReturn DiscoverSEP::Visit(Schema::StorageEnclosure& enclosure) {
  Common::shared_ptr<Core::Device> controlling = FindControllingDevice(enclosure.GetParent());
  if (IsOfType(controlling, Schema::ATTR_VALUE_TYPE_HBA)) {
    // Found through its processor: nothing to ask the adapter.
    Common::shared_ptr<Core::Device> held = enclosure.GetEnclosureProcessor();
    // A clone is published, so the enclosure keeps its own processor object. Without a held
    // processor the visit succeeds and adds nothing.
    if (held.Get() != nullptr) {
      Core::DevicePublisher::Publish(enclosure, held->Clone());
    }
    return Core::OperationReturn();
  }
  // Both casts also give null when no controlling device was found, so the check below covers that
  // case as well as a device lacking either transport.
  ConcreteBMICDevice* bmic = dynamic_cast<ConcreteBMICDevice*>(controlling.Get());
  ConcreteSCSIDevice* scsi = dynamic_cast<ConcreteSCSIDevice*>(controlling.Get());
  if (bmic == nullptr || scsi == nullptr) {
    return Core::OperationReturn("ATTR_VALUE_STATUS_FAILURE");
  }
  // The value stays in a local because index points into it. It must have been stored as an
  // unsigned char: another type, or no value, gives a null pointer and box index 0.
  const Common::Any box = enclosure.GetPrivateAttribute("ATTR_NAME_BOX_INDEX");
  const unsigned char* index = Common::AnyCast<unsigned char>(box);
  return FindSEPs(enclosure, *bmic, *scsi, scsi->GetHandle(), index != nullptr ? *index : 0);
}

// Lists candidates in one of two ways and passes each to AddSEP. A failed listing returns success
// with nothing added, while the first failed AddSEP ends the loop and becomes the result.
Core::OperationReturn DiscoverSEP::FindSEPs(Core::Device& device, BMICDevice& bmic, SCSIDevice& scsi,
                                            SELK_HANDLE handle, uint8_t boxIndex) {
  Core::OperationReturn result;
  Common::shared_ptr<Core::Device> controlling = FindControllingDevice(device.GetSelf());
  if (IsOfType(controlling, Schema::ATTR_VALUE_TYPE_STORAGE_SYSTEM)) {
    // A storage system names its processors by device number in the bus parameters of the box.
    SenseControllerCommand<SenseBusParametersTrait> bus(boxIndex, 0);
    if (!bus.Perform(bmic)) {
      return result;
    }
    const _SENSE_BUS_PARAMETERS& box = *bus.Data();
    // The member holds 16 numbers; a larger count would read the members
    // behind it.
    const size_t count = std::min<size_t>(box.bSEPCount, std::extent_v<decltype(box.wSEPDeviceNumbers)>);
    for (size_t i = 0; i < count && result.IsSuccess(); ++i) {
      const uint16_t number = box.wSEPDeviceNumbers[i];
      result = AddSEP(device, controlling, bmic, Common::shared_ptr<Core::Device>(new Schema::SEP(number)),
                      boxIndex);
    }
    return result;
  }
  std::vector<std::array<uint8_t, 24>> entries;
  if (!Discovery::PhysicalLunEntries(scsi, handle, entries)) {
    return result;
  }
  for (auto entry = entries.begin(); entry != entries.end() && result.IsSuccess(); ++entry) {
    // Byte 16 must hold the processor type and the low six bits of byte 3 must be zero. With byte
    // 3 at 0x40 the entry passes (0x40 & 0x3F is 0); with 0x41 it is skipped.
    if ((*entry)[16] != kLunTypeSep || ((*entry)[3] & 0x3F) != 0) {
      continue;
    }
    const PassThruTarget target = Discovery::LunTarget(handle, entry->data());
    result = AddSEP(device, controlling, bmic, Common::shared_ptr<Core::Device>(new Schema::SEP(target)),
                    boxIndex);
  }
  return result;
}

// The candidate must be a Schema::SEP, as the cast is unchecked; both loops in FindSEPs create
// one. The order is identify, compare box, set identity, read versions, publish.
Core::OperationReturn DiscoverSEP::AddSEP(Core::Device& device,
                                          const Common::shared_ptr<Core::Device>& controlling,
                                          BMICDevice& bmic, const Common::shared_ptr<Core::Device>& candidate,
                                          uint8_t boxIndex) {
  Schema::SEP& sep = static_cast<Schema::SEP&>(*candidate);
  Common::copy_ptr<_PHYSICAL_DRIVE_STATUS> status;
  // Asked by device number, whichever way the candidate was listed; status is read only after the
  // success check.
  Core::OperationReturn result = IdentifyPhysicalDrive(controlling, bmic, sep.GetDeviceNumber(), status);
  if (!result.IsSuccess()) {
    return result;
  }
  if (status.Get()->bBoxIndex != boxIndex) {
    return result;  // another box's processor, published by that enclosure's visit
  }
  Discovery::PublishEnclosureDeviceIdentity(sep, *status.Get(), Discovery::ProductIdSource::kModel,
                                            Discovery::MultiPathSupported(controlling));
  // The version command is chosen by product id, so a processor without one is published without
  // versions.
  if (sep.HasAttribute("ATTR_NAME_PRODUCT_ID")) {
    PublishVersions(sep);
  }
  // Published last, so the tree receives the processor with its identity and versions already set.
  Core::DevicePublisher::Publish(device, candidate);
  return result;
}

Common::shared_ptr<Core::Filter> DiscoverSEP::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new DiscoverSEPFilter());
}

}  // namespace Operations
