#pragma once
// The system firmware tables. In place of the firmware interface a file
// holds the legacy BIOS area (physical addresses 0xE0000 to 0xFFFFF, 128 KiB,
// as the simulated estate provides it); ZAVO_FIRMWARE_TABLE names it.

#include <cstdint>

namespace Platform {

// The provider signature 'FIRM' and the one table it serves.
constexpr uint32_t kFirmwareProvider = 0x4649524D;
constexpr uint32_t kLegacyBiosTable = 0xE0000;
constexpr uint32_t kLegacyBiosTableSize = 0x20000;

// Whether there is a firmware-table interface: ZAVO_FIRMWARE_TABLE is set.
bool HasFirmwareTableInterface();

// Copies the table into buffer and answers the number of bytes placed: the
// file's first 128 KiB for provider 'FIRM' and table 0xE0000 (fewer when the
// file is shorter); 0 for any other table, a buffer smaller than the table,
// or a file that cannot be read. Reads the file on every call.
uint32_t GetSystemFirmwareTable(uint32_t provider, uint32_t tableId, void* buffer, uint32_t size);

}  // namespace Platform
