// The checks of the controllers behind a device (status, HBA mode, cache
// status, transformation cache): the same answers whether a re-enumeration
// keeps its memos or not, however the controllers change between two asks.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "core/Filter.h"
#include "core/PassMemo.h"
#include "schema/NamedFilters.h"
#include "schema/PhysicalDrive.h"
#include "tests/schema/support/SchemaTree.h"

namespace ControllerChecksTest {

using namespace SchemaTest;

// The attribute in which a refusing filter leaves its reason. Verdict returns that reason as text,
// so one string comparison covers both whether a filter refused and why.
constexpr char kReason[] = "ATTR_NAME_UNAVAILABLE_REASON";

// "available", or the reason.
std::string Verdict(Core::Filter&& filter, const DevicePtr& device) {
  const Core::FilterReturn result = filter.Apply(device);
  return result.IsAvailable() ? "available" : result.GetValueString(kReason).CStr();
}

// A storage system with two controllers, a drive below the first; a local
// controller with a drive. Every controller starts healthy.
class ControllerChecks : public ::testing::Test {
 public:
  void SetUp() override {
    system = Attach(root, new FakeStorageSystem(memory, "BOX"));
    first = Attach(system, new FakeArrayController(memory, "B1"));
    second = Attach(system, new FakeArrayController(memory, "B2"));
    boxDrive = Attach(first, new Schema::PhysicalDrive(nullptr, 1, 0));
    local = Attach(root, new FakeArrayController(memory, "K"));
    localDrive = Attach(local, new Schema::PhysicalDrive(nullptr, 2, 0));
    // All the attributes the later steps spoil are given good values here, apart from the HBA mode
    // and the controller state, which stay unset. An unset HBA mode counts as off, since the first
    // step expects no refusal.
    for (const DevicePtr& controller : {first, second, local}) {
      SetText(controller, "ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK");
      SetText(controller, "ATTR_NAME_CACHE_STATUS", "ATTR_VALUE_CACHE_STATUS_OK");
      SetText(controller, "ATTR_NAME_TRANSFORMATION_CACHE_SIZE", "16");
    }
  }

