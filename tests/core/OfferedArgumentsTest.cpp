// Given arguments against an operation's capability tree: the choices
// steer into the classes below them, a list whose argument is not given is
// walked through all its choices; a described name takes the kinds of its
// classes' action, as many values as its classes take, and values its
// closed lists offer whatever their kind; a name the tree does not describe
// for the choices given is refused, unless it is one of the operation's own
// names, which takes one plain value that its check accepts.

#include <gtest/gtest.h>

#include <algorithm>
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
                    const char* action = Capability::ATTR_VALUE_ACTION_ABSOLUTE,
                    const char* cardinality = Capability::ATTR_VALUE_CARDINALITY_SINGLE) {
  return CapabilityPtr(
      new CapabilityClass(name, Capability::ATTR_VALUE_INSTANCE_TYPE_STRING, cardinality, action, range));
}

CapabilityPtr Offer(const CapabilityPtr& argument, const char* value) {
  return argument->AddInstance(value, false, false);
}

// RAID: 5 with STRIPE 64 or 128, and 50 with GROUPS 2 (STRIPE 256) or 3
// (STRIPE 512); SIZE open under each stripe of RAID 5; INTERFACE (no action)
// SAS with DRIVE (several) d1, d2 or SATA with DRIVE d3; SPARES (relative)
// s1, s2; CACHED (both) c1, c2; PAIR twice side by side, p1 or p2 and p3 or
// p4; JOIN b, below which JOIN x or y.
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
  const char* several = Capability::ATTR_VALUE_CARDINALITY_MULTIPLE;
  CapabilityPtr sas = Class("ATTR_NAME_DRIVE", Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED,
                            Capability::ATTR_VALUE_ACTION_ABSOLUTE, several);
  Offer(sas, "d1");
  Offer(sas, "d2");
  Offer(interfaces, "SAS")->AddCapability(sas);
  CapabilityPtr sata = Class("ATTR_NAME_DRIVE", Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED,
                             Capability::ATTR_VALUE_ACTION_ABSOLUTE, several);
  Offer(sata, "d3");
  Offer(interfaces, "SATA")->AddCapability(sata);
  root->AddCapability(interfaces);

  CapabilityPtr spares = Class("ATTR_NAME_SPARES", Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED,
                               Capability::ATTR_VALUE_ACTION_RELATIVE);
  Offer(spares, "s1");
  Offer(spares, "s2");
  root->AddCapability(spares);

  CapabilityPtr cached = Class("ATTR_NAME_CACHED", Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED,
                               Capability::ATTR_VALUE_ACTION_BOTH, several);
  Offer(cached, "c1");
  Offer(cached, "c2");
  root->AddCapability(cached);

  for (const char* pair : {"p1|p2", "p3|p4"}) {
    CapabilityPtr one = Class("ATTR_NAME_PAIR");
    Offer(one, std::string(pair).substr(0, 2).c_str());
    Offer(one, std::string(pair).substr(3).c_str());
    root->AddCapability(one);
  }

  CapabilityPtr join = Class("ATTR_NAME_JOIN");
  CapabilityPtr half = Class("ATTR_NAME_JOIN");
  Offer(half, "x");
  Offer(half, "y");
  Offer(join, "b")->AddCapability(half);
  root->AddCapability(join);
  return root;
}

class Given : public TestTree::FakeOperation {
 public:
  Given() : TestTree::FakeOperation("OPERATION_WRITE_TEST", TYPE_WRITE, 7) {}
};

typedef std::vector<std::pair<DeviceOperation::EnAction, std::pair<const char*, const char*>>> Arguments;

