// Arrays as discovery builds them from a simulated controller's logical
// configuration: grouping, numbering, carried-over arrays across
// re-enumerations, deleted logical drives, parity initialisation and the
// availability filter.

#include <gtest/gtest.h>

#include <set>

#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "discovery/ArrayDiscovery.h"
#include "discovery/LogicalDriveDiscovery.h"
#include "discovery/PhysicalDriveDiscovery.h"
#include "discovery/StorageSystemDiscovery.h"
#include "registry/Startup.h"
#include "schema/Array.h"
#include "schema/ArrayController.h"
#include "schema/StorageSystem.h"
#include "selksim/CallLog.h"
#include "selksim/Control.h"
#include "tests/discovery/support/DiscoveryBench.h"
#include "tests/support/OperationResults.h"

using namespace DiscoveryTest;
using nlohmann::json;
using ZavoTest::Failed;
using ZavoTest::Succeeded;

namespace {

// ReenumerateOnly takes operations by these names, whereas Perform takes the operation's class as
// a template argument.
const char kArrays[] = "OPERATION_DISCOVER_ARRAYS";
const char kLogicalDrives[] = "OPERATION_DISCOVER_LOGICAL_DRIVES";
const char kArrayType[] = "ATTR_VALUE_TYPE_ARRAY";

// The call's parentheses keep the commas of the braced list away from the preprocessor, which
// would otherwise split the list into several arguments of EXPECT_EQ. A bare std::set<unsigned>{0,
// 1} needs a second pair of parentheses for the same reason.
std::set<unsigned> MapOf(std::initializer_list<unsigned> drives) { return std::set<unsigned>(drives); }

// Casting to a reference throws std::bad_cast for a device of another type, and the pointer must
// not be null, so callers check a looked-up device first where it may be absent. The reference
// shares no ownership: the tree or the caller's pointer has to keep the array alive.
Schema::Array& AsArray(const DevicePtr& device) { return dynamic_cast<Schema::Array&>(*device); }

DevicePtr LoadedController(const json& estate) { return LoadOneController(estate); }

// The default of 12 drives leaves room above the highest drive number the controller tests use,
// which is 9.
json OneController(json arrays, unsigned driveCount = 12) { return ControllerEstate(arrays, driveCount); }

// Every logical drive number the simulated controller still configures.
std::set<unsigned> ConfiguredNumbers() {
  // Reads the simulator's own model, not the discovered devices, so a test can tell a logical
  // drive that was really deconfigured from one that discovery merely left out. Only the first
  // controller is looked at.
  std::set<unsigned> numbers;
  const json model = json::parse(SelkSim::Control::ModelJson());
  for (const json& ld : model["controllers"][0]["logicalDrives"])
    numbers.insert(ld["number"].get<unsigned>());
  return numbers;
}

// Deletes by writing an all-zero configuration under the logical drive's number. Discovered
// devices are untouched, so the tree still shows the logical drive until the next re-enumeration.
// A failing ASSERT_TRUE returns from this helper only; the calling test carries on with the
// failure recorded.
void DeleteLogicalDrive(const DevicePtr& controller, uint16_t number) {
  _LOGICAL_DRIVE_CONFIG empty = {};
  SetLogicalDriveCommand<SetLogicalDriveConfigurationTrait> remove(number, empty, 0, 0);
  BMICDevice& transport = dynamic_cast<Schema::ArrayController&>(*controller);
  ASSERT_TRUE(remove.Perform(transport));
}

// The estate lists its groups by lowest logical drive as 2, 0, 1, and the arrays must come out as
// 0, 1, 2. Logical drives 0 and 3 both lie on drives 0 to 2, so they share array 0. Number and
// lowest logical drive coincide here only because no number is skipped: the parity test ends with
// logical drive 1 in array 0.
TEST(ArrayDiscovery, LogicalDrivesSharingDrivesFormOneArrayNumberedByTheirLowestLogicalDrive) {
  // Bus, target, LUN and disk carry four different values, so that two fields swapped on the way
  // to the logical drive's attributes would show.
  json host = {
      {"accessName", "/dev/sdk"}, {"inUse", true}, {"bus", 1}, {"target", 2}, {"lun", 3}, {"disk", 4}};
  const DevicePtr controller = LoadedController(OneController(json::array({
      ArrayOf({4, 5}, json::array({{{"number", 2}, {"raid", "1"}}})),
      ArrayOf({0, 1, 2},
              json::array({{{"number", 0}, {"raid", "5"}, {"blocks", 2097152}, {"host", host}},
                           {{"number", 3}, {"raid", "0"}}}),
              {6}),
      ArrayOf({7, 8}, json::array({{{"number", 1}, {"raid", "1"}}})),
  })));
  ASSERT_THAT(Perform<Operations::DiscoverArray>(controller), Succeeded());

  const std::vector<DevicePtr> arrays = ChildrenOfType(controller, kArrayType);
  ASSERT_EQ(3u, arrays.size());
  const struct {
    const char* number;
    std::set<unsigned> logicalDrives;
    std::set<unsigned> data;
    std::set<unsigned> spares;
  } expected[] = {
      {"0", {0, 3}, {0, 1, 2}, {6}},
      {"1", {1}, {7, 8}, {}},
      {"2", {2}, {4, 5}, {}},
  };
  // Each array is looked up by its number, so a wrong grouping is reported under that number
  // whatever order the children are in.
  for (const auto& want : expected) {
    const DevicePtr device = ChildWith(controller, "ATTR_NAME_ARRAY_NUMBER", want.number);
    ASSERT_NE(nullptr, device.Get()) << want.number;
    Schema::Array& array = AsArray(device);
    EXPECT_EQ(want.logicalDrives, MapMembers(array.GetLogicalDriveMap())) << want.number;
    EXPECT_EQ(want.data, MapMembers(array.GetDataDriveMap())) << want.number;
    EXPECT_EQ(want.spares, MapMembers(array.GetSpareDriveMap())) << want.number;
    EXPECT_TRUE(MapMembers(array.GetTransientDataDriveMap()).empty());
    // There is one record per logical drive, two for array 0, and the logical drive discovery
    // further down depends on what the array carries.
    EXPECT_EQ(want.logicalDrives.size(), array.GetLogicalDriveRecords().Size()) << want.number;
    EXPECT_EQ("ATTR_VALUE_SPARE_REBUILD_MODE_DEDICATED", Text(device, "ATTR_NAME_SPARE_REBUILD_MODE"));
    // A freshly found array gets the controller's id followed by ",A:" and its number, for example
    // ",A:1" for array 1. This holds at first discovery only, since an array that is later
    // renumbered keeps its id.
    EXPECT_EQ(Text(controller, "ATTR_NAME_UNIQUE_ID") + ",A:" + want.number,
              Text(device, "ATTR_NAME_UNIQUE_ID"));
  }

  // Outside a re-enumeration the logical drives come from the volumes the
  // array carries.
  const DevicePtr first = ChildWith(controller, "ATTR_NAME_ARRAY_NUMBER", "0");
  ASSERT_THAT(Perform<Operations::DiscoverLogicalDrive>(first), Succeeded());
  const DevicePtr ld0 = ChildWith(first, "ATTR_NAME_DRIVE_NUMBER", "0");
  ASSERT_NE(nullptr, ld0.Get());
  EXPECT_EQ("1", Text(ld0, "ATTR_NAME_VOLUME_BUS_ID"));
  EXPECT_EQ("2", Text(ld0, "ATTR_NAME_VOLUME_TARGET_ID"));
  EXPECT_EQ("3", Text(ld0, "ATTR_NAME_VOLUME_LUN_ID"));
  EXPECT_EQ("4", Text(ld0, "ATTR_NAME_VOLUME_DISK_ID"));
  EXPECT_EQ("ATTR_VALUE_DRIVE_IN_USE_BY_OS_TRUE", Text(ld0, "ATTR_NAME_DRIVE_IN_USE_BY_OS"));
  EXPECT_EQ("/dev/sdk", Text(ld0, "ATTR_NAME_DRIVE_ACCESS_NAME"));
  const DevicePtr ld3 = ChildWith(first, "ATTR_NAME_DRIVE_NUMBER", "3");
  ASSERT_NE(nullptr, ld3.Get());
  // Logical drive 3 was given no host entry. Its in-use attribute is still published, as false,
  // while the access name is left out altogether instead of being empty.
  EXPECT_EQ("ATTR_VALUE_DRIVE_IN_USE_BY_OS_FALSE", Text(ld3, "ATTR_NAME_DRIVE_IN_USE_BY_OS"));
  EXPECT_FALSE(ld3->HasAttribute("ATTR_NAME_DRIVE_ACCESS_NAME"));
  // Discovery on one array must yield logical drives 0 and 3 only, not those of the controller's
  // other arrays.
  EXPECT_EQ(2u, ChildrenOfType(first, "ATTR_VALUE_TYPE_LOGICAL_DRIVE").size());
}

// Builds an entry for MergeArrayInfo by hand. Only these four fields are set; spare and other maps
// stay as the constructor leaves them. A spare rebuild mode of 1 means roaming.
_ArrayInfo Info(std::initializer_list<unsigned> data, std::initializer_list<unsigned> logical = {},
                int32_t mode = 0, bool bypass = false) {
  _ArrayInfo info;
  for (unsigned d : data) info.dataDrives.Set(d, true);
  for (unsigned l : logical) info.logicalDrives.Set(l, true);
  info.spareRebuildMode = mode;
  info.ioBypass = bypass;
  return info;
}

// Exercises the merge step without a controller. The last argument of MergeArrayInfo says whether
// the entry is carried over from an earlier enumeration, and the returned iterator points at the
// entry that was joined, that stood in the way, or that was appended.
TEST(ArrayDiscovery, MergeJoinsTheFirstSharingArrayOnlyAndDropsCarriedOverOverlaps) {
  ArrayInfoList arrays;
  MergeArrayInfo(arrays, Info({0, 1}, {0}, 0, true), false);
  MergeArrayInfo(arrays, Info({4, 5}, {1}, 0, true), false);
  ASSERT_EQ(2u, arrays.Size());

  // Touches both arrays: joins the first; the two stay apart.
  ArrayInfoList::iterator joined = MergeArrayInfo(arrays, Info({1, 4}, {2}, 1, false), false);
  // Drives 1 and 4 match the first and second entry respectively, and the first match ends the
  // search. Drive 4 therefore stands in both data maps afterwards, {0, 1, 4} and {4, 5}.
  EXPECT_EQ(arrays.Begin(), joined);
  EXPECT_EQ(MapOf({0, 1, 4}), MapMembers(joined->dataDrives));
  EXPECT_EQ(MapOf({0, 2}), MapMembers(joined->logicalDrives));
  EXPECT_EQ(1, joined->spareRebuildMode);  // roaming wins
  EXPECT_FALSE(joined->ioBypass);          // only when every logical drive has it
  ArrayInfoList::iterator second = arrays.Begin();
  ++second;
  EXPECT_EQ(MapOf({4, 5}), MapMembers(second->dataDrives));
  // The second entry keeps its bypass, because logical drive 2, which lacks it, was counted
  // towards the first entry only.
  EXPECT_TRUE(second->ioBypass);

  // A carried-over array that overlaps changes nothing.
  ArrayInfoList::iterator kept = MergeArrayInfo(arrays, Info({5, 9}, {}, 1, false), true);
  EXPECT_EQ(second, kept);
  EXPECT_EQ(MapOf({4, 5}), MapMembers(second->dataDrives));
  EXPECT_EQ(0, second->spareRebuildMode);

  // Disjoint drives: a new array at the end.
  ArrayInfoList::iterator added = MergeArrayInfo(arrays, Info({7}, {}, 0, false), true);
  EXPECT_EQ(3u, arrays.Size());
  EXPECT_EQ(MapOf({7}), MapMembers(added->dataDrives));
}

TEST(ArrayDiscovery, PendingArraysSurviveReenumerationAndDeletedLogicalDrivesAreDropped) {
  EnableStartupOperations(false);
  const DevicePtr controller = LoadedController(OneController(json::array({
      ArrayOf({0, 1}, json::array({{{"number", 0}, {"raid", "1"}}})),
      ArrayOf({2, 3}, json::array({{{"number", 1}, {"raid", "1"}}})),
  })));
  // Logical drives are children of arrays, so both operations are named, arrays first.
  const std::vector<std::string> operations = {kArrays, kLogicalDrives};
  ReenumerateOnly(controller, operations);
  ASSERT_EQ(2u, ChildrenOfType(controller, kArrayType).size());

  // What a create-array operation leaves behind: arrays without a logical
  // drive, one on free drives and one that overlaps an array of the
  // controller.
  BMICDevice& transport = dynamic_cast<Schema::ArrayController&>(*controller);
  // Publishes an array straight into the tree without telling the controller. It has an empty
  // logical drive map, roaming spares (mode 1) and the number 9, which both pending arrays share
  // because re-enumeration is expected to assign the real one.
  auto pending = [&](std::initializer_list<unsigned> data, std::initializer_list<unsigned> spares) {
    PhysicalDriveMap dataMap(transport);
    PhysicalDriveMap spareMap(transport);
    for (unsigned d : data) dataMap.Set(d, true);
    for (unsigned s : spares) spareMap.Set(s, true);
    PhysicalDriveMap none(transport);
    Core::DevicePublisher::Publish(
        *controller, DevicePtr(new Schema::Array(9, LogicalDriveMap(transport), dataMap, none, spareMap, none,
                                                 none, {}, 1, false)));
  };
  pending({5, 6}, {7});
  pending({1, 9}, {});
  ASSERT_EQ(4u, ChildrenOfType(controller, kArrayType).size());

  // The array on {1, 9} shares drive 1 with the configured array on {0, 1} and is dropped, while
  // the one on {5, 6} overlaps nothing and stays: 2 configured plus 1 carried over makes 3.
  // Configured arrays are numbered first, so the pending one changes from 9 to 2.
  ReenumerateOnly(controller, operations);
  std::vector<DevicePtr> arrays = ChildrenOfType(controller, kArrayType);
  ASSERT_EQ(3u, arrays.size());
  const DevicePtr carried = ChildWith(controller, "ATTR_NAME_ARRAY_NUMBER", "2");
  ASSERT_NE(nullptr, carried.Get());
  // Kept for the comparison after the array has been renumbered from 2 to 1.
  const std::string carriedId = Text(carried, "ATTR_NAME_UNIQUE_ID");
  EXPECT_EQ(MapOf({5, 6}), MapMembers(AsArray(carried).GetDataDriveMap()));
  EXPECT_EQ(MapOf({7}), MapMembers(AsArray(carried).GetSpareDriveMap()));
  EXPECT_EQ("ATTR_VALUE_SPARE_REBUILD_MODE_ROAMING", Text(carried, "ATTR_NAME_SPARE_REBUILD_MODE"));
  EXPECT_TRUE(ChildrenOfType(carried, "ATTR_VALUE_TYPE_LOGICAL_DRIVE").empty());
  EXPECT_EQ(MapOf({0, 1}),
            MapMembers(AsArray(ChildWith(controller, "ATTR_NAME_ARRAY_NUMBER", "0")).GetDataDriveMap()));

  // Logical drive 1 deleted on the controller: its array and logical drive
  // go with the next re-enumeration, and the pending array moves up, keeping
  // its id.
  DeleteLogicalDrive(controller, 1);
  ReenumerateOnly(controller, operations);
  arrays = ChildrenOfType(controller, kArrayType);
  ASSERT_EQ(2u, arrays.size());
  const DevicePtr moved = ChildWith(controller, "ATTR_NAME_ARRAY_NUMBER", "1");
  ASSERT_NE(nullptr, moved.Get());
  EXPECT_EQ(MapOf({5, 6}), MapMembers(AsArray(moved).GetDataDriveMap()));
  // An id need not match the present number, so code must not work out one from the other: this id
  // was read while the array was number 2.
  EXPECT_EQ(carriedId, Text(moved, "ATTR_NAME_UNIQUE_ID"));
  const DevicePtr remaining = ChildWith(controller, "ATTR_NAME_ARRAY_NUMBER", "0");
  ASSERT_EQ(1u, ChildrenOfType(remaining, "ATTR_VALUE_TYPE_LOGICAL_DRIVE").size());
  EXPECT_EQ("0",
            Text(ChildrenOfType(remaining, "ATTR_VALUE_TYPE_LOGICAL_DRIVE")[0], "ATTR_NAME_DRIVE_NUMBER"));

  // Marked removed by a configuration operation: gone with the next run.
  AsArray(moved).SetRemoved(true);
  ReenumerateOnly(controller, operations);
  EXPECT_EQ(1u, ChildrenOfType(controller, kArrayType).size());
}

// Covers both ways in: a direct run has to report the failure, and a re-enumeration whose read
// fails has to leave no array behind, not even the one found earlier.
TEST(ArrayDiscovery, AFailedCommandPublishesNothingAndTheArraysGo) {
  EnableStartupOperations(false);
  const DevicePtr controller = LoadedController(OneController(json::array({
      ArrayOf({0, 1}, json::array({{{"number", 0}, {"raid", "1"}}})),
  })));
  ReenumerateOnly(controller, {kArrays});
  ASSERT_EQ(1u, ChildrenOfType(controller, kArrayType).size());

  // No opcode is named, unlike in the transformation test below, so the fault is not tied to one
  // particular command.
  SelkSim::Control::Fault fault;
  fault.sense = SelkSim::Control::SenseData(0x05, 0x24);
  // Faults are armed per handle, so this must be the handle the controller's own commands go
  // through. The static_cast is unchecked and relies on the controller's transport really being a
  // ConcreteBMICDevice.
  SELK_HANDLE handle =
      static_cast<ConcreteBMICDevice&>(dynamic_cast<Schema::ArrayController&>(*controller)).GetHandle();
  ASSERT_TRUE(SelkSim::Control::FailNextCommands(handle, 1, fault));
  EXPECT_THAT(Perform<Operations::DiscoverArray>(controller), Failed());

  // The fault was armed for a single command and the direct run has used it up, so it is armed
  // again for the re-enumeration.
  ASSERT_TRUE(SelkSim::Control::FailNextCommands(handle, 1, fault));
  ReenumerateOnly(controller, {kArrays});
  EXPECT_TRUE(ChildrenOfType(controller, kArrayType).empty());
}

TEST(ArrayDiscovery, ParityInitialisationDeconfiguresOnlyWhenTheControllerSaysItIsUnsupported) {
  // Only the value FALSE costs the logical drive its configuration. An attribute that was never
  // read gives no answer and keeps it, just as TRUE does. Queued and running are both tried for
  // "not read" and for FALSE, to show that the progress of the initialisation does not change the
  // outcome.
  const struct {
    const char* support;  // private attribute value; null: not read
    bool queued;
    bool kept;
  } cases[] = {
      {nullptr, true, true},
      {nullptr, false, true},
      {"ATTR_VALUE_RAPID_PARITY_INITIALIZATION_SUPPORTED_TRUE", true, true},
      {"ATTR_VALUE_RAPID_PARITY_INITIALIZATION_SUPPORTED_FALSE", true, false},
      {"ATTR_VALUE_RAPID_PARITY_INITIALIZATION_SUPPORTED_FALSE", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.support ? c.support : "not read") + (c.queued ? " queued" : " running"));
    const DevicePtr controller = LoadedController(OneController(json::array({
        ArrayOf(
            {0, 1, 2},
            json::array({{{"number", 0}, {"raid", "5"}, {"parityInitialization", {{"queued", c.queued}}}}})),
        ArrayOf({3, 4}, json::array({{{"number", 1}, {"raid", "1"}}})),
    })));
    // Has to be in place before arrays are discovered, since that run decides on it. For the null
    // cases the attribute is left unset, not set to an empty value.
    if (c.support != nullptr) {
      controller->SetPrivateAttribute(Core::PrivateAttribute(
          "ATTR_NAME_RAPID_PARITY_INITIALIZATION_SUPPORTED", Common::Any(Common::string(c.support))));
    }
    ASSERT_THAT(Perform<Operations::DiscoverArray>(controller), Succeeded());
    const std::vector<DevicePtr> arrays = ChildrenOfType(controller, kArrayType);
    if (c.kept) {
      EXPECT_EQ((std::set<unsigned>{0, 1}), ConfiguredNumbers());
      ASSERT_EQ(2u, arrays.size());
      EXPECT_EQ(MapOf({0, 1, 2}),
                MapMembers(AsArray(ChildWith(controller, "ATTR_NAME_ARRAY_NUMBER", "0")).GetDataDriveMap()));
    } else {
      // Logical drive 0 must be gone from the controller itself, not just from the tree. The
      // arrays are numbered after that, so the one holding logical drive 1 becomes array 0.
      EXPECT_EQ((std::set<unsigned>{1}), ConfiguredNumbers());
      ASSERT_EQ(1u, arrays.size());
      EXPECT_EQ(MapOf({3, 4}), MapMembers(AsArray(arrays[0]).GetDataDriveMap()));
      EXPECT_EQ("0", Text(arrays[0], "ATTR_NAME_ARRAY_NUMBER"));
    }
  }
}

