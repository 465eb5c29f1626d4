// The memos of one re-enumeration: alive for its length, shared with nested
// ones, and emptied whenever the tree changes shape; those worked out from
// the devices' attributes are not answered once any device has changed.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "common/Any.h"
#include "core/Device.h"
#include "core/PassMemo.h"
#include "tests/core/support/TestTree.h"

using namespace TestTree;

namespace {

// A payload whose value shows which stored entry came back. The memo takes entries as unique_ptr,
// so it owns them, and Find hands back a plain pointer that is null when there is nothing to
// answer.
struct Number : Core::PassMemo::Entry {
  explicit Number(int value) : value(value) {}
  int value;
};

// Only the address serves as a key, and the character itself is never read.
const char kTag = 0;

// Each test starts from a three-level tree, root over node "A" over leaf "A1", so that changes can
// be made both at a leaf and to a whole subtree.
class PassMemoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Script::Reset();
    root = Root::Make();
    node = Attach(root, false, "A");
    leaf = Attach(node, true, "A1");
  }

  void TearDown() override {
    static_cast<Root*>(root.Get())->ReleaseSelf();
    Script::Reset();
  }

  // The check is EXPECT rather than ASSERT because a fatal assertion needs a function returning
  // void, and this one returns the child.
  static DevicePtr Attach(const DevicePtr& parent, bool leaf, const std::string& key) {
    ChildSpec spec;
    spec.leaf = leaf;
    spec.key = key;
    DevicePtr child = MakeChild(spec);
    EXPECT_TRUE(parent->AddDevice(child));
    return child;
  }

  // Stores an entry and answers whether it is still there after the change.
  static bool KeptAcross(const std::function<void()>& change) {
    // Current() is null outside a Scope and is used here unchecked, so the caller must hold one.
    // Each call stores its own 7 first, which keeps a change that emptied the memos from affecting
    // the next check.
    Core::PassMemo* memo = Core::PassMemo::Current();
    memo->Store(&kTag, &kTag, std::make_unique<Number>(7));
    change();
    Number* found = memo->Find<Number>(&kTag, &kTag);
    return found != nullptr && found->value == 7;
  }

  DevicePtr root;
  DevicePtr node;
  DevicePtr leaf;
};

TEST_F(PassMemoTest, MemosLiveForTheOutermostReenumeration) {
  EXPECT_EQ(Core::PassMemo::Current(), nullptr);
  {
    Core::PassMemo::Scope outer;
    Core::PassMemo* memo = Core::PassMemo::Current();
    ASSERT_NE(memo, nullptr);
    memo->Store(&kTag, &kTag, std::make_unique<Number>(1));
    {
      // A nested scope joins the memo already open: its end must neither close that memo nor lose
      // the 1 stored before it.
      Core::PassMemo::Scope nested;
      EXPECT_EQ(Core::PassMemo::Current(), memo);
    }
    EXPECT_EQ(Core::PassMemo::Current(), memo);
    ASSERT_NE(memo->Find<Number>(&kTag, &kTag), nullptr);
    EXPECT_EQ(memo->Find<Number>(&kTag, &kTag)->value, 1);
    // Both keys must match. The first is the same here and only the second differs, yet nothing is
    // found.
    EXPECT_EQ(memo->Find<Number>(&kTag, &node), nullptr) << "another tag";
  }
  EXPECT_EQ(Core::PassMemo::Current(), nullptr);

  // A re-enumeration has memos while its operations run, and none after.
  std::vector<bool> seen;
  FakeHandle read(new FakeOperation("OPERATION_READ_TEST", Core::DeviceOperation::TYPE_READ,
                                    Core::DeviceOperation::PASS_MAIN));
  read->SetBody([&](Core::Device&, FakeOperation&) {
    seen.push_back(Core::PassMemo::Current() != nullptr);
    return Core::OperationReturn();
  });
  Root::Add(read);
  root->Refresh();
  // Exactly one true shows two things: the body ran once, and a memo was current although the test
  // opened no Scope itself.
  EXPECT_EQ(seen, (std::vector<bool>{true}));
  EXPECT_EQ(Core::PassMemo::Current(), nullptr);
}

TEST_F(PassMemoTest, EveryChangeOfTheTreesShapeEmptiesThem) {
  Core::PassMemo::Scope scope;
  EXPECT_TRUE(KeptAcross([] {})) << "no change";
  EXPECT_TRUE(KeptAcross([&] { leaf->SetAttribute(Core::Attribute("ATTR_NAME_COLOR", "red")); }))
      << "attributes are not the shape";
  DevicePtr added;
  // The new child is kept outside the lambda because the next check removes that same device.
  EXPECT_FALSE(KeptAcross([&] { added = Attach(node, true, "A2"); })) << "attached";
  EXPECT_FALSE(KeptAcross([&] { node->RemoveDevice(added); })) << "dropped";
  EXPECT_FALSE(KeptAcross([&] { root->RemoveDevice(node); })) << "a subtree dropped";
}

