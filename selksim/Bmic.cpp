// Controller (BMIC) commands: the controller answers from its model and
// changes it the way a controller would. Every reply is laid out from the
// structure rows by member name.

#include <algorithm>
#include <cstring>

#include "selksim/ControllerSettings.h"
#include "selksim/ControllerStatus.h"
#include "selksim/DriveHealth.h"
#include "selksim/Model.h"
#include "selksim/PerformanceMonitoring.h"
#include "selksim/Simulator.h"
#include "tables/VendorTables.h"

namespace SelkSim {

namespace {

// Carries out controller commands against the simulated model. BmicCommand bundles the addressed
// controller and its configuration into a Target, checks the direction and, where needed, the
// logical drive number, and calls the handler for the opcode. Most sense handlers here start from
// a zeroed block of the structure's size, fill it through a StructBlock view, and move it into
// transfer.reply. Drive maps can add to the end of a block, so total lengths are stored after them
// and views are taken anew. Set handlers check the whole request first, then change the model and
// announce it through Changed.
constexpr const char* kIdentifyController = "IDENTIFY_CONTROLLER";
constexpr const char* kSubsystem = "SUBSYSTEM_PARAMETERS";
constexpr const char* kRedundant = "REDUNDANT_CONTROLLER_PARAMETERS";
constexpr const char* kPhysicalDrive = "PHYSICAL_DRIVE_STATUS";
constexpr const char* kIdentifyLogical = "IDENTIFY_LOGICAL_DRIVE";
constexpr const char* kLogicalStatus = "LOGICAL_DRIVE_STATUS";
constexpr const char* kBus = "SENSE_BUS_PARAMETERS";
constexpr const char* kExternalBox = "EXTERNAL_BOX_PARAMETERS";

// Drive numbers of the blocks that address a physical drive start above the
// disk drives on controllers that do not number by enclosure index.

struct Target {
  // Target holds references and owns nothing; it lives for one command, and what a handler changes
  // through it is changed in the model itself.
  Simulator& sim;
  const ObjectRef& ref;
  Controller& controller;
  Configuration& config;
  bool remote;  // a storage system's controller

