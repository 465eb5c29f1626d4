#pragma once

// The header-block signature wipe of a logical drive, on the drive's values
// (the device classes call it; LogicalDriveHeaderBlocks.h takes the
// Schema::LogicalDrive itself).

#include <cstdint>
#include <optional>

#include "commands/DeviceInterfaces.h"

// Renames the "HBlk" marker blocks of a logical drive to "DBlk": blocks 1 and
// 2, or else the pair of blocks found by searching the drive's geometry.
// device: the logical drive's BMIC side; useableBlocks: its size in blocks
// when known. Blocks at or beyond a known size, or beyond 32-bit block
// numbers, are never read or written; with the size unknown only blocks 1
// and 2 are looked at (the search computes nothing from a size of 0). Reads
// are single attempts. Write outcomes are not looked at.
// True when the block lies inside the drive, can be read (one attempt) and
// begins "HBlk".
bool IsHeaderBlock(BMICDevice& device, uint16_t driveNumber, uint32_t extraParameter,
                   std::optional<uint64_t> useableBlocks, uint64_t block);

void WipeHBlkMarkers(BMICDevice& device, uint16_t driveNumber, uint32_t extraParameter,
                     std::optional<uint64_t> useableBlocks);

// A block count as a drive attribute holds it: decimal digits only, else
// not known.
std::optional<uint64_t> ParseBlockCount(const char* text);
