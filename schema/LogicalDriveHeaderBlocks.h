#pragma once

// The header-block wipe on a logical drive of the device tree: the drive's
// number, its size (ATTR_NAME_USEABLE_BLOCKS, decimal; not known when missing
// or not a number) and, for a drive of a storage system, extra parameter 1. Never fails its caller:
// unreadable blocks count as no header block and write outcomes are not looked at.

#include <cstdint>

namespace Schema {
class LogicalDrive;
}

// Renames every "HBlk" header block found (blocks 1 and 2, else the pair at
// the place computed from the drive's size) to "DBlk".
void DisableHeaderBlocks(Schema::LogicalDrive& drive);

// True when the block of the drive can be read and begins "HBlk".
bool IsHeaderBlock(Schema::LogicalDrive& drive, uint32_t block);
