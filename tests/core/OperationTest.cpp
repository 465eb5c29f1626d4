// Operation results, availability filters, arguments, contexts, capabilities
// and default arguments.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "common/Any.h"
#include "common/Convert.h"
#include "core/Capability.h"
#include "core/DeviceOperation.h"
#include "core/Filter.h"
#include "core/OperationReturn.h"
#include "core/ReenumerationContext.h"
#include "tests/core/support/TestTree.h"

using Core::Attribute;
using Core::Capability;
using Core::DeviceOperation;
using Core::FilterReturn;
using Core::OperationReturn;
using TestTree::Text;

namespace {

// A value that counts how often values of its kind are compared.
struct Counted {
  // The counter is shared by the whole process, so a test sets it to zero before it measures.
  int number;
  static inline long comparisons = 0;
};

}  // namespace

// A specialization cannot be declared inside the unnamed namespace, so that namespace is closed
// around it. It has to come before the first use that puts a Counted into an Any.
template <>
struct Common::AnyTraits<Counted> {
  // The text is that of the plain number, so 7 gives "7". That lets a test put a text argument of
  // the same form beside it.
  static Common::string ToString(const Counted& value) { return Common::ToString(uint32_t(value.number)); }
  static bool Equals(const Counted& a, const Counted& b) {
    // The count grows nowhere else, so it tells how often two Counted values were really compared,
    // whichever container code asked for it.
    ++Counted::comparisons;
    return a.number == b.number;
  }
};

namespace {

typedef Common::shared_ptr<Capability> CapabilityPtr;

// Writes each entry as action:name=value in held order. As the expectations show, 1 stands for
// ADD, 4 for REMOVE and 8 for SET, so "1:ATTR_NAME_DRIVE=1" is an added drive 1.
std::vector<std::string> Arguments(DeviceOperation& operation) {
  std::vector<std::string> texts;
  for (auto it = operation.ArgumentsBegin(); it != operation.ArgumentsEnd(); ++it) {
    texts.push_back(std::to_string(it->first) + ":" + Text(it->second.first) + "=" +
                    Text(it->second.second.ToString()));
  }
  return texts;
}

// Type, cardinality and range are the same for every class here. The tests vary the name, under
// which instances are re-keyed, and the action, which decides how defaults become arguments.
CapabilityPtr Class(const char* argument, const char* action) {
  return CapabilityPtr(new CapabilityClass(argument, Capability::ATTR_VALUE_INSTANCE_TYPE_STRING,
                                           Capability::ATTR_VALUE_CARDINALITY_SINGLE, action,
                                           Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED));
}

CapabilityPtr Instance(const char* value, bool isDefault) {
  return CapabilityPtr(new CapabilityInstance(value, isDefault, false));
}

// The children's texts under the name, in order.
std::vector<std::string> Values(const CapabilityPtr& parent, const char* name) {
  // Gives one text per child, and a child without the name gives the empty text. The length is
  // therefore also the number of children.
  std::vector<std::string> values;
  for (auto it = parent->CapabilitiesBegin(); it != parent->CapabilitiesEnd(); ++it)
    values.push_back(Text((*it)->GetValueString(name)));
  return values;
}

// An operation whose capabilities are a fixed tree.
class FixedTreeOperation : public TestTree::FakeOperation {
 public:
  explicit FixedTreeOperation(const CapabilityPtr& root)
      : TestTree::FakeOperation("OPERATION_WRITE_TEST", TYPE_WRITE, 7), m_root(root) {}
  // The device is ignored, so a null one will do, and repeated calls see the same tree.
  CapabilityPtr GetCapabilities(Common::shared_ptr<Core::Device>) override { return m_root; }

 private:
  CapabilityPtr m_root;
};

// A node made by kind text, as a derived capability names its kind.
class KindedCapability : public Capability {
 public:
  explicit KindedCapability(const char* kind) : Capability(kind) {}
};

}  // namespace

