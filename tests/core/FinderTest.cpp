// Device finders and association operations.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/Device.h"
#include "core/DeviceAssociation.h"
#include "core/DeviceFinder.h"
#include "core/DeviceIndex.h"
#include "core/PassMemo.h"
#include "tests/core/support/TestTree.h"

using Core::Attribute;
using Core::DeviceFinder;
using namespace TestTree;

namespace {

// Builds a small device tree and checks that searches and association operations on it give the
// expected devices. Results are turned into lists of unique ids, so a comparison checks order and
// repeats as well as membership. The fixture rebuilds the tree and resets the shared Script state
// around each test, because operations added to Root or Leaf and the log of asked candidates live
// outside the tree. Later tests change the tree step by step and compare indexed lookups with a
// plain recursive walk, which serves as the reference answer.
typedef std::vector<std::string> Texts;

Texts Ids(const Core::DeviceList& devices) {
  Texts ids;
  for (auto it = devices.Begin(); it != devices.End(); ++it) {
    ids.push_back(Text((*it)->GetValueString(Core::Device::ATTR_NAME_UNIQUE_ID)));
  }
  return ids;
}

// A null handle becomes the text "null", so a FindFirst that finds nothing can be compared like
// any other result.
std::string IdOf(const DevicePtr& device) {
  return device.Get() != nullptr ? Text(device->GetValueString(Core::Device::ATTR_NAME_UNIQUE_ID)) : "null";
}

// Passes the one device whose unique id equals m_id. A default FilterReturn lets the device
// through; one built with a reason text turns it down.
class NamedFilter : public Core::Filter {
 public:
  explicit NamedFilter(const std::string& id) : m_id(id) {}

 private:
  Core::FilterReturn pApplyImpl(DevicePtr device) override {
    return IdOf(device) == m_id ? Core::FilterReturn()
                                : Core::FilterReturn("ATTR_VALUE_UNAVAILABLE_REASON_X");
  }
  std::string m_id;
};

// Root
//   A (node, ATTR_NAME_COLOR=red)
//     A1 (leaf, ATTR_NAME_COLOR=Red)
//     A2 (leaf, ATTR_NAME_COLOR=red)
//   B (node)
//     B1 (leaf, ATTR_NAME_COLOR=red)
class FinderTest : public ::testing::Test {
 protected:
  // Parents are attached before their children, and the keys chain into the ids the tests expect:
  // key "A1" under "MR:0,A" gives "MR:0,A,A1".
  void SetUp() override {
    Script::Reset();
    root = Root::Make();
    a = Attach(root, false, "A", "red");
    // "Red" differs from "red" in case alone, so a search or predicate that ignored case would
    // wrongly take A1 in.
    a1 = Attach(a, true, "A1", "Red");
    a2 = Attach(a, true, "A2", "red");
    b = Attach(root, false, "B", "");
    b1 = Attach(b, true, "B1", "red");
  }

  void TearDown() override {
    // ReleaseSelf belongs to Root, so the general device handle is cast back; this holds because
    // SetUp made the root with Root::Make.
    static_cast<Root*>(root.Get())->ReleaseSelf();
    Script::Reset();
  }

  // Makes a child, hangs it under the parent and returns the handle, so a test can go on changing
  // the device after it is attached.
  DevicePtr Attach(const DevicePtr& parent, bool leaf, const std::string& key, const char* color) {
    ChildSpec spec;
    spec.leaf = leaf;
    spec.key = key;
    // An empty color sets no attribute at all, rather than an attribute with an empty value. B
    // depends on this: it must stay out of a search for the color "".
    if (*color != '\0') {
      spec.attributes["ATTR_NAME_COLOR"] = color;
    }
    DevicePtr child = MakeChild(spec);
    parent->AddDevice(child);
    return child;
  }

  DevicePtr root, a, a1, a2, b, b1;
};

}  // namespace