bool IsDigits(const Core::AttributeValue& value) {
  const std::string text = TestTree::Text(value.ToString());
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// OWN, the operation's own name, and SIZE, which the tree also describes,
// take digits.
const DeviceOperation::OwnArgument kOwn[] = {{"ATTR_NAME_OWN", &IsDigits}, {"ATTR_NAME_SIZE", &IsDigits}};

Core::ArgumentRefusal Refused(const CapabilityPtr& tree, const Arguments& given, bool listsBind = true) {
  Given operation;
  for (const auto& [action, argument] : given)
    operation.AddArgument(DeviceOperation::Argument(action, Attribute(argument.first, argument.second)));
  return Core::RefusedArgument(tree, operation.ArgumentsBegin(), operation.ArgumentsEnd(), listsBind, kOwn);
}

TEST(RefusedArgument, NamesTheFirstArgumentTheTreeDoesNotTakeAndWhy) {
  const DeviceOperation::EnAction set = DeviceOperation::SET;
  const DeviceOperation::EnAction add = DeviceOperation::ADD;
  const DeviceOperation::EnAction remove = DeviceOperation::REMOVE;
  const DeviceOperation::EnAction clear = DeviceOperation::CLEAR;
  const std::string kind = Core::kReasonArgumentKindNotTaken;
  const std::string twice = Core::kReasonArgumentGivenTwice;
  const std::string undescribed = Core::kReasonArgumentNotOffered;
  const struct {
    const char* what;
    Arguments given;
    const char* refused;      // "" when every argument is taken
    std::string reason = "";  // "" for a value not offered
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
      {"an open size takes any text its own check accepts",
       {{set, {"ATTR_NAME_RAID", "5"}}, {set, {"ATTR_NAME_SIZE", "12"}}},
       ""},
      {"an open size its own check refuses",
       {{set, {"ATTR_NAME_RAID", "5"}}, {set, {"ATTR_NAME_SIZE", "x"}}},
       "ATTR_NAME_SIZE"},
      // Names the tree does not describe for the choices given.
      {"an argument the tree does not describe",
       {{set, {"ATTR_NAME_OTHER", "x"}}},
       "ATTR_NAME_OTHER",
       undescribed},
      {"a group count with a level that has none",
       {{set, {"ATTR_NAME_RAID", "5"}}, {set, {"ATTR_NAME_GROUPS", "2"}}},
       "ATTR_NAME_GROUPS",
       undescribed},
      {"the operation's own name where the choices leave it undescribed",
       {{set, {"ATTR_NAME_RAID", "50"}}, {set, {"ATTR_NAME_SIZE", "12"}}},
       ""},
      {"the operation's own name where the choices leave it undescribed, refused by its check",
       {{set, {"ATTR_NAME_RAID", "50"}}, {set, {"ATTR_NAME_SIZE", "x"}}},
       "ATTR_NAME_SIZE"},
      {"a name below an unoffered level",
       {{set, {"ATTR_NAME_RAID", "6"}}, {set, {"ATTR_NAME_STRIPE", "64"}}},
       "ATTR_NAME_RAID"},
      {"the operation's own name", {{set, {"ATTR_NAME_OWN", "7"}}}, ""},
      {"the operation's own name with a value its check refuses",
       {{set, {"ATTR_NAME_OWN", "x"}}},
       "ATTR_NAME_OWN"},
      {"the operation's own name beside one the tree does not describe",
       {{set, {"ATTR_NAME_OWN", "7"}}, {set, {"ATTR_NAME_OTHER", "x"}}},
       "ATTR_NAME_OTHER",
       undescribed},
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
       {{add, {"ATTR_NAME_SPARES", "s1"}}, {remove, {"ATTR_NAME_SPARES", "s2"}}},
       ""},
      {"an unoffered spare added", {{add, {"ATTR_NAME_SPARES", "s9"}}}, "ATTR_NAME_SPARES"},
      {"an unoffered spare removed", {{remove, {"ATTR_NAME_SPARES", "s9"}}}, "ATTR_NAME_SPARES"},
      {"the tree's order, not the request's",
       {{set, {"ATTR_NAME_SPARES", "s9"}}, {set, {"ATTR_NAME_RAID", "5"}}, {set, {"ATTR_NAME_STRIPE", "7"}}},
       "ATTR_NAME_STRIPE"},
      // Kinds.
      {"an unoffered stripe size to clear",
       {{set, {"ATTR_NAME_RAID", "5"}}, {clear, {"ATTR_NAME_STRIPE", "8"}}},
       "ATTR_NAME_STRIPE",
       kind},
      {"an offered stripe size to clear",
       {{set, {"ATTR_NAME_RAID", "5"}}, {clear, {"ATTR_NAME_STRIPE", "64"}}},
       "ATTR_NAME_STRIPE",
       kind},
      {"an unoffered level to clear hides nothing below it",
       {{clear, {"ATTR_NAME_RAID", "6"}}, {set, {"ATTR_NAME_STRIPE", "64"}}},
       "ATTR_NAME_RAID",
       kind},
      {"a level added", {{add, {"ATTR_NAME_RAID", "5"}}}, "ATTR_NAME_RAID", kind},
      {"a steering choice removed", {{remove, {"ATTR_NAME_INTERFACE", "SAS"}}}, "ATTR_NAME_INTERFACE", kind},
      {"a spare set", {{set, {"ATTR_NAME_SPARES", "s1"}}}, "ATTR_NAME_SPARES", kind},
      {"spares cleared", {{clear, {"ATTR_NAME_SPARES", ""}}}, "ATTR_NAME_SPARES", kind},
      // A class of both takes the whole list (SET), or changes to it (ADD,
      // REMOVE), or the empty list (CLEAR without a value, completed before
      // this check: ListsAsTheyStand below); mixed, or one value both added
      // and removed, the request says two things.
      {"a class of both, set", {{set, {"ATTR_NAME_CACHED", "c1"}}, {set, {"ATTR_NAME_CACHED", "c2"}}}, ""},
      {"a class of both, changed",
       {{add, {"ATTR_NAME_CACHED", "c1"}}, {remove, {"ATTR_NAME_CACHED", "c2"}}},
       ""},
      {"a class of both, set and added",
       {{set, {"ATTR_NAME_CACHED", "c1"}}, {add, {"ATTR_NAME_CACHED", "c2"}}},
       "ATTR_NAME_CACHED",
       twice},
      {"a class of both, removed and set",
       {{remove, {"ATTR_NAME_CACHED", "c2"}}, {set, {"ATTR_NAME_CACHED", "c1"}}},
       "ATTR_NAME_CACHED",
       twice},
      {"a value added and removed",
       {{add, {"ATTR_NAME_CACHED", "c1"}}, {remove, {"ATTR_NAME_CACHED", "c1"}}},
       "ATTR_NAME_CACHED",
       twice},
      {"a value removed and added",
       {{remove, {"ATTR_NAME_CACHED", "c1"}}, {add, {"ATTR_NAME_CACHED", "c1"}}},
       "ATTR_NAME_CACHED",
       twice},
      {"a spare added and removed",
       {{add, {"ATTR_NAME_SPARES", "s1"}}, {remove, {"ATTR_NAME_SPARES", "s1"}}},
       "ATTR_NAME_SPARES",
       twice},
      {"a value to clear", {{clear, {"ATTR_NAME_CACHED", "c2"}}}, "ATTR_NAME_CACHED", kind},
      {"two values to clear",
       {{clear, {"ATTR_NAME_CACHED", "c1"}}, {clear, {"ATTR_NAME_CACHED", "c2"}}},
       "ATTR_NAME_CACHED",
       kind},
      {"an unoffered value to clear", {{clear, {"ATTR_NAME_CACHED", "c9"}}}, "ATTR_NAME_CACHED", kind},
      {"an argument the tree does not describe, added",
       {{add, {"ATTR_NAME_OTHER", "x"}}},
       "ATTR_NAME_OTHER",
       undescribed},
      {"the operation's own name added", {{add, {"ATTR_NAME_OWN", "7"}}}, "ATTR_NAME_OWN", kind},
      {"the operation's own name cleared", {{clear, {"ATTR_NAME_OWN", "7"}}}, "ATTR_NAME_OWN", kind},
      {"a kind before an unoffered value",
       {{set, {"ATTR_NAME_STRIPE", "7"}}, {clear, {"ATTR_NAME_STRIPE", "64"}}},
       "ATTR_NAME_STRIPE",
       kind},
      // Values.
      {"two levels",
       {{set, {"ATTR_NAME_RAID", "5"}}, {set, {"ATTR_NAME_RAID", "50"}}},
       "ATTR_NAME_RAID",
       twice},
      {"two stripe sizes, one not offered",
       {{set, {"ATTR_NAME_RAID", "5"}}, {set, {"ATTR_NAME_STRIPE", "64"}}, {set, {"ATTR_NAME_STRIPE", "7"}}},
       "ATTR_NAME_STRIPE",
       twice},
      {"one level twice", {{set, {"ATTR_NAME_RAID", "5"}}, {set, {"ATTR_NAME_RAID", "5"}}}, ""},
      {"two sizes",
       {{set, {"ATTR_NAME_SIZE", "1"}}, {set, {"ATTR_NAME_SIZE", "2"}}},
       "ATTR_NAME_SIZE",
       twice},
      {"the operation's own name twice",
       {{set, {"ATTR_NAME_OWN", "7"}}, {set, {"ATTR_NAME_OWN", "8"}}},
       "ATTR_NAME_OWN",
       twice},
      {"the operation's own name twice alike",
       {{set, {"ATTR_NAME_OWN", "7"}}, {set, {"ATTR_NAME_OWN", "7"}}},
       ""},
      {"two stripe sizes of any level",
       {{set, {"ATTR_NAME_STRIPE", "64"}}, {set, {"ATTR_NAME_STRIPE", "256"}}},
       "ATTR_NAME_STRIPE",
       twice},
      {"a choice and one below it of the same name",
       {{set, {"ATTR_NAME_JOIN", "b"}}, {set, {"ATTR_NAME_JOIN", "x"}}},
       ""},
      {"a choice and two below it of the same name",
       {{set, {"ATTR_NAME_JOIN", "b"}}, {set, {"ATTR_NAME_JOIN", "x"}}, {set, {"ATTR_NAME_JOIN", "y"}}},
       "ATTR_NAME_JOIN",
       twice},
      {"one of each pair", {{set, {"ATTR_NAME_PAIR", "p1"}}, {set, {"ATTR_NAME_PAIR", "p4"}}}, ""},
      {"a value of no pair",
       {{set, {"ATTR_NAME_PAIR", "p1"}}, {set, {"ATTR_NAME_PAIR", "p9"}}},
       "ATTR_NAME_PAIR"},
      {"described names before the others",
       {{set, {"ATTR_NAME_OTHER", "x"}}, {set, {"ATTR_NAME_OTHER", "y"}}, {set, {"ATTR_NAME_RAID", "6"}}},
       "ATTR_NAME_RAID"},
  };
  const CapabilityPtr tree = Tree();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Core::ArgumentRefusal refused = Refused(tree, c.given);
    EXPECT_EQ(std::string(c.refused), TestTree::Text(refused.name));
    EXPECT_EQ(c.reason, TestTree::Text(refused.reason));
  }
}

