// SAS expanders of a controller: the units of type 5 in its extended
// physical-LUN report and their IDENTIFY PHYSICAL DRIVE block. An expander
// inside an enclosure reports that enclosure's index (the index by which the
// controller addresses the box) and the box's paths; one outside any reports
// index 0xFF.

#include <cstring>

#include "selksim/Simulator.h"

namespace SelkSim {

namespace {

constexpr uint8_t kExpanderLunType = 5;
constexpr uint8_t kExpanderInterface = 5;
constexpr uint8_t kOutsideAnyEnclosure = 0xFF;

}  // namespace

void ExpanderLunAddress(uint16_t number, uint8_t* address8) {
  std::memset(address8, 0, 8);
  address8[6] = uint8_t(number);
  address8[7] = uint8_t(0x40 | (((number >> 8) + 1) & 0x3F));
}

const Expander* FindExpander(const Configuration& config, uint16_t number) {
  for (const Expander& x : config.expanders) {
    if (x.number == number) return &x;
  }
  return nullptr;
}

void AddExpanderLuns(const Configuration& config, bool wide, std::vector<uint8_t>& entries) {
  for (const Expander& x : config.expanders) {
    std::vector<uint8_t> entry(wide ? 24 : 8, 0);
    ExpanderLunAddress(x.number, entry.data());
    if (wide) {
      std::memcpy(entry.data() + 8, x.sasAddress.data(), 8);
      entry[16] = kExpanderLunType;
      entry[18] = x.box;
    }
    entries.insert(entries.end(), entry.begin(), entry.end());
  }
}

Completion IdentifyExpander(const Expander& x, const Configuration& config, const Controller& controller,
                            Transfer& transfer) {
  std::vector<uint8_t> block(StructBlock::SizeOf("PHYSICAL_DRIVE_STATUS"), 0);
  StructBlock b("PHYSICAL_DRIVE_STATUS", block.data(), block.size());
  std::string model = x.vendor.substr(0, 8);
  model.resize(8, ' ');
  model += x.product;
  b.PutText("sDriveModel", model, ' ');
  // Controllers report an expander's product id where a drive's serial
  // number stands.
  b.PutText("sDriveSerialNumber", x.product, ' ');
  b.PutText("sDriveFirmwareRevision", x.firmware, ' ');
  b.PutText("sPhysicalPort", x.port, ' ');
  b.Put("bPhysicalBox", x.box);
  b.PutBytes("bWWID", x.sasAddress.data(), x.sasAddress.size());
  b.Put("bDeviceType", kExpanderInterface);
  b.Put("bDeviceFlags", 0x02);
  b.Put("bSCSIID", uint8_t(x.number));
  const Enclosure* home = x.enclosure >= 0 && size_t(x.enclosure) < config.enclosures.size()
                              ? &config.enclosures[size_t(x.enclosure)]
                              : nullptr;
  // The index by which the controller addresses the box: its position among
  // the boxes it lists (enclosure-index mode only).
  uint8_t index = kOutsideAnyEnclosure;
  if (home != nullptr && home->boxed && controller.sas) {
    uint8_t at = 0;
    for (const Enclosure& e : config.enclosures) {
      if (&e == home) index = at;
      if (e.boxed) ++at;
    }
  }
  b.Put("bBoxIndex", index);
  if (home != nullptr) {
    PutBoxPaths(*home, b);
  } else {
    b.Put("bRedundantPathPresentMap", 0x01);
    b.Put("bActivePathNumber", 0);
    b.PutText("sMultiPathPort1", x.port, ' ');
    b.Put("bMultiPathBox1", x.box);
  }
  transfer.reply = std::move(block);
  return Completion::Good();
}

}  // namespace SelkSim
