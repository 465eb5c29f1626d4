// SCSI and ATA commands. Each target is first described as a SCSI device
// (what it answers with INQUIRY, its capacity, its ATA identity), then one
// interpreter runs the CDB against that description. Data formats follow the
// SCSI Primary and Block Commands standards, the SCSI/ATA Translation
// standard and ATA's IDENTIFY DEVICE data.

#include <algorithm>
#include <cstring>

#include "selksim/DriveHealth.h"
#include "selksim/ReservedSectors.h"
#include "selksim/Scenario.h"
#include "selksim/SerialOutput.h"
#include "selksim/Simulator.h"

namespace SelkSim {

namespace {

struct Designator {
  uint8_t codeSet;      // 1 binary, 2 ASCII
  uint8_t association;  // 0 logical unit, 1 target port
  uint8_t type;         // 0 vendor specific, 3 NAA
  std::vector<uint8_t> bytes;
};

struct AtaIdentity {
  std::string model;
  std::string serial;
  std::string firmware;
  uint64_t sectors = 0;
  Wwid wwn{};
  uint16_t rotationRate = 0;
};

struct ScsiDevice {
  uint8_t peripheralType = 0;  // 0 disk, 1 tape, 0x0C array controller, 0x0D enclosure
  std::string vendor;
  std::string product;
  std::string revision;
  std::string serial;
  std::vector<Designator> designators;
  bool blockDevice = false;
  uint64_t blocks = 0;  // in blockLength units
  uint32_t blockLength = 512;
  uint16_t rotationRate = 0;        // 0: no page 0xB1, no rigid disk page
  bool characteristicsPage = true;  // false: the rate is in the rigid disk page only
  std::optional<AtaIdentity> ata;
  bool ataPassThrough = false;            // takes SCSI ATA PASS-THROUGH (16)
  bool rawAta = false;                    // takes a bare 16-byte ATA register block
  const ObjectRef* controller = nullptr;  // array controllers: their own commands
  bool solidState = false;                // answers LOG SENSE (wear and health pages)
  DriveWear wear;                         // what the wear pages and statistics report
  LogicalDrive* volume = nullptr;         // logical drives: their block store
  Enclosure* enclosure = nullptr;         // enclosure processors: their SES pages
  TapeDrive* tape = nullptr;              // tape drives: the boot mode MODE SELECT sets
  // Physical drives: the drive, its configuration and controller (what its
  // reserved sectors hold).
  const PhysicalDrive* disk = nullptr;
  const Configuration* diskConfig = nullptr;
  const Controller* diskController = nullptr;
};

std::string Padded(const std::string& text, size_t size) {
  std::string out = text.substr(0, size);
  out.resize(size, ' ');
  return out;
}

Wwid PortOf(Wwid wwid) {
  wwid[7] ^= 0x01;
  return wwid;
}

Designator Naa(const uint8_t* bytes, size_t count, uint8_t association) {
  return Designator{1, association, 3, std::vector<uint8_t>(bytes, bytes + count)};
}

// The relative target port (port 1), as a drive lists it after its port's
// address.
Designator RelativePort() { return Designator{1, 1, 4, {0, 0, 0, 1}}; }

ScsiDevice DiskOf(const PhysicalDrive& drive, const Configuration* config, const Controller* controller) {
  ScsiDevice d;
  d.disk = &drive;
  d.diskConfig = config;
  d.diskController = controller;
  d.peripheralType = 0;
  bool sata = drive.interface == DriveInterface::kSata;
  d.vendor = sata ? "ATA" : drive.vendor;
  d.product = drive.model;
  d.revision = drive.firmware.size() > 4 ? drive.firmware.substr(drive.firmware.size() - 4) : drive.firmware;
  d.serial = drive.serial;
  // The logical unit's name, then the port's SAS address (the address that
  // the controller reports as the drive's WWID) and its relative port.
  Wwid name = PortOf(drive.wwid);
  d.designators.push_back(Naa(name.data(), 8, 0));
  d.designators.push_back(Naa(drive.wwid.data(), 8, 1));
  d.designators.push_back(RelativePort());
  d.blockDevice = true;
  d.blockLength = drive.blockLength;
  d.blocks = drive.blocks * 512 / drive.blockLength;
  d.rotationRate = uint16_t(drive.rpm > 0xFFFF ? 0xFFFF : drive.rpm);
  d.solidState = drive.solidState;
  d.wear = drive.wear;
  if (sata) {
    d.ata = AtaIdentity{drive.model,  drive.serial, drive.firmware,
                        drive.blocks, drive.wwid,   uint16_t(drive.solidState ? 1 : drive.rpm)};
    d.ataPassThrough = true;
  }
  return d;
}

ScsiDevice VolumeOf(const Controller& controller, LogicalDrive& logical) {
  ScsiDevice d;
  d.volume = &logical;
  d.peripheralType = 0;
  d.vendor = "VELKA";
  d.product = "ARRAY VOLUME";
  d.revision = controller.firmware;
  d.serial = HexText(logical.uniqueId.data(), 8) + std::to_string(logical.number);
  d.designators.push_back(Naa(logical.uniqueId.data(), 16, 0));
  d.designators.push_back(
      Designator{1, 0, 0, std::vector<uint8_t>(logical.uniqueId.begin() + 12, logical.uniqueId.end())});
  d.blockDevice = true;
  d.blocks = DecodeConfig(logical.config, controller.maxPhysicalDrives).blocks;
  return d;
}

ScsiDevice TapeOf(TapeDrive& tape, const Controller& controller) {
  ScsiDevice d;
  // In tape boot mode the drive presents itself as a CD drive.
  d.peripheralType = tape.bootMode ? 5 : 1;
  d.tape = &tape;
  d.vendor = tape.vendor;
  d.product = tape.model;
  d.revision = tape.firmware;
  d.serial = tape.serial;
  const Wwid name = UnitName(0x09, *controller.config, tape.number);
  d.designators.push_back(Naa(name.data(), name.size(), 0));
  return d;
}

ScsiDevice ControllerOf(const ObjectRef& ref) {
  ScsiDevice d;
  d.peripheralType = 0x0C;
  d.vendor = ref.system ? ref.system->vendorId : "VELKA";
  d.product = ref.controller->productId.empty() ? ref.controller->hardwareName : ref.controller->productId;
  d.revision = ref.controller->firmware;
  d.serial = ref.controller->serial;
  if (!ref.controller->ports.empty())
    d.designators.push_back(Naa(ref.controller->ports[0].sasAddress.data(), 8, 0));
  d.controller = &ref;
  return d;
}

// A storage system's controller as the local controller reports it among
// its units: the unit's own name, then the enclosure's address and the
// management module's address as the system has them.
ScsiDevice ExternalUnitOf(const ExternalUnit& unit) {
  ScsiDevice d;
  d.peripheralType = 0x0C;
  d.vendor = unit.system->vendorId;
  d.product = unit.system->productId;
  d.revision = unit.controller->firmware;
  d.serial = unit.controller->serial;
  d.designators.push_back(Naa(unit.system->wwid.data(), 8, 0));
  if (unit.system->enclosureAddress)
    d.designators.push_back(Naa(unit.system->enclosureAddress->data(), 8, 2));
  if (unit.system->tbmAddress) {
    std::vector<uint8_t> vendor(20, 0);
    std::copy(unit.system->tbmAddress->begin(), unit.system->tbmAddress->end(), vendor.begin() + 16);
    d.designators.push_back(Designator{1, 0, 0, vendor});
  }
  return d;
}

ScsiDevice EnclosureProcessorOf(Enclosure& enclosure, const Controller& controller) {
  ScsiDevice d;
  d.enclosure = &enclosure;
  d.peripheralType = 0x0D;
  d.vendor = enclosure.vendor;
  d.product = enclosure.product;
  d.revision = enclosure.firmware;
  d.serial = enclosure.serial;
  const Wwid name = UnitName(0x0D, *controller.config, enclosure.sepNumber);
  d.designators.push_back(Naa(name.data(), name.size(), 0));
  return d;
}

ScsiDevice OtherDriveOf(const OtherDrive& drive) {
  ScsiDevice d;
  d.peripheralType = drive.peripheralType;
  d.characteristicsPage = drive.characteristicsPage;
  bool sata = drive.interfaceKind != 1;
  d.vendor = sata ? "ATA" : drive.vendor;
  d.product = drive.model;
  d.revision = drive.firmware.size() > 4 ? drive.firmware.substr(drive.firmware.size() - 4) : drive.firmware;
  d.serial = drive.serial;
  Wwid name = PortOf(drive.wwid);
  d.designators.push_back(Naa(name.data(), 8, 0));
  d.designators.push_back(Naa(drive.wwid.data(), 8, 1));
  d.designators.push_back(RelativePort());
  d.blockDevice = true;
  d.blockLength = drive.blockLength;
  d.blocks = drive.blocks * 512 / drive.blockLength;
  d.rotationRate = drive.solidState ? 1 : 7200;
  d.solidState = drive.solidState;
  d.wear = drive.wear;
  if (sata) {
    d.ata = AtaIdentity{drive.model, drive.serial, drive.firmware, drive.blocks, drive.wwid, d.rotationRate};
    d.rawAta = true;
    d.ataPassThrough = true;
  }
  return d;
}

// ATA strings hold two characters per word, the first in the high byte.
void PutAtaString(uint8_t* at, size_t bytes, const std::string& text) {
  std::string padded = Padded(text, bytes);
  for (size_t i = 0; i + 1 < bytes; i += 2) {
    at[i] = uint8_t(padded[i + 1]);
    at[i + 1] = uint8_t(padded[i]);
  }
}

std::vector<uint8_t> IdentifyDeviceData(const AtaIdentity& id) {
  std::vector<uint8_t> data(512, 0);
  auto word = [&](size_t index, uint16_t value) { PutLittle(data.data() + 2 * index, value, 2); };
  word(0, 0x0040);
  PutAtaString(data.data() + 20, 20, id.serial);
  PutAtaString(data.data() + 46, 8, id.firmware);
  PutAtaString(data.data() + 54, 40, id.model);
  word(47, 0x8010);
  word(49, 0x0F00);  // LBA and DMA supported
  uint64_t lba28 = std::min<uint64_t>(id.sectors, 0x0FFFFFFF);
  word(60, uint16_t(lba28));
  word(61, uint16_t(lba28 >> 16));
  word(80, 0x03F0);  // ATA8 to ACS-3
  word(83, 0x7400);  // 48-bit addressing
  word(84, 0x6163);  // world wide name present
  word(86, 0x3400);
  word(87, 0x6163);
  PutLittle(data.data() + 200, id.sectors, 8);
  for (size_t i = 0; i < 4; ++i) word(108 + i, uint16_t(id.wwn[2 * i] << 8 | id.wwn[2 * i + 1]));
  word(217, id.rotationRate);
  data[510] = 0xA5;
  unsigned sum = 0;
  for (size_t i = 0; i < 511; ++i) sum += data[i];
  data[511] = uint8_t(0x100 - (sum & 0xFF));
  return data;
}

std::vector<uint8_t> StandardInquiry(const ScsiDevice& d) {
  std::vector<uint8_t> data(96, 0);
  data[0] = d.peripheralType;
  data[2] = 0x06;  // SPC-4
  data[3] = 0x12;  // HiSup, response data format 2
  data[4] = uint8_t(data.size() - 5);
  data[7] = 0x02;  // command queuing
  PutField(data.data() + 8, 8, d.vendor, ' ');
  PutField(data.data() + 16, 16, d.product, ' ');
  PutField(data.data() + 32, 4, d.revision, ' ');
  PutField(data.data() + 36, 20, d.serial, ' ');
  return data;
}

std::vector<uint8_t> VpdPage(const ScsiDevice& d, uint8_t page, bool& known) {
  std::vector<uint8_t> data(4, 0);
  data[0] = d.peripheralType;
  data[1] = page;
  known = true;
  switch (page) {
    case 0x00:
      data.push_back(0x00);
      data.push_back(0x80);
      data.push_back(0x83);
      if (d.blockDevice && d.rotationRate != 0 && d.characteristicsPage) data.push_back(0xB1);
      break;
    case 0x80:
      data.insert(data.end(), d.serial.begin(), d.serial.end());
      break;
    case 0x83:
      for (const Designator& des : d.designators) {
        uint8_t piv = des.association == 1 ? 0x80 : 0;
        data.push_back(
            uint8_t(des.association == 1 ? 0x60 | des.codeSet : des.codeSet));  // protocol SAS on ports
        data.push_back(uint8_t(piv | des.association << 4 | des.type));
        data.push_back(0);
        data.push_back(uint8_t(des.bytes.size()));
        data.insert(data.end(), des.bytes.begin(), des.bytes.end());
      }
      break;
    case 0xB1:
      if (!d.blockDevice || d.rotationRate == 0 || !d.characteristicsPage) {
        known = false;
        return {};
      }
      data.resize(64, 0);
      PutBig(data.data() + 4, d.rotationRate, 2);
      data[7] = d.rotationRate == 1 ? 0x03 : 0x02;  // 2.5 or 3.5 inch
      break;
    default:
      known = false;
      return {};
  }
  PutBig(data.data() + 2, data.size() - 4, 2);
  return data;
}

std::vector<uint8_t> LunEntry(uint16_t number, uint8_t type, const uint8_t* wwid, bool wide, uint8_t box,
                              uint8_t bay) {
  std::vector<uint8_t> entry(wide ? 24 : 8, 0);
  entry[0] = uint8_t(number);
  entry[1] = uint8_t(number >> 8);
  // The unit's pass-through address also carries the number in its last two
  // bytes: ((byte 7 & 0x3F) - 1) x 256 + byte 6.
  entry[6] = uint8_t(number);
  entry[7] = uint8_t(0x40 | (((number >> 8) + 1) & 0x3F));
  if (wide) {
    if (wwid) std::memcpy(entry.data() + 8, wwid, 8);
    entry[16] = type;
    entry[18] = box;
    entry[19] = bay;
  }
  return entry;
}

Completion ReportPhysicalLuns(const ObjectRef& ref, const uint8_t* cdb, size_t cdbLength,
                              Transfer& transfer) {
  if (cdbLength < 10) return Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb);
  uint8_t format = cdb[1] & 0x07;
  if (format != 0 && format != 2) return Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb);
  bool wide = format == 2;
  const Configuration& config = *ref.config;
  std::vector<uint8_t> entries;
  auto add = [&](const std::vector<uint8_t>& entry) {
    entries.insert(entries.end(), entry.begin(), entry.end());
  };
  for (const PhysicalDrive& d : config.drives) {
    if (d.state != DriveState::kRemoved) add(LunEntry(d.number, 0x00, d.wwid.data(), wide, d.box, d.bay));
  }
  for (const TapeDrive& t : config.tapes) add(LunEntry(t.number, 0x01, nullptr, wide, t.box, t.bay));
  // The report's device type of an enclosure processor is the controller's
  // own code (6), not the SCSI peripheral type.
  for (const Enclosure& e : config.enclosures) add(LunEntry(e.sepNumber, 0x06, nullptr, wide, e.box, 0));
  AddExpanderLuns(config, wide, entries);
  std::vector<uint8_t> data(8, 0);
  PutBig(data.data(), entries.size(), 4);
  if (wide) data[4] = 2;
  data.insert(data.end(), entries.begin(), entries.end());
  uint32_t allocation = uint32_t(GetBig(cdb + 6, 4));
  return ReplyUpTo(std::move(data), allocation, transfer);
}

