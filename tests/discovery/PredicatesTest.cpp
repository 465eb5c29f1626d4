// The re-enumerate predicates, answer by answer, on devices that carry only
// the attributes the rules read; and the logical ones over a simulated
// controller whose configuration changed behind the tree.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "discovery/Predicates.h"
#include "registry/Startup.h"
#include "schema/ArrayController.h"
#include "schema/FailedArrayController.h"
#include "selksim/Control.h"
#include "tests/discovery/support/DiscoveryBench.h"

using namespace DiscoveryTest;

namespace {

// A leaf device whose type (and RAID level) the test chooses.
DevicePtr Device(const char* type, const char* raid = nullptr) {
  // The object is a FailedArrayController whatever type is asked for; only its type attribute is
  // replaced. This works because the predicates judge by attributes, but such a device must not be
  // cast to the class its type suggests.
  DevicePtr device(new Schema::FailedArrayController("x"));
  Core::AttributePublisher::Publish(*device, Core::Attribute("ATTR_NAME_TYPE", type));
  // With a null level the attribute is not published at all, which gives tests a drive without a
  // RAID level and not one with an empty value.
  if (raid != nullptr) {
    Core::AttributePublisher::Publish(*device, Core::Attribute("ATTR_NAME_RAID", raid));
  }
  return device;
}

const char kMirror[] = "OPERATION_DISCOVER_MIRROR_GROUPS";
const char kParity[] = "OPERATION_DISCOVER_PARITY_GROUPS";

// The table holds for the application predicate and the second logical one. The first logical
// predicate does not apply the rule and says yes to both operations at every level, even for a
// drive without one.
TEST(RaidRule, MirrorAndParityGroupsOnlyWhereTheLevelHasThem) {
  struct Case {
    const char* raid;
    bool mirror;
    bool parity;
  };
  const Case cases[] = {{"ATTR_VALUE_RAID_0", false, false},
                        {"ATTR_VALUE_RAID_5", false, false},
                        {"ATTR_VALUE_RAID_10", true, false},
                        {"ATTR_VALUE_RAID_1TMZ", true, false},
                        {"ATTR_VALUE_RAID_10TMZ", true, false},
                        {"ATTR_VALUE_RAID_60", false, true},
                        {nullptr, false, false}};
  ApplicationReenumeratePredicate application;
  LogicalReenumeratePredicate2 logical2;
  LogicalReenumeratePredicate logical;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raid == nullptr ? "no RAID level" : c.raid);
    const DevicePtr drive = Device("ATTR_VALUE_TYPE_LOGICAL_DRIVE", c.raid);
    // The list's type is spelled out because the two pointers have different static types, and a
    // bare braced list would give the compiler no common type to deduce.
    for (Core::Device::ReenumeratePredicate* predicate :
         std::initializer_list<Core::Device::ReenumeratePredicate*>{&application, &logical2}) {
      EXPECT_EQ(c.mirror, predicate->ShouldDiscover(drive, kMirror));
      EXPECT_EQ(c.parity, predicate->ShouldDiscover(drive, kParity));
      // Disk extents are wanted at every level, so the RAID rule must hold back the two group
      // discoveries and nothing else.
      EXPECT_TRUE(predicate->ShouldDiscover(drive, "OPERATION_DISCOVER_DISK_EXTENTS"));
    }
    EXPECT_TRUE(logical.ShouldDiscover(drive, kMirror));
    EXPECT_TRUE(logical.ShouldDiscover(drive, kParity));
  }
}

