// The re-enumeration engine: the five passes, the predicates, dropping the
// children that are not found again, the available and unavailable operation
// lists, the before-re-enumerate notice and the lock order of nested runs.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/Device.h"
#include "core/DeviceEvent.h"
#include "core/EngineLock.h"
#include "core/ReenumeratePredicates.h"
#include "core/WriteRun.h"
#include "tests/core/support/TestTree.h"
#include "tests/support/OperationResults.h"

namespace ReenumerationTest {

using Core::DeviceOperation;
using Core::OperationReturn;
using namespace TestTree;
using ZavoTest::Succeeded;

namespace {

typedef std::vector<std::string> Texts;

constexpr int32_t READ = DeviceOperation::TYPE_READ;
constexpr int32_t WRITE = DeviceOperation::TYPE_WRITE;
constexpr int32_t DISCOVER = DeviceOperation::TYPE_DISCOVER;
constexpr int32_t ASSOCIATE = DeviceOperation::TYPE_ASSOCIATION;
constexpr char kBlocked[] = "ATTR_VALUE_UNAVAILABLE_REASON_TEST";

ChildSpec NodeSpec(const std::string& key, const char* type = kNodeType, bool ownLockGroup = false) {
  ChildSpec spec;
  spec.key = key;
  spec.type = type;
  spec.ownLockGroup = ownLockGroup;
  return spec;
}

ChildSpec LeafSpec(const std::string& key) {
  ChildSpec spec;
  spec.leaf = true;
  spec.key = key;
  return spec;
}

class Predicate : public Core::Device::ReenumeratePredicate {
 public:
  bool ShouldDiscover(const DevicePtr& device, const Common::string& operation) override {
    return !Refuses(device, operation);
  }
  bool ShouldRead(const DevicePtr& device, const Common::string& operation) override {
    return !Refuses(device, operation);
  }
  bool ShouldListWriteOperation(const DevicePtr& device, const Common::string& operation) override {
    return !Refuses(device, operation);
  }
  bool ShouldDescend(const DevicePtr& device) override { return !Refuses(device, "descend"); }
  bool ShouldExpireChildren(const DevicePtr& device) override { return !Refuses(device, "expire"); }
  bool ShouldExpireChild(const DevicePtr&, const DevicePtr& child) override {
    return !Refuses(child, "keep");
  }

  // "WHAT@id" entries this predicate refuses.
  Texts refused;

 private:
  bool Refuses(const DevicePtr& device, const Common::string& what) {
    const std::string entry =
        Text(what) + "@" + Text(device->GetValueString(Core::Device::ATTR_NAME_UNIQUE_ID));
    for (const std::string& refusal : refused) {
      if (refusal == entry) {
        return true;
      }
    }
    return false;
  }
};

// Root discovers N1 (with leaf L1 below) and N2; every node reads (main and
// late pass), discovers its leaves, associates, offers one write operation and
// one read that its filter blocks; leaves read (main and late pass) and offer
// a write operation.
class ReenumerationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Script::Reset();
    root = Root::Make();
    Root::Add(discoverNodes);
    Node::Add(readNode);
    Node::Add(discoverLeaves);
    Node::Add(blockedRead);
    Node::Add(associate);
    Node::Add(writeNode);
    Leaf::Add(readLeaf);
    Leaf::Add(writeLeaf);
    blockedRead->SetUnavailable(kBlocked);
    Script::SetChildren("MR:0", {NodeSpec("N1"), NodeSpec("N2")});
    Script::SetChildren("MR:0,N1", {LeafSpec("L1")});
  }

  void TearDown() override {
    static_cast<Root*>(root.Get())->ReleaseSelf();
    Script::Reset();
  }

  DevicePtr Child(const DevicePtr& parent, size_t index) {
    auto it = parent->ChildrenBegin();
    for (size_t i = 0; i < index; ++i) {
      ++it;
    }
    return *it;
  }