TEST_F(FinderTest, DirectionsAndCriteria) {
  struct Case {
    const char* what;
    DevicePtr start;
    // A plain integer, so that a case can also pass a direction that is neither up nor down, such
    // as 5.
    int32_t direction;
    const char* color;  // null: no attribute criterion
    Texts found;
  } cases[] = {
      {"everything below, parents first",
       root,
       DeviceFinder::DIRECTION_DOWN,
       nullptr,
       {"MR:0", "MR:0,A", "MR:0,A,A1", "MR:0,A,A2", "MR:0,B", "MR:0,B,B1"}},
      {"the ancestors, nearest first",
       a2,
       DeviceFinder::DIRECTION_UP,
       nullptr,
       {"MR:0,A,A2", "MR:0,A", "MR:0"}},
      {"case counts", root, DeviceFinder::DIRECTION_DOWN, "red", {"MR:0,A", "MR:0,A,A2", "MR:0,B,B1"}},
      {"a missing attribute never matches an empty value", root, DeviceFinder::DIRECTION_DOWN, "", {}},
      {"another direction tests the start only", a, 5, nullptr, {"MR:0,A"}},
  };
  // Find and FindFirst run on the same finder, so the first answer must be the front of the full
  // list, or null when that list is empty.
  for (const Case& c : cases) {
    DeviceFinder finder(c.start);
    // Null and "" differ here: null leaves the criterion out and matches on position alone, while
    // "" still adds a criterion, which no device in this tree meets.
    if (c.color != nullptr) {
      finder.AddAttribute(Attribute("ATTR_NAME_COLOR", c.color));
    }
    Core::DeviceList found;
    finder.Find(found, c.direction);
    EXPECT_EQ(Ids(found), c.found) << c.what;
    EXPECT_EQ(IdOf(finder.FindFirst(c.direction)), c.found.empty() ? "null" : c.found.front()) << c.what;
  }

  // Find appends without clearing.
  DeviceFinder twice(b);
  // One list takes both searches. B and B1 are found twice, so four entries are expected, with the
  // repeats kept.
  Core::DeviceList found;
  twice.Find(found, DeviceFinder::DIRECTION_DOWN);
  twice.Find(found, DeviceFinder::DIRECTION_DOWN);
  EXPECT_EQ(Ids(found), (Texts{"MR:0,B", "MR:0,B,B1", "MR:0,B", "MR:0,B,B1"}));
}

