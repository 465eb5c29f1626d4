#pragma once

// The engine's tree over one simulated controller with a configured array,
// the settings operations it offers, and independent reads of what the
// controller keeps: its parameter block, its monitor delay and its surface
// analysis status.

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "core/Capability.h"
#include "core/Device.h"
#include "core/DeviceOperation.h"
#include "core/OperationReturn.h"
#include "operations/controller/ControllerParameterBlock.h"
#include "tables/Selk.h"
#include "tests/discovery/support/DiscoveryBench.h"
#include "tests/operations/drive/support/DriveBench.h"

namespace ControllerTest {

// The bench of the drive operations' tests: the estate loaded and
// re-enumerated, operations found, filtered and performed.
using DriveTest::Describe;
using DriveTest::Find;
using DriveTest::LoadAndDiscover;
using DriveTest::Offered;
using DriveTest::PerformWith;
using DriveTest::Reenumerate;
using DriveTest::ResultText;
using DriveTest::UnavailableReason;

typedef DiscoveryTest::DevicePtr DevicePtr;
typedef std::vector<std::pair<std::string, std::string>> Arguments;

// One controller (unique id "AC:" + serial) with four drives and one RAID 5
// logical drive; settings, when given, are the controller's "settings".
nlohmann::json Estate(const std::string& serial, const nlohmann::json& settings = nlohmann::json());

// Reads through fresh commands to the device's controller.
ControllerParameters::Block SenseParameters(const DevicePtr& device);
uint16_t SenseMnpDelay(const DevicePtr& device);
std::vector<uint8_t> SenseSurfaceStatus(const DevicePtr& device);
SELK_HANDLE HandleOf(const DevicePtr& device);
// Fails the controller's next count commands with a check condition.
void FailNextCommands(const DevicePtr& device, uint32_t count);

// The operation, which runs `arm` (a fault to inject) once its description
// has been read: a perform reads the description first, to check the values
// it is given against it, and the fault is meant for the operation's own
// commands.
template <class Operation>
class ArmedAfterDescription : public Operation {
 public:
  explicit ArmedAfterDescription(std::function<void()> arm) : m_arm(std::move(arm)) {}
  Common::shared_ptr<Core::Capability> GetCapabilities(Common::shared_ptr<Core::Device> device) override {
    Common::shared_ptr<Core::Capability> description = Operation::GetCapabilities(device);
    if (m_arm) std::exchange(m_arm, nullptr)();
    return description;
  }

 private:
  std::function<void()> m_arm;
};

// The instance of the argument class directly under node whose value is
// value (null when none); the values of DiscoveryTest::Offered and its
// siblings below it are the classes nested in that instance.
Common::shared_ptr<Core::Capability> InstanceUnder(const Common::shared_ptr<Core::Capability>& node,
                                                   const char* argument, const std::string& value);
// An attribute of the argument class directly under node ("" when none).
std::string ClassAttribute(const Common::shared_ptr<Core::Capability>& node, const char* argument,
                           const char* attribute);

// A factory-like parameter block with every byte that no setting owns made
// non-zero, and the password bytes "PW12".
ControllerParameters::Block BusyBlock();
std::string HexOf(const ControllerParameters::Block& block);

}  // namespace ControllerTest
