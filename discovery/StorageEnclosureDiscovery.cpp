/*
 * Senses the boxes of a controller or storage system, publishes an enclosure for each, and works
 * out which drive numbers lie in boxes. A visit goes through DiscoverBoxes, which identifies the
 * controller and calls AddBox per address; BoxWalk carries the state between those calls.
 * Controllers with SAS features are walked by enclosure index, the others by port and box, and
 * that mode also decides keys, box numbers and attributes. Enclosures known before the visit are
 * listed first, struck off as they turn up, and removed if left over.
 */
#include "discovery/StorageEnclosureDiscovery.h"

#include <cstring>

#include "commands/CommandReport.h"
#include "commands/ControllerCommand.h"
#include "commands/ControllerDriveMaps.h"
#include "commands/ControllerTraits.h"
#include "commands/EnclosureCommands.h"
#include "core/DeviceFinder.h"
#include "core/DeviceLookup.h"
#include "discovery/CodeNames.h"
#include "discovery/DeviceIdentity.h"
#include "discovery/DiscoveryText.h"
#include "schema/ArrayController.h"
#include "schema/DriveCage.h"
#include "schema/NamedFilters.h"
#include "schema/StorageEnclosure.h"
#include "schema/StorageSystem.h"
#include "schema/TypeNames.h"
#include "selk/Transports.h"
#include "tables/VendorTables.h"

using Discovery::DecimalText;
using Discovery::PublishText;