  // The drive count decides the layout of several replies: above 128, tables are appended to the
  // block and found through an offset member.
  uint16_t MaxDrives() const { return controller.maxPhysicalDrives; }
};

// The block starts as zeros, so a member that a handler does not put reads as 0.
std::vector<uint8_t> NewBlock(const char* structure) {
  return std::vector<uint8_t>(StructBlock::SizeOf(structure), 0);
}

// The view points into the vector's storage. Once the vector grows, the view must be taken again,
// because the storage may have moved.
StructBlock View(const char* structure, std::vector<uint8_t>& block) {
  return StructBlock(structure, block.data(), block.size());
}

// A view of element i of an array of structures inside a block; empty when
// the element would end past the block.
StructBlock Element(std::vector<uint8_t>& block, size_t offset, const char* structure, size_t index) {
  size_t size = StructBlock::SizeOf(structure);
  // With a 100-byte block, offset 40 and 24-byte elements, element 1 ends at 88 and fits; element
  // 2 would end at 112 and yields a view of size 0. The pointer then falls back to the block's
  // start, so no address past the block is formed.
  size_t at = offset + index * size;
  bool inside = at + size <= block.size();
  return StructBlock(structure, block.data() + (inside ? at : 0), inside ? size : 0);
}

// Each of these constants names three members for one drive set: the 32-bit map, the larger fixed
// map and the offset of an appended map. The names are looked up as text, so they must match the
// structure rows exactly.
const DriveMapMembers kPresentMap = {"dwDrivePresentMap", "pbBigDrivePresentMap",
                                     "wOffsetToExtendedDrivePresentMap"};
const DriveMapMembers kExternalMap = {"dwExternalDriveMap", "pbBigExternalDriveMap",
                                      "wOffsetToExtendedExternalDriveMap"};
const DriveMapMembers kNonDiskMap = {"dwNonDiskMap", "pbBigNonDiskMap", "wOffsetToExtendedNonDiskMap"};
const DriveMapMembers kFailureMap = {"dwDriveFailureMap", "pbBigDriveFailureMap",
                                     "wOffsetToExtendedDriveFailureMap"};
const DriveMapMembers kActiveSpareMap = {"dwActiveSpareMap", "pbBigActiveSpareMap",
                                         "wOffsetToExtendedActiveSpareMap"};
const DriveMapMembers kReplacementMap = {"dwReplacementDriveMap", "pbBigReplacementDriveMap",
                                         "wOffsetToExtendedReplacementDriveMap"};
const DriveMapMembers kBusMap = {"dwBusMap", "pbBigBusMap", "wOffsetToExtendedBusMap"};
const DriveMapMembers kInstalledMap = {"dwInstalledDriveMap", "pbBigInstalledDriveMap",
                                       "wOffsetToExtendedInstalledDriveMap"};

bool InExternalEnclosure(const Configuration& config, const std::string& port, uint8_t box) {
  // The first enclosure with this port and box decides. A drive whose place matches no enclosure
  // counts as internal.
  for (const Enclosure& e : config.enclosures) {
    if (e.port == port && e.box == box) return e.external;
  }
  return false;
}

uint16_t ConfiguredCount(const Configuration& config) { return uint16_t(config.logicalDrives.size()); }

// The product id wins, then the hardware name, then a generic text. Two replies use this function,
// so they report the same product.
std::string InquiryProduct(const Controller& c) {
  return c.productId.empty() ? (c.hardwareName.empty() ? std::string("RAID CONTROLLER") : c.hardwareName)
                             : c.productId;
}

Completion IdentifyController(Target& t, Transfer& transfer) {
  std::vector<uint8_t> block = NewBlock(kIdentifyController);
  const Controller& c = t.controller;
  uint16_t count = ConfiguredCount(t.config);
  {
    StructBlock b = View(kIdentifyController, block);
    // The byte-sized count stops at 0xFF while the extended member keeps the real number: 300
    // logical drives read as 255 here and 300 there.
    b.Put("bConfiguredLogicalDrives", count < 0xFF ? count : 0xFF);
    b.Put("wExtendedLogicalUnitCount", count);
    b.Put("dwConfigurationSignature", t.config.signature);
    b.PutText("sRAMFirmwareRev", c.firmware, ' ');
    b.PutText("sROMFirmwareRev", c.firmware, ' ');
    b.PutText("sBootBlockRevision", c.firmware, ' ');
    b.Put("bHardwareRevision", 1);
    // A subsystem id of 0 skips the table lookup and reports board 0.
    b.Put("dwBoardID", c.subsystemId == 0 ? 0 : VendorTables::BoardIdFromSubsystemId(c.subsystemId));
    b.Put("bProtocolChipCount", c.ports.size());
    b.Put("bDrivesPerBus", 0);
    b.Put("wDaughterboardSizeInMB", c.cacheMB);
    b.Put("bCacheBatteryCount", c.batteries);
    b.Put("wTotalAvailableMemorySize", c.cacheMB);
    b.Put("bPercentWriteCache", c.cacheMB ? 75 : 0);
    b.Put("bMoreControllerFlags", (c.sas ? 0x20 : 0) | (c.mirrorPairInfo ? 0x10 : 0));
    b.Put("wMaximumLogicalDevicesSupported", c.maxLogicalDrives);
    b.Put("wMaximumPhysicalDevicesSupported", c.maxPhysicalDrives);
    b.Put("wMaximumPhysicalDrivesPerLogicalUnit", c.maxPhysicalDrives);
    b.Put("bEnclosureCount", BoxCount(t.config));
    b.Put("bSupportedControllerModes", c.redundancy.supportedModes);
    b.Put("bCurrentControllerMode", c.redundancy.currentMode);
    b.Put("bControllerStatus", c.redundancy.status);
    b.Put("bRedundantFailureReason", c.redundancy.failureReason);
    b.Put("bPCISlot", c.location.slot);
    b.Put("wFirmwareBuildNumber", 1);
    b.Put("dwMaximumSafeFullStripeSizeMB", 8);
    b.PutText("sVendorID", "VELKA", ' ');
    b.PutText("sProductID", InquiryProduct(c), ' ');
    b.Put("wMaximumRAID01StripeSize", 2048);
    b.Put("wMaximumRAID45StripeSize", 2048);
    b.Put("wMaximumRAID6StripeSize", 2048);
    b.Put("bMaximumDevicePaths", 2);
    b.PutText("sFirmwareCompileTimeStamp", "Jan 02 2020 12:00:00");
    b.PutText("sOptionRomFWRev", c.optionRomVersion, ' ');
    b.Put("dwFixedStructureLength", StructBlock::SizeOf(kIdentifyController));
    PutControllerFeatures(c, b);
    // The rebuild bit is added to what the member already holds, so this must come after
    // PutControllerFeatures, which also writes into the block.
    if (RebuildRuns(t.config, t.MaxDrives(), t.sim.NowMs()))
      b.Put("bExpandDisableCode", b.Get("bExpandDisableCode") | kExpandDisabledByRebuild);
  }
  DriveSet present;
  DriveSet external;
  DriveSet nonDisk;
  for (const PhysicalDrive& d : t.config.drives) {
    // A removed drive leaves the maps, but a failed one still counts as present.
    if (d.state == DriveState::kRemoved) continue;
    present.insert(d.number);
    if (InExternalEnclosure(t.config, d.port, d.box)) external.insert(d.number);
  }
  // Tapes and enclosure processors go into both sets: the present map covers every kind of device,
  // and the non-disk map tells a reader which of them are not disks.
  for (const TapeDrive& tape : t.config.tapes) {
    present.insert(tape.number);
    nonDisk.insert(tape.number);
  }
  for (const Enclosure& e : t.config.enclosures) {
    present.insert(e.sepNumber);
    nonDisk.insert(e.sepNumber);
  }
  WriteDriveMap(block, kIdentifyController, kPresentMap, present, t.MaxDrives());
  WriteDriveMap(block, kIdentifyController, kExternalMap, external, t.MaxDrives());
  WriteDriveMap(block, kIdentifyController, kNonDiskMap, nonDisk, t.MaxDrives());
  // The maps above were given the vector itself and may have extended it, so the total length is
  // taken now and through a fresh view.
  View(kIdentifyController, block).Put("dwTotalStructureLength", block.size());
  transfer.reply = std::move(block);
  return Completion::Good();
}

Completion SubsystemInformation(Target& t, Transfer& transfer) {
  std::vector<uint8_t> block = NewBlock(kSubsystem);
  const Controller& c = t.controller;
  StructBlock b = View(kSubsystem, block);
  b.Put("bControllerSlotNumber", c.location.slot);
  // A local controller has no storage system around it and reports an empty chassis serial.
  b.PutText("sChassisSerialNumber", t.ref.system ? t.ref.system->chassisSerial : std::string());
  b.PutText("sControllerSerialNumber", c.serial);
  b.PutText("sCacheSerialNumber", c.cacheSerial);
  b.PutText("sProductID", InquiryProduct(c), ' ');
  b.Put("dwTotalStructureLength", block.size());
  b.Put("bControllerTemperature", 45);
  b.Put("bCacheModuleTemperature", c.cacheMB ? 35 : 0);
  b.PutBytes("sHBAFirmwareRev", reinterpret_cast<const uint8_t*>(c.firmware.data()), c.firmware.size());
  size_t internal = 0;
  size_t external = 0;
  size_t portInfo = b.Offset("internalPortInfo");
  size_t externalInfo = b.Offset("externalPortInfo");
  size_t additionalInternal = b.Offset("additionalInternalPortInfo");
  size_t additionalExternal = b.Offset("additionalExternalPortInfo");
  for (size_t i = 0; i < c.ports.size(); ++i) {
    const Port& port = c.ports[i];
    // The reference picks the counter of the port's own side, so the increment at the loop's end
    // advances just that side. Ports in the order internal, external, internal fill internal slots
    // 0 and 1 and external slot 0.
    size_t& slot = port.external ? external : internal;
    // Each side has room for 8 ports. Further ports are left out of the reply and are not counted
    // either.
    if (slot >= 8) continue;
    StructBlock info = Element(block, port.external ? externalInfo : portInfo, "PHYSICAL_PORT_INFO", slot);
    // Each port takes four phys by its position among all ports, not by its slot: port 2 gets
    // 0xF00. The remainder keeps the shift below 64, so port 16 gets the same mask as port 0.
    info.Put("qwControllerPhyMap", uint64_t(0xF) << (4 * (i % 16)));
    info.PutText("sPhysicalPort", port.name, ' ');
    StructBlock more = Element(block, port.external ? additionalExternal : additionalInternal,
                               "ADDITIONAL_PHYSICAL_PORT_INFO", slot);
    more.PutBytes("bSASAddress", port.sasAddress.data(), port.sasAddress.size());
    ++slot;
  }
  b.Put("bInternalPortCount", internal);
  b.Put("bExternalPortCount", external);
  transfer.reply = std::move(block);
  return Completion::Good();
}

Completion RedundantParameters(Target& t, Transfer& transfer) {
  std::vector<uint8_t> block = NewBlock(kRedundant);
  StructBlock b = View(kRedundant, block);
  const Controller& c = t.controller;
  b.Put("bSupportedControllerModes", c.redundancy.supportedModes);
  b.Put("bCurrentControllerMode", c.redundancy.currentMode);
  b.Put("bControllerStatus", c.redundancy.status);
  b.Put("bRedundantFailureReason", c.redundancy.failureReason);
  b.Put("bSlotControlFlags", c.redundancy.slotFlags);
  b.PutText("sCurrentControllerIdentifier", c.serial);
  b.PutText("sLinkedControllerIdentifier", c.redundancy.linkedSerial);
  b.Put("wMaximumLogicalDevicesSupported", c.maxLogicalDrives);
  b.Put("dwTotalStructureLength", block.size());
  b.Put("dwFixedStructureLength", block.size());
  // This call gets the vector rather than a view, so b is not used after it.
  PutRedundancyState(c, block);
  transfer.reply = std::move(block);
  return Completion::Good();
}

// SET REDUNDANT PARAMETER (0x81): the pair takes the submode bit of
// wMoreSlotControlFlags and the preferred ownership map (the current one
// follows it); bit 7 of bSlotControlFlags marks a block meant to be applied.
// Both controllers of a storage system keep the pair's settings.
Completion SetRedundantParameters(Target& t, const Transfer& transfer) {
  const size_t size = StructBlock::SizeOf(kRedundant);
  if (transfer.data == nullptr || transfer.length < size) {
    t.sim.Refuse("the redundant parameter block is shorter than " + std::to_string(size) + " bytes");
    return Completion::Check(kIllegalRequest, kAscParameterListLength);
  }
  // The view needs a writable pointer, but only Get is called on it, so the caller's data stays
  // unchanged.
  const StructBlock b(kRedundant, const_cast<uint8_t*>(transfer.data), transfer.length);
  if ((b.Get("bSlotControlFlags") & 0x80) == 0) {
    t.sim.Refuse("bit 7 of the slot control flags is clear");
    return Completion::Check(kIllegalRequest, kAscInvalidFieldInParameterList);
  }
  const uint16_t maxLogical = t.controller.maxLogicalDrives;
  uint64_t owners = 0;
  // With up to 32 logical drives the ownership map fits the fixed 32-bit member. Larger
  // controllers send it at an offset within the block.
  if (maxLogical <= 32) {
    owners = b.Get("dwPreferedLunOwnership") & 0xFFFFFFFFu;
  } else {
    const size_t at = size_t(b.Get("wOffsetToExtendedPreferedLunOwnership"));
    // One bit per logical drive, rounded up to whole bytes: 64 drives need 8 bytes, 65 need 9.
    const size_t bytes = (size_t(maxLogical) + 7) / 8;
    // An offset of 0 means that no map was sent. The length test subtracts instead of adding, so a
    // large offset cannot wrap around and pass.
    if (at == 0 || at > transfer.length || bytes > transfer.length - at) {
      t.sim.Refuse("the extended preferred ownership map lies outside the block");
      return Completion::Check(kIllegalRequest, kAscInvalidFieldInParameterList);
    }
    // The stored map has 64 bits, so at most 8 bytes are taken, lowest first: byte 1 holds the
    // owners of logical drives 8 to 15.
    for (size_t i = 0; i < bytes && i < 8; ++i) owners |= uint64_t(transfer.data[at + i]) << (8 * i);
  }
  const uint16_t more = uint16_t(b.Get("wMoreSlotControlFlags"));
  // A local controller is changed alone. For a storage system the list is rebuilt from all its
  // controllers, which include the addressed one.
  std::vector<Controller*> pair{&t.controller};
  if (t.ref.system != nullptr) {
    pair.clear();
    for (Controller& c : t.ref.system->controllers) pair.push_back(&c);
  }
  for (Controller* c : pair) {
    // Only bit 0 comes from the request, and each controller keeps its other bits: 0x0006 with a
    // requested 0x0001 becomes 0x0007.
    c->redundancy.moreSlotFlags = uint16_t((c->redundancy.moreSlotFlags & ~0x0001u) | (more & 0x0001u));
    c->redundancy.lunOwnership = owners;
    t.sim.Changed(1, c->objectId, false);
  }
  return Completion::Good();
}

// Drive-number space of one controller: disks, tapes and enclosure processors.
Completion IdentifyPhysicalDrive(Target& t, const SelkBmicBlock& request, Transfer& transfer) {
  // The drive index travels in the high byte of the address and, for local
  // controllers, the most significant byte of the block number; controllers
  // of storage systems take its low byte in the least significant byte.
  uint32_t low = t.remote ? (request.blockNumber & 0xFF) : (request.blockNumber >> 24);
  // For a local controller, address 0x0100 with block number 0x05000000 gives drive 0x105, which
  // is 261. A storage system's controller gets the same drive from block number 0x00000005.
  uint32_t index = low | (request.address & 0xFF00u);
  if (!t.controller.sas) {
    // Lower numbers address no physical drive on these controllers. They are refused before the
    // subtraction, which is unsigned and would wrap to a huge index.
    if (index < kNonSasDriveOffset) return Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb);
    index -= kNonSasDriveOffset;
  }
  // Expanders have a reply of their own, so they are answered before the lookups for drives,
  // tapes, enclosure processors and external units.
  if (const Expander* expander = FindExpander(t.config, uint16_t(index)))
    return IdentifyExpander(*expander, t.config, t.controller, transfer);
  std::vector<uint8_t> block = NewBlock(kPhysicalDrive);
  StructBlock b = View(kPhysicalDrive, block);
  const PhysicalDrive* drive = t.config.FindDrive(uint16_t(index));
  const TapeDrive* tape = nullptr;
  const Enclosure* sep = nullptr;
  for (const TapeDrive& candidate : t.config.tapes) {
    if (candidate.number == index) tape = &candidate;
  }
  for (const Enclosure& candidate : t.config.enclosures) {
    if (candidate.sepNumber == index) sep = &candidate;
  }
  const ExternalUnit* external = nullptr;
  std::vector<ExternalUnit> externals;
  // Only a local controller sees external array controllers. The vector is declared outside this
  // block because external points into it until the reply is built.
  if (!t.remote && t.ref.kind == ObjectKind::kController) {
    externals = ExternalUnitsOf(t.sim.CurrentEstate(), t.ref.controllerIndex);
    for (const ExternalUnit& unit : externals) {
      if (unit.number == index) external = &unit;
    }
  }
  // A removed drive counts as absent, yet another device with the same number may still answer.
  // After this check at least one of the four is usable, which the final branches rely on.
  if ((drive == nullptr || drive->state == DriveState::kRemoved) && tape == nullptr && sep == nullptr &&
      external == nullptr) {
    return Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb);
  }
  // Fills the members that every device kind shares, with a single path as the default. It must
  // run before the kind's own members, since some branches overwrite what it stores.
  auto common = [&](const std::string& vendor, const std::string& model, const std::string& serial,
                    const std::string& firmware, const std::string& port, uint8_t box, uint8_t bay) {
    // The vendor is cut or padded to 8 characters so that the model starts at a fixed column: a
    // three-letter vendor is followed by five spaces.
    std::string modelField = vendor.substr(0, 8);
    modelField.resize(8, ' ');
    modelField += model;
    b.PutText("sDriveModel", modelField, ' ');
    b.PutText("sDriveSerialNumber", serial, ' ');
    b.PutText("sDriveFirmwareRevision", firmware, ' ');
    b.PutText("sPhysicalPort", port, ' ');
    b.Put("bPhysicalBox", box);
    b.Put("bPhysicalBay", bay);
    b.Put("bRedundantPathPresentMap", 0x01);
    b.Put("bActivePathNumber", 0);
    b.PutText("sMultiPathPort1", port, ' ');
    b.Put("bMultiPathBox1", box);
    b.Put("wPHYCount", 1);
    b.Put("bSCSIID", uint8_t(index));
  };
  if (drive != nullptr && drive->state != DriveState::kRemoved) {
    common(drive->vendor, drive->model, drive->serial, drive->firmware, drive->port, drive->box, drive->bay);
    // Counts in the drive's own blocks; the reserved sectors in 512-byte ones.
    const uint64_t logicalBlocks = drive->blocks * 512 / drive->blockLength;
    b.Put("wBlockSize", drive->blockLength);
    // The 32-bit count stops at its maximum and the 64-bit member has the full number. A drive of
    // 6,000,000,000 sectors of 512 bytes hits that limit, but with 4096-byte blocks it counts
    // 750,000,000 and fits.
    b.Put("dwTotalBlocks", logicalBlocks > 0xFFFFFFFFu ? 0xFFFFFFFFu : logicalBlocks);
    b.Put("dwReservedBlocks", drive->risBlocks);
    b.Put("qwBIGTotalBlockCount", logicalBlocks);
    // The reserved area is the last part of the drive: 1000 blocks with 64 reserved put its start
    // at 936.
    b.Put("qwRISStartingLBA", drive->blocks - drive->risBlocks);
    b.Put("dwRISSize", drive->risBlocks);
    b.PutBytes("bWWID", drive->wwid.data(), drive->wwid.size());
    b.Put("dwRPM", drive->rpm);
    b.Put("bDeviceType", drive->interface == DriveInterface::kSas ? 2 : 1);
    b.Put("bSATAVersion", drive->interface == DriveInterface::kSata ? 3 : 0);
    b.Put("bDeviceFlags", 0x01);
    uint8_t more = 0x01 | 0x04;  // SMART predictive failure supported and enabled
    if (RisPredictsFailure(*drive)) more |= 0x02;
    // The role comes from the configuration and not from the drive. A data drive in an external
    // enclosure without a failure prediction ends up with 0x05 | 0x20 | 0x10 = 0x35.
    DriveRole role = RoleOf(t.config, drive->number, t.MaxDrives());
    if (role == DriveRole::kData) more |= 0x20;
    if (role == DriveRole::kSpare) more |= 0x40;
    if (InExternalEnclosure(t.config, drive->port, drive->box)) more |= 0x10;
    b.Put("bMoreDeviceFlags", more);
    b.Put("bDrummelDriveStamped", 1);
    // A failed drive reports its stored reason. For one that has not failed, the value follows
    // from its erase state at the current time.
    b.Put("bLastFailureReason", drive->state == DriveState::kFailed
                                    ? drive->failureReason
                                    : EraseFailureReason(*drive, t.sim.NowMs()));
    // Solid state with a wear gauge; SAS drives initialise parity rapidly.
    b.Put("wExtraDeviceFlags",
          (drive->solidState ? 0x0420 : 0) | (drive->interface == DriveInterface::kSas ? 0x4000 : 0));
    b.PutElement("bPHYConnectedDeviceType", 0, 7);
    b.PutElement("bNegotiatedLinkRate", 0, drive->interface == DriveInterface::kSas ? 0x0A : 0x0A);
    b.Put("bCurrentTemperature", 32);
    b.Put("bTemperatureThreshold", 60);
    b.Put("bMaximumTemperature", 40);
    b.Put("bLogicalBlocksPerPhysicalBlock", drive->logicalPerPhysical);
    b.Put("wPowerOnHours", IdentifyPowerOnHours(drive->wear));
    b.Put("wPercentEnduranceUsed", drive->solidState ? drive->wear.percentUsed : 0);
    PutPhys(b, drive->phys);
  } else if (tape != nullptr) {
    common(tape->vendor, tape->model, tape->serial, tape->firmware, tape->port, tape->box, tape->bay);
    b.Put("bDeviceType", 2);
    b.Put("bDeviceFlags", 0x02);
  } else if (sep == nullptr) {
    // An external array controller: the storage system's identity, seen
    // through the local controller's ports of the path; a port the
    // controller cannot name is "??".
    auto portName = [&](uint8_t index) {
      // The parameter hides the drive index of the enclosing function; here it is a position in
      // the controller's port list.
      return index < t.controller.ports.size() ? t.controller.ports[index].name : std::string("??");
    };
    // The pointer is not null here: the drive, tape and enclosure branches were ruled out, and a
    // request that matched nothing was refused above.
    const RemotePath& path = *external->path;
    common(external->system->vendorId, external->system->productId, external->controller->serial,
           external->controller->firmware, portName(path.port), 0, 0);
    b.PutBytes("bWWID", external->system->wwid.data(), external->system->wwid.size());
    b.Put("bDeviceFlags", 0x02);
    uint8_t present = 0x01;
    uint8_t failed = 0;
    // Bit 0 stands for the main path and bit i + 1 for further port i, so seven more fill the
    // byte. With two further ports, the second failed, present is 0x03 and failed is 0x04.
    for (size_t i = 0; i < path.morePorts.size() && i < 7; ++i) {
      const uint8_t bit = uint8_t(1u << (i + 1));
      (path.morePorts[i].failed ? failed : present) |= bit;
      // The first port's name is already in sMultiPathPort1, so further port 0 goes to
      // sMultiPathPort2.
      b.PutText(("sMultiPathPort" + std::to_string(i + 2)).c_str(), portName(path.morePorts[i].port), ' ');
    }
    // Replaces the single-path map that common stored.
    b.Put("bRedundantPathPresentMap", present);
    b.Put("bRedundantPathFailureMap", failed);
    b.Put("bActivePathNumber", path.activePath);
  } else {
    common(sep->vendor, sep->product, sep->serial, sep->firmware, sep->port, sep->box, 0);
    b.Put("bDeviceType", 6);
    PutEnclosureProcessor(b, t.config, t.controller, *sep);
    b.Put("bDeviceFlags", 0x02);
  }
  transfer.reply = std::move(block);
  return Completion::Good();
}