TEST_F(PassMemoTest, LastingEntriesOutliveChangesOfTheTreeButNotThePass) {
  {
    Core::PassMemo::Scope scope;
    Core::PassMemo* memo = Core::PassMemo::Current();
    memo->StoreLasting(&kTag, &kTag, std::make_unique<Number>(5));
    // Plain and lasting entries are held apart even under equal keys: this 6 does not overwrite
    // the 5, and losing the 6 below leaves the 5 in place.
    memo->Store(&kTag, &kTag, std::make_unique<Number>(6));
    DevicePtr added = Attach(node, true, "A2");
    node->RemoveDevice(added);
    leaf->SetAttribute(Core::Attribute("ATTR_NAME_COLOR", "red"));
    EXPECT_EQ(memo->Find<Number>(&kTag, &kTag), nullptr) << "the plain entry follows the tree";
    ASSERT_NE(memo->FindLasting<Number>(&kTag, &kTag), nullptr);
    EXPECT_EQ(memo->FindLasting<Number>(&kTag, &kTag)->value, 5);
    // Storing again under the same keys replaces the entry, so 5 becomes 8.
    memo->StoreLasting(&kTag, &kTag, std::make_unique<Number>(8));
    EXPECT_EQ(memo->FindLasting<Number>(&kTag, &kTag)->value, 8) << "replaced";
  }
  Core::PassMemo::Scope next;
  EXPECT_EQ(Core::PassMemo::Current()->FindLasting<Number>(&kTag, &kTag), nullptr) << "another pass";
}

TEST_F(PassMemoTest, FreshEntriesAreNotAnsweredOnceAnyDeviceChanged) {
  Core::PassMemo::Scope scope;
  Core::PassMemo* memo = Core::PassMemo::Current();
  // Works like KeptAcross but asks through FindFresh, which also turns down an entry when an
  // attribute has changed since it was stored.
  const auto keptAcross = [&](const std::function<void()>& change) {
    memo->Store(&kTag, &kTag, std::make_unique<Number>(7));
    change();
    Number* found = memo->FindFresh<Number>(&kTag, &kTag);
    return found != nullptr && found->value == 7;
  };
  EXPECT_TRUE(keptAcross([] {})) << "no change";
  EXPECT_TRUE(keptAcross([&] { leaf->GetValueString("ATTR_NAME_COLOR"); })) << "a read";
  // The order of these checks matters: this one sets red, the next sets red again and so changes
  // nothing, and the removal after it needs the attribute to be there.
  EXPECT_FALSE(keptAcross([&] { leaf->SetAttribute(Core::Attribute("ATTR_NAME_COLOR", "red")); }))
      << "an attribute set";
  EXPECT_TRUE(keptAcross([&] { leaf->SetAttribute(Core::Attribute("ATTR_NAME_COLOR", "red")); }))
      << "set again to the same value: nothing changed";
  EXPECT_FALSE(keptAcross([&] { leaf->RemoveAttribute("ATTR_NAME_COLOR"); })) << "an attribute removed";
  EXPECT_FALSE(keptAcross([&] { leaf->Clear(); })) << "the attributes cleared";
  EXPECT_FALSE(keptAcross([&] {
    leaf->SetPrivateAttribute(Core::PrivateAttribute("ATTR_NAME_SECRET", Common::Any(Common::string("x"))));
  })) << "a private attribute set";
  // Relies on the private attribute set by the check before, as removing one that is absent would
  // be a different case.
  EXPECT_FALSE(keptAcross([&] { leaf->RemovePrivateAttribute("ATTR_NAME_SECRET"); }))
      << "a private attribute removed";
  EXPECT_FALSE(keptAcross([&] { Attach(node, true, "A2"); })) << "the shape";
  // The plain entries stay across attribute changes, as before.
  memo->Store(&kTag, &node, std::make_unique<Number>(3));
  leaf->SetAttribute(Core::Attribute("ATTR_NAME_COLOR", "blue"));
  // The same entry is asked for in two ways after one attribute change: Find still answers it,
  // FindFresh does not.
  EXPECT_NE(memo->Find<Number>(&kTag, &node), nullptr);
  EXPECT_EQ(memo->FindFresh<Number>(&kTag, &node), nullptr);
}

}  // namespace
