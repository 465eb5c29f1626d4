// Array ids across re-enumerations: the number (and letter) follows the
// controller's order, while the id stays with the array, goes to the array
// it was reshaped or moved into, and is never given to another.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "core/ReenumeratePredicates.h"
#include "schema/Array.h"
#include "schema/ArrayController.h"
#include "schema/ArrayIds.h"
#include "schema/LogicalDrive.h"
#include "tests/schema/support/SchemaTree.h"

namespace {

using namespace SchemaTest;

// An array as the controller reports it in one run, in the order given.
struct FoundArray {
  std::vector<size_t> data;
  std::vector<size_t> transient;
  std::vector<uint16_t> logical = {};  // its logical drives' numbers
};

PhysicalDriveMap DrivesOf(const std::vector<size_t>& drives) {
  PhysicalDriveMap map(16 * 8);
  for (size_t d : drives) map.Set(d, true);
  return map;
}

// Array discovery with a scripted answer: publishes the arrays of
// g_foundArrays, numbered in order (last first when g_publishReversed).
std::vector<FoundArray> g_foundArrays;
bool g_publishReversed = false;

class PublishFoundArrays : public Core::DeviceOperation, public Schema::VisitorArrayController {
 public:
  PublishFoundArrays() : Core::DeviceOperation(PASS_MAIN) {}
  Core::OperationReturn Visit(Schema::ArrayController& controller) override {
    std::vector<Common::shared_ptr<Core::Device>> arrays;
    uint16_t number = 0;
    for (const FoundArray& found : g_foundArrays) {
      const PhysicalDriveMap none(16 * 8);
      LogicalDriveMap logical(PhysicalDriveMap(4 * 8));
      for (uint16_t n : found.logical) logical.Set(n, true);
      arrays.emplace_back(new Schema::Array(number++, logical, DrivesOf(found.data),
                                            DrivesOf(found.transient), none, none, none,
                                            Common::list<LogicalDriveVolumeRecord>(), 0, false));
    }
    if (g_publishReversed) std::reverse(arrays.begin(), arrays.end());
    for (const Common::shared_ptr<Core::Device>& array : arrays)
      Core::DevicePublisher::Publish(controller, array);
    return Core::OperationReturn();
  }

 private:
  Common::string pNameImpl() const override { return "OPERATION_DISCOVER_ARRAYS"; }
  int32_t pTypeImpl() const override { return TYPE_DISCOVER; }
};

// Logical drive discovery: an array's logical drives by its map.
class PublishLogicalDrives : public Core::DeviceOperation, public Schema::VisitorArray {
 public:
  PublishLogicalDrives() : Core::DeviceOperation(PASS_MAIN) {}
  using Core::VisitorDevice::Visit;
  Core::OperationReturn Visit(Schema::Array& array) override {
    LogicalDriveMap& logical = array.GetLogicalDriveMap();
    for (size_t n = logical.NextSet(0); n < logical.BitCount(); n = logical.NextSet(n + 1)) {
      Core::DevicePublisher::Publish(array, Common::shared_ptr<Core::Device>(SchemaTest::NewLogicalDrive(n)));
    }
    return Core::OperationReturn();
  }

 private:
  Common::string pNameImpl() const override { return "OPERATION_DISCOVER_LOGICAL_DRIVES"; }
  int32_t pTypeImpl() const override { return TYPE_DISCOVER; }
};

// The logical drive read's part that publishes the volume's identity, as the
// controller answers it now.
class ReadVolumeIdentity : public Core::DeviceOperation, public Schema::VisitorLogicalDrive {
 public:
  ReadVolumeIdentity() : Core::DeviceOperation(PASS_MAIN) {}
  using Core::VisitorDevice::Visit;
  Core::OperationReturn Visit(Schema::LogicalDrive& drive) override {
    SenseLogicalDriveCommand<IdentifyLogicalDriveTrait> identify(drive.GetDriveNumber(), 0, 0);
    const Common::string text = identify.Perform(drive) ? VolumeIdentifierText(*identify.Data()) : "";
    if (text.IsEmpty()) {
      drive.RemoveAttribute("ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER");
    } else {
      drive.SetAttribute(Core::Attribute("ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER", text));
    }
    return Core::OperationReturn();
  }

