#include "discovery/PhysicalDriveDiscovery.h"

#include <cstring>

#include "commands/CommandReport.h"
#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "discovery/DiscoveryText.h"
#include "discovery/StorageEnclosureDiscovery.h"
#include "operations/create/DeviceLookup.h"
#include "operations/create/DriveMap.h"
#include "schema/Array.h"
#include "schema/ArrayController.h"
#include "schema/DriveCage.h"
#include "schema/PhysicalDrive.h"
#include "schema/StorageSystem.h"
#include "schema/TypeNames.h"
#include "selk/DeviceIterators.h"

namespace {

typedef Common::copy_ptr<uint8_t> Reply;

// The drive maps read out of the replies, each by its 4-byte, 16-byte and
// extended-offset members.
typedef PhysicalDriveDriveMapTemplate3<Reply, 18, 4, 54, 16, 162, 2> PresentDriveMap;
typedef PhysicalDriveDriveMapTemplate3<Reply, 31, 4, 86, 16, 166, 2> NonDiskMap;
typedef PhysicalDriveDriveMapTemplate3<Reply, 46, 4, 98, 16, 250, 2> DataAssignmentMap;
typedef PhysicalDriveDriveMapTemplate3<Reply, 52, 4, 114, 16, 252, 2> SpareAssignmentMap;
typedef PhysicalDriveDriveMapTemplate3<Reply, 494, 4, 827, 16, 1008, 2> ActiveSpareMap;
typedef PhysicalDriveDriveMapTemplate3<Reply, 200, 4, 232, 16, 407, 2> BusMap;

constexpr size_t kDrivesPerBusOffset = 53;
constexpr size_t kProtocolChipCountOffset = 44;
constexpr size_t kMoreControllerFlagsOffset = 145;
constexpr size_t kEnclosureCountOffset = 160;
constexpr uint8_t kEnclosureIndexMode = 0x20;
constexpr size_t kAssignedDrivesOffset = 10;
constexpr size_t kConfigurationFlagsOffset = 57;
constexpr uint8_t kOriginalConfigurationHeld = 0x02;
// Enclosure indexes are one byte; 255 is not an index.
constexpr uint32_t kEnclosureIndexLimit = 255;
// Library numbers of drives sit 128 above the controller's outside
// enclosure-index mode.
constexpr uint32_t kLibraryDriveOffset = 128;

constexpr size_t kBayCountOffset = 266;

template <class Command>
Reply ReplyOf(Command& command) {
  const size_t size = command.GetDataSize();
  Reply bytes(new uint8_t[size == 0 ? 1 : size](), size);
  if (size != 0) {
    std::memcpy(bytes.Get(), command.GetData(), size);
  }
  return bytes;
}

uint8_t ByteAt(const Reply& reply, size_t offset) {
  return uint8_t(Discovery::ReadLittleEndian(reply.Get(), reply.ByteSize(), offset, 1));
}

// Sets the 16 drive numbers of one box of port mode: the first is
// (port x boxes per port + box) x 16, taken modulo 256 as the controller does.
void SetBoxDrives(DriveMap& map, uint8_t drivesPerBus, uint32_t port, uint32_t box) {
  const uint8_t first = uint8_t((port * (drivesPerBus / 16) + box) * 16);
  for (uint32_t i = 0; i < 16; ++i) {
    map.Set(size_t(first) + i, true);
  }
}

void SetScopeOfCage(Schema::DriveCage& cage, const Reply& identify, DriveMap& scope) {
  const uint8_t drivesPerBus = ByteAt(identify, kDrivesPerBusOffset);
  if (drivesPerBus == 0) {
    scope = cage.GetDriveBayMap();
    return;
  }
  SetBoxDrives(scope, drivesPerBus, cage.GetPortNumber(), cage.GetBoxNumber());
}

// The drive numbers that lie in the bays of boxes whose drives belong to drive
// cages: internal boxes and, in enclosure-index mode, every box with bays.
void SetScopeOfController(BMICDevice& bmic, const Reply& identify, bool indexMode, DriveMap& scope) {
  if (indexMode) {
    const uint32_t wanted = ByteAt(identify, kEnclosureCountOffset);
    uint32_t accepted = 0;
    for (uint32_t index = 0; accepted < wanted && index < kEnclosureIndexLimit; ++index) {
      SenseControllerCommand<SenseBusParametersTrait> bus(index, 0);
      if (!bus.Perform(bmic)) {
        continue;
      }
      const Reply reply = ReplyOf(bus);
      if (!IsInternalServerBox(reply.Get(), reply.ByteSize()) && ByteAt(reply, kBayCountOffset) == 0) {
        continue;
      }
      const BusMap bays(bmic, reply);
      scope |= bays;
      ++accepted;
    }
    return;
  }
  const uint8_t ports = ByteAt(identify, kProtocolChipCountOffset);
  const uint8_t drivesPerBus = ByteAt(identify, kDrivesPerBusOffset);
  for (uint32_t box = 0; box < 2; ++box) {
    for (uint32_t port = 0; port < ports; ++port) {
      SenseControllerCommand<SenseBusParametersTrait> bus(box * 256 + port, 0);
      if (!bus.Perform(bmic)) {
        continue;
      }
      const Reply reply = ReplyOf(bus);
      if (IsInternalServerBox(reply.Get(), reply.ByteSize())) {
        SetBoxDrives(scope, drivesPerBus, port, box);
      }
    }
  }
}

SELK_HANDLE FindLibraryDrive(PhysicalDriveIterator& drives, uint32_t libraryNumber) {
  for (SelkHandleIterator::const_iterator it = drives.Begin(); it != drives.End(); ++it) {
    if (drives.GetNumber(*it) == libraryNumber) {
      return *it;
    }
  }
  return nullptr;
}

}  // namespace

