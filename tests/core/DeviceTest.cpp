// The device: perform, operation lists, associations, attaching and merging
// children, lock groups, copies of subtrees and detaching dropped subtrees.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "common/Stream.h"
#include "common/TraceLog.h"
#include "core/Capability.h"
#include "core/Device.h"
#include "core/DeviceAssociation.h"
#include "core/DeviceComposite.h"
#include "core/Framework.h"
#include "core/PassMemo.h"
#include "core/OfferedArguments.h"
#include "tests/core/support/TestTree.h"
#include "tests/support/OperationResults.h"

using Core::Attribute;
using Core::OperationReturn;
using namespace TestTree;
using ZavoTest::Succeeded;

namespace {

class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Script::Reset();
    root = Root::Make();
  }

  void TearDown() override {
    static_cast<Root*>(root.Get())->ReleaseSelf();
    Common::ClearTraceStreams();
    Script::Reset();
  }

  // Attaches a child built from the spec under the parent.
  DevicePtr Attach(const DevicePtr& parent, const ChildSpec& spec) {
    DevicePtr child = MakeChild(spec);
    EXPECT_TRUE(parent->AddDevice(child));
    return child;
  }

  // Lines traced while the returned buffer is registered.
  // Owned by the trace log until TearDown clears it.
  Common::OutputStreamToBuffer* CaptureTrace() {
    Common::OutputStreamToBuffer* buffer = new Common::OutputStreamToBuffer();
    Common::RegisterTraceStream(Common::shared_ptr<Common::OutputStream>(buffer));
    return buffer;
  }

  static std::vector<std::string> Messages(Common::OutputStreamToBuffer& buffer) {
    // Each line: "[" + time + "] " + message + "\r\n".
    std::vector<std::string> messages;
    std::string text(buffer.GetString().CStr(), buffer.GetString().Length());
    size_t start = 0;
    for (size_t end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", start)) {
      std::string line = text.substr(start, end - start);
      messages.push_back(line.substr(line.find("] ") + 2));
      start = end + 2;
    }
    return messages;
  }

  DevicePtr root;
};

ChildSpec NodeSpec(const std::string& key, bool ownLockGroup = false) {
  ChildSpec spec;
  spec.key = key;
  spec.ownLockGroup = ownLockGroup;
  return spec;
}

ChildSpec LeafSpec(const std::string& key) {
  ChildSpec spec;
  spec.leaf = true;
  spec.key = key;
  return spec;
}

// A visitor that is no test operation at all.
class ForeignOperation : public Core::DeviceOperation {
 public:
  ForeignOperation() : Core::DeviceOperation(7) {}

 private:
  Common::string pNameImpl() const override { return "OPERATION_FOREIGN"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
};

// An operation that offers RAID "5" and, unless its lists only suggest,
// takes no other.
class ListedOperation : public FakeOperation {
 public:
  explicit ListedOperation(bool listsBind)
      : FakeOperation("OPERATION_WRITE_LISTED", TYPE_WRITE, 7), m_listsBind(listsBind) {}
  Common::shared_ptr<Core::Capability> GetCapabilities(DevicePtr) override {
    Common::shared_ptr<Core::Capability> root(new Core::Capability());
    Common::shared_ptr<Core::Capability> raid(new CapabilityClass(
        "ATTR_NAME_RAID", Core::Capability::ATTR_VALUE_INSTANCE_TYPE_STRING,
        Core::Capability::ATTR_VALUE_CARDINALITY_SINGLE, Core::Capability::ATTR_VALUE_ACTION_ABSOLUTE,
        Core::Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED));
    raid->AddInstance("5", true, false);
    root->AddCapability(raid);
    return root;
  }

 private:
  bool pListsBindImpl() const override { return m_listsBind; }
  bool m_listsBind;
};

}  // namespace

TEST_F(DeviceTest, PerformRunsNothingForAValueNoListOffers) {
  DevicePtr node = Attach(root, NodeSpec("N"));
  Script::TakeLog();
  for (const bool listsBind : {true, false}) {
    SCOPED_TRACE(listsBind ? "binding lists" : "suggesting lists");
    Common::shared_ptr<Core::DeviceOperation> operation(new ListedOperation(listsBind));
    operation->AddArgument(
        Core::DeviceOperation::Argument(Core::DeviceOperation::SET, Attribute("ATTR_NAME_RAID", "6")));
    OperationReturn result = node->Perform(operation);
    EXPECT_FALSE(operation->HasArgument("ATTR_NAME_RAID"));
    if (listsBind) {
      EXPECT_TRUE(Script::TakeLog().empty()) << "the operation ran";
      EXPECT_EQ(Text(result.GetValueString(OperationReturn::ATTR_NAME_STATUS)),
                OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID);
      EXPECT_EQ(Text(result.GetValueString(OperationReturn::ATTR_NAME_ARGUMENT_NAME)), "ATTR_NAME_RAID");
      EXPECT_EQ(Text(result.GetValueString(OperationReturn::ATTR_NAME_UNIQUE_ID)), "MR:0,N");
    } else {
      EXPECT_EQ(Script::TakeLog(), std::vector<std::string>{"OPERATION_WRITE_LISTED@MR:0,N"});
      EXPECT_THAT(result, Succeeded());
    }
    // An offered value runs.
    operation->AddArgument(
        Core::DeviceOperation::Argument(Core::DeviceOperation::SET, Attribute("ATTR_NAME_RAID", "5")));
    EXPECT_THAT(node->Perform(operation), Succeeded());
    EXPECT_EQ(Script::TakeLog(), std::vector<std::string>{"OPERATION_WRITE_LISTED@MR:0,N"});
    EXPECT_FALSE(operation->HasArgument("ATTR_NAME_RAID"));
  }
}