TEST(OperationReturnTest, StatusAndAssignment) {
  OperationReturn success;
  size_t count = 0;
  for (auto it = success.AttributesBegin(); it != success.AttributesEnd(); ++it) {
    ++count;
  }
  // A fresh result holds its status and nothing else, and that status is success.
  EXPECT_EQ(count, 1u);
  EXPECT_TRUE(success.IsSuccess());
  EXPECT_FALSE(OperationReturn(OperationReturn::ATTR_VALUE_STATUS_FAILED).IsSuccess());
  // A status that merely resembles success is not success, so the whole text has to match.
  EXPECT_FALSE(OperationReturn("ATTR_VALUE_STATUS_SUCCESS_PARTLY").IsSuccess());

  OperationReturn ab("A");
  ab.SetAttribute(Attribute("ATTR_NAME_B", "b"));
  OperationReturn bc("C");
  bc.SetAttribute(Attribute("ATTR_NAME_C", "c"));
  // Assignment replaces the whole set of attributes instead of merging: C and its own attribute
  // go, and status A arrives with attribute B.
  bc = ab;
  EXPECT_FALSE(bc.HasAttribute("ATTR_NAME_C"));
  EXPECT_TRUE(bc.HasAttributeValue(OperationReturn::ATTR_NAME_STATUS, "A"));
  EXPECT_TRUE(bc.HasAttributeValue("ATTR_NAME_B", "b"));
}

TEST(FilterReturnTest, OneReasonAtMost) {
  FilterReturn result;
  EXPECT_TRUE(result.IsAvailable());
  result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_X");
  // The second reason takes the place of the first, so the result never carries two.
  result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_Y");
  EXPECT_FALSE(result.IsAvailable());
  EXPECT_EQ(Text(result.GetValueString(FilterReturn::ATTR_NAME_UNAVAILABLE_REASON)),
            "ATTR_VALUE_UNAVAILABLE_REASON_Y");
  // Becoming available also removes the reason; otherwise an available result would still explain
  // why it is not.
  result.SetAvailable(true);
  EXPECT_TRUE(result.IsAvailable());
  EXPECT_FALSE(result.HasAttribute(FilterReturn::ATTR_NAME_UNAVAILABLE_REASON));

  FilterReturn fresh;
  // No reason was given, so the result supplies the unknown one. An unavailable result thus has a
  // reason to show even here.
  fresh.SetAvailable(false);
  EXPECT_TRUE(fresh.HasAttributeValue(FilterReturn::ATTR_NAME_UNAVAILABLE_REASON,
                                      FilterReturn::ATTR_VALUE_UNAVAILABLE_REASON_UNKNOWN));
  FilterReturn built("ATTR_VALUE_UNAVAILABLE_REASON_Z");
  EXPECT_FALSE(built.IsAvailable());

  // The default filter is available everywhere, and every call makes a new one.
  Common::shared_ptr<Core::Device> leaf(new TestTree::Leaf("L"));
  TestTree::FakeHandle operation = TestTree::MakeOperation("OPERATION_X", 0);
  // The qualified call goes past any override in the fake operation and reaches the base class's
  // own filter.
  Common::shared_ptr<Core::Filter> first = operation->Core::DeviceOperation::Filter();
  Common::shared_ptr<Core::Filter> second = operation->Core::DeviceOperation::Filter();
  // Both handles are still held here, so differing addresses mean two objects and not one address
  // used twice.
  EXPECT_NE(first.Get(), second.Get());
  Core::NullFilter null;
  EXPECT_TRUE(null.Apply(leaf).IsAvailable());
}

TEST(DeviceOperationTest, ArgumentsNeverHoldIdenticalEntries) {
  TestTree::FakeHandle operation = TestTree::MakeOperation("OPERATION_WRITE_X", 1);
  typedef DeviceOperation::Argument Argument;
  operation->AddArgument(Argument(DeviceOperation::SET, Attribute("ATTR_NAME_RAID", "ATTR_VALUE_RAID_50")));
  operation->AddArgument(Argument(DeviceOperation::ADD, Attribute("ATTR_NAME_DRIVE", "1")));
  operation->AddArgument(Argument(DeviceOperation::SET, Attribute("ATTR_NAME_RAID", "ATTR_VALUE_RAID_50")));
  operation->AddArgument(Argument(DeviceOperation::REMOVE, Attribute("ATTR_NAME_DRIVE", "2")));
  // The third argument equals the first, so the earlier one is dropped and the new one goes to the
  // end. The later REMOVE follows it, which gives drive 1, RAID, drive 2. The two drive entries
  // differ in action and value, so both stay.
  EXPECT_EQ(Arguments(*operation),
            (std::vector<std::string>{"1:ATTR_NAME_DRIVE=1", "8:ATTR_NAME_RAID=ATTR_VALUE_RAID_50",
                                      "4:ATTR_NAME_DRIVE=2"}));

  // Getters answer from the first entry of a name.
  EXPECT_EQ(Text(operation->GetArgumentString("ATTR_NAME_DRIVE")), "1");
  EXPECT_TRUE(operation->HasArgumentValue("ATTR_NAME_DRIVE", "1"));
  // Drive 2 is held, but behind drive 1, and the lookup stops at the first entry of the name.
  EXPECT_FALSE(operation->HasArgumentValue("ATTR_NAME_DRIVE", "2"));
  EXPECT_EQ(Text(operation->GetArgumentString("ATTR_NAME_ABSENT")), "");
  // The getter answers an absent name with the empty text, but asking for an empty value still
  // says no. Absent and empty are thus kept apart here.
  EXPECT_FALSE(operation->HasArgumentValue("ATTR_NAME_ABSENT", ""));
  operation->ClearArguments();
  EXPECT_FALSE(operation->HasArgument("ATTR_NAME_RAID"));
}

