/*
 * Gives the settings tests two views of the simulated controller: replies fetched by a raw
 * command, and the requests found in the simulator's call log. Sense picks the device's transport,
 * runs a RawSense on it and hands back the start of the reply. LastWrite and Requests scan the log
 * from its beginning, so a test clears it just before the step it wants to observe. Handles and
 * transports are found for array controllers and storage systems; other devices yield null.
 */
#include "tests/operations/controller/support/SettingsBench.h"

#include "commands/BmicCommand.h"
#include "schema/ArrayController.h"
#include "schema/StorageSystem.h"
#include "selk/CacheSwitches.h"
#include "selksim/CallLog.h"
#include "tables/Selk.h"

namespace SettingsTest {

namespace {

// A raw sense of any opcode on block 0, past the engine's call cache; the
// first 512 bytes of the reply.
class RawSense : public BmicCommand {
 public:
  RawSense(uint8_t opcode, uint16_t address) : m_opcode(opcode), m_address(address), m_block(4096, 0) {}
  // Stays empty until PostReceive fills it.
  std::vector<uint8_t> m_reply;

 private:
  bool Execute(BMICDevice& device, BmicRequest& request) override {
    request.opcode = m_opcode;
    request.blockNumber = 0;
    request.address = m_address;
    request.direction = 0;
    // The request points into this object's own buffer, so the reply lands in m_block and the
    // command must outlive the send.
    request.data = m_block.data();
    request.length = uint32_t(m_block.size());
    request.extraParameter = 0;
    request.noStore = 1;
    request.bypass = 1;
    return device.Send(request);
  }
  // The assignment copies from a buffer of fixed 4096 bytes, so 512 are there to take however
  // short the reply was; the rest keep their initial zeros.
  void PostReceive() override { m_reply.assign(m_block.begin(), m_block.begin() + 512); }

  uint8_t m_opcode;
  uint16_t m_address;
  std::vector<uint8_t> m_block;
};

// Tries the controller type first, then the storage system; null when the device is neither, which
// Sense turns into an empty reply.
BMICDevice* TransportOf(const DevicePtr& device) {
  if (auto* controller = dynamic_cast<Schema::ArrayController*>(device.Get())) return controller;
  return dynamic_cast<Schema::StorageSystem*>(device.Get());
}

}  // namespace

nlohmann::json EstateWithArrays(const std::string& serial, const nlohmann::json& arrays, const nlohmann::json& state,
                                const std::string& model) {
  nlohmann::json estate = DriveTest::Estate(serial, arrays, 8, model);
  // An empty state, the default, leaves the scenario without a "state" member.
  if (!state.empty()) estate["controllers"][0]["state"] = state;
  return estate;
}

nlohmann::json OneArray(const std::vector<unsigned>& logicalDrives) {
  nlohmann::json drives = nlohmann::json::array();
  for (unsigned number : logicalDrives) {
    drives.push_back({{"number", number}, {"raid", "5"}, {"blocks", 4000000}});
  }
  return nlohmann::json::array({DiscoveryTest::ArrayOf({0, 1, 2}, drives)});
}

std::vector<uint8_t> Sense(const DevicePtr& device, uint8_t opcode, uint16_t address) {
  BMICDevice* transport = TransportOf(device);
  if (transport == nullptr) return {};
  RawSense sense(opcode, address);
  if (!sense.Perform(*transport)) return {};
  return sense.m_reply;
}

std::vector<uint8_t> LastWrite(uint8_t opcode) {
  std::vector<uint8_t> data;
  for (const SelkSim::Control::LibraryCall& call : SelkSim::Control::CallLog()) {
    // The direction test keeps out senses that share the opcode, whose data is not something the
    // engine wrote.
    if (call.kind == SelkSim::Control::CallKind::Control && call.code == SELK_CONTROL_BMIC &&
        call.opcode == opcode && call.direction == SELK_DIRECTION_OUT) {
      // Each match replaces the one before, so the newest write is what remains after the loop.
      data = call.data;
    }
  }
  return data;
}

size_t Requests(uint8_t opcode) {
  size_t count = 0;
  for (const SelkSim::Control::LibraryCall& call : SelkSim::Control::CallLog()) {
    // Direction is not tested here, so reads and writes of the opcode both count, unlike in
    // LastWrite.
    if (call.kind == SelkSim::Control::CallKind::Control && call.code == SELK_CONTROL_BMIC &&
        call.opcode == opcode)
      ++count;
  }
  return count;
}

void ClearCallLog() { SelkSim::Control::ClearCallLog(); }

void* LibraryHandleOf(const DevicePtr& device) {
  if (auto* controller = dynamic_cast<Schema::ArrayController*>(device.Get()))
    return controller->ConcreteBMICDevice::GetHandle();
  if (auto* system = dynamic_cast<Schema::StorageSystem*>(device.Get()))
    return system->ConcreteBMICDevice::GetHandle();
  return nullptr;
}

void ForgetCachedReplies(const DevicePtr& device) {
  DeviceCacheSwitches switches = {LibraryHandleOf(device), 0, 0, 3};
  SetDeviceCacheSwitches(&switches);
}

}  // namespace SettingsTest