// Whether lists bind or only suggest, an argument the operation does not
// describe, or of a kind it does not take, or given with two values, runs
// nothing, and the result says why.
TEST_F(DeviceTest, PerformRunsNothingForAnArgumentOfAnotherKindOrTwoValues) {
  DevicePtr node = Attach(root, NodeSpec("N"));
  Script::TakeLog();
  typedef Core::DeviceOperation::Argument Argument;
  const struct {
    const char* what;
    std::vector<Argument> given;
    const char* name;
    const char* reason;
  } cases[] = {
      {"an offered level to clear",
       {Argument(Core::DeviceOperation::CLEAR, Attribute("ATTR_NAME_RAID", "5"))},
       "ATTR_NAME_RAID",
       Core::kReasonArgumentKindNotTaken},
      {"two levels",
       {Argument(Core::DeviceOperation::SET, Attribute("ATTR_NAME_RAID", "5")),
        Argument(Core::DeviceOperation::SET, Attribute("ATTR_NAME_RAID", "6"))},
       "ATTR_NAME_RAID",
       Core::kReasonArgumentGivenTwice},
      {"another argument",
       {Argument(Core::DeviceOperation::SET, Attribute("ATTR_NAME_RAID", "5")),
        Argument(Core::DeviceOperation::SET, Attribute("ATTR_NAME_LABEL", "x"))},
       "ATTR_NAME_LABEL",
       Core::kReasonArgumentNotOffered},
      {"another argument added",
       {Argument(Core::DeviceOperation::SET, Attribute("ATTR_NAME_RAID", "5")),
        Argument(Core::DeviceOperation::ADD, Attribute("ATTR_NAME_LABEL", "x"))},
       "ATTR_NAME_LABEL",
       Core::kReasonArgumentNotOffered},
  };
  for (const bool listsBind : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (listsBind ? ", binding lists" : ", suggesting lists"));
      Common::shared_ptr<Core::DeviceOperation> operation(new ListedOperation(listsBind));
      for (const Argument& argument : c.given) operation->AddArgument(argument);
      const OperationReturn result = node->Perform(operation);
      EXPECT_TRUE(Script::TakeLog().empty()) << "the operation ran";
      EXPECT_EQ(Text(result.GetValueString(OperationReturn::ATTR_NAME_STATUS)),
                OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID);
      EXPECT_EQ(Text(result.GetValueString(OperationReturn::ATTR_NAME_ARGUMENT_NAME)), c.name);
      EXPECT_EQ(Text(result.GetValueString(OperationReturn::ATTR_NAME_OPERATION_FAILURE_REASON)), c.reason);
      EXPECT_FALSE(operation->HasArgument("ATTR_NAME_RAID"));
    }
  }
}

