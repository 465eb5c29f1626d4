#pragma once
// What a physical drive holds in its reserved information sectors: the
// configuration data its controller writes there (READ(10) and READ(16)
// passed through to the drive).

#include <cstdint>

#include "selksim/Model.h"
#include "selksim/Simulator.h"

namespace SelkSim {

// A READ of the drive's 512-byte blocks. The last risBlocks blocks are the
// reserved area; on a drive the configuration uses (data or spare) its first
// block carries the drive number (byte 0), "VTSR_RIS" (bytes 8-15), the
// configuration's signature (16-19) and its logical-drive count (20-21),
// the next blocks each logical drive's configuration block in number order,
// and the area's last two bytes the drive number again. Every other block
// reads as zeros. A failed drive is not ready.
Completion ReadDriveBlocks(const PhysicalDrive& drive, const Configuration& config,
                           const Controller& controller, const uint8_t* cdb, Transfer& transfer);

}  // namespace SelkSim