  DevicePtr root;
  FakeHandle discoverNodes = MakeOperation("DISCOVER_NODES", DISCOVER);
  FakeHandle readNode = MakeOperation("READ_NODE", READ, 15);
  FakeHandle discoverLeaves = MakeOperation("DISCOVER_LEAVES", DISCOVER);
  FakeHandle blockedRead = MakeOperation("READ_BLOCKED", READ);
  FakeHandle associate = MakeOperation("ASSOCIATE", ASSOCIATE);
  FakeHandle writeNode = MakeOperation("WRITE_NODE", WRITE);
  FakeHandle readLeaf = MakeOperation("READ_LEAF", READ, 15);
  FakeHandle writeLeaf = MakeOperation("WRITE_LEAF", WRITE);
};

}  // namespace

TEST_F(ReenumerationTest, FivePassesRunInOrderAndFillTheLists) {
  Core::Device::ReenumeratePredicate everything;
  Core::OperationReturnList results = root->Reenumerate(everything);

  const Texts log = {// main pass, parents first
                     "DISCOVER_NODES@MR:0", "READ_NODE@MR:0,N1", "DISCOVER_LEAVES@MR:0,N1",
                     "READ_LEAF@MR:0,N1,L1", "READ_NODE@MR:0,N2", "DISCOVER_LEAVES@MR:0,N2",
                     // association pass, parents first
                     "ASSOCIATE@MR:0,N1", "ASSOCIATE@MR:0,N2",
                     // late read pass, children first
                     "READ_LEAF@MR:0,N1,L1", "READ_NODE@MR:0,N1", "READ_NODE@MR:0,N2"};
  EXPECT_EQ(Script::TakeLog(), log);
  Texts expected;
  for (const std::string& entry : log) {
    expected.push_back(entry.substr(0, entry.find('@')) + "=ATTR_VALUE_STATUS_SUCCESS");
  }
  expected.push_back("OPERATION_DEVICE_INTERFACE=ATTR_VALUE_STATUS_SUCCESS");
  EXPECT_EQ(Results(results), expected);
  EXPECT_EQ(Text(results.Begin()->GetValueString(OperationReturn::ATTR_NAME_UNIQUE_ID)), "MR:0");
  EXPECT_EQ(Text((--results.End())->GetValueString(OperationReturn::ATTR_NAME_UNIQUE_ID)), "MR:0");

  // The late run sees phase 2 and the source device; between runs the
  // operations hold the default context again. Association operations get none.
  EXPECT_EQ(readNode->LastContext(), "2:MR:0");
  EXPECT_EQ(discoverLeaves->LastContext(), "1:MR:0");
  EXPECT_EQ(readNode->GetContext().Get(), Core::ReenumerationContext::Default().Get());
  EXPECT_EQ(associate->LastContext(), "none");

  DevicePtr n1 = Child(root, 0);
  EXPECT_EQ(ChildIds(*root), (Texts{"MR:0,N1", "MR:0,N2"}));
  EXPECT_EQ(Available(*root), (Texts{"DISCOVER_NODES"}));
  EXPECT_EQ(Available(*n1), (Texts{"READ_NODE", "DISCOVER_LEAVES", "WRITE_NODE"}));
  EXPECT_EQ(Unavailable(*n1), (Texts{std::string("READ_BLOCKED:") + kBlocked}));
  EXPECT_EQ(Available(*Child(n1, 0)), (Texts{"READ_LEAF", "WRITE_LEAF"}));

  // A second run rebuilds the lists rather than appending to them.
  root->Reenumerate(everything);
  EXPECT_EQ(Available(*n1), (Texts{"READ_NODE", "DISCOVER_LEAVES", "WRITE_NODE"}));
  EXPECT_EQ(Unavailable(*n1), (Texts{std::string("READ_BLOCKED:") + kBlocked}));
}