// A request's entries are read on a device by one offer built once for the
// device as it is: the lists they leave out stand by it, the entries are
// checked by it, and the perform that follows reads that offer again. The
// offer here changes at each build, as a device's state may between two
// builds: its one list offers the member "a" and the number of the build.
TEST_F(DeviceTest, AReadingAndItsPerformGoByOneOfferBuiltOnce) {
  class MovingOperation : public FakeOperation {
   public:
    MovingOperation() : FakeOperation("OPERATION_WRITE_MOVING", TYPE_WRITE, 7) {}
    Common::shared_ptr<Core::Capability> GetCapabilities(DevicePtr) override {
      ++builds;
      Common::shared_ptr<Core::Capability> root(new Core::Capability());
      Common::shared_ptr<Core::Capability> list(new CapabilityClass(
          "ATTR_NAME_LIST", Core::Capability::ATTR_VALUE_INSTANCE_TYPE_STRING,
          Core::Capability::ATTR_VALUE_CARDINALITY_MULTIPLE, Core::Capability::ATTR_VALUE_ACTION_ABSOLUTE,
          Core::Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED));
      list->AddInstance(("a" + std::to_string(builds)).c_str(), false, true);
      root->AddCapability(list);
      return root;
    }
    int builds = 0;
  };
  DevicePtr node = Attach(root, NodeSpec("N"));
  Script::TakeLog();
  // The member the perform finds in the offer it reads.
  const auto reading = [](std::string& seen) {
    return [&seen](Core::Device& device, FakeOperation& operation) {
      const Common::shared_ptr<Core::Capability> offer = operation.CheckedOffer(device.GetSelf());
      Core::Capability& list = **offer->CapabilitiesBegin();
      seen = Text((*list.CapabilitiesBegin())->GetValueString("ATTR_NAME_LIST"));
      return OperationReturn();
    };
  };

  // Read as a request reads it, then performed.
  Common::shared_ptr<MovingOperation> read(new MovingOperation());
  std::string seen;
  read->SetBody(reading(seen));
  OperationReturn refused;
  EXPECT_TRUE(read->TakesArgumentsAsTheyStand(node, refused))
      << Text(refused.GetValueString(OperationReturn::ATTR_NAME_ARGUMENT_NAME));
  EXPECT_EQ(Text(read->GetArgumentString("ATTR_NAME_LIST")), "a1");
  EXPECT_THAT(node->Perform(read), Succeeded());
  EXPECT_EQ(seen, "a1");
  EXPECT_EQ(read->builds, 1);

  // Given outright and performed: the perform's check builds it, its run
  // reads the same.
  Common::shared_ptr<MovingOperation> given(new MovingOperation());
  given->SetBody(reading(seen));
  given->AddArgument(
      Core::DeviceOperation::Argument(Core::DeviceOperation::SET, Attribute("ATTR_NAME_LIST", "a1")));
  EXPECT_THAT(node->Perform(given), Succeeded());
  EXPECT_EQ(seen, "a1");
  EXPECT_EQ(given->builds, 1);
}