// The pointer leads into the configuration's map and must not be used after that logical drive is
// erased.
LogicalDrive* FindLogical(Target& t, uint16_t number) {
  auto found = t.config.logicalDrives.find(number);
  return found == t.config.logicalDrives.end() ? nullptr : &found->second;
}

Completion IdentifyLogicalDrive(Target& t, uint16_t number, Transfer& transfer) {
  LogicalDrive* logical = FindLogical(t, number);
  // A free number is an error here, whereas LogicalDriveStatus and SenseConfiguration answer it
  // with an empty state.
  if (logical == nullptr) return Completion::Check(kIllegalRequest, kAscLunNotSupported);
  std::vector<uint8_t> block = NewBlock(kIdentifyLogical);
  StructBlock b = View(kIdentifyLogical, block);
  // A view of the stored configuration itself and not a copy, so a Put through it would change the
  // model; it is only read here.
  StructBlock config(kLogicalDriveConfig, logical->config.data(), logical->config.size());
  b.Put("wBlockSize", config.Get("wBlockSize"));
  b.Put("dwBlocksOnVolume", config.Get("dwBlocksOnVolume"));
  size_t table = config.Offset("logicalDriveParamTable");
  b.PutBytes("logicalDriveParamTable", logical->config.data() + table, config.Size("logicalDriveParamTable"));
  // The configuration keeps this mode in a word and the reply in a byte, so just the low byte is
  // passed on.
  b.Put("bFaultToleranceMode", config.Get("wFaultToleranceMode") & 0xFF);
  b.Put("bBIOSDisableFlag", config.Get("bBIOSDisableFlag"));
  // Bytes 12 to 15 of the unique id, read lowest byte first. For object id 5 and logical drive 2,
  // SetConfiguration stores 00 05 00 02 there, which gives 0x02000500.
  b.Put("dwVolumeIdentifier", GetLittle(logical->uniqueId.data() + 12, 4));
  b.PutText("sVolumeLabel", logical->label);
  b.Put("qwBigBlocksInLogicalDrive", DecodeConfig(logical->config, t.MaxDrives()).blocks);
  b.PutBytes("bPage83Identifier", logical->uniqueId.data(), logical->uniqueId.size());
  transfer.reply = std::move(block);
  return Completion::Good();
}

