#pragma once

// The settings a controller keeps and the commands that read and write them:
// the parameter block (sense 0x64, set 0x63), the monitor and performance
// delay (set 0x62, reported by sense 0x72) and the surface analysis (sense
// 0x70; set 0x60 with block number 0 for the idle delay alone, 1 for the
// whole status block with its settings record). Members that other parts of
// the model own (the box name, access id, HBA mode, predictive spare
// rebuild) are laid over the kept block on every sense and taken from it on
// every set, so every command that reports them agrees.

#include <cstdint>
#include <vector>

#include "selksim/Simulator.h"

namespace SelkSim {

// The block a controller has before anything was written to it.
std::vector<uint8_t> FactoryParameters();
// The surface-analysis settings record a controller starts with (64 bytes).
std::vector<uint8_t> FactorySurfaceSettings();

Completion SenseControllerParameters(const Controller& controller, Transfer& transfer);
Completion SetControllerParameters(Simulator& sim, Controller& controller, const Transfer& transfer);
Completion SetMnpDelay(Simulator& sim, Controller& controller, const Transfer& transfer);
Completion SenseMnpStatus(const Controller& controller, Transfer& transfer);
Completion SenseSurfaceStatus(const Controller& controller, Transfer& transfer);
Completion SetSurfaceStatus(Simulator& sim, Controller& controller, uint32_t blockNumber,
                            const Transfer& transfer);

}  // namespace SelkSim