// A request's entries are checked as the request gives them, so that the
// check reads a list as the perform does: a list emptied stands at no
// member, and what its members offer below them is offered no more. The
// offer: LIST (absolute, member "a", below which MODE takes "x") and SPARES
// (relative, member "s", below which SPEED takes "fast").
TEST_F(DeviceTest, NothingBelowAListARequestEmptiesIsTaken) {
  class NestedOperation : public FakeOperation {
   public:
    NestedOperation() : FakeOperation("OPERATION_WRITE_NESTED", TYPE_WRITE, 7) {}
    Common::shared_ptr<Core::Capability> GetCapabilities(DevicePtr) override {
      const auto list = [](const char* name, const char* action, const char* member, const char* below,
                           const char* value) {
        Common::shared_ptr<Core::Capability> outer(new CapabilityClass(
            name, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_STRING,
            Core::Capability::ATTR_VALUE_CARDINALITY_MULTIPLE, action,
            Core::Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED));
        Common::shared_ptr<Core::Capability> inner(new CapabilityClass(
            below, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_STRING,
            Core::Capability::ATTR_VALUE_CARDINALITY_SINGLE, Core::Capability::ATTR_VALUE_ACTION_ABSOLUTE,
            Core::Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED));
        inner->AddInstance(value, false, false);
        outer->AddInstance(member, false, true)->AddCapability(inner);
        return outer;
      };
      Common::shared_ptr<Core::Capability> root(new Core::Capability());
      root->AddCapability(list("ATTR_NAME_LIST", Core::Capability::ATTR_VALUE_ACTION_ABSOLUTE, "a",
                               "ATTR_NAME_MODE", "x"));
      root->AddCapability(list("ATTR_NAME_SPARES", Core::Capability::ATTR_VALUE_ACTION_RELATIVE, "s",
                               "ATTR_NAME_SPEED", "fast"));
      return root;
    }
  };
  using Action = Core::DeviceOperation::EnAction;
  const Action set = Core::DeviceOperation::SET, clear = Core::DeviceOperation::CLEAR;
  const struct {
    const char* what;
    std::vector<std::tuple<Action, const char*, const char*>> given;
    const char* refused;  // the argument named, "" when taken
  } cases[] = {
      {"below a list left out", {{set, "ATTR_NAME_MODE", "x"}, {set, "ATTR_NAME_SPEED", "fast"}}, ""},
      {"lists emptied", {{clear, "ATTR_NAME_LIST", ""}, {clear, "ATTR_NAME_SPARES", ""}}, ""},
      {"below an absolute list emptied", {{clear, "ATTR_NAME_LIST", ""}, {set, "ATTR_NAME_MODE", "x"}},
       "ATTR_NAME_MODE"},
      {"below a relative list emptied", {{clear, "ATTR_NAME_SPARES", ""}, {set, "ATTR_NAME_SPEED", "fast"}},
       "ATTR_NAME_SPEED"},
      {"a choice of one value emptied", {{clear, "ATTR_NAME_MODE", ""}}, "ATTR_NAME_MODE"},
  };
  DevicePtr node = Attach(root, NodeSpec("N"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Common::shared_ptr<NestedOperation> operation(new NestedOperation());
    for (const auto& [action, name, value] : c.given)
      operation->AddArgument(Core::DeviceOperation::Argument(action, Attribute(name, value)));
    OperationReturn result;
    EXPECT_EQ(operation->TakesArgumentsAsTheyStand(node, result), *c.refused == '\0');
    EXPECT_EQ(Text(result.GetValueString(OperationReturn::ATTR_NAME_ARGUMENT_NAME)), c.refused);
  }
}

// Arguments a request has checked as it read them are taken by the perform
// on that device without a second walk of the capabilities, and only while
// the list stands as it was checked: an argument added, a list cleared and
// filled again, or another device is checked afresh.
TEST_F(DeviceTest, ArgumentsTakenOnADeviceAreCheckedAgainOnlyOnceTheyChange) {
  class CountedOperation : public ListedOperation {
   public:
    CountedOperation() : ListedOperation(true) {}
    Common::shared_ptr<Core::Capability> GetCapabilities(DevicePtr device) override {
      ++walks;
      return ListedOperation::GetCapabilities(device);
    }
    int walks = 0;
  };
  DevicePtr node = Attach(root, NodeSpec("N"));
  DevicePtr other = Attach(root, NodeSpec("O"));
  Script::TakeLog();
  typedef Core::DeviceOperation::Argument Argument;
  const Argument five(Core::DeviceOperation::SET, Attribute("ATTR_NAME_RAID", "5"));
  const Argument six(Core::DeviceOperation::SET, Attribute("ATTR_NAME_RAID", "6"));
  Common::shared_ptr<CountedOperation> operation(new CountedOperation());
  OperationReturn refused;

  operation->AddArgument(five);
  ASSERT_TRUE(operation->TakesGivenArguments(node, refused));
  EXPECT_THAT(node->Perform(operation), Succeeded());
  EXPECT_EQ(operation->walks, 1);
  EXPECT_EQ(Script::TakeLog(), std::vector<std::string>{"OPERATION_WRITE_LISTED@MR:0,N"});

  // Taken, then given a second value.
  operation->AddArgument(five);
  ASSERT_TRUE(operation->TakesGivenArguments(node, refused));
  operation->AddArgument(six);
  const OperationReturn twice = node->Perform(operation);
  EXPECT_EQ(Text(twice.GetValueString(OperationReturn::ATTR_NAME_OPERATION_FAILURE_REASON)),
            Core::kReasonArgumentGivenTwice);
  // Taken, then cleared and given a value no list offers.
  operation->AddArgument(five);
  ASSERT_TRUE(operation->TakesGivenArguments(node, refused));
  operation->ClearArguments();
  operation->AddArgument(six);
  EXPECT_EQ(Text(node->Perform(operation).GetValueString(OperationReturn::ATTR_NAME_STATUS)),
            OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID);
  EXPECT_TRUE(Script::TakeLog().empty()) << "the operation ran";
  // Taken on one device, performed on another: walked there.
  operation->AddArgument(five);
  ASSERT_TRUE(operation->TakesGivenArguments(node, refused));
  const int walks = operation->walks;
  EXPECT_THAT(other->Perform(operation), Succeeded());
  EXPECT_EQ(operation->walks, walks + 1);
}

TEST_F(DeviceTest, PerformStampsTheResultAndTracesFailures) {
  DevicePtr node = Attach(root, NodeSpec("N"));
  auto operation = MakeOperation("OPERATION_WRITE_X", Core::DeviceOperation::TYPE_WRITE);
  operation->SetBody([](Core::Device&, FakeOperation&) {
    OperationReturn result;
    result.SetAttribute(Attribute(OperationReturn::ATTR_NAME_UNIQUE_ID, "wrong"));
    result.SetAttribute(Attribute(OperationReturn::ATTR_NAME_OPERATION_NAME, "wrong"));
    return result;
  });
  auto trace = CaptureTrace();
  OperationReturn result = node->Perform(operation);
  EXPECT_THAT(result, Succeeded());
  EXPECT_EQ(Text(result.GetValueString(OperationReturn::ATTR_NAME_UNIQUE_ID)), "MR:0,N");
  EXPECT_EQ(Text(result.GetValueString(OperationReturn::ATTR_NAME_OPERATION_NAME)), "OPERATION_WRITE_X");
  EXPECT_FALSE(result.HasAttribute(OperationReturn::ATTR_NAME_PERFORM_TIME));
  EXPECT_EQ(Messages(*trace), (std::vector<std::string>{"Performing Operation:  OPERATION_WRITE_X"}));

  // A failure writes the result's attributes, one line each, then an empty line.
  operation->SetBody(FakeOperation::Body());
  operation->SetStatus(OperationReturn::ATTR_VALUE_STATUS_FAILURE);
  node->Perform(operation);
  EXPECT_EQ(Messages(*trace),
            (std::vector<std::string>{
                "Performing Operation:  OPERATION_WRITE_X", "Performing Operation:  OPERATION_WRITE_X",
                "ATTR_NAME_OPERATION_NAME = OPERATION_WRITE_X",
                "ATTR_NAME_STATUS = ATTR_VALUE_STATUS_FAILURE", "ATTR_NAME_UNIQUE_ID = MR:0,N", ""}));

  // An operation without a visitor for the class does not touch the device.
  Common::shared_ptr<Core::DeviceOperation> foreign(new ForeignOperation());
  EXPECT_EQ(Text(node->Perform(foreign).GetValueString(OperationReturn::ATTR_NAME_STATUS)),
            OperationReturn::ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE);
}

TEST_F(DeviceTest, OperationTimingAddsThePerformTime) {
  Core::InitializeFramework(false, true);
  auto trace = CaptureTrace();
  OperationReturn result = root->Perform(MakeOperation("OPERATION_READ_X", Core::DeviceOperation::TYPE_READ));
  Core::InitializeFramework(false, false);
  EXPECT_TRUE(result.HasAttribute(OperationReturn::ATTR_NAME_PERFORM_TIME));
  EXPECT_EQ(Messages(*trace).size(), 6u);  // performing, four attributes, empty line
  EXPECT_EQ(Text(Core::FormatSeconds(1.5f)), "1.500000");
}

TEST_F(DeviceTest, WriteOperationsAreListedOnDemandOnce) {
  auto first = MakeOperation("OPERATION_WRITE_A", Core::DeviceOperation::TYPE_WRITE);
  auto blocked = MakeOperation("OPERATION_WRITE_B", Core::DeviceOperation::TYPE_WRITE);
  blocked->SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE");
  auto read = MakeOperation("OPERATION_READ_C", Core::DeviceOperation::TYPE_READ);
  Node::Add(first);
  Node::Add(blocked);
  Node::Add(read);
  DevicePtr node = Attach(root, NodeSpec("N"));

  // Nothing is listed until a re-enumeration marks the lists.
  EXPECT_TRUE(Available(*node).empty());
  Core::Device::ReenumeratePredicate everything;
  class SkipWrites : public Core::Device::ReenumeratePredicate {
   public:
    bool ShouldSkipWriteOperations() override { return true; }
  } skip;
  node->Reenumerate(skip);
  Script::TakeLog();

  // The first read of the lists lists the write operations after the reads.
  first->AddArgument(
      Core::DeviceOperation::Argument(Core::DeviceOperation::SET, Attribute("ATTR_NAME_A", "1")));
  EXPECT_EQ(Available(*node), (std::vector<std::string>{"OPERATION_READ_C", "OPERATION_WRITE_A"}));
  EXPECT_FALSE(first->HasArgument("ATTR_NAME_A")) << "listing clears the operation's arguments";
  EXPECT_EQ(Available(*node), (std::vector<std::string>{"OPERATION_READ_C", "OPERATION_WRITE_A"}));
  EXPECT_EQ(Unavailable(*node),
            (std::vector<std::string>{"OPERATION_WRITE_B:ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE"}));
  EXPECT_TRUE(node->HasOperation("OPERATION_WRITE_A"));
  EXPECT_FALSE(node->HasOperation("operation_write_a"));
  EXPECT_EQ(node->GetOperation("OPERATION_WRITE_B").Get(), nullptr);
  EXPECT_TRUE(node->HasUnavailableOperation("OPERATION_WRITE_B"));
  EXPECT_EQ(node->GetUnavailableOperation("OPERATION_WRITE_A").Get(), nullptr);
}

TEST_F(DeviceTest, AssociationsAreKeptOnePerNameAndOnlyWithMembers) {
  DevicePtr node = Attach(root, NodeSpec("N"));
  DevicePtr other = Attach(root, NodeSpec("O"));
  typedef Common::shared_ptr<Core::DeviceAssociation> AssociationPtr;
  AssociationPtr first(new Core::DeviceAssociation("ASSOCIATION_DATA_DRIVE"));
  first->AddDevice(other);
  EXPECT_TRUE(node->AddAssociation(first));
  AssociationPtr second(new Core::DeviceAssociation("ASSOCIATION_DATA_DRIVE"));
  second->AddDevice(root);
  EXPECT_TRUE(node->AddAssociation(second));
  EXPECT_EQ(node->GetAssociation("ASSOCIATION_DATA_DRIVE").Get(), second.Get());

  // An empty association of a held name removes the held one and is not kept.
  EXPECT_FALSE(node->AddAssociation(AssociationPtr(new Core::DeviceAssociation("ASSOCIATION_DATA_DRIVE"))));
  EXPECT_FALSE(node->HasAssociation("ASSOCIATION_DATA_DRIVE"));
  EXPECT_TRUE(node->RemoveAssociation(first) == node->AssociationsEnd());

  // Removing a non-member from an association changes nothing.
  EXPECT_TRUE(first->RemoveDevice(root) == first->DevicesEnd());
  EXPECT_EQ(first->DevicesBegin()->Get(), other.Get());
  node->AddAssociation(first);
  node->RemoveNamedAssociation("ASSOCIATION_DATA_DRIVE");
  EXPECT_TRUE(node->AssociationsBegin() == node->AssociationsEnd());
}

TEST_F(DeviceTest, DiscoveredDevicesAttachOrMergeIntoTheSameChild) {
  ChildSpec spec = NodeSpec("N");
  spec.attributes = {{"ATTR_NAME_OLD", "1"}, {"ATTR_NAME_KEPT", "1"}};
  DevicePtr node = Attach(root, spec);
  EXPECT_EQ(Text(node->GetValueString(Core::Device::ATTR_NAME_UNIQUE_ID)), "MR:0,N");
  EXPECT_EQ(node->GetMutex().Get(), root->GetMutex().Get());
  EXPECT_EQ(node->GetSelf().Get(), node.Get());
  EXPECT_EQ(node->GetParent().Get(), root.Get());
  EXPECT_TRUE(root->HasChild(MakeChild(NodeSpec("N"))));
  EXPECT_FALSE(root->HasChild(MakeChild(NodeSpec("M"))));

  // Found again: the kept object takes the new attributes, keeps the others.
  ChildSpec again = NodeSpec("N");
  again.attributes = {{"ATTR_NAME_OLD", "2"}};
  DevicePtr rediscovered = MakeChild(again);
  rediscovered->SetPrivateAttribute(Core::PrivateAttribute("P", Common::Any(Common::string("p"))));
  EXPECT_FALSE(root->AddDevice(rediscovered));
  EXPECT_EQ(ChildIds(*root), (std::vector<std::string>{"MR:0,N"}));
  EXPECT_TRUE(node->HasAttributeValue("ATTR_NAME_OLD", "2"));
  EXPECT_TRUE(node->HasAttributeValue("ATTR_NAME_KEPT", "1"));
  EXPECT_TRUE(node->HasPrivateAttributeValue("P", "p"));
  EXPECT_FALSE(rediscovered->HasParent());

  // A child with a lock group of its own keeps it; its children share it.
  DevicePtr storage = Attach(root, NodeSpec("S", true));
  DevicePtr below = Attach(storage, LeafSpec("L"));
  EXPECT_NE(storage->GetMutex().Get(), root->GetMutex().Get());
  EXPECT_EQ(below->GetMutex().Get(), storage->GetMutex().Get());
  EXPECT_EQ(ChildIds(*root), (std::vector<std::string>{"MR:0,N", "MR:0,S"}));

  // A leaf takes no child, and is not made the parent of one.
  DevicePtr orphan = MakeChild(LeafSpec("X"));
  EXPECT_FALSE(below->AddDevice(orphan));
  EXPECT_FALSE(orphan->HasParent());
  EXPECT_TRUE(below->ChildrenBegin() == below->ChildrenEnd());
  EXPECT_TRUE(below->RemoveChild(orphan) == below->ChildrenEnd());
  EXPECT_TRUE(root->RemoveChild(orphan) == root->ChildrenEnd());
  EXPECT_EQ(MakeChild(LeafSpec("free"))->GetSelf().Get(), nullptr);
}

// A composite looks for a rediscovered child after the one it found last;
// children found again in another order, or with new and dropped ones among
// them, still merge into their own kept objects.
TEST_F(DeviceTest, ChildrenFoundAgainInAnyOrderMergeIntoTheirOwnObjects) {
  const std::vector<std::string> keys = {"A", "B", "C", "D", "E"};
  std::vector<DevicePtr> kept;
  for (const std::string& key : keys) {
    kept.push_back(Attach(root, NodeSpec(key)));
  }
  const std::vector<std::vector<std::string>> rounds = {
      {"A", "B", "C", "D", "E"}, {"E", "D", "C", "B", "A"}, {"C", "A", "E", "B", "D"}, {"B", "F", "D", "A"}};
  for (size_t round = 0; round < rounds.size(); ++round) {
    for (const std::string& key : rounds[round]) {
      ChildSpec spec = NodeSpec(key);
      spec.attributes = {{"ATTR_NAME_ROUND", std::to_string(round)}};
      EXPECT_EQ(key == "F", root->AddDevice(MakeChild(spec))) << key << " in round " << round;
    }
    for (size_t i = 0; i < keys.size(); ++i) {
      const bool found =
          std::find(rounds[round].begin(), rounds[round].end(), keys[i]) != rounds[round].end();
      EXPECT_EQ(found, kept[i]->HasAttributeValue("ATTR_NAME_ROUND", std::to_string(round).c_str()))
          << keys[i] << " in round " << round;
    }
  }
  EXPECT_EQ(ChildIds(*root),
            (std::vector<std::string>{"MR:0,A", "MR:0,B", "MR:0,C", "MR:0,D", "MR:0,E", "MR:0,F"}));

  // Dropping the child found last, then finding the others again.
  root->RemoveDevice(kept[0]);
  EXPECT_EQ(kept[0]->GetSelf().Get(), nullptr);
  EXPECT_FALSE(root->AddDevice(MakeChild(NodeSpec("B"))));
  EXPECT_FALSE(root->AddDevice(MakeChild(NodeSpec("E"))));
  EXPECT_TRUE(root->AddDevice(MakeChild(NodeSpec("A"))));
  EXPECT_EQ(ChildIds(*root),
            (std::vector<std::string>{"MR:0,B", "MR:0,C", "MR:0,D", "MR:0,E", "MR:0,F", "MR:0,A"}));
  const int32_t holders = kept[1].ReferenceCount();
  const DevicePtr self = kept[1]->GetSelf();
  EXPECT_EQ(self.Get(), kept[1].Get());
  EXPECT_EQ(holders + 1, self.ReferenceCount()) << "the self handle shares the list's count";
}

TEST_F(DeviceTest, CloneTreeCopiesAttributesIntoNewLockGroups) {
  DevicePtr a = Attach(root, NodeSpec("A"));
  DevicePtr s = Attach(root, NodeSpec("S", true));
  Attach(s, LeafSpec("L"));
  Attach(a, LeafSpec("M"));
  Common::shared_ptr<Core::DeviceAssociation> association(new Core::DeviceAssociation("ASSOCIATION_X"));
  association->AddDevice(s);
  a->AddAssociation(association);
  a->SetPrivateAttribute(Core::PrivateAttribute("P", Common::Any(Common::string("p"))));

  DevicePtr copy = root->CloneTree();
  EXPECT_EQ(ChildIds(*copy), ChildIds(*root));
  DevicePtr copiedA = *copy->ChildrenBegin();
  DevicePtr copiedS = *++copy->ChildrenBegin();
  EXPECT_NE(copiedA.Get(), a.Get());
  EXPECT_EQ(ChildIds(*copiedA), (std::vector<std::string>{"MR:0,A,M"}));
  EXPECT_TRUE(copiedA->AssociationsBegin() == copiedA->AssociationsEnd());
  EXPECT_FALSE(copiedA->HasPrivateAttribute("P"));
  EXPECT_NE(copy->GetMutex().Get(), root->GetMutex().Get());
  EXPECT_EQ(copiedA->GetMutex().Get(), copy->GetMutex().Get());
  EXPECT_NE(copiedS->GetMutex().Get(), copy->GetMutex().Get());
  EXPECT_EQ((*copiedS->ChildrenBegin())->GetMutex().Get(), copiedS->GetMutex().Get());

  DevicePtr leafCopy = (*a->ChildrenBegin())->CloneTree();
  EXPECT_FALSE(leafCopy->HasParent());
  copy->Reset();
}

// A device dropped from the tree takes its whole subtree out: a grandchild
// that someone still holds must not keep a link to its freed parent.
TEST_F(DeviceTest, DroppedOrDestroyedSubtreesAreDetached) {
  auto operation = MakeOperation("OPERATION_WRITE_X", Core::DeviceOperation::TYPE_WRITE);
  struct Case {
    const char* what;
    bool destroyParent;  // else the parent is removed from the tree
  } cases[] = {{"dropped", false}, {"destroyed", true}};
  for (const Case& c : cases) {
    DevicePtr parent = Attach(root, NodeSpec("P"));
    DevicePtr child = Attach(parent, NodeSpec("C"));
    DevicePtr grandchild = Attach(child, LeafSpec("G"));
    // A link back up the subtree: without detaching, the two would keep
    // each other alive.
    Common::shared_ptr<Core::DeviceAssociation> up(new Core::DeviceAssociation("ASSOCIATION_UP"));
    up->AddDevice(parent);
    grandchild->AddAssociation(up);
    up = Common::shared_ptr<Core::DeviceAssociation>();
    child = DevicePtr();
    if (c.destroyParent) {
      // The parent's last owner lets go while it is still attached.
      Common::shared_ptr<Core::Device> standalone = MakeChild(NodeSpec("Q"));
      standalone->AddChild(parent);  // owned by a free composite only
      root->RemoveChild(parent);
      parent = DevicePtr();
      standalone = DevicePtr();
    } else {
      root->RemoveDevice(parent);
      parent = DevicePtr();
    }
    EXPECT_FALSE(grandchild->HasParent()) << c.what;
    EXPECT_TRUE(grandchild->AssociationsBegin() == grandchild->AssociationsEnd()) << c.what;
    EXPECT_FALSE(grandchild->IsPresent()) << c.what;
    EXPECT_EQ(grandchild->GetParent().Get(), nullptr) << c.what;
    EXPECT_EQ(Text(grandchild->GetUniqueId()), "MR:0,P,C,G") << c.what;
    OperationReturn result = grandchild->Perform(operation);
    EXPECT_EQ(Text(result.GetValueString(OperationReturn::ATTR_NAME_STATUS)),
              OperationReturn::ATTR_VALUE_STATUS_DEVICE_DELETED)
        << c.what;
    EXPECT_EQ(Text(result.GetValueString(OperationReturn::ATTR_NAME_UNIQUE_ID)), "MR:0,P,C,G") << c.what;
    EXPECT_TRUE(Script::TakeLog().empty()) << c.what;
  }
}

namespace {

class OrderVisitor : public Core::VisitorDevice {
 public:
  Core::OperationReturn Visit(Core::Device& device) override {
    order.push_back(Text(device.GetUniqueId()));
    return OperationReturn();
  }
  std::vector<std::string> order;
};

}  // namespace

TEST_F(DeviceTest, AcceptPostOrderVisitsChildrenFirst) {
  DevicePtr a = Attach(root, NodeSpec("A"));
  Attach(a, LeafSpec("A1"));
  Attach(a, LeafSpec("A2"));
  Attach(root, LeafSpec("B"));
  OrderVisitor visitor;
  root->AcceptPostOrder(visitor);
  EXPECT_EQ(visitor.order, (std::vector<std::string>{"MR:0,A,A1", "MR:0,A,A2", "MR:0,A", "MR:0,B", "MR:0"}));
}

// A value set again as it was changes nothing that was worked out from the
// device (its attribute version, the engine's state generation); any other
// value, a value of another kind with the same text, a list in another
// order, a removal and a private attribute's new value do.
TEST_F(DeviceTest, OnlyAChangedValueCountsAsAChange) {
  // The generation counts the changes of the tree the pages see.
  root->ShowAsTree();
  DevicePtr node = Attach(root, NodeSpec("N"));
  const auto list = [](std::vector<const char*> texts) {
    Core::AttributeList values;
    for (const char* text : texts) values.PushBack(Core::AttributeValue(text));
    return Core::AttributeValue(values);
  };
  node->SetAttribute(Attribute("ATTR_NAME_TEXT", "a"));
  node->SetAttribute(Attribute("ATTR_NAME_NUMBER", Core::AttributeValue(uint32_t(7))));
  node->SetAttribute(Attribute("ATTR_NAME_LIST", list({"x", "y"})));
  node->SetPrivateAttribute(Core::PrivateAttribute("P", Common::Any(Common::string("p"))));
  const auto changes = [&](const std::function<void()>& set) {
    const uint64_t version = node->AttributeVersion();
    const uint64_t generation = Core::StateGeneration();
    set();
    const bool versionMoved = node->AttributeVersion() != version;
    const bool generationMoved = Core::StateGeneration() != generation;
    EXPECT_TRUE(versionMoved == generationMoved || !versionMoved);
    return generationMoved;
  };
  struct Case {
    const char* what;
    std::function<void()> set;
    bool changes;
  };
  const Case cases[] = {
      {"the same text", [&] { node->SetAttribute(Attribute("ATTR_NAME_TEXT", "a")); }, false},
      {"the same number", [&] { node->SetAttribute(Attribute("ATTR_NAME_NUMBER", Core::AttributeValue(uint32_t(7)))); },
       false},
      {"the same list", [&] { node->SetAttribute(Attribute("ATTR_NAME_LIST", list({"x", "y"}))); }, false},
      {"the same unique id", [&] { node->SetAttribute(Attribute(Core::Device::ATTR_NAME_UNIQUE_ID, node->GetUniqueId())); },
       false},
      {"an absent attribute removed", [&] { node->RemoveAttribute("ATTR_NAME_ABSENT"); }, false},
      {"the same private text",
       [&] { node->SetPrivateAttribute(Core::PrivateAttribute("P", Common::Any(Common::string("p")))); }, false},
      {"an absent private attribute removed", [&] { node->RemovePrivateAttribute("Q"); }, false},
      {"another text", [&] { node->SetAttribute(Attribute("ATTR_NAME_TEXT", "b")); }, true},
      {"the number's text as a text", [&] { node->SetAttribute(Attribute("ATTR_NAME_NUMBER", "7")); }, true},
      {"the list in another order", [&] { node->SetAttribute(Attribute("ATTR_NAME_LIST", list({"y", "x"}))); }, true},
      {"a new attribute", [&] { node->SetAttribute(Attribute("ATTR_NAME_NEW", "n")); }, true},
      {"an attribute removed", [&] { node->RemoveAttribute("ATTR_NAME_NEW"); }, true},
      {"another private text",
       [&] { node->SetPrivateAttribute(Core::PrivateAttribute("P", Common::Any(Common::string("q")))); }, true},
      {"a private attribute removed", [&] { node->RemovePrivateAttribute("P"); }, true},
  };
  for (const Case& c : cases) EXPECT_EQ(changes(c.set), c.changes) << c.what;
  EXPECT_TRUE(node->HasAttributeValue("ATTR_NAME_TEXT", "b"));
}