// Of the original drives {0, 1, 4, 6}, drives 0 and 1 still hold data of logical drive 0 and drive
// 6 holds data of logical drive 1 in the other array. Only drive 4 is left as transient, so the
// check has to span all logical drives of the controller.
TEST(ArrayDiscovery, TransientDrivesAreOriginalDrivesThatNoLogicalDriveUsesForData) {
  const DevicePtr controller = LoadedController(OneController(json::array({
      ArrayOf({0, 1, 2}, json::array({{{"number", 0}, {"raid", "5"}, {"originalDrives", {0, 1, 4, 6}}}})),
      ArrayOf({6, 7}, json::array({{{"number", 1}, {"raid", "1"}}})),
  })));
  ASSERT_THAT(Perform<Operations::DiscoverArray>(controller), Succeeded());
  EXPECT_EQ(
      MapOf({4}),
      MapMembers(AsArray(ChildWith(controller, "ATTR_NAME_ARRAY_NUMBER", "0")).GetTransientDataDriveMap()));
  EXPECT_TRUE(
      MapMembers(AsArray(ChildWith(controller, "ATTR_NAME_ARRAY_NUMBER", "1")).GetTransientDataDriveMap())
          .empty());
}

// A controller answers the configuration of a transforming logical drive,
// then its original layout; the transformation may end between the two, and
// the original is then refused. That is no failure: the logical drive holds
// the drives it was read with, and none is left to move from. An original
// refused while the configuration still holds it stays a failure.
TEST(ArrayDiscovery, ATransformationEndingBetweenItsReadsIsNoFailure) {
  // Opcode of the command that reads the original layout. Both cases hook onto it: either the
  // clock jumps just before it, or it is made to fail.
  constexpr uint8_t kSenseOriginal = 0x55;
  const struct {
    const char* what;
    bool ends;  // else the original's read fails
    bool succeeds;
  } cases[] = {
      {"the transformation ends before its original is read", true, true},
      {"the original is refused while it is held", false, false},
  };
  // Array and physical drive discovery both read the original layout and must treat its refusal
  // alike. Lambdas without captures convert to plain function pointers, which lets one loop run
  // either.
  const struct {
    const char* what;
    Core::OperationReturn (*discover)(const DevicePtr&);
  } readers[] = {
      {"arrays", [](const DevicePtr& c) { return Perform<Operations::DiscoverArray>(c); }},
      {"physical drives", [](const DevicePtr& c) { return Perform<Operations::DiscoverPhysicalDrive>(c); }},
  };
  for (const auto& reader : readers) {
    // Every combination loads its own estate, since a transformation that ended in one would leave
    // nothing to test in the next.
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(reader.what) + ": " + c.what);
      // Logical drive 0 expanded from drives 0 to 2 onto drive 3 too, a
      // second of work left.
      const DevicePtr controller = LoadedController(OneController(json::array({
          ArrayOf({0, 1, 2, 3}, json::array({{{"number", 0},
                                              {"raid", "5"},
                                              {"blocks", 2097152},
                                              {"originalDrives", {0, 1, 2}},
                                              {"expanding", {{"blocksLeft", 1u << 20}}}}})),
          ArrayOf({6, 7}, json::array({{{"number", 1}, {"raid", "1"}}})),
      })));
      SELK_HANDLE handle =
          static_cast<ConcreteBMICDevice&>(dynamic_cast<Schema::ArrayController&>(*controller)).GetHandle();
      if (c.ends) {
        // The jump happens after the configuration was read as transforming and right before the
        // original is asked for, and it is longer than the work left. Moving the clock any earlier
        // would make the first read show a finished logical drive and miss the case.
        ASSERT_TRUE(SelkSim::Control::AdvanceClockBeforeCommand(handle, kSenseOriginal, 0, 3600 * 1000));
      } else {
        SelkSim::Control::Fault fault;
        fault.sense = SelkSim::Control::SenseData(0x05, 0x24);
        // Tied to this opcode, the fault lets the configuration read succeed, so the controller
        // still reports the transformation when its original is refused.
        fault.bmicOpcode = kSenseOriginal;
        ASSERT_TRUE(SelkSim::Control::FailNextCommands(handle, 1, fault));
      }
      const Core::OperationReturn result = reader.discover(controller);
      if (!c.succeeds) {
        EXPECT_THAT(result, Failed());
        continue;
      }
      EXPECT_THAT(result, Succeeded());
      // Only the array reader publishes arrays to look at; for physical drives, success is the
      // whole check.
      if (std::string(reader.what) == "arrays") {
        const DevicePtr array = ChildWith(controller, "ATTR_NAME_ARRAY_NUMBER", "0");
        EXPECT_NE(nullptr, array.Get());
        // Skips to the next combination, where an ASSERT would end the test and leave the
        // remaining ones untried.
        if (array.Get() == nullptr) continue;
        EXPECT_EQ(MapOf({0, 1, 2, 3}), MapMembers(AsArray(array).GetDataDriveMap()));
        EXPECT_TRUE(MapMembers(AsArray(array).GetTransientDataDriveMap()).empty());
        EXPECT_EQ(MapOf({0}), MapMembers(AsArray(array).GetLogicalDriveMap()));
      }
    }
  }
}

