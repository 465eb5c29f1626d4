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
// CONTROLLER PARAMETERS: the HBA-mode and spare-mode bits, over a block that
// holds the rest of the controller's settings.
void PutControllerSettings(const Controller& controller, const StructBlock& parameters);
// PartnerAndCacheWrites.cpp. The controller's settings writes: SET CONTROLLER
// PARAMETERS (0x63: HBA mode, spare mode, drive write cache), DISABLE OTHER
// CONTROLLER (0x89: the partner of a redundant pair stops being active) and
// FLUSH/DISABLE CACHE (0xC2: a disable turns the cache off temporarily).
bool IsControllerSettingCommand(uint8_t opcode);
Completion ControllerSettingCommand(Simulator& sim, const ObjectRef& ref, Controller& controller,
                                    const SelkBmicBlock& request, const Transfer& transfer);
// REDUNDANT CONTROLLER PARAMETERS: the submode flags and the current LUN
// ownership, legacy and extended (the block grows to hold the extended map).
void PutRedundancyState(const Controller& controller, std::vector<uint8_t>& block);
// SENSE CONTROLLER CACHE CONFIGURATION STATUS (0xC1, block number 0).
Completion CacheConfigStatus(const Controller& controller, const Configuration& config, Transfer& transfer);

// SsdCache.cpp. SET CONTROLLER CACHE CONFIGURATION STATUS (0xC0, block
// number 0): the per-drive cache switches and the read/write split.
Completion SetCacheConfigStatus(Simulator& sim, const Controller& controller, Configuration& config,
                                const Transfer& transfer);
// The SSD cache commands (0xC0 and 0xC1 with drive byte 1): the block number
// carries the sub-function in its high 16 bits and a logical-drive number in
// its low 16. Sense: 0 the pair's settings, 1 its statistics, 3 the cache
// RAM report. Set: 1 create a pair (the number is the cache drive, the block
// names the data drive), 2 and 3 destroy it, 5 change its settings.
Completion SenseSsdCache(const Controller& controller, const Configuration& config, uint32_t blockNumber,
                         Transfer& transfer);
Completion SetSsdCache(Simulator& sim, const Controller& controller, Configuration& config,
                       uint32_t blockNumber, const Transfer& transfer);
// Whether the controller's firmware does SSD caching.
bool SupportsSsdCaching(const Controller& controller);
// Whether its firmware takes logical drives of more than 2^32 - 1 blocks.
bool SupportsLargeLogicalDrives(const Controller& controller);
// A logical drive leaves its pair (the partner's block forgets it too).
void DissolvePair(Configuration& config, uint16_t number);

}  // namespace SelkSim
