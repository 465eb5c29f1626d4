// The raw command operations: a caller's command handed in as an argument,
// performed on the device's interface against the simulator, and its outcome
// reported in the operation's result.

#include <gtest/gtest.h>

#include <memory>

#include "commands/CommandTypes.h"
#include "commands/RawCommandOperations.h"
#include "commands/ScsiCommands.h"
#include "common/Any.h"
#include "core/Device.h"
#include "core/OperationReturn.h"
#include "platform/Clock.h"
#include "selksim/Control.h"
#include "tests/commands/support/RecordingTransports.h"
#include "tests/selksim/support/SelkBench.h"
#include "tests/support/OperationResults.h"

using ZavoTest::HasStatus;
using ZavoTest::Succeeded;

namespace {

using Core::OperationReturn;
using SelkSim::Control::Fault;

// A device of the model that is nothing but a command target (or, with
// neither interface, not one).
class BareDevice : public Core::Device {
 public:
  // The model's operation list stays empty for this device; a test builds its operation itself and
  // hands the device to Visit, so nothing has to be registered here.
  Core::OperationList::iterator OperationsBegin() override { return m_operations.Begin(); }
  Core::OperationList::iterator OperationsEnd() override { return m_operations.End(); }
  bool HasOperation(const Common::string&) override { return false; }
  Common::shared_ptr<Core::DeviceOperation> GetOperation(const Common::string&) override {
    return Common::shared_ptr<Core::DeviceOperation>();
  }
  Core::OperationReturn Accept(Core::VisitorDevice&) override { return OperationReturn(); }
  Common::shared_ptr<Core::Device> Clone() const override { return Common::shared_ptr<Core::Device>(); }

