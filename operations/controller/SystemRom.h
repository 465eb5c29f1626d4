#pragma once

// The system ROM's environment variables that the engine keeps: the
// controller boot order "QVHORD" (32 records of 8 bytes, place 0 boots
// first) and the boot device order "QVHIPL" (16 positions in the ROM's IPL
// table, 0xFF free), each held in a process-wide image loaded on first use,
// and the plain reads and writes the split read cache uses. Whether the
// variables exist at all is EVsSupported (selk/RomVariables.h), and whether
// a controller boots first is IsFirstInControllerBootOrder there, which
// reads the variable itself.
//
// An image whose variable cannot be read is never written back: a failed
// read leaves the image unloaded and every change refused, so a boot order
// the engine could not see is never overwritten.

#include <cstdint>

#include "common/List.h"
#include "common/String.h"

// Records of this subsystem identifier mark a place the engine keeps
// second when another record moves to the front.
constexpr uint32_t kBootOrderMarkerSubsystemId = 0xFFFF0001;

// One named variable into (out of) buffer, length bytes; false when the
// variables are not supported or the library refuses.
bool ReadRomVariable(const char* name, void* buffer, const uint64_t* length);
bool WriteRomVariable(const char* name, const void* buffer, const uint64_t* length);

// Controller boot order. Load reads the variable once (again after a
// store); the answer says whether the image is loaded.
bool LoadControllerBootOrder();
// Writes the image with its working length and loads it again.
bool StoreControllerBootOrder();
// The place 0 to 31 of the controller's record, -1 when none (or the order
// cannot be read).
int32_t FindControllerBootRecord(uint8_t slot, uint32_t subsystemId);
// Adds the one record of an empty boot order and writes the 8 bytes: place
// 0, or 0xFFFF when the order holds any record or cannot be read.
uint16_t AddControllerBootRecord(uint32_t subsystemId, uint8_t slot, uint8_t pciBus, uint8_t pciFunction);
// Moves the record at place to the front in memory (a marker at place 1
// stays second).
void MoveControllerBootRecordToFront(uint8_t place);
// Puts the controller's record first and writes the order (nothing when it
// is first already); true when the order read back names it first.
bool SetFirstInControllerBootOrder(uint8_t slot, uint32_t subsystemId);

// Boot device order. Load reads the variable once and the ROM's IPL table.
bool LoadBootDeviceOrder();
// The names of the IPL devices in boot order (free places skipped).
Common::list<Common::string> GetBootDeviceOrder();
void MoveBootDeviceToFront(uint8_t place);
// Moves the first place naming the device to the front and writes the order;
// the next use reads the variable and the ROM again.
bool SetFirstInBootDeviceOrder(const Common::string& name);

// Forgets both images and the IPL table, so that the next use reads them
// as at start (a new estate).
void UnloadSystemRomImages();