// Log pages of a solid-state drive: 0x00 (supported pages), 0x2F
// (informational exceptions: parameter 0 the health, parameter 4 the life
// used) and 0x36 (a vendor wear page). The parameter pointer selects the first
// parameter of page 0x2F.
Completion LogSense(const ScsiDevice& d, const uint8_t* cdb, Transfer& transfer) {
  const uint8_t page = cdb[2] & 0x3F;
  const uint16_t pointer = uint16_t(GetBig(cdb + 5, 2));
  std::vector<uint8_t> data(4, 0);
  data[0] = page;
  switch (page) {
    case 0x00:
      for (uint8_t supported : {0x00, 0x2F, 0x36}) data.push_back(supported);
      break;
    case 0x2F: {
      uint8_t health[8];
      FillExceptionParameter(d.wear, health);
      const uint8_t used = uint8_t(std::min<uint16_t>(d.wear.percentUsed, 0xFF));
      const uint8_t life[8] = {0x00, 0x04, 0x03, 0x04, used, 0, 0, 0};
      if (pointer <= 0) data.insert(data.end(), health, health + 8);
      if (pointer <= 4) data.insert(data.end(), life, life + 8);
      break;
    }
    case 0x36:
      data.assign(4 + 256, 0);
      data[0] = page;
      FillWearPage(d.wear, data);
      break;
    default:
      return Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb);
  }
  PutBig(data.data() + 2, data.size() - 4, 2);
  const uint16_t allocation = uint16_t(GetBig(cdb + 7, 2));
  return ReplyUpTo(std::move(data), allocation, transfer);
}

