// Given values against the closed lists of an operation's capability tree:
// the choices steer into the classes below them, a list whose argument is not
// given is walked through all its choices, open classes and arguments the
// tree does not describe are left to the operation.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Capability.h"
#include "core/DeviceOperation.h"
#include "core/OfferedArguments.h"
#include "tests/core/support/TestTree.h"

using Core::Attribute;
using Core::Capability;
using Core::DeviceOperation;

namespace OfferedArgumentsTest {

typedef Common::shared_ptr<Capability> CapabilityPtr;

CapabilityPtr Class(const char* name, const char* range = Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED,
                    const char* action = Capability::ATTR_VALUE_ACTION_ABSOLUTE) {
  return CapabilityPtr(new CapabilityClass(name, Capability::ATTR_VALUE_INSTANCE_TYPE_STRING,
                                           Capability::ATTR_VALUE_CARDINALITY_SINGLE, action, range));
}

CapabilityPtr Offer(const CapabilityPtr& argument, const char* value) {
  return argument->AddInstance(value, false, false);
}

// RAID: 5 with STRIPE 64 or 128, and 50 with GROUPS 2 (STRIPE 256) or 3
// (STRIPE 512); SIZE open under each stripe of RAID 5; INTERFACE (no action)
// SAS with DRIVE d1, d2 or SATA with DRIVE d3; SPARES (relative) s1, s2.
CapabilityPtr Tree() {
  CapabilityPtr root(new Capability());
  CapabilityPtr raid = Class("ATTR_NAME_RAID");
  CapabilityPtr five = Offer(raid, "5");
  CapabilityPtr stripes = Class("ATTR_NAME_STRIPE");
  for (const char* s : {"64", "128"})
    Offer(stripes, s)->AddCapability(Class("ATTR_NAME_SIZE", Capability::ATTR_VALUE_INSTANCE_RANGE_OPEN));
  five->AddCapability(stripes);
  CapabilityPtr fifty = Offer(raid, "50");
  CapabilityPtr groups = Class("ATTR_NAME_GROUPS");
  CapabilityPtr two = Class("ATTR_NAME_STRIPE");
  Offer(two, "256");
  Offer(groups, "2")->AddCapability(two);
  CapabilityPtr three = Class("ATTR_NAME_STRIPE");
  Offer(three, "512");
  Offer(groups, "3")->AddCapability(three);
  fifty->AddCapability(groups);
  root->AddCapability(raid);

  CapabilityPtr interfaces = Class("ATTR_NAME_INTERFACE", Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED,
                                   Capability::ATTR_VALUE_ACTION_NONE);
  CapabilityPtr sas = Class("ATTR_NAME_DRIVE");
  Offer(sas, "d1");
  Offer(sas, "d2");
  Offer(interfaces, "SAS")->AddCapability(sas);
  CapabilityPtr sata = Class("ATTR_NAME_DRIVE");
  Offer(sata, "d3");
  Offer(interfaces, "SATA")->AddCapability(sata);
  root->AddCapability(interfaces);

  CapabilityPtr spares = Class("ATTR_NAME_SPARES", Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED,
                               Capability::ATTR_VALUE_ACTION_RELATIVE);
  Offer(spares, "s1");
  Offer(spares, "s2");
  root->AddCapability(spares);
  return root;
}

class Given : public TestTree::FakeOperation {
 public:
  Given() : TestTree::FakeOperation("OPERATION_WRITE_TEST", TYPE_WRITE, 7) {}
};

TEST(UnofferedArgument, NamesTheFirstValueNoReachedListOffers) {
  typedef std::vector<std::pair<DeviceOperation::EnAction, std::pair<const char*, const char*>>> Arguments;
  const DeviceOperation::EnAction set = DeviceOperation::SET;
  const struct {
    const char* what;
    Arguments given;
    const char* refused;  // "" when every value is offered
  } cases[] = {
      {"nothing given", {}, ""},
      {"offered choices", {{set, {"ATTR_NAME_RAID", "5"}}, {set, {"ATTR_NAME_STRIPE", "128"}}}, ""},
      {"an unoffered stripe size",
       {{set, {"ATTR_NAME_RAID", "5"}}, {set, {"ATTR_NAME_STRIPE", "7"}}},
       "ATTR_NAME_STRIPE"},
      {"a stripe size of another level",
       {{set, {"ATTR_NAME_RAID", "5"}}, {set, {"ATTR_NAME_STRIPE", "256"}}},
       "ATTR_NAME_STRIPE"},
      {"an unoffered level hides what is below it",
       {{set, {"ATTR_NAME_STRIPE", "7"}}, {set, {"ATTR_NAME_RAID", "6"}}},
       "ATTR_NAME_RAID"},
      {"a level given as spelt otherwise", {{set, {"ATTR_NAME_RAID", "05"}}}, "ATTR_NAME_RAID"},
      {"an empty value", {{set, {"ATTR_NAME_RAID", ""}}}, "ATTR_NAME_RAID"},
      {"a group count steers its stripe sizes",
       {{set, {"ATTR_NAME_RAID", "50"}},
        {set, {"ATTR_NAME_GROUPS", "3"}},
        {set, {"ATTR_NAME_STRIPE", "256"}}},
       "ATTR_NAME_STRIPE"},
      {"without a group count any group's stripe size",
       {{set, {"ATTR_NAME_RAID", "50"}}, {set, {"ATTR_NAME_STRIPE", "512"}}},
       ""},
      {"without a level any level's stripe size", {{set, {"ATTR_NAME_STRIPE", "256"}}}, ""},
      {"an open size takes any text", {{set, {"ATTR_NAME_RAID", "5"}}, {set, {"ATTR_NAME_SIZE", "x"}}}, ""},
      {"an argument the tree does not describe", {{set, {"ATTR_NAME_OTHER", "x"}}}, ""},
      {"drives of any interface when none is given",
       {{set, {"ATTR_NAME_DRIVE", "d1"}}, {set, {"ATTR_NAME_DRIVE", "d3"}}},
       ""},
      {"drives of the interface given",
       {{set, {"ATTR_NAME_INTERFACE", "SAS"}}, {set, {"ATTR_NAME_DRIVE", "d3"}}},
       "ATTR_NAME_DRIVE"},
      {"one drive of several not offered",
       {{set, {"ATTR_NAME_DRIVE", "d1"}}, {set, {"ATTR_NAME_DRIVE", "d9"}}, {set, {"ATTR_NAME_DRIVE", "d2"}}},
       "ATTR_NAME_DRIVE"},
      {"added and removed spares",
       {{DeviceOperation::ADD, {"ATTR_NAME_SPARES", "s1"}},
        {DeviceOperation::REMOVE, {"ATTR_NAME_SPARES", "s2"}}},
       ""},
      {"an unoffered spare added", {{DeviceOperation::ADD, {"ATTR_NAME_SPARES", "s9"}}}, "ATTR_NAME_SPARES"},
      {"an unoffered spare removed",
       {{DeviceOperation::REMOVE, {"ATTR_NAME_SPARES", "s9"}}},
       "ATTR_NAME_SPARES"},
      {"a clear carries no value", {{DeviceOperation::CLEAR, {"ATTR_NAME_SPARES", ""}}}, ""},
      {"the tree's order, not the request's",
       {{set, {"ATTR_NAME_SPARES", "s9"}}, {set, {"ATTR_NAME_RAID", "5"}}, {set, {"ATTR_NAME_STRIPE", "7"}}},
       "ATTR_NAME_STRIPE"},
  };
  const CapabilityPtr tree = Tree();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Given operation;
    for (const auto& [action, argument] : c.given)
      operation.AddArgument(DeviceOperation::Argument(action, Attribute(argument.first, argument.second)));
    EXPECT_EQ(std::string(c.refused), TestTree::Text(Core::UnofferedArgument(tree, operation.ArgumentsBegin(),
                                                                             operation.ArgumentsEnd())));
  }
}

TEST(UnofferedArgument, AnEmptyTreeRefusesNothing) {
  Given operation;
  operation.AddArgument(DeviceOperation::Argument(DeviceOperation::SET, Attribute("ATTR_NAME_RAID", "7")));
  EXPECT_EQ("", TestTree::Text(Core::UnofferedArgument(
                    CapabilityPtr(new Capability()), operation.ArgumentsBegin(), operation.ArgumentsEnd())));
  EXPECT_EQ("", TestTree::Text(Core::UnofferedArgument(CapabilityPtr(), operation.ArgumentsBegin(),
                                                       operation.ArgumentsEnd())));
}

}  // namespace OfferedArgumentsTest