// Each new argument is compared only with entries that could be identical
// to it: adding many distinct values of one name compares none of them,
// however many are held, and an identical one still replaces its twin.
TEST(DeviceOperationTest, AddingArgumentsComparesOnlyPossibleTwins) {
  TestTree::FakeHandle operation = TestTree::MakeOperation("OPERATION_WRITE_X", 1);
  typedef DeviceOperation::Argument Argument;
  // Builds a SET argument whose value is a Counted, so comparing two of them shows up in the
  // counter.
  const auto counted = [](int number) {
    return Argument(DeviceOperation::SET,
                    Attribute("ATTR_NAME_N", Core::AttributeValue(Common::Any(Counted{number}))));
  };
  Counted::comparisons = 0;
  constexpr int kMany = 2000;
  for (int n = 0; n < kMany; ++n) operation->AddArgument(counted(n));
  // This must be read before a repeated value is added. Comparing each newcomer with all entries
  // held before it would give 2000 * 1999 / 2 = 1,999,000 comparisons here instead of none.
  EXPECT_EQ(Counted::comparisons, 0);
  EXPECT_EQ(Arguments(*operation).size(), size_t(kMany));

  operation->AddArgument(counted(7));
  // The single comparison is with the 7 already held. The other 1999 entries are ruled out without
  // being compared.
  EXPECT_EQ(Counted::comparisons, 1);
  const std::vector<std::string> held = Arguments(*operation);
  ASSERT_EQ(held.size(), size_t(kMany));
  // The twin was removed and the new entry appended, so 7 moved from its early place to the end
  // and the size stayed at 2000.
  EXPECT_EQ(held.back(), "8:ATTR_NAME_N=7");
  EXPECT_EQ(std::count(held.begin(), held.end(), "8:ATTR_NAME_N=7"), 1);

  // A text equal in form to a number is another value; after a clear
  // nothing is held to be replaced.
  operation->AddArgument(Argument(DeviceOperation::SET, Attribute("ATTR_NAME_N", "7")));
  EXPECT_EQ(Arguments(*operation).size(), size_t(kMany + 1));
  operation->ClearArguments();
  operation->AddArgument(counted(7));
  // One entry, not two and not none: clearing must also forget whatever is kept for finding twins,
  // or the old 7 could still affect this add.
  EXPECT_EQ(Arguments(*operation), std::vector<std::string>{"8:ATTR_NAME_N=7"});
}

TEST(ReenumerationContextTest, ValuesAndPhase) {
  Core::ReenumerationContext context(1);
  // A missing key reads as the empty text, so HasValue is the way to tell it from a stored empty
  // one.
  EXPECT_EQ(Text(context.GetValue("ABSENT")), "");
  context.SetValue("K", "1");
  // Setting a key again replaces its value, so K reads "2" below.
  context.SetValue("K", "2");
  EXPECT_TRUE(context.HasValue("K"));
  EXPECT_EQ(Text(context.GetValue("K")), "2");
  EXPECT_FALSE(Core::ReenumerationContext::Default()->IsLatePhase());
  context.SetPhase(2);
  // Phase 2 counts as late, while the default context above does not.
  EXPECT_TRUE(context.IsLatePhase());
}

