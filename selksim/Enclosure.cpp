// A box's environment and paths as SENSE BUS PARAMETERS reports them, and
// an enclosure processor's own commands: the SES configuration (1) and
// element descriptor (7) pages, the vendor version buffer (READ BUFFER, id
// D0), the chassis serial number block (vendor read 08 / write 0A with
// sub-page 93) and the configuration mode (26 / 27). The pages describe the
// enclosure of the model: its bays, and the versions come from its firmware.

#include <cstring>

#include "selksim/Simulator.h"
#include "tables/VendorTables.h"

namespace SelkSim {

namespace {

constexpr size_t kSerialBlock = 32;
constexpr size_t kSerialAt = 2;
constexpr size_t kSerialField = 24;

// The element types of the configuration page, in page order, with their
// element count and where their versions lie: 'o' in the overall
// descriptor, 'e' in each element descriptor, 0 nowhere.
struct ElementType {
  uint8_t type;
  uint8_t elements;  // 0xFF: one per bay
  char versions;
};

constexpr ElementType kTypes[] = {
    {0x17, 0xFF, 0}, {0x17, 0, 0},   {0x0E, 1, 0}, {0x02, 2, 'e'}, {0x03, 1, 'e'}, {0x03, 1, 'e'},
    {0x07, 1, 'o'},  {0x19, 1, 0},   {0x19, 1, 0}, {0x18, 1, 0},   {0x06, 1, 'o'}, {0x04, 1, 0},
    {0x07, 0, 0},    {0x19, 0, 0},   {0x19, 0, 0}, {0x18, 0, 0},   {0x06, 0, 0},   {0x04, 0, 0},
    {0x0E, 1, 'o'},  {0x06, 1, 'o'}, {0x04, 1, 0}, {0x02, 0, 0},
};

// Four characters of a version: the firmware's digits and dots.
std::string Version(const Enclosure& e) {
  std::string v;
  for (char c : e.firmware)
    if ((c >= '0' && c <= '9') || c == '.') v += c;
  v.resize(4, '0');
  return v;
}

void PutText(std::vector<uint8_t>& data, size_t at, const std::string& text, size_t size) {
  for (size_t i = 0; i < size; ++i) data[at + i] = uint8_t(i < text.size() ? text[i] : ' ');
}

std::vector<uint8_t> ConfigurationPage(const Enclosure& e) {
  std::vector<uint8_t> data(12 + 36 + 4 * std::size(kTypes), 0);
  data[0] = 0x01;
  PutBig(data.data() + 4, 1, 4);  // generation
  data[10] = uint8_t(std::size(kTypes));
  data[11] = 36;
  PutText(data, 20, e.vendor, 8);
  PutText(data, 28, e.product, 16);
  PutText(data, 44, e.firmware, 4);
  for (size_t i = 0; i < std::size(kTypes); ++i) {
    uint8_t* header = data.data() + 48 + 4 * i;
    header[0] = kTypes[i].type;
    header[1] = kTypes[i].elements == 0xFF ? e.bays : kTypes[i].elements;
  }
  PutBig(data.data() + 2, data.size() - 4, 2);
  return data;
}

std::vector<uint8_t> ElementDescriptorPage(const Enclosure& e) {
  std::vector<uint8_t> data(8, 0);
  data[0] = 0x07;
  PutBig(data.data() + 4, 1, 4);
  auto descriptor = [&](const std::string& text) {
    data.push_back(0);
    data.push_back(0);
    data.push_back(0);
    data.push_back(uint8_t(text.size()));
    data.insert(data.end(), text.begin(), text.end());
  };
  const std::string version = Version(e);
  for (const ElementType& type : kTypes) {
    const uint8_t elements = type.elements == 0xFF ? e.bays : type.elements;
    descriptor(type.versions == 'o' ? version : "");
    for (uint8_t i = 0; i < elements; ++i)
      descriptor(type.versions == 'e' ? version + "UNIT" : (type.elements == 0xFF ? "BAY " : ""));
  }
  PutBig(data.data() + 2, data.size() - 4, 2);
  return data;
}

bool IsExpanderCard(const Enclosure& e) {
  std::string card = VendorTables::kExpanderCardProductId;
  card.erase(card.find_last_not_of(' ') + 1);
  std::string product = e.product;
  product.erase(product.find_last_not_of(' ') + 1);
  return product == card;
}

// Records of 8 bytes from byte 4: 0x10, 0, the kind, 0, a 4-character version.
// The expander card's processor lists its expander first: descriptor 0x11
// at byte 12 and the ASIC revision (big-endian) at byte 20.
std::vector<uint8_t> VersionBuffer(const Enclosure& e) {
  std::vector<uint8_t> data(164, 0);
  const std::string version = Version(e);
  if (IsExpanderCard(e)) {
    data[12] = 0x11;
    PutBig(data.data() + 20, e.asicRevision, 4);
    PutBig(data.data() + 2, 24, 2);
    return data;
  }
  const uint8_t kinds[] = {0, 1, 2, 6, 6};
  for (size_t i = 0; i < std::size(kinds); ++i) {
    uint8_t* record = data.data() + 4 + 8 * i;
    record[0] = 0x10;
    record[2] = kinds[i];
    std::memcpy(record + 4, version.data(), 4);
  }
  PutBig(data.data() + 2, 8 * std::size(kinds), 2);
  return data;
}

}  // namespace

bool AnswersAt(const Enclosure& e, const std::string& port, uint8_t box) {
  if (e.port == port && e.box == box) return true;
  for (const Enclosure::Path& path : e.morePaths) {
    if (path.port == port && path.box == box) return true;
  }
  return false;
}

void PutBoxEnvironment(const Enclosure& e, const StructBlock& b) {
  uint8_t alarm = 0;
  uint8_t temperature = 0;
  uint8_t valid = 0;
  if (!e.fans.empty()) {
    valid |= 0x01;
    if (e.fans == "degraded") alarm |= 0x10;
    if (e.fans == "failed") alarm |= 0x01;
  }
  if (!e.temperature.empty()) {
    valid |= 0x02;
    if (e.temperature == "warning") temperature |= 0x01;
    if (e.temperature == "critical") temperature |= 0x02;
  }
  if (e.powerSupplies != "single") {
    valid |= 0x08;
    if (e.powerSupplies == "degraded") alarm |= 0x08;
  }
  b.Put("alarmData.bAlarmStatus", alarm);
  b.Put("alarmData.bTempStatus", temperature);
  b.Put("alarmData.bValidAlarmBits", valid);
  b.Put("wConnectionFlags", (e.external ? 0x0001 : 0) | (e.cablingNotRecommended ? 0x2000 : 0));
  PutBoxPaths(e, b);
}

void PutBoxPaths(const Enclosure& e, const StructBlock& b) {
  // Path 0 is the box's own address; a failed path is reported failed, not
  // present.
  uint8_t present = 0x01;
  uint8_t failed = 0;
  b.PutText("sMultiPathPort1", e.port, ' ');
  b.Put("bMultiPathBox1", e.box);
  for (size_t i = 0; i < e.morePaths.size() && i < 7; ++i) {
    const Enclosure::Path& path = e.morePaths[i];
    const uint8_t bit = uint8_t(1u << (i + 1));
    (path.failed ? failed : present) |= bit;
    const std::string n = std::to_string(i + 2);
    b.PutText(("sMultiPathPort" + n).c_str(), path.port, ' ');
    b.Put(("bMultiPathBox" + n).c_str(), path.box);
  }
  b.Put("bRedundantPathPresentMap", present);
  b.Put("bRedundantPathFailureMap", failed);
  b.Put("bActivePathNumber", e.activePath);
}

bool IsEnclosureCommand(const uint8_t* cdb, size_t cdbLength) {
  if (cdbLength < 6) return false;
  switch (cdb[0]) {
    case 0x1C:
      return true;
    case 0x3C:
      return cdbLength >= 10 && cdb[2] == 0xD0;
    case 0x08:
    case 0x0A:
      return cdb[3] == 0x93;
    case 0x26:
    case 0x27:
      return cdbLength >= 10;
    default:
      return false;
  }
}

Completion EnclosureCommand(Enclosure& e, const uint8_t* cdb, size_t cdbLength, Transfer& transfer) {
  const Completion invalid = Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb);
  switch (cdb[0]) {
    case 0x1C: {  // RECEIVE DIAGNOSTIC RESULTS
      if (!transfer.In() || (cdb[1] & 0x01) == 0) return invalid;
      const size_t allocation = size_t(GetBig(cdb + 3, 2));
      if (cdb[2] == 0x01) return ReplyUpTo(ConfigurationPage(e), allocation, transfer);
      if (cdb[2] == 0x07) return ReplyUpTo(ElementDescriptorPage(e), allocation, transfer);
      return invalid;
    }
    case 0x3C:  // READ BUFFER, the version buffer
      if (!transfer.In() || (cdb[1] & 0x1F) != 0x01) return invalid;
      return ReplyUpTo(VersionBuffer(e), size_t(GetBig(cdb + 6, 3)), transfer);
    case 0x08: {  // the chassis serial number block: a length, then the serial field
      if (!transfer.In()) return invalid;
      std::vector<uint8_t> block(kSerialBlock, 0);
      block[1] = kSerialBlock - 2;
      std::memcpy(block.data() + kSerialAt, e.serial.data(), std::min(e.serial.size(), kSerialField));
      return ReplyUpTo(block, cdb[4], transfer);
    }
    case 0x0A: {
      if (!transfer.Out() || transfer.data == nullptr || transfer.length < kSerialBlock ||
          cdb[4] != kSerialBlock)
        return invalid;
      // A block whose length bytes were not passed back as read is refused.
      if (transfer.data[0] != 0 || transfer.data[1] != kSerialBlock - 2)
        return Completion::Check(kIllegalRequest, kAscInvalidFieldInParameterList);
      const char* field = reinterpret_cast<const char*>(transfer.data + kSerialAt);
      e.serial.assign(field, strnlen(field, kSerialField));
      return Completion::Good();
    }
    case 0x26:  // the configuration mode, saved then current
      if (!transfer.In() || cdb[6] != 0x11) return invalid;
      return ReplyUpTo({e.savedConfigurationMode, e.configurationMode, 0, 0}, size_t(GetBig(cdb + 7, 2)),
                       transfer);
    case 0x27:
      // A write: sent as a read it would change what is not kept.
      if (transfer.In() || cdb[6] != 0x10 || cdb[2] > 7) return invalid;
      e.savedConfigurationMode = cdb[2];
      return Completion::Good();
    default:
      return invalid;
  }
  (void)cdbLength;
}

}  // namespace SelkSim
