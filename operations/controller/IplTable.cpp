/*
 * Finds the "$IPL" table in the top 64 KiB of the legacy BIOS area and turns its 16-byte records
 * into entries keyed by position. Load fetches the image through ReadBiosRom, and GetEntry and
 * Clear then work on the map held by the current engine's state. The table of device type names is
 * separate, shared by the whole process and filled on the first Load.
 */
#include "operations/controller/IplTable.h"

#include <cstring>
#include <vector>

#include "core/EngineState.h"
#include "platform/FirmwareTable.h"

namespace {

typedef Common::map<unsigned long long, Collection::IPLTable::_IPL_TABLE_ENTRY> EntryMap;

const Core::EngineState::PartKind kEntries;

// What the running engine read of the firmware (core/EngineState.h).
EntryMap& Entries() { return Core::EngineState::Current().Part<EntryMap>(kEntries); }

// A function-local static is built on first use, so it does not depend on the order in which other
// globals are set up.
Common::map<unsigned char, Common::istring>& IplDeviceTypeNames() {
  static Common::map<unsigned char, Common::istring> names;
  return names;
}

void FillDeviceTypeNames() {
  static const struct {
    unsigned char code;
    const char* name;
  } kNames[] = {
      {0, "ATTR_VALUE_BOOT_DEVICE_ORDER_RESERVED"}, {1, "ATTR_VALUE_BOOT_DEVICE_ORDER_FLOPPY"},
      {2, "ATTR_VALUE_BOOT_DEVICE_ORDER_HD"},       {3, "ATTR_VALUE_BOOT_DEVICE_ORDER_CDROM"},
      {4, "ATTR_VALUE_BOOT_DEVICE_ORDER_PCMCIA"},   {5, "ATTR_VALUE_BOOT_DEVICE_ORDER_USB"},
      {6, "ATTR_VALUE_BOOT_DEVICE_ORDER_PXE"},      {16, "ATTR_VALUE_BOOT_DEVICE_ORDER_DRUMMELCONTROLLER"},
      {128, "ATTR_VALUE_BOOT_DEVICE_ORDER_PXE"},    {255, "ATTR_VALUE_BOOT_DEVICE_ORDER_UNKNOWN_DEVICE"},
  };
  Common::map<unsigned char, Common::istring>& names = IplDeviceTypeNames();
  // Later loads find the names in place and leave them alone.
  if (!names.IsEmpty()) return;
  for (const auto& row : kNames) names[row.code] = row.name;
}

constexpr uint64_t kImageStart = 0xF0000;
// The last byte is 0xF0000 + 0x10000 - 1 = 0xFFFFF, the highest address ReadBiosRom accepts.
constexpr size_t kImageSize = 0x10000;
constexpr size_t kEntrySize = 16;
constexpr size_t kMaximumEntries = 16;

// Lowest byte first: 78 56 34 12 gives 0x12345678. Widening before the shift keeps the top byte
// out of an int's sign bit.
uint32_t Little32(const uint8_t* at) {
  return uint32_t(at[0]) | (uint32_t(at[1]) << 8) | (uint32_t(at[2]) << 16) | (uint32_t(at[3]) << 24);
}

}  // namespace

namespace Collection {

void IPLTable::Load() {
  FillDeviceTypeNames();
  std::vector<uint8_t> image(kImageSize);
  const uint64_t address = kImageStart, length = kImageSize;
  if (!ReadBiosRom(&address, image.data(), &length)) return;
  size_t signature = 0;
  while (signature + 4 <= kImageSize && std::memcmp(image.data() + signature, "$IPL", 4) != 0) ++signature;
  if (signature + 4 > kImageSize) return;
  for (size_t position = 0; position < kMaximumEntries; ++position) {
    // Records follow the four signature bytes directly: position 0 is at signature + 4, position 1
    // at signature + 20.
    const size_t at = signature + 4 + position * kEntrySize;
    if (at + kEntrySize > kImageSize) break;
    const uint8_t* raw = image.data() + at;
    const uint16_t type = uint16_t(raw[0] | (raw[1] << 8));
    if (type == 0) break;
    // One dword packs location and text offset: 0x12FA1234 gives location 0x12, 31, 2 and a
    // description at image offset 0x1234.
    const uint32_t where = Little32(raw + 8);
    _IPL_TABLE_ENTRY& entry = Entries()[position];
    entry.deviceType = type;
    entry.location[0] = uint8_t(where >> 24);
    entry.location[1] = uint8_t((where >> 19) & 0x1F);
    entry.location[2] = uint8_t((where >> 16) & 0x03);
    entry.name = IplDeviceTypeNames()[uint8_t(type)];
    // The description ends at its NUL or at the end of the image.
    const size_t text = where & 0xFFFF;
    // The offset is at most 0xFFFF, so there is at least one byte to search.
    const void* end = std::memchr(image.data() + text, 0, kImageSize - text);
    const size_t count =
        end != nullptr ? size_t(static_cast<const uint8_t*>(end) - (image.data() + text)) : kImageSize - text;
    entry.description = Common::istring(reinterpret_cast<const char*>(image.data() + text), count);
  }
}

IPLTable::_IPL_TABLE_ENTRY& IPLTable::GetEntry(uint64_t position) {
  const uint64_t count = Entries().Size();
  // Relies on Load filling positions from 0 without gaps: with three entries, position 7 gives the
  // entry at 2.
  return Entries()[position < count ? position : count - 1];
}

void IPLTable::Clear() { Entries().Clear(); }

}  // namespace Collection

bool ReadBiosRom(const uint64_t* address, void* buffer, const uint64_t* length) {
  const uint64_t start = *address, count = *length;
  if (start < Platform::kLegacyBiosTable || count == 0 || start + count - 1 > 0xFFFFF ||
      !Platform::HasFirmwareTableInterface()) {
    return false;
  }
  std::vector<uint8_t> table(Platform::kLegacyBiosTableSize);
  // Anything but the full table size counts as failure, and the caller's buffer is untouched until
  // this has passed.
  if (Platform::GetSystemFirmwareTable(Platform::kFirmwareProvider, Platform::kLegacyBiosTable, table.data(),
                                       uint32_t(table.size())) != Platform::kLegacyBiosTableSize) {
    return false;
  }
  std::memcpy(buffer, table.data() + (start - Platform::kLegacyBiosTable), count);
  return true;
}