 private:
  Common::string pNameImpl() const override { return "OPERATION_READ_LOGICAL_DRIVE_INFO"; }
  int32_t pTypeImpl() const override { return TYPE_READ; }
};

template <class Device, class Operation>
void Install() {
  DeviceOperationRegistry<Device>::GetOperationList()->PushBack(
      Common::shared_ptr<Core::DeviceOperation>(new Operation()));
}

// The other tests of the binary see the class's list as it was.
template <class Device, class Operation>
void Uninstall() {
  Core::OperationList& list = *DeviceOperationRegistry<Device>::GetOperationList();
  for (Core::OperationList::iterator it = list.Begin(); it != list.End(); ++it) {
    if (dynamic_cast<Operation*>(it->Get()) != nullptr) {
      list.Erase(it);
      return;
    }
  }
}

std::string DrivesText(Schema::Array& array) {
  std::string key;
  for (size_t d = 0; d < 16 * 8; ++d)
    if (array.GetDataDriveMap().Test(d)) key += (key.empty() ? "" : ",") + std::to_string(d);
  return key;
}

typedef std::map<std::string, std::pair<std::string, uint16_t>> ArraysShown;

// Runs discovery over the found arrays; answers each array's data drives
// ("0,1") -> its id after the controller's, and its number.
ArraysShown Run(const DevicePtr& controller, const std::vector<FoundArray>& found) {
  g_foundArrays = found;
  Core::Device::ReenumeratePredicate everything;
  controller->Reenumerate(everything);
  ArraysShown shown;
  const std::string prefix = "AC:K,A:";
  for (Core::DeviceList::iterator it = controller->ChildrenBegin(); it != controller->ChildrenEnd(); ++it) {
    Schema::Array* array = dynamic_cast<Schema::Array*>(it->Get());
    if (array == nullptr) continue;
    const std::string id = (*it)->GetValueString("ATTR_NAME_UNIQUE_ID").CStr();
    EXPECT_EQ(id.rfind(prefix, 0), 0u) << id;
    EXPECT_EQ(id, std::string((*it)->GetUniqueId().CStr()));
    shown[DrivesText(*array)] = {id.substr(prefix.size()), array->GetArrayNumber()};
  }
  return shown;
}

// A controller in a tree of its own.
struct Estate {
  ControllerMemory memory;
  DevicePtr root = MakeRoot();
  DevicePtr controller = Attach(root, new FakeArrayController(memory, "K"));
};

class ArrayIds : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Install<Schema::ArrayController, PublishFoundArrays>();
    Install<Schema::Array, PublishLogicalDrives>();
    Install<Schema::LogicalDrive, ReadVolumeIdentity>();
  }
  static void TearDownTestSuite() {
    Uninstall<Schema::ArrayController, PublishFoundArrays>();
    Uninstall<Schema::Array, PublishLogicalDrives>();
    Uninstall<Schema::LogicalDrive, ReadVolumeIdentity>();
  }

  ArraysShown Run(const std::vector<FoundArray>& found) { return ::Run(estate.controller, found); }

  Estate estate;
};