// READ (10)/(16) of a logical drive: the blocks its controller stores.
Completion ReadVolume(const ScsiDevice& d, const uint8_t* cdb, Transfer& transfer) {
  const bool wide = cdb[0] == 0x88;
  const uint64_t lba = GetBig(cdb + 2, wide ? 8 : 4);
  const uint64_t count = wide ? GetBig(cdb + 10, 4) : GetBig(cdb + 7, 2);
  if (lba + count > d.blocks || lba + count < lba) return Completion::Check(kIllegalRequest, 0x21);
  if (count * 512 > transfer.length) return Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb);
  std::vector<uint8_t> data(size_t(count) * 512, 0);
  for (uint64_t i = 0; i < count; ++i) {
    auto stored = d.volume->blocks.find(uint32_t(lba + i));
    if (lba + i <= 0xFFFFFFFFu && stored != d.volume->blocks.end())
      std::memcpy(data.data() + i * 512, stored->second.data(), 512);
  }
  transfer.reply = std::move(data);
  return Completion::Good();
}

// An ATA log of a drive, from its first page: 0x04, the device statistics
// (page 0 the list of pages, page 1 general, page 7 the solid-state page with
// the endurance used). The log directory (0x00) is not kept.
std::vector<uint8_t> AtaLog(const ScsiDevice& d, uint8_t address, bool& known) {
  known = true;
  switch (address) {
    case 0x00: {  // the log directory: version 1, then each log's page count
      std::vector<uint8_t> directory(512, 0);
      directory[0] = 0x01;
      for (uint8_t kept : {uint8_t(0x04)}) {
        bool present = false;
        const size_t pages = AtaLog(d, kept, present).size() / 512;
        directory[size_t(kept) * 2] = uint8_t(pages);
        directory[size_t(kept) * 2 + 1] = uint8_t(pages >> 8);
      }
      return directory;
    }
    case 0x04: {
      std::vector<uint8_t> log;
      FillDeviceStatistics(d.wear, d.solidState, log);
      return log;
    }
    default:
      known = false;
      return {};
  }
}

