// The state generation (core/EngineState.h) moves by one rule: for a real
// change of what the tree shows, and only for one. A table of every kind of
// setter of the device model, each once with the value it had (nothing
// moves) and once with another (it moves); a re-enumeration that finds
// everything as it was moves nothing, whatever it rebuilt on the way, and
// one that finds a value, a child, an operation's verdict or an
// association otherwise moves it; a setting moves it only where it is
// settled, at the start of a request, and one switched and put back between
// two settlings moves nothing.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/Any.h"
#include "core/Device.h"
#include "core/DeviceAssociation.h"
#include "core/DeviceLookup.h"
#include "core/EngineState.h"
#include "core/PassMemo.h"
#include "core/ReenumeratePredicates.h"
#include "tests/core/support/TestTree.h"

using Core::DeviceOperation;
using namespace TestTree;

namespace generation_test {

constexpr int32_t kRead = DeviceOperation::TYPE_READ;
constexpr int32_t kWrite = DeviceOperation::TYPE_WRITE;
constexpr int32_t kDiscover = DeviceOperation::TYPE_DISCOVER;
constexpr int32_t kAssociate = DeviceOperation::TYPE_ASSOCIATION;

ChildSpec NodeSpec(const std::string& key) {
  ChildSpec spec;
  spec.key = key;
  return spec;
}

ChildSpec LeafSpec(const std::string& key) {
  ChildSpec spec;
  spec.leaf = true;
  spec.key = key;
  return spec;
}

Core::AttributeList ListOf(const char* first, const char* second) {
  Core::AttributeList list;
  list.PushBack(Core::AttributeValue(first));
  list.PushBack(Core::AttributeValue(second));
  return list;
}

// The write operations of the base predicate are listed in the pass; this
// one leaves them to be listed when read, as the pages' reads do.
class ListedWhenRead : public Core::Device::ReenumeratePredicate {
 public:
  bool ShouldSkipWriteOperations() override { return true; }
};

// Root discovers N1 (leaves L1 and L2 below it); nodes read their scripted
// attributes, associate their first leaf and offer a write whose verdict
// the test sets.
class StateGenerationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Script::Reset();
    root = Root::Make();
    // As the device factory marks its root: the tree the pages see.
    root->ShowAsTree();
    Root::Add(discoverNodes);
    Node::Add(readNode);
    Node::Add(discoverLeaves);
    Node::Add(associate);
    Node::Add(writeNode);
    Leaf::Add(readLeaf);
    Script::SetChildren("MR:0", {NodeSpec("N1")});
    Script::SetChildren("MR:0,N1", {LeafSpec("L1"), LeafSpec("L2")});
    Script::SetAttribute("MR:0,N1", "ATTR_NAME_COLOR", "red");
    Script::SetAttribute("MR:0,N1,L1", "ATTR_NAME_SIZE", "10");
    writeNode->SetVerdict([this](Core::Device&) { return verdict; });
    associate->SetBody([this](Core::Device& device, FakeOperation&) {
      Common::shared_ptr<Core::DeviceAssociation> link(new Core::DeviceAssociation("ASSOCIATION_TEST"));
      for (auto it = device.ChildrenBegin(); it != device.ChildrenEnd(); ++it) {
        if (Text((*it)->GetValueString(Core::Device::ATTR_NAME_UNIQUE_ID)) == linked)
          Core::DevicePublisher::Publish(*link, *it);
      }
      Core::DeviceAssociationPublisher::Publish(device, link);
      return Core::OperationReturn();
    });
    root->Refresh();
    Core::Device::ReenumeratePredicate everything;
    root->Reenumerate(everything);
    node = *root->ChildrenBegin();
    leaf = *node->ChildrenBegin();
  }

  void TearDown() override {
    static_cast<Root*>(root.Get())->ReleaseSelf();
    Script::Reset();
  }

  // Whether the change moved the generation.
  static bool Moves(const std::function<void()>& change) {
    const uint64_t before = Core::StateGeneration();
    change();
    return Core::StateGeneration() != before;
  }

  DevicePtr root;
  DevicePtr node;
  DevicePtr leaf;
  const char* verdict = nullptr;  // the write's: available
  std::string linked = "MR:0,N1,L1";
  FakeHandle discoverNodes = MakeOperation("DISCOVER_NODES", kDiscover);
  FakeHandle readNode = MakeOperation("READ_NODE", kRead);
  FakeHandle discoverLeaves = MakeOperation("DISCOVER_LEAVES", kDiscover);
  FakeHandle associate = MakeOperation("ASSOCIATE", kAssociate);
  FakeHandle writeNode = MakeOperation("WRITE_NODE", kWrite);
  FakeHandle readLeaf = MakeOperation("READ_LEAF", kRead);
};