// Each active spare's entry names the failed data drive it stands in for:
// bytes in the legacy and big tables, words in the appended table of a
// controller with more than 128 drives.
void WriteSpareToReplace(std::vector<uint8_t>& block, const Configuration& config,
                         const DriveSet& activeSpares, uint16_t maxDrives) {
  // Turns the map's pairs of failed drive and spare around, because the tables are indexed by the
  // spare. Spares that do not serve this logical drive are left out.
  std::vector<std::pair<uint16_t, uint16_t>> entries;
  for (const auto& [failed, spare] : config.activeSpares) {
    if (activeSpares.count(spare)) entries.emplace_back(spare, failed);
  }
  if (maxDrives > 128) {
    const size_t at = block.size();
    block.resize(at + 2 * size_t(maxDrives), 0);
    // Spare 130 standing in for drive 7 puts the word 7 at 260 bytes into the appended table.
    for (const auto& [spare, failed] : entries) PutLittle(block.data() + at + 2 * spare, failed, 2);
    // The view is taken after the resize, and the stored offset is the block's size from before
    // it.
    View(kLogicalStatus, block).Put("wOffsetToExtendedSpareToReplaceMap", at);
    return;
  }
  StructBlock b = View(kLogicalStatus, block);
  for (const auto& [spare, failed] : entries) {
    // The two tables overlap: a spare below 32 is written to both, one from 32 to 127 only to the
    // big table.
    if (spare < 32) b.PutElement("bSpareToReplaceMap", spare, failed);
    if (spare < 128) b.PutElement("pbBigSpareToReplaceMap", spare, failed);
  }
}

