// A write operation's two phases (core/WriteRun.h), through Device::Perform
// as every write runs: it checks and plans without changing anything, then
// applies from its point, where a preview stops. A change while it checks
// and a refusal once it applies are faults: the sanitizer build aborts on
// each, and the tests here watch them through the fault handler.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/AttributeSource.h"
#include "core/DeviceLookup.h"
#include "core/DeviceOperation.h"
#include "core/OperationReturn.h"
#include "core/WriteRun.h"
#include "tests/core/support/TestTree.h"

namespace {

using Core::OperationReturn;
using TestTree::FakeOperation;

std::vector<std::string> g_faults;

void NoteFault(Core::WriteFault fault, const char* what) {
  g_faults.push_back((fault == Core::WriteFault::kChangeWhileChecking ? "change: " : "refusal: ") +
                     std::string(what));
}

OperationReturn Refusal() {
  OperationReturn refused;
  SetArgumentStatus(OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID, "ATTR_NAME_SIZE", refused);
  return refused;
}

class WriteRunTest : public testing::Test {
 protected:
  void SetUp() override {
    g_faults.clear();
    m_handler = Core::SetWriteFaultHandler(NoteFault);
  }
  void TearDown() override { Core::SetWriteFaultHandler(m_handler); }

  // A write whose body is the test's, performed on a leaf.
  OperationReturn Perform(const FakeOperation::Body& body, int32_t type = Core::DeviceOperation::TYPE_WRITE) {
    TestTree::FakeHandle operation = TestTree::MakeOperation("OPERATION_WRITE_UNDER_TEST", type);
    operation->SetBody(body);
    return leaf->Perform(operation);
  }

  TestTree::DevicePtr leaf{new TestTree::Leaf("L")};