TEST_F(ReenumerationTest, ChildrenNotFoundAgainAreDroppedBeforeTheDescent) {
  Core::Device::ReenumeratePredicate everything;
  root->Reenumerate(everything);
  DevicePtr n1 = Child(root, 0);
  DevicePtr n2 = Child(root, 1);
  DevicePtr l1 = Child(n1, 0);
  Script::TakeLog();

  // N1 is found again with a new attribute, N2 and L1 are gone.
  ChildSpec again = NodeSpec("N1");
  again.attributes = {{"ATTR_NAME_STATE", "2"}};
  Script::SetChildren("MR:0", {again});
  Script::SetChildren("MR:0,N1", {});
  root->Reenumerate(everything);

  EXPECT_EQ(Child(root, 0).Get(), n1.Get());
  EXPECT_TRUE(n1->HasAttributeValue("ATTR_NAME_STATE", "2"));
  EXPECT_EQ(ChildIds(*root), (Texts{"MR:0,N1"}));
  EXPECT_TRUE(n1->ChildrenBegin() == n1->ChildrenEnd());
  for (const DevicePtr& gone : {n2, l1}) {
    EXPECT_FALSE(gone->IsPresent());
    EXPECT_FALSE(gone->HasParent());
  }
  for (const std::string& entry : Script::TakeLog()) {
    EXPECT_EQ(entry.find("N2"), std::string::npos) << entry << " ran on a dropped device";
    EXPECT_EQ(entry.find("L1"), std::string::npos) << entry << " ran on a dropped device";
  }

  // A failing discovery finds nothing: its children go as well.
  discoverNodes->SetStatus(OperationReturn::ATTR_VALUE_STATUS_FAILURE);
  Script::SetChildren("MR:0", {});
  Core::OperationReturnList results = root->Reenumerate(everything);
  EXPECT_TRUE(root->ChildrenBegin() == root->ChildrenEnd());
  EXPECT_EQ(Results(results), (Texts{"DISCOVER_NODES=ATTR_VALUE_STATUS_FAILURE",
                                     "OPERATION_DEVICE_INTERFACE=ATTR_VALUE_STATUS_SUCCESS"}));
}

// The children stand in the order their discovery finds them, whatever
// was found before: a device found anew takes its place among those found
// again, as it would after a restart; a pass that runs no discovery leaves
// the order as it was.
TEST_F(ReenumerationTest, ChildrenStandInTheOrderTheirDiscoveryFindsThem) {
  Core::Device::ReenumeratePredicate everything;
  root->Reenumerate(everything);
  ASSERT_EQ(ChildIds(*root), (Texts{"MR:0,N1", "MR:0,N2"}));
  const DevicePtr n1 = Child(root, 0);
  const struct {
    std::vector<std::string> found;
    Texts order;
  } passes[] = {
      {{"N3", "N1", "N2"}, {"MR:0,N3", "MR:0,N1", "MR:0,N2"}},
      {{"N2", "N1"}, {"MR:0,N2", "MR:0,N1"}},
      {{"N1", "N4", "N2"}, {"MR:0,N1", "MR:0,N4", "MR:0,N2"}},
  };
  for (const auto& pass : passes) {
    std::vector<ChildSpec> found;
    for (const std::string& key : pass.found) found.push_back(NodeSpec(key));
    Script::SetChildren("MR:0", found);
    root->Reenumerate(everything);
    EXPECT_EQ(ChildIds(*root), pass.order);
  }
  // The same devices, found again.
  EXPECT_EQ(Child(root, 0).Get(), n1.Get());

  Script::SetChildren("MR:0", {NodeSpec("N2"), NodeSpec("N1"), NodeSpec("N4")});
  Predicate noDiscovery;
  noDiscovery.refused = {"DISCOVER_NODES@MR:0", "expire@MR:0"};
  root->Reenumerate(noDiscovery);
  EXPECT_EQ(ChildIds(*root), (Texts{"MR:0,N1", "MR:0,N4", "MR:0,N2"}));
  root->Reenumerate(everything);
  EXPECT_EQ(ChildIds(*root), (Texts{"MR:0,N2", "MR:0,N1", "MR:0,N4"}));
}