namespace {

// SEP discovery reads this private attribute by the same name. It is set in index mode only, and
// its filter uses its presence to decide whether an enclosure can be searched.
constexpr char kBoxIndex[] = "ATTR_NAME_BOX_INDEX";

constexpr char kFanOk[] = "ATTR_VALUE_FAN_STATUS_OK";
constexpr char kFanDegraded[] = "ATTR_VALUE_FAN_STATUS_DEGRADED";
constexpr char kFanFailure[] = "ATTR_VALUE_FAN_STATUS_FAILURE";
constexpr char kPowerNotRedundant[] = "ATTR_VALUE_POWER_SUPPLY_STATUS_NOT_REDUNDANT";
constexpr char kPowerRedundant[] = "ATTR_VALUE_POWER_SUPPLY_STATUS_REDUNDANT";
constexpr char kPowerDegraded[] = "ATTR_VALUE_POWER_SUPPLY_STATUS_REDUNDANT_DEGRADED";
constexpr char kTemperatureOk[] = "ATTR_VALUE_TEMPERATURE_STATUS_OK";
constexpr char kTemperatureWarning[] = "ATTR_VALUE_TEMPERATURE_STATUS_WARNING_CONDITION";
constexpr char kTemperatureCritical[] = "ATTR_VALUE_TEMPERATURE_STATUS_CRITICAL_CONDITION";
constexpr char kStatusOk[] = "ATTR_VALUE_STATUS_OK";
constexpr char kStatusDegraded[] = "ATTR_VALUE_STATUS_DEGRADED";
constexpr char kStatusCritical[] = "ATTR_VALUE_STATUS_CRITICAL";

// The environment of one path to a box, from its alarm data.
struct Environment {
  Common::string fan;
  Common::string power;
  Common::string temperature;
  Common::string status;
};

// A reading whose valid bit is clear stays empty, except power, which then counts as not
// redundant; that alone does not worsen the status. Example: alarm 0x08, valid 0x09 gives fan OK,
// power redundant-degraded, temperature empty and status degraded.
Environment EnvironmentOf(uint8_t alarm, uint8_t temperature, uint8_t valid) {
  Environment e;
  if ((valid & 0x01) != 0) {
    e.fan = (alarm & 0x10) != 0 ? kFanDegraded : (alarm & 0x01) != 0 ? kFanFailure : kFanOk;
  }
  e.power = (valid & 0x08) == 0 ? kPowerNotRedundant : (alarm & 0x08) != 0 ? kPowerDegraded : kPowerRedundant;
  if ((valid & 0x02) != 0) {
    e.temperature = (temperature & 0x01) != 0   ? kTemperatureWarning
                    : (temperature & 0x02) != 0 ? kTemperatureCritical
                                                : kTemperatureOk;
  }
  if (e.fan == kFanFailure || e.temperature == kTemperatureCritical) {
    e.status = kStatusCritical;
  } else if (e.fan == kFanDegraded || e.power == kPowerDegraded || e.temperature == kTemperatureWarning) {
    e.status = kStatusDegraded;
  } else {
    e.status = kStatusOk;
  }
  return e;
}

// Accepts storage systems, host bus adapters and local devices that pass the controller status
// filter. A null device is not applicable.
class DiscoverStorageEnclosureFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override {
    Core::FilterReturn result;
    if (device.Get() == nullptr) {
      result.SetUnavailable(Core::FilterReturn::ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
      return result;
    }
    bool localInGoodStanding = false;
    // A local device that fails the status filter keeps that filter's reason, because the type
    // test below runs only while the result is still available.
    if (device->HasAttributeValue("ATTR_NAME_LOCATION", "ATTR_VALUE_LOCATION_LOCAL")) {
      result = FilterControllerStatus().Apply(device);
      localInGoodStanding = result.IsAvailable();
    }
    // A device that is not local gets through by type alone, so a remote array controller is
    // refused here.
    if (result.IsAvailable() &&
        !device->HasAttributeValue(Schema::ATTR_NAME_TYPE, Schema::ATTR_VALUE_TYPE_STORAGE_SYSTEM) &&
        !device->HasAttributeValue(Schema::ATTR_NAME_TYPE, Schema::ATTR_VALUE_TYPE_HBA) &&
        !localInGoodStanding) {
      result.SetUnavailable(Core::FilterReturn::ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
    }
    return result;
  }
};

// The caller passes the whole fixed-width product field, so an entry matches only if it has the
// same padding at its end.
bool IsEnclosureBoard(const Common::string& product) {
  for (const char* board : VendorTables::kEnclosureBoardProductIds) {
    if (product == Common::string(board, std::strlen(board))) {
      return true;
    }
  }
  return false;
}

// The enclosure published earlier in this visit under the key.
Common::shared_ptr<Core::Device> FindEnclosure(Core::Device& device, const Common::string& key) {
  Core::DeviceList enclosures = FindDescendants(
      device.GetSelf(), Core::Attribute(Schema::ATTR_NAME_TYPE, Schema::ATTR_VALUE_TYPE_STORAGE_ENCLOSURE));
  for (Core::DeviceList::iterator it = enclosures.Begin(); it != enclosures.End(); ++it) {
    const Schema::StorageEnclosure* enclosure = dynamic_cast<const Schema::StorageEnclosure*>(it->Get());
    if (enclosure != nullptr && enclosure->GetIdentityKey() == key) {
      return *it;
    }
  }
  return Common::shared_ptr<Core::Device>();
}

bool ListHas(const Common::list<Common::string>& keys, const Common::string& key) {
  for (Common::list<Common::string>::const_iterator it = keys.Begin(); it != keys.End(); ++it) {
    if (*it == key) {
      return true;
    }
  }
  return false;
}

// Empty text for a missing attribute, so it can be compared with the status names without a
// separate check.
Common::string ValueOf(Core::Device& device, const char* name) {
  return device.HasAttribute(name) ? device.GetValueString(name) : Common::string();
}

// The parameter must stay a uint8_t: SEP discovery takes the value out as an unsigned char and
// would fall back to index 0 for any other stored type.
void SetBoxIndex(Core::Device& enclosure, uint8_t index) {
  enclosure.SetPrivateAttribute(Core::PrivateAttribute(kBoxIndex, Common::Any(index)));
}

}  // namespace

// Inquiry fields are fixed-width, blank-padded and not NUL-terminated, hence memcmp with lengths
// and the blanks in the vendor names. Only the first 8 product bytes count, so longer ids with
// that beginning match too. Without valid inquiry data the answer is false.
bool IsInternalServerBox(const _SENSE_BUS_PARAMETERS& box) {
  if (box.bInquiryValid == 0) {
    return false;
  }
  const char* vendor = box.boxInquiryData.sVendorID;
  const bool ours = std::memcmp(vendor, "DRUMMEL ", 8) == 0 || std::memcmp(vendor, "VELKA   ", 8) == 0;
  return ours && std::memcmp(box.boxInquiryData.sProductID, "BASTRION", 8) == 0;
}

namespace {

// The 16 numbers of one box in port mode: the first is
// (port x boxes per port + box) x 16, taken modulo 256 as the controller does.
void SetBoxDrives(DriveMap& map, uint8_t drivesPerBus, uint32_t port, uint32_t box) {
  // With 32 drives per bus, port 1 and box 1 give (1 x 2 + 1) x 16 = 48, so drives 48 to 63 are
  // set. After the wrap the start is a multiple of 16 up to 240, so the last number never passes
  // 255.
  const uint8_t first = uint8_t((port * (drivesPerBus / 16) + box) * 16);
  for (uint32_t i = 0; i < 16; ++i) {
    map.Set(size_t(first) + i, true);
  }
}

// Enclosure indexes are one byte; 255 is not an index.
constexpr uint32_t kEnclosureIndexLimit = 255;

}  // namespace

// Collects the drive numbers that belong to boxes. A drive cage answers for itself; for other
// devices the boxes are sensed again, by index with SAS features and by port and box without.
PhysicalDriveMap CagedDriveNumbers(Core::Device& device, BMICDevice& bmic,
                                   const _IDENTIFY_CONTROLLER& identify) {
  PhysicalDriveMap caged(bmic);
  const uint8_t drivesPerBus = identify.bDrivesPerBus;
  if (Schema::DriveCage* cage = dynamic_cast<Schema::DriveCage*>(&device)) {
    // With no drives per bus there is nothing to compute a range from, so the cage's own bay map
    // is used.
    if (drivesPerBus == 0) {
      caged = cage->GetDriveBayMap();
    } else {
      SetBoxDrives(caged, drivesPerBus, cage->GetPortNumber(), cage->GetBoxNumber());
    }
    return caged;
  }
  if ((identify.bMoreControllerFlags & kSasFeatures) != 0) {
    const uint32_t wanted = identify.bEnclosureCount;
    uint32_t accepted = 0;
    // Indexes may have gaps: one that fails or is rejected is not counted, and the search goes on
    // until the reported number of enclosures is accepted or the limit is reached.
    for (uint32_t index = 0; accepted < wanted && index < kEnclosureIndexLimit; ++index) {
      SenseControllerCommand<SenseBusParametersTrait> bus(index, 0);
      if (!bus.Perform(bmic)) {
        continue;
      }
      // A box without bays contributes no drives and is passed over, unless it is the server's
      // internal box.
      if (!IsInternalServerBox(*bus.Data()) && bus.Data()->bBayCount == 0) {
        continue;
      }
      caged |= BayDriveMap(bmic, bus.WholeBlock());
      ++accepted;
    }
    return caged;
  }
  for (uint32_t box = 0; box < 2; ++box) {
    for (uint32_t port = 0; port < identify.bProtocolChipCount; ++port) {
      // The box goes in the second byte and the port in the low byte: box 1, port 2 is 258. AddBox
      // builds its address the same way.
      SenseControllerCommand<SenseBusParametersTrait> bus(box * 256 + port, 0);
      if (bus.Perform(bmic) && IsInternalServerBox(*bus.Data())) {
        SetBoxDrives(caged, drivesPerBus, port, box);
      }
    }
  }
  return caged;
}

// Position 5 stays 5 in index mode and becomes 133 otherwise.
uint32_t LibraryDriveNumber(uint16_t position, bool indexMode) {
  return indexMode ? position : uint32_t(position) + 128;
}

namespace Operations {

// The state of one controller or storage-system visit.
struct DiscoverStorageEnclosure::BoxWalk {
  // Returned by the visit; set through the report of the identify command, not by a box that
  // cannot be sensed.
  Core::OperationReturn result;
  // Enclosures present before the walk, less those AddBox has published again.
  Core::DeviceList notFoundAgain;
  // Identity keys published in this visit; a second box with a listed key is a further path to the
  // same enclosure.
  Common::list<Common::string> keys;
  Common::shared_ptr<Core::Device> controlling;
  // Points into the reply of the identify command held by DiscoverBoxes, so it is valid only while
  // that function runs. AddBox uses it unchecked and must not be called before it is set.
  const _IDENTIFY_CONTROLLER* identify = nullptr;
  bool indexMode = false;
};

Core::OperationReturn DiscoverStorageEnclosure::Visit(Schema::ArrayController& controller) {
  return DiscoverBoxes(controller, static_cast<ConcreteBMICDevice&>(controller));
}

Core::OperationReturn DiscoverStorageEnclosure::Visit(Schema::StorageSystem& system) {
  return DiscoverBoxes(system, static_cast<ConcreteBMICDevice&>(system));
}

Common::shared_ptr<Core::Filter> DiscoverStorageEnclosure::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new DiscoverStorageEnclosureFilter());
}