// Lists that only suggest take any value, but still one value and the kinds
// the classes name; with no tree or an empty one only the operation's own
// names are taken.
TEST(RefusedArgument, WhatHoldsWhereListsOnlySuggestOrNothingIsDescribed) {
  const DeviceOperation::EnAction set = DeviceOperation::SET;
  const struct {
    const char* what;
    CapabilityPtr tree;
    Arguments given;
    const char* refused;
    const char* reason;
  } cases[] = {
      {"an unoffered level", Tree(), {{set, {"ATTR_NAME_RAID", "7"}}}, "", ""},
      {"two levels",
       Tree(),
       {{set, {"ATTR_NAME_RAID", "7"}}, {set, {"ATTR_NAME_RAID", "8"}}},
       "ATTR_NAME_RAID",
       Core::kReasonArgumentGivenTwice},
      {"a level to clear",
       Tree(),
       {{DeviceOperation::CLEAR, {"ATTR_NAME_RAID", "7"}}},
       "ATTR_NAME_RAID",
       Core::kReasonArgumentKindNotTaken},
      {"a stripe size below an unoffered level",
       Tree(),
       {{set, {"ATTR_NAME_RAID", "7"}}, {set, {"ATTR_NAME_STRIPE", "64"}}},
       "ATTR_NAME_STRIPE",
       Core::kReasonArgumentNotOffered},
      {"an empty tree",
       CapabilityPtr(new Capability()),
       {{set, {"ATTR_NAME_RAID", "7"}}},
       "ATTR_NAME_RAID",
       Core::kReasonArgumentNotOffered},
      {"an empty tree, the operation's own name",
       CapabilityPtr(new Capability()),
       {{set, {"ATTR_NAME_OWN", "7"}}},
       "",
       ""},
      {"no tree",
       CapabilityPtr(),
       {{set, {"ATTR_NAME_RAID", "7"}}},
       "ATTR_NAME_RAID",
       Core::kReasonArgumentNotOffered},
      {"no tree, the operation's own name", CapabilityPtr(), {{set, {"ATTR_NAME_OWN", "7"}}}, "", ""},
      {"no tree, the operation's own name added",
       CapabilityPtr(),
       {{DeviceOperation::ADD, {"ATTR_NAME_OWN", "7"}}},
       "ATTR_NAME_OWN",
       Core::kReasonArgumentKindNotTaken},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Core::ArgumentRefusal refused = Refused(c.tree, c.given, false);
    EXPECT_EQ(std::string(c.refused), TestTree::Text(refused.name));
    EXPECT_EQ(std::string(c.reason), TestTree::Text(refused.reason));
  }
}

