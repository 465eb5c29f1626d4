// Sessions and a storage system's own lock through the exports: the lock of
// a session that no longer uses it lapses as the box's does, an active
// session keeps the box's lock alive, an ended session gives it back, the
// lock of a silent page goes to the next session that asks, a lock another
// session of this engine holds is told as that ("CL"), and a lock another
// host holds is told as such ("EL") until it lapses.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/DeviceFinder.h"
#include "core/EngineLock.h"
#include "core/ReenumeratePredicates.h"
#include "discovery/DeviceTree.h"
#include "platform/Clock.h"
#include "selksim/Control.h"
#include "tests/support/TempDir.h"
#include "tests/web/support/WebHost.h"
#include "web/SessionArbitration.h"

using WebTest::SessionKeyOf;
using WebTest::StatusOf;
namespace Control = SelkSim::Control;

namespace {

constexpr char kEstate[] = R"({
  "controllers": [{"model": "PENRITH", "serialNumber": "LOCAL-1", "physicalDrives": [{}, {}]}],
  "storageSystems": [{
    "productId": "TALLIS SAS 6000 ", "chassisSerialNumber": "CHASSIS-7",
    "physicalDrives": [{"blocks": 100000000, "bay": 1}, {"blocks": 100000000, "bay": 2}],
    "arrays": [{"drives": [0, 1], "logicalDrives": [{"raid": "1", "blocks": 20000000}]}],
    "controllers": [{"serialNumber": "SS-A", "paths": [{"host": "controller:0", "port": 0}]}]
  }]})";

class SessionStorageLockTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Platform::SetClock(&clock);
    runtime = new ZavoTest::ScopedRuntimeDir();
    std::string error;
    ASSERT_TRUE(Control::LoadScenarioText(kEstate, &error)) << error;
    host = new WebTest::WebHost();
    Core::EngineLock lock;
    Core::DeviceFinder finder(GetDeviceTreeRoot());
    finder.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_STORAGE_SYSTEM"));
    const Common::shared_ptr<Core::Device> system = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
    ASSERT_NE(system.Get(), nullptr);
    TopLevelReenumeratePredicate predicate(system);
    ReenumerateDevice(system, false, predicate);
    box = system->GetUniqueId().CStr();
  }
  static void TearDownTestSuite() {
    delete host;
    delete runtime;
    Platform::SetClock(nullptr);
  }

  static std::string NewSession() {
    return SessionKeyOf(host->Request("device.js", "GUI_NAME_DEPTH=0").body);
  }

  // A tree request that works on the box, with the lock options given.
  static std::string WorkOnBox(const std::string& key, const std::string& options = "") {
    return StatusOf(host->Request("device.js", "ZAVO_USER_SESSION_KEY=" + key +
                                                   "&GUI_NAME_WORKING_DEVICE_ID=" + box +
                                                   "&GUI_NAME_DEPTH=0" + options)
                        .body);
  }

  // What an open page sends while the user does nothing.
  static void KeepAlive(const std::string& key) {
    host->Request("persist.js", "ZAVO_USER_SESSION_KEY=" + key + "&OP=Read");
  }

  static std::string BoxHolder() {
    return nlohmann::json::parse(Control::ModelJson())["storageSystems"][0]["lock"].get<std::string>();
  }

  // The engine's clock and the box's move together.
  static void Pass(int64_t milliseconds) {
    clock.Advance(milliseconds);
    Control::AdvanceClock(milliseconds);
  }

  static inline Platform::VirtualClock clock;
  static inline ZavoTest::ScopedRuntimeDir* runtime;
  static inline WebTest::WebHost* host;
  static inline std::string box;
};