// Answers for a free number too: the state then keeps its defaults and the members taken from the
// logical drive stay 0.
Completion LogicalDriveStatus(Target& t, uint16_t number, Transfer& transfer) {
  std::vector<uint8_t> block = NewBlock(kLogicalStatus);
  LogicalDrive* logical = FindLogical(t, number);
  LogicalDriveState state;
  if (logical != nullptr) {
    // The steps build on each other: the state first follows from the drives, then parity
    // initialisation may alter the unit status, then background work is applied to the result.
    state = StateOf(t.config, *logical, t.MaxDrives(), t.sim.NowMs());
    // Background work is timed with BackgroundNowMs, while StateOf gets the simulator's own time,
    // so the two values must not be swapped.
    const int64_t background = BackgroundNowMs(t.config, t.sim.NowMs());
    state.unitStatus = WithParityInitialisation(*logical, background, state.unitStatus);
    ApplyBackgroundWork(*logical, background, state);
  }
  {
    StructBlock b = View(kLogicalStatus, block);
    b.Put("bUnitStatus", state.unitStatus);
    b.Put("bUnitFlags", state.unitFlags);
    b.Put("bSpareStatus", state.activeSpares.empty() ? 0 : 0x02);
    b.Put("dwBlocksLeftToRecover",
          state.blocksLeftToRecover > 0xFFFFFFFFu ? 0xFFFFFFFFu : state.blocksLeftToRecover);
    b.Put("qwBigBlocksLeftToRecover", state.blocksLeftToRecover);
    // A drive is named only while the unit status is 5 and a rebuilding drive is known; otherwise
    // the members below hold 0xFF or 0xFFFF.
    bool rebuilding = state.unitStatus == 5 && state.rebuildingDrive >= 0;
    // The byte members use the shifted numbering of controllers without SAS, but the extended word
    // keeps the plain number. Rebuilding drive 300 on a SAS controller reads as 0xFF in the bytes
    // and 300 in the word.
    uint16_t rebuildingNumber = uint16_t(state.rebuildingDrive + (t.controller.sas ? 0 : kNonSasDriveOffset));
    b.Put("bDriveRebuilding", rebuilding && rebuildingNumber <= 0xFF ? rebuildingNumber : 0xFF);
    b.Put("bBigDriveRebuilding", rebuilding && rebuildingNumber <= 0xFF ? rebuildingNumber : 0xFF);
    b.Put("wExtendedDriveRebuilding", rebuilding ? state.rebuildingDrive : 0xFFFF);
    b.Put("wMaximumPhysicalDevicesSupported", t.MaxDrives());
    b.Put("dwFixedStructureLength", StructBlock::SizeOf(kLogicalStatus));
    if (logical != nullptr) {
      b.Put("bMediaExchanged", logical->mediaExchanged ? 1 : 0);
      b.Put("bExpandFailure", logical->expandFailure);
    }
  }
  WriteDriveMap(block, kLogicalStatus, kFailureMap, state.failed, t.MaxDrives());
  WriteDriveMap(block, kLogicalStatus, kActiveSpareMap, state.activeSpares, t.MaxDrives());
  WriteDriveMap(block, kLogicalStatus, kReplacementMap, state.activeSpares, t.MaxDrives());
  // May append its own table, so it runs before the total length is stored.
  WriteSpareToReplace(block, t.config, state.activeSpares, t.MaxDrives());
  View(kLogicalStatus, block).Put("dwTotalStructureLength", block.size());
  transfer.reply = std::move(block);
  return Completion::Good();
}

// Stands for a free logical drive number: no drives are assigned, but the controller's limits are
// filled in.
std::vector<uint8_t> EmptyConfig(uint16_t maxDrives) {
  std::vector<uint8_t> block = NewBlock(kLogicalDriveConfig);
  StructBlock b = View(kLogicalDriveConfig, block);
  b.Put("wMaximumPhysicalDevicesSupported", maxDrives);
  b.Put("wMaximumPhysicalDrivesPerLogicalUnit", maxDrives);
  // Taken before any map is appended, so it is the size of the fixed part. With 128 drives or
  // fewer nothing is added and the total length below equals it.
  b.Put("dwFixedStructureLength", block.size());
  b.Put("wBlockSize", 512);
  if (maxDrives > 128) {
    // Controllers with more drives keep room for the full maps even when the
    // number is free, so a caller can size its set from the sense.
    WriteDriveMap(block, kLogicalDriveConfig, kDataMapMembers, {}, maxDrives);
    WriteDriveMap(block, kLogicalDriveConfig, kSpareMapMembers, {}, maxDrives);
  }
  View(kLogicalDriveConfig, block).Put("dwTotalStructureLength", block.size());
  return block;
}

Completion SenseConfiguration(Target& t, uint16_t number, Transfer& transfer) {
  LogicalDrive* logical = FindLogical(t, number);
  // The reply is a copy, so clearing the flag below changes what the caller sees but not the
  // stored configuration.
  transfer.reply = logical != nullptr ? logical->config : EmptyConfig(t.MaxDrives());
  // A finished transformation no longer holds the original layout.
  if (logical != nullptr && TransformationFinished(*logical, BackgroundNowMs(t.config, t.sim.NowMs()))) {
    StructBlock b = View(kLogicalDriveConfig, transfer.reply);
    b.Put("bConfigurationFlags", b.Get("bConfigurationFlags") & ~uint64_t(0x02));
  }
  return Completion::Good();
}

