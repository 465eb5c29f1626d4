#pragma once
// Performance monitoring of a controller: START (0xA7), SAMPLE (0xA8, the
// PMS_RECORD with one record per logical and physical drive number) and
// STOP (0xA9), and the scenario member that sets it up.

#include <nlohmann/json.hpp>
#include <string>

#include "selksim/Model.h"
#include "selksim/Simulator.h"

namespace SelkSim {

bool IsPerformanceMonitoringCommand(uint8_t opcode);
// Start refuses a running monitor (ILLEGAL REQUEST, ASC 0x20); a sample of a
// stopped one is refused (ILLEGAL REQUEST, ASC 0x2C). The sample's block
// number is its option word: bit 8 resets the counters after the sample,
// bit 9 asks for raw counts (else per-second averages), bit 10 places the
// records where the header's offsets say.
Completion PerformanceMonitoringCommand(Simulator& sim, Controller& controller, const Configuration& config,
                                        uint8_t opcode, uint32_t blockNumber, Transfer& transfer);

// Scenario member "performanceMonitoring" {running, version (100-110)};
// written back only when it differs from a fresh controller's.
bool ReadPerformanceMonitoring(const nlohmann::json& member, PerformanceMonitoring& out, std::string& error);
void WritePerformanceMonitoring(const PerformanceMonitoring& in, nlohmann::json& controller);

}  // namespace SelkSim