TEST(CapabilityTest, InstancesAreReKeyedUnderTheirClass) {
  CapabilityPtr raid = Class("ATTR_NAME_RAID", Capability::ATTR_VALUE_ACTION_ABSOLUTE);
  raid->AddCapability(Instance("ATTR_VALUE_RAID_50", false));
  raid->AddCapability(Instance("ATTR_VALUE_RAID_60", false));
  // RAID 50 is offered a second time, now as the default. The earlier child with that value is
  // dropped and the new one goes last, which leaves 60, 50.
  raid->AddCapability(Instance("ATTR_VALUE_RAID_50", true));
  std::vector<std::string> values;
  for (auto it = raid->CapabilitiesBegin(); it != raid->CapabilitiesEnd(); ++it) {
    // Re-keying moves the value from the instance key to the class's attribute name, so the old
    // key must be gone from each child.
    EXPECT_FALSE((*it)->HasAttribute(Capability::ATTR_NAME_CAPABILITY_INSTANCE));
    values.push_back(Text((*it)->GetValueString("ATTR_NAME_RAID")));
  }
  EXPECT_EQ(values, (std::vector<std::string>{"ATTR_VALUE_RAID_60", "ATTR_VALUE_RAID_50"}));

  // The re-keyed value is a text, in name order with the instance's other
  // attributes; a value the instance already holds under the name is replaced.
  CapabilityPtr stripe = Class("ATTR_NAME_STRIPE_SIZE", Capability::ATTR_VALUE_ACTION_ABSOLUTE);
  // The value goes in as a number so that the checks below can see it become a text when the class
  // takes the instance.
  CapabilityPtr numeric(new CapabilityInstance(Core::AttributeValue(uint32_t(64)), true, true));
  stripe->AddCapability(numeric);
  std::vector<std::string> names;
  for (auto it = numeric->AttributesBegin(); it != numeric->AttributesEnd(); ++it)
    names.push_back(Text(it->first));
  EXPECT_EQ(names, (std::vector<std::string>{Capability::ATTR_NAME_CURRENT_VALUE,
                                             Capability::ATTR_NAME_DEFAULT_VALUE, "ATTR_NAME_STRIPE_SIZE"}));
  ASSERT_NE(numeric->FindValue("ATTR_NAME_STRIPE_SIZE"), nullptr);
  // HeldText() gives a pointer when the value is held as a text, so this tells the text "64" from
  // a number that merely prints as 64.
  EXPECT_NE(numeric->FindValue("ATTR_NAME_STRIPE_SIZE")->HeldText(), nullptr);
  EXPECT_TRUE(numeric->HasAttributeValue("ATTR_NAME_STRIPE_SIZE", "64"));
  CapabilityPtr current = Class(Capability::ATTR_NAME_CURRENT_VALUE, Capability::ATTR_VALUE_ACTION_ABSOLUTE);
  CapabilityPtr clash(new CapabilityInstance("X", false, true));
  current->AddCapability(clash);
  // The class's name is here also the name of the instance's own current flag. The value "X" takes
  // the flag's place, and the instance key still goes.
  EXPECT_TRUE(clash->HasAttributeValue(Capability::ATTR_NAME_CURRENT_VALUE, "X"));
  EXPECT_FALSE(clash->HasAttribute(Capability::ATTR_NAME_CAPABILITY_INSTANCE));

  // Under a root the instance keeps its key; a cloned class still re-keys.
  CapabilityPtr root(new Capability());
  CapabilityPtr loose = Instance("V", false);
  root->AddCapability(loose);
  // A root has no attribute name to re-key under, so the instance stays as it was made.
  EXPECT_TRUE(loose->HasAttributeValue(Capability::ATTR_NAME_CAPABILITY_INSTANCE, "V"));
  CapabilityPtr clone = raid->Clone();
  EXPECT_EQ(Text(clone->Kind()), Capability::ATTR_NAME_CAPABILITY_CLASS);
  clone->AddCapability(Instance("ATTR_VALUE_RAID_5", false));
  // The last child is the one just added. It carries the class's name, so the clone has kept what
  // re-keying needs.
  EXPECT_TRUE((*--clone->CapabilitiesEnd())->HasAttribute("ATTR_NAME_RAID"));
  size_t originalCount = 0;
  for (auto it = raid->CapabilitiesBegin(); it != raid->CapabilitiesEnd(); ++it) {
    ++originalCount;
  }
  // The clone has a child list of its own, so adding RAID 5 to it leaves the original with its
  // two.
  EXPECT_EQ(originalCount, 2u);

  // Finders look at direct children only.
  Core::CapabilityFinder all(raid);
  Core::CapabilityList found;
  // With no wanted attributes, both direct children match.
  all.FindChildren(found);
  EXPECT_EQ(found.Size(), 2u);
  Core::CapabilityFinder wanted(raid);
  wanted.AddAttribute(Attribute("ATTR_NAME_RAID", "ATTR_VALUE_RAID_50"));
  // RAID 50 was offered last, so it is the last child, and the finder has to return that very node
  // and not an equal copy.
  EXPECT_EQ(wanted.FindFirst().Get(), (*--raid->CapabilitiesEnd()).Get());
  Core::CapabilityFinder leaf(Instance("X", false));
  // An instance without children has nothing to find, and the answer is then a null handle.
  EXPECT_EQ(leaf.FindFirst().Get(), nullptr);
}