Completion AtaCommand(const ScsiDevice& d, uint8_t command, uint8_t count, uint8_t lbaLow,
                      Transfer& transfer) {
  if (!d.ata) return Completion::Check(kIllegalRequest, kAscInvalidOpcode);
  if (command == 0xEC) {
    if (!transfer.In()) return Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb);
    transfer.reply = IdentifyDeviceData(*d.ata);
    return Completion::Good();
  }
  if (command == 0x2F) {  // READ LOG EXT
    bool known = false;
    std::vector<uint8_t> log = AtaLog(d, lbaLow, known);
    if (!transfer.In() || !known || count == 0 || size_t(count) * 512 > log.size())
      return Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb);
    log.resize(size_t(count) * 512);
    transfer.reply = std::move(log);
    return Completion::Good();
  }
  // An ATA command the drive does not support.
  return Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb);
}

// A header without block descriptors, then page 0x3E of two bytes whose
// first bit switches tape boot mode; drives without the feature refuse it.
Completion TapeBootModeSelect(Simulator& sim, TapeDrive& tape, const uint8_t* cdb, size_t cdbLength,
                              const Transfer& transfer) {
  if (cdbLength < 6 || !transfer.Out() || transfer.data == nullptr) {
    return Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb);
  }
  const uint32_t length = cdb[4];
  if (length < 8 || transfer.length < length) {
    return Completion::Check(kIllegalRequest, kAscParameterListLength);
  }
  const uint8_t* list = transfer.data;
  if (list[3] != 0 || (list[4] & 0x3F) != 0x3E || list[5] != 2 || !tape.tapeBootCapable) {
    sim.Refuse("the tape drive takes no such mode page");
    return Completion::Check(kIllegalRequest, kAscInvalidFieldInParameterList);
  }
  tape.bootMode = (list[6] & 0x01) != 0;
  sim.Changed(1, tape.objectId, false);
  return Completion::Good();
}