void NewHostVolume(Target& t, LogicalDrive& logical) {
  // The host sees a new volume as the next free disk.
  std::set<uint8_t> disks;
  for (const auto& [number, other] : t.config.logicalDrives) {
    // The new drive is already in the map with a host entry of its own, so it is told apart by
    // address and its disk number is not counted as taken.
    if (&other != &logical) disks.insert(other.host.disk);
  }
  // The lowest free number is used: with disks 0, 1 and 3 taken the new volume becomes disk 2, and
  // its name ends in the letter c.
  uint8_t disk = 0;
  while (disks.count(disk) && disk < 0xFF) ++disk;
  logical.host.disk = disk;
  logical.host.lun = uint8_t(logical.number);
  logical.host.target = 0;
  logical.host.bus = 0;
  logical.host.inUse = false;
  // Letters cover disks 0 to 25; from 26 on the number itself is appended.
  logical.host.accessName =
      disk < 26 ? std::string("/dev/sd") + char('a' + disk) : "/dev/sd" + std::to_string(disk);
}

// Creates, replaces or deletes one logical drive, depending on the block. Every check comes before
// the first change, so a refused request leaves the configuration as it was.
Completion SetConfiguration(Target& t, uint16_t number, const Transfer& transfer) {
  size_t minimum = StructBlock::SizeOf(kLogicalDriveConfig);
  if (transfer.length < minimum || transfer.data == nullptr) {
    t.sim.Refuse("the configuration block is shorter than " + std::to_string(minimum) + " bytes");
    return Completion::Check(kIllegalRequest, kAscParameterListLength);
  }
  // Works on a copy, cut to 65536 bytes, because CompleteConfig alters the block before it is
  // stored and the caller's data is const.
  std::vector<uint8_t> block(transfer.data, transfer.data + std::min<size_t>(transfer.length, 0x10000));
  // Setting an existing logical drive afresh (a heal onto new drives) keeps
  // it in its array while the array's other logical drives still lie on the
  // drives they had.
  const CheckMode mode = FindLogical(t, number) != nullptr ? CheckMode::kChange : CheckMode::kWrite;
  std::string refusal = CheckConfig(t.config, number, block, t.MaxDrives(), mode);
  // The size limit applies only when drives are assigned, so a deletion gets through whatever size
  // its block names.
  if (refusal.empty() && !SupportsLargeLogicalDrives(t.controller) &&
      DecodeConfig(block, t.MaxDrives()).assignedDrives != 0 &&
      ConfiguredBlocks(block) > kLargestSmallLogicalDrive)
    refusal = "the firmware takes no logical drive of more than 4294967295 blocks";
  if (!refusal.empty()) {
    t.sim.Refuse("logical drive " + std::to_string(number) + ": " + refusal);
    return Completion::Check(kIllegalRequest, kAscInvalidFieldInParameterList);
  }
  LogicalDrive* existing = FindLogical(t, number);
  // A block without assigned drives asks for deletion. Deleting a free number succeeds and changes
  // nothing, not even the signature.
  if (DecodeConfig(block, t.MaxDrives()).assignedDrives == 0) {
    if (existing == nullptr) return Completion::Good();
    // A deleted drive leaves its caching pair and its cache switch.
    DissolvePair(t.config, number);
    t.config.cacheOff.erase(number);
    // From here on existing points to a destroyed entry, which is why the drive is looked up again
    // at the end.
    t.config.logicalDrives.erase(number);
  } else {
    CompleteConfig(block, t.MaxDrives());
    bool created = existing == nullptr;
    // Adds an entry for a free number or finds the present one. A drive that is only reconfigured
    // keeps its object id, unique id and host disk; just its configuration is replaced.
    LogicalDrive& logical = t.config.logicalDrives[number];
    logical.config = std::move(block);
    if (created) {
      logical.number = number;
      logical.objectId = t.sim.NewObjectId();
      uint32_t serial = logical.objectId;
      logical.uniqueId = {0x60, 0x07, 0xA5, 0xE0};
      PutBig(logical.uniqueId.data() + 4, t.config.signature, 4);
      // The last 8 bytes hold the object id and the number, highest byte first: object id 5 and
      // logical drive 2 give 00 00 00 00 00 05 00 02. The signature before them is the one from
      // before this change.
      PutBig(logical.uniqueId.data() + 8, uint64_t(serial) << 16 | number, 8);
      // Needs logical.number to be set already, since the host LUN is derived from it.
      NewHostVolume(t, logical);
      StartParityInitialisation(logical, t.MaxDrives(), BackgroundNowMs(t.config, t.sim.NowMs()));
    }
  }
  t.config.ConfigurationChanged();
  // Stand-ins for drives that no longer carry data are released.
  for (auto it = t.config.activeSpares.begin(); it != t.config.activeSpares.end();) {
    // The map's key is the failed drive, and its role is judged by the new layout, so this has to
    // follow the change above.
    bool data = RoleOf(t.config, it->first, t.MaxDrives()) == DriveRole::kData;
    // Erasing returns the next position, which is why the loop header has no increment of its own.
    it = data ? std::next(it) : t.config.activeSpares.erase(it);
  }
  // Each change of the configuration moves the signature that IdentifyController reports.
  ++t.config.signature;
  // After a deletion there is no logical drive to name, so the change is announced for the
  // controller instead.
  LogicalDrive* now = FindLogical(t, number);
  t.sim.Changed(1, now ? now->objectId : t.controller.objectId, true);
  return Completion::Good();
}

Completion BusParameters(Target& t, uint32_t targetNumber, Transfer& transfer) {
  // Enclosure-index mode (SAS) addresses a box by its index; port mode by
  // box x 256 + port.
  const Enclosure* enclosure = nullptr;
  if (t.controller.sas) {
    enclosure = BoxByIndex(t.config, targetNumber);
  } else {
    // Target 0x0201 means port 1 and box 2. The port is a position in the controller's port list,
    // not a name.
    uint32_t port = targetNumber & 0xFF;
    uint32_t box = targetNumber >> 8;
    for (const Enclosure& e : t.config.enclosures) {
      // The range of the box is tested before it is narrowed to a byte; otherwise box 257 would
      // pass for box 1.
      if (port < t.controller.ports.size() && box <= 0xFF &&
          AnswersAt(e, t.controller.ports[port].name, uint8_t(box)))
        enclosure = &e;
    }
  }
  if (enclosure == nullptr) return Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb);
  std::vector<uint8_t> block = NewBlock(kBus);
  DriveSet bays;
  {
    StructBlock b = View(kBus, block);
    // 0x0D is the SCSI peripheral type of an enclosure services device, used again below for the
    // enclosure processor.
    b.Put("boxInquiryData.bPeripheralType", 0x0D);
    b.PutText("boxInquiryData.sVendorID", enclosure->vendor, ' ');
    b.PutText("boxInquiryData.sProductID", enclosure->product, ' ');
    b.PutText("boxInquiryData.sProductRevision", enclosure->firmware, ' ');
    // Standard inquiry data of 36 bytes counts what follows its first 5, hence 31.
    b.Put("boxInquiryData.bAdditionalLength", 31);
    b.Put("bInquiryValid", 1);
    b.Put("bPhysicalBox", enclosure->box);
    b.Put("bSCSITargetID", 0);
    b.PutText("sPhysicalPort", enclosure->port, ' ');
    b.Put("bBayCount", enclosure->bays);
    b.PutText("sChassisSerialNumber", enclosure->serial);
    b.Put("bSEPCount", 1);
    b.PutElement("bSEPDeviceTypes", 0, 0x0D);
    b.PutElement("wSEPDeviceNumbers", 0, enclosure->sepNumber);
    b.Put("wMaximumPhysicalDevicesSupported", t.MaxDrives());
    PutBoxEnvironment(*enclosure, b);
    b.Put("dwFixedStructureLength", StructBlock::SizeOf(kBus));
  }
  // A bay's device is matched by port name and box. Removed drives are left out, failed ones stay,
  // and tapes share the map with disks.
  for (const PhysicalDrive& d : t.config.drives) {
    if (d.port == enclosure->port && d.box == enclosure->box && d.state != DriveState::kRemoved)
      bays.insert(d.number);
  }
  for (const TapeDrive& tape : t.config.tapes) {
    if (tape.port == enclosure->port && tape.box == enclosure->box) bays.insert(tape.number);
  }
  WriteDriveMap(block, kBus, kBusMap, bays, t.MaxDrives());
  WriteDriveMap(block, kBus, kInstalledMap, bays, t.MaxDrives());
  View(kBus, block).Put("dwTotalStructureLength", block.size());
  transfer.reply = std::move(block);
  return Completion::Good();
}

