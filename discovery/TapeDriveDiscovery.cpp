#include "discovery/TapeDriveDiscovery.h"

#include <cstring>

#include "commands/CommandReport.h"
#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "core/DeviceFinder.h"
#include "discovery/CodeNames.h"
#include "discovery/DiscoveryText.h"
#include "discovery/StorageEnclosureDiscovery.h"
#include "operations/create/DeviceLookup.h"
#include "operations/create/DriveMap.h"
#include "schema/ArrayController.h"
#include "schema/DriveCage.h"
#include "schema/PhysicalDrive.h"
#include "schema/StorageSystem.h"
#include "schema/TapeDrive.h"
#include "schema/TypeNames.h"
#include "selk/DeviceIterators.h"

using Discovery::DecimalText;
using Discovery::PublishText;
using Discovery::ReadField;

namespace {

typedef Common::copy_ptr<uint8_t> Block;
typedef PhysicalDriveDriveMapTemplate3<Block, 31, 4, 86, 16, 166, 2> NonDiskMap;
typedef PhysicalDriveDriveMapTemplate3<Block, 200, 4, 232, 16, 407, 2> BusMap;

// IDENTIFY_CONTROLLER members.
constexpr size_t kProtocolChipCount = 44;
constexpr size_t kDrivesPerBus = 53;
constexpr size_t kMoreControllerFlags = 145;
constexpr uint8_t kEnclosureIndexMode = 0x20;
constexpr size_t kEnclosureCount = 160;

// SENSE_BUS_PARAMETERS.
constexpr size_t kBayCount = 266;
constexpr uint32_t kLastBoxIndex = 255;

// PASS_THROUGH_SPECIAL_INQUIRY.
constexpr size_t kStandardInquiry = 14;
constexpr size_t kStandardVendorId = 22;
constexpr size_t kStandardProductId = 30;
constexpr size_t kStandardRevision = 46;
constexpr size_t kVendorSpecific2 = 58;
constexpr size_t kDeviceType = 280;
constexpr size_t kSerialNumber = 284;
constexpr size_t kDrummelVendorId = 554;
constexpr size_t kDrummelProductId = 562;
constexpr size_t kDrummelRevision = 578;
constexpr uint8_t kSequentialAccess = 1;
constexpr uint8_t kCdDvd = 5;

// PHYSICAL_DRIVE_STATUS.
constexpr size_t kScsiBus = 0;
constexpr size_t kScsiId = 1;
constexpr size_t kPhysicalPort = 112;
constexpr size_t kPhysicalBox = 114;
constexpr size_t kPhysicalBay = 115;
constexpr size_t kPathPresentMap = 1736;
constexpr size_t kPathFailureMap = 1737;
constexpr size_t kActivePathNumber = 1738;
constexpr size_t kMultiPathPorts = 1739;
constexpr size_t kMultiPathBoxes = 1755;

// Drive numbers go out this far above the position on controllers that
// address their boxes by port.
constexpr uint16_t kPortModeOffset = 128;

class DiscoverTapeDriveFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override {
    Core::FilterReturn result;
    if (device.Get() != nullptr &&
        device->HasAttributeValue(Schema::ATTR_NAME_TYPE, Schema::ATTR_VALUE_TYPE_ARRAY_CONTROLLER) &&
        !device->HasAttributeValue("ATTR_NAME_LOCATION", "ATTR_VALUE_LOCATION_LOCAL")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE");
    }
    return result;
  }
};

Block CopyBlock(const uint8_t* data, size_t size) {
  Block copy(new uint8_t[size == 0 ? 1 : size](), size);
  if (size != 0) {
    std::memcpy(copy.Get(), data, size);
  }
  return copy;
}

// The 16 positions of one box, whose base is computed in a byte.
void MarkBox(DriveMap& map, uint32_t port, uint32_t box, uint8_t drivesPerBus) {
  const uint8_t base = uint8_t((port * (drivesPerBus >> 4) + box) * 16);
  for (uint16_t bay = 0; bay < 16; ++bay) {
    map.Set(uint16_t(base + bay), true);
  }
}