Completion Execute(Simulator& sim, const ScsiDevice& d, const uint8_t* cdb, size_t cdbLength,
                   Transfer& transfer) {
  uint8_t opcode = cdb[0];
  auto needIn = [&]() { return transfer.In(); };
  auto invalid = []() { return Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb); };
  // A bare ATA register block: 16 bytes, the command in byte 14, byte 0 zero.
  if (cdbLength == 16 && opcode == 0x00) {
    if (!d.rawAta) return Completion::Check(kIllegalRequest, kAscInvalidOpcode);
    return AtaCommand(d, cdb[14], cdb[9], cdb[10], transfer);
  }
  if (d.enclosure != nullptr && IsEnclosureCommand(cdb, cdbLength))
    return EnclosureCommand(*d.enclosure, cdb, cdbLength, transfer);
  switch (opcode) {
    case 0x00:  // TEST UNIT READY
      if (cdbLength < 6) return invalid();
      return Completion::Good();
    case 0x12: {  // INQUIRY
      if (cdbLength < 6 || !needIn()) return invalid();
      bool evpd = cdb[1] & 0x01;
      uint16_t allocation = uint16_t(GetBig(cdb + 3, 2));
      std::vector<uint8_t> data;
      if (evpd) {
        bool known = false;
        data = VpdPage(d, cdb[2], known);
        if (!known) return invalid();
      } else {
        if (cdb[2] != 0) return invalid();
        data = StandardInquiry(d);
      }
      return ReplyUpTo(std::move(data), allocation, transfer);
    }
    case 0x25: {  // READ CAPACITY (10)
      if (!d.blockDevice) return Completion::Check(kIllegalRequest, kAscInvalidOpcode);
      if (cdbLength < 10 || !needIn()) return invalid();
      std::vector<uint8_t> data(8, 0);
      uint64_t last = d.blocks - 1;
      PutBig(data.data(), last > 0xFFFFFFFFu ? 0xFFFFFFFFu : last, 4);
      PutBig(data.data() + 4, d.blockLength, 4);
      transfer.reply = std::move(data);
      return Completion::Good();
    }
    case 0x9E: {  // SERVICE ACTION IN (16): READ CAPACITY (16)
      if (!d.blockDevice) return Completion::Check(kIllegalRequest, kAscInvalidOpcode);
      if (cdbLength < 16 || (cdb[1] & 0x1F) != 0x10 || !needIn()) return invalid();
      std::vector<uint8_t> data(32, 0);
      PutBig(data.data(), d.blocks - 1, 8);
      PutBig(data.data() + 8, d.blockLength, 4);
      uint32_t allocation = uint32_t(GetBig(cdb + 10, 4));
      return ReplyUpTo(std::move(data), allocation, transfer);
    }
    case 0x5A: {  // MODE SENSE (10): the rigid disk geometry page
      if (!d.blockDevice || d.rotationRate == 0) return Completion::Check(kIllegalRequest, kAscInvalidOpcode);
      if (cdbLength < 10 || !needIn()) return invalid();
      uint8_t page = cdb[2] & 0x3F;
      if (page != 0x04 && page != 0x3F) return invalid();
      std::vector<uint8_t> data(8 + 24, 0);
      PutBig(data.data(), data.size() - 2, 2);
      data[8] = 0x04;
      data[9] = 22;
      PutBig(data.data() + 10, d.blocks / (255 * 63) > 0xFFFFFF ? 0xFFFFFF : d.blocks / (255 * 63), 3);
      data[13] = 255;
      PutBig(data.data() + 28, d.rotationRate, 2);
      uint16_t allocation = uint16_t(GetBig(cdb + 7, 2));
      return ReplyUpTo(std::move(data), allocation, transfer);
    }
    case 0x85:  // ATA PASS-THROUGH (16)
      if (!d.ataPassThrough) return Completion::Check(kIllegalRequest, kAscInvalidOpcode);
      if (cdbLength < 16) return invalid();
      return AtaCommand(d, cdb[14], cdb[6], cdb[8], transfer);
    case 0x86:  // ACCESS CONTROL IN
    case 0x87:  // ACCESS CONTROL OUT
      if (d.controller == nullptr || d.controller->system == nullptr)
        return Completion::Check(kIllegalRequest, kAscInvalidOpcode);
      return AccessControlCommand(sim, *d.controller->system, cdb, cdbLength, transfer);
    case 0x4D:  // LOG SENSE
      if (!d.solidState) return Completion::Check(kIllegalRequest, kAscInvalidOpcode);
      if (cdbLength < 10 || !needIn()) return invalid();
      return LogSense(d, cdb, transfer);
    case 0x28:  // READ (10)
    case 0x88:  // READ (16)
      if (d.volume == nullptr &&
          (d.disk == nullptr || d.diskConfig == nullptr || d.diskController == nullptr))
        return Completion::Check(kIllegalRequest, kAscInvalidOpcode);
      if (cdbLength < (opcode == 0x28 ? 10u : 16u) || !needIn()) return invalid();
      if (d.volume == nullptr)
        return ReadDriveBlocks(*d.disk, *d.diskConfig, *d.diskController, cdb, transfer);
      return ReadVolume(d, cdb, transfer);
    case 0x3C:  // READ BUFFER: the controller's serial output buffer (mode 5)
      if (d.controller == nullptr) return Completion::Check(kIllegalRequest, kAscInvalidOpcode);
      if (cdbLength < 10 || (cdb[1] & 0x1F) != 0x05 || !needIn()) return invalid();
      return SerialOutputBuffer(*d.controller->controller, uint32_t(GetBig(cdb + 6, 3)), transfer);
    case 0xC3:  // REPORT PHYSICAL LUNS
      if (d.controller == nullptr) return Completion::Check(kIllegalRequest, kAscInvalidOpcode);
      if (!needIn()) return invalid();
      return ReportPhysicalLuns(*d.controller, cdb, cdbLength, transfer);
    case 0x15:  // MODE SELECT (6): the maker's tape boot mode page
      if (d.tape == nullptr) return Completion::Check(kIllegalRequest, kAscInvalidOpcode);
      return TapeBootModeSelect(sim, *d.tape, cdb, cdbLength, transfer);
    case 0x02:  // bus scan of the controller itself
      if (d.controller == nullptr) return Completion::Check(kIllegalRequest, kAscInvalidOpcode);
      sim.CountBusRescan();
      return Completion::Good();
    default:
      return Completion::Check(kIllegalRequest, kAscInvalidOpcode);
  }
}

}  // namespace