// The two parent types differ: a controller is not searched for SEPs or expanders, while an
// enclosure is not searched for expanders but still is for SEPs.
TEST(ApplicationReenumeratePredicate, SkipsSepsAndExpandersOfControllersAndExpandersOfEnclosures) {
  ApplicationReenumeratePredicate predicate;
  const DevicePtr controller = Device("ATTR_VALUE_TYPE_ARRAY_CONTROLLER");
  const DevicePtr enclosure = Device("ATTR_VALUE_TYPE_STORAGE_ENCLOSURE");
  EXPECT_FALSE(predicate.ShouldDiscover(controller, "OPERATION_DISCOVER_SEPS"));
  EXPECT_FALSE(predicate.ShouldDiscover(controller, "OPERATION_DISCOVER_EXPANDERS"));
  EXPECT_TRUE(predicate.ShouldDiscover(controller, "OPERATION_DISCOVER_ARRAYS"));
  EXPECT_TRUE(predicate.ShouldDiscover(controller, "OPERATION_DISCOVER_STORAGE_ENCLOSURES"));
  EXPECT_FALSE(predicate.ShouldDiscover(enclosure, "OPERATION_DISCOVER_EXPANDERS"));
  EXPECT_TRUE(predicate.ShouldDiscover(enclosure, "OPERATION_DISCOVER_SEPS"));
  EXPECT_TRUE(predicate.ShouldSkipWriteOperations());
  // The answer for the controller as a whole stays yes although some of its children are spared.
  // Those exceptions are made child by child in ShouldExpireChild, which the next test covers.
  EXPECT_TRUE(predicate.ShouldExpireChildren(controller));
}

// What the predicate does not look for again is not marked to go; what it
// looks for is.
TEST(ApplicationReenumeratePredicate, KeepsTheSepsAndExpandersItDoesNotLookFor) {
  struct Case {
    const char* parent;
    const char* child;
    bool expires;
  };
  // The rows marked false are the same parent and child pairs whose discovery the previous test
  // finds refused. The exemption depends on the parent: an expander is kept under a controller or
  // an enclosure, but goes under a storage system.
  const Case cases[] = {
      {"ATTR_VALUE_TYPE_ARRAY_CONTROLLER", "ATTR_VALUE_TYPE_SEP", false},
      {"ATTR_VALUE_TYPE_ARRAY_CONTROLLER", "ATTR_VALUE_TYPE_EXPANDER", false},
      {"ATTR_VALUE_TYPE_ARRAY_CONTROLLER", "ATTR_VALUE_TYPE_ARRAY", true},
      {"ATTR_VALUE_TYPE_ARRAY_CONTROLLER", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE", true},
      {"ATTR_VALUE_TYPE_ARRAY_CONTROLLER", "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE", true},
      {"ATTR_VALUE_TYPE_STORAGE_ENCLOSURE", "ATTR_VALUE_TYPE_EXPANDER", false},
      {"ATTR_VALUE_TYPE_STORAGE_ENCLOSURE", "ATTR_VALUE_TYPE_SEP", true},
      {"ATTR_VALUE_TYPE_STORAGE_SYSTEM", "ATTR_VALUE_TYPE_EXPANDER", true},
      {"ATTR_VALUE_TYPE_LOGICAL_DRIVE", "ATTR_VALUE_TYPE_MIRROR_GROUP", true},
  };
  ApplicationReenumeratePredicate predicate;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.child) + " of " + c.parent);
    // Every parent gets RAID 5, which matters for the last row. That level has no mirror groups to
    // look for, yet a mirror group still hanging under such a drive has to go.
    EXPECT_EQ(c.expires, predicate.ShouldExpireChild(Device(c.parent, "ATTR_VALUE_RAID_5"), Device(c.child)));
  }
}