 private:
  Common::string pUniqueIdImpl() override { return "BARE"; }
  Core::OperationList m_operations;
};

// The filters and Visit are given a Core::Device, so a target has to be both a device of the model
// and a BMIC transport. Deriving from both lets the operation reach Send from the device it was
// handed, and `sent` then shows what went out.
class BmicTarget : public BareDevice, public CommandTest::RecordingBmicDevice {
 public:
  explicit BmicTarget(SELK_HANDLE handle) : CommandTest::RecordingBmicDevice(handle) {}
};

class ScsiTarget : public BareDevice, public CommandTest::RecordingScsiDevice {
 public:
  explicit ScsiTarget(SELK_HANDLE handle) : CommandTest::RecordingScsiDevice(handle) {}
};

// The box holds a pointer of one exact type, and AnyCast gives null for any other. Callers
// therefore cast to BmicCommand* or ScsiCommand* before boxing; a pointer to the concrete command
// class would be a different type.
Core::Attribute CommandArgument(const char* name, const Common::Any& box) {
  return Core::Attribute(name, Core::AttributeValue(box));
}

// Clears first, so an operation that is used again in a loop carries just the one argument of the
// current case.
void SetArgument(Core::DeviceOperation& operation, const Core::Attribute& argument) {
  operation.ClearArguments();
  operation.AddArgument(Core::DeviceOperation::Argument(Core::DeviceOperation::SET, argument));
}

// Loads a fresh simulated library for each test: one controller with two drives, both in one array
// that holds one logical drive. Handles are looked up after the load, as they belong to the
// library just loaded.
class RawCommandOperationsTest : public testing::Test {
 protected:
  void SetUp() override {
    nlohmann::json controller = SelkBench::ControllerWith({SelkBench::Drive(), SelkBench::Drive()});
    controller["arrays"] =
        nlohmann::json::array({SelkBench::Array({0, 1}, {}, {SelkBench::Logical(0, "1", 4096000)})});
    SelkBench::Load({{"controllers", {controller}}});
    controller_ = SelkBench::Controllers()[0];
    drives_ = SelkBench::Children(controller_, SELK_KIND_PHYSICAL_DRIVE);
    // Stops the test here if the load did not give both drives, since the tests index drives_
    // without a check.
    ASSERT_EQ(drives_.size(), 2u);
  }
  SELK_HANDLE controller_ = nullptr;
  std::vector<SELK_HANDLE> drives_;
  Platform::VirtualClock clock_;
  // Declared after clock_ because it refers to it: members are destroyed in reverse order, so the
  // scope ends while the clock still exists.
  Platform::ScopedClock useClock_{clock_};
};

// Checks the fixed properties of the four operations, and that each filter accepts just the
// devices that have the interface its command needs.
TEST_F(RawCommandOperationsTest, NamesKindsPassFlagsAndFilters) {
  // The order has to match `expected` below, as the loop pairs the two arrays by index.
  std::unique_ptr<Core::DeviceOperation> operations[] = {
      std::make_unique<Operations::ReadBMICCommand>(), std::make_unique<Operations::WriteBMICCommand>(),
      std::make_unique<Operations::ReadSCSICommand>(), std::make_unique<Operations::WriteSCSICommand>()};
  const struct {
    const char* name;
    int32_t type;
    int32_t passFlags;
    bool bmic;
  } expected[] = {
      {"OPERATION_READ_BMIC_COMMAND", 0, 0, true},
      {"OPERATION_WRITE_BMIC_COMMAND", 1, 7, true},
      {"OPERATION_READ_SCSI_COMMAND", 0, 0, false},
      {"OPERATION_WRITE_SCSI_COMMAND", 1, 7, false},
  };
  Common::shared_ptr<Core::Device> bmic(new BmicTarget(controller_));
  Common::shared_ptr<Core::Device> scsi(new ScsiTarget(drives_[0]));
  Common::shared_ptr<Core::Device> bare(new BareDevice());
  for (size_t i = 0; i < 4; ++i) {
    const auto& e = expected[i];
    SCOPED_TRACE(e.name);
    EXPECT_EQ(operations[i]->Name(), e.name);
    EXPECT_EQ(operations[i]->Type(), e.type);
    EXPECT_EQ(operations[i]->PassFlags(), e.passFlags);
    const char* reason = e.bmic ? "ATTR_VALUE_UNAVAILABLE_REASON_NOT_A_BMIC_DEVICE"
                                : "ATTR_VALUE_UNAVAILABLE_REASON_NOT_A_SCSI_DEVICE";
    // The filter is asked without any argument set, so availability depends on the device alone.
    Core::FilterReturn onTarget = operations[i]->Filter()->Apply(e.bmic ? bmic : scsi);
    EXPECT_TRUE(onTarget.IsAvailable());
    // Two devices must be refused: the one with the other interface and the one with neither. Both
    // get the same reason, which names the interface that is lacking.
    for (const auto& other : {e.bmic ? scsi : bmic, bare}) {
      Core::FilterReturn off = operations[i]->Filter()->Apply(other);
      EXPECT_FALSE(off.IsAvailable());
      EXPECT_EQ(off.GetValueString("ATTR_NAME_UNAVAILABLE_REASON"), reason);
    }
  }
}

TEST_F(RawCommandOperationsTest, PerformsTheCallersControllerCommand) {
  BmicTarget device(controller_);
  Operations::ReadBMICCommand operation;
  // The box stores only the address of this command, so it has to outlive the Visit call. The
  // outcome is read from the same object afterwards.
  SenseControllerCommand<IdentifyControllerTrait> identify(0, 0);
  SetArgument(operation,
              CommandArgument("ATTR_NAME_BMIC_COMMAND", Common::Any(static_cast<BmicCommand*>(&identify))));
  OperationReturn result = operation.Visit(device);
  EXPECT_THAT(result, Succeeded());
  // The SCSI status attributes belong to a failed command; on success the result is left without
  // them.
  EXPECT_FALSE(result.HasAttribute("ATTR_NAME_SCSI_STATUS"));
  ASSERT_EQ(device.sent.size(), 1u) << "the caller's command is what goes out";
  EXPECT_EQ(device.sent[0].opcode, 0x11);
  EXPECT_EQ(identify.GetCommandStatus(), 0);
}

// Follows one rejected command from the sense data to the status name and the attributes of the
// result.
TEST_F(RawCommandOperationsTest, ReportsARejectedCommandInTheResult) {
  // The name is registered for status 2, sense key 5 and ASC 0x26 with 0xFF in the last place. The
  // fault below reports ASCQ 3 and still gets this name, so the entry is not tied to one ASCQ.
  SCSIStatus::AddStatusName(0xFFFF, 0x02, 0x05, 0x26, 0xFF,
                            "ATTR_VALUE_STATUS_INVALID_FIELD_IN_PARAMETER_LIST");
  Fault fault;
  fault.sense = SelkSim::Control::SenseData(5, 0x26, 3);
  // Only the next command on this drive fails, so the test relies on Visit sending nothing ahead
  // of the caller's command.
  ASSERT_TRUE(SelkSim::Control::FailNextCommands(drives_[0], 1, fault));
  ScsiTarget device(drives_[0]);
  Operations::WriteSCSICommand operation;
  TestUnitReady command;
  SetArgument(operation,
              CommandArgument("ATTR_NAME_SCSI_COMMAND", Common::Any(static_cast<ScsiCommand*>(&command))));
  OperationReturn result = operation.Visit(device);
  EXPECT_THAT(result, HasStatus("ATTR_VALUE_STATUS_INVALID_FIELD_IN_PARAMETER_LIST"));
  EXPECT_EQ(result.GetValueString("ATTR_NAME_SCSI_COMMAND_STATUS"), "1");
  EXPECT_EQ(result.GetValueString("ATTR_NAME_SCSI_STATUS"), "2");
  EXPECT_EQ(result.GetValueString("ATTR_NAME_SCSI_SENSE_KEY"), "5");
  // The attributes are decimal text: ASC 0x26 is reported as "38".
  EXPECT_EQ(result.GetValueString("ATTR_NAME_SCSI_ASC"), "38");
  EXPECT_EQ(result.GetValueString("ATTR_NAME_SCSI_ASCQ"), "3");
  EXPECT_EQ(command.GetASC(), 0x26) << "the command keeps its outcome for the caller";
}

// Tells an argument that was never given from one that cannot be used. Both end before anything is
// sent, and both results name the argument at fault.
TEST_F(RawCommandOperationsTest, RejectsAMissingOrUnusableArgument) {
  BmicTarget device(controller_);
  Operations::WriteBMICCommand operation;
  SenseControllerCommand<IdentifyControllerTrait> identify(0, 0);
  TestUnitReady scsiCommand;
  const struct {
    const char* name;
    bool present;
    Core::AttributeValue value;
    const char* status;
  } cases[] = {
      {"no argument", false, Core::AttributeValue(), "ATTR_VALUE_STATUS_ARGUMENT_MISSING"},
      {"text instead of a command", true, Core::AttributeValue("0x11"), "ATTR_VALUE_STATUS_ARGUMENT_INVALID"},
      {"null command", true, Core::AttributeValue(Common::Any(static_cast<BmicCommand*>(nullptr))),
       "ATTR_VALUE_STATUS_ARGUMENT_INVALID"},
      {"a SCSI command", true, Core::AttributeValue(Common::Any(static_cast<ScsiCommand*>(&scsiCommand))),
       "ATTR_VALUE_STATUS_ARGUMENT_INVALID"},
      {"an empty box", true, Core::AttributeValue(Common::Any()), "ATTR_VALUE_STATUS_ARGUMENT_INVALID"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Needed for the case without an argument, which skips SetArgument and would otherwise see
    // whatever the operation still carried.
    operation.ClearArguments();
    if (c.present) SetArgument(operation, Core::Attribute("ATTR_NAME_BMIC_COMMAND", c.value));
    OperationReturn result = operation.Visit(device);
    EXPECT_THAT(result, HasStatus(c.status));
    EXPECT_EQ(result.GetValueString("ATTR_NAME_ARGUMENT_NAME"), "ATTR_NAME_BMIC_COMMAND");
  }
  // Looked at once after the loop: none of the cases may have reached the transport.
  EXPECT_TRUE(device.sent.empty());
}

// Success here does not mean that the command ran. A device without the SCSI interface has nothing
// to send it to, and Visit returns a plain success with no SCSI status; the filter is what tells
// such a device apart beforehand.
TEST_F(RawCommandOperationsTest, ADeviceWithoutTheInterfaceGetsThePlainSuccess) {
  BareDevice device;
  Operations::ReadSCSICommand operation;
  TestUnitReady command;
  SetArgument(operation,
              CommandArgument("ATTR_NAME_SCSI_COMMAND", Common::Any(static_cast<ScsiCommand*>(&command))));
  OperationReturn result = operation.Visit(device);
  EXPECT_THAT(result, Succeeded());
  EXPECT_FALSE(result.HasAttribute("ATTR_NAME_SCSI_STATUS"));
}

}  // namespace

// Covers the boxed value on its own: copying, comparison, and the type check that the operations'
// argument handling depends on.
TEST(AttributeValueBox, HoldsAnyHoldableTypeAndGivesTheBoxBack) {
  TestUnitReady command;
  ScsiCommand* pointer = &command;
  const Core::AttributeValue value{Common::Any(pointer)};
  Core::AttributeValue copy = value;
  // AnyCast on a box address gives a pointer to the held value, here a pointer to a pointer, or
  // null if the type differs.
  ScsiCommand* const* held = Common::AnyCast<ScsiCommand*>(copy.Box());
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(*held, pointer) << "a copy points to the same command";
  EXPECT_EQ(copy, value);
  EXPECT_EQ(Common::AnyCast<BmicCommand*>(copy.Box()), nullptr);
  EXPECT_NE(Common::AnyCast<Common::string>(Core::AttributeValue("X").Box()), nullptr);
  // Comparing two empty boxes gives "not equal", so equality cannot be used to test for an empty
  // box.
  EXPECT_NE(Core::AttributeValue(Common::Any()), Core::AttributeValue(Common::Any()))
      << "an empty box equals nothing";
  EXPECT_EQ(Core::AttributeValue(Common::Any()).ToString(), "");
}