// The positions of the boxes the device stands for: a cage its own box; a
// controller or storage system every drive box it reports.
PhysicalDriveMap BoxMap(Core::Device& device, BMICDevice& bmic, const uint8_t* identify, size_t size,
                        bool indexMode) {
  PhysicalDriveMap boxes(bmic);
  const uint8_t drivesPerBus = identify[kDrivesPerBus];
  if (Schema::DriveCage* cage = dynamic_cast<Schema::DriveCage*>(&device)) {
    if (drivesPerBus != 0) {
      MarkBox(boxes, cage->GetPortNumber(), cage->GetBoxNumber(), drivesPerBus);
    } else {
      boxes = cage->GetDriveBayMap();
    }
    return boxes;
  }
  if (indexMode) {
    const uint8_t wanted = uint8_t(Discovery::ReadLittleEndian(identify, size, kEnclosureCount, 1));
    uint32_t accepted = 0;
    for (uint32_t index = 0; accepted < wanted && index < kLastBoxIndex; ++index) {
      SenseControllerCommand<SenseBusParametersTrait> bus(index, 0);
      if (!bus.Perform(bmic)) {
        continue;
      }
      const uint8_t* reply = bus.GetData();
      const size_t replySize = bus.GetDataSize();
      if (!IsInternalServerBox(reply, replySize) &&
          Discovery::ReadLittleEndian(reply, replySize, kBayCount, 1) == 0) {
        continue;
      }
      ++accepted;
      boxes |= BusMap(bmic, CopyBlock(reply, replySize));
    }
    return boxes;
  }
  const uint8_t ports = identify[kProtocolChipCount];
  for (uint32_t box = 0; box < 2; ++box) {
    for (uint32_t port = 0; port < ports; ++port) {
      SenseControllerCommand<SenseBusParametersTrait> bus((box << 8) | port, 0);
      if (bus.Perform(bmic) && IsInternalServerBox(bus.GetData(), bus.GetDataSize())) {
        MarkBox(boxes, port, box, drivesPerBus);
      }
    }
  }
  return boxes;
}

Core::AttributeList MultiDomainPaths(const uint8_t* status, size_t size) {
  Core::AttributeList paths;
  const uint8_t present = status[kPathPresentMap];
  const uint8_t failed = status[kPathFailureMap];
  const uint8_t active = status[kActivePathNumber];
  for (uint8_t i = 0; i < 8; ++i) {
    const uint8_t bit = uint8_t(1u << i);
    if (((present | failed) & bit) == 0) {
      continue;
    }
    Core::AttributeMap path;
    path.Insert(Core::Attribute("ATTR_NAME_PORT", ReadField(status, size, kMultiPathPorts + 2u * i, 2)));
    path.Insert(Core::Attribute("ATTR_NAME_BOX", DecimalText(status[kMultiPathBoxes + i])));
    path.Insert(Core::Attribute("ATTR_NAME_BAY", DecimalText(status[kPhysicalBay])));
    path.Insert(Core::Attribute("ATTR_NAME_MULTI_DOMAIN_STATUS",
                                (failed & bit) != 0 ? "ATTR_VALUE_MULTI_DOMAIN_STATUS_PATH_FAILURE"
                                                    : "ATTR_VALUE_MULTI_DOMAIN_STATUS_OK"));
    path.Insert(Core::Attribute("ATTR_NAME_IS_PATH_ACTIVE", active == i ? "ATTR_VALUE_IS_PATH_ACTIVE_TRUE"
                                                                        : "ATTR_VALUE_IS_PATH_ACTIVE_FALSE"));
    paths.PushBack(Core::AttributeValue(path));
  }
  return paths;
}

