#pragma once

// Interim: the command layer's header-block marker wipe, taking the logical
// drive's values instead of the logical drive (the command layer, which sits
// above the device classes, replaces it with its own form).

#include <cstdint>

#include "commands/DeviceInterfaces.h"

// Renames the "HBlk" marker blocks of a logical drive to "DBlk": blocks 1 and
// 2, or else the pair of blocks found by searching the drive's geometry.
// device: the logical drive's BMIC side; useableBlocks: its size in blocks.
// Reads are single attempts; blocks at or beyond the drive's size, or beyond
// 32-bit block numbers, are never read or written. Write outcomes are not
// looked at.
void WipeHBlkMarkers(BMICDevice& device, uint16_t driveNumber, uint32_t extraParameter,
                     uint64_t useableBlocks);