// A refresh, the read after a write and the catch-up after the library's
// notices re-read a controller with the application's predicate: the
// expanders in its enclosure and outside any stay the devices they were, as
// does everything else found again.
TEST(ApplicationReenumeratePredicate, ARereadKeepsEveryDeviceOfAControllerWithExpanders) {
  EnableStartupOperations(false);
  nlohmann::json controller = Controller("PENRITH", "PCTL-EXPANDERS", 3);
  controller["sas"] = true;
  controller["ports"] = nlohmann::json::array({{{"name", "1I"}}, {{"name", "2I"}}});
  controller["enclosures"] = nlohmann::json::array({{{"port", "1I"}, {"box", 1}, {"serialNumber", "ENC-1"}}});
  controller["expanders"] = nlohmann::json::array({
      {{"enclosure", 1}, {"sasAddress", "5000000000000E01"}},
      {{"enclosure", 0}, {"sasAddress", "5000000000000E02"}, {"port", "2I"}, {"box", 0}},
  });
  const DevicePtr discovered = LoadOneController(OneControllerEstate(controller));
  ASSERT_NE(nullptr, discovered.Get());
  Core::Device::ReenumeratePredicate everything;
  // The first pass uses the base predicate because the application's does not look for expanders
  // on a controller or an enclosure, so it could not put them into the tree to begin with.
  discovered->Reenumerate(everything);
  // Maps each unique id below the controller to the address of its device, going down through all
  // levels. The controller itself is not included. Comparing two such maps shows a device lost,
  // added or replaced by another object with the same id.
  const auto devices = [&] {
    std::map<std::string, Core::Device*> found;
    // The walk is held in a std::function because it calls itself, and a lambda declared with auto
    // could not name itself in its own body.
    std::function<void(const DevicePtr&)> walk = [&](const DevicePtr& device) {
      for (auto child = device->ChildrenBegin(); child != device->ChildrenEnd(); ++child) {
        found[Text(*child, "ATTR_NAME_UNIQUE_ID")] = child->Get();
        walk(*child);
      }
    };
    walk(discovered);
    return found;
  };
  const std::map<std::string, Core::Device*> before = devices();
  size_t expanders = 0;
  for (const auto& [id, device] : before)
    expanders += device->GetValueString("ATTR_NAME_TYPE") == Common::string("ATTR_VALUE_TYPE_EXPANDER") ? 1 : 0;
  // Makes sure that both expanders, one in the enclosure and one outside, are in the first map.
  // Without them the comparison at the end would say nothing about the devices this test is about.
  ASSERT_EQ(2u, expanders);

  ApplicationReenumeratePredicate application;
  discovered->Reenumerate(application);
  EXPECT_EQ(before, devices());
}

// Both logical predicates must give the same answers inside the loop, and they must treat a
// controller and a storage system alike. The checks after the loop cover the points where the two
// differ.
TEST(LogicalPredicates, ReachOnlyTheLogicalConfiguration) {
  LogicalReenumeratePredicate2 logical2;
  LogicalReenumeratePredicate logical;
  const DevicePtr controller = Device("ATTR_VALUE_TYPE_ARRAY_CONTROLLER");
  const DevicePtr system = Device("ATTR_VALUE_TYPE_STORAGE_SYSTEM");
  const DevicePtr array = Device("ATTR_VALUE_TYPE_ARRAY");
  const DevicePtr drive = Device("ATTR_VALUE_TYPE_PHYSICAL_DRIVE");
  for (Core::Device::ReenumeratePredicate* predicate :
       std::initializer_list<Core::Device::ReenumeratePredicate*>{&logical2, &logical}) {
    for (const DevicePtr& top : {controller, system}) {
      EXPECT_TRUE(predicate->ShouldDiscover(top, "OPERATION_DISCOVER_ARRAYS"));
      EXPECT_TRUE(predicate->ShouldDiscover(top, "OPERATION_DISCOVER_INITIATORS"));
      // Physical drives are not looked for at this level, so the drive child a few lines below
      // must not expire. If it did, a logical pass would remove drives that it never tries to find
      // again.
      EXPECT_FALSE(predicate->ShouldDiscover(top, "OPERATION_DISCOVER_PHYSICAL_DRIVES"));
      EXPECT_TRUE(predicate->ShouldDescend(top));
      // Of a controller's children only those the two discoveries find again.
      EXPECT_TRUE(predicate->ShouldExpireChildren(top));
      EXPECT_TRUE(predicate->ShouldExpireChild(top, array));
      EXPECT_TRUE(predicate->ShouldExpireChild(top, Device("ATTR_VALUE_TYPE_INITIATOR")));
      EXPECT_FALSE(predicate->ShouldExpireChild(top, drive));
      EXPECT_FALSE(predicate->ShouldExpireChild(top, Device("ATTR_VALUE_TYPE_STORAGE_ENCLOSURE")));
    }
    // The same drive device that is kept under a controller or system expires under an array. The
    // parent decides, not the type of the child alone.
    EXPECT_TRUE(predicate->ShouldExpireChild(array, drive));
    EXPECT_TRUE(predicate->ShouldDiscover(array, "OPERATION_DISCOVER_LOGICAL_DRIVES"));
    EXPECT_TRUE(predicate->ShouldExpireChildren(array));
    EXPECT_FALSE(predicate->ShouldDiscover(drive, "OPERATION_DISCOVER_PHYSICAL_DRIVE_PHYS"));
    // A physical drive is where the logical pass stops: nothing is discovered on it, the pass does
    // not go below it, and no write operations are listed for it.
    EXPECT_FALSE(predicate->ShouldDescend(drive));
    EXPECT_FALSE(predicate->ShouldListWriteOperation(drive, "OPERATION_WRITE_X"));
    EXPECT_TRUE(predicate->ShouldListWriteOperation(array, "OPERATION_WRITE_X"));
  }
  // Only the second form leaves other devices unread and lists writes late.
  EXPECT_FALSE(logical2.ShouldRead(drive, "OPERATION_READ_X"));
  EXPECT_TRUE(logical2.ShouldRead(controller, "OPERATION_READ_X"));
  EXPECT_TRUE(logical.ShouldRead(drive, "OPERATION_READ_X"));
  EXPECT_TRUE(logical2.ShouldSkipWriteOperations());
  EXPECT_FALSE(logical.ShouldSkipWriteOperations());
}