// A value offered again drops every earlier child holding it, whatever
// happened to the class or its children since they were added.
// A kind other than the three named ones is kept as its text: by copies,
// assignment and clones, each independent of the node it came from.
TEST(CapabilityTest, KindsSurviveCopiesAssignmentAndClones) {
  // Covers the three named kinds, a short and a long text of another kind, and the empty text, so
  // that both ways of keeping a kind and both sizes of text are used.
  const char* const kinds[] = {Capability::ATTR_NAME_CAPABILITY,
                               Capability::ATTR_NAME_CAPABILITY_CLASS,
                               Capability::ATTR_NAME_CAPABILITY_INSTANCE,
                               "ATTR_NAME_CAPABILITY_OTHER",
                               "A_KIND_LONGER_THAN_A_STRING_KEEPS_IN_ITSELF",
                               ""};
  for (const char* kind : kinds) {
    SCOPED_TRACE(kind);
    CapabilityPtr node(new KindedCapability(kind));
    EXPECT_EQ(Text(node->Kind()), kind);
    // Copying into a plain Capability cuts off the derived part, so the kind must live in the
    // base.
    const Capability copy(*node);
    EXPECT_EQ(Text(copy.Kind()), kind);
    EXPECT_EQ(Text(node->Clone()->Kind()), kind);
    // Runs through all 6 * 6 = 36 pairs, so a named kind replaces a text one and the other way
    // round, and a kind is also assigned over itself.
    for (const char* other : kinds) {
      KindedCapability assigned(other);
      // The cast selects the base class's assignment, the one that has to carry the kind across.
      static_cast<Capability&>(assigned) = *node;
      EXPECT_EQ(Text(assigned.Kind()), kind);
      // The source's own kind is untouched by what the copy becomes.
      static_cast<Capability&>(assigned) = KindedCapability(other);
      // The node assigned from was a temporary and is gone by now, so its kind text must have been
      // copied and not merely pointed to.
      EXPECT_EQ(Text(assigned.Kind()), other);
      EXPECT_EQ(Text(node->Kind()), kind);
    }
  }
  // A null kind is accepted and reads as the empty text.
  EXPECT_EQ(Text(KindedCapability(nullptr).Kind()), "");
}

