#pragma once
// The controller's serial output buffer (READ BUFFER mode 5) and what the
// controller logs into it.

#include <nlohmann/json.hpp>

#include "selksim/Model.h"
#include "selksim/Simulator.h"

namespace SelkSim {

// The whole buffer as the controller sends it (big-endian header words,
// signature A5 A5 5A 5A), cut to the allocation length.
Completion SerialOutputBuffer(const Controller& controller, uint32_t allocation, Transfer& transfer);

// Appends a line (a line feed is added) to the controller's log.
void LogSerialOutput(Controller& controller, const std::string& line);

// Scenario member "serialOutput" {version, size (bytes, 1028 to 1 MiB, a
// multiple of 4), text, lockupValid, lockupCode}; written back only when it
// differs from a controller that logged nothing but its start.
bool ReadSerialOutput(const nlohmann::json& member, SerialOutput& out, std::string& error);
void WriteSerialOutput(const SerialOutput& in, nlohmann::json& controller);

}  // namespace SelkSim