  // Declared before the handles, so it is destroyed after them: the fake devices are built on this
  // memory and must not outlive it.
  ControllerMemory memory;
  DevicePtr root = MakeRoot();
  DevicePtr system, first, second, boxDrive, local, localDrive;
};

// One change to the tree and the verdicts expected after it. Changes add up from step to step, so
// a row describes the state left by all rows before it and can't be moved or dropped alone.
struct Step {
  const char* what;
  std::function<void(ControllerChecks&)> change;
  // Verdicts for the box drive and the local drive.
  const char* status[2];
  const char* hbaMode[2];
  const char* cacheStatus[2];
  const char* transformation[2];
};

// Applies each change and then puts all four checks to both drives. Both tests pass the same
// table, each on a tree freshly built by its fixture, so the only difference between them is
// whether memos are kept.
void RunSteps(ControllerChecks& tree, const Step* steps, size_t count, const char* memos) {
  for (size_t i = 0; i < count; ++i) {
    const Step& step = steps[i];
    SCOPED_TRACE(std::string(memos) + ": " + step.what);
    step.change(tree);
    // The handles are read again after each change because the last step puts a new drive into
    // boxDrive. Copies taken before the loop would go on asking about the removed one.
    const DevicePtr drives[2] = {tree.boxDrive, tree.localDrive};
    for (int d = 0; d < 2; ++d) {
      // Asked twice: the second answer may come from the memo.
      for (int ask = 0; ask < 2; ++ask) {
        // Every ask builds a new filter, so nothing remembered inside a filter object can carry
        // over to the second ask. Only state outside the filter, such as the memo, can.
        EXPECT_EQ(Verdict(FilterControllerStatus(), drives[d]), step.status[d]) << "drive " << d;
        EXPECT_EQ(Verdict(FilterControllerStatusHBAMode(), drives[d]), step.hbaMode[d]) << "drive " << d;
        EXPECT_EQ(Verdict(FilterCacheStatus(), drives[d]), step.cacheStatus[d]) << "drive " << d;
        EXPECT_EQ(Verdict(FilterTransformationCapable(), drives[d]), step.transformation[d]) << "drive " << d;
      }
    }
  }
}

constexpr char kOk[] = "available";
constexpr char kStatus[] = "ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_STATUS_NOT_OK";
constexpr char kHba[] = "ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_IN_HBA_MODE";
constexpr char kCache[] = "ATTR_VALUE_UNAVAILABLE_REASON_CACHE_STATUS_NOT_OK";
constexpr char kSize[] = "ATTR_VALUE_UNAVAILABLE_REASON_TRANSFORMATION_SIZE_ZERO";
constexpr char kNone[] = "ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_NOT_YET_DISCOVERED";

// The status check looks at the whole box: the drive sits below the first controller, yet the
// failure of the second refuses it. The other three checks don't react to a failed status.
const Step kSteps[] = {
    {"all healthy", [](ControllerChecks&) {}, {kOk, kOk}, {kOk, kOk}, {kOk, kOk}, {kOk, kOk}},
    {"the box's second controller fails",
     [](ControllerChecks& t) { SetText(t.second, "ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED"); },
     {kStatus, kOk},
     {kOk, kOk},
     {kOk, kOk},
     {kOk, kOk}},
    {"and is known to be absent from its slot",
     [](ControllerChecks& t) {
       // The status is still failed from the step before. The box becomes available again only
       // because a controller that is not present is left out of the judgement.
       SetText(t.second, "ATTR_NAME_CONTROLLER_STATE", "ATTR_VALUE_CONTROLLER_STATE_CONTROLLER_NOT_PRESENT");
     },
     {kOk, kOk},
     {kOk, kOk},
     {kOk, kOk},
     {kOk, kOk}},
    {"the local controller turns to HBA mode and loses its cache",
     [](ControllerChecks& t) {
       // Three attributes change at once and each must reach its own check, while the status check
       // stays available and the box drive's column does not move.
       SetText(t.local, "ATTR_NAME_HBA_MODE_ENABLED", "ATTR_VALUE_HBA_MODE_ENABLED_TRUE");
       SetText(t.local, "ATTR_NAME_CACHE_STATUS", "ATTR_VALUE_CACHE_STATUS_TEMPORARILY_DISABLED");
       // A size of zero and, in the next step, a missing size lead to the same refusal.
       SetText(t.local, "ATTR_NAME_TRANSFORMATION_CACHE_SIZE", "0");
     },
     {kOk, kOk},
     {kOk, kHba},
     {kOk, kCache},
     {kOk, kSize}},
    {"the box's first controller's transformation cache size goes",
     [](ControllerChecks& t) { t.first->RemoveAttribute("ATTR_NAME_TRANSFORMATION_CACHE_SIZE"); },
     {kOk, kOk},
     {kOk, kHba},
     {kOk, kCache},
     {kSize, kSize}},
    {"the absent controller is dropped, the first one is ill",
     [](ControllerChecks& t) {
       // With the second controller gone, the status refusal can only come from the first, so an
       // answer remembered for the old set of controllers would show up here.
       t.system->RemoveDevice(t.second);
       SetText(t.first, "ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED");
     },
     {kStatus, kOk},
     {kOk, kHba},
     {kOk, kCache},
     {kSize, kSize}},
    {"the box has no controller left",
     [](ControllerChecks& t) {
       // The drive goes with its controller; keep asking about it below the box.
       t.system->RemoveDevice(t.first);
       // Without a controller three checks answer that none is discovered. The transformation
       // check goes the other way, from refused to available, because no controller is left whose
       // size could refuse it.
       t.boxDrive = Attach(t.system, new Schema::PhysicalDrive(nullptr, 1, 0));
     },
     {kNone, kOk},
     {kNone, kHba},
     {kNone, kCache},
     {kOk, kSize}},
};

TEST_F(ControllerChecks, FollowEveryChangeWithinAReenumeration) {
  // One scope spans all the steps, so a memo made before a change is still around after it. A
  // scope for each step would hide a stale answer.
  Core::PassMemo::Scope memo;
  RunSteps(*this, kSteps, sizeof kSteps / sizeof kSteps[0], "with memos");
}

TEST_F(ControllerChecks, AnswerTheSameWithoutMemos) {
  // A scope still open here would make this run a second test of the memos, so the run stops at
  // once if there is one.
  ASSERT_EQ(Core::PassMemo::Current(), nullptr);
  RunSteps(*this, kSteps, sizeof kSteps / sizeof kSteps[0], "without memos");
}

}  // namespace ControllerChecksTest
