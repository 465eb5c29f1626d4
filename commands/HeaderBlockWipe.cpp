/*
 * Finds logical drive blocks that start with "HBlk" and overwrites that mark, so that they no
 * longer pass as header blocks. WipeHBlkMarkers tries blocks 1 and 2 first and works out other
 * places from the drive's size only if neither is marked. Reads go through ReadBlock, and a block
 * that is out of range or unreadable counts as unmarked.
 */
#include "commands/HeaderBlockWipe.h"

#include <cstring>

#include "commands/CommandTypes.h"

namespace {

struct DriveAddress {
  BMICDevice& device;
  uint16_t driveNumber;
  uint32_t extraParameter;
  std::optional<uint64_t> useableBlocks;
};

// The commands take a 32-bit block number; without this limit block 0x100000000 would be cut to
// block 0.
bool Addressable(const DriveAddress& drive, uint64_t block) {
  return (!drive.useableBlocks || block < *drive.useableBlocks) && block <= 0xFFFFFFFFull;
}

// Reads the block when it can be addressed; true when the read succeeded.
bool ReadBlock(const DriveAddress& drive, uint64_t block, LogicalDriveBlock& data) {
  if (!Addressable(drive, block)) {
    return false;
  }
  SenseLogicalDriveCommand<ReadLogicalDriveTrait> read(drive.driveNumber, static_cast<uint32_t>(block),
                                                       drive.extraParameter);
  read.SetRetryLimit(0);
  if (!read.Perform(drive.device)) {
    return false;
  }
  data = *read.Data();
  return true;
}

bool IsMarker(const LogicalDriveBlock& data) { return std::memcmp(data.bytes, "HBlk", 4) == 0; }

bool IsMarkerBlock(const DriveAddress& drive, uint64_t block) {
  LogicalDriveBlock data;
  return ReadBlock(drive, block, data) && IsMarker(data);
}

}  // namespace

// False can also mean that the block could not be read.
bool IsHeaderBlock(BMICDevice& device, uint16_t driveNumber, uint32_t extraParameter,
                   std::optional<uint64_t> useableBlocks, uint64_t block) {
  return IsMarkerBlock(DriveAddress{device, driveNumber, extraParameter, useableBlocks}, block);
}

void WipeHBlkMarkers(BMICDevice& device, uint16_t driveNumber, uint32_t extraParameter,
                     std::optional<uint64_t> useableBlocks) {
  const DriveAddress drive{device, driveNumber, extraParameter, useableBlocks};
  uint64_t slots[4] = {0, 0, 0, 0};
  if (IsMarkerBlock(drive, 1)) {
    slots[0] = 1;
  }
  if (IsMarkerBlock(drive, 2)) {
    slots[1] = 2;
  }
  if (slots[0] == 0 && slots[1] == 0) {
    // With no known size both capacities are 0, so the search ends without a read.
    const uint64_t size = useableBlocks.value_or(0);
    const uint64_t capacities[2] = {size / 16065 * 16065, size / 2048 * 2048};
    const uint64_t divisors[6] = {64, 128, 256, 512, 16, 32};
    bool found = false;
    for (uint64_t capacity : capacities) {
      for (uint64_t divisor : divisors) {
        // The division by 39 rounds up. A size of 1000000 gives capacity 996030; with divisor 64
        // that is 15562, then 400 * 4 + 128 = 1728, so blocks 865 and 866 are tried.
        const uint64_t a = ((capacity / divisor) + 38) / 39 * 4 + 128;
        if (a >= capacity) {
          break;
        }
        const uint64_t b = a / 2 + 1;
        if (IsMarkerBlock(drive, b) || IsMarkerBlock(drive, b + 1)) {
          slots[2] = b;
          slots[3] = b + 1;
          found = true;
          break;
        }
      }
      if (found) {
        break;
      }
    }
  }
  for (uint64_t block : slots) {
    LogicalDriveBlock data;
    // Unused slots hold 0, so block 0 is never written. The fresh read supplies the block's other
    // bytes and drops the unmarked half of a pair.
    if (block == 0 || !ReadBlock(drive, block, data) || !IsMarker(data)) {
      continue;
    }
    // Five bytes include the terminating zero, so byte 4 is cleared too.
    std::memcpy(data.bytes, "DBlk", 5);
    SetLogicalDriveCommand<WriteLogicalDriveTrait> write(driveNumber, data, static_cast<uint32_t>(block),
                                                         extraParameter);
    write.Perform(device);
  }
}

std::optional<uint64_t> ParseBlockCount(const char* text) {
  if (text == nullptr || *text < '0' || *text > '9') return std::nullopt;
  uint64_t value = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    // Tests before multiplying, so value cannot wrap: 18446744073709551615 passes, and the same
    // number ending in 6 is refused.
    if (*c < '0' || *c > '9' || value > (UINT64_MAX - uint64_t(*c - '0')) / 10) return std::nullopt;
    value = value * 10 + uint64_t(*c - '0');
  }
  return value;
}
