// The storage system's path order, its identity refresh from the library's
// view of the boxes, and its rescan of the controllers below it.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "schema/StorageSystem.h"
#include "schema/StorageSystemMap.h"
#include "tests/schema/support/SchemaTree.h"
#include "tests/support/OperationResults.h"

using ZavoTest::Succeeded;

namespace {

using namespace SchemaTest;

// Turns a plain number into a handle that is easy to compare. There is no object behind it, so it
// must not be dereferenced.
void* Handle(uintptr_t value) { return reinterpret_cast<void*>(value); }

StorageSystemPath MakePath(bool active, uint8_t slot, uint8_t target, uintptr_t host, uintptr_t remote) {
  StorageSystemPath path;
  path.active = active;
  path.slot = slot;
  path.target = target;
  path.hostHandle = Handle(host);
  path.remoteHandle = Handle(remote);
  return path;
}

// Reads the list front to back, so comparing the result checks the order of the paths as well as
// which ones are present.
std::vector<uintptr_t> RemoteHandles(Schema::StorageSystem& system) {
  std::vector<uintptr_t> handles;
  for (Common::list<StorageSystemPath>::iterator it = system.GetPaths().Begin();
       it != system.GetPaths().End(); ++it) {
    handles.push_back(reinterpret_cast<uintptr_t>(it->remoteHandle));
  }
  return handles;
}

TEST(StorageSystemPaths, ActiveFirstThenSlotTargetAndHostHandle) {
  struct Case {
    const char* name;
    std::vector<StorageSystemPath> paths;
    std::vector<uintptr_t> order;  // remote handles after sorting
  };
  // In the first row 30 and 10 are active and go by slot, 0 before 1; 20 comes last although its
  // slot is 0, because it is passive. The later rows tie on the earlier keys: target 3 goes before
  // 255, then host handle 2 before 9.
  const Case cases[] = {
      {"active before passive, then the lower slot",
       {MakePath(true, 1, 255, 1, 10), MakePath(false, 0, 255, 1, 20), MakePath(true, 0, 255, 1, 30)},
       {30, 10, 20}},
      {"the lower target, 255 last", {MakePath(true, 0, 255, 1, 10), MakePath(true, 0, 3, 1, 20)}, {20, 10}},
      {"only the host handles differ", {MakePath(true, 0, 5, 9, 10), MakePath(true, 0, 5, 2, 20)}, {20, 10}},
  };
  for (const Case& entry : cases) {
    SCOPED_TRACE(entry.name);
    // The constructor takes the first path and AddPath the rest, so a case needs at least one
    // path.
    Schema::StorageSystem system(entry.paths[0], 32, 128, "S", "P", "B");
    for (size_t i = 1; i < entry.paths.size(); ++i) system.AddPath(entry.paths[i]);
    EXPECT_EQ(entry.order, RemoteHandles(system));
    // Both transports send to the remote handle of the front path, so a path that sorts to the
    // front has to change both handles.
    EXPECT_EQ(Handle(entry.order[0]), system.ConcreteBMICDevice::GetHandle());
    EXPECT_EQ(Handle(entry.order[0]), system.ConcreteSCSIDevice::GetHandle());
  }

  Schema::StorageSystem system(MakePath(true, 0, 255, 1, 10), 32, 128, "S", "P", "B");
  EXPECT_EQ(1, system.GetFlag());
  system.ClearPaths();
  EXPECT_TRUE(system.GetPaths().IsEmpty());
  // Clearing the paths must reset both handles too, or the system would go on sending to a path it
  // no longer lists.
  EXPECT_EQ(nullptr, system.ConcreteBMICDevice::GetHandle());
  EXPECT_EQ(nullptr, system.ConcreteSCSIDevice::GetHandle());
}

// What the library reports: serial numbers with their paths' remote handles.
std::vector<std::pair<std::string, std::vector<uintptr_t>>> g_boxes;

// Stands in for the library when an identity refresh asks for the boxes. It creates a new system
// per entry and leaves it in the map without freeing it. A box needs at least one handle: the
// first becomes the active path, the others passive. The limits 64 and 256 differ from the 32 and
// 128 of the tested systems, so a takeover of limits would show.
void BuildBoxes(Common::map<Common::string, Schema::StorageSystem*>& systems) {
  for (const auto& box : g_boxes) {
    Schema::StorageSystem* system =
        new Schema::StorageSystem(MakePath(true, 0, 255, 1, box.second[0]), 64, 256, box.first.c_str(),
                                  "NEWPRODUCT", "ATTR_VALUE_BUS_TYPE_SCSI");
    for (size_t i = 1; i < box.second.size(); ++i) system->AddPath(MakePath(false, 0, 255, 1, box.second[i]));
    systems[box.first.c_str()] = system;
  }
}

class StorageSystemRefresh : public ::testing::Test {
 protected:
  void SetUp() override { Schema::SetStorageSystemMapBuilder(&BuildBoxes); }
  // The builder is a global setting and g_boxes a global list, so both are reset to keep them from
  // reaching later tests.
  void TearDown() override {
    Schema::SetStorageSystemMapBuilder(nullptr);
    g_boxes.clear();
  }

