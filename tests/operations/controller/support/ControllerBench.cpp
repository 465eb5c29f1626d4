/*
 * Builds the simulated estate and parameter block a settings test starts from, then reads back
 * what the controller holds by sending it commands of its own. Those reads cast the tree's device
 * to its command transport and record a test failure with the described result when the command
 * fails, while still returning a value. Faults go to the simulator through the same device's
 * library handle. The capability helpers search one level at a time, first for an argument class
 * by its attribute name, then for an instance of that class by its value.
 */
#include "tests/operations/controller/support/ControllerBench.h"

#include <gtest/gtest.h>

#include <cstring>

#include "commands/CommandReport.h"
#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "core/DeviceFinder.h"
#include "core/Filter.h"
#include "discovery/DeviceTree.h"
#include "registry/Startup.h"
#include "selk/Transports.h"
#include "selksim/Control.h"

namespace ControllerTest {

nlohmann::json Estate(const std::string& serial, const nlohmann::json& settings) {
  nlohmann::json controller = DiscoveryTest::Controller("PENRITH", serial, 3);
  nlohmann::json drives = nlohmann::json::array();
  // Drives 0 to 3 land in bays 1 to 4. The array below takes drives 0, 1 and 2, so drive 3 stays
  // outside it.
  for (unsigned i = 0; i < 4; ++i) {
    drives.push_back({{"number", i}, {"blocks", 100000000}, {"port", "1I"}, {"box", 1}, {"bay", i + 1}});
  }
  controller["physicalDrives"] = drives;
  controller["arrays"] = nlohmann::json::array(
      {DiscoveryTest::ArrayOf({0, 1, 2}, nlohmann::json::array({{{"number", 0}, {"raid", "5"}}}))});
  // The default argument is a null json, which leaves the "settings" member out altogether instead
  // of writing it as null.
  if (!settings.is_null()) controller["settings"] = settings;
  return DiscoveryTest::OneControllerEstate(controller);
}

namespace {

// The cast is to a reference, so a device that is no BMICDevice throws std::bad_cast; a null
// device must not get this far.
BMICDevice& Transport(const DevicePtr& device) { return dynamic_cast<BMICDevice&>(*device); }

}  // namespace

ControllerParameters::Block SenseParameters(const DevicePtr& device) {
  // Zeroed first because EXPECT_TRUE does not end the function: the block is returned even after a
  // failed read.
  ControllerParameters::Block block{};
  Core::OperationReturn result;
  EXPECT_TRUE(ControllerParameters::Read(Transport(device), block, result)) << Describe(result);
  return block;
}

uint16_t SenseMnpDelay(const DevicePtr& device) {
  SenseControllerCommand<SenseMNPStatusTrait> sense(0, 0);
  Core::OperationReturn result;
  EXPECT_TRUE(PerformBmicCommandAndReport(sense, Transport(device), result)) << Describe(result);
  // The delay is a little-endian word at bytes 4 and 5 of the reply: 0x2D then 0x00 gives 45.
  return uint16_t(sense.GetData()[4] | (sense.GetData()[5] << 8));
}

std::vector<uint8_t> SenseSurfaceStatus(const DevicePtr& device) {
  SenseControllerCommand<SenseSurfaceStatusTrait> sense(0, 0);
  Core::OperationReturn result;
  EXPECT_TRUE(PerformBmicCommandAndReport(sense, Transport(device), result)) << Describe(result);
  // Copies the reply out, since the command that owns the buffer ends with this function.
  return std::vector<uint8_t>(sense.GetData(), sense.GetData() + sense.GetDataSize());
}

SELK_HANDLE HandleOf(const DevicePtr& device) {
  return dynamic_cast<ConcreteBMICDevice&>(*device).GetHandle();
}

void FailNextCommands(const DevicePtr& device, uint32_t count) {
  SelkSim::Control::Fault fault;
  // Sense key 5 (illegal request) with additional code 0x24 (invalid field in CDB).
  fault.sense = SelkSim::Control::SenseData(5, 0x24);
  // A failed ASSERT_TRUE returns only from this helper; the calling test runs on unless it checks
  // for a fatal failure itself.
  ASSERT_TRUE(SelkSim::Control::FailNextCommands(HandleOf(device), count, fault));
}

namespace {

Common::shared_ptr<Core::Capability> ClassUnder(const Common::shared_ptr<Core::Capability>& node,
                                                const char* argument) {
  for (Core::CapabilityList::iterator it = node->CapabilitiesBegin(); it != node->CapabilitiesEnd(); ++it) {
    // Looks at direct children only, so a class nested in an instance is found by passing that
    // instance as the node.
    if ((*it)->HasAttributeValue(Core::Capability::ATTR_NAME_ATTRIBUTE_NAME, argument)) return *it;
  }
  return Common::shared_ptr<Core::Capability>();
}

}  // namespace

Common::shared_ptr<Core::Capability> InstanceUnder(const Common::shared_ptr<Core::Capability>& node,
                                                   const char* argument, const std::string& value) {
  const Common::shared_ptr<Core::Capability> argumentClass = ClassUnder(node, argument);
  if (argumentClass.Get() == nullptr) return argumentClass;
  for (Core::CapabilityList::iterator it = argumentClass->CapabilitiesBegin();
       it != argumentClass->CapabilitiesEnd(); ++it) {
    // An instance keeps its value in an attribute named after the argument itself, so the same
    // string selects the class and reads the value.
    if ((*it)->GetValueString(argument) == value.c_str()) return *it;
  }
  return Common::shared_ptr<Core::Capability>();
}

std::string ClassAttribute(const Common::shared_ptr<Core::Capability>& node, const char* argument,
                           const char* attribute) {
  const Common::shared_ptr<Core::Capability> argumentClass = ClassUnder(node, argument);
  return argumentClass.Get() == nullptr ? "" : argumentClass->GetValueString(attribute).CStr();
}

ControllerParameters::Block BusyBlock() {
  ControllerParameters::Block block{};
  // The fill runs from 0xA0 to 0xA6 and repeats every seven bytes (index 8 gets 0xA1), so no byte
  // is left zero. It must come first, as the lines below overwrite the fields that need particular
  // values.
  for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(0xA0 + i % 7);
  block[ControllerParameters::kControllerConfigurationFlags] = 0x23;  // bits 0, 1, 5 only
  ControllerParameters::PutWord(block, ControllerParameters::kQueueDepth, 0xFFFF);
  block[ControllerParameters::kElevatorState] = 2;
  block[ControllerParameters::kDriveConfigurationFlags] = 0x01;
  block[ControllerParameters::kNVRAMFlags] = 0;
  std::memcpy(block.data() + ControllerParameters::kPassword, "PW12", 4);
  // All 32 bytes are cleared before the seven letters go in, so none of the fill pattern trails
  // the name.
  std::memset(block.data() + ControllerParameters::kHardwareName, 0, 32);
  std::memcpy(block.data() + ControllerParameters::kHardwareName, "PENRITH", 7);
  std::memset(block.data() + ControllerParameters::kAccessId, 0, 16);
  return block;
}

std::string HexOf(const ControllerParameters::Block& block) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (uint8_t byte : block) {
    // High digit first, two per byte: 0xA3 becomes "A3".
    text += digits[byte >> 4];
    text += digits[byte & 15];
  }
  return text;
}

}  // namespace ControllerTest