Completion ExternalBoxParameters(Target& t, Transfer& transfer) {
  // Only a storage system has this box. The check also protects the dereference of the system
  // pointer below.
  if (t.ref.system == nullptr) return Completion::Check(kIllegalRequest, kAscInvalidOpcode);
  std::vector<uint8_t> block = NewBlock(kExternalBox);
  StructBlock b = View(kExternalBox, block);
  const StorageSystem& system = *t.ref.system;
  b.Put("boxInquiryData.bPeripheralType", 0x0D);
  b.PutText("boxInquiryData.sVendorID", system.vendorId, ' ');
  b.PutText("boxInquiryData.sProductID", system.boxProductId.empty() ? system.productId : system.boxProductId,
            ' ');
  b.PutText("boxInquiryData.sProductRevision", t.controller.firmware, ' ');
  b.Put("bTemperatureTripPoint", 60);
  b.Put("bTemperatureAlarmPoint", 55);
  // Per module: bit 5 (13 for a sensor word) alarms enabled, the next bit
  // installed, the one above it a fault; an entry without a module is 0.
  const auto putStatus = [&b](const char* member, const std::vector<BoxModule>& modules, unsigned shift) {
    // There are entries for eight modules of a kind, and further modules are not reported.
    for (size_t i = 0; i < modules.size() && i < 8; ++i) {
      // A healthy module with alarms enabled is 3, which shifted by 5 gives 0x60; a fault makes it
      // 7 and 0xE0. The same healthy state in a sensor word, shifted by 13, is 0x6000.
      const uint64_t status = (modules[i].alarms ? 1u : 0u) | 2u | (modules[i].fault ? 4u : 0u);
      b.PutElement(member, i, status << shift);
    }
  };
  putStatus("bFanStatus", system.modules.fans, 5);
  putStatus("bPowerSupplyStatus", system.modules.powerSupplies, 5);
  putStatus("bVoltageRegulatorModuleStatus", system.modules.voltageRegulators, 5);
  putStatus("wTemperatureSensorStatus", system.modules.temperatureSensors, 13);
  transfer.reply = std::move(block);
  return Completion::Good();
}

// SENSE MNP STATUS: monitoring and performance runs idle between passes; it
// names the first drive it will look at and the delay it waits.
Completion MNPStatus(Target& t, Transfer& transfer) {
  std::vector<uint8_t> block = NewBlock("MNP_STATUS");
  StructBlock b = View("MNP_STATUS", block);
  // Stays 0xFFFF when the controller has no drive left; otherwise the lowest number wins, whatever
  // the order of the list.
  uint16_t first = 0xFFFF;
  for (const PhysicalDrive& d : t.config.drives) {
    if (d.state != DriveState::kRemoved && d.number < first) first = d.number;
  }
  b.Put("wCurrentDrive", first);
  b.Put("wTimerRemaining", 0);
  b.Put("wMNPDelay", t.controller.mnpDelay);
  transfer.reply = std::move(block);
  return Completion::Good();
}

// SENSE MNP VIOLATIONS: a flag byte per drive, set for a drive that signals a
// failure prediction; up to 128 drives from offset 0, else the flags of every
// drive appended at the block's end with their offset stored.
Completion MNPViolations(Target& t, Transfer& transfer) {
  const char* kViolations = "SENSE_MNP_VIOLATIONS";
  std::vector<uint8_t> block = NewBlock(kViolations);
  const size_t fixed = block.size();
  size_t flags = 0;
  // A flags offset of 0 also means that nothing was appended. The block is enlarged before any
  // view of it is taken.
  if (t.MaxDrives() > 128) {
    flags = block.size();
    block.resize(block.size() + t.MaxDrives(), 0);
  }
  for (const PhysicalDrive& d : t.config.drives) {
    // A number at or above the controller's maximum has no flag byte of its own and would land
    // past the appended area.
    if (d.state == DriveState::kRemoved || !d.wear.smartTrip || d.number >= t.MaxDrives()) continue;
    if (flags != 0 || d.number < 256) block[flags + d.number] = 1;
  }
  StructBlock b = View(kViolations, block);
  b.Put("wOffsetToExtendedThresholdViolationFlags", flags);
  b.Put("wMaximumPhysicalDevicesSupported", t.MaxDrives());
  b.Put("dwTotalStructureLength", block.size());
  // The size from before the enlargement, so a reader can tell the structure from the appended
  // flags.
  b.Put("dwFixedStructureLength", fixed);
  transfer.reply = std::move(block);
  return Completion::Good();
}

// GET LOGGED IN DEVICES for one port of the storage system (the block
// number's most significant byte, the rest 0): a big-endian count and list
// length, then 16-byte entries.
Completion LoggedInDevices(Target& t, uint32_t blockNumber, Transfer& transfer) {
  // Block number 0x01000000 asks for port 1. Ports other than 0 and 1, or any bit set in the lower
  // three bytes, are refused.
  const uint32_t port = blockNumber >> 24;
  if (port > 1 || (blockNumber & 0x00FFFFFFu) != 0)
    return Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb);
  std::vector<uint8_t> block(8, 0);
  for (const KnownHost& host : t.ref.system->access.hosts) {
    // Hosts that are known but not logged in, or that belong to the other port, do not appear.
    if (!host.loggedIn || host.port != port) continue;
    std::vector<uint8_t> entry(16, 0);
    std::memcpy(entry.data(), host.wwn.data(), host.wwn.size());
    std::memcpy(entry.data() + 8, host.idTail.data(), host.idTail.size());
    block.insert(block.end(), entry.begin(), entry.end());
  }
  const uint32_t listLength = uint32_t(block.size() - 8);
  // Two hosts give a count of 2 and a list length of 32; with none, both are 0 and the reply is
  // just the 8-byte header.
  PutBig(block.data(), listLength / 16, 4);
  PutBig(block.data() + 4, listLength, 4);
  transfer.reply = std::move(block);
  return Completion::Good();
}

}  // namespace

