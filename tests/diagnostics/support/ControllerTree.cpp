/*
 * Builds a small device tree around a controller that answers commands from prepared replies, for
 * code that needs both a transport and drives to find below it. MakeControllerTree places the
 * controller under a root and the drives under the controller. A request is checked against the
 * failing opcodes first, then matched to a reply, and is either passed to the base or answered
 * with zeros.
 */
#include "tests/diagnostics/support/ControllerTree.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "tests/discovery/support/DiscoveryBench.h"

namespace DiagnosticTest {

TreeDrive::TreeDrive(const char* type, const char* numberName, unsigned number) {
  const std::string number_text = std::to_string(number);
  m_id = Common::string((std::string(type) + ":" + number_text).c_str());
  SetAttribute(Core::Attribute("ATTR_NAME_TYPE", Core::AttributeValue(type)));
  SetAttribute(Core::Attribute(numberName, Core::AttributeValue(Common::string(number_text.c_str()))));
}

// The id joins type and number, so a logical and a physical drive with the same number remain
// different devices.
bool TreeDrive::IsSameDevice(const Core::Device& other) const {
  const TreeDrive* drive = dynamic_cast<const TreeDrive*>(&other);
  return drive != nullptr && drive->m_id == m_id;
}

TreeController::TreeController(const char* type) : ReplyController({}) {
  SetAttribute(Core::Attribute("ATTR_NAME_TYPE", Core::AttributeValue(type)));
}

bool TreeController::Send(BmicRequest& request) {
  if (std::find(failingOpcodes.begin(), failingOpcodes.end(), request.opcode) != failingOpcodes.end()) {
    // Recorded before the status fields are set, so the stored copy shows the request as it was
    // sent.
    requests.push_back(request);
    request.commandStatus = 1;
    request.scsiStatus = 2;
    return false;
  }
  const auto found = replies.find(request.opcode);
  if (found != replies.end()) reply = found->second;
  // The base records the request itself; only the paths that bypass it do so here, which gives one
  // record per request.
  if (failing || !reply.empty()) return ReplyController::Send(request);
  // No reply for the opcode: zeros.
  requests.push_back(request);
  if (request.data != nullptr) std::memset(request.data, 0, request.length);
  return true;
}

TreeController* MakeControllerTree(const std::vector<unsigned>& logicalDrives,
                                   const std::vector<unsigned>& physicalDrives, const char* type) {
  const DiscoveryTest::DevicePtr root = DiscoveryTest::KeptRoot();
  TreeController* controller = new TreeController(type);
  // This shared pointer owns the controller, so callers must not delete the raw pointer they get
  // back.
  const DiscoveryTest::DevicePtr owned(controller);
  root->AddDevice(owned);
  for (unsigned number : logicalDrives) {
    controller->AddDevice(DiscoveryTest::DevicePtr(
        new TreeDrive("ATTR_VALUE_TYPE_LOGICAL_DRIVE", "ATTR_NAME_DRIVE_NUMBER", number)));
  }
  for (unsigned number : physicalDrives) {
    controller->AddDevice(DiscoveryTest::DevicePtr(
        new TreeDrive("ATTR_VALUE_TYPE_PHYSICAL_DRIVE", "ATTR_NAME_DEVICE_NUMBER", number)));
  }
  return controller;
}

void PutLittle(std::vector<uint8_t>& reply, size_t offset, uint64_t value, size_t width) {
  // A short reply grows with zeros, and bytes outside the written range are kept. Value 0x1234 at
  // offset 2 with width 2 puts 0x34 in byte 2 and 0x12 in byte 3. The width must not exceed 8, as
  // a shift by 64 bits is undefined.
  if (reply.size() < offset + width) reply.resize(offset + width, 0);
  for (size_t i = 0; i < width; ++i) reply[offset + i] = uint8_t(value >> (8 * i));
}

}  // namespace DiagnosticTest