// Arrays A (drives 0, 1), B (2, 3) and C (4, 5), one logical drive each; the
// logical drive of B is deleted on the controller behind the tree. A logical
// re-enumeration drops B and letters C as B; the drives and the other arrays
// stay the devices they were.
TEST(LogicalPredicates, AnArrayNotFoundAgainGoesAndTheRestStays) {
  EnableStartupOperations(false);
  LogicalReenumeratePredicate2 logical2;
  LogicalReenumeratePredicate logical;
  const std::pair<const char*, Core::Device::ReenumeratePredicate*> predicates[] = {
      {"LogicalReenumeratePredicate2", &logical2}, {"LogicalReenumeratePredicate", &logical}};
  // Each predicate gets a newly loaded controller, because the run deletes a logical drive and
  // would leave the second one a configuration already changed.
  for (const auto& [name, predicate] : predicates) {
    SCOPED_TRACE(name);
    const DevicePtr controller = LoadOneController(
        ControllerEstate(nlohmann::json::array({ArrayOf({0, 1}, {{{"number", 0}, {"raid", "1"}}}),
                                                ArrayOf({2, 3}, {{{"number", 1}, {"raid", "1"}}}),
                                                ArrayOf({4, 5}, {{{"number", 2}, {"raid", "1"}}})}),
                         8));
    Core::Device::ReenumeratePredicate everything;
    controller->Reenumerate(everything);
    // Collects addresses in child order, so the comparison at the end fails on a replaced or
    // missing drive and on a changed order as well.
    auto drives = [&] {
      std::vector<Core::Device*> found;
      for (const DevicePtr& drive : ChildrenOfType(controller, "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"))
        found.push_back(drive.Get());
      return found;
    };
    const std::vector<Core::Device*> drivesBefore = drives();
    // Eight drives and not six: 6 and 7 belong to no array, so the final comparison also covers
    // drives that no array refers to.
    ASSERT_EQ(8u, drivesBefore.size());
    const DevicePtr a = ChildWith(controller, "ATTR_NAME_ARRAY_NUMBER", "0");
    // Array C is held from here while its number is still 2. After the pass the same object has to
    // be found under number 1, the number that B had.
    const DevicePtr c = ChildWith(controller, "ATTR_NAME_ARRAY_NUMBER", "2");
    ASSERT_NE(nullptr, c.Get());

    _LOGICAL_DRIVE_CONFIG unassigned = {};
    // The zeroed configuration is sent to logical drive 1, the only one of array B. The command
    // goes straight to the controller, so the tree still shows B until Reenumerate runs.
    SetLogicalDriveCommand<SetLogicalDriveConfigurationTrait> remove(1, unassigned, 0, 0);
    ASSERT_TRUE(remove.Perform(dynamic_cast<Schema::ArrayController&>(*controller)));
    controller->Reenumerate(*predicate);

    const std::vector<DevicePtr> arrays = ChildrenOfType(controller, "ATTR_VALUE_TYPE_ARRAY");
    ASSERT_EQ(2u, arrays.size());
    EXPECT_EQ(a.Get(), ChildWith(controller, "ATTR_NAME_ARRAY_NUMBER", "0").Get());
    // Compares the device itself and not just the number: C must be renumbered in place and not
    // dropped and published anew.
    EXPECT_EQ(c.Get(), ChildWith(controller, "ATTR_NAME_ARRAY_NUMBER", "1").Get());
    EXPECT_EQ(1u, ChildrenOfType(c, "ATTR_VALUE_TYPE_LOGICAL_DRIVE").size());
    EXPECT_EQ(drivesBefore, drives());
  }
}

