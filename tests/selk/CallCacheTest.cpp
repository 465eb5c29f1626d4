// The call cache's wrappers over the simulated library: what reaches the
// library, what is kept and when it is cleared.

#include "selk/CacheSwitches.h"
#include "selk/CallCache.h"
#include "tests/selk/support/SelkAccessFixture.h"

namespace SelkAccessTest {
namespace {

using SelkSim::Control::CallKind;

class CallCacheTest : public Fixture {
 protected:
  // Class 11 of a drive.
  static uint32_t ReadNumber(SELK_HANDLE handle, uint32_t length = 4) {
    uint32_t value[2] = {};
    return CacheGetObjectInfo(handle, SELK_INFO_NUMBER, 0, value, &length);
  }
  // Class 8 of a controller.
  static uint32_t ReadController(SELK_HANDLE handle, uint32_t length = 12) {
    uint32_t value[4] = {};
    return CacheGetObjectInfo(handle, SELK_INFO_CONTROLLER, 0, value, &length);
  }
  static size_t InfoReads() { return Calls(CallKind::GetInfo).size(); }
};

TEST_F(CallCacheTest, RecordReadAgainIsAnsweredFromMemoryUntilCleared) {
  CacheOn();
  const SELK_HANDLE controller = Controllers().at(0);
  _SELK_HOST_DEVICE_INFO first{};
  uint32_t length = sizeof(first);
  ASSERT_EQ(0u, CacheGetObjectInfo(controller, SELK_INFO_HOST_DEVICE, 0, &first, &length));
  SelkSim::Control::ClearCallLog();

  _SELK_HOST_DEVICE_INFO again{};
  length = sizeof(again);
  ASSERT_EQ(0u, CacheGetObjectInfo(controller, SELK_INFO_HOST_DEVICE, 0, &again, &length));
  EXPECT_EQ(0u, InfoReads());
  EXPECT_EQ(0, memcmp(&first, &again, sizeof(first)));

  // Clearing the handle's contents sends the next read to the library.
  DeviceCacheSwitches clear{controller, 0, 0, 3};
  ASSERT_EQ(0u, SetDeviceCacheSwitches(&clear));
  ASSERT_EQ(0u, CacheGetObjectInfo(controller, SELK_INFO_HOST_DEVICE, 0, &again, &length));
  EXPECT_EQ(1u, InfoReads());
}

TEST_F(CallCacheTest, ReadOfAnotherLengthGoesToTheLibraryAndAFailureKeepsNothing) {
  CacheOn();
  const SELK_HANDLE controller = Controllers().at(0);
  // A wrong length fails in the library and stores nothing.
  EXPECT_NE(0u, ReadController(controller, 16));
  ASSERT_EQ(0u, ReadController(controller));
  SelkSim::Control::ClearCallLog();
  EXPECT_EQ(0u, ReadController(controller));
  EXPECT_NE(0u, ReadController(controller, 16));
  EXPECT_EQ(1u, InfoReads());
}

TEST_F(CallCacheTest, WithoutStateOrWithTheModuleOffEveryReadReachesTheLibrary) {
  // Enumerated while the module was off: no state even after it is on.
  const std::vector<SELK_HANDLE> controllers = Controllers();
  CacheOn();
  ReadController(controllers.at(0));
  ReadController(controllers.at(0));
  EXPECT_EQ(2u, InfoReads());

  CacheOff();
  SelkSim::Control::ClearCallLog();
  ReadController(controllers.at(0));
  ReadController(controllers.at(0));
  EXPECT_EQ(2u, InfoReads());
}

TEST_F(CallCacheTest, RefreshBitReachesTheLibraryOncePerClear) {
  CacheOn();
  const SELK_HANDLE controller = Controllers().at(0);  // the first refreshing open
  SELK_HANDLE root = nullptr;
  ASSERT_EQ(0u, CacheOpenObject(nullptr, SELK_REFRESH_BIT | SELK_ROOT_HOST_CONTROLLERS, &root, 0, nullptr));
  SelkCloseObject(root);
  DeviceCacheSwitches clear{controller, 0, 0, 3};
  ASSERT_EQ(0u, SetDeviceCacheSwitches(&clear));
  ASSERT_EQ(0u, CacheOpenObject(nullptr, SELK_REFRESH_BIT | SELK_ROOT_HOST_CONTROLLERS, &root, 0, nullptr));
  SelkCloseObject(root);

  const auto opens = Calls(CallKind::Open);
  ASSERT_EQ(3u, opens.size());
  EXPECT_EQ(0x4002u, opens[0].code);
  EXPECT_EQ(0x0002u, opens[1].code);
  EXPECT_EQ(0x4002u, opens[2].code);
}

TEST_F(CallCacheTest, FirstChildUnderTheControllerRootSwitchesBusRescansOffUntilTheModuleGoesOff) {
  CacheOn();
  Controllers();
  Controllers();
  auto options = Calls(CallKind::Option);
  ASSERT_EQ(1u, options.size());
  EXPECT_EQ(1u, options[0].index);  // a set
  EXPECT_EQ(0u, options[0].data.at(0));
  uint32_t allowed = 1;
  ASSERT_EQ(0u, SelkOption(SELK_OPTION_BUS_RESCAN, &allowed, 0));
  EXPECT_EQ(0u, allowed);

  CacheOff();
  ASSERT_EQ(0u, SelkOption(SELK_OPTION_BUS_RESCAN, &allowed, 0));
  EXPECT_EQ(1u, allowed);
}

TEST_F(CallCacheTest, InheritingChildFollowsItsParentAndStartsOffUnderAParentThatIsOff) {
  CacheOn();
  const SELK_HANDLE controller = Controllers().at(0);
  DeviceCacheSwitches off{controller, 1, 0, 0};
  ASSERT_EQ(0u, SetDeviceCacheSwitches(&off));
  const SELK_HANDLE drive = Children(controller, SELK_KIND_PHYSICAL_DRIVE).at(0);
  DeviceCacheSwitches query{drive, 0, 0, 0};
  ASSERT_EQ(0u, SetDeviceCacheSwitches(&query));
  EXPECT_EQ(1, query.deviceCache);
  EXPECT_EQ(2, query.inherited);

  DeviceCacheSwitches on{controller, 2, 0, 0};
  ASSERT_EQ(0u, SetDeviceCacheSwitches(&on));
  query = {drive, 0, 0, 0};
  SetDeviceCacheSwitches(&query);
  EXPECT_EQ(2, query.deviceCache);
  EXPECT_EQ(1, on.inherited);  // an explicit set makes the setting the handle's own
}

TEST_F(CallCacheTest, WalkFromIndexZeroRebuildsTheListAndAFailedRestartKeepsIt) {
  CacheOn();
  const SELK_HANDLE controller = Controllers().at(0);
  const std::vector<SELK_HANDLE> drives = Children(controller, SELK_KIND_PHYSICAL_DRIVE);
  ASSERT_EQ(5u, drives.size());
  // The child lists decide which children a recursive clear reaches: read a
  // record of the last drive, restart the walk failing at index 0, clear.
  ReadNumber(drives.back());
  SelkSim::Control::FailEnum(controller, SELK_KIND_PHYSICAL_DRIVE, 0, SELK_STATUS_NO_MORE_OBJECTS);
  EXPECT_TRUE(Children(controller, SELK_KIND_PHYSICAL_DRIVE).empty());
  DeviceCacheSwitches clear{controller, 0, 0, 4};
  ASSERT_EQ(0u, SetDeviceCacheSwitches(&clear));
  SelkSim::Control::ClearCallLog();
  ReadNumber(drives.back());
  EXPECT_EQ(1u, InfoReads()) << "the old list still reaches the drive";
}

TEST_F(CallCacheTest, SwitchingTheModuleOnAgainKeepsRecordsAndOffThenOnDropsThem) {
  CacheOn();
  const SELK_HANDLE controller = Controllers().at(0);
  ReadController(controller);
  CacheOn();
  SelkSim::Control::ClearCallLog();
  ReadController(controller);
  EXPECT_EQ(0u, InfoReads());

  CacheOff();
  CacheOn();
  DeviceCacheSwitches query{controller, 0, 0, 0};
  EXPECT_EQ(0x80000008u, SetDeviceCacheSwitches(&query));
}

// Handles keep their records across a drop, emptied: a handle enumerated
// again starts as a new one, and its place under its parent is learnt anew.
TEST_F(CallCacheTest, AHandleEnumeratedAgainAfterADropStartsAfresh) {
  CacheOn();
  const SELK_HANDLE controller = Controllers().at(0);
  const SELK_HANDLE drive = Children(controller, SELK_KIND_PHYSICAL_DRIVE).at(0);
  ReadNumber(drive);
  DeviceCacheSwitches own{drive, 1, 0, 0};
  ASSERT_EQ(0u, SetDeviceCacheSwitches(&own));  // off, and no longer inherited

  CacheOff();
  CacheOn(false, false);
  DeviceCacheSwitches query{drive, 0, 0, 0};
  EXPECT_EQ(0x80000008u, SetDeviceCacheSwitches(&query)) << "no state before it is enumerated again";
  ASSERT_EQ(controller, Controllers().at(0));
  ASSERT_EQ(drive, Children(controller, SELK_KIND_PHYSICAL_DRIVE).at(0));
  query = {drive, 0, 0, 0};
  ASSERT_EQ(0u, SetDeviceCacheSwitches(&query));
  EXPECT_EQ(1, query.deviceCache) << "follows its parent, whose cache is off by default now";
  EXPECT_EQ(2, query.inherited);
  EXPECT_EQ(1, query.contents);

  // The drive follows the controller again: switched on and read, a
  // recursive clear of the controller reaches it.
  DeviceCacheSwitches on{controller, 2, 0, 0};
  ASSERT_EQ(0u, SetDeviceCacheSwitches(&on));
  ReadNumber(drive);
  SelkSim::Control::ClearCallLog();
  ReadNumber(drive);
  EXPECT_EQ(0u, InfoReads());
  DeviceCacheSwitches clear{controller, 0, 0, 4};
  ASSERT_EQ(0u, SetDeviceCacheSwitches(&clear));
  ReadNumber(drive);
  EXPECT_EQ(1u, InfoReads());
}

TEST_F(CallCacheTest, SetObjectInfoPassesStraightThroughAndLeavesCachedRecords) {
  CacheOn();
  const SELK_HANDLE controller = Controllers().at(0);
  ReadController(controller);
  uint8_t rescan[10] = {};
  uint32_t length = sizeof(rescan);
  EXPECT_EQ(0, CacheSetObjectInfo(controller, SELK_INFO_BUS_RESCAN, 0, rescan, &length));
  EXPECT_EQ(1u, Calls(CallKind::SetInfo).size());
  SelkSim::Control::ClearCallLog();
  ReadController(controller);
  EXPECT_EQ(0u, InfoReads());
}

TEST_F(CallCacheTest, ModuleSwitchesQueryAndRefuseSwitchesWhileTheModuleIsOff) {
  CacheModuleSwitches request{1, 2, 2, 2};
  ASSERT_EQ(0u, SetCacheModuleSwitches(&request));
  CacheModuleSwitches query{0, 0, 0, 0};
  ASSERT_EQ(0u, SetCacheModuleSwitches(&query));
  EXPECT_EQ(1, query.cacheModule);
  EXPECT_EQ(1, query.virtualState);
  EXPECT_EQ(1, query.deviceCacheDefault);
  EXPECT_EQ(1, query.inheritFromParent);
  EXPECT_EQ(0x80000005u, SetCacheModuleSwitches(nullptr));
  EXPECT_EQ(0x80000005u, SetDeviceCacheSwitches(nullptr));
}

}  // namespace
}  // namespace SelkAccessTest