TEST_F(ArrayIds, FollowTheArrayNotItsPlace) {
  const struct {
    const char* what;
    std::vector<FoundArray> then;
    ArraysShown shown;  // data drives -> id, number
  } steps[] = {
      {"three arrays: the ids are the numbers",
       {{{0, 1}, {}}, {{2, 3}, {}}, {{4, 5}, {}}},
       {{"0,1", {"0", 0}}, {"2,3", {"1", 1}}, {"4,5", {"2", 2}}}},
      {"the first deleted: the others move up and keep their ids",
       {{{2, 3}, {}}, {{4, 5}, {}}},
       {{"2,3", {"1", 0}}, {"4,5", {"2", 1}}}},
      {"a new array on the freed drives: an id never given",
       {{{2, 3}, {}}, {{4, 5}, {}}, {{0, 1}, {}}},
       {{"2,3", {"1", 0}}, {"4,5", {"2", 1}}, {"0,1", {"3", 2}}}},
      {"expanded by a drive: the same array",
       {{{2, 3, 6}, {}}, {{4, 5}, {}}, {{0, 1}, {}}},
       {{"2,3,6", {"1", 0}}, {"4,5", {"2", 1}}, {"0,1", {"3", 2}}}},
      {"moving to other drives, and moved: the same array",
       {{{2, 3, 6}, {}}, {{8, 9}, {4, 5}}, {{0, 1}, {}}},
       {{"2,3,6", {"1", 0}}, {"8,9", {"2", 1}}, {"0,1", {"3", 2}}}},
      {"moved",
       {{{2, 3, 6}, {}}, {{8, 9}, {}}, {{0, 1}, {}}},
       {{"2,3,6", {"1", 0}}, {"8,9", {"2", 1}}, {"0,1", {"3", 2}}}},
      {"split in two: the first part keeps the id, the other is new",
       {{{2}, {}}, {{3, 6}, {}}, {{8, 9}, {}}, {{0, 1}, {}}},
       {{"2", {"1", 0}}, {"3,6", {"4", 1}}, {"8,9", {"2", 2}}, {"0,1", {"3", 3}}}},
      // Not what a controller reports; ids stay apart all the same.
      {"an array back after one on its drives took its id",
       {{{9, 10}, {}}, {{2}, {}}, {{8, 9}, {}}},
       {{"9,10", {"2", 0}}, {"2", {"1", 1}}, {"8,9", {"5", 2}}}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    EXPECT_EQ(step.shown, Run(step.then));
  }
}

// The identities the controller keeps for its logical drives, by number: the
// 16 bytes share all but the last, which is the byte given (0: all zero, a
// controller that keeps no identity).
typedef std::map<uint16_t, uint8_t> Identities;

void Keep(ControllerMemory& memory, const Identities& identities) {
  memory.logicalIdentify.clear();
  for (const auto& drive : identities) {
    _IDENTIFY_LOGICAL_DRIVE& identify = memory.logicalIdentify[drive.first];
    if (drive.second == 0) continue;
    std::memset(identify.bPage83Identifier, 0x60, sizeof identify.bPage83Identifier);
    identify.bPage83Identifier[sizeof identify.bPage83Identifier - 1] = drive.second;
  }
}

// An array found on other drives than the one that went keeps its id only
// when it holds the same logical drives and the controller still knows each
// as the same volume; an array on the gone one's drives takes it only when
// they share a logical drive.
TEST_F(ArrayIds, AMovedArrayKeepsItsIdOnlyWithItsOwnVolumes) {
  const std::vector<FoundArray> one = {{{0, 1}, {}, {0, 1}}};
  const Identities kept = {{0, 0xA1}, {1, 0xB2}};
  const Identities keptAndNew = {{0, 0xA1}, {1, 0xB2}, {2, 0xD4}};
  const struct {
    const char* what;
    std::vector<FoundArray> before;  // given the ids 0, 1, ...
    Identities identitiesBefore;
    std::vector<FoundArray> after;
    Identities identitiesAfter;
    bool identifyFails;
    ArraysShown shown;  // after: data drives -> id, number
  } cases[] = {
      {"moved onto other drives with the same volumes: the same array",
       one,
       kept,
       {{{4, 5}, {}, {0, 1}}},
       kept,
       false,
       {{"4,5", {"0", 0}}}},
      {"the same numbers, the second another volume: an array made after a delete",
       one,
       kept,
       {{{4, 5}, {}, {0, 1}}},
       {{0, 0xA1}, {1, 0xC3}},
       false,
       {{"4,5", {"1", 0}}}},
      {"a controller that keeps no identity",
       one,
       {{0, 0}, {1, 0}},
       {{{4, 5}, {}, {0, 1}}},
       {{0, 0}, {1, 0}},
       false,
       {{"4,5", {"1", 0}}}},
      {"the identity not read: its reply is void",
       one,
       kept,
       {{{4, 5}, {}, {0, 1}}},
       kept,
       true,
       {{"4,5", {"1", 0}}}},
      {"a logical drive fewer", one, kept, {{{4, 5}, {}, {0}}}, kept, false, {{"4,5", {"1", 0}}}},
      {"a logical drive more", one, kept, {{{4, 5}, {}, {0, 1, 2}}}, keptAndNew, false, {{"4,5", {"1", 0}}}},
      {"its logical drives parted between two arrays",
       one,
       kept,
       {{{4, 5}, {}, {0}}, {{6, 7}, {}, {1}}},
       kept,
       false,
       {{"4,5", {"1", 0}}, {"6,7", {"2", 1}}}},
      {"two moved at once: each keeps its own",
       {{{0, 1}, {}, {0}}, {{2, 3}, {}, {1}}},
       kept,
       {{{6, 7}, {}, {1}}, {{4, 5}, {}, {0}}},
       kept,
       false,
       {{"6,7", {"1", 0}}, {"4,5", {"0", 1}}}},
      {"split, the copy listed first: the part that keeps the logical drives keeps the id",
       {{{0, 1}, {}, {0}}},
       kept,
       {{{1}, {}, {5}}, {{0}, {}, {0}}},
       kept,
       false,
       {{"1", {"1", 0}}, {"0", {"0", 1}}}},
      // Not what a consistent controller reports: the array with the gone
      // one's volumes is the one that moved, whatever else took its drives.
      {"an array with other logical drives on its drives, listed first, and the one with its volumes",
       one,
       kept,
       {{{0, 1, 6}, {}, {2}}, {{4, 5}, {}, {0, 1}}},
       keptAndNew,
       false,
       {{"0,1,6", {"1", 0}}, {"4,5", {"0", 1}}}},
      {"an array with other logical drives on its drives, listed after the one with its volumes",
       one,
       kept,
       {{{4, 5}, {}, {0, 1}}, {{0, 1, 6}, {}, {2}}},
       keptAndNew,
       false,
       {{"4,5", {"0", 0}}, {"0,1,6", {"1", 1}}}},
      {"an array with other logical drives moving from its drives, and the one with its volumes",
       one,
       kept,
       {{{8, 9}, {0, 1}, {2}}, {{4, 5}, {}, {0, 1}}},
       keptAndNew,
       false,
       {{"8,9", {"1", 0}}, {"4,5", {"0", 1}}}},
  };
  for (const auto& step : cases) {
    SCOPED_TRACE(step.what);
    Estate fresh;
    Keep(fresh.memory, step.identitiesBefore);
    ::Run(fresh.controller, step.before);
    Keep(fresh.memory, step.identitiesAfter);
    if (step.identifyFails) fresh.memory.failing.insert(0x10);
    fresh.memory.failedRepliesFilled = true;
    EXPECT_EQ(step.shown, ::Run(fresh.controller, step.after));
  }
}

std::vector<DevicePtr> ChildrenOf(const DevicePtr& parent) {
  std::vector<DevicePtr> children;
  for (Core::DeviceList::iterator it = parent->ChildrenBegin(); it != parent->ChildrenEnd(); ++it)
    children.push_back(*it);
  return children;
}

// Asks the id of every array of the controller, last first, as each array
// is read (while g_askEveryId): a page or an operation asking at any moment.
bool g_askEveryId = false;

class AskEveryArraysId : public Core::DeviceOperation, public Schema::VisitorArray {
 public:
  AskEveryArraysId() : Core::DeviceOperation(PASS_MAIN) {}
  using Core::VisitorDevice::Visit;
  Core::OperationReturn Visit(Schema::Array& array) override {
    if (!g_askEveryId) return Core::OperationReturn();
    const DevicePtr parent = array.GetParent();
    const std::vector<DevicePtr> children = ChildrenOf(parent);
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      if (dynamic_cast<Schema::Array*>(it->Get()) != nullptr) (*it)->GetUniqueId();
    }
    return Core::OperationReturn();
  }

 private:
  Common::string pNameImpl() const override { return "OPERATION_READ_ARRAY_INFO"; }
  int32_t pTypeImpl() const override { return TYPE_READ; }
};