// Turns the filter's answer into one string, so that a failed comparison prints the reason given
// and not just true or false.
std::string Verdict(const Core::FilterReturn& verdict) {
  if (verdict.IsAvailable()) return "available";
  return verdict.GetValueString("ATTR_NAME_UNAVAILABLE_REASON").CStr();
}

TEST(ArrayDiscoveryFilter, LocalControllersMustBeHealthyAndOutOfHbaMode) {
  const DevicePtr controller =
      LoadedController(OneController(json::array({ArrayOf({0, 1}, json::array({{{"raid", "1"}}}))})));
  DiscoverArrayFilter filter;
  EXPECT_EQ("available", Verdict(filter.Apply(controller)));
  controller->SetAttribute(Core::Attribute("ATTR_NAME_HBA_MODE_ENABLED", "ATTR_VALUE_HBA_MODE_ENABLED_TRUE"));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_IN_HBA_MODE", Verdict(filter.Apply(controller)));
  // HBA mode is still enabled from the step before, so this also fixes the precedence: a bad
  // status is reported ahead of HBA mode.
  controller->SetAttribute(Core::Attribute("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_NOT_OK"));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_STATUS_NOT_OK", Verdict(filter.Apply(controller)));
  // The root is neither a controller nor a storage system, so the filter does not apply to it at
  // all.
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE", Verdict(filter.Apply(MakeRoot())));
}

