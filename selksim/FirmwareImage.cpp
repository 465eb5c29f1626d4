// The system ROM's legacy BIOS area as the firmware-table interface serves
// it: 128 KiB from physical address 0xE0000, with the "$IPL" table of the
// initial-program-load devices in the segment at 0xF0000 and each device's
// description text behind it.

#include <algorithm>
#include <cstring>

#include "selksim/Simulator.h"

namespace SelkSim {

namespace {

constexpr size_t kAreaSize = 0x20000;
constexpr size_t kSegment = 0x10000;  // 0xF0000 in the area
constexpr size_t kTableAt = 0x2000;   // in the segment
constexpr size_t kTextsAt = 0x3000;
constexpr size_t kTextSize = 64;
constexpr size_t kFirmwareTableEntrySize = 16;

}  // namespace

std::vector<uint8_t> LegacyBiosArea(const LibrarySettings& library) {
  std::vector<uint8_t> area(kAreaSize, 0);
  uint8_t* segment = area.data() + kSegment;
  std::memcpy(segment + kTableAt, "$IPL", 4);
  for (size_t i = 0; i < library.iplDevices.size(); ++i) {
    const LibrarySettings::IplDevice& device = library.iplDevices[i];
    uint8_t* entry = segment + kTableAt + 4 + i * kFirmwareTableEntrySize;
    entry[0] = uint8_t(device.type);
    entry[1] = uint8_t(device.type >> 8);
    const uint32_t text = uint32_t(kTextsAt + i * kTextSize);
    // Location: the device's index as its bus, in bits 24 to 31.
    const uint32_t where = text | (uint32_t(i) << 24);
    for (int b = 0; b < 4; ++b) entry[8 + b] = uint8_t(where >> (8 * b));
    std::memcpy(segment + text, device.description.data(),
                std::min(device.description.size(), kTextSize - 1));
  }
  return area;
}

}  // namespace SelkSim