TEST(CapabilityTest, AnOfferedValueDropsEveryEarlierHolderAfterAnyChange) {
  const char* raidName = "ATTR_NAME_RAID";
  // Values are offered as an added instance or straight through AddInstance.
  typedef std::function<CapabilityPtr(const CapabilityPtr& parent, const char* value, bool isDefault)> Offer;
  // The two ways must behave alike, so the whole table below is run once with each.
  const Offer offers[] = {
      [](const CapabilityPtr& parent, const char* value, bool isDefault) {
        CapabilityPtr instance = Instance(value, isDefault);
        parent->AddCapability(instance);
        return instance;
      },
      [](const CapabilityPtr& parent, const char* value, bool isDefault) {
        return parent->AddInstance(value, isDefault, false);
      },
  };
  // The case steps capture this variable by reference, so setting it in the loop at the end
  // switches all of them at once. It is empty until then, and calling an empty std::function
  // throws.
  Offer offer;
  struct Case {
    const char* what;
    std::function<std::vector<std::string>(const CapabilityPtr& raid)> steps;
    std::vector<std::string> expected;
  } cases[] = {
      {"a child edited after it was added is matched by its new value",
       [&](const CapabilityPtr& raid) {
         offer(raid, "5", false);
         CapabilityPtr edited = offer(raid, "6", false);
         // The child entered as 6 now holds 60 without the class being told. Offering 60 must
         // still drop it, so anything remembered from the time of adding cannot be relied on
         // unchecked.
         edited->SetAttribute(Attribute(raidName, "60"));
         offer(raid, "60", true);
         return Values(raid, raidName);
       },
       {"5", "60"}},
      {"a child that lost the value holds the empty text",
       [&](const CapabilityPtr& raid) {
         CapabilityPtr emptied = offer(raid, "5", false);
         offer(raid, "6", false);
         // Without the attribute the child reads as the empty text, so offering the empty text
         // drops it and leaves 6 and the new child.
         emptied->RemoveAttribute(raidName);
         offer(raid, "", false);
         return Values(raid, raidName);
       },
       {"6", ""}},
      {"a class renamed later matches its children under the new name",
       [&](const CapabilityPtr& raid) {
         offer(raid, "5", false);
         offer(raid, "6", false);
         // Neither child has the new name, so both now read as empty. The one empty offer drops
         // them together and leaves a single child.
         raid->SetAttribute(Attribute(Capability::ATTR_NAME_ATTRIBUTE_NAME, "ATTR_NAME_OTHER"));
         CapabilityPtr other = offer(raid, "", false);
         return Values(raid, "ATTR_NAME_OTHER");
       },
       {""}},
      {"a nested class holds the empty text",
       [&](const CapabilityPtr& raid) {
         offer(raid, "5", false);
         // The nested class carries no RAID value, so it counts as holding the empty text and is
         // dropped by the empty offer that follows.
         raid->AddCapability(Class("ATTR_NAME_NESTED", Capability::ATTR_VALUE_ACTION_NONE));
         offer(raid, "", false);
         return Values(raid, raidName);
       },
       {"5", ""}},
      {"an instance added again after an edit is held once, under its new value",
       [&](const CapabilityPtr& raid) {
         CapabilityPtr again = offer(raid, "5", false);
         offer(raid, "6", false);
         again->SetAttribute(Attribute(Capability::ATTR_NAME_CAPABILITY_INSTANCE, "7"));
         again->RemoveAttribute(raidName);
         // The same node is added while it is already a child. It is re-keyed from the instance
         // key to 7, its old place before 6 goes, and it stands once, at the end.
         raid->AddCapability(again);
         return Values(raid, raidName);
       },
       {"6", "7"}},
      {"among many values the one offered again moves to the end",
       [&](const CapabilityPtr& raid) {
         // Makes the class large enough that dropping the right child among hundreds is tested
         // too. The value 137 is offered again from the middle of them.
         for (int i = 0; i < 300; ++i) offer(raid, std::to_string(i).c_str(), false);
         offer(raid, "137", true);
         // Two longer values that differ in one inner digit. Offering the first again must drop
         // its own twin and leave the other, so the order becomes 0002, 0001.
         offer(raid, "AC:LARGE0001,PD:1", false);
         offer(raid, "AC:LARGE0002,PD:1", false);
         offer(raid, "AC:LARGE0001,PD:1", false);
         std::vector<std::string> values = Values(raid, raidName);
         // Counted before the list is cut to its last three entries, because an earlier 137 left
         // behind by mistake would vanish with the cut.
         const auto repeats = std::count(values.begin(), values.end(), "137");
         values.erase(values.begin(), values.end() - 3);
         values.push_back(std::to_string(repeats));
         return values;
       },
       {"137", "AC:LARGE0002,PD:1", "AC:LARGE0001,PD:1", "1"}},
      {"an instance that already holds the name, added while the class's index holds, keeps the class's name",
       [&](const CapabilityPtr& raid) {
         CapabilityPtr holder = Instance("6", false);
         // The instance arrives already holding "old" under the class's name. Adding it must
         // overwrite that with 6, so that the later offer of 6 finds and drops it, leaving 5, 7,
         // 6.
         holder->SetAttribute(Attribute(raidName, "old"));
         offer(raid, "5", false);
         raid->AddCapability(holder);
         offer(raid, "7", false);
         offer(raid, "6", true);
         return Values(raid, raidName);
       },
       {"5", "7", "6"}},
      {"a copy of the class drops from its own children only",
       [&](const CapabilityPtr& raid) {
         offer(raid, "5", false);
         offer(raid, "6", false);
         // The copy starts with 5, 6 and ends with 6, 5, while the original still has 5, 6.
         // Whatever finds earlier holders must therefore not be shared between the two.
         CapabilityPtr copy(new Capability(*raid));
         offer(copy, "5", true);
         std::vector<std::string> both = Values(copy, raidName);
         for (const std::string& value : Values(raid, raidName)) both.push_back(value);
         return both;
       },
       {"6", "5", "5", "6"}},
  };
  for (size_t way = 0; way < std::size(offers); ++way) {
    offer = offers[way];
    for (const Case& c : cases) {
      // A new class is built for each run, so no case sees children left by another or by the
      // other way.
      EXPECT_EQ(c.steps(Class(raidName, Capability::ATTR_VALUE_ACTION_ABSOLUTE)), c.expected)
          << c.what << " (way " << way << ")";
    }
  }
}