// A pending array as a write's planning puts one below the controller (on
// drives no array holds), asked for its id, and taken away again.
void AskAPendingArray(const DevicePtr& controller) {
  uint16_t number = 0;
  for (Core::DeviceList::iterator it = controller->ChildrenBegin(); it != controller->ChildrenEnd(); ++it) {
    if (dynamic_cast<Schema::Array*>(it->Get()) != nullptr) ++number;
  }
  const PhysicalDriveMap none(16 * 8);
  const DevicePtr pending(new Schema::Array(number, LogicalDriveMap(PhysicalDriveMap(4 * 8)),
                                            DrivesOf({12, 13}), none, none, none, none,
                                            Common::list<LogicalDriveVolumeRecord>(), 0, false));
  Core::DevicePublisher::Publish(*controller, pending);
  pending->GetUniqueId();
  dynamic_cast<Schema::Array&>(*pending).SetRemoved(true);
  controller->RemoveDevice(pending);
}

// Which array has which id is decided by the arrays and the controller's
// order alone: not by the order the discovery publishes them in, nor by who
// asks for an id first, nor by a pending array that came and went.
TEST_F(ArrayIds, NoOrderOfAskingChangesWhichArrayHasWhichId) {
  Install<Schema::Array, AskEveryArraysId>();
  struct Uninstalled {
    ~Uninstalled() {
      Uninstall<Schema::Array, AskEveryArraysId>();
      g_askEveryId = false;
      g_publishReversed = false;
    }
  } uninstalled;
  // Two arrays; then the second split in two, and an array made on free
  // drives.
  const std::vector<FoundArray> before = {{{0, 1}, {}}, {{2, 3, 6}, {}}};
  const std::vector<FoundArray> after = {{{0, 1}, {}}, {{2}, {}}, {{3, 6}, {}}, {{4, 5}, {}}};
  const ArraysShown expected = {{"0,1", {"0", 0}}, {"2", {"1", 1}}, {"3,6", {"2", 2}}, {"4,5", {"3", 3}}};
  const struct {
    const char* how;
    bool reversed;  // the discovery publishes the arrays last first
    bool askEvery;  // every array asked, last first, as each is read
    bool pending;   // a pending array asked and taken away before each reading
  } ways[] = {
      {"in the order the controller lists them", false, false, false},
      {"published last first", true, false, false},
      {"every id asked, last first, while the arrays are read", false, true, false},
      {"a pending array asked first", false, false, true},
      {"all of these", true, true, true},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.how);
    Estate fresh;
    g_publishReversed = way.reversed;
    g_askEveryId = way.askEvery;
    if (way.pending) AskAPendingArray(fresh.controller);
    EXPECT_EQ((ArraysShown{{"0,1", {"0", 0}}, {"2,3,6", {"1", 1}}}), ::Run(fresh.controller, before));
    if (way.pending) AskAPendingArray(fresh.controller);
    EXPECT_EQ(expected, ::Run(fresh.controller, after));
  }
}