TEST_F(StateGenerationTest, EverySetterMovesItForAnotherValueAndNotForTheSame) {
  // Each setter: what gives it a known value, then that value set again,
  // then another.
  struct Setter {
    const char* what;
    std::function<void()> known;
    std::function<void()> same;
    std::function<void()> other;
  };
  const Core::AttributeList list = ListOf("a", "b");
  const Core::AttributeList reordered = ListOf("b", "a");
  const auto set = [](const DevicePtr& device, const Core::Attribute& attribute) {
    return [device, attribute] { device->SetAttribute(attribute); };
  };
  const auto secret = [this](const char* value) {
    return [this, value] {
      node->SetPrivateAttribute(Core::PrivateAttribute("ATTR_NAME_SECRET", Common::Any(Common::string(value))));
    };
  };
  // A switch counts once settled, as the request after it does first.
  const auto zavo = [](const char* value) {
    return [value] {
      EXPECT_TRUE(SetCapabilityMaskSwitch("ATTR_NAME_CAPABILITY_MASK_ZAVO", value));
      Core::EngineState::Current().Settle();
    };
  };
  const std::vector<Setter> setters = {
      {"an attribute's text", set(node, Core::Attribute("ATTR_NAME_COLOR", "red")),
       set(node, Core::Attribute("ATTR_NAME_COLOR", "red")), set(node, Core::Attribute("ATTR_NAME_COLOR", "blue"))},
      {"an attribute's number", set(leaf, Core::Attribute("ATTR_NAME_COUNT", uint32_t(3))),
       set(leaf, Core::Attribute("ATTR_NAME_COUNT", uint32_t(3))),
       set(leaf, Core::Attribute("ATTR_NAME_COUNT", uint32_t(4)))},
      {"an attribute's type (the same text, another type)", set(leaf, Core::Attribute("ATTR_NAME_COUNT", uint32_t(4))),
       set(leaf, Core::Attribute("ATTR_NAME_COUNT", uint32_t(4))), set(leaf, Core::Attribute("ATTR_NAME_COUNT", "4"))},
      {"an attribute's list, in its order", set(leaf, Core::Attribute("ATTR_NAME_LIST", list)),
       set(leaf, Core::Attribute("ATTR_NAME_LIST", list)), set(leaf, Core::Attribute("ATTR_NAME_LIST", reordered))},
      {"an attribute removed", set(leaf, Core::Attribute("ATTR_NAME_LIST", list)),
       [&] { leaf->RemoveAttribute("ATTR_NAME_NEVER_THERE"); }, [&] { leaf->RemoveAttribute("ATTR_NAME_LIST"); }},
      {"the attributes copied in", [] {},
       [&] {
         const Core::AttributeSource same(*node);
         static_cast<Core::AttributeSource&>(*node) = same;
       },
       [&] {
         Core::AttributeSource other(*node);
         other.SetAttribute(Core::Attribute("ATTR_NAME_EXTRA", "x"));
         static_cast<Core::AttributeSource&>(*node) = other;
       }},
      {"a private attribute", secret("x"), secret("x"), secret("y")},
      {"a private attribute removed", secret("x"), [&] { node->RemovePrivateAttribute("ATTR_NAME_NEVER_THERE"); },
       [&] { node->RemovePrivateAttribute("ATTR_NAME_SECRET"); }},
      {"an association replaced by its like, or by another", [] {},
       [&] {
         const Common::shared_ptr<Core::DeviceAssociation> held = node->GetAssociation("ASSOCIATION_TEST");
         Common::shared_ptr<Core::DeviceAssociation> like(new Core::DeviceAssociation("ASSOCIATION_TEST"));
         for (auto it = held->DevicesBegin(); it != held->DevicesEnd(); ++it) like->AddDevice(*it);
         node->AddAssociation(like);
       },
       [&] {
         Common::shared_ptr<Core::DeviceAssociation> other(new Core::DeviceAssociation("ASSOCIATION_TEST"));
         other->AddDevice(node);
         node->AddAssociation(other);
       }},
      {"a member of a held association", [] {},
       [&] { node->GetAssociation("ASSOCIATION_TEST")->RemoveDevice(root); },
       [&] { node->GetAssociation("ASSOCIATION_TEST")->AddDevice(leaf); }},
      {"a capability switch", zavo("ATTR_VALUE_CAPABILITY_MASK_ZAVO_ENABLE"),
       zavo("ATTR_VALUE_CAPABILITY_MASK_ZAVO_ENABLE"), zavo("ATTR_VALUE_CAPABILITY_MASK_ZAVO_DISABLE")},
  };
  ASSERT_NE(node->GetAssociation("ASSOCIATION_TEST").Get(), nullptr);
  for (const Setter& setter : setters) {
    SCOPED_TRACE(setter.what);
    setter.known();
    EXPECT_FALSE(Moves(setter.same)) << "set to the value it had";
    EXPECT_TRUE(Moves(setter.other)) << "set to another";
  }
  zavo("ATTR_VALUE_CAPABILITY_MASK_ZAVO_ENABLE")();
  // Attaching and detaching a device is a change; a device that is not in
  // the tree (not yet attached, detached, or a copy of the tree) changes
  // nothing the tree shows.
  DevicePtr added = MakeChild(LeafSpec("L9"));
  EXPECT_FALSE(Moves([&] { added->SetAttribute(Core::Attribute("ATTR_NAME_COLOR", "red")); }));
  EXPECT_TRUE(Moves([&] { node->AddDevice(added); }));
  EXPECT_TRUE(Moves([&] { added->SetAttribute(Core::Attribute("ATTR_NAME_COLOR", "blue")); }));
  EXPECT_TRUE(Moves([&] { node->RemoveDevice(added); }));
  EXPECT_FALSE(Moves([&] { added->SetAttribute(Core::Attribute("ATTR_NAME_COLOR", "green")); }));
  const DevicePtr copy = node->CloneTree();
  EXPECT_FALSE(Moves([&] { copy->SetAttribute(Core::Attribute("ATTR_NAME_COLOR", "copied")); }));
}

