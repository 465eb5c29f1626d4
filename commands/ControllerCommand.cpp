#include "commands/ControllerCommand.h"

uint16_t ConfiguredLogicalDriveCount(const uint8_t* identifyController) {
  if (identifyController[0] != 0xFF) return identifyController[0];
  return ByteOrder::ReadLittle16(identifyController + 154);
}