// A predicate may keep, all the same, a child its discovery did not find
// again when that discovery failed or could not run: that says nothing of
// whether the child is still there.
TEST_F(ReenumerationTest, APredicateMayKeepTheChildrenOfADiscoveryThatFailed) {
  class KeepOnFailure : public Predicate {
   public:
    bool ShouldKeepChild(const DevicePtr&, const DevicePtr&,
                         const std::vector<Common::string>& failed) override {
      for (const Common::string& name : failed) asked.push_back(Text(name));
      return true;
    }
    Texts asked;
  };
  struct Case {
    const char* what;
    const char* status;
    bool unavailable;
    bool refused;
    bool kept;
  } cases[] = {
      {"the discovery succeeds", OperationReturn::ATTR_VALUE_STATUS_SUCCESS, false, false, false},
      {"the discovery fails", OperationReturn::ATTR_VALUE_STATUS_FAILURE, false, false, true},
      {"the discovery cannot run", OperationReturn::ATTR_VALUE_STATUS_SUCCESS, true, false, true},
      {"the predicate runs no discovery", OperationReturn::ATTR_VALUE_STATUS_SUCCESS, false, true, false},
  };
  Core::Device::ReenumeratePredicate everything;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    discoverNodes->SetStatus(OperationReturn::ATTR_VALUE_STATUS_SUCCESS);
    discoverNodes->SetVerdict(nullptr);
    Script::SetChildren("MR:0", {NodeSpec("N1"), NodeSpec("N2")});
    root->Reenumerate(everything);
    const DevicePtr n1 = Child(root, 0);
    const DevicePtr n2 = Child(root, 1);

    // Neither is found again.
    Script::SetChildren("MR:0", {});
    discoverNodes->SetStatus(c.status);
    if (c.unavailable) discoverNodes->SetUnavailable(kBlocked);
    KeepOnFailure keeping;
    if (c.refused) keeping.refused = {"DISCOVER_NODES@MR:0"};
    Script::TakeLog();
    root->Reenumerate(keeping);
    if (c.kept) {
      // Both stay the devices they were, read and descended into.
      EXPECT_EQ(ChildIds(*root), (Texts{"MR:0,N1", "MR:0,N2"}));
      EXPECT_EQ(Child(root, 0).Get(), n1.Get());
      EXPECT_EQ(Child(root, 1).Get(), n2.Get());
      EXPECT_TRUE(n2->IsPresent());
      EXPECT_EQ(keeping.asked, (Texts{"DISCOVER_NODES", "DISCOVER_NODES"}));
      const Texts log = Script::TakeLog();
      EXPECT_NE(std::find(log.begin(), log.end(), "READ_NODE@MR:0,N2"), log.end());
      EXPECT_EQ(ChildIds(*n1), (Texts{"MR:0,N1,L1"}));
    } else {
      EXPECT_TRUE(root->ChildrenBegin() == root->ChildrenEnd());
      EXPECT_TRUE(keeping.asked.empty());
    }
  }
}