// A setting is settled at one point, the start of a request (Settle):
// reading the generation settles nothing, whoever reads it first.
TEST_F(StateGenerationTest, ASettingMovesItWhenItsValueDiffersAtTheNextSettling) {
  static const char kSetting = 0;
  Core::EngineState& state = Core::EngineState::Current();
  const auto settles = [&](const std::function<void()>& change) {
    return Moves([&] {
      change();
      state.Settle();
    });
  };
  Core::SettingChanged(&kSetting, 1);
  state.Settle();
  EXPECT_FALSE(settles([] { Core::SettingChanged(&kSetting, 1); })) << "the value it had";
  EXPECT_FALSE(settles([] {
    Core::SettingChanged(&kSetting, 2);
    Core::SettingChanged(&kSetting, 1);
  })) << "switched and put back before the settling";
  EXPECT_TRUE(settles([] { Core::SettingChanged(&kSetting, 2); })) << "another value";
  uint64_t between = 0;
  EXPECT_TRUE(settles([&] {
    Core::SettingChanged(&kSetting, 1);
    state.Settle();
    between = Core::StateGeneration();
    Core::SettingChanged(&kSetting, 2);
  })) << "settled between: both changes count";
  EXPECT_NE(Core::StateGeneration(), between);

  // Read before the settling: nothing moves until it.
  const uint64_t before = Core::StateGeneration();
  Core::SettingChanged(&kSetting, 3);
  EXPECT_EQ(Core::StateGeneration(), before) << "a reading settled the setting";
  EXPECT_TRUE(state.Settle());
  EXPECT_NE(Core::StateGeneration(), before);
  EXPECT_FALSE(state.Settle()) << "settled twice";
}

TEST_F(StateGenerationTest, AReenumerationMovesItOnlyWhenItFindsSomethingOtherwise) {
  struct Pass {
    const char* what;
    std::function<void()> before;  // what the estate does between the passes
    bool moves;
  };
  const std::vector<Pass> passes = {
      {"everything as it was", [] {}, false},
      {"an attribute read otherwise", [] { Script::SetAttribute("MR:0,N1", "ATTR_NAME_COLOR", "green"); }, true},
      {"as it was again", [] {}, false},
      {"a child gone", [] { Script::SetChildren("MR:0,N1", {LeafSpec("L1")}); }, true},
      {"a child new", [] { Script::SetChildren("MR:0,N1", {LeafSpec("L1"), LeafSpec("L3")}); }, true},
      {"a write's verdict otherwise", [this] { verdict = "ATTR_VALUE_UNAVAILABLE_REASON_TEST"; }, true},
      {"its reason otherwise", [this] { verdict = "ATTR_VALUE_UNAVAILABLE_REASON_OTHER"; }, true},
      {"an association's member otherwise", [this] { linked = "MR:0,N1,L3"; }, true},
      {"as it was once more", [] {}, false},
  };
  for (const bool whenRead : {false, true}) {
    SCOPED_TRACE(whenRead ? "write operations listed when read" : "listed in the pass");
    for (const Pass& pass : passes) {
      SCOPED_TRACE(pass.what);
      pass.before();
      const bool moved = Moves([&] {
        if (whenRead) {
          ListedWhenRead predicate;
          root->Reenumerate(predicate);
          // As the tree's writer reads them.
          Available(*node);
          Available(*leaf);
        } else {
          Core::Device::ReenumeratePredicate everything;
          root->Reenumerate(everything);
        }
      });
      EXPECT_EQ(moved, pass.moves);
    }
    // Back to the start for the second round.
    Script::SetAttribute("MR:0,N1", "ATTR_NAME_COLOR", "red");
    Script::SetChildren("MR:0,N1", {LeafSpec("L1"), LeafSpec("L2")});
    verdict = nullptr;
    linked = "MR:0,N1,L1";
    Core::Device::ReenumeratePredicate everything;
    root->Reenumerate(everything);
    leaf = *node->ChildrenBegin();
  }
}

}  // namespace generation_test