namespace Operations {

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
  const Reply identify = ReplyOf(identifyCommand);
  const bool indexMode = (ByteAt(identify, kMoreControllerFlagsOffset) & kEnclosureIndexMode) != 0;
  const bool isCage = device.HasAttributeValue(Schema::ATTR_NAME_TYPE, Schema::ATTR_VALUE_TYPE_DRIVE_CAGE);

  PhysicalDriveMap scope(bmic);
  if (isCage) {
    SetScopeOfCage(static_cast<Schema::DriveCage&>(device), identify, scope);
  } else {
    SetScopeOfController(bmic, identify, indexMode, scope);
  }

  PhysicalDriveMap data(bmic);
  PhysicalDriveMap transient(bmic);
  PhysicalDriveMap spare(bmic);
  PhysicalDriveMap activeSpare(bmic);
  const Common::shared_ptr<Core::Device> controlling = FindControllingDevice(device.GetSelf());
  // Arrays that configuration operations made and that hold no logical drive
  // yet: no logical drive configuration names their drives.
  Core::DeviceList arrays = FindArrays(controlling);
  for (Core::DeviceList::iterator it = arrays.Begin(); it != arrays.End(); ++it) {
    Schema::Array* array = dynamic_cast<Schema::Array*>(it->Get());
    if (array == nullptr || array->GetLogicalDriveMap().Count() != 0 || array->IsRemoved()) {
      continue;
    }
    data |= array->GetDataDriveMap();
    spare |= array->GetSpareDriveMap();
  }

  CollectLogicalDriveMaps(bmic, identify.Get(), identify.ByteSize(), data, transient, spare, activeSpare,
                          result);
  if (!result.IsSuccess()) {
    return result;
  }

  PhysicalDriveMap unassigned(bmic);
  unassigned = PresentDriveMap(bmic, identify);
  DriveMap notTaken = NonDiskMap(bmic, identify);
  notTaken.Invert();
  unassigned &= notTaken;
  notTaken = data;
  notTaken.Invert();
  unassigned &= notTaken;
  transient &= notTaken;
  notTaken = spare;
  notTaken.Invert();
  unassigned &= notTaken;

  ConcreteBMICDevice* controllerTransport = dynamic_cast<ConcreteBMICDevice*>(controlling.Get());
  SELK_HANDLE controllerHandle = controllerTransport != nullptr ? controllerTransport->GetHandle() : nullptr;
  PhysicalDriveIterator libraryDrives(&controllerHandle);