Completion BmicCommand(Simulator& sim, const ObjectRef& ref, const SelkBmicBlock& request,
                       Transfer& transfer) {
  // The reference must carry a controller and a configuration, as both are dereferenced at once.
  // The system pointer may be null, and the commands that need a system test it themselves.
  Target t{sim, ref, *ref.controller, *ref.config, ref.kind == ObjectKind::kRemoteDevice};
  bool in = transfer.direction == SELK_DIRECTION_IN;
  bool out = transfer.direction == SELK_DIRECTION_OUT;
  // Called only where in is already known to be false, so at those places it returns the refusal.
  auto wantIn = [&]() {
    return in ? Completion::Good() : Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb);
  };
  // The same address field has other uses: opcode 0x15 takes part of the drive index from it, and
  // 0xC0 and 0xC1 a selector.
  uint16_t logical = request.address;
  bool logicalInRange = logical < t.controller.maxLogicalDrives;
  switch (request.opcode) {
    case 0x11:
      if (!in) return wantIn();
      return IdentifyController(t, transfer);
    case 0x64:
      if (!in) return wantIn();
      return SenseControllerParameters(t.controller, transfer);
    case 0x63:
      if (!out) return Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb);
      return SetControllerParameters(t.sim, t.controller, t.ref.system, transfer);
    case 0x62:
      if (!out) return Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb);
      return SetMnpDelay(t.sim, t.controller, transfer);
    case 0x70:
      if (!in) return wantIn();
      return SenseSurfaceStatus(t.controller, transfer);
    case 0x60:
      if (!out) return Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb);
      return SetSurfaceStatus(t.sim, t.controller, request.blockNumber, transfer);
    case 0x65:
      if (!in) return wantIn();
      return BusParameters(t, request.blockNumber, transfer);
    case 0x66:
      if (!in) return wantIn();
      return SubsystemInformation(t, transfer);
    case 0x67:
      if (!in) return wantIn();
      return ExternalBoxParameters(t, transfer);
    case 0x72:
      if (!in) return wantIn();
      return MNPStatus(t, transfer);
    case 0x82:
      if (!in) return wantIn();
      return RedundantParameters(t, transfer);
    case 0x81:
      if (!out) return Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb);
      return SetRedundantParameters(t, transfer);
    case 0xA3:
      if (!in) return wantIn();
      return MNPViolations(t, transfer);
    case 0xC1:
      if (!in) return wantIn();
      // A low address byte of 1 selects the SSD cache, where the block number has a meaning. For
      // the cache configuration it must be 0.
      if ((request.address & 0xFF) == 1)
        return SenseSsdCache(t.controller, t.config, request.blockNumber, transfer);
      if (request.blockNumber != 0) return Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb);
      return CacheConfigStatus(t.controller, t.config, transfer);
    case 0xC0:
      if (!out) return Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb);
      if ((request.address & 0xFF) == 1)
        return SetSsdCache(t.sim, t.controller, t.config, request.blockNumber, transfer);
      if (request.blockNumber != 0) return Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb);
      return SetCacheConfigStatus(t.sim, t.controller, t.config, transfer);
    case 0x15:
      if (!in) return wantIn();
      return IdentifyPhysicalDrive(t, request, transfer);
    case 0x92:
      if (!in) return wantIn();
      return PassThroughSpecialInquiry(ref, request, transfer);
    case 0x10:
      if (!in || !logicalInRange) return Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb);
      return IdentifyLogicalDrive(t, logical, transfer);
    case 0x12:
      if (!in || !logicalInRange) return Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb);
      return LogicalDriveStatus(t, logical, transfer);
    case 0x50:
      if (!in || !logicalInRange) return Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb);
      return SenseConfiguration(t, logical, transfer);
    case 0x51:
      if (!out || !logicalInRange) return Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb);
      return SetConfiguration(t, logical, transfer);
    case 0x55:
      if (!in || !logicalInRange) return Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb);
      return SenseOriginalConfiguration(t.config, t.controller, logical, t.sim.NowMs(), transfer);
    case 0x54:
      if (!out || !logicalInRange) return Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb);
      return ChangeConfiguration(t.sim, t.controller, t.config, logical, transfer);
    case 0x98:
      return PauseBackgroundActivity(t.sim, t.controller, t.config, transfer);
    case 0x99:
      return ResumeBackgroundActivity(t.sim, t.controller, t.config, transfer);
    case 0xE5: {
      if (!in) return wantIn();
      Completion done = SenseDriveEraseProgress(t.config, t.controller, t.sim.NowMs(), transfer);
      // Adds to the reply that the call before it has built, so the order of the two matters.
      PutPhysicalDriveEraseWords(t.config, t.controller, t.sim.NowMs(), transfer.reply);
      return done;
    }
    case 0x59:
      if (!in) return wantIn();
      return SenseExpansionAbility(t.config, t.controller, t.sim.NowMs(), transfer);
    case 0x43:
      if (!in) return wantIn();
      return SenseLocalNvram(t.config, t.controller, transfer);
    case 0x5D:
      // Requires the same controller flag that IdentifyController reports as 0x10 in
      // bMoreControllerFlags.
      if (!in || !logicalInRange || !t.controller.mirrorPairInfo)
        return Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb);
      return MirrorDrivePairInfo(t.config, t.controller, logical, transfer);
    case 0xAD:
      if (!in || !logicalInRange) return Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb);
      return ReadVolumeProfileData(t.config, t.controller, logical, t.sim.NowMs(), transfer);
    case 0x5E:
      if (!out || !logicalInRange) return Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb);
      return JoinSplitLogicalDrive(t.sim, t.config, t.controller, logical, transfer);
    case 0x20:
      if (!in) return wantIn();
      // Needs no range check here: the block store looks the logical drive up and refuses an
      // unknown number or a block past its end.
      return ReadLogicalDriveBlock(t.config, t.controller, logical, request.blockNumber, t.sim.NowMs(),
                                   transfer);
    case 0x30:
      if (!out) return Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb);
      return WriteLogicalDriveBlock(t.config, t.controller, logical, request.blockNumber, t.sim.NowMs(),
                                    transfer);
    case 0xD7:
      // For a local controller this command does not exist, so the opcode itself is refused before
      // the direction is looked at. The test also guards the dereference of the system pointer.
      if (t.ref.system == nullptr) return Completion::Check(kIllegalRequest, kAscInvalidOpcode);
      if (!in) return wantIn();
      return ReadServerName(*t.ref.system, transfer);
    case 0xD6:
      if (t.ref.system == nullptr) return Completion::Check(kIllegalRequest, kAscInvalidOpcode);
      return WriteServerName(t.sim, *t.ref.system, transfer);
    case 0xD4:
      if (t.ref.system == nullptr) return Completion::Check(kIllegalRequest, kAscInvalidOpcode);
      return LockManagement(t.sim, *t.ref.system, request.blockNumber, transfer);
    case 0xD8:
      if (t.ref.system == nullptr) return Completion::Check(kIllegalRequest, kAscInvalidOpcode);
      if (!in) return wantIn();
      return LoggedInDevices(t, request.blockNumber, transfer);
    default:
      // The remaining opcodes are offered to four command groups in turn, and the first that
      // claims one handles it. An opcode that none of them claims ends as an invalid opcode.
      if (IsPerformanceMonitoringCommand(request.opcode))
        return PerformanceMonitoringCommand(t.sim, t.controller, t.config, request.opcode,
                                            request.blockNumber, transfer);
      if (IsControllerSettingCommand(request.opcode))
        return ControllerSettingCommand(t.sim, ref, t.controller, request, transfer);
      if (IsDriveWriteCommand(request.opcode))
        return DriveWriteCommand(t.sim, t.controller, t.config, request, transfer);
      if (IsDriveDiagnosticCommand(request.opcode))
        return DriveDiagnosticCommand(t.sim, t.controller, t.config, request, transfer);
      return Completion::Check(kIllegalRequest, kAscInvalidOpcode);
  }
}

}  // namespace SelkSim
