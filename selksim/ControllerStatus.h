#pragma once

// What a controller reports about itself beyond its identity: the feature
// bits of its model's firmware family, its settings, its cache module and
// batteries, and the state of a redundant pair. Called by the controller
// commands in Bmic.cpp on replies they have already laid out.

#include "selksim/Layout.h"
#include "selksim/Simulator.h"

namespace SelkSim {

// IDENTIFY CONTROLLER: the feature words, feature bytes, DPX support and the
// cache and battery counts.
void PutControllerFeatures(const Controller& controller, const StructBlock& identify);
// CONTROLLER PARAMETERS: the HBA-mode and spare-mode settings.
void PutControllerSettings(const Controller& controller, const StructBlock& parameters);
// REDUNDANT CONTROLLER PARAMETERS: the submode flags and the current LUN
// ownership, legacy and extended (the block grows to hold the extended map).
void PutRedundancyState(const Controller& controller, std::vector<uint8_t>& block);
// SENSE CONTROLLER CACHE CONFIGURATION STATUS (0xC1, block number 0).
Completion CacheConfigStatus(const Controller& controller, const Configuration& config, Transfer& transfer);

}  // namespace SelkSim