Common::string TapebootMode(const uint8_t* inquiry, size_t size) {
  const Common::string vendor = ReadField(inquiry, size, kStandardVendorId, 8);
  const bool ours = vendor == "DRUMMEL " || vendor == "VELKA   ";
  if (!ours || std::memcmp(inquiry + kVendorSpecific2, "DR-", 3) != 0) {
    return "ATTR_VALUE_TAPEBOOT_MODE_NOT_SUPPORTED";
  }
  return (inquiry[kStandardInquiry] & 0x1F) == kCdDvd ? "ATTR_VALUE_TAPEBOOT_MODE_SUPPORTED_ENABLED"
                                                      : "ATTR_VALUE_TAPEBOOT_MODE_SUPPORTED_DISABLED";
}

void PublishIdentity(Schema::TapeDrive& tape, const uint8_t* status, size_t statusSize,
                     const uint8_t* inquiry, size_t inquirySize, bool indexMode, bool underSystem,
                     bool multiPath) {
  if (indexMode) {
    const Common::string port = ReadField(status, statusSize, kPhysicalPort, 2);
    PublishText(
        tape, "ATTR_NAME_PORT",
        port.IsEmpty() || port == "??" || port == "  " ? Common::string("ATTR_VALUE_PORT_UNKNOWN") : port);
  }
  if (indexMode || underSystem) {
    const uint8_t box = status[kPhysicalBox];
    const uint8_t bay = status[kPhysicalBay];
    PublishText(tape, "ATTR_NAME_BOX",
                box == 0xFF ? Common::string("ATTR_VALUE_BOX_UNKNOWN") : DecimalText(box));
    PublishText(tape, "ATTR_NAME_BAY",
                bay == 0xFF ? Common::string("ATTR_VALUE_BAY_UNKNOWN") : DecimalText(bay));
  } else {
    PublishText(tape, "ATTR_NAME_SCSI_BUS", DecimalText(status[kScsiBus]));
    PublishText(tape, "ATTR_NAME_SCSI_ID", DecimalText(status[kScsiId]));
  }
  if (indexMode && multiPath) {
    // A list of maps reads as an empty text, so publishing it unforced would
    // drop it; only an empty list is left out.
    const Core::AttributeList paths = MultiDomainPaths(status, statusSize);
    if (!paths.IsEmpty()) {
      tape.SetAttribute(Core::Attribute("ATTR_NAME_MULTI_DOMAIN_PATHS", Core::AttributeValue(paths)));
    }
  }
  PublishText(tape, "ATTR_NAME_PRODUCT_ID", ReadField(inquiry, inquirySize, kStandardProductId, 16));
  PublishText(tape, "ATTR_NAME_VENDOR_ID", ReadField(inquiry, inquirySize, kStandardVendorId, 8));
  PublishText(tape, "ATTR_NAME_REVISION_LEVEL", ReadField(inquiry, inquirySize, kStandardRevision, 4));
  PublishText(tape, "ATTR_NAME_DRUMMEL_PRODUCT_ID", ReadField(inquiry, inquirySize, kDrummelProductId, 16));
  PublishText(tape, "ATTR_NAME_DRUMMEL_VENDOR_ID", ReadField(inquiry, inquirySize, kDrummelVendorId, 8));
  PublishText(tape, "ATTR_NAME_DRUMMEL_REVISION_LEVEL", ReadField(inquiry, inquirySize, kDrummelRevision, 4));
  PublishText(tape, "ATTR_NAME_SERIAL_NUMBER", ReadField(inquiry, inquirySize, kSerialNumber, 64));
  const Common::string tapeboot = TapebootMode(inquiry, inquirySize);
  PublishText(tape, "ATTR_NAME_TAPEBOOT_MODE", tapeboot);
  PublishText(tape, "ATTR_NAME_STATUS",
              tapeboot == "ATTR_VALUE_TAPEBOOT_MODE_SUPPORTED_ENABLED" ? "ATTR_VALUE_STATUS_OK_TAPEBOOT_MODE"
                                                                       : "ATTR_VALUE_STATUS_OK");
  const uint8_t present = status[kPathPresentMap];
  const uint8_t failed = status[kPathFailureMap];
  if (present != 0 || failed != 0) {
    tape.SetAttribute(Core::Attribute(
        "ATTR_NAME_MULTI_DOMAIN_STATUS",
        failed != 0 ? "ATTR_VALUE_MULTI_DOMAIN_STATUS_PATH_FAILURE" : "ATTR_VALUE_MULTI_DOMAIN_STATUS_OK"));
  }
}

}  // namespace

