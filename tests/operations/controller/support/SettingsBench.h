#pragma once

// The controller settings tests' view of the simulated controller: its raw
// replies as the engine's own transport gets them, and the blocks the engine
// sent, from the simulator's call log.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/operations/drive/support/DriveBench.h"

namespace SettingsTest {

using DriveTest::DevicePtr;

// One PENRITH controller with eight drives, the arrays and the controller
// state given (scenario "state" members); its unique id is "AC:" + serial.
nlohmann::json EstateWithArrays(const std::string& serial, const nlohmann::json& arrays,
                                const nlohmann::json& state = nlohmann::json::object(),
                                const std::string& model = "PENRITH");
// One array of drives 0-2 holding the logical drives numbered (RAID 5).
nlohmann::json OneArray(const std::vector<unsigned>& logicalDrives);

// The first 512 bytes of the reply of a sense (block number 0, the address
// given: a logical drive's number) on the device's own transport, past the
// call cache; empty when the command fails.
std::vector<uint8_t> Sense(const DevicePtr& device, uint8_t opcode, uint16_t address = 0);
// The data of the last controller write of the opcode in the call log;
// empty when none was sent since the log was cleared.
std::vector<uint8_t> LastWrite(uint8_t opcode);
// Controller requests of the opcode in the call log.
size_t Requests(uint8_t opcode);
void ClearCallLog();
// The device's library handle.
void* LibraryHandleOf(const DevicePtr& device);
// Drops the replies the engine's call cache keeps for the device, so that
// its next sense reaches the controller.
void ForgetCachedReplies(const DevicePtr& device);

}  // namespace SettingsTest