// A logical read meets a failing command: what the controller has is not
// known, so the arrays, their logical drives and the drives stay the devices
// they were.
TEST(LogicalPredicates, AFailedReadKeepsTheArrays) {
  EnableStartupOperations(false);
  struct Failure {
    const char* what;
    int16_t opcode;  // -1: every command
    uint32_t count;
  };
  // The first case sets a count far above what one pass should need, so that no command gets
  // through. The second fails only one command with one opcode and lets all others succeed, which
  // breaks off the discovery partway.
  const Failure failures[] = {
      {"every command fails: the arrays' discovery cannot run", -1, 100000},
      // Only the arrays' discovery reads a logical drive's status before it
      // ends.
      {"the first read of a logical drive's status fails", 0x12, 1},
  };
  LogicalReenumeratePredicate2 logical2;
  LogicalReenumeratePredicate logical;
  const std::pair<const char*, Core::Device::ReenumeratePredicate*> predicates[] = {
      {"LogicalReenumeratePredicate2", &logical2}, {"LogicalReenumeratePredicate", &logical}};
  // Two failures and two predicates give four runs. Each loads its own controller, so no run
  // starts from a tree that an earlier one has touched.
  for (const Failure& failure : failures) {
    for (const auto& [name, predicate] : predicates) {
      SCOPED_TRACE(std::string(failure.what) + ", " + name);
      const DevicePtr controller = LoadOneController(
          ControllerEstate(nlohmann::json::array({ArrayOf({0, 1}, {{{"number", 0}, {"raid", "1"}}}),
                                                  ArrayOf({2, 3}, {{{"number", 1}, {"raid", "1"}}})}),
                           6));
      Core::Device::ReenumeratePredicate everything;
      controller->Reenumerate(everything);
      auto devices = [&](const DevicePtr& parent, const char* type) {
        std::vector<Core::Device*> found;
        for (const DevicePtr& device : ChildrenOfType(parent, type)) found.push_back(device.Get());
        return found;
      };
      const std::vector<Core::Device*> arrays = devices(controller, "ATTR_VALUE_TYPE_ARRAY");
      const std::vector<Core::Device*> drives = devices(controller, "ATTR_VALUE_TYPE_PHYSICAL_DRIVE");
      ASSERT_EQ(2u, arrays.size());

      // The handle belongs to the transport side of the controller object, which a device pointer
      // does not expose. The dynamic_cast gives null if the object has no such side, hence the
      // check before use.
      ConcreteBMICDevice* transport = dynamic_cast<ConcreteBMICDevice*>(controller.Get());
      ASSERT_NE(nullptr, transport);
      SelkSim::Control::Fault fault;
      fault.bmicOpcode = failure.opcode;
      // The fault is armed after the full enumeration and after both lists of addresses were
      // taken, so it affects only the logical pass that follows.
      ASSERT_TRUE(SelkSim::Control::FailNextCommands(transport->GetHandle(), failure.count, fault));
      controller->Reenumerate(*predicate);

      // Both predicates normally let a controller's arrays expire when they are not found again. A
      // discovery that failed must not count as having found none, or one bad command would empty
      // the tree of its arrays.
      EXPECT_EQ(arrays, devices(controller, "ATTR_VALUE_TYPE_ARRAY"));
      EXPECT_EQ(drives, devices(controller, "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"));
      for (const DevicePtr& array : ChildrenOfType(controller, "ATTR_VALUE_TYPE_ARRAY"))
        EXPECT_EQ(1u, ChildrenOfType(array, "ATTR_VALUE_TYPE_LOGICAL_DRIVE").size());
    }
  }
}

}  // namespace