// AddInstance makes the child that adding a CapabilityInstance makes: the
// same kind and the same attributes in the same order, under any parent.
TEST(CapabilityTest, AddInstanceMakesWhatAnAddedInstanceMakes) {
  const std::string longValue(80, 'v');
  // The children of the parent: kind, then each attribute as name=text.
  const auto dump = [](const CapabilityPtr& parent) {
    // Attributes are listed in the order the node holds them, so a child built with the right
    // values in the wrong order also shows as a difference.
    std::vector<std::string> lines;
    for (auto child = parent->CapabilitiesBegin(); child != parent->CapabilitiesEnd(); ++child) {
      std::string line = Text((*child)->Kind());
      for (auto it = (*child)->AttributesBegin(); it != (*child)->AttributesEnd(); ++it)
        line += " " + Text(it->first) + "=" + Text(it->second.ToString());
      lines.push_back(line);
    }
    return lines;
  };
  // Each parent is a function because a case needs two equal parents that share nothing, one for
  // each way of adding.
  struct Case {
    const char* what;
    std::function<CapabilityPtr()> parent;
  } cases[] = {
      {"a name before both flags",
       [] { return Class("ATTR_NAME_ARRAY", Capability::ATTR_VALUE_ACTION_ABSOLUTE); }},
      {"a name between the flags",
       [] { return Class("ATTR_NAME_DA", Capability::ATTR_VALUE_ACTION_ABSOLUTE); }},
      {"a name after both flags",
       [] { return Class("ATTR_NAME_STRIPE_SIZE", Capability::ATTR_VALUE_ACTION_NONE); }},
      {"the current flag's name", [] { return Class(Capability::ATTR_NAME_CURRENT_VALUE, "A"); }},
      {"the default flag's name", [] { return Class(Capability::ATTR_NAME_DEFAULT_VALUE, "A"); }},
      {"the instance key itself", [] { return Class(Capability::ATTR_NAME_CAPABILITY_INSTANCE, "A"); }},
      {"a class without a name",
       [] {
         CapabilityPtr unnamed = Class("ATTR_NAME_RAID", "A");
         // Leaves a node of the class kind that has no name to re-key under, which is different
         // from a root.
         unnamed->RemoveAttribute(Capability::ATTR_NAME_ATTRIBUTE_NAME);
         return unnamed;
       }},
      {"a root", [] { return CapabilityPtr(new Capability()); }},
      {"an instance", [] { return Instance("V", false); }},
  };
  for (const Case& c : cases) {
    CapabilityPtr added = c.parent();
    CapabilityPtr made = c.parent();
    // Bit 0 is the default flag and bit 1 the current flag, so 0 to 3 covers all four
    // combinations. The parents are kept between rounds, so later rounds also replace children
    // made with other flags.
    for (int flags = 0; flags < 4; ++flags) {
      // "5" comes twice in a round, so the second must replace the first and move to the end, past
      // the empty and the long value.
      for (const char* value : {"5", "", longValue.c_str(), "5"}) {
        added->AddCapability(
            CapabilityPtr(new CapabilityInstance(value, (flags & 1) != 0, (flags & 2) != 0)));
        made->AddInstance(value, (flags & 1) != 0, (flags & 2) != 0);
      }
    }
    EXPECT_EQ(dump(made), dump(added)) << c.what;
    // Two empty dumps would be equal as well, so this makes sure that children were really added.
    EXPECT_FALSE(dump(made).empty()) << c.what;
  }
  // The answer is the child itself.
  CapabilityPtr raid = Class("ATTR_NAME_RAID", Capability::ATTR_VALUE_ACTION_ABSOLUTE);
  CapabilityPtr fifty = raid->AddInstance(Common::string("50"), true, false);
  // The returned handle is the node in the tree and not a copy, so a caller can go on to edit it
  // or hang children under it.
  EXPECT_EQ(fifty.Get(), raid->CapabilitiesBegin()->Get());
  EXPECT_TRUE(fifty->HasAttributeValue("ATTR_NAME_RAID", "50"));
}