 private:
  Core::WriteFaultHandler m_handler = nullptr;
};

// The phases a write goes through, as the gate sees them, and what its
// preview stops at: the plan recorded before the point is the same in both,
// and only the write gets past the point.
TEST_F(WriteRunTest, APreviewIsTheWritesCheckingPhaseWithTheSamePlan) {
  std::vector<std::string> seen;
  const auto body = [&](Core::Device&, FakeOperation&) {
    OperationReturn result;
    seen.push_back(Core::IsChecking() ? "checking" : "not checking");
    Core::PlanEffect change;
    change.device = "LD:1";
    change.attribute = "ATTR_NAME_RAID";
    change.before = "RAID_5";
    change.after = "RAID_6";
    Core::PlanRecord(change);
    if (!Core::Apply(result)) return result;
    seen.push_back(Core::IsChecking() ? "checking" : "applying");
    EXPECT_FALSE(Core::WithholdsChange("sends the plan"));
    Core::AttributePublisher::Publish(result, Core::Attribute("ATTR_NAME_SENT", "1"));
    return result;
  };
  Core::WritePlan previewed;
  {
    Core::WriteRun run(Core::WriteRun::Purpose::kPreview);
    const OperationReturn result = Perform(body);
    EXPECT_TRUE(result.IsSuccess());
    EXPECT_FALSE(result.HasAttribute("ATTR_NAME_SENT"));
    EXPECT_TRUE(run.ReachedPoint());
    EXPECT_FALSE(run.InSteps());
    previewed = run.Plan();
  }
  EXPECT_EQ(std::vector<std::string>({"checking"}), seen);
  seen.clear();
  {
    Core::WriteRun run(Core::WriteRun::Purpose::kWrite);
    const OperationReturn result = Perform(body);
    EXPECT_TRUE(result.HasAttribute("ATTR_NAME_SENT"));
    EXPECT_TRUE(run.ReachedPoint());
    EXPECT_EQ(previewed, run.Plan());
    ASSERT_EQ(1u, run.Plan().Of(Core::PlanEffect::Kind::kChange).size());
  }
  EXPECT_EQ(std::vector<std::string>({"checking", "applying"}), seen);
  EXPECT_EQ(std::vector<std::string>(), g_faults);
  // Outside any write nothing is withheld.
  EXPECT_FALSE(Core::IsWriting());
  EXPECT_FALSE(Core::WithholdsChange("reads the tree again"));
  EXPECT_EQ(nullptr, Core::CurrentWritePlan());
}

// A change asked for while the write checks is refused and reported as the
// write's fault, previewed or not; a read or discovery asks for none.
TEST_F(WriteRunTest, AChangeWhileAWriteChecksIsAFault) {
  for (const auto purpose : {Core::WriteRun::Purpose::kPreview, Core::WriteRun::Purpose::kWrite}) {
    g_faults.clear();
    Core::WriteRun run(purpose);
    Perform([](Core::Device&, FakeOperation&) {
      EXPECT_TRUE(Core::WithholdsChange("sends the plan early"));
      return OperationReturn();
    });
    EXPECT_EQ(std::vector<std::string>({"change: OPERATION_WRITE_UNDER_TEST: sends the plan early"}),
              g_faults);
  }
  g_faults.clear();
  Perform(
      [](Core::Device&, FakeOperation&) {
        EXPECT_FALSE(Core::WithholdsChange("reads"));
        return OperationReturn();
      },
      Core::DeviceOperation::TYPE_DISCOVER);
  EXPECT_EQ(std::vector<std::string>(), g_faults);
}

// Past its point a write fails only as the device fails: a refusal there is
// a fault, a failure the device reported is not, and neither is a refusal
// of a later step of a write declared to go in steps.
TEST_F(WriteRunTest, ARefusalAfterThePointIsAFaultUnlessTheDeviceFailed) {
  const struct {
    const char* what;
    bool steps;
    bool deviceFailed;
    bool fault;
  } cases[] = {
      {"a refusal after the point", false, false, true},
      {"a failure the device reported", false, true, false},
      {"a later step's refusal", true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g_faults.clear();
    const OperationReturn result = Perform([&](Core::Device&, FakeOperation&) {
      OperationReturn step;
      if (!(c.steps ? Core::ApplyInSteps(step) : Core::Apply(step))) return step;
      if (c.deviceFailed) Core::NoteDeviceFailure();
      return Refusal();
    });
    EXPECT_FALSE(result.IsSuccess());
    EXPECT_EQ(c.fault
                  ? std::vector<std::string>(
                        {"refusal: OPERATION_WRITE_UNDER_TEST: answers ATTR_VALUE_STATUS_ARGUMENT_INVALID "
                         "ATTR_NAME_SIZE"})
                  : std::vector<std::string>(),
              g_faults);
  }
  // A refusal before the point is the write's answer, not a fault.
  g_faults.clear();
  Perform([](Core::Device&, FakeOperation&) { return Refusal(); });
  EXPECT_EQ(std::vector<std::string>(), g_faults);
}

// A write of several steps: its preview cannot tell what the later steps do
// and says so; the write goes on.
TEST_F(WriteRunTest, AWriteInStepsIsNotPreviewed) {
  const auto body = [](Core::Device&, FakeOperation&) {
    OperationReturn result;
    if (!Core::ApplyInSteps(result)) return result;
    Core::AttributePublisher::Publish(result, Core::Attribute("ATTR_NAME_SENT", "1"));
    return result;
  };
  {
    Core::WriteRun run(Core::WriteRun::Purpose::kPreview);
    const OperationReturn result = Perform(body);
    EXPECT_FALSE(result.IsSuccess());
    EXPECT_EQ(std::string(Core::kReasonPreviewNotPossible),
              result.GetValueString(OperationReturn::ATTR_NAME_OPERATION_FAILURE_REASON).CStr());
    EXPECT_TRUE(run.InSteps());
  }
  EXPECT_TRUE(Perform(body).HasAttribute("ATTR_NAME_SENT"));
  EXPECT_EQ(std::vector<std::string>(), g_faults);
}

// A write performed while another checks is a change: it does not run. One
// performed while another applies is a step with a checking phase of its
// own, whose plan adds to the other's.
TEST_F(WriteRunTest, AWriteInsideAnotherIsAStepOfItsApplyingPhase) {
  TestTree::FakeHandle inner =
      TestTree::MakeOperation("OPERATION_WRITE_INNER", Core::DeviceOperation::TYPE_WRITE);
  std::vector<std::string> seen;
  inner->SetBody([&](Core::Device&, FakeOperation&) {
    OperationReturn result;
    seen.push_back(Core::IsChecking() ? "inner checking" : "inner applying");
    Core::PlanEffect join;
    join.kind = Core::PlanEffect::Kind::kAbsorbs;
    join.device = "LD:1";
    join.other = "LD:2";
    Core::PlanRecord(join);
    if (!Core::Apply(result)) return result;
    seen.push_back(Core::IsChecking() ? "inner checking" : "inner applying");
    return result;
  });
  bool early = true;
  const auto outer = [&](Core::Device& device, FakeOperation&) {
    OperationReturn result;
    if (early) return device.Perform(inner);
    if (!Core::Apply(result)) return result;
    result = device.Perform(inner);
    seen.push_back(Core::IsChecking() ? "outer checking" : "outer applying");
    return result;
  };
  const OperationReturn refused = Perform(outer);
  EXPECT_FALSE(refused.IsSuccess());
  EXPECT_EQ(std::vector<std::string>(), seen);
  EXPECT_EQ(std::vector<std::string>({"change: OPERATION_WRITE_UNDER_TEST: performs OPERATION_WRITE_INNER"}),
            g_faults);

  g_faults.clear();
  early = false;
  Core::WriteRun run(Core::WriteRun::Purpose::kWrite);
  EXPECT_TRUE(Perform(outer).IsSuccess());
  EXPECT_EQ(std::vector<std::string>({"inner checking", "inner applying", "outer applying"}), seen);
  EXPECT_EQ(1u, run.Plan().Of(Core::PlanEffect::Kind::kAbsorbs).size());
  EXPECT_EQ(std::vector<std::string>(), g_faults);
}

#if defined(ZAVO_SANITIZE)
// In the sanitizer build either fault ends the process, naming itself.
TEST_F(WriteRunTest, TheSanitizerBuildAbortsOnEitherFault) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Core::SetWriteFaultHandler(nullptr);
  EXPECT_DEATH(Perform([](Core::Device&, FakeOperation&) {
                 Core::WithholdsChange("sends the plan early");
                 return OperationReturn();
               }),
               "a change while a write checks: OPERATION_WRITE_UNDER_TEST: sends the plan early");
  EXPECT_DEATH(Perform([](Core::Device&, FakeOperation&) {
                 OperationReturn result;
                 Core::Apply(result);
                 return Refusal();
               }),
               "a refusal after a write's point: OPERATION_WRITE_UNDER_TEST");
}
#endif

}  // namespace
