/*
 * Reads the ROM variable's 16 codes in one call and turns them into names, or finds a name among
 * them and writes all 16 back in the new order. Both functions start from a buffer filled with the
 * unused code.
 */
#include "selk/BootDeviceOrder.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "selk/Library.h"
#include "tables/Selk.h"

namespace {

constexpr char kVariable[] = "QVHIPL";
constexpr size_t kPlaces = 16;
constexpr uint8_t kUnused = 255;

// The names of the device codes the system ROM boots from.
struct BootDeviceName {
  uint8_t code;
  const char* name;
};
constexpr BootDeviceName kBootDeviceNames[] = {
    {0, "CD-ROM"},    {1, "Floppy Drive"}, {2, "USB Drive Key"}, {3, "Hard Drive C:"},    {4, "PXE NIC 1"},
    {5, "PXE NIC 2"}, {6, "PXE NIC 3"},    {7, "PXE NIC 4"},     {8, "Embedded Storage"}, {9, "SD Card"},
};

// A code without a row still gets a distinct name, such as "Boot Device 42", so it can be listed
// and chosen too.
Common::string NameOf(uint8_t code) {
  for (const BootDeviceName& row : kBootDeviceNames) {
    if (row.code == code) return Common::string(row.name);
  }
  char text[24];
  std::snprintf(text, sizeof text, "Boot Device %u", unsigned(code));
  return Common::string(text);
}

bool Transfer(uint32_t direction, uint8_t* codes) {
  SelkRomVariableBlock block = {};
  block.name = kVariable;
  block.data = codes;
  block.dataLength = kPlaces;
  uint32_t length = sizeof block;
  return Selk::TheLibrary().ControlObject(nullptr, SELK_CONTROL_ROM_VARIABLE, direction, &block, &length,
                                          nullptr, 0) == SELK_STATUS_SUCCESS;
}

}  // namespace

std::vector<Common::string> ReadHostBootDeviceOrder() {
  uint8_t codes[kPlaces];
  // Places that the library does not fill then count as unused.
  std::fill(codes, codes + kPlaces, kUnused);
  std::vector<Common::string> names;
  if (!Transfer(SELK_DIRECTION_IN, codes)) return names;
  for (uint8_t code : codes) {
    if (code != kUnused) names.push_back(NameOf(code));
  }
  return names;
}

bool PutHostBootDeviceFirst(const Common::string& name) {
  uint8_t codes[kPlaces];
  std::fill(codes, codes + kPlaces, kUnused);
  if (!Transfer(SELK_DIRECTION_IN, codes)) return false;
  // Unused places are excluded first, since NameOf would otherwise let "Boot Device 255" match
  // one.
  uint8_t* chosen = std::find_if(codes, codes + kPlaces,
                                 [&name](uint8_t code) { return code != kUnused && NameOf(code) == name; });
  if (chosen == codes + kPlaces) return false;
  // Only the range up to the chosen place turns: 3, 0, 8, 4 with 8 chosen becomes 8, 3, 0, 4.
  std::rotate(codes, chosen, chosen + 1);
  return Transfer(SELK_DIRECTION_OUT, codes);
}
