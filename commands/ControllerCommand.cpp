/*
 * Reads counts, limits and the volume identity out of identify replies, with fallbacks for members
 * that a controller left unset.
 */
#include "commands/ControllerCommand.h"

#include "common/Convert.h"

uint16_t ConfiguredLogicalDriveCount(const _IDENTIFY_CONTROLLER& identify) {
  // 0xFF marks a count kept in the wider member: 0xFF with 300 there gives 300, while 254 is
  // returned as it is.
  if (identify.bConfiguredLogicalDrives != 0xFF) return identify.bConfiguredLogicalDrives;
  return identify.wExtendedLogicalUnitCount;
}

uint16_t MaxLogicalDrives(const _IDENTIFY_CONTROLLER& identify) {
  return identify.wMaximumLogicalDevicesSupported != 0 ? identify.wMaximumLogicalDevicesSupported : 32;
}

uint16_t MaxPhysicalDrives(const _IDENTIFY_CONTROLLER& identify) {
  return identify.wMaximumPhysicalDevicesSupported != 0 ? identify.wMaximumPhysicalDevicesSupported : 128;
}

Common::string VolumeIdentifierText(const _IDENTIFY_LOGICAL_DRIVE& identify) {
  // One non-zero byte is enough for the whole identifier to be written, zero bytes included.
  for (uint8_t byte : identify.bPage83Identifier) {
    if (byte != 0)
      return Common::BytesToHex(identify.bPage83Identifier, sizeof identify.bPage83Identifier, Common::string());
  }
  return Common::string();
}
