/*
 * Asks the library about system-ROM variables and decodes the one naming the first boot
 * controller.
 */
#include "selk/RomVariables.h"

#include <cstring>

#include "selk/Library.h"
#include "tables/Selk.h"

bool EVsSupported() { return Selk::TheLibrary().SupportsEVs() != SELK_STATUS_NOT_SUPPORTED; }

bool IsFirstInControllerBootOrder(uint8_t slot, uint32_t subsystemId) {
  uint8_t record[8] = {};
  SelkRomVariableBlock block = {};
  block.name = "QVHORD";
  block.data = record;
  block.dataLength = sizeof record;
  uint32_t length = sizeof block;
  if (Selk::TheLibrary().ControlObject(nullptr, SELK_CONTROL_ROM_VARIABLE, SELK_DIRECTION_IN, &block, &length,
                                       nullptr, 0) != SELK_STATUS_SUCCESS) {
    return false;
  }
  // The id is stored most significant byte first: 01 02 03 04 gives 0x01020304.
  const uint32_t recordId = (uint32_t(record[0]) << 24) | (uint32_t(record[1]) << 16) |
                            (uint32_t(record[2]) << 8) | uint32_t(record[3]);
  static const uint8_t kEmpty[8] = {};
  // Without the empty check, eight zero bytes would match slot 0 with id 0.
  return std::memcmp(record, kEmpty, sizeof record) != 0 && record[4] == slot && recordId == subsystemId;
}
