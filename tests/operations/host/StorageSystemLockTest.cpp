// The storage system's management lock against the simulated box: the state
// each reply records, the unlock offered only while this host holds it, and
// a second host that holds the lock. What the box itself holds is read back
// from the simulator's state, independently of the engine's attribute.

#include <gtest/gtest.h>

#include "schema/StorageSystem.h"
#include "selksim/CallLog.h"
#include "selksim/Control.h"
#include "tests/operations/host/support/HostBench.h"
#include "tests/support/OperationResults.h"

using namespace HostTest;
using nlohmann::json;
using ZavoTest::Failed;
using ZavoTest::Succeeded;
namespace Control = SelkSim::Control;

namespace {

constexpr char kLock[] = "OPERATION_WRITE_LOCK_STORAGE_SYSTEM";
constexpr char kUnlock[] = "OPERATION_WRITE_UNLOCK_STORAGE_SYSTEM";
constexpr char kLockState[] = "ATTR_NAME_LOCK_STATE";

DevicePtr LoadBox() {
  LoadAndDiscover(BoxEstate("TALLIS SAS 6000 ", json::array()));
  const DevicePtr system = First("ATTR_VALUE_TYPE_STORAGE_SYSTEM");
  EXPECT_NE(nullptr, system.Get());
  return system;
}

std::string Holder() { return Model()["storageSystems"][0]["lock"].get<std::string>(); }

std::string State(const DevicePtr& system) {
  return system->HasAttribute(kLockState) ? system->GetValueString(kLockState).CStr() : "(absent)";
}

TEST(StorageSystemLock, LockAndUnlockFollowTheBoxAndOfferUnlockOnlyWhileHeld) {
  const DevicePtr system = LoadBox();
  EXPECT_EQ("(absent)", State(system));
  ASSERT_NE(nullptr, Offered(system, kLock).Get());
  EXPECT_EQ(nullptr, Offered(system, kUnlock).Get());
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_NOT_LOCKED_BY_THIS",
            UnavailableReason(system, Catalogued(system, kUnlock)));

  const struct {
    const char* operation;
    const char* state;
    const char* holder;
    bool unlockOffered;
  } steps[] = {
      {kLock, "ATTR_VALUE_LOCK_STATE_LOCKED_BY_THIS", "thisHost", true},
      // The box answers that this host holds it already.
      {kLock, "ATTR_VALUE_LOCK_STATE_LOCKED_BY_THIS", "thisHost", true},
      {kUnlock, "ATTR_VALUE_LOCK_STATE_LOCKED_BY_NONE", "none", false},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(std::string(step.operation) + " -> " + step.state);
    Control::ClearCallLog();
    const Core::OperationReturn result = PerformWith(system, Catalogued(system, step.operation));
    EXPECT_THAT(result, Succeeded()) << Describe(result);
    // The 4-byte reply travels in a 512-byte block, as every data-in command's.
    size_t requests = 0;
    for (const Control::LibraryCall& call : Control::CallLog()) {
      if (call.kind != Control::CallKind::Control || call.opcode != 0xD4) continue;
      ++requests;
      EXPECT_EQ(512u, call.dataLength);
    }
    EXPECT_EQ(1u, requests);
    EXPECT_EQ(step.state, State(system));
    EXPECT_EQ(step.holder, Holder());
    Reenumerate();
    const DevicePtr again = First("ATTR_VALUE_TYPE_STORAGE_SYSTEM");
    EXPECT_EQ(step.unlockOffered, Offered(again, kUnlock).Get() != nullptr);
  }
}

TEST(StorageSystemLock, ALockHeldByAnotherHostIsAFailureUntilItIsGivenBack) {
  const DevicePtr system = LoadBox();
  ASSERT_TRUE(Control::OtherHostLock(0, true));

  Core::OperationReturn result = PerformWith(system, Catalogued(system, kLock));
  EXPECT_THAT(result, Failed());
  EXPECT_EQ("ATTR_VALUE_OPERATION_FAILURE_REASON_LOCKED_BY_ANOTHER_HOST",
            ResultText(result, "ATTR_NAME_OPERATION_FAILURE_REASON"));
  EXPECT_EQ("ATTR_VALUE_LOCK_STATE_LOCKED_BY_OTHER", State(system));
  EXPECT_EQ("otherHost", Holder());

  // Giving back a lock this host does not hold changes nothing on the box.
  result = PerformWith(system, Catalogued(system, kUnlock));
  EXPECT_THAT(result, Failed());
  EXPECT_EQ("otherHost", Holder());

  ASSERT_TRUE(Control::OtherHostLock(0, false));
  result = PerformWith(system, Catalogued(system, kLock));
  EXPECT_THAT(result, Succeeded()) << Describe(result);
  EXPECT_EQ("ATTR_VALUE_LOCK_STATE_LOCKED_BY_THIS", State(system));
  EXPECT_FALSE(Control::OtherHostLock(0, true)) << "the other host meets this host's lock";
  EXPECT_EQ("thisHost", Holder());
}

TEST(StorageSystemLock, AFailedCommandLeavesTheRecordedStateAndReportsItsStatus) {
  const DevicePtr system = LoadBox();
  const Core::OperationReturn locked = PerformWith(system, Catalogued(system, kLock));
  ASSERT_THAT(locked, Succeeded()) << Describe(locked);
  Control::Fault fault;
  fault.sense = Control::SenseData(0x05, 0x24);
  ASSERT_TRUE(Control::FailNextCommands(
      dynamic_cast<Schema::StorageSystem&>(*system).ConcreteBMICDevice::GetHandle(), 1, fault));
  const Core::OperationReturn result = PerformWith(system, Catalogued(system, kUnlock));
  EXPECT_THAT(result, Failed());
  EXPECT_EQ("5", ResultText(result, "ATTR_NAME_SCSI_SENSE_KEY"));
  EXPECT_EQ("ATTR_VALUE_LOCK_STATE_LOCKED_BY_THIS", State(system));
  EXPECT_EQ("thisHost", Holder());
}

// The box gives a lock up by itself when its holder has not asked for it
// for the lease, on the simulator's clock, whoever the holder is.
TEST(StorageSystemLock, ALockLapsesWhenItsHolderStopsAskingForIt) {
  const DevicePtr system = LoadBox();
  ASSERT_TRUE(Control::OtherHostLock(0, true));
  Control::AdvanceClock(Control::kManagementLockLeaseMs - 1);
  EXPECT_THAT(PerformWith(system, Catalogued(system, kLock)), Failed());
  EXPECT_EQ("otherHost", Holder());
  Control::AdvanceClock(1);
  EXPECT_EQ("none", Holder());
  const Core::OperationReturn taken = PerformWith(system, Catalogued(system, kLock));
  EXPECT_THAT(taken, Succeeded()) << Describe(taken);
  EXPECT_EQ("thisHost", Holder());

  // Asking again renews it.
  Control::AdvanceClock(Control::kManagementLockLeaseMs - 1);
  EXPECT_THAT(PerformWith(system, Catalogued(system, kLock)), Succeeded());
  Control::AdvanceClock(Control::kManagementLockLeaseMs - 1);
  EXPECT_FALSE(Control::OtherHostLock(0, true));
  EXPECT_EQ("thisHost", Holder());
  Control::AdvanceClock(1);
  EXPECT_EQ("none", Holder());
  EXPECT_TRUE(Control::OtherHostLock(0, true));
}

}  // namespace