// One storage system with a single controller behind a single fibre path, so controllerMode alone
// decides whether any path is usable. Its arrays lie on drives {0, 1} and {2, 3, 4}. The product
// id is padded with blanks to 16 characters, the width of that field in SCSI inquiry data.
json StorageEstate(uint8_t controllerMode) {
  json controllerA = {{"serialNumber", "KCTL-A"},
                      {"redundancy", {{"currentMode", controllerMode}}},
                      {"paths", json::array({{{"host", "fibre:0"}}})}};
  return {
      {"fibreAdapters", json::array({{{"nodeWwn", "2000001B32A0B0C0"}, {"portWwn", "2100001B32A0B0C0"}}})},
      {"storageSystems",
       json::array({{{"productId", "KESTREL 2000    "},
                     {"chassisSerialNumber", "CHASSIS-9"},
                     {"physicalDrives", NumberedDrives(6)},
                     {"arrays", json::array({ArrayOf({0, 1}, json::array({{{"raid", "1"}}})),
                                             ArrayOf({2, 3, 4}, json::array({{{"raid", "5"}}}))})},
                     {"controllers", json::array({controllerA})}}})}};
}

TEST(ArrayDiscoveryFilter, StorageSystemsNeedAUsableFirstPath) {
  // The explicit uint8_t values let the braced list deduce one element type that matches
  // StorageEstate's parameter.
  for (uint8_t mode : {uint8_t(0), uint8_t(1)}) {
    SCOPED_TRACE(int(mode));
    Load(StorageEstate(mode));
    const DevicePtr root = MakeRoot();
    Perform<Operations::DiscoverStorageSystem>(root);
    const std::vector<DevicePtr> systems = ChildrenOfType(root, "ATTR_VALUE_TYPE_STORAGE_SYSTEM");
    ASSERT_EQ(1u, systems.size());
    DiscoverArrayFilter filter;
    // Mode bit 0 with the controller not active: the only path is unusable.
    EXPECT_EQ(mode == 0 ? "available" : "ATTR_VALUE_UNAVAILABLE_REASON_UNKNOWN",
              Verdict(filter.Apply(systems[0])));
    // With mode 1 the filter has already refused the system, so arrays are discovered only where a
    // usable path exists.
    if (mode == 0) {
      ASSERT_THAT(Perform<Operations::DiscoverArray>(systems[0]), Succeeded());
      const std::vector<DevicePtr> arrays = ChildrenOfType(systems[0], kArrayType);
      ASSERT_EQ(2u, arrays.size());
      EXPECT_EQ(MapOf({2, 3, 4}), MapMembers(AsArray(arrays[1]).GetDataDriveMap()));
      EXPECT_EQ("CHASSIS-9", Text(systems[0], "ATTR_NAME_CHASSIS_SERIAL_NUMBER"));
      EXPECT_EQ(1u, AsArray(arrays[0]).GetLogicalDriveRecords().Size());
    }
  }
}

