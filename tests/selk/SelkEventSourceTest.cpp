// The device-information library event source, against a library double
// whose information write records the calls.

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "core/Device.h"
#include "core/EventSource.h"
#include "platform/Clock.h"
#include "selk/EventSourceSelk.h"
#include "tables/Selk.h"
#include "tests/core/support/EventRecorder.h"
#include "tests/core/support/TestTree.h"
#include "tests/selk/support/LibraryDouble.h"

using Core::Attribute;
using Core::AttributeMap;
using namespace TestTree;

namespace {

// Drives the event source against a library double and checks when its thread makes a pass over
// the device tree. Subscribing leads to two notice registrations, which the double records; the
// test takes callback and context from a recorded call and calls back as the library would. That
// wakes a pass, whose READ_ROOT body counts it and notes the clock's sleep count. Test and source
// thread share the recorded calls under one lock and the pass counters under another, so a test
// waits for a call count or a further sleep before it looks.
struct Call {
  SELK_HANDLE handle;
  uint32_t infoType;
  uint32_t value;
  uint32_t length;
  uint32_t kind;
  uint32_t delaySeconds;          // registrations only
  SELK_NOTICE_CALLBACK callback;  // registrations only
  void* context;
};

struct RecordedCalls {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<Call> calls;
};

// Created on first use and never deleted, so it stays valid for a thread that still calls the
// library while the program ends.
RecordedCalls& Recorded() {
  static RecordedCalls* const library = new RecordedCalls();
  return *library;
}

// Returns a copy made under the lock, so a test can look through it while the source's thread adds
// more.
std::vector<Call> Calls() {
  std::lock_guard<std::mutex> hold(Recorded().lock);
  return Recorded().calls;
}

// Counts from the last clear, and returns at once if the calls came before the wait began. There
// is no time limit.
void WaitForCalls(size_t count) {
  std::unique_lock<std::mutex> hold(Recorded().lock);
  Recorded().changed.wait(hold, [&] { return Recorded().calls.size() >= count; });
}

// The library reduced to recording its information writes.
class RecordingLibrary : public SelkTest::LibraryDouble {
 public:
  uint32_t SetObjectInfo(SELK_HANDLE handle, uint32_t infoClass, uint32_t reserved, void* block,
                         uint32_t* length) override;
};

uint32_t RecordingLibrary::SetObjectInfo(SELK_HANDLE handle, uint32_t infoClass, uint32_t reserved,
                                         void* block, uint32_t* length) {
  // Reads *length, so the caller must pass a valid pointer. Writes of other classes are recorded
  // too, with kind and delay 0.
  Call call{handle, infoClass, reserved, *length, 0, 0, nullptr, nullptr};
  if (infoClass == SELK_INFO_REGISTER_NOTICE) {
    SelkNoticeRegistration registration;
    // Copied out because the block comes untyped and belongs to the caller; the record must not
    // point into it.
    std::memcpy(&registration, block, sizeof(registration));
    call.kind = registration.kind;
    call.delaySeconds = registration.delaySeconds;
    call.callback = registration.callback;
    call.context = registration.context;
  } else if (infoClass == SELK_INFO_REMOVE_NOTICE) {
    SelkNoticeRemoval removal;
    std::memcpy(&removal, block, sizeof(removal));
    call.kind = removal.kind;
    call.context = removal.context;
  }
  std::lock_guard<std::mutex> hold(Recorded().lock);
  Recorded().calls.push_back(call);
  Recorded().changed.notify_all();
  return SELK_STATUS_SUCCESS;
}

typedef Common::shared_ptr<Core::EventSubscriber> SubscriberPtr;

class SelkSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Script::Reset();
    {
      // The record is shared by all tests in the program, so calls of an earlier one have to go.
      std::lock_guard<std::mutex> hold(Recorded().lock);
      Recorded().calls.clear();
    }
    readRoot->SetBody([this](Core::Device&, FakeOperation&) {
      std::lock_guard<std::mutex> hold(m_lock);
      ++passes;
      // Lets WaitUntilIdleAfterPass tell sleeps made before this pass from the one that follows
      // it.
      sleepsAtLastPass = clock.Sleeps();
      for (int i = 0; i < noticesDuringNextPass; ++i) {
        // Calls back on the source's own thread in the middle of the pass, with m_lock held. The
        // test must have set context before it asks for such notices.
        SelkEventCallback(1, nullptr, nullptr, context);
      }
      // Only one pass raises notices; otherwise each pass would raise them again.
      noticesDuringNextPass = 0;
      return Core::OperationReturn();
    });
    Root::Add(readRoot);
    Root::Add(MakeOperation("DISCOVER_NODES", Core::DeviceOperation::TYPE_DISCOVER));
    Node::Add(MakeOperation("READ_NODE", Core::DeviceOperation::TYPE_READ));
    ChildSpec node;
    node.key = "N1";
    // Script and tree start with the same child, so a status changed later is the only difference
    // for a pass to report.
    Script::SetChildren("MR:0", {node});
    root = Root::Make();
    root->AddDevice(MakeChild(node));
    // Drops the events recorded so far, so a test counts only its own.
    EventRecorder::TakeAll();
  }

  void TearDown() override {
    static_cast<Root*>(root.Get())->ReleaseSelf();
    Script::Reset();
  }

  // Takes the delay as text, which lets a test pass something that is not a number.
  AttributeMap Delay(const char* milliseconds) {
    AttributeMap parameters;
    parameters.Insert(Attribute(EventSourceSelk::ATTR_NAME_DELAY_TOLERANCE, milliseconds));
    return parameters;
  }

  int Passes() {
    std::lock_guard<std::mutex> hold(m_lock);
    return passes;
  }

  // Waits until the thread sleeps again after its last pass: it is then
  // back in its wait, with the signal of that pass cleared.
  void WaitUntilIdleAfterPass(int pass) {
    uint64_t sleepsAtPass = 0;
    for (;;) {
      {
        std::lock_guard<std::mutex> hold(m_lock);
        if (passes >= pass) {
          // Taken under the same lock as the pass count, so both belong to the same pass.
          sleepsAtPass = sleepsAtLastPass;
          break;
        }
      }
      // Waits for one more sleep before looking again, with m_lock released so that the pass can
      // take it.
      clock.WaitForSleepsAbove(clock.Sleeps());
    }
    // If the pass began at 5 sleeps, this returns once the count is 6 or more.
    clock.WaitForSleepsAbove(sleepsAtPass);
  }

  RecordingLibrary library;
  CountingClock clock;
  // Must come after clock: members are destroyed in reverse order, so the clock is uninstalled
  // before it goes away.
  Platform::ScopedClock installed{clock};
  FakeHandle readRoot = MakeOperation("READ_ROOT", Core::DeviceOperation::TYPE_READ);
  DevicePtr root;
  std::mutex m_lock;
  int passes = 0;
  uint64_t sleepsAtLastPass = 0;
  int noticesDuringNextPass = 0;
  void* context = nullptr;
};

}  // namespace