// Runs one visit from start to end: remember the known enclosures, identify the controller, sense
// the boxes in the right mode, then remove what did not return.
Core::OperationReturn DiscoverStorageEnclosure::DiscoverBoxes(Core::Device& device, BMICDevice& bmic) {
  BoxWalk walk;
  // Taken before the first publish, otherwise this visit's own enclosures would be on the list as
  // well.
  walk.notFoundAgain = FindDescendants(
      device.GetSelf(), Core::Attribute(Schema::ATTR_NAME_TYPE, Schema::ATTR_VALUE_TYPE_STORAGE_ENCLOSURE));
  SenseControllerCommand<IdentifyControllerTrait> identify(0, 0);
  if (PerformBmicCommandAndReport(identify, bmic, walk.result)) {
    walk.controlling = FindControllingDevice(device.GetSelf());
    walk.identify = identify.Data();
    walk.indexMode = (walk.identify->bMoreControllerFlags & kSasFeatures) != 0;
    if (walk.indexMode) {
      const uint32_t wanted = walk.identify->bEnclosureCount;
      uint32_t accepted = 0;
      // Rejected indexes are not counted, so gaps do not end the walk early. It stops at 254,
      // which fits the one-byte port argument and leaves out 255.
      for (uint32_t index = 0; accepted < wanted && index < 255; ++index) {
        if (AddBox(device, bmic, uint8_t(index), 0, walk)) {
          ++accepted;
        }
      }
    } else {
      // Every port is tried with box 0 before box 1, so the first path found to an enclosure sets
      // its box number and first readings.
      for (uint32_t box = 0; box < 2; ++box) {
        for (uint32_t port = 0; port < walk.identify->bProtocolChipCount; ++port) {
          AddBox(device, bmic, uint8_t(port), uint8_t(box), walk);
        }
      }
    }
  }
  // What is still listed was not published again in this visit.
  for (Core::DeviceList::iterator it = walk.notFoundAgain.Begin(); it != walk.notFoundAgain.End(); ++it) {
    device.RemoveDevice(*it);
  }
  return walk.result;
}

