#pragma once

// The system ROM's table of initial-program-load devices ("$IPL" in the
// legacy BIOS area), read through the firmware-table interface, kept
// process-wide by position and named by device type. The boot device order
// holds positions in it.

#include <cstdint>

#include "common/Map.h"
#include "common/String.h"

namespace Collection {

class IPLTable {
 public:
  struct _IPL_TABLE_ENTRY {
    uint16_t deviceType = 0;
    // Bits 24-31, 19-23 and 16-17 of the entry's dword at offset 8.
    uint8_t location[3] = {};
    // The boot-device-order key of the device type ("" for an unknown type).
    Common::istring name;
    Common::istring description;
  };

  // Reads the ROM's table: up to 16 entries behind the first "$IPL" of the
  // 64 KiB at 0xF0000, ending at an entry of device type 0. Entries are
  // replaced by position and never removed. Nothing changes when the area
  // cannot be read or has no signature.
  static void Load();
  // The entry at position, or the last entry when position is past the end
  // (an empty entry is added under that key when there is none).
  static _IPL_TABLE_ENTRY& GetEntry(uint64_t position);
  // Forgets every entry, as at start (a new estate).
  static void Clear();
};

}  // namespace Collection

// Copies length bytes of the legacy BIOS area from physical address into
// buffer: false when the range leaves 0xE0000 to 0xFFFFF, there is no
// firmware-table interface, or the table does not read whole.
bool ReadBiosRom(const uint64_t* address, void* buffer, const uint64_t* length);
