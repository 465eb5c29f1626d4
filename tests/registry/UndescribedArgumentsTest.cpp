// Every write operation enabled on a device of the default estate (held
// back there or not), given its defaults and a name that its offer for the
// device does not describe: refused, naming that name and why, before
// anything but a read reaches the device library.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/DeviceOperation.h"
#include "core/OfferedArguments.h"
#include "core/OperationRegistry.h"
#include "discovery/DeviceTree.h"
#include "selksim/CallLog.h"
#include "selksim/Control.h"
#include "tables/Selk.h"
#include "tests/registry/support/DefaultEstate.h"

namespace UndescribedArgumentsTest {

typedef Common::shared_ptr<Core::Device> DevicePtr;

// Copies by length, so the result does not end early at a zero character inside the text.
std::string Str(const Common::string& text) { return std::string(text.CStr(), text.Length()); }

// The calls that reached the library since the log was cleared, but reads.
std::vector<std::string> Sent() {
  std::vector<std::string> sent;
  for (const SelkSim::Control::LibraryCall& call : SelkSim::Control::CallLog()) {
    // Opening, enumerating and fetching information count as reads. An option call does so only at
    // index 0, and a control call only when its direction is inward, so a control call with any
    // other direction is reported as sent.
    const bool read =
        call.kind == SelkSim::Control::CallKind::Open || call.kind == SelkSim::Control::CallKind::Enum ||
        call.kind == SelkSim::Control::CallKind::GetInfo ||
        (call.kind == SelkSim::Control::CallKind::Option && call.index == 0) ||
        (call.kind == SelkSim::Control::CallKind::Control &&
         (call.direction == SELK_DIRECTION_IN || call.direction == SELK_DIRECTION_CONTROLLER_IN));
    // Kind, code and opcode go into the text, so a failed comparison with the empty list shows
    // which command got through.
    if (!read)
      sent.push_back(std::to_string(int(call.kind)) + ":" + std::to_string(call.code) + "/" +
                     std::to_string(call.opcode));
  }
  return sent;
}

// Holds ids and names instead of pointers, because the tree is enumerated again for each case and
// the device is looked up afresh.
struct Case {
  std::string device;
  std::string operation;
};

// One device of each type below each top-level device, with every write
// operation of its class.
void Gather(const DevicePtr& device, std::set<std::tuple<std::string, std::string, std::string>>& seen,
            std::vector<Case>& cases) {
  // The top-level device is part of the key, so the same type is tried once under each of them. An
  // operation may be offered differently by a local controller and a storage system.
  const std::string place = Str(FindTopLevelDevice(device)->GetUniqueId());
  const std::string type = Str(device->GetValueString("ATTR_NAME_TYPE"));
  // Casting to a reference throws std::bad_cast on a device that is no operation registry, so the
  // walk needs every device in the tree to be one.
  Core::OperationRegistry& registry = dynamic_cast<Core::OperationRegistry&>(*device);
  for (auto it = registry.OperationsBegin(); it != registry.OperationsEnd(); ++it) {
    if ((*it)->Type() != Core::DeviceOperation::TYPE_WRITE) continue;
    const std::string name = Str((*it)->Name());
    // The insertion reports true only for a new key. Of two drives of one type under the same
    // controller, the one reached first supplies the cases and the other adds none, unless it
    // carries an operation the first lacks.
    if (seen.emplace(place, type, name).second) cases.push_back({Str(device->GetUniqueId()), name});
  }
  for (auto it = device->ChildrenBegin(); it != device->ChildrenEnd(); ++it) Gather(*it, seen, cases);
}

// Answers a null pointer when the device carries no operation of that name, which the caller has
// to check before using it.
Common::shared_ptr<Core::DeviceOperation> OperationOf(const DevicePtr& device, const std::string& name) {
  Core::OperationRegistry& registry = dynamic_cast<Core::OperationRegistry&>(*device);
  for (auto it = registry.OperationsBegin(); it != registry.OperationsEnd(); ++it) {
    if (Str((*it)->Name()) == name) return *it;
  }
  return Common::shared_ptr<Core::DeviceOperation>();
}

TEST(UndescribedArguments, ANameTheOfferDoesNotDescribeIsRefusedBeforeAnythingIsSent) {
  std::vector<Case> cases;
  std::set<std::tuple<std::string, std::string, std::string>> seen;
  Gather(RegistryTest::DefaultEstateRoot(), seen, cases);
  std::set<std::string> operations;
  for (const Case& c : cases) operations.insert(c.operation);
  // A lower bound on distinct operations, so that the loop cannot pass merely because the walk
  // found few or none.
  ASSERT_GT(operations.size(), 50u);
  const std::string estate = SelkSim::Control::ModelJson();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.operation + " on " + c.device);
    // Fetching the root rescans the tree, so a device that an earlier case made disappear is
    // noticed here and not used through a stale pointer.
    const DevicePtr device = RegistryTest::FindById(RegistryTest::DefaultEstateRoot(), c.device);
    ASSERT_NE(device.Get(), nullptr) << "no longer present";
    const Common::shared_ptr<Core::DeviceOperation> operation = OperationOf(device, c.operation);
    ASSERT_NE(operation.Get(), nullptr);
    // The defaults go in first and the unknown name is added on top, so that this name is what the
    // refusal has to report.
    operation->SetDefaultArguments(device);
    operation->AddArgument(Core::DeviceOperation::Argument(
        Core::DeviceOperation::SET, Core::Attribute("ATTR_NAME_NOT_DESCRIBED", "ATTR_VALUE_NOT_DESCRIBED")));
    // The log is cleared after the rescan and the defaults, leaving in it just the calls made from
    // Perform onwards.
    SelkSim::Control::ClearCallLog();
    const Core::OperationReturn result = device->Perform(operation);
    EXPECT_EQ(Str(result.GetValueString("ATTR_NAME_STATUS")), "ATTR_VALUE_STATUS_ARGUMENT_INVALID");
    EXPECT_EQ(Str(result.GetValueString("ATTR_NAME_ARGUMENT_NAME")), "ATTR_NAME_NOT_DESCRIBED");
    EXPECT_EQ(Str(result.GetValueString("ATTR_NAME_OPERATION_FAILURE_REASON")),
              Core::kReasonArgumentNotOffered);
    EXPECT_EQ(Sent(), std::vector<std::string>());
    // A changed estate fails this case, and the restart then brings the model back so that the
    // following cases are still measured against the same starting text.
    if (SelkSim::Control::ModelJson() != estate) {
      ADD_FAILURE() << "the estate changed";
      std::string error;
      ASSERT_TRUE(SelkSim::Control::Restart(&error)) << error;
    }
  }
}

}  // namespace UndescribedArgumentsTest