// A storage system passes a command wrapped in C5 on to the box at the
// target byte, numbered as its bus parameters address the boxes: box index
// x 32 on a SAS system, else port x 32 OR box x 16 (target id 0, no fixed
// drives per bus).
static Completion StorageSystemPassThrough(const ObjectRef& ref, const uint8_t* cdb, size_t cdbLength,
                                           Transfer& transfer) {
  const Configuration& config = *ref.config;
  const Enclosure* found = nullptr;
  if (ref.controller->sas) {
    for (uint32_t index = 0; index < 8 && found == nullptr; ++index)
      if (uint8_t(index * 32u) == cdb[1]) found = BoxByIndex(config, index);
  } else {
    for (size_t port = 0; port < ref.controller->ports.size() && found == nullptr; ++port)
      for (uint32_t box = 0; box < 2 && found == nullptr; ++box)
        if (uint8_t((port * 32u) | (box * 16u)) == cdb[1])
          for (const Enclosure& e : config.enclosures)
            if (AnswersAt(e, ref.controller->ports[port].name, uint8_t(box))) found = &e;
  }
  if (found == nullptr) return Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb);
  if (cdb[3] == 0x00) return Completion::Good();  // TEST UNIT READY: the box is always ready
  if (!IsEnclosureCommand(cdb + 3, cdbLength - 3))
    return Completion::Check(kIllegalRequest, kAscInvalidOpcode);
  return EnclosureCommand(const_cast<Enclosure&>(*found), cdb + 3, cdbLength - 3, transfer);
}