// A pass that drops the arrays without reading them (a rescan from the top
// level) decides nothing: the next reading finds them as they were. A
// reading that finds none retires their ids.
TEST_F(ArrayIds, ArraysDroppedUnreadKeepTheirIdsWhenReadAgain) {
  class DropUnread : public Core::Device::ReenumeratePredicate {
   public:
    bool ShouldDiscover(const DevicePtr&, const Common::string&) override { return false; }
  };
  const auto arraysBelow = [&] {
    size_t count = 0;
    for (const DevicePtr& child : ChildrenOf(estate.controller))
      count += dynamic_cast<Schema::Array*>(child.Get()) != nullptr ? 1 : 0;
    return count;
  };
  Keep(estate.memory, {{0, 0xA1}, {1, 0xB2}});
  const std::vector<FoundArray> arrays = {{{0, 1}, {}, {0}}, {{2, 3}, {}, {1}}, {{4, 5}, {}}};
  const ArraysShown first = {{"0,1", {"0", 0}}, {"2,3", {"1", 1}}, {"4,5", {"2", 2}}};
  ASSERT_EQ(first, Run(arrays));
  DropUnread unread;
  estate.controller->Reenumerate(unread);
  ASSERT_EQ(0u, arraysBelow());
  EXPECT_EQ(first, Run(arrays)) << "read again";

  estate.controller->Reenumerate(unread);
  EXPECT_TRUE(Run({}).empty());
  EXPECT_EQ((ArraysShown{{"0,1", {"3", 0}}, {"2,3", {"4", 1}}, {"4,5", {"5", 2}}}), Run(arrays))
      << "read after a reading without them";
}