  DevicePtr root = MakeRoot();
};

TEST_F(StorageSystemRefresh, TakesOverThePathsOfTheSameBoxOrDropsThem) {
  DevicePtr held = Attach(root, new Schema::StorageSystem(MakePath(true, 0, 255, 1, 10), 32, 128, "BOX1",
                                                          "OLD", "ATTR_VALUE_BUS_TYPE_FIBRE"));
  Schema::StorageSystem& system = *dynamic_cast<Schema::StorageSystem*>(held.Get());
  // Put in beforehand so that the empty list after the refresh proves that it was cleared.
  system.AddAccessEntry(Schema::StorageSystem::AccessEntry(0xFFFF, "W1"));

  // BOX1 sits between two others, so the match has to be made by serial number and not by
  // position.
  g_boxes = {{"BOX0", {1}}, {"BOX1", {40, 50}}, {"BOX2", {60}}};
  EXPECT_THAT(system.RefreshIdentity(), Succeeded());
  EXPECT_EQ((std::vector<uintptr_t>{40, 50}), RemoteHandles(system));
  EXPECT_EQ(Handle(40), system.ConcreteBMICDevice::GetHandle());
  EXPECT_EQ(std::string("NEWPRODUCT"), system.GetProductId().CStr());
  EXPECT_TRUE(system.GetAccessList().IsEmpty());
  // The drive limits are the transport's own.
  EXPECT_EQ(32, system.GetMaxLogicalDrives());

  // The box is gone: the system stays in the tree but sends nowhere, and its
  // re-enumeration still answers the engine's results.
  g_boxes = {{"BOX2", {60}}};
  Core::Device::ReenumeratePredicate everything;
  Core::OperationReturnList results = held->Reenumerate(everything);
  // Stepping back from End() needs at least one element, so an empty list must stop the test here.
  ASSERT_FALSE(results.IsEmpty());
  Core::OperationReturnList::iterator last = results.End();
  --last;
  EXPECT_THAT(*last, Succeeded());
  EXPECT_TRUE(last->HasAttributeValue("ATTR_NAME_OPERATION_NAME", "OPERATION_DEVICE_INTERFACE"));
  EXPECT_TRUE(system.GetPaths().IsEmpty());
  EXPECT_EQ(nullptr, system.ConcreteSCSIDevice::GetHandle());
  EXPECT_TRUE(held->HasParent());
}

TEST_F(StorageSystemRefresh, PreferredPathsAndCopies) {
  Schema::StorageSystem system(MakePath(true, 0, 255, 1, 10), 32, 128, "BOX1", "P", "B");
  EXPECT_FALSE(system.HasPreferredPaths());
  ControllerMemory memory;
  FakeArrayController controller(memory, "C", 40);
  Schema::StorageSystem::OwnershipMap map(controller);
  // Position 33 lies past the first 32, so a copy of a single 32-bit word would lose it.
  map.Set(33, true);
  system.SetPreferredPaths(true, map);
  // Emptying the caller's map afterwards shows that the system holds its own copy.
  map.ClearAll();
  EXPECT_TRUE(system.GetPreferredPathMap().Test(33));

  DevicePtr copy = system.Clone();
  Schema::StorageSystem& copied = *dynamic_cast<Schema::StorageSystem*>(copy.Get());
  EXPECT_TRUE(copied.HasPreferredPaths());
  EXPECT_TRUE(copied.GetPreferredPathMap().Test(33));
  EXPECT_FALSE(copied.SharesParentLock());
  // The clone has its own mutex, so locking one does not lock the other.
  EXPECT_NE(system.GetMutex().Get(), copied.GetMutex().Get());

  // A found-again instance brings an empty map; the flag stays until a read.
  DevicePtr found(new Schema::StorageSystem(MakePath(true, 0, 255, 1, 10), 32, 128, "BOX1", "P", "B"));
  // The flag and the map part ways here: after the merge the flag may be true while the map has no
  // bit set.
  copied.UpdateFrom(found);
  EXPECT_TRUE(copied.HasPreferredPaths());
  EXPECT_FALSE(copied.GetPreferredPathMap().Test(33));
}

TEST(StorageSystemRescan, RescansEachControllerUntilOneFails) {
  // Each controller gets its own memory so that its rescans are counted separately. Both are
  // declared before root and thus outlive the controllers in the tree.
  ControllerMemory first;
  ControllerMemory second;
  DevicePtr root = MakeRoot();
  DevicePtr system =
      Attach(root, new Schema::StorageSystem(MakePath(true, 0, 255, 1, 10), 32, 128, "B", "P", "B"));
  // The order matters: C1 must be rescanned before C2 for the failure below to cut the second one
  // off.
  Attach(system, new FakeArrayController(first, "C1"));
  Attach(system, new FakeArrayController(second, "C2"));
  SCSIDevice& rescan = *dynamic_cast<SCSIDevice*>(system.Get());

  EXPECT_TRUE(rescan.Rescan());
  EXPECT_EQ(1, first.rescans);
  EXPECT_EQ(1, second.rescans);

  first.rescanAnswer = false;
  EXPECT_FALSE(rescan.Rescan());
  EXPECT_EQ(2, first.rescans);
  // Still 1: the first controller was asked again and failed, and the rescan stopped before it
  // reached the second.
  EXPECT_EQ(1, second.rescans);

  // Without controllers, or without a place in the tree, there is nothing to fail.
  Schema::StorageSystem alone(MakePath(true, 0, 255, 1, 10), 32, 128, "B", "P", "B");
  EXPECT_TRUE(alone.Rescan());
}

}  // namespace