Completion ScsiCommand(Simulator& sim, const ObjectRef& ref, const uint8_t* cdb, size_t cdbLength,
                       Transfer& transfer) {
  if (ref.system != nullptr && ref.controller != nullptr && ref.config != nullptr && cdbLength == 16 &&
      cdb[0] == 0xC5)
    return StorageSystemPassThrough(ref, cdb, cdbLength, transfer);
  switch (ref.kind) {
    case ObjectKind::kPhysicalDrive:
      return Execute(sim, DiskOf(*ref.drive, ref.config, ref.controller), cdb, cdbLength, transfer);
    case ObjectKind::kLogicalDrive:
    case ObjectKind::kRemoteVolume:
      return Execute(sim, VolumeOf(*ref.controller, *ref.logical), cdb, cdbLength, transfer);
    case ObjectKind::kTapeDrive:
      return Execute(sim, TapeOf(*ref.tape, *ref.controller), cdb, cdbLength, transfer);
    case ObjectKind::kController:
    case ObjectKind::kRemoteDevice:
      return Execute(sim, ControllerOf(ref), cdb, cdbLength, transfer);
    case ObjectKind::kOtherDrive:
      return Execute(sim, OtherDriveOf(*ref.otherDrive), cdb, cdbLength, transfer);
    case ObjectKind::kOtherController: {
      ScsiDevice d;
      d.peripheralType = 0x0C;
      d.vendor = "OTHER";
      d.product = ref.other->deviceName;
      d.serial = "";
      return Execute(sim, d, cdb, cdbLength, transfer);
    }
    default:
      return Completion::Check(kIllegalRequest, kAscLunNotSupported);
  }
}