// An array keeps its id through the life of its logical drives: its first
// one made, more made, some deleted. Only an array that lost every logical
// drive it had is a new one on those drives.
TEST_F(ArrayIds, AnArrayKeepsItsIdAsItsLogicalDrivesComeAndGo) {
  Keep(estate.memory, {{0, 0xA1}, {1, 0xB2}, {2, 0xC3}});
  const struct {
    const char* what;
    std::vector<FoundArray> then;
    ArraysShown shown;
  } steps[] = {
      {"two arrays without logical drives", {{{0, 1}, {}}, {{2, 3}, {}}}, {{"0,1", {"0", 0}}, {"2,3", {"1", 1}}}},
      {"the first one's first logical drive made",
       {{{0, 1}, {}, {0}}, {{2, 3}, {}}},
       {{"0,1", {"0", 0}}, {"2,3", {"1", 1}}}},
      {"one more on each", {{{0, 1}, {}, {0, 1}}, {{2, 3}, {}, {2}}}, {{"0,1", {"0", 0}}, {"2,3", {"1", 1}}}},
      {"the first one's first deleted", {{{0, 1}, {}, {1}}, {{2, 3}, {}, {2}}}, {{"0,1", {"0", 0}}, {"2,3", {"1", 1}}}},
      {"the second deleted with its last logical drive, and made again on its drives",
       {{{0, 1}, {}, {1}}, {{2, 3}, {}}},
       {{"0,1", {"0", 0}}, {"2,3", {"2", 1}}}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    EXPECT_EQ(step.shown, Run(step.then));
  }
}

// The library as a bus analyser sees it: every call counted, then handed on.
class CountingLibrary : public SelkTest::LibraryDouble {
 public:
  uint32_t OpenObject(SELK_HANDLE parent, uint32_t kind, SELK_HANDLE* handle, uint64_t reserved,
                      void* reserved2) override {
    ++calls;
    return LibraryDouble::OpenObject(parent, kind, handle, reserved, reserved2);
  }
  uint32_t EnumObject(SELK_HANDLE parent, uint32_t kind, uint32_t index, SELK_HANDLE* child, void* reserved1,
                      void* reserved2) override {
    ++calls;
    return LibraryDouble::EnumObject(parent, kind, index, child, reserved1, reserved2);
  }
  uint32_t GetObjectInfo(SELK_HANDLE handle, uint32_t infoClass, uint32_t reserved, void* buffer,
                         uint32_t* length) override {
    ++calls;
    return LibraryDouble::GetObjectInfo(handle, infoClass, reserved, buffer, length);
  }
  uint32_t SetObjectInfo(SELK_HANDLE handle, uint32_t infoClass, uint32_t reserved, void* block,
                         uint32_t* length) override {
    ++calls;
    return LibraryDouble::SetObjectInfo(handle, infoClass, reserved, block, length);
  }
  uint32_t ControlObject(SELK_HANDLE handle, uint32_t code, uint32_t direction, void* block, uint32_t* length,
                         void* reserved1, uint32_t reserved2) override {
    ++calls;
    return LibraryDouble::ControlObject(handle, code, direction, block, length, reserved1, reserved2);
  }
  size_t calls = 0;
};

// An id costs no command: the volumes that tell a moved array are the ones
// its logical drives' own reads published, each read once, and asking for
// ids afterwards, in any order, reaches neither the controller nor the
// library.
TEST_F(ArrayIds, IdsCostNoCommand) {
  Keep(estate.memory, {{0, 0xA1}, {1, 0xB2}});
  ASSERT_EQ((ArraysShown{{"0,1", {"0", 0}}}), Run({{{0, 1}, {}, {0, 1}}}));
  estate.memory.log.clear();
  CountingLibrary library;
  EXPECT_EQ((ArraysShown{{"4,5", {"0", 0}}}), Run({{{4, 5}, {}, {0, 1}}})) << "moved onto other drives";
  EXPECT_EQ(2u, estate.memory.Of(0x10).size()) << "one identify of each logical drive";

  estate.memory.log.clear();
  library.calls = 0;
  const std::vector<DevicePtr> children = ChildrenOf(estate.controller);
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    (*it)->GetUniqueId();
    (*it)->GetValueString("ATTR_NAME_UNIQUE_ID");
  }
  EXPECT_TRUE(estate.memory.log.empty());
  EXPECT_EQ(0u, library.calls);
}

TEST(ArrayIdSource, GivesTheNumberUntilAnIdAtOrAboveItWasGiven) {
  Schema::ArrayIdSource source;
  EXPECT_EQ(0u, source.TakeArrayId(0));
  EXPECT_EQ(1u, source.TakeArrayId(1));
  EXPECT_EQ(2u, source.TakeArrayId(1));
  EXPECT_EQ(5u, source.TakeArrayId(5));
  EXPECT_EQ(6u, source.TakeArrayId(0));
  // A copy (a cloned controller) goes on from the same point.
  Schema::ArrayIdSource copy(source);
  EXPECT_EQ(7u, copy.TakeArrayId(3));
}

}  // namespace