// A choice that the request leaves out stands where the device leaves it:
// at its instance marked current, else at its default, and only where
// neither is marked at any of its instances; a group without an action
// stands at any of its instances, marked or not. PRIORITY offers HIGH, IDLE
// and OFF: START only under HIGH, DELAY under HIGH and IDLE, nothing under
// OFF. DRIVES (several) offers d1 and d2 with SLOT below each, which the
// drives that stand add up. BUS (a group) offers SAS, its default, with
// DISK d1, and SATA with DISK d3.
CapabilityPtr Marked(const char* current, const char* byDefault, const char* drivesCurrent = "") {
  CapabilityPtr root(new Capability());
  CapabilityPtr bus = Class("ATTR_NAME_BUS", Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED,
                            Capability::ATTR_VALUE_ACTION_NONE);
  for (const char* kind : {"SAS", "SATA"}) {
    CapabilityPtr disks = Class("ATTR_NAME_DISK");
    Offer(disks, std::string(kind) == "SAS" ? "d1" : "d3");
    bus->AddInstance(kind, std::string(kind) == "SAS", false)->AddCapability(disks);
  }
  root->AddCapability(bus);
  CapabilityPtr priority = Class("ATTR_NAME_PRIORITY");
  for (const char* level : {"HIGH", "IDLE", "OFF"}) {
    CapabilityPtr instance =
        priority->AddInstance(level, std::string(level) == byDefault, std::string(level) == current);
    if (std::string(level) == "HIGH")
      instance->AddCapability(Class("ATTR_NAME_START", Capability::ATTR_VALUE_INSTANCE_RANGE_OPEN));
    if (std::string(level) != "OFF")
      instance->AddCapability(Class("ATTR_NAME_DELAY", Capability::ATTR_VALUE_INSTANCE_RANGE_OPEN));
  }
  root->AddCapability(priority);
  CapabilityPtr drives =
      Class("ATTR_NAME_DRIVES", Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED,
            Capability::ATTR_VALUE_ACTION_ABSOLUTE, Capability::ATTR_VALUE_CARDINALITY_MULTIPLE);
  for (const char* drive : {"d1", "d2"}) {
    const bool now = std::string(drivesCurrent).find(drive) != std::string::npos;
    drives->AddInstance(drive, false, now)
        ->AddCapability(Class("ATTR_NAME_SLOT", Capability::ATTR_VALUE_INSTANCE_RANGE_OPEN));
  }
  root->AddCapability(drives);
  return root;
}

