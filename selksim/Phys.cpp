// The phys of drives and enclosure processors as the identify-physical-drive
// reply lists them, and the enclosure processors' box indexes: a processor
// of a box the controller lists reports that box's index, a backplane's
// processor (a box the controller lists under no index) reports 0xFF.

#include "selksim/Simulator.h"

namespace SelkSim {

namespace {

// The reply's phy tables hold this many entries.
constexpr size_t kPhyTableSize = 256;
constexpr uint8_t kNoBoxIndex = 0xFF;

}  // namespace

void PutPhys(const StructBlock& block, const PhyList& list) {
  if (list.phys.empty() && list.reportedCount < 0) return;
  const size_t count = std::min(list.phys.size(), kPhyTableSize);
  block.Put("wPHYCount", list.reportedCount >= 0 ? uint64_t(list.reportedCount) : uint64_t(list.phys.size()));
  for (size_t i = 0; i < kPhyTableSize; ++i) {
    const PhyLink phy = i < count ? list.phys[i] : PhyLink{};
    block.PutElement("bPHYConnectedDeviceType", i, phy.attachedType);
    block.PutElement("wPHYToAttachedDeviceIndex", i, phy.attachedType == 0xFF ? 0 : phy.attachedIndex);
    block.PutElement("bNegotiatedLinkRate", i, phy.attachedType == 0xFF ? 0 : phy.linkRate);
  }
}

const Enclosure* BoxByIndex(const Configuration& config, uint32_t index) {
  uint32_t at = 0;
  for (const Enclosure& e : config.enclosures) {
    if (!e.boxed) continue;
    if (at++ == index) return &e;
  }
  return nullptr;
}

size_t BoxCount(const Configuration& config) {
  size_t count = 0;
  for (const Enclosure& e : config.enclosures) count += e.boxed ? 1 : 0;
  return count;
}

void PutEnclosureProcessor(const StructBlock& block, const Configuration& config,
                           const Controller& controller, const Enclosure& sep) {
  uint8_t index = kNoBoxIndex;
  if (controller.sas && sep.boxed) {
    uint8_t at = 0;
    for (const Enclosure& e : config.enclosures) {
      if (&e == &sep) index = at;
      if (e.boxed) ++at;
    }
  }
  block.Put("bBoxIndex", index);
  // Unnamed in the scenario: the controller's naming of its units.
  const Wwid wwid = sep.sepWwid != Wwid{} ? sep.sepWwid : UnitName(0x0E, config, sep.sepNumber);
  block.PutBytes("bWWID", wwid.data(), wwid.size());
  PutPhys(block, sep.sepPhys);
}

}  // namespace SelkSim