TEST_F(SelkSourceTest, NoticesStartPassesAndRegistrationsFollowTheThread) {
  EventSourceSelk source;
  EventRecorder* recorder = new EventRecorder("r");
  SubscriberPtr held(recorder);
  AttributeMap parameters = Delay("2500");
  source.Subscribe(parameters, root, held, Common::shared_ptr<Core::EventContext>());

  // Both notice kinds are registered, with the delay in whole seconds.
  WaitForCalls(2);
  std::vector<Call> calls = Calls();
  ASSERT_EQ(calls.size(), 2u);
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(calls[i].handle, nullptr);
    EXPECT_EQ(calls[i].infoType, 0x6003u);
    EXPECT_EQ(calls[i].value, 0u);
    EXPECT_EQ(calls[i].length, 24u);
    EXPECT_EQ(calls[i].kind, i + 1);
    // 2500 ms / 1000 = 2; the remaining 500 ms are dropped, not rounded.
    EXPECT_EQ(calls[i].delaySeconds, 2u);
    EXPECT_EQ(calls[i].callback, &SelkEventCallback);
    EXPECT_NE(calls[i].context, nullptr);
    EXPECT_EQ(calls[i].context, calls[0].context);
  }
  {
    std::lock_guard<std::mutex> hold(m_lock);
    // Set before the first notice and under m_lock, because the pass body reads it on the other
    // thread.
    context = calls[0].context;
  }

  // A later subscriber lowers the interval but registers nothing new.
  EventRecorder* other = new EventRecorder("other");
  SubscriberPtr otherHeld(other);
  AttributeMap lower = Delay("1000");
  source.Subscribe(lower, root, otherHeld, Common::shared_ptr<Core::EventContext>());
  EXPECT_EQ(source.Interval(), 1000u);
  // One subscriber remains, so the thread and its registrations stay. The count of 4 calls at the
  // end confirms that the second subscriber neither registered nor removed anything.
  source.Unsubscribe(root, otherHeld);

  // Without a notice the thread only waits.
  clock.WaitForSleepsAbove(clock.Sleeps());
  // The thread has gone to sleep once more by now, so 0 is not just the result of looking too
  // early.
  EXPECT_EQ(Passes(), 0);

  // A notice starts one pass; three more notices during that pass start none.
  Script::SetAttribute("MR:0,N1", "ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED");
  {
    std::lock_guard<std::mutex> hold(m_lock);
    noticesDuringNextPass = 3;
  }
  // Goes through the recorded pointer and context, as the library would, not through the
  // function's name.
  calls[0].callback(1, nullptr, nullptr, calls[0].context);
  recorder->WaitForEvents(1);
  WaitUntilIdleAfterPass(1);
  // The three notices raised during the pass are swallowed by it: the thread sleeps again and the
  // count is still 1.
  EXPECT_EQ(Passes(), 1);
  std::vector<std::string> events = EventRecorder::TakeAll();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_NE(events[0].find("ATTR_NAME_NEW_VALUE=ATTR_VALUE_STATUS_FAILED"), std::string::npos);

  // One notice after the pass: exactly one more pass.
  calls[1].callback(2, nullptr, nullptr, calls[1].context);
  WaitUntilIdleAfterPass(2);
  EXPECT_EQ(Passes(), 2);

  // Stopping removes both notices before the thread ends.
  source.Unsubscribe(root, held);
  // Read without waiting: both removals must be on record when Unsubscribe returns.
  calls = Calls();
  // Two registrations and two removals, so the removals start at index 2.
  ASSERT_EQ(calls.size(), 4u);
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(calls[2 + i].infoType, 0x6004u);
    EXPECT_EQ(calls[2 + i].length, 16u);
    EXPECT_EQ(calls[2 + i].kind, i + 1);
    EXPECT_EQ(calls[2 + i].context, calls[0].context);
  }
  // Waking the thread to stop it must not start another pass.
  EXPECT_EQ(Passes(), 2);
}

TEST_F(SelkSourceTest, DelaysBelowASecondAreHandedOverAsZero) {
  // "999" gives 0 by whole-second division, 999 / 1000 = 0; "abc" is no number and ends up as 0 as
  // well.
  for (const char* delay : {"999", "abc"}) {
    {
      std::lock_guard<std::mutex> hold(Recorded().lock);
      Recorded().calls.clear();
    }
    EventSourceSelk source;
    EXPECT_TRUE(source.Accepts(root));
    SubscriberPtr held(new EventRecorder("r"));
    AttributeMap parameters = Delay(delay);
    source.Subscribe(parameters, root, held, Common::shared_ptr<Core::EventContext>());
    WaitForCalls(2);
    source.Unsubscribe(root, held);
    std::vector<Call> calls = Calls();
    // The wait for both registrations before Unsubscribe makes this 2 + 2, however quickly the
    // thread started.
    ASSERT_EQ(calls.size(), 4u) << delay;
    EXPECT_EQ(calls[0].delaySeconds, 0u) << delay;
    EXPECT_EQ(Passes(), 0) << delay;
  }
}