// An enclosure processor behind a host bus adapter, addressed by its own SAS
// address on its CSMI handle.
static Completion CsmiPassThrough(Simulator& sim, CsmiDevice& device, const uint8_t* lunAddress,
                                  const uint8_t* cdb, size_t cdbLength, Transfer& transfer) {
  if (!device.enclosure || std::memcmp(lunAddress, device.sasAddress.data(), 8) != 0)
    return Completion::Check(kIllegalRequest, kAscLunNotSupported);
  Enclosure& e = *device.enclosure;
  ScsiDevice d;
  d.enclosure = &e;
  d.peripheralType = 0x0D;
  d.vendor = e.vendor;
  d.product = e.product;
  d.revision = e.firmware;
  d.serial = e.serial;
  d.designators.push_back(Naa(device.sasAddress.data(), 8, 0));
  return Execute(sim, d, cdb, cdbLength, transfer);
}

Completion PassThroughCommand(Simulator& sim, const ObjectRef& controller, const uint8_t* lunAddress,
                              const uint8_t* cdb, size_t cdbLength, Transfer& transfer) {
  if (controller.kind == ObjectKind::kCsmiDevice)
    return CsmiPassThrough(sim, *controller.csmi, lunAddress, cdb, cdbLength, transfer);
  uint16_t number = uint16_t(lunAddress[0] | lunAddress[1] << 8);
  const bool numberAtEnd = lunAddress[7] != 0;
  if (numberAtEnd) number = uint16_t(((lunAddress[7] & 0x3F) - 1) * 256 + lunAddress[6]);
  for (size_t i = 2; i < (numberAtEnd ? 6u : 8u); ++i) {
    if (lunAddress[i] != 0) return Completion::Check(kIllegalRequest, kAscLunNotSupported);
  }
  Configuration& config = *controller.config;
  for (Enclosure& e : config.enclosures) {
    if (e.sepNumber == number)
      return Execute(sim, EnclosureProcessorOf(e, *controller.controller), cdb, cdbLength, transfer);
  }
  const PhysicalDrive* drive = config.FindDrive(number);
  if (drive != nullptr && drive->state != DriveState::kRemoved)
    return Execute(sim, DiskOf(*drive, &config, controller.controller), cdb, cdbLength, transfer);
  for (TapeDrive& t : config.tapes) {
    if (t.number == number) return Execute(sim, TapeOf(t, *controller.controller), cdb, cdbLength, transfer);
  }
  if (controller.kind == ObjectKind::kController) {
    for (const ExternalUnit& unit : ExternalUnitsOf(sim.CurrentEstate(), controller.controllerIndex)) {
      if (unit.number == number) return Execute(sim, ExternalUnitOf(unit), cdb, cdbLength, transfer);
    }
  }
  return Completion::Check(kIllegalRequest, kAscLunNotSupported);
}

}  // namespace SelkSim