namespace Operations {

Core::OperationReturn DiscoverTapeDrive::Visit(Schema::ArrayController& controller) {
  return FindTapeDrives(controller, controller);
}

Core::OperationReturn DiscoverTapeDrive::Visit(Schema::DriveCage& cage) { return FindTapeDrives(cage, cage); }

Core::OperationReturn DiscoverTapeDrive::Visit(Schema::StorageSystem& system) {
  return FindTapeDrives(system, system);
}

Core::OperationReturn DiscoverTapeDrive::FindTapeDrives(Core::Device& device, BMICDevice& bmic) {
  Core::OperationReturn result;
  SenseControllerCommand<IdentifyControllerTrait> identify(0, 0);
  if (!PerformBmicCommandAndReport(identify, bmic, result)) {
    return result;
  }
  const Block controller = CopyBlock(identify.GetData(), identify.GetDataSize());
  const uint8_t* identifyData = controller.Get();
  const size_t identifySize = controller.ByteSize();
  const bool indexMode = (identifyData[kMoreControllerFlags] & kEnclosureIndexMode) != 0;
  const PhysicalDriveMap boxes = BoxMap(device, bmic, identifyData, identifySize, indexMode);
  const NonDiskMap nonDisk(bmic, controller);
  const bool isCage = dynamic_cast<Schema::DriveCage*>(&device) != nullptr;

  const Common::shared_ptr<Core::Device> controlling = FindControllingDevice(device.GetSelf());
  const bool underSystem =
      controlling.Get() != nullptr &&
      controlling->HasAttributeValue(Schema::ATTR_NAME_TYPE, Schema::ATTR_VALUE_TYPE_STORAGE_SYSTEM);
  const bool multiPath = indexMode && Discovery::MultiPathSupported(controlling);
  ConcreteBMICDevice* library = dynamic_cast<ConcreteBMICDevice*>(controlling.Get());
  SELK_HANDLE handle = library != nullptr ? library->GetHandle() : nullptr;
  TapeDriveIterator tapes(handle != nullptr ? &handle : nullptr);

  const size_t positions = nonDisk.BitCount();
  for (size_t position = 0; position < positions && position <= 0xFFFF; ++position) {
    const uint16_t n = uint16_t(position);
    if (!nonDisk.Test(n) || boxes.Test(n) != isCage) {
      continue;
    }
    const uint16_t driveNumber = indexMode ? n : uint16_t(n + kPortModeOffset);
    SensePhysicalDriveCommand<PassThroughSpecialInquiryTrait, 0> inquiry(driveNumber, 0);
    if (!inquiry.Perform(bmic)) {
      continue;
    }
    const uint8_t* inquiryData = inquiry.GetData();
    const size_t inquirySize = inquiry.GetDataSize();
    const uint8_t type = inquiryData[kDeviceType] & 0x7F;
    if (type != kSequentialAccess && type != kCdDvd) {
      continue;
    }
    Common::copy_ptr<_PHYSICAL_DRIVE_STATUS> status;
    IdentifyPhysicalDrive(controlling, bmic, n, status);

    SELK_HANDLE object = nullptr;
    for (SelkHandleIterator::const_iterator it = tapes.Begin(); it != tapes.End(); ++it) {
      if (tapes.GetNumber(*it) == driveNumber) {
        object = *it;
        break;
      }
    }
    Schema::TapeDrive* tape = new Schema::TapeDrive(object, n);
    PublishIdentity(*tape, reinterpret_cast<const uint8_t*>(status.Get()), sizeof(_PHYSICAL_DRIVE_STATUS),
                    inquiryData, inquirySize, indexMode, underSystem, multiPath);
    Discovery::PublishChild(device, tape);
  }
  return result;
}

Common::shared_ptr<Core::Filter> DiscoverTapeDrive::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new DiscoverTapeDriveFilter());
}

}  // namespace Operations
