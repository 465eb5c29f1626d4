#pragma once

// What a logical drive's diagnostic visit looks up once and hands to its
// reads. Lives on the visit's frame; nothing survives the visit.

#include <cstdint>

#include "common/SharedPtr.h"
#include "core/Device.h"
#include "diagnostics/DiagnosticDriveMaps.h"

struct LogicalDriveVisitValues {
  // The logical drive's own owning pointer (drive indexes of 32-position maps
  // are translated through the controller found from it); may be empty.
  Common::shared_ptr<Core::Device> self;
  // The array controller at or below the logical drive's controlling device;
  // empty when there is none.
  Common::shared_ptr<Core::Device> arrayController;
  std::uint16_t driveNumber = 0;
  // Subtracted (in 16 bits) from the rebuilding-drive bytes of the status:
  // 128, or 0 on controllers with SAS features or the small drive map.
  std::uint16_t driveNumberOffset = 128;
  // The configuration's data and spare drives: 32 positions and 128
  // positions. Left empty when the configuration read fails, so no per-drive
  // counter is annotated then.
  std::uint32_t assignedMask = 0;
  DriveBitMap assignedMap;
};
