/*
 * Lets tests describe storage hardware as JSON, load it into a simulator and talk to it through
 * the Selk calls. The builders at the end produce scenario pieces, and Load turns a finished
 * scenario into text for the simulator, so it comes before opening handles or sending commands.
 * Commands go out through parameter blocks and come back as a Reply holding the statuses, data and
 * sense bytes. Field, Text and DriveMap then decode those bytes, finding members by name in the
 * structure tables. The helpers keep no state of their own; handles and byte vectors carry
 * everything from one call to the next.
 */
#include "SelkBench.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iomanip>

#include "selksim/Control.h"
#include "tables/StructureRows.h"

namespace SelkBench {

// ASSERT_TRUE returns from this function alone, so after a failed load the calling test carries on
// unless it checks for a fatal failure itself.
void Load(const nlohmann::json& scenario) {
  std::string error;
  bool loaded = SelkSim::Control::LoadScenarioText(scenario.dump(), &error);
  ASSERT_TRUE(loaded) << error;
}

// Collects child handles by counting an index up until the library reports no more objects. The
// optional status receives the first other error and stays 0 if there was none, so a caller can
// tell a short list from a complete one. The fixed upper bound ends the loop even if the end
// marker never comes.
std::vector<SELK_HANDLE> Children(SELK_HANDLE parent, uint32_t kind, uint32_t* status) {
  std::vector<SELK_HANDLE> children;
  if (status) *status = 0;
  for (uint32_t index = 0; index < 100000; ++index) {
    SELK_HANDLE child = nullptr;
    uint32_t result = SelkEnumObject(parent, kind, index, &child, nullptr, nullptr);
    if (result == SELK_STATUS_NO_MORE_OBJECTS) break;
    if (result != SELK_STATUS_SUCCESS) {
      if (status && *status == 0) *status = result;
      // An unsupported kind fails the same way at any index, so it stops at once. Other errors
      // skip that index, which lets a test see the children behind a failing one; past index 64
      // the first error ends the walk.
      if (result == SELK_STATUS_NOT_SUPPORTED || index > 64) break;
      continue;
    }
    children.push_back(child);
  }
  return children;
}

// The root handle is closed before the children are returned, so callers use child handles whose
// parent handle is already gone. No status is passed to Children, so an enumeration error shows up
// just as a shorter list.
std::vector<SELK_HANDLE> UnderRoot(uint32_t rootKind, uint32_t kind) {
  SELK_HANDLE root = nullptr;
  EXPECT_EQ(SelkOpenObject(nullptr, rootKind, &root, 0, nullptr), SELK_STATUS_SUCCESS);
  std::vector<SELK_HANDLE> children = Children(root, kind);
  EXPECT_EQ(SelkCloseObject(root), SELK_STATUS_SUCCESS);
  return children;
}

std::vector<SELK_HANDLE> Controllers() {
  return UnderRoot(SELK_ROOT_HOST_CONTROLLERS | SELK_REFRESH_BIT, SELK_KIND_HOST_DEVICE);
}

// A failed query yields 0xFFFFFFFF instead of a test failure, so callers must compare the result
// themselves.
uint32_t Number(SELK_HANDLE handle) {
  uint32_t number = 0;
  uint32_t length = 4;
  return SelkGetObjectInfo(handle, SELK_INFO_NUMBER, 0, &number, &length) == 0 ? number : 0xFFFFFFFFu;
}

std::ostream& operator<<(std::ostream& out, const Reply& reply) {
  // The one-byte values are cast to unsigned because a stream would print uint8_t as a character.
  out << "status 0x" << std::hex << reply.status << " scsi 0x" << unsigned(reply.scsiStatus) << " command 0x"
      << reply.commandStatus << " sense";
  // The width applies to the next output alone, so it is set again for each byte.
  for (uint8_t byte : reply.sense) out << ' ' << std::setw(2) << std::setfill('0') << unsigned(byte);
  return out << std::dec;
}

namespace {

// Shared by both BMIC directions. The data vector is moved into the reply and the block points
// straight into it, so inbound bytes land in reply.data without a copy. Neither vector may be
// resized between filling the block and the call, or the pointers would dangle.
Reply SendBmic(SELK_HANDLE controller, uint8_t opcode, uint32_t blockNumber, uint16_t address,
               std::vector<uint8_t> data, uint32_t direction) {
  Reply reply;
  reply.data = std::move(data);
  reply.sense.assign(32, 0);
  SelkBmicBlock block{};
  block.opcode = opcode;
  block.blockNumber = blockNumber;
  block.address = address;
  block.data = reply.data.empty() ? nullptr : reply.data.data();
  block.dataLength = uint32_t(reply.data.size());
  block.sense = reply.sense.data();
  block.senseLength = uint32_t(reply.sense.size());
  uint32_t length = sizeof block;
  reply.status = SelkControlObject(controller, SELK_CONTROL_BMIC, direction, &block, &length, nullptr, 0);
  reply.scsiStatus = block.scsiStatus;
  reply.commandStatus = block.commandStatus;
  // The block's sense length is read back after the call, so a successful reply keeps that many
  // bytes of the 32 offered. A failed call leaves sense empty. The data vector is not trimmed and
  // keeps its requested length.
  reply.sense.resize(reply.status == 0 ? block.senseLength : 0);
  return reply;
}

}  // namespace

Reply Bmic(SELK_HANDLE controller, uint8_t opcode, uint32_t blockNumber, uint16_t address, uint32_t length) {
  return SendBmic(controller, opcode, blockNumber, address, std::vector<uint8_t>(length, 0),
                  SELK_DIRECTION_IN);
}

// The bytes sent stay in the returned reply's data.
Reply BmicOut(SELK_HANDLE controller, uint8_t opcode, uint32_t blockNumber, uint16_t address,
              std::vector<uint8_t> data) {
  return SendBmic(controller, opcode, blockNumber, address, std::move(data), SELK_DIRECTION_OUT);
}

// The 16-bit index is split over two fields: the low byte goes to the top of blockNumber, and the
// high byte keeps its position in address. Index 0x0123 gives blockNumber 0x23000000 and address
// 0x0100.
Reply IdentifyPhysical(SELK_HANDLE controller, uint16_t index) {
  return Bmic(controller, 0x15, uint32_t(index & 0xFF) << 24, uint16_t(index & 0xFF00), 2048);
}

// The data buffer starts as zeros and there is no parameter for a payload, so an outbound
// direction sends zeros. The command length is stored in one byte, so cdb must stay below 256
// bytes.
Reply Scsi(SELK_HANDLE device, std::vector<uint8_t> cdb, uint32_t length, uint32_t direction) {
  Reply reply;
  reply.data.assign(length, 0);
  reply.sense.assign(32, 0);
  SelkScsiBlock block{};
  block.cdb = cdb.data();
  block.cdbLength = uint8_t(cdb.size());
  block.data = length ? reply.data.data() : nullptr;
  block.dataLength = length;
  block.sense = reply.sense.data();
  block.senseLength = uint32_t(reply.sense.size());
  uint32_t size = sizeof block;
  reply.status = SelkControlObject(device, SELK_CONTROL_SCSI, direction, &block, &size, nullptr, 0);
  reply.scsiStatus = block.scsiStatus;
  reply.commandStatus = block.commandStatus;
  reply.sense.resize(reply.status == 0 ? block.senseLength : 0);
  return reply;
}

Reply PassThrough(SELK_HANDLE controller, uint16_t device, std::vector<uint8_t> cdb, uint32_t length) {
  Reply reply;
  reply.data.assign(length, 0);
  reply.sense.assign(32, 0);
  SelkPassThroughBlock block{};
  // The device number is stored low byte first: 0x0123 becomes 0x23, 0x01. The remaining address
  // bytes stay zero from the block's initialisation.
  block.lunAddress[0] = uint8_t(device);
  block.lunAddress[1] = uint8_t(device >> 8);
  block.cdb = cdb.data();
  block.cdbLength = uint8_t(cdb.size());
  block.data = length ? reply.data.data() : nullptr;
  block.dataLength = length;
  block.sense = reply.sense.data();
  block.senseLength = uint32_t(reply.sense.size());
  uint32_t size = sizeof block;
  reply.status =
      SelkControlObject(controller, SELK_CONTROL_PASS_THROUGH, SELK_DIRECTION_IN, &block, &size, nullptr, 0);
  reply.scsiStatus = block.scsiStatus;
  reply.commandStatus = block.commandStatus;
  reply.sense.resize(reply.status == 0 ? block.senseLength : 0);
  return reply;
}

namespace {

// The offset counts from the start of the outermost structure, while the size is that of the last
// member in the path. Both are zero when the lookup fails.
struct Located {
  size_t offset = 0;
  size_t size = 0;
};

// Resolves a dotted member path one name at a time, adding up offsets and moving to the member's
// type at each dot. For "a.bc", the first pass looks up "a" in the structure and the second looks
// up "bc" in the type of "a". An unknown name records a non-fatal test failure and returns zeros.
Located Locate(const char* structure, const char* member) {
  std::string path(member);
  std::string owner(structure);
  Located at;
  size_t start = 0;
  while (true) {
    size_t dot = path.find('.', start);
    std::string name = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    const StructureRows::MemberRow* row = StructureRows::FindMember(owner.c_str(), name.c_str());
    EXPECT_NE(row, nullptr) << owner << "." << name;
    if (row == nullptr) return {};
    at.offset += row->offset;
    at.size = row->size;
    if (dot == std::string::npos) return at;
    owner = row->type;
    // An array member's type ends in " []", which is cut off so that the next lookup finds the
    // element type. No index is added, so the path leads into the first element.
    if (owner.size() > 3 && owner.compare(owner.size() - 3, 3, " []") == 0) owner.resize(owner.size() - 3);
    start = dot + 1;
  }
}

}  // namespace

// An unknown member also gives 0, which is a valid offset; the failure recorded by Locate tells
// the two apart.
size_t Offset(const char* structure, const char* member) { return Locate(structure, member).offset; }

// Reads a member of up to 8 bytes, lowest byte first: bytes 34 12 give 0x1234.
uint64_t Field(const std::vector<uint8_t>& data, const char* structure, const char* member) {
  Located at = Locate(structure, member);
  EXPECT_LE(at.size, 8u) << member;
  EXPECT_LE(at.offset + at.size, data.size()) << member;
  uint64_t value = 0;
  // The expectations above do not stop the function, so the loop repeats their limits to keep
  // reads inside the buffer and shifts below 64 bits.
  for (size_t i = 0; i < at.size && i < 8 && at.offset + i < data.size(); ++i) {
    value |= uint64_t(data[at.offset + i]) << (8 * i);
  }
  return value;
}

// Counterpart of Field, also low byte first. A value wider than the member loses its high bytes,
// and bytes that would fall past the end of data are dropped without a test failure.
void SetField(std::vector<uint8_t>& data, const char* structure, const char* member, uint64_t value) {
  Located at = Locate(structure, member);
  for (size_t i = 0; i < at.size && i < 8 && at.offset + i < data.size(); ++i)
    data[at.offset + i] = uint8_t(value >> (8 * i));
}

// Stops at the first zero byte, the end of the member or the end of data, so text filling the
// whole member needs no terminator. Padding spaces are kept.
std::string Text(const std::vector<uint8_t>& data, const char* structure, const char* member) {
  Located at = Locate(structure, member);
  std::string text;
  for (size_t i = 0; i < at.size && at.offset + i < data.size() && data[at.offset + i] != 0; ++i) {
    text.push_back(char(data[at.offset + i]));
  }
  return text;
}

// Turns drive bitmaps into a sorted list of drive numbers below maxDrives. Above 128 drives, a
// nonzero extendedOffset member says where in data a single larger map lies; otherwise the two
// fixed maps are merged, and a drive set in both is listed once.
std::vector<uint16_t> DriveMap(const std::vector<uint8_t>& data, const char* structure, const char* shortMap,
                               const char* bigMap, const char* extendedOffset, uint16_t maxDrives) {
  std::vector<uint16_t> drives;
  auto collect = [&](size_t offset, size_t bytes, std::vector<bool>& seen) {
    for (size_t i = 0; i < bytes && offset + i < data.size(); ++i) {
      for (int bit = 0; bit < 8; ++bit) {
        // Bits count from the lowest of each byte, so byte 2, bit 3 is drive 19.
        if (data[offset + i] >> bit & 1) seen[i * 8 + bit] = true;
      }
    }
  };
  // The 8 spare slots cover a map rounded up to whole bytes: 130 drives take 17 bytes, or 136
  // bits, and the vector holds 138.
  std::vector<bool> seen(std::max<size_t>(maxDrives, 128) + 8, false);
  size_t extended = maxDrives > 128 ? Field(data, structure, extendedOffset) : 0;
  if (extended != 0) {
    collect(extended, (maxDrives + 7) / 8, seen);
  } else {
    Located small = Locate(structure, shortMap);
    Located big = Locate(structure, bigMap);
    collect(small.offset, small.size, seen);
    collect(big.offset, big.size, seen);
  }
  // Stopping at maxDrives leaves out bits set in the rounded-up tail of a map.
  for (size_t i = 0; i < maxDrives; ++i) {
    if (seen[i]) drives.push_back(uint16_t(i));
  }
  return drives;
}

nlohmann::json Drive(const char* interface, const char* media, uint64_t blocks) {
  return {{"interface", interface}, {"media", media}, {"blocks", blocks}};
}

nlohmann::json ControllerWith(std::vector<nlohmann::json> drives) {
  nlohmann::json controller = {{"model", "PENRITH"}, {"firmware", "6.60"}};
  controller["physicalDrives"] = drives;
  // The explicit array call keeps a single enclosure as a list of one, since nested braces alone
  // can be read by the JSON library as something else.
  controller["enclosures"] = nlohmann::json::array({{{"port", "1I"}, {"box", 1}, {"bays", 12}}});
  return controller;
}

nlohmann::json Array(std::vector<int> drives, std::vector<int> spares,
                     std::vector<nlohmann::json> logicalDrives) {
  return {{"drives", drives}, {"spares", spares}, {"logicalDrives", logicalDrives}};
}

// A block count of 0 leaves the key out rather than storing a zero size.
nlohmann::json Logical(int number, const char* raid, uint64_t blocks) {
  nlohmann::json logical = {{"number", number}, {"raid", raid}};
  if (blocks != 0) logical["blocks"] = blocks;
  return logical;
}

// Builds one scenario with something in each of the top-level lists it returns. The array uses
// drives 0 to 2 with 3 as its spare, so number 4, the SATA solid-state drive, belongs to no array.
nlohmann::json RichEstate() {
  nlohmann::json first =
      ControllerWith({Drive(), Drive(), Drive(), Drive(), Drive("SATA", "solidState", 937703088)});
  first["serialNumber"] = "FIRSTCTRL01";
  first["tapeDrives"] = nlohmann::json::array({{{"model", "LTO-7 TAPE"}}});
  nlohmann::json volume = Logical(0, "5", 20971520);
  volume["label"] = "Boot";
  // The extents are contiguous: 1048576 + 1073741824 = 1074790400, the start of the second. That
  // one has no mount point, so both forms are present.
  volume["host"] = {
      {"accessName", "/dev/sda"},
      {"inUse", true},
      {"extents",
       {{{"number", 0}, {"startBytes", 1048576}, {"lengthBytes", 1073741824}, {"mountPoint", "/boot"}},
        {{"number", 1}, {"startBytes", 1074790400}, {"lengthBytes", 4096000000}}}}};
  first["arrays"] = nlohmann::json::array({Array({0, 1, 2}, {3}, {volume})});
  // Contrasts with the first controller: no arrays, a different model and sas switched off.
  nlohmann::json second = ControllerWith({Drive(), Drive()});
  second["model"] = "DRAVIN";
  second["serialNumber"] = "SECONDCTRL02";
  second["sas"] = false;

  // The two controllers differ on purpose-relevant keys: EXTA has two paths and slotFlags, while
  // EXTB has one path, through the same fibre host, and no slotFlags.
  nlohmann::json storage = {
      {"productId", "TALLIS SAS 6000"},
      {"chassisSerialNumber", "CHASSIS0001"},
      {"boxProductId", "TALLIS SFF 25"},
      {"physicalDrives", nlohmann::json::array({Drive(), Drive()})},
      {"arrays", nlohmann::json::array({Array({0, 1}, {}, {Logical(0, "1", 10485760)})})},
      {"controllers",
       nlohmann::json::array({{{"serialNumber", "EXTA"},
                               {"firmware", "2.20"},
                               {"redundancy", {{"currentMode", 1}, {"status", 0x04}, {"slotFlags", 1}}},
                               {"paths", nlohmann::json::array({{{"host", "fibre:0"}, {"port", 0}},
                                                                {{"host", "controller:0"}, {"port", 1}}})}},
                              {{"serialNumber", "EXTB"},
                               {"firmware", "2.20"},
                               {"redundancy", {{"currentMode", 1}, {"status", 0x00}}},
                               {"paths", nlohmann::json::array({{{"host", "fibre:0"}, {"port", 0}}})}}})}};
  // The enclosure's attachedSasAddress repeats the expander's sasAddress, so the two must be
  // changed together to keep the link.
  nlohmann::json hba = {
      {"csmiDevices",
       nlohmann::json::array({{{"type", "expander"}, {"port", 1}, {"sasAddress", "57A5E08000000001"}},
                              {{"type", "enclosure"},
                               {"port", 1},
                               {"groupByte", 0x0A},
                               {"sasAddress", "57A5E08000000002"},
                               {"attachedSasAddress", "57A5E08000000001"}}})}};
  // The drives leave out different keys: the first has no model or firmware, the second no media
  // or blockLength.
  nlohmann::json other = {{"pci", {{"bus", 10}, {"device", 3}, {"function", 0}}},
                          {"description", "Other Maker SAS HBA"},
                          {"deviceName", "othsas0"},
                          {"subsystemId", 0x10003080},
                          {"drives", nlohmann::json::array({{{"interface", "SAS"},
                                                             {"media", "solidState"},
                                                             {"blocks", 781422768},
                                                             {"blockLength", 4096},
                                                             {"serialNumber", "OTHERSAS1"},
                                                             {"wwid", "5A1B4D50000000A1"}},
                                                            {{"interface", "SATA"},
                                                             {"blocks", 1953525168},
                                                             {"model", "OTHER SATA 1TB"},
                                                             {"serialNumber", "OTHERSATA2"},
                                                             {"firmware", "AB12CD34"},
                                                             {"wwid", "5A1B2C00000000B2"}}})}};
  return {{"library", {{"version", "Selk 9.40.2 test"}}},
          {"controllers", nlohmann::json::array({first, second})},
          {"storageSystems", nlohmann::json::array({storage})},
          {"fibreAdapters",
           nlohmann::json::array({{{"portWwn", "57A5E08001234567"}, {"nodeWwn", "57A5E08001234566"}}})},
          {"hostBusAdapters", nlohmann::json::array({hba})},
          {"otherControllers", nlohmann::json::array({other})}};
}

}  // namespace SelkBench