TEST_F(ReenumerationTest, PredicatesDecideWhatRuns) {
  Core::Device::ReenumeratePredicate everything;
  root->Reenumerate(everything);
  Script::TakeLog();

  struct Case {
    const char* what;
    Texts refused;
    Texts log;
    Texts rootChildren;
  } cases[] = {
      {"no descent below N1",
       {"descend@MR:0,N1"},
       {"DISCOVER_NODES@MR:0", "READ_NODE@MR:0,N1", "DISCOVER_LEAVES@MR:0,N1", "READ_NODE@MR:0,N2",
        "DISCOVER_LEAVES@MR:0,N2", "ASSOCIATE@MR:0,N1", "ASSOCIATE@MR:0,N2", "READ_NODE@MR:0,N1",
        "READ_NODE@MR:0,N2"},
       {"MR:0,N1", "MR:0,N2"}},
      {"no discovery at the root, no expiry: the children stay",
       {"DISCOVER_NODES@MR:0", "expire@MR:0", "descend@MR:0"},
       {},
       {"MR:0,N1", "MR:0,N2"}},
      {"no discovery at the root with expiry: the children go", {"DISCOVER_NODES@MR:0"}, {}, {}},
      {"no discovery at the root, N1 kept from the expiry: only N1 stays",
       {"DISCOVER_NODES@MR:0", "keep@MR:0,N1", "descend@MR:0"},
       {},
       {"MR:0,N1"}},
      {"reads refused on one device only",
       {"READ_NODE@MR:0,N2", "DISCOVER_LEAVES@MR:0,N1", "DISCOVER_LEAVES@MR:0,N2"},
       {"DISCOVER_NODES@MR:0", "READ_NODE@MR:0,N1", "ASSOCIATE@MR:0,N1", "ASSOCIATE@MR:0,N2",
        "READ_NODE@MR:0,N1"},
       {"MR:0,N1", "MR:0,N2"}},
  };
  for (const Case& c : cases) {
    Predicate predicate;
    predicate.refused = c.refused;
    root->Reenumerate(predicate);
    EXPECT_EQ(Script::TakeLog(), c.log) << c.what;
    EXPECT_EQ(ChildIds(*root), c.rootChildren) << c.what;
    // Restore the full tree for the next case.
    root->Reenumerate(everything);
    Script::TakeLog();
  }

  // Refused write operations are not listed.
  Predicate noWrites;
  noWrites.refused = {"WRITE_NODE@MR:0,N1"};
  root->Reenumerate(noWrites);
  DevicePtr n1 = Child(root, 0);
  EXPECT_EQ(Available(*n1), (Texts{"READ_NODE", "DISCOVER_LEAVES"}));
}

TEST_F(ReenumerationTest, RefreshAndResetWorkOnOneDevice) {
  Core::Device::ReenumeratePredicate everything;
  root->Reenumerate(everything);
  Script::TakeLog();
  DevicePtr n1 = Child(root, 0);
  DevicePtr l1 = Child(n1, 0);

  // Refresh: associations and reads of the device alone, its lists again,
  // the children and their lists untouched.
  Node::Add(MakeOperation("WRITE_LATE", WRITE));
  Core::OperationReturnList refreshed = n1->Refresh();
  EXPECT_EQ(Script::TakeLog(), (Texts{"READ_NODE@MR:0,N1", "ASSOCIATE@MR:0,N1", "READ_NODE@MR:0,N1"}));
  EXPECT_EQ(refreshed.Size(), 4u);
  EXPECT_EQ(Available(*n1), (Texts{"READ_NODE", "DISCOVER_LEAVES", "WRITE_NODE", "WRITE_LATE"}));
  EXPECT_EQ(Child(n1, 0).Get(), l1.Get());
  EXPECT_EQ(Available(*l1), (Texts{"READ_LEAF", "WRITE_LEAF"}));

  // Reset: runs nothing, drops every child, lists reads and discovery but no
  // write operation, also on a later read of the lists.
  Core::OperationReturnList reset = n1->Reset();
  EXPECT_TRUE(Script::TakeLog().empty());
  EXPECT_EQ(Results(reset), (Texts{"OPERATION_DEVICE_INTERFACE=ATTR_VALUE_STATUS_SUCCESS"}));
  EXPECT_TRUE(n1->ChildrenBegin() == n1->ChildrenEnd());
  EXPECT_FALSE(l1->IsPresent());
  EXPECT_EQ(Available(*n1), (Texts{"READ_NODE", "DISCOVER_LEAVES"}));
  EXPECT_EQ(Available(*n1), (Texts{"READ_NODE", "DISCOVER_LEAVES"}));
}