TEST(RefusedArgument, AChoiceNotGivenStandsAtItsCurrentElseItsDefaultInstanceAGroupAtAny) {
  const DeviceOperation::EnAction set = DeviceOperation::SET;
  const std::string undescribed = Core::kReasonArgumentNotOffered;
  const std::string twice = Core::kReasonArgumentGivenTwice;
  const struct {
    const char* what;
    const char* current;
    const char* byDefault;
    Arguments given;
    const char* refused;
    std::string reason = "";
    const char* drivesCurrent = "";
  } cases[] = {
      // Given: the choice given stands, whatever is marked.
      {"given, a name below it",
       "IDLE",
       "IDLE",
       {{set, {"ATTR_NAME_PRIORITY", "HIGH"}}, {set, {"ATTR_NAME_START", "5"}}},
       ""},
      {"given, a name below another choice",
       "HIGH",
       "HIGH",
       {{set, {"ATTR_NAME_PRIORITY", "IDLE"}}, {set, {"ATTR_NAME_START", "5"}}},
       "ATTR_NAME_START",
       undescribed},
      {"given, nothing below it",
       "HIGH",
       "",
       {{set, {"ATTR_NAME_PRIORITY", "OFF"}}, {set, {"ATTR_NAME_DELAY", "3"}}},
       "ATTR_NAME_DELAY",
       undescribed},
      // Current: the current choice stands, not its default.
      {"current, a name below it", "HIGH", "IDLE", {{set, {"ATTR_NAME_START", "5"}}}, ""},
      {"current, a name only below another choice",
       "IDLE",
       "HIGH",
       {{set, {"ATTR_NAME_START", "5"}}},
       "ATTR_NAME_START",
       undescribed},
      {"current, a name below it and another", "IDLE", "", {{set, {"ATTR_NAME_DELAY", "3"}}}, ""},
      {"current, nothing below it",
       "OFF",
       "HIGH",
       {{set, {"ATTR_NAME_DELAY", "3"}}},
       "ATTR_NAME_DELAY",
       undescribed},
      // Default: where none is current, the default stands.
      {"default, a name below it", "", "HIGH", {{set, {"ATTR_NAME_START", "5"}}}, ""},
      {"default, a name only below another choice",
       "",
       "IDLE",
       {{set, {"ATTR_NAME_START", "5"}}},
       "ATTR_NAME_START",
       undescribed},
      {"default, nothing below it",
       "",
       "OFF",
       {{set, {"ATTR_NAME_DELAY", "3"}}},
       "ATTR_NAME_DELAY",
       undescribed},
      // None marked: a name below any choice, once.
      {"none marked, a name below one choice", "", "", {{set, {"ATTR_NAME_START", "5"}}}, ""},
      {"none marked, a name below two choices", "", "", {{set, {"ATTR_NAME_DELAY", "3"}}}, ""},
      {"none marked, a name twice",
       "",
       "",
       {{set, {"ATTR_NAME_DELAY", "3"}}, {set, {"ATTR_NAME_DELAY", "4"}}},
       "ATTR_NAME_DELAY",
       twice},
      // Several choices of one list: those that stand add up.
      {"two current drives, a slot below each",
       "",
       "",
       {{set, {"ATTR_NAME_SLOT", "1"}}, {set, {"ATTR_NAME_SLOT", "2"}}},
       "",
       "",
       "d1 d2"},
      {"one current drive, a slot twice",
       "",
       "",
       {{set, {"ATTR_NAME_SLOT", "1"}}, {set, {"ATTR_NAME_SLOT", "2"}}},
       "ATTR_NAME_SLOT",
       twice,
       "d2"},
      {"no drive marked, a slot twice",
       "",
       "",
       {{set, {"ATTR_NAME_SLOT", "1"}}, {set, {"ATTR_NAME_SLOT", "2"}}},
       "ATTR_NAME_SLOT",
       twice},
      // A group: any instance, whatever is marked.
      {"a group not given, a name below its default", "", "", {{set, {"ATTR_NAME_DISK", "d1"}}}, ""},
      {"a group not given, a name below another instance", "", "", {{set, {"ATTR_NAME_DISK", "d3"}}}, ""},
      {"a group given, a name below another instance",
       "",
       "",
       {{set, {"ATTR_NAME_BUS", "SAS"}}, {set, {"ATTR_NAME_DISK", "d3"}}},
       "ATTR_NAME_DISK"},
      {"drives given, a slot below each",
       "",
       "",
       {{set, {"ATTR_NAME_DRIVES", "d1"}},
        {set, {"ATTR_NAME_DRIVES", "d2"}},
        {set, {"ATTR_NAME_SLOT", "1"}},
        {set, {"ATTR_NAME_SLOT", "2"}}},
       "",
       "",
       "d1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Core::ArgumentRefusal refused = Refused(Marked(c.current, c.byDefault, c.drivesCurrent), c.given);
    EXPECT_EQ(std::string(c.refused), TestTree::Text(refused.name));
    EXPECT_EQ(c.reason, TestTree::Text(refused.reason));
  }
}

// A list a request leaves out stands at its members, the instances marked
// current; one it empties by the one entry of the empty list loses that
// entry (a relative list, or one of both kinds, gets its members removed
// instead). Only lists below the choices that stand count. MODE offers A
// (current) with LIST a1 (a member) and a2, and B with LIST b1 (a member);
// SPARES (relative) s1 (a member) and s2; CACHED (both) c1 (a member);
// BUS (a group) SAS with DISKS d1 (a member), SATA with DISKS d3 (a member).
CapabilityPtr Lists() {
  CapabilityPtr root(new Capability());
  const char* several = Capability::ATTR_VALUE_CARDINALITY_MULTIPLE;
  const char* closed = Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED;
  const auto list = [&](const char* name, const char* action,
                        std::initializer_list<std::pair<const char*, bool>> members) {
    CapabilityPtr cls = Class(name, closed, action, several);
    for (const auto& [value, member] : members) cls->AddInstance(value, false, member);
    return cls;
  };
  CapabilityPtr mode = Class("ATTR_NAME_MODE");
  mode->AddInstance("A", true, true)
      ->AddCapability(
          list("ATTR_NAME_LIST", Capability::ATTR_VALUE_ACTION_ABSOLUTE, {{"a1", true}, {"a2", false}}));
  mode->AddInstance("B", false, false)
      ->AddCapability(list("ATTR_NAME_LIST", Capability::ATTR_VALUE_ACTION_ABSOLUTE, {{"b1", true}}));
  root->AddCapability(mode);
  root->AddCapability(
      list("ATTR_NAME_SPARES", Capability::ATTR_VALUE_ACTION_RELATIVE, {{"s1", true}, {"s2", false}}));
  root->AddCapability(list("ATTR_NAME_CACHED", Capability::ATTR_VALUE_ACTION_BOTH, {{"c1", true}}));
  CapabilityPtr bus = Class("ATTR_NAME_BUS", closed, Capability::ATTR_VALUE_ACTION_NONE);
  bus->AddInstance("SAS", true, false)
      ->AddCapability(list("ATTR_NAME_DISKS", Capability::ATTR_VALUE_ACTION_ABSOLUTE, {{"d1", true}}));
  bus->AddInstance("SATA", false, false)
      ->AddCapability(list("ATTR_NAME_DISKS", Capability::ATTR_VALUE_ACTION_ABSOLUTE, {{"d3", true}}));
  root->AddCapability(bus);
  return root;
}

// The operation whose capabilities on any device are the tree.
class Offering : public Given {
 public:
  explicit Offering(CapabilityPtr tree) : m_tree(std::move(tree)) {}
  CapabilityPtr GetCapabilities(Common::shared_ptr<Core::Device>) override { return m_tree; }

 private:
  CapabilityPtr m_tree;
};

std::string Entry(const DeviceOperation::Argument& argument) {
  return std::to_string(argument.first) + " " + TestTree::Text(argument.second.first) + " " +
         TestTree::Text(argument.second.second.ToString());
}

TEST(ListsAsTheyStand, AListLeftOutStandsAtItsMembersAndOneEmptiedOnlyWhenSaidSo) {
  const DeviceOperation::EnAction set = DeviceOperation::SET;
  const DeviceOperation::EnAction add = DeviceOperation::ADD;
  const DeviceOperation::EnAction remove = DeviceOperation::REMOVE;
  const DeviceOperation::EnAction clear = DeviceOperation::CLEAR;
  const struct {
    const char* what;
    Arguments given;
    std::vector<std::string> added;    // "KIND NAME VALUE"
    std::vector<std::string> emptied;  // names
    const char* refused = "";          // by RefusedArgument after
    const char* reason = "";
  } cases[] = {
      {"nothing given", {}, {"8 ATTR_NAME_LIST a1", "8 ATTR_NAME_DISKS d1", "8 ATTR_NAME_DISKS d3"}, {}},
      {"the mode that stands given",
       {{set, {"ATTR_NAME_MODE", "A"}}},
       {"8 ATTR_NAME_LIST a1", "8 ATTR_NAME_DISKS d1", "8 ATTR_NAME_DISKS d3"},
       {}},
      {"another mode given: its list stands",
       {{set, {"ATTR_NAME_MODE", "B"}}},
       {"8 ATTR_NAME_LIST b1", "8 ATTR_NAME_DISKS d1", "8 ATTR_NAME_DISKS d3"},
       {}},
      {"a group given: its list alone",
       {{set, {"ATTR_NAME_BUS", "SATA"}}},
       {"8 ATTR_NAME_LIST a1", "8 ATTR_NAME_DISKS d3"},
       {}},
      {"lists given stand as given",
       {{set, {"ATTR_NAME_LIST", "a2"}}, {set, {"ATTR_NAME_DISKS", "d1"}}, {add, {"ATTR_NAME_SPARES", "s2"}}},
       {},
       {}},
      {"lists emptied",
       {{clear, {"ATTR_NAME_LIST", ""}},
        {clear, {"ATTR_NAME_DISKS", ""}},
        {clear, {"ATTR_NAME_SPARES", ""}},
        {clear, {"ATTR_NAME_CACHED", ""}}},
       {"4 ATTR_NAME_SPARES s1", "4 ATTR_NAME_CACHED c1"},
       {"ATTR_NAME_LIST", "ATTR_NAME_SPARES", "ATTR_NAME_CACHED", "ATTR_NAME_DISKS"}},
      {"emptied beside a value: refused",
       {{clear, {"ATTR_NAME_LIST", ""}}, {set, {"ATTR_NAME_LIST", "a1"}}},
       {"8 ATTR_NAME_DISKS d1", "8 ATTR_NAME_DISKS d3"},
       {},
       "ATTR_NAME_LIST",
       Core::kReasonArgumentGivenTwice},
      {"emptied beside a removal: refused",
       {{clear, {"ATTR_NAME_SPARES", ""}}, {remove, {"ATTR_NAME_SPARES", "s1"}}},
       {"8 ATTR_NAME_LIST a1", "8 ATTR_NAME_DISKS d1", "8 ATTR_NAME_DISKS d3"},
       {},
       "ATTR_NAME_SPARES",
       Core::kReasonArgumentGivenTwice},
      {"emptied and a value cleared: refused",
       {{clear, {"ATTR_NAME_CACHED", ""}}, {clear, {"ATTR_NAME_CACHED", "c1"}}},
       {"8 ATTR_NAME_LIST a1", "8 ATTR_NAME_DISKS d1", "8 ATTR_NAME_DISKS d3"},
       {},
       "ATTR_NAME_CACHED",
       Core::kReasonArgumentGivenTwice},
      {"a value cleared from an absolute list: refused",
       {{clear, {"ATTR_NAME_LIST", "a1"}}},
       {"8 ATTR_NAME_DISKS d1", "8 ATTR_NAME_DISKS d3"},
       {},
       "ATTR_NAME_LIST",
       Core::kReasonArgumentKindNotTaken},
      {"a choice of one value emptied: refused",
       {{clear, {"ATTR_NAME_MODE", ""}}},
       {"8 ATTR_NAME_DISKS d1", "8 ATTR_NAME_DISKS d3"},
       {},
       "ATTR_NAME_MODE",
       Core::kReasonArgumentKindNotTaken},
      {"a name no list has emptied: refused",
       {{clear, {"ATTR_NAME_OTHER", ""}}},
       {"8 ATTR_NAME_LIST a1", "8 ATTR_NAME_DISKS d1", "8 ATTR_NAME_DISKS d3"},
       {},
       "ATTR_NAME_OTHER",
       Core::kReasonArgumentNotOffered},
      {"the list of a mode not standing emptied: refused",
       {{clear, {"ATTR_NAME_LIST", ""}}, {set, {"ATTR_NAME_MODE", "C"}}},
       {"8 ATTR_NAME_DISKS d1", "8 ATTR_NAME_DISKS d3"},
       {},
       "ATTR_NAME_MODE"},
  };
  const CapabilityPtr tree = Lists();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Offering operation(tree);
    for (const auto& [action, argument] : c.given)
      operation.AddArgument(DeviceOperation::Argument(action, Attribute(argument.first, argument.second)));
    const Core::StandingLists lists =
        Core::ListsAsTheyStand(tree, operation.ArgumentsBegin(), operation.ArgumentsEnd());
    std::vector<std::string> added, emptied;
    for (const DeviceOperation::Argument& argument : lists.added) added.push_back(Entry(argument));
    for (const Common::string& name : lists.emptied) emptied.push_back(TestTree::Text(name));
    std::vector<std::string> expectedAdded = c.added, expectedEmptied = c.emptied;
    for (std::vector<std::string>* names : {&added, &emptied, &expectedAdded, &expectedEmptied})
      std::sort(names->begin(), names->end());
    EXPECT_EQ(added, expectedAdded);
    EXPECT_EQ(emptied, expectedEmptied);

    // The operation's entries: those given but the empty lists read, then
    // those added; refused only when said amiss.
    std::vector<std::string> expected;
    for (auto it = operation.ArgumentsBegin(); it != operation.ArgumentsEnd(); ++it) {
      if (!(Core::IsEmptyListEntry(*it) && std::count(expectedEmptied.begin(), expectedEmptied.end(),
                                                      TestTree::Text(it->second.first)) != 0))
        expected.push_back(Entry(*it));
    }
    for (const DeviceOperation::Argument& argument : lists.added) expected.push_back(Entry(argument));
    Core::StandListsLeftOut(operation, tree);
    std::vector<std::string> read;
    for (auto it = operation.ArgumentsBegin(); it != operation.ArgumentsEnd(); ++it)
      read.push_back(Entry(*it));
    EXPECT_EQ(read, expected);
    const Core::ArgumentRefusal refused =
        Core::RefusedArgument(tree, operation.ArgumentsBegin(), operation.ArgumentsEnd(), true, kOwn);
    EXPECT_EQ(std::string(c.refused), TestTree::Text(refused.name));
    EXPECT_EQ(std::string(c.reason), TestTree::Text(refused.reason));
  }
}

