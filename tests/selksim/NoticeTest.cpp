// Change notices: registered through information types 0x6003 and 0x6004,
// delivered on a thread of the library when their delay has passed on the
// library's clock.

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "selksim/Control.h"
#include "tests/selksim/support/SelkBench.h"

namespace NoticeTest {

namespace {

using namespace SelkBench;
namespace Control = SelkSim::Control;

// Tests of registered change notices, run against a simulated estate. A test registers OnNotice
// with a Listener as its context, changes the estate through Control or a controller command,
// moves the library's clock where a delay must pass, and calls WaitForNotices before it looks at
// what the callback recorded. The callback runs on another thread, so the kinds are written and
// copied out under the listener's mutex. The fixture owns the listener and takes its registrations
// back before it is destroyed.
struct Listener {
  std::mutex mutex;
  std::vector<uint32_t> kinds;
  std::vector<void*> objects;
  std::thread::id thread;
  // Calls back into the library from the callback, as the engine's refresh does.
  bool callInto = false;
  uint32_t statusSeen = 0;
};

uint32_t OnNotice(uint32_t kind, void* object, void*, void* context) {
  Listener& listener = *static_cast<Listener*>(context);
  // Asked before the lock is taken, so the listener's mutex is not held while the library runs.
  uint32_t status = listener.callInto ? SelkInitStatus() : 0;
  std::lock_guard<std::mutex> lock(listener.mutex);
  listener.kinds.push_back(kind);
  listener.objects.push_back(object);
  listener.thread = std::this_thread::get_id();
  listener.statusSeen = status;
  return 0;
}

// The listener's address goes in as the context; Remove names the registration by that same
// address and the kind. The object is null because a registration belongs to no single object.
uint32_t Register(Listener& listener, uint32_t kind, uint32_t delaySeconds) {
  SelkNoticeRegistration registration{kind, delaySeconds, &OnNotice, &listener};
  uint32_t length = sizeof registration;
  return SelkSetObjectInfo(nullptr, SELK_INFO_REGISTER_NOTICE, 0, &registration, &length);
}

// Gives the library's status: 0 when a registration was taken back, an error when none matches.
uint32_t Remove(Listener& listener, uint32_t kind) {
  SelkNoticeRemoval removal{kind, 0, &listener};
  uint32_t length = sizeof removal;
  return SelkSetObjectInfo(nullptr, SELK_INFO_REMOVE_NOTICE, 0, &removal, &length);
}

// Returns a copy made under the lock, so a test compares a list that the delivering thread cannot
// change meanwhile.
std::vector<uint32_t> Kinds(Listener& listener) {
  std::lock_guard<std::mutex> lock(listener.mutex);
  return listener.kinds;
}

class NoticeTest : public testing::Test {
 protected:
  // Drives 0 and 1 form a mirrored array with one logical drive; drives 2 and 3 stay unassigned,
  // so they can fail or vanish without touching it.
  void SetUp() override {
    nlohmann::json controller = ControllerWith({Drive(), Drive(), Drive(), Drive()});
    controller["arrays"] = nlohmann::json::array({Array({0, 1}, {}, {Logical(0, "1", 2097152)})});
    Load({{"controllers", {controller}}});
  }
  // Removes both kinds whatever the test registered, so the statuses are ignored: a kind may be
  // unregistered or already removed. It also runs after a failed ASSERT, while m_listener still
  // exists.
  void TearDown() override {
    Remove(m_listener, 1);
    Remove(m_listener, 2);
  }
  Listener m_listener;
};

TEST_F(NoticeTest, AChangeIsNoticedAfterTheDelayOnTheLibrarysClock) {
  ASSERT_EQ(Register(m_listener, 1, 2), 0u);
  ASSERT_EQ(Register(m_listener, 2, 2), 0u);
  ASSERT_TRUE(Control::FailDrive(0, 1));
  // The delay is given in seconds and the clock moves in milliseconds: 2 s fall due at 2000, so
  // 1999 delivers nothing and one more step does.
  Control::AdvanceClock(1999);
  Control::WaitForNotices();
  EXPECT_TRUE(Kinds(m_listener).empty()) << "too early";
  Control::AdvanceClock(1);
  Control::WaitForNotices();
  // Both kinds are registered with the same delay, so a single 2 also shows that a failed drive
  // raises no kind 1 notice.
  EXPECT_EQ(Kinds(m_listener), (std::vector<uint32_t>{2})) << "a device change";
  EXPECT_NE(m_listener.thread, std::this_thread::get_id());
  EXPECT_EQ(m_listener.objects[0], Children(Controllers()[0], SELK_KIND_PHYSICAL_DRIVE)[1]);

  // Changes while a notice is pending make one notice, not several.
  ASSERT_TRUE(Control::FailDrive(0, 2));
  ASSERT_TRUE(Control::RemoveDrive(0, 3));
  Control::AdvanceClock(5000);
  Control::WaitForNotices();
  EXPECT_EQ(Kinds(m_listener), (std::vector<uint32_t>{2, 2}));
}

TEST_F(NoticeTest, AConfigurationWriteIsAKindOneNotice) {
  m_listener.callInto = true;
  // With a delay of 0 the notice is due at once, so the test waits without moving the clock.
  ASSERT_EQ(Register(m_listener, 1, 0), 0u);
  SELK_HANDLE controller = Controllers()[0];
  // The configuration is read with 0x50, changed in one field and written back with 0x51, so the
  // rest of the block is what the library itself reported.
  Reply config = Bmic(controller, 0x50, 0, 0, 512);
  SetField(config.data, "LOGICAL_DRIVE_CONFIG", "wAssignedDrives", 0);
  ASSERT_TRUE(BmicOut(controller, 0x51, 0, 0, config.data).Good());
  Control::WaitForNotices();
  EXPECT_EQ(Kinds(m_listener), (std::vector<uint32_t>{1}));
  EXPECT_EQ(m_listener.statusSeen, 0u) << "the callback may call the library";
}

// A rebuild onto a spare that ends is a device change of its logical drive,
// told once however often the clock moves on afterwards.
TEST_F(NoticeTest, AFinishedRebuildIsADeviceChangeOnce) {
  nlohmann::json controller = ControllerWith({Drive(), Drive(), Drive(), Drive()});
  controller["arrays"] = nlohmann::json::array({Array({0, 1}, {2}, {Logical(0, "1", 2097152)})});
  // Replaces the estate from SetUp with one where drive 2 is a spare, so failing drive 0 starts a
  // rebuild.
  Load({{"controllers", {controller}}});
  ASSERT_EQ(Register(m_listener, 2, 0), 0u);
  ASSERT_TRUE(Control::FailDrive(0, 0));
  Control::WaitForNotices();
  ASSERT_EQ(Kinds(m_listener).size(), 1u) << "the failed drive";
  Control::AdvanceClock(1000);
  Control::WaitForNotices();
  EXPECT_EQ(Kinds(m_listener).size(), 1u) << "half of the drive is rebuilt";
  Control::AdvanceClock(1000);
  Control::WaitForNotices();
  ASSERT_EQ(Kinds(m_listener), (std::vector<uint32_t>{2, 2}));
  // The first notice came from the failed drive; the second names the logical drive whose rebuild
  // ended.
  EXPECT_EQ(m_listener.objects[1], Children(Controllers()[0], SELK_KIND_LOCAL_LOGICAL_DRIVE)[0]);
  Control::AdvanceClock(60000);
  Control::WaitForNotices();
  EXPECT_EQ(Kinds(m_listener).size(), 2u);
}

TEST_F(NoticeTest, ARemovedRegistrationHearsNothingMore) {
  ASSERT_EQ(Register(m_listener, 2, 0), 0u);
  ASSERT_EQ(Remove(m_listener, 2), 0u);
  EXPECT_EQ(Remove(m_listener, 2), SELK_STATUS_INVALID_PARAMETER) << "already removed";
  ASSERT_TRUE(Control::FailDrive(0, 0));
  Control::AdvanceClock(10);
  Control::WaitForNotices();
  EXPECT_TRUE(Kinds(m_listener).empty());
}

TEST_F(NoticeTest, MalformedRegistrationsAreRefused) {
  // A well-formed registration, spoiled in one respect per call: its length, the object it is sent
  // to, a null callback and a kind other than 1 or 2.
  SelkNoticeRegistration registration{1, 0, &OnNotice, &m_listener};
  uint32_t length = 16;
  EXPECT_EQ(SelkSetObjectInfo(nullptr, SELK_INFO_REGISTER_NOTICE, 0, &registration, &length),
            SELK_STATUS_BAD_LENGTH);
  length = sizeof registration;
  EXPECT_EQ(SelkSetObjectInfo(Controllers()[0], SELK_INFO_REGISTER_NOTICE, 0, &registration, &length),
            SELK_STATUS_INVALID_PARAMETER);
  registration.callback = nullptr;
  EXPECT_EQ(SelkSetObjectInfo(nullptr, SELK_INFO_REGISTER_NOTICE, 0, &registration, &length),
            SELK_STATUS_INVALID_PARAMETER);
  // Assigning the whole record also restores the callback, leaving the kind as the one thing
  // wrong.
  registration = {3, 0, &OnNotice, &m_listener};
  EXPECT_EQ(SelkSetObjectInfo(nullptr, SELK_INFO_REGISTER_NOTICE, 0, &registration, &length),
            SELK_STATUS_INVALID_PARAMETER);
}

}  // namespace

}  // namespace NoticeTest