// The wanted attributes are one per name, the value given last, in
// whatever order they were given.
TEST_F(FinderTest, WantedAttributesInAnyOrderAndGivenAgain) {
  const struct {
    const char* what;
    // Pairs in a vector keep the order in which the attributes are given and allow a name to occur
    // twice, which are the two things under test.
    std::vector<std::pair<const char*, const char*>> wanted;
    Texts found;
  } cases[] = {
      {"in name order",
       {{"ATTR_NAME_COLOR", "red"}, {"ATTR_NAME_TYPE", kLeafType}},
       {"MR:0,A,A2", "MR:0,B,B1"}},
      {"in reverse order",
       {{"ATTR_NAME_TYPE", kLeafType}, {"ATTR_NAME_COLOR", "red"}},
       {"MR:0,A,A2", "MR:0,B,B1"}},
      {"a name given again takes the later value",
       {{"ATTR_NAME_TYPE", kLeafType}, {"ATTR_NAME_COLOR", "red"}, {"ATTR_NAME_TYPE", kNodeType}},
       {"MR:0,A"}},
      {"the later value misses", {{"ATTR_NAME_COLOR", "red"}, {"ATTR_NAME_COLOR", "blue"}}, {}},
      {"given again with the same value",
       {{"ATTR_NAME_COLOR", "Red"}, {"ATTR_NAME_COLOR", "Red"}},
       {"MR:0,A,A1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DeviceFinder finder(root);
    // Taking the third case: type leaf, color red, then type node. The last type replaces the
    // first, leaving node and red. A meets both; A2 and B1 are red but leaves, and B has no color.
    for (const auto& [name, value] : c.wanted) finder.AddAttribute(Attribute(name, value));
    Core::DeviceList found;
    finder.Find(found, DeviceFinder::DIRECTION_DOWN);
    EXPECT_EQ(Ids(found), c.found);
    EXPECT_EQ(IdOf(finder.FindFirst(DeviceFinder::DIRECTION_DOWN)),
              c.found.empty() ? "null" : c.found.front());
  }
}

TEST_F(FinderTest, OperationFilterAndAssociationCriteria) {
  // A1 offers the write operation; B has an association; the filter passes
  // on A2 only.
  auto write = MakeOperation("OPERATION_WRITE_X", Core::DeviceOperation::TYPE_WRITE);
  // A null verdict makes the operation available on the device, and a text is the reason why it is
  // not. Just A1 gets null.
  write->SetVerdict([](Core::Device& device) -> const char* {
    return IdOf(device.GetSelf()) == "MR:0,A,A1" ? nullptr : "ATTR_VALUE_UNAVAILABLE_REASON_X";
  });
  // SetUp built the leaves before this operation was added, so A1 and A2 are re-enumerated
  // afterwards to take it up. Doing so earlier would leave the search by operation nothing to
  // find.
  Leaf::Add(write);
  Core::Device::ReenumeratePredicate everything;
  a1->Reenumerate(everything);
  a2->Reenumerate(everything);
  Common::shared_ptr<Core::DeviceAssociation> association(new Core::DeviceAssociation("ASSOCIATION_X"));
  // A is the member of the association and B its owner. The search by association expects B, so it
  // matches the device that carries the association, not those it points to.
  association->AddDevice(a);
  b->AddAssociation(association);

  struct Case {
    const char* what;
    const char* operation;
    const char* filterPasses;
    const char* association;
    Texts found;
  } cases[] = {
      {"available operation", "OPERATION_WRITE_X", nullptr, nullptr, {"MR:0,A,A1"}},
      {"filter", nullptr, "MR:0,A,A2", nullptr, {"MR:0,A,A2"}},
      {"association", nullptr, nullptr, "ASSOCIATION_X", {"MR:0,B"}},
      {"all groups must pass", "OPERATION_WRITE_X", "MR:0,A,A2", nullptr, {}},
  };
  // Null fields leave their criterion out. In the last case A1 passes the operation and A2 passes
  // the filter, but no device passes both, so the result is empty.
  for (const Case& c : cases) {
    DeviceFinder finder(root);
    if (c.operation != nullptr) {
      finder.AddOperation(c.operation);
    }
    if (c.filterPasses != nullptr) {
      finder.AddFilter(Common::shared_ptr<Core::Filter>(new NamedFilter(c.filterPasses)));
    }
    if (c.association != nullptr) {
      finder.AddAssociation(c.association);
    }
    Core::DeviceList found;
    finder.Find(found, DeviceFinder::DIRECTION_DOWN);
    EXPECT_EQ(Ids(found), c.found) << c.what;
  }
}

TEST_F(FinderTest, DevicesNotPresentHideTheirSubtree) {
  // A child marked stale by a running re-enumeration is still attached.
  auto markStale = MakeOperation("OPERATION_DISCOVER_NOTHING", Core::DeviceOperation::TYPE_DISCOVER);
  Texts seenByPlainFinder;
  Texts seenByDeletedFinder;
  // The body runs inside Reenumerate below, the moment at which the children are stale. It stores
  // its findings in the two outer lists, since the state it looks at is gone once the run is over.
  markStale->SetBody([&](Core::Device& device, FakeOperation&) {
    DevicePtr self = device.GetSelf();
    Core::DeviceList plain;
    DeviceFinder(self).Find(plain, DeviceFinder::DIRECTION_DOWN);
    seenByPlainFinder = Ids(plain);
    Core::DeviceList all;
    // The same search from the same start, but with the finder that also accepts devices that are
    // not present; the difference between the two lists is what the test measures.
    Core::DeletedDeviceFinder(self).Find(all, DeviceFinder::DIRECTION_DOWN);
    seenByDeletedFinder = Ids(all);
    return Core::OperationReturn();
  });
  Root::Add(markStale);
  root->Refresh();  // lists the operation; no discovery, no expiry
  Core::Device::ReenumeratePredicate everything;
  root->Reenumerate(everything);
  // The root itself stays present and is found, while A and B cut off what lies below them. Had
  // the body not run, both lists would be empty and both checks would fail.
  EXPECT_EQ(seenByPlainFinder, (Texts{"MR:0"}));
  EXPECT_EQ(seenByDeletedFinder, (Texts{"MR:0", "MR:0,A", "MR:0,A,A1", "MR:0,A,A2", "MR:0,B", "MR:0,B,B1"}));
}

namespace {

// Links visited devices to candidates of the same color.
class SameColorPredicate : public Core::DeviceAssociationOperation::AssociationPredicate {
 public:
  // The flags choose where links are put: 2 puts the candidate into the visited device's
  // association, 1 puts the visited device into the candidate's, and 3 does both.
  SameColorPredicate(const char* name, int32_t flags) : AssociationPredicate(name, flags) {}
  // Logs before it compares, so the log shows refused candidates too and in the order they were
  // asked. The comparison is exact: "Red" and "red" do not match.
  bool Accepts(DevicePtr visited, DevicePtr candidate) override {
    Script::Log("ASK " + IdOf(visited) + "->" + IdOf(candidate));
    return visited->GetValueString("ATTR_NAME_COLOR") == candidate->GetValueString("ATTR_NAME_COLOR");
  }
};

// Gives the tests a concrete operation whose ApplyPredicate and ApplyPredicates they call
// directly. The visit itself does nothing, so links come from those calls alone. The constructor's
// type decides which devices become candidates.
class LinkOperation : public Core::DeviceAssociationOperation, public TestVisitor {
 public:
  explicit LinkOperation(const char* targetType) : Core::DeviceAssociationOperation(targetType) {}
  Core::OperationReturn VisitTest(Core::Device&) override { return Core::OperationReturn(); }

 private:
  Common::string pNameImpl() const override { return "OPERATION_ASSOCIATION_TEST"; }
};

// A missing association gives an empty list, the same as one without members. Where the difference
// matters, a test has to ask HasAssociation.
Texts Members(Core::Device& device, const char* name) {
  Common::shared_ptr<Core::DeviceAssociation> association = device.GetAssociation(name);
  Core::DeviceList members;
  if (association.Get() != nullptr) {
    for (auto it = association->DevicesBegin(); it != association->DevicesEnd(); ++it) {
      members.PushBack(*it);
    }
  }
  return Ids(members);
}

}  // namespace

TEST_F(FinderTest, AssociationPredicatesLinkCandidatesOfTheTargetType) {
  LinkOperation operation(kLeafType);
  EXPECT_EQ(operation.Type(), Core::DeviceOperation::TYPE_ASSOCIATION);
  EXPECT_EQ(operation.PassFlags(), 7);

  // Both directions: A2 is linked to B1 and back, and to itself; A1 (Red) is
  // asked but refused. Links that exist are counted again but not repeated.
  SameColorPredicate both("ASSOCIATION_SAME", 3);
  // The count is of links, not of candidates: A2 and B1 are accepted, with two directions each,
  // which makes 4. The null last argument still leads to candidates from the whole tree.
  EXPECT_EQ(operation.ApplyPredicate(a2, both, DevicePtr()), 4);
  EXPECT_EQ(Script::TakeLog(),
            (Texts{"ASK MR:0,A,A2->MR:0,A,A1", "ASK MR:0,A,A2->MR:0,A,A2", "ASK MR:0,A,A2->MR:0,B,B1"}));
  // Repeats the call with the root given explicitly. The count is 4 again although the links exist
  // already, and the member lists below show no device twice.
  EXPECT_EQ(operation.ApplyPredicate(a2, both, root), 4);
  // A2 is its own candidate, so both directions write to the same association; it is still listed
  // once.
  EXPECT_EQ(Members(*a2, "ASSOCIATION_SAME"), (Texts{"MR:0,A,A2", "MR:0,B,B1"}));
  EXPECT_EQ(Members(*b1, "ASSOCIATION_SAME"), (Texts{"MR:0,A,A2"}));
  EXPECT_EQ(Members(*a1, "ASSOCIATION_SAME"), (Texts{}));

  // One direction only, through a list of predicates.
  SameColorPredicate forward("ASSOCIATION_FORWARD", 2);
  SameColorPredicate backward("ASSOCIATION_BACKWARD", 1);
  Core::DeviceAssociationOperation::PredicateList predicates;
  // The list takes the addresses of the two local predicates, so they have to live until
  // ApplyPredicates has returned.
  predicates.PushBack(&forward);
  predicates.PushBack(&backward);
  // Two predicates, each with one direction and the same two accepted candidates, A2 and B1, add
  // up to 4.
  EXPECT_EQ(operation.ApplyPredicates(b1, predicates, DevicePtr()), 4);
  EXPECT_EQ(Members(*b1, "ASSOCIATION_FORWARD"), (Texts{"MR:0,A,A2", "MR:0,B,B1"}));
  EXPECT_EQ(Members(*a2, "ASSOCIATION_BACKWARD"), (Texts{"MR:0,B,B1"}));
  // With flag 2 the association appears on the visited B1, while the candidate A2 does not even
  // get an empty one.
  EXPECT_FALSE(a2->HasAssociation("ASSOCIATION_FORWARD"));

  // No candidate of the target type: no link, nobody asked.
  LinkOperation nothing("ATTR_VALUE_TYPE_ABSENT");
  // Drops the questions logged by the calls since the last TakeLog; otherwise the check for an
  // empty log below would fail.
  Script::TakeLog();
  EXPECT_EQ(nothing.ApplyPredicate(a2, both, DevicePtr()), 0);
  EXPECT_TRUE(Script::TakeLog().empty());
}

// Within a re-enumeration the candidates are found once per shape of the
// tree: a device attached or dropped in between is asked, or no longer.
TEST_F(FinderTest, CandidatesWithinAReenumerationFollowTheTree) {
  // Puts the calls below under the memo of a running pass, until the end of the test. Without it
  // the test would not exercise remembered candidates.
  Core::PassMemo::Scope memo;
  LinkOperation operation(kLeafType);
  SameColorPredicate both("ASSOCIATION_SAME", 3);
  // The first call finds the candidates. Its log is thrown away, so the next check sees just the
  // questions asked for B1.
  EXPECT_EQ(operation.ApplyPredicate(a2, both, root), 4);
  Script::TakeLog();
  // The tree has not changed, but the visited device has: the same three candidates must be asked
  // again for B1. What is remembered is the candidates, not the answers.
  EXPECT_EQ(operation.ApplyPredicate(b1, both, root), 4);
  EXPECT_EQ(Script::TakeLog(),
            (Texts{"ASK MR:0,B,B1->MR:0,A,A1", "ASK MR:0,B,B1->MR:0,A,A2", "ASK MR:0,B,B1->MR:0,B,B1"}));

  // One leaf comes and one goes, so the number of leaves stays three. Candidates left from before
  // would still include A1, which is refused, and give 4; the present ones A2, B1 and B2 are all
  // red and give 3 times 2, or 6.
  const DevicePtr b2 = Attach(b, true, "B2", "red");
  a->RemoveDevice(a1);
  EXPECT_EQ(operation.ApplyPredicate(a2, both, root), 6);
  EXPECT_EQ(Script::TakeLog(),
            (Texts{"ASK MR:0,A,A2->MR:0,A,A2", "ASK MR:0,A,A2->MR:0,B,B1", "ASK MR:0,A,A2->MR:0,B,B2"}));
  EXPECT_EQ(Members(*a2, "ASSOCIATION_SAME"), (Texts{"MR:0,A,A2", "MR:0,B,B1", "MR:0,B,B2"}));
}

namespace {

// A third type, held by no device of the fixture's tree, so a test can introduce it later and see
// the lookups follow.
constexpr char kOtherType[] = "ATTR_VALUE_TYPE_TEST_OTHER";

// What the finder must answer, by a plain walk of the child lists: every
// present device at or below the start that the test accepts, parents first.
void Walk(const DevicePtr& device, const std::function<bool(Core::Device&)>& wanted, Texts& found) {
  // Returning before the children are visited hides the whole subtree of a device that is not
  // present, even if devices in it would match.
  if (!device->IsPresent()) return;
  if (wanted(*device)) found.push_back(IdOf(device));
  for (auto it = device->ChildrenBegin(); it != device->ChildrenEnd(); ++it) Walk(*it, wanted, found);
}

std::string TextOf(Core::Device& device, const char* name) { return Text(device.GetValueString(name)); }

// Every lookup by type, by status, by both and by unique id from the start
// agrees with the walk: Find appends the walk's answers, FindFirst answers
// the first.
void ExpectLookupsAgree(const DevicePtr& start, const Texts& ids, const std::string& when) {
  for (const char* type : {kNodeType, kLeafType}) {
    for (const char* status : {"ATTR_VALUE_STATUS_OK", "ATTR_VALUE_STATUS_FAILED"}) {
      Texts expected;
      Texts byStatus;
      Walk(
          start,
          [&](Core::Device& d) {
            return TextOf(d, Core::Device::ATTR_NAME_TYPE) == type && TextOf(d, "ATTR_NAME_STATUS") == status;
          },
          expected);
      Walk(
          start, [&](Core::Device& d) { return TextOf(d, "ATTR_NAME_STATUS") == status; }, byStatus);
      DeviceFinder both(start);
      // Status and type are wanted together here, so a device found under one of them still has to
      // be checked against the other.
      both.AddAttribute(Attribute("ATTR_NAME_STATUS", status));
      both.AddAttribute(Attribute(Core::Device::ATTR_NAME_TYPE, type));
      DeviceFinder statusOnly(start);
      statusOnly.AddAttribute(Attribute("ATTR_NAME_STATUS", status));
      Core::DeviceList found;
      both.Find(found, DeviceFinder::DIRECTION_DOWN);
      EXPECT_EQ(Ids(found), expected) << when << ", " << type << " " << status << " from " << IdOf(start);
      // Find appends, so the answers of the first search have to go before the list is used again.
      found.Clear();
      statusOnly.Find(found, DeviceFinder::DIRECTION_DOWN);
      EXPECT_EQ(Ids(found), byStatus) << when << ", " << status << " from " << IdOf(start);
      EXPECT_EQ(IdOf(statusOnly.FindFirst(DeviceFinder::DIRECTION_DOWN)),
                byStatus.empty() ? "null" : byStatus.front())
          << when << ", first " << status << " from " << IdOf(start);
    }
  }
  // The last type is held by no device, so the expected answers are an empty list and "null".
  for (const char* type : {kNodeType, kLeafType, kOtherType, "ATTR_VALUE_TYPE_NEVER_SEEN"}) {
    Texts expected;
    Walk(
        start, [&](Core::Device& d) { return Text(d.GetValueString(Core::Device::ATTR_NAME_TYPE)) == type; },
        expected);
    DeviceFinder finder(start);
    finder.AddAttribute(Attribute(Core::Device::ATTR_NAME_TYPE, type));
    Core::DeviceList found;
    finder.Find(found, DeviceFinder::DIRECTION_DOWN);
    EXPECT_EQ(Ids(found), expected) << when << ", type " << type << " from " << IdOf(start);
    EXPECT_EQ(IdOf(finder.FindFirst(DeviceFinder::DIRECTION_DOWN)),
              expected.empty() ? "null" : expected.front())
        << when << ", first of type " << type << " from " << IdOf(start);
  }
  for (const std::string& id : ids) {
    Texts expected;
    // The walk stays below the start. Looking for "MR:0,B" from A therefore expects nothing,
    // although the tree does hold that id.
    Walk(
        start,
        [&](Core::Device& d) { return Text(d.GetValueString(Core::Device::ATTR_NAME_UNIQUE_ID)) == id; },
        expected);
    DeviceFinder finder(start);
    finder.AddAttribute(Attribute(Core::Device::ATTR_NAME_UNIQUE_ID, id.c_str()));
    Core::DeviceList found;
    finder.Find(found, DeviceFinder::DIRECTION_DOWN);
    EXPECT_EQ(Ids(found), expected) << when << ", id " << id << " from " << IdOf(start);
    EXPECT_EQ(IdOf(finder.FindFirst(DeviceFinder::DIRECTION_DOWN)),
              expected.empty() ? "null" : expected.front())
        << when << ", first with id " << id << " from " << IdOf(start);
  }
}

}  // namespace

// The finder looks wanted types and unique ids up in the index kept with the
// tree; whatever happens to the tree, it answers what a walk answers.
TEST_F(FinderTest, IndexedLookupsFollowEveryChangeOfTheTree) {
  // "MR:0,B,C1" and "X" are asked for from the beginning, before any device has them, so the
  // lookups are tested both before and after an id appears.
  const Texts ids = {"MR:0", "MR:0,A", "MR:0,A,A1", "MR:0,A,A2", "MR:0,B", "MR:0,B,B1", "MR:0,B,C1", "X"};
  const auto everywhere = [&](const std::string& when) {
    // The starts are the root, both nodes and a leaf, so answers must also be cut down to part of
    // the tree.
    for (const DevicePtr& start : {root, a, b, a2}) ExpectLookupsAgree(start, ids, when);
  };
  // The root, A2 and B are left without a status, so a search by status has to skip devices that
  // lack the attribute.
  for (const DevicePtr& device : {a, a1, b1}) {
    device->SetAttribute(Attribute("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK"));
  }
  everywhere("as built");

  // Three kinds of change at once: A1 goes from OK to failed, B1 loses its status and A2 gains
  // one. Afterwards A alone is OK, and A1 and A2 are failed.
  a1->SetAttribute(Attribute("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED"));
  b1->RemoveAttribute("ATTR_NAME_STATUS");
  a2->SetAttribute(Attribute("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED"));
  everywhere("statuses changed, removed and set");

  ChildSpec other;
  other.leaf = true;
  other.key = "C1";
  other.type = kOtherType;
  const DevicePtr c1 = MakeChild(other);
  b->AddDevice(c1);
  everywhere("a device of a new type attached");

  // A2 now shares the type with C1. It took the type later but comes first in the tree, so the
  // answer must be A2, then C1: tree order, not the order of the changes.
  a2->SetAttribute(Attribute(Core::Device::ATTR_NAME_TYPE, kOtherType));
  everywhere("a device's type changed");

  // The old id "MR:0,B,B1" must stop matching at the same moment as "X" begins to.
  b1->SetAttribute(Attribute(Core::Device::ATTR_NAME_UNIQUE_ID, "X"));
  everywhere("a device's unique id changed");

  // A copy of the tree holds the same ids: each tree finds its own devices.
  const DevicePtr copy = root->CloneTree();
  for (auto it = copy->ChildrenBegin(); it != copy->ChildrenEnd(); ++it) {
    // Both trees hold the same id texts, so a search that strayed into the other tree would show
    // up as an id listed twice.
    ExpectLookupsAgree(*it, ids, "in a copy of the tree");
  }
  everywhere("beside a copy of the tree");
  copy->Reset();

  a->RemoveDevice(a1);
  everywhere("a device dropped");
  // The fixture's handle keeps A1 alive after it is dropped, so it can serve as the start of a
  // search outside the tree.
  ExpectLookupsAgree(a1, ids, "from a dropped device");

  // While a re-enumeration runs, the children it has not found again are
  // stale: neither they nor anything below them is found.
  auto observe = MakeOperation("OPERATION_DISCOVER_NOTHING", Core::DeviceOperation::TYPE_DISCOVER);
  observe->SetBody([&](Core::Device&, FakeOperation&) {
    everywhere("children stale");
    return Core::OperationReturn();
  });
  Root::Add(observe);
  Core::Device::ReenumeratePredicate everything;
  root->Reenumerate(everything);
  // The operation discovered nothing, so the former children were not found again. The fixture
  // still holds A, B and A2 and can search from them.
  everywhere("children not found again");
}

// A search keeps nothing of what it is given: an indexed attribute's value
// that no device holds is not numbered for the life of the process (a
// request may ask for any text), and a finder made while no device held it
// finds the device that holds it later.
TEST_F(FinderTest, ValuesNoDeviceHoldsAreNotKept) {
  // The count covers the whole process and may include values from earlier tests, so it is
  // compared with itself rather than with a fixed number.
  const size_t numbered = Core::IndexedValues::Count();
  for (const char* name : Core::IndexedValues::kNames) {
    // The name in the text gives each indexed attribute its own value, and none of these values is
    // ever set on a device.
    const std::string value = std::string("ATTR_VALUE_NEVER_HELD_") + name + std::string(4096, 'x');
    for (const DevicePtr& start : {root, a, b1}) {
      DeviceFinder finder(start);
      finder.AddAttribute(Attribute(name, value.c_str()));
      Core::DeviceList found;
      finder.Find(found, DeviceFinder::DIRECTION_DOWN);
      EXPECT_EQ(Ids(found), Texts{}) << name;
      EXPECT_EQ(IdOf(finder.FindFirst(DeviceFinder::DIRECTION_DOWN)), "null") << name;
    }
  }
  EXPECT_EQ(Core::IndexedValues::Count(), numbered);

  DeviceFinder early(root);
  // This finder is built while the status is unknown and is used again, unchanged, after B1 takes
  // it. A finder that settled at this point that the value cannot be found would miss B1 later.
  early.AddAttribute(Attribute("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_HELD_LATER"));
  early.AddAttribute(Attribute("ATTR_NAME_COLOR", "red"));
  EXPECT_EQ(IdOf(early.FindFirst(DeviceFinder::DIRECTION_DOWN)), "null");
  b1->SetAttribute(Attribute("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_HELD_LATER"));
  // Setting the value on a device numbers it, exactly once; the searches before it added nothing.
  EXPECT_EQ(Core::IndexedValues::Count(), numbered + 1);
  Core::DeviceList found;
  early.Find(found, DeviceFinder::DIRECTION_DOWN);
  EXPECT_EQ(Ids(found), Texts{"MR:0,B,B1"});
  EXPECT_EQ(IdOf(early.FindFirst(DeviceFinder::DIRECTION_DOWN)), "MR:0,B,B1");
}