TEST_F(SessionStorageLockTest, ALockNobodyUsesLapsesAndOneInUseIsKeptAliveOnTheBox) {
  ASSERT_FALSE(box.empty());
  const std::string a = NewSession();
  const std::string b = NewSession();
  ASSERT_EQ(WorkOnBox(a), "OK");
  EXPECT_EQ(BoxHolder(), "thisHost");
  // Another session of this engine holds it, not another host; an override
  // does not take a storage system.
  EXPECT_EQ(WorkOnBox(b), "CL");
  EXPECT_EQ(WorkOnBox(b, "&GUI_VALUE_OVERRIDE_CONTROLLER_LOCK=1"), "CL");

  // A's page stays open but A stops using the box: Retry helps once the
  // lease is over, not before. The page's keep-alive does not renew it.
  for (int64_t passed = 60 * 1000; passed < ZAVOWEBCORE::kStorageLockLeaseMs; passed += 60 * 1000) {
    Pass(60 * 1000);
    KeepAlive(a);
  }
  Pass(60 * 1000 - 1);
  EXPECT_EQ(WorkOnBox(b, "&GUI_VALUE_RETRY_CONTROLLER_LOCK=1"), "CL");
  Pass(1);
  EXPECT_EQ(WorkOnBox(b, "&GUI_VALUE_RETRY_CONTROLLER_LOCK=1"), "OK");
  EXPECT_EQ(WorkOnBox(a), "CL");

  // B keeps working on it for longer than the box's lease: the box's lock
  // is renewed and stays this host's.
  for (int i = 0; i < 6; ++i) {
    Pass(10 * 60 * 1000);
    EXPECT_EQ(WorkOnBox(b), "OK") << i;
  }
  EXPECT_EQ(BoxHolder(), "thisHost");

  // B's page closes: the box's lock is given back after the grace.
  host->Request("sessionexit.js", "ZAVO_USER_SESSION_KEY=" + b);
  Pass(ZAVOWEBCORE::kSessionExitGraceMs);
  NewSession();
  EXPECT_EQ(BoxHolder(), "none");
}

// A page whose browser ended without a leave: its box goes to the next
// session that asks once the page has been silent for the limit, well
// before the lease, and the box's own lock stays this host's.
TEST_F(SessionStorageLockTest, TheBoxOfASilentPageGoesToTheNextSessionThatAsks) {
  const std::string a = NewSession();
  const std::string b = NewSession();
  ASSERT_EQ(WorkOnBox(a, "&GUI_VALUE_RETRY_CONTROLLER_LOCK=1"), "OK");
  Pass(ZAVOWEBCORE::kPageSilenceMs - 1);
  EXPECT_EQ(WorkOnBox(b, "&GUI_VALUE_RETRY_CONTROLLER_LOCK=1"), "CL");
  Pass(1);
  EXPECT_EQ(WorkOnBox(b, "&GUI_VALUE_RETRY_CONTROLLER_LOCK=1"), "OK");
  EXPECT_EQ(BoxHolder(), "thisHost");
  EXPECT_EQ(WorkOnBox(a), "CL");
  // B's page closes in turn: the box is given back.
  host->Request("sessionexit.js", "ZAVO_USER_SESSION_KEY=" + b);
  Pass(ZAVOWEBCORE::kSessionExitGraceMs);
  NewSession();
  EXPECT_EQ(BoxHolder(), "none");
  EXPECT_EQ(ZAVOWEBCORE::CountSessionState().heldLocks, 0u);
}

TEST_F(SessionStorageLockTest, ALockAnotherHostHoldsIsToldAsSuchUntilItLapses) {
  const std::string a = NewSession();
  ASSERT_EQ(BoxHolder(), "none");
  ASSERT_TRUE(Control::OtherHostLock(0, true));
  EXPECT_EQ(WorkOnBox(a), "EL");
  EXPECT_EQ(WorkOnBox(a, "&GUI_VALUE_RETRY_CONTROLLER_LOCK=1"), "EL");
  Pass(Control::kManagementLockLeaseMs);
  EXPECT_EQ(WorkOnBox(a, "&GUI_VALUE_RETRY_CONTROLLER_LOCK=1"), "OK");
  EXPECT_EQ(BoxHolder(), "thisHost");

  // Another host takes it once this host's lapsed while A did other things:
  // A's next use finds it lost.
  host->Request("device.js", "ZAVO_USER_SESSION_KEY=" + a + "&GUI_NAME_DEPTH=0");
  Pass(Control::kManagementLockLeaseMs);
  ASSERT_TRUE(Control::OtherHostLock(0, true));
  host->Request("device.js", "ZAVO_USER_SESSION_KEY=" + a + "&GUI_NAME_DEPTH=0");
  EXPECT_EQ(WorkOnBox(a), "EL");
  EXPECT_EQ(ZAVOWEBCORE::CountSessionState().heldLocks, 0u);
}

}  // namespace