// Whatever the storage system's switch says, discovery never deconfigures
// one of its volumes.
TEST(ArrayDiscovery, AStorageSystemsVolumeUnderParityInitialisationIsKept) {
  for (const bool queued : {false, true}) {
    SCOPED_TRACE(queued ? "queued" : "running");
    json estate = StorageEstate(0);
    // Index 1 is the RAID 5 array on drives 2 to 4; the mirrored array beside it stays as it was.
    estate["storageSystems"][0]["arrays"][1]["logicalDrives"][0]["parityInitialization"] = {
        {"queued", queued}};
    Load(estate);
    const DevicePtr root = MakeRoot();
    Perform<Operations::DiscoverStorageSystem>(root);
    const std::vector<DevicePtr> systems = ChildrenOfType(root, "ATTR_VALUE_TYPE_STORAGE_SYSTEM");
    ASSERT_EQ(1u, systems.size());
    // The very value that makes discovery on a local controller deconfigure such a logical drive.
    // It is set here to show that a storage system is exempt.
    systems[0]->SetPrivateAttribute(Core::PrivateAttribute(
        "ATTR_NAME_RAPID_PARITY_INITIALIZATION_SUPPORTED",
        Common::Any(Common::string("ATTR_VALUE_RAPID_PARITY_INITIALIZATION_SUPPORTED_FALSE"))));
    // Cleared after the storage system was discovered, so the log checked below holds the calls
    // made from here on.
    SelkSim::Control::ClearCallLog();
    ASSERT_THAT(Perform<Operations::DiscoverArray>(systems[0]), Succeeded());
    EXPECT_EQ(2u, ChildrenOfType(systems[0], kArrayType).size());
    const json model = json::parse(SelkSim::Control::ModelJson());
    EXPECT_EQ(2u, model["storageSystems"][0]["logicalDrives"].size());
    // The count in the model would miss a write that left both volumes in place, so the log is
    // searched too: no BMIC call may carry the opcode that writes a configuration.
    for (const SelkSim::Control::LibraryCall& call : SelkSim::Control::CallLog())
      EXPECT_FALSE(call.code == SELK_CONTROL_BMIC && call.opcode == 0x51) << "a configuration was written";
  }
}

}  // namespace