TEST_F(ReenumerationTest, TopLevelRescanStopsAtControllers) {
  Script::Reset();
  auto discoverTop = MakeOperation("OPERATION_DISCOVER_TOP", DISCOVER);
  auto discoverControllers = MakeOperation("OPERATION_DISCOVER_ARRAY_CONTROLLERS", DISCOVER);
  auto discoverOther = MakeOperation("OPERATION_DISCOVER_INITIATORS", DISCOVER);
  auto discoverDrives = MakeOperation("OPERATION_DISCOVER_PHYSICAL_DRIVES", DISCOVER);
  Root::Add(discoverTop);
  Node::Add(discoverControllers);
  Node::Add(discoverOther);
  Node::Add(discoverDrives);
  Node::Add(associate);
  const char* storage = Core::Device::ATTR_VALUE_TYPE_STORAGE_SYSTEM;
  const char* controller = Core::Device::ATTR_VALUE_TYPE_ARRAY_CONTROLLER;
  Script::SetChildren("MR:0", {NodeSpec("S", storage, true), NodeSpec("A", controller)});
  Script::SetChildren("MR:0,S", {NodeSpec("B", controller)});
  Script::SetChildren("MR:0,A", {LeafSpec("D")});
  Script::SetChildren("MR:0,S,B", {LeafSpec("E")});

  // A full run first: the drives under the controllers exist.
  Core::Device::ReenumeratePredicate everything;
  root->Reenumerate(everything);
  DevicePtr s = Child(root, 0);
  DevicePtr a = Child(root, 1);
  ASSERT_EQ(ChildIds(*a), (Texts{"MR:0,A,D"}));
  Script::TakeLog();

  TopLevelReenumeratePredicate topLevel(root);
  root->Reenumerate(topLevel);
  for (const std::string& entry : Script::TakeLog()) {
    EXPECT_TRUE(entry == "OPERATION_DISCOVER_TOP@MR:0" ||
                entry == "OPERATION_DISCOVER_ARRAY_CONTROLLERS@MR:0,S")
        << entry;
  }
  EXPECT_EQ(ChildIds(*s), (Texts{"MR:0,S,B"}));
  EXPECT_TRUE(a->ChildrenBegin() == a->ChildrenEnd()) << "drives are only found by the skipped discovery";
  EXPECT_TRUE(Child(s, 0)->ChildrenBegin() == Child(s, 0)->ChildrenEnd());

  // Started below the root, every discovery runs (associations too).
  Interface::StorageMod::DefaultReenumeratePredicate fromController(a);
  a->Reenumerate(fromController);
  EXPECT_EQ(Script::TakeLog(),
            (Texts{"OPERATION_DISCOVER_ARRAY_CONTROLLERS@MR:0,A", "OPERATION_DISCOVER_INITIATORS@MR:0,A",
                   "OPERATION_DISCOVER_PHYSICAL_DRIVES@MR:0,A", "ASSOCIATE@MR:0,A"}));
  EXPECT_EQ(ChildIds(*a), (Texts{"MR:0,A,D"}));
  Interface::StorageMod::DefaultReenumeratePredicate empty((DevicePtr()));
  EXPECT_FALSE(empty.ShouldDiscover(a, "OPERATION_DISCOVER_PHYSICAL_DRIVES"));
}

TEST_F(ReenumerationTest, UnavailableAssociationsAndFailuresAreRecorded) {
  associate->SetVerdict([](Core::Device& device) -> const char* {
    return device.GetValueString(Core::Device::ATTR_NAME_UNIQUE_ID) == "MR:0,N2" ? kBlocked : nullptr;
  });
  readNode->SetStatus(OperationReturn::ATTR_VALUE_STATUS_FAILURE);
  Core::Device::ReenumeratePredicate everything;
  Core::OperationReturnList results = root->Reenumerate(everything);
  EXPECT_EQ(Unavailable(*Child(root, 1)),
            (Texts{std::string("READ_BLOCKED:") + kBlocked, std::string("ASSOCIATE:") + kBlocked}));
  // Failures are reported and the run goes on to the end.
  size_t failures = 0;
  for (auto it = results.Begin(); it != results.End(); ++it) {
    failures += it->IsSuccess() ? 0 : 1;
  }
  EXPECT_EQ(failures, 4u);  // READ_NODE on N1 and N2, main and late
  EXPECT_THAT(*(--results.End()), Succeeded());

  // A run that performs nothing answers only the closing entry.
  Script::Reset();
  DevicePtr bare = MakeChild(LeafSpec("bare"));
  root->AddDevice(bare);
  Core::OperationReturnList nothing = bare->Reenumerate(everything);
  EXPECT_EQ(Results(nothing), (Texts{"OPERATION_DEVICE_INTERFACE=ATTR_VALUE_STATUS_SUCCESS"}));
  EXPECT_EQ(Text(nothing.Begin()->GetValueString(OperationReturn::ATTR_NAME_UNIQUE_ID)), "MR:0,bare");
}