// Returns whether the address holds an accepted box, also when it only adds a path to an enclosure
// already published. In index mode port carries the enclosure index and box is 0.
bool DiscoverStorageEnclosure::AddBox(Core::Device& device, BMICDevice& bmic, uint8_t port, uint8_t box,
                                      BoxWalk& walk) {
  SenseControllerCommand<SenseBusParametersTrait> sense(uint32_t(box) * 256u + port, 0);
  if (!sense.Perform(bmic)) {
    return false;
  }
  const _SENSE_BUS_PARAMETERS& reply = *sense.Data();
  const _BOX_INQUIRY_DATA& inquiry = reply.boxInquiryData;
  const Common::string product(inquiry.sProductID, sizeof inquiry.sProductID);
  const bool inquiryValid = reply.bInquiryValid != 0;
  Core::Device* controlling = walk.controlling.Get();
  const bool kelpie = controlling != nullptr && controlling->HasPrivateAttributeValue(
                                                    "ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY",
                                                    "ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_KELPIE_PYREWICK");
  // There are three ways in: the server's internal box, a box with bays in index mode, or a known
  // enclosure board on the one firmware family, which needs valid inquiry data.
  const bool accepted = IsInternalServerBox(reply) || (walk.indexMode && reply.bBayCount > 0) ||
                        (kelpie && inquiryValid && IsEnclosureBoard(product));
  if (!accepted) {
    return false;
  }

  const uint8_t scsiTarget = reply.bSCSITargetID;
  uint8_t target = 0;
  if (controlling != nullptr &&
      controlling->HasAttributeValue(Schema::ATTR_NAME_TYPE, Schema::ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
    // Port 0 with SCSI target 15 gives 16 | 15 = 31. The cast keeps the low eight bits.
    target = uint8_t(((port + 1u) * 16u) | scsiTarget);
  } else if (controlling != nullptr &&
             controlling->HasAttributeValue(Schema::ATTR_NAME_TYPE, Schema::ATTR_VALUE_TYPE_STORAGE_SYSTEM)) {
    const uint8_t drivesPerBus = walk.identify->bDrivesPerBus;
    // Outside the 8 and 16 drive layouts the box has a bit of its own: port 1, box 1, target 3
    // gives 32 | 16 | 3 = 51.
    target = drivesPerBus == 8 || drivesPerBus == 16 ? uint8_t(((port + 1u) * 16u) | scsiTarget)
                                                     : uint8_t((port * 32u) | (box * 16u) | scsiTarget);
  }
  const uint8_t ports = walk.identify->bProtocolChipCount;
  // Without a reported number, boxes are counted port by port: with 2 ports, port 1 of box 1 is 1
  // + 1 x 2 + 1 = 4.
  const uint8_t boxNumber = walk.indexMode ? reply.bPhysicalBox : uint8_t(port + box * ports + 1);

  Common::string serial;
  bool serialRead = false;
  Schema::StorageSystem* system = dynamic_cast<Schema::StorageSystem*>(controlling);
  // On a Fibre Channel storage system the chassis serial number is read through a pass-through to
  // the target worked out above. The text starts after two bytes; if the command fails, the sensed
  // reply supplies the serial number.
  if (system != nullptr && system->GetBusType() == "ATTR_VALUE_BUS_TYPE_FIBRE") {
    ConcreteC5PassThroughDevice passThrough(static_cast<ConcreteSCSIDevice&>(*system).GetHandle(), target);
    uint8_t buffer[32] = {};
    ReadChassisSerialNumber read(buffer);
    if (read.Perform(static_cast<SCSIDevice&>(passThrough))) {
      serial = Discovery::FixedFieldText(buffer + 2, 30);
      serialRead = true;
    }
  }
  if (!serialRead) {
    serial = Discovery::FieldText(reply.sChassisSerialNumber);
  }
  const bool external = (reply.wConnectionFlags & 0x0001) != 0;

  // The key decides whether two addresses are one enclosure. In index mode the address is always
  // appended: serial "ABC" at index 3 gives "ABC30".
  Common::string key = serial;
  const Common::string address = DecimalText(port) + DecimalText(box);
  if (walk.indexMode) {
    if (key.IsEmpty()) {
      key = device.GetValueString(Core::Device::ATTR_NAME_UNIQUE_ID);
    }
    // Keeps boxes of one chassis apart, since they share its serial number.
    key = key + address;
  } else if (key.IsEmpty()) {
    if (external) {
      key = address;
    } else if (device.HasAttribute("ATTR_NAME_CHASSIS_SERIAL_NUMBER")) {
      // No address is added here, so internal boxes without a serial number merge into one
      // enclosure for the chassis.
      key = device.GetValueString("ATTR_NAME_CHASSIS_SERIAL_NUMBER");
    } else if (device.HasAttribute("ATTR_NAME_CONTROLLER_SERIAL_NUMBER")) {
      key = device.GetValueString("ATTR_NAME_CONTROLLER_SERIAL_NUMBER") + address;
    } else {
      key = device.GetValueString(Core::Device::ATTR_NAME_UNIQUE_ID) + address;
    }
  }

  const _ALARM_STRUCTURE& alarm = reply.alarmData;
  const Environment path = EnvironmentOf(alarm.bAlarmStatus, alarm.bTempStatus, alarm.bValidAlarmBits);

  // A further path to an enclosure of this visit: its address is added and its readings fill gaps,
  // but no second device is made.
  if (ListHas(walk.keys, key)) {
    Common::shared_ptr<Core::Device> found = FindEnclosure(device, key);
    Schema::StorageEnclosure* enclosure = dynamic_cast<Schema::StorageEnclosure*>(found.Get());
    if (enclosure == nullptr) {
      return true;
    }
    enclosure->AddPortBox(Schema::StorageEnclosure::PortBox(port, box));
    Common::string fan = ValueOf(*enclosure, "ATTR_NAME_FAN_STATUS");
    // An earlier path without a valid fan reading left the attribute out, so this path may supply
    // it; a reading already there is kept. Temperature works the same way.
    if (!enclosure->HasAttribute("ATTR_NAME_FAN_STATUS")) {
      PublishText(*enclosure, "ATTR_NAME_FAN_STATUS", path.fan);
      fan = path.fan;
    }
    Common::string power = ValueOf(*enclosure, "ATTR_NAME_POWER_SUPPLY_STATUS");
    // "Not redundant" is also what a path without valid power data reports, so it gives way to
    // this path's value.
    if (power == kPowerNotRedundant) {
      PublishText(*enclosure, "ATTR_NAME_POWER_SUPPLY_STATUS", path.power);
      power = path.power;
    }
    Common::string temperature = ValueOf(*enclosure, "ATTR_NAME_TEMPERATURE_STATUS");
    if (!enclosure->HasAttribute("ATTR_NAME_TEMPERATURE_STATUS")) {
      PublishText(*enclosure, "ATTR_NAME_TEMPERATURE_STATUS", path.temperature);
      temperature = path.temperature;
    }
    Common::string status = path.status;
    if (fan == kFanDegraded || power == kPowerDegraded || temperature == kTemperatureWarning) {
      status = kStatusDegraded;
    } else if (fan == kFanFailure || temperature == kTemperatureCritical) {
      status = kStatusCritical;
    }
    PublishText(*enclosure, "ATTR_NAME_STATUS", status);
    if (walk.indexMode) {
      SetBoxIndex(*enclosure, port);
    }
    return true;
  }

  walk.keys.PushBack(key);
  Schema::StorageEnclosure* enclosure = new Schema::StorageEnclosure(boxNumber, serial, key, target);
  // Takes ownership at once; the raw pointer is kept only to reach the enclosure's own methods.
  Common::shared_ptr<Core::Device> owned(enclosure);
  enclosure->AddPortBox(Schema::StorageEnclosure::PortBox(port, box));
  PublishText(*enclosure, "ATTR_NAME_LOCATION",
              external ? "ATTR_VALUE_LOCATION_EXTERNAL" : "ATTR_VALUE_LOCATION_INTERNAL");
  // Bus mode applies only to port addressing and is read from the fifteenth character of the
  // product id.
  if (!walk.indexMode) {
    PublishText(*enclosure, "ATTR_NAME_BUS_MODE",
                product.CharAt(14) == 'D' ? "ATTR_VALUE_BUS_MODE_DUPLEX" : "ATTR_VALUE_BUS_MODE_SIMPLEX");
  }
  PublishText(*enclosure, "ATTR_NAME_FAN_STATUS", path.fan);
  PublishText(*enclosure, "ATTR_NAME_POWER_SUPPLY_STATUS", path.power);
  PublishText(*enclosure, "ATTR_NAME_TEMPERATURE_STATUS", path.temperature);
  PublishText(*enclosure, "ATTR_NAME_STATUS", path.status);
  const uint8_t present = reply.paths.bRedundantPathPresentMap;
  const uint8_t failed = reply.paths.bRedundantPathFailureMap;
  // With both maps zero there are no redundant paths and no attribute. A failed path outranks the
  // cabling flags: failure map 0 with flags 0x2000 reports cabling, any failure bit reports a path
  // failure.
  if (present != 0 || failed != 0) {
    const char* multiDomain = failed != 0 ? "ATTR_VALUE_MULTI_DOMAIN_STATUS_PATH_FAILURE"
                              : (reply.wConnectionFlags & 0x6000) != 0
                                  ? "ATTR_VALUE_MULTI_DOMAIN_STATUS_CABLING_NOT_RECOMMENDED"
                                  : "ATTR_VALUE_MULTI_DOMAIN_STATUS_OK";
    enclosure->SetAttribute(Core::Attribute("ATTR_NAME_MULTI_DOMAIN_STATUS", multiDomain));
  }
  if (walk.indexMode) {
    enclosure->SetAttribute(Core::Attribute("ATTR_NAME_PORT", Discovery::FieldText(reply.sPhysicalPort)));
    SetBoxIndex(*enclosure, port);
    if (inquiryValid) {
      enclosure->SetAttribute(
          Core::Attribute("ATTR_NAME_PRODUCT_ID", Discovery::FieldText(inquiry.sProductID)));
      enclosure->SetAttribute(
          Core::Attribute("ATTR_NAME_VENDOR_ID", Discovery::FieldText(inquiry.sVendorID)));
      enclosure->SetAttribute(
          Core::Attribute("ATTR_NAME_FIRMWARE_REVISION", Discovery::FieldText(inquiry.sProductRevision)));
    }
  }
  if ((walk.identify->dwYetMoreControllerFlags & 0x20000) != 0) {
    // Set when the list has an entry: a list of one path map has an empty
    // text, which an ordinary publish would take for "nothing".
    const Core::AttributeList paths = Discovery::MultiDomainPaths(reply.paths);
    if (!paths.IsEmpty()) {
      enclosure->SetAttribute(Core::Attribute("ATTR_NAME_MULTI_DOMAIN_PATHS", Core::AttributeValue(paths)));
    }
  }
  // Strikes the matching old entry so that the clean-up in DiscoverBoxes does not remove this
  // enclosure. Erasing may invalidate the iterator, so the loop ends right there.
  for (Core::DeviceList::iterator it = walk.notFoundAgain.Begin(); it != walk.notFoundAgain.End(); ++it) {
    if (enclosure->IsSameDevice(**it)) {
      walk.notFoundAgain.Erase(it);
      break;
    }
  }
  Core::DevicePublisher::Publish(device, owned);
  return true;
}

}  // namespace Operations