// A list the request leaves out that has no members stands where the check
// reads it standing: at its instance marked default, else at any one of
// them. The lists below the instances that stand stand at their members
// too, so the operation reads below them what the check took. DRIVES (no
// member; d1 its default unless said otherwise) offers d1 with PATHS p1 (a
// member) and p2, and d2 with PATHS q1 (a member).
TEST(ListsAsTheyStand, BelowAListWithoutMembersTheListsStandWhereTheCheckReadsThem) {
  const DeviceOperation::EnAction set = DeviceOperation::SET;
  const char* several = Capability::ATTR_VALUE_CARDINALITY_MULTIPLE;
  const char* closed = Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED;
  const char* absolute = Capability::ATTR_VALUE_ACTION_ABSOLUTE;
  const auto tree = [&](bool firstByDefault) {
    CapabilityPtr root(new Capability());
    CapabilityPtr drives = Class("ATTR_NAME_DRIVES", closed, absolute, several);
    CapabilityPtr first = Class("ATTR_NAME_PATHS", closed, absolute, several);
    first->AddInstance("p1", false, true);
    first->AddInstance("p2", false, false);
    drives->AddInstance("d1", firstByDefault, false)->AddCapability(first);
    CapabilityPtr second = Class("ATTR_NAME_PATHS", closed, absolute, several);
    second->AddInstance("q1", false, true);
    drives->AddInstance("d2", false, false)->AddCapability(second);
    root->AddCapability(drives);
    return root;
  };
  const struct {
    const char* what;
    bool firstByDefault;
    Arguments given;
    std::vector<std::string> read;  // "KIND NAME VALUE", in order
  } cases[] = {
      {"nothing given: the default drive's paths", true, {}, {"8 ATTR_NAME_PATHS p1"}},
      {"nothing given, no default: the paths of any drive",
       false,
       {},
       {"8 ATTR_NAME_PATHS p1", "8 ATTR_NAME_PATHS q1"}},
      {"a drive given: its paths",
       true,
       {{set, {"ATTR_NAME_DRIVES", "d2"}}},
       {"8 ATTR_NAME_DRIVES d2", "8 ATTR_NAME_PATHS q1"}},
      {"paths given stand as given", true, {{set, {"ATTR_NAME_PATHS", "p2"}}}, {"8 ATTR_NAME_PATHS p2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const CapabilityPtr offer = tree(c.firstByDefault);
    Offering operation(offer);
    for (const auto& [action, argument] : c.given)
      operation.AddArgument(DeviceOperation::Argument(action, Attribute(argument.first, argument.second)));
    Core::StandListsLeftOut(operation, offer);
    std::vector<std::string> read;
    for (auto it = operation.ArgumentsBegin(); it != operation.ArgumentsEnd(); ++it)
      read.push_back(Entry(*it));
    EXPECT_EQ(read, c.read);
    const Core::ArgumentRefusal refused =
        Core::RefusedArgument(offer, operation.ArgumentsBegin(), operation.ArgumentsEnd(), true, kOwn);
    EXPECT_EQ("", TestTree::Text(refused.name));
  }
}

// An operation whose perform replaces each of its lists by the values
// given (DeviceOperation::ListLeftOut::kEmpty) reads an absolute list left
// out as empty: it gets no entry, and nothing below its instances stands, so
// a name offered only there is refused. A relative list (or one of both
// kinds) left out still changes by nothing, and one emptied still loses its
// members.
class Replacing : public Offering {
 public:
  using Offering::Offering;

 private:
  ListLeftOut pListLeftOutImpl() const override { return ListLeftOut::kEmpty; }
};

TEST(ListsAsTheyStand, AnOperationThatReplacesItsListsReadsOneLeftOutEmpty) {
  const DeviceOperation::EnAction set = DeviceOperation::SET;
  const DeviceOperation::EnAction add = DeviceOperation::ADD;
  const DeviceOperation::EnAction clear = DeviceOperation::CLEAR;
  const struct {
    const char* what;
    Arguments given;
    std::vector<std::string> read;  // "KIND NAME VALUE", in order
  } cases[] = {
      {"nothing given: no list holds anything", {}, {}},
      {"the mode given: its list holds nothing", {{set, {"ATTR_NAME_MODE", "B"}}}, {"8 ATTR_NAME_MODE B"}},
      {"a list given holds what is given",
       {{set, {"ATTR_NAME_LIST", "a2"}}, {add, {"ATTR_NAME_SPARES", "s2"}}},
       {"8 ATTR_NAME_LIST a2", "1 ATTR_NAME_SPARES s2"}},
      {"lists emptied",
       {{clear, {"ATTR_NAME_LIST", ""}}, {clear, {"ATTR_NAME_SPARES", ""}}, {clear, {"ATTR_NAME_CACHED", ""}}},
       {"4 ATTR_NAME_SPARES s1", "4 ATTR_NAME_CACHED c1"}},
  };
  const CapabilityPtr tree = Lists();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Replacing operation(tree);
    for (const auto& [action, argument] : c.given)
      operation.AddArgument(DeviceOperation::Argument(action, Attribute(argument.first, argument.second)));
    EXPECT_EQ("", TestTree::Text(Core::RefusedArgument(tree, operation.ArgumentsBegin(), operation.ArgumentsEnd(),
                                                       true, kOwn, DeviceOperation::ListLeftOut::kEmpty)
                                     .name));
    Core::StandListsLeftOut(operation, tree);
    std::vector<std::string> read;
    for (auto it = operation.ArgumentsBegin(); it != operation.ArgumentsEnd(); ++it) read.push_back(Entry(*it));
    EXPECT_EQ(read, c.read);
  }

  // Below a list left out nothing stands: a name offered only there is not
  // offered, where it stands for an operation that keeps the list's members.
  const char* several = Capability::ATTR_VALUE_CARDINALITY_MULTIPLE;
  const char* closed = Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED;
  const char* absolute = Capability::ATTR_VALUE_ACTION_ABSOLUTE;
  CapabilityPtr root(new Capability());
  CapabilityPtr drives = Class("ATTR_NAME_DRIVES", closed, absolute, several);
  CapabilityPtr paths = Class("ATTR_NAME_PATHS", closed, absolute, several);
  paths->AddInstance("p1", false, false);
  drives->AddInstance("d1", false, true)->AddCapability(paths);
  root->AddCapability(drives);
  Replacing operation(root);
  operation.AddArgument(DeviceOperation::Argument(set, Attribute("ATTR_NAME_PATHS", "p1")));
  for (const auto leftOut : {DeviceOperation::ListLeftOut::kStands, DeviceOperation::ListLeftOut::kEmpty}) {
    const Core::ArgumentRefusal refused =
        Core::RefusedArgument(root, operation.ArgumentsBegin(), operation.ArgumentsEnd(), true, kOwn, leftOut);
    EXPECT_EQ(leftOut == DeviceOperation::ListLeftOut::kEmpty ? "ATTR_NAME_PATHS" : "",
              TestTree::Text(refused.name));
  }
}

}  // namespace OfferedArgumentsTest