namespace {

// Subscribers stay for the life of the process: this one logs only while a
// test wants it.
class RecordingSubscriber : public Core::DeviceEventSubscriber {
 public:
  void OnDeviceEvent(DevicePtr device) override {
    if (active) {
      Script::Log("NOTICE@" + Text(device->GetValueString(Core::Device::ATTR_NAME_UNIQUE_ID)));
    }
  }
  static std::atomic<bool> active;
};

std::atomic<bool> RecordingSubscriber::active(false);

}  // namespace

TEST_F(ReenumerationTest, BeforeReenumerateSubscribersAreCalledFirst) {
  Common::shared_ptr<Core::DeviceEventSubscriber> subscriber(new RecordingSubscriber());
  EXPECT_TRUE(
      Core::Device::Subscribe(Core::Device::ATTR_VALUE_DEVICE_EVENT_TYPE_BEFORE_REENUMERATE, subscriber));
  EXPECT_TRUE(
      Core::Device::Subscribe(Core::Device::ATTR_VALUE_DEVICE_EVENT_TYPE_BEFORE_REENUMERATE, subscriber));
  EXPECT_FALSE(Core::Device::Subscribe("ATTR_VALUE_DEVICE_EVENT_TYPE_OTHER", subscriber));
  Root::Add(MakeOperation("READ_ROOT", READ));
  RecordingSubscriber::active = true;
  root->Refresh();
  RecordingSubscriber::active = false;
  // Once (the same object was subscribed twice), before the run's operations.
  EXPECT_EQ(Script::TakeLog(), (Texts{"NOTICE@MR:0", "READ_ROOT@MR:0"}));
}

// A write operation that re-enumerates from inside its perform takes the tree
// mutex again, never after a device mutex: two threads that refresh and
// perform across two lock groups cannot deadlock.
TEST_F(ReenumerationTest, NestedRefreshInsidePerformKeepsTheLockOrder) {
  Script::Reset();
  Script::SetChildren("MR:0", {NodeSpec("S", Core::Device::ATTR_VALUE_TYPE_STORAGE_SYSTEM, true)});
  Root::Add(discoverNodes);
  Core::Device::ReenumeratePredicate everything;
  root->Reenumerate(everything);
  DevicePtr storage = Child(root, 0);
  ASSERT_NE(storage->GetMutex().Get(), root->GetMutex().Get());

  // Performed on the storage system (its own lock group), it refreshes itself
  // and the root (the root's lock group).
  Root* rootObject = static_cast<Root*>(root.Get());
  auto rescan = MakeOperation("WRITE_RESCAN", WRITE);
  rescan->SetBody([rootObject](Core::Device& device, FakeOperation&) {
    // A write re-enumerates once it applies (core/WriteRun.h).
    OperationReturn result;
    if (!Core::Apply(result)) return result;
    device.Refresh();
    rootObject->Refresh();
    return result;
  });
  OperationReturn nested = storage->Perform(rescan);
  EXPECT_THAT(nested, Succeeded());
  Script::TakeLog();

  // Two threads, each holding the engine lock around its call and its
  // results, as requests and event threads do.
  std::atomic<bool> failed(false);
  std::thread performer([&] {
    for (int i = 0; i < 200; ++i) {
      Core::EngineLock engine;
      failed = failed || !storage->Perform(rescan).IsSuccess();
    }
  });
  std::thread refresher([&] {
    for (int i = 0; i < 200; ++i) {
      Core::EngineLock engine;
      root->Reenumerate(everything);  // root, then the storage system
    }
  });
  performer.join();
  refresher.join();
  EXPECT_FALSE(failed);
  Script::TakeLog();
}

}  // namespace ReenumerationTest