TEST(CapabilityTest, DefaultArgumentsFollowTheTree) {
  const char* absolute = Capability::ATTR_VALUE_ACTION_ABSOLUTE;
  const char* relative = Capability::ATTR_VALUE_ACTION_RELATIVE;
  const char* none = Capability::ATTR_VALUE_ACTION_NONE;

  // RAID (absolute): 5, or 50 (default) which has STRIPE (absolute: 64 default, 128).
  // DRIVES (relative): D1 (default), D2. NAME (absolute) has no default.
  // NESTED (none): N (default) which has SPARE (absolute: S default).
  auto build = [&](bool withName) {
    // The root is a plain node that holds the classes side by side. The order of adding matters,
    // because the expected arguments follow it.
    CapabilityPtr root(new Capability());
    CapabilityPtr raid = Class("ATTR_NAME_RAID", absolute);
    raid->AddCapability(Instance("5", false));
    CapabilityPtr fifty = Instance("50", true);
    CapabilityPtr stripe = Class("ATTR_NAME_STRIPE", absolute);
    stripe->AddCapability(Instance("64", true));
    stripe->AddCapability(Instance("128", false));
    // STRIPE hangs under the instance 50, so it takes part just when RAID is 50. With RAID 5 it is
    // never reached.
    fifty->AddCapability(stripe);
    raid->AddCapability(fifty);
    root->AddCapability(raid);
    // For a relative class each instance gives an argument: the default D1 becomes an ADD and the
    // other, D2, a REMOVE.
    CapabilityPtr drives = Class("ATTR_NAME_DRIVES", relative);
    drives->AddCapability(Instance("D1", true));
    drives->AddCapability(Instance("D2", false));
    root->AddCapability(drives);
    // A class with no action adds no argument of its own, but its default instance is still
    // entered, and so SPARE gets its default S.
    CapabilityPtr nested = Class("ATTR_NAME_NESTED", none);
    CapabilityPtr n = Instance("N", true);
    CapabilityPtr spare = Class("ATTR_NAME_SPARE", absolute);
    spare->AddCapability(Instance("S", true));
    n->AddCapability(spare);
    nested->AddCapability(n);
    root->AddCapability(nested);
    if (withName) {
      // This class has no instances at all, so there is no default to take and the result becomes
      // 1 unless something worse is found.
      root->AddCapability(Class("ATTR_NAME_NAME", absolute));
    }
    return root;
  };
  typedef DeviceOperation::Argument Argument;
  // The result is 0 when everything could be settled, 1 when an argument has no default, and 2
  // when a given value is not among the instances. RAID 6 matches no instance, so STRIPE is not
  // reached, and 2 is returned although NAME also lacks a default.
  struct Case {
    const char* what;
    bool withName;
    std::vector<Argument> given;
    int32_t result;
    std::vector<std::string> arguments;
  } cases[] = {
      {"defaults everywhere",
       false,
       {},
       0,
       {"8:ATTR_NAME_RAID=50", "8:ATTR_NAME_STRIPE=64", "1:ATTR_NAME_DRIVES=D1", "4:ATTR_NAME_DRIVES=D2",
        "8:ATTR_NAME_SPARE=S"}},
      {"an argument without default",
       true,
       {},
       1,
       {"8:ATTR_NAME_RAID=50", "8:ATTR_NAME_STRIPE=64", "1:ATTR_NAME_DRIVES=D1", "4:ATTR_NAME_DRIVES=D2",
        "8:ATTR_NAME_SPARE=S"}},
      {"a given value steers into its instance",
       false,
       {Argument(DeviceOperation::SET, Attribute("ATTR_NAME_RAID", "5"))},
       0,
       {"8:ATTR_NAME_RAID=5", "1:ATTR_NAME_DRIVES=D1", "4:ATTR_NAME_DRIVES=D2", "8:ATTR_NAME_SPARE=S"}},
      {"a given value that is not allowed wins over a missing default",
       true,
       {Argument(DeviceOperation::SET, Attribute("ATTR_NAME_RAID", "6"))},
       2,
       {"8:ATTR_NAME_RAID=6", "1:ATTR_NAME_DRIVES=D1", "4:ATTR_NAME_DRIVES=D2", "8:ATTR_NAME_SPARE=S"}},
  };
  for (const Case& c : cases) {
    FixedTreeOperation operation(build(c.withName));
    // Given arguments go in before the defaults are set. A given RAID keeps its value and its
    // place at the front, and the defaults fill in the names that are still absent.
    for (const Argument& argument : c.given) {
      operation.AddArgument(argument);
    }
    EXPECT_EQ(operation.SetDefaultArguments(Common::shared_ptr<Core::Device>()), c.result) << c.what;
    // Checked for the failing cases too: a result of 1 or 2 does not stop the walk, and the
    // defaults that could be found are still added.
    EXPECT_EQ(Arguments(operation), c.arguments) << c.what;
  }

  // The default (empty) capabilities add nothing.
  TestTree::FakeHandle plain = TestTree::MakeOperation("OPERATION_WRITE_PLAIN", 1);
  // With no classes to settle, nothing can be missing, so the result is 0.
  EXPECT_EQ(plain->SetDefaultArguments(Common::shared_ptr<Core::Device>()), 0);
  EXPECT_TRUE(Arguments(*plain).empty());
}
