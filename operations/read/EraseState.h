#pragma once

// The erase state of one drive as its controller reports it, and the erase
// attributes that the logical- and physical-drive reads publish from it.

#include <cstdint>

#include "commands/DeviceInterfaces.h"
#include "core/Device.h"

namespace Operations {

// Bits 0-2 of the drive's erase-state word (1 queued, 2 erasing, 3 completed,
// 4 failed, 5 aborted), bits 5-7 the pattern, bits 8-14 the percent complete.
struct DriveEraseState {
  bool reported = false;  // the controller keeps a word for the drive
  uint16_t word = 0;
  uint8_t Status() const { return uint8_t(word & 0x07); }
  uint8_t Pattern() const { return uint8_t((word >> 5) & 0x07); }
  uint8_t PercentComplete() const { return uint8_t((word >> 8) & 0x7F); }
  // The word is reported and names one of the five states.
  bool Shows() const { return reported && Status() >= 1 && Status() <= 5; }
};

// "ATTR_NAME_ERASE_STATUS" of the state ("ATTR_VALUE_ERASE_STATUS_..."),
// the empty text when it shows none.
const char* EraseStatusName(const DriveEraseState& erase);

// Removes "ATTR_NAME_ERASE_STATUS", "ATTR_NAME_ERASE_PATTERN" and
// "ATTR_NAME_ERASE_PERCENT_COMPLETE", then sets the status when the state
// shows one and, while queued or erasing, the percent complete and the
// pattern (codes 0-3 are patterns 1-4; the other codes name none).
void PublishEraseState(Core::Device& drive, const DriveEraseState& erase);

// The word of the drive (a logical drive's when logical) in its controller's
// erase-state block; not reported when the controller keeps no word for it
// or the read fails. bmic is the drive's own transport. Every drive of a
// controller reads the same block, as large as the controller's drive count:
// while a pass lasts and the reply it came from stays kept and unchanged, it
// is read and laid out once per controller.
DriveEraseState ReadDriveEraseState(BMICDevice& bmic, uint16_t number, bool logical);

}  // namespace Operations