  const bool atControllerLevel =
      device.HasAttributeValue(Schema::ATTR_NAME_TYPE, Schema::ATTR_VALUE_TYPE_ARRAY_CONTROLLER) ||
      device.HasAttributeValue(Schema::ATTR_NAME_TYPE, Schema::ATTR_VALUE_TYPE_STORAGE_SYSTEM);
  for (size_t n = 0; n < data.BitCount(); ++n) {
    const bool isData = data.Test(n) || transient.Test(n);
    if (!isData && !spare.Test(n) && !unassigned.Test(n)) {
      continue;
    }
    const bool inScope = atControllerLevel ? !scope.Test(n) : (isCage && scope.Test(n));
    if (!inScope) {
      continue;
    }
    const uint16_t number = uint16_t(n);
    const uint32_t libraryNumber = indexMode ? number : number + kLibraryDriveOffset;
    const uint32_t kind = isData ? 0 : (spare.Test(n) ? 1 : 2);
    Schema::PhysicalDrive* drive =
        new Schema::PhysicalDrive(FindLibraryDrive(libraryDrives, libraryNumber), number, kind);
    if (isData && transient.Test(n)) {
      drive->SetPrivateAttribute(Core::PrivateAttribute(
          "ATTR_NAME_TRANSIENT_DATA_DRIVE",
          Common::Any(static_cast<const char*>("ATTR_VALUE_TRANSIENT_DATA_DRIVE_TRUE"))));
    }
    if (kind == 1) {
      Discovery::PublishText(
          *drive, "ATTR_NAME_IS_ACTIVE_SPARE",
          activeSpare.Test(n) ? "ATTR_VALUE_IS_ACTIVE_SPARE_TRUE" : "ATTR_VALUE_IS_ACTIVE_SPARE_FALSE");
    }
    Discovery::PublishChild(device, drive);
  }
  return result;
}

void DiscoverPhysicalDrive::CollectLogicalDriveMaps(BMICDevice& bmic, const uint8_t* identify, size_t size,
                                                    DriveMap& data, DriveMap& transient, DriveMap& spare,
                                                    DriveMap& activeSpare, Core::OperationReturn& result) {
  const uint16_t count = size >= 156 ? ConfiguredLogicalDriveCount(identify) : 0;
  const uint16_t maximum = bmic.GetMaxLogicalDrives();
  uint16_t found = 0;
  for (uint32_t n = 0; result.IsSuccess() && n < maximum && found < count; ++n) {
    SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> configCommand(uint16_t(n), 0, 0);
    if (!PerformBmicCommandAndReport(configCommand, bmic, result)) {
      continue;
    }
    SenseLogicalDriveCommand<SenseLogicalDriveStatusTrait> statusCommand(uint16_t(n), 0, 0);
    if (!PerformBmicCommandAndReport(statusCommand, bmic, result)) {
      continue;
    }
    const Reply config = ReplyOf(configCommand);
    if (Discovery::ReadLittleEndian(config.Get(), config.ByteSize(), kAssignedDrivesOffset, 2) == 0) {
      continue;
    }
    const Reply status = ReplyOf(statusCommand);
    data |= DataAssignmentMap(bmic, config);
    spare |= SpareAssignmentMap(bmic, config);
    activeSpare |= ActiveSpareMap(bmic, status);
    if ((ByteAt(config, kConfigurationFlagsOffset) & kOriginalConfigurationHeld) != 0) {
      SenseLogicalDriveCommand<SenseOriginalLogicalDriveConfigurationTrait> originalCommand(uint16_t(n), 0,
                                                                                            0);
      if (PerformBmicCommandAndReport(originalCommand, bmic, result)) {
        const Reply original = ReplyOf(originalCommand);
        if (Discovery::ReadLittleEndian(original.Get(), original.ByteSize(), kAssignedDrivesOffset, 2) != 0) {
          transient |= DataAssignmentMap(bmic, original);
        }
      }
    }
    ++found;
  }
}

Common::shared_ptr<Core::Filter> DiscoverPhysicalDrive::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new DiscoverPhysicalDriveFilter());
}

}  // namespace Operations

Core::FilterReturn DiscoverPhysicalDriveFilter::pApplyImpl(Common::shared_ptr<Core::Device> device) {
  Core::FilterReturn result;
  if (device.Get() != nullptr &&
      device->HasAttributeValue(Schema::ATTR_NAME_TYPE, Schema::ATTR_VALUE_TYPE_ARRAY_CONTROLLER) &&
      !device->HasAttributeValue("ATTR_NAME_LOCATION", "ATTR_VALUE_LOCATION_LOCAL")) {
    result.SetUnavailable(Core::FilterReturn::ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
  }
  return result;
}
