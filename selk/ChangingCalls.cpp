#include "selk/ChangingCalls.h"

#include <cstdio>

#include "core/WriteRun.h"

namespace {

// The option of a performance sample (0xA8) that resets the counters as it
// reads them.
constexpr uint32_t kSampleResetsCounters = 0x100;

// The controller commands that only report, sent with data in. A data-in
// command not listed here (the storage system's lock, 0xD4, takes its lock
// with a reply) counts as a change, and so does a performance sample that
// resets the counters.
bool IsControllerRead(const SelkBmicBlock& block) {
  switch (block.opcode) {
    case 0x10:  // identify logical drive
    case 0x11:  // identify controller
    case 0x12:  // logical drive status
    case 0x15:  // identify physical drive
    case 0x17:  // sense maintenance
    case 0x20:  // read a logical drive's block
    case 0x43:  // local NVRAM
    case 0x50:  // sense logical drive configuration
    case 0x55:  // sense the original configuration
    case 0x59:  // sense expansion ability
    case 0x5D:  // mirror drive pairs
    case 0x64:  // sense controller parameters
    case 0x65:  // sense bus parameters
    case 0x66:  // subsystem information
    case 0x67:  // external box parameters
    case 0x70:  // surface status
    case 0x72:  // MNP status
    case 0x82:  // redundant controller parameters
    case 0x92:  // special inquiry
    case 0xA0:  // MNP statistics (their reset is sent with data out)
    case 0xA3:  // MNP violations
    case 0xA6:  // drive error logs
    case 0xAD:  // volume profile data
    case 0xC1:  // cache configuration status
    case 0xD7:  // server names
    case 0xD8:  // logged-in devices
    case 0xE5:  // erase progress
      return true;
    case 0xA8:  // performance samples
      return (block.blockNumber & kSampleResetsCounters) == 0;
    default:
      return false;
  }
}

// ATA commands that only report.
bool IsAtaRead(uint8_t command, uint8_t features) {
  switch (command) {
    case 0xEC:  // identify device
    case 0xA1:  // identify packet device
    case 0x2F:  // read log ext
    case 0x47:  // read log DMA ext
    case 0xE5:  // check power mode
      return true;
    case 0xB0:  // SMART: its reads and its status only
      return features == 0xD0 || features == 0xD1 || features == 0xD5 || features == 0xDA;
    default:
      return false;
  }
}

bool IsIn(uint32_t direction) {
  return direction == SELK_DIRECTION_IN || direction == SELK_DIRECTION_CONTROLLER_IN;
}

// Whether a CDB (or an ATA command block of 16 bytes led by 0) only reports.
bool IsScsiRead(const uint8_t* cdb, uint32_t length, uint32_t direction) {
  if (cdb == nullptr || length == 0) return false;
  const uint8_t opcode = cdb[0];
  switch (opcode) {
    case 0x00:
      if (length >= 16) return IsIn(direction) && IsAtaRead(cdb[14], 0);
      return true;  // test unit ready
    case 0x03:      // request sense
    case 0x08:      // read (6)
    case 0x12:      // inquiry
    case 0x1A:      // mode sense (6)
    case 0x1C:      // receive diagnostic results
    case 0x25:      // read capacity (10)
    case 0x26:      // the maker's read of a controller block
    case 0x28:      // read (10)
    case 0x3C:      // read buffer
    case 0x4D:      // log sense
    case 0x5A:      // mode sense (10)
    case 0x86:      // access control in
    case 0x88:      // read (16)
    case 0x9E:      // read capacity (16)
    case 0xA0:      // report LUNs
    case 0xC3:      // report physical LUNs
      return IsIn(direction);
    case 0x85:  // ATA pass-through (16)
      return length >= 16 && IsIn(direction) && IsAtaRead(cdb[14], cdb[4]);
    case 0xA1:  // ATA pass-through (12)
      return length >= 12 && IsIn(direction) && IsAtaRead(cdb[9], cdb[3]);
    case 0xC5:  // a wrapped CDB after the target byte
      return length > 3 && IsScsiRead(cdb + 3, length - 3, direction);
    default:
      return false;
  }
}

}  // namespace

bool ControlCallChanges(uint32_t code, uint32_t direction, const void* block) {
  if (block == nullptr) return direction != SELK_DIRECTION_IN;
  switch (code) {
    case SELK_CONTROL_BMIC:
      return direction != SELK_DIRECTION_IN || !IsControllerRead(*static_cast<const SelkBmicBlock*>(block));
    case SELK_CONTROL_SCSI: {
      const SelkScsiBlock* scsi = static_cast<const SelkScsiBlock*>(block);
      return !IsScsiRead(scsi->cdb, scsi->cdbLength, direction);
    }
    case SELK_CONTROL_PASS_THROUGH: {
      const SelkPassThroughBlock* through = static_cast<const SelkPassThroughBlock*>(block);
      return !IsScsiRead(through->cdb, through->cdbLength, direction);
    }
    case SELK_CONTROL_ROM_VARIABLE:
      return direction != SELK_DIRECTION_IN;
    default:
      return true;
  }
}

bool WithholdsControl(uint32_t code, uint32_t direction, const void* block) {
  if (!Core::IsChecking() || !ControlCallChanges(code, direction, block)) return false;
  // The fault names the request, which is what its reader looks for.
  unsigned command = 0;
  if (block != nullptr && code == SELK_CONTROL_BMIC) {
    command = static_cast<const SelkBmicBlock*>(block)->opcode;
  } else if (block != nullptr && code == SELK_CONTROL_SCSI) {
    const SelkScsiBlock* scsi = static_cast<const SelkScsiBlock*>(block);
    command = scsi->cdb != nullptr && scsi->cdbLength > 0 ? scsi->cdb[0] : 0;
  } else if (block != nullptr && code == SELK_CONTROL_PASS_THROUGH) {
    const SelkPassThroughBlock* through = static_cast<const SelkPassThroughBlock*>(block);
    command = through->cdb != nullptr && through->cdbLength > 0 ? through->cdb[0] : 0;
  }
  char what[96];
  std::snprintf(what, sizeof what, "sends control request 0x%X, direction %u, command 0x%02X", code,
                direction, command);
  return Core::WithholdsChange(what);
}

bool WithholdsLibraryChange(const char* what) { return Core::WithholdsChange(what); }

bool KeepsNoReplies() { return Core::IsChecking(); }
