// The array information read over simulated estates: free space, next data
// offset and alignment of healthy arrays of each RAID level, and the status,
// type, transformation and acceleration that the states of the logical and
// physical drives give an array.

#include <gtest/gtest.h>

#include "core/ReenumeratePredicates.h"
#include "discovery/ArrayControllerDiscovery.h"
#include "discovery/ArrayDiscovery.h"
#include "discovery/DeviceTree.h"
#include "discovery/LogicalDriveDiscovery.h"
#include "operations/read/ArrayRead.h"
#include "registry/Startup.h"
#include "selk/Transports.h"
#include "selksim/Control.h"
#include "tests/discovery/support/DiscoveryBench.h"
#include "tests/operations/read/support/ReadEstate.h"
#include "tests/support/OperationResults.h"

using namespace DiscoveryTest;
using namespace ReadTest;
using nlohmann::json;
using ZavoTest::Failed;
using ZavoTest::Succeeded;
namespace Control = SelkSim::Control;

namespace {

constexpr uint64_t kUsable = kDriveBlocks - 0x8000;  // the controller keeps 0x8000 blocks per drive

// Only loads the estate and leaves discovery to the test, so that a drive can be failed in between
// and discovery already meets the changed state.
void LoadArrayController(const json& drives, const json& arrays) {
  json controller = Controller("PENRITH", "R2-AR-01", 3);
  controller["physicalDrives"] = drives;
  controller["arrays"] = arrays;
  Load(OneControllerEstate(controller));
}

// The first array of the tree, read; fails the test when the read fails.
DevicePtr ReadFirstArray(const LogicalTree& tree) {
  // ASSERT macros cannot be used in a function that returns a value, hence the EXPECT followed by
  // a null return, which callers check for.
  EXPECT_FALSE(tree.arrays.empty());
  if (tree.arrays.empty()) return DevicePtr();
  // The read publishes its values as attributes of the array device itself, so the device returned
  // below carries them. A failed read is recorded, but the device is still returned.
  Core::OperationReturn result = Perform<Operations::ReadArrayInfo>(tree.arrays[0]);
  EXPECT_THAT(result, Succeeded());
  return tree.arrays[0];
}

// std::stoull throws when the text does not begin with a number, so an attribute without a numeric
// value fails the test instead of passing as 0.
uint64_t Number(const DevicePtr& device, const char* name) { return std::stoull(Text(device, name)); }

// Private attributes are asked for through calls of their own; Text and HasAttribute are used in
// this file for the public ones.
bool HasPrivateValue(const DevicePtr& device, const char* name, const char* value) {
  return device->HasPrivateAttributeValue(name, value);
}

// For each level the logical drive is sized so that it fills the same number of blocks on each
// member, which lets one set of expectations serve all the cases.
TEST(ReadArrayInfo, HealthyArrayOfEachRaidLevel) {
  const struct {
    const char* raid;
    unsigned drives;
    unsigned dataDrives;
  } cases[] = {{"0", 2, 2}, {"1", 2, 1}, {"5", 4, 3}, {"6", 5, 3}, {"10", 4, 2}, {"50", 6, 4}, {"60", 8, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raid);
    std::vector<unsigned> members;
    for (unsigned i = 0; i < c.drives; ++i) members.push_back(i);
    // Whole cylinders (255 x 32 blocks) and whole strips on every data drive,
    // ending on a 1 MiB boundary.
    const uint64_t perDrive = 512 * 8160;
    // The size given is that of the data alone. For RAID 5 over 4 drives it is 4177920 x 3 =
    // 12533760 blocks, which takes 4177920 blocks on each member.
    LoadArrayController(
        Drives(c.drives),
        json::array(
            {ArrayOf(members, json::array({{{"raid", c.raid}, {"blocks", perDrive * c.dataDrives}}}))}));
    const DevicePtr array = ReadFirstArray(DiscoverLogicalTree());
    ASSERT_NE(nullptr, array.Get());
    EXPECT_EQ(perDrive, Number(array, "ATTR_NAME_NEXT_DATA_OFFSET"));
    // Free space is counted over all members, not only the data drives: a RAID 1 pair counts the
    // remainder of both drives.
    EXPECT_EQ((kUsable - perDrive) * c.drives, Number(array, "ATTR_NAME_FREE_BLOCKS"));
    // The alignment is given in bytes: 2048 blocks of 512 bytes.
    EXPECT_EQ("1048576", Text(array, "ATTR_NAME_ALIGNMENT_SIZE"));
    // 4177920 is 2040 x 2048, so the next logical drive can start at once and no blocks need to be
    // skipped.
    EXPECT_EQ("0", Text(array, "ATTR_NAME_TOTAL_BLOCKS_FOR_ALIGNMENT"));
    EXPECT_TRUE(HasPrivateValue(array, "ATTR_NAME_NEXT_DATA_OFFSET_ALIGNED_TO_END_OF_ARRAY",
                                "ATTR_VALUE_NEXT_DATA_OFFSET_ALIGNED_TO_END_OF_ARRAY_TRUE"));
    EXPECT_EQ("ATTR_VALUE_STATUS_OK", Text(array, "ATTR_NAME_STATUS"));
    EXPECT_EQ("ATTR_VALUE_ARRAY_TYPE_DATA", Text(array, "ATTR_NAME_ARRAY_TYPE"));
    EXPECT_EQ("ATTR_VALUE_INTERFACE_SAS", Text(array, "ATTR_NAME_INTERFACE"));
    // For a healthy, aligned array these attributes are absent, not present with a FALSE value, so
    // the checks ask for existence.
    EXPECT_FALSE(array->HasAttribute("ATTR_NAME_IS_ARRAY_TRANSFORMING"));
    EXPECT_FALSE(array->HasAttribute("ATTR_NAME_ARRAY_HAS_UNALIGNED_LOGICAL_DRIVES"));
    EXPECT_FALSE(array->HasAttribute("ATTR_NAME_ACCELERATION_MODE"));
    EXPECT_FALSE(array->HasPrivateAttribute("ATTR_NAME_ARRAY_HAS_SPACE_BETWEEN_ADJACENT_DRIVES"));
  }
}

TEST(ReadArrayInfo, LogicalDrivesOffTheBoundaryAreUnaligned) {
  // RAID 5 over 3 drives, 255 strips per drive each: the second logical drive
  // starts at block 130560 and ends at 261120, both off the 2048-block
  // boundary.
  LoadArrayController(Drives(3),
                      json::array({ArrayOf({0, 1, 2}, json::array({{{"raid", "5"}, {"blocks", 261120}},
                                                                   {{"raid", "5"}, {"blocks", 261120}}}))}));
  const DevicePtr array = ReadFirstArray(DiscoverLogicalTree());
  ASSERT_NE(nullptr, array.Get());
  // This equals the size of one logical drive only by coincidence: each takes 261120 / 2 = 130560
  // blocks per drive, and two of them end at 261120.
  EXPECT_EQ("261120", Text(array, "ATTR_NAME_NEXT_DATA_OFFSET"));
  EXPECT_EQ("1", Text(array, "ATTR_NAME_LAST_DELETEABLE_LOGICAL_DRIVE")) << "the one that ends the array";
  EXPECT_EQ((kUsable - 261120) * 3, Number(array, "ATTR_NAME_FREE_BLOCKS"));
  // The next boundary after 261120 is 128 x 2048 = 262144, which is 1024 blocks further on; over
  // three drives that makes 3072.
  EXPECT_EQ("3072", Text(array, "ATTR_NAME_TOTAL_BLOCKS_FOR_ALIGNMENT"));
  // Unlike the flag for unaligned logical drives, this private attribute is published in both
  // cases, here as FALSE.
  EXPECT_TRUE(HasPrivateValue(array, "ATTR_NAME_NEXT_DATA_OFFSET_ALIGNED_TO_END_OF_ARRAY",
                              "ATTR_VALUE_NEXT_DATA_OFFSET_ALIGNED_TO_END_OF_ARRAY_FALSE"));
  EXPECT_EQ("ATTR_VALUE_ARRAY_HAS_UNALIGNED_LOGICAL_DRIVES_TRUE",
            Text(array, "ATTR_NAME_ARRAY_HAS_UNALIGNED_LOGICAL_DRIVES"));
  // Poor alignment is reported in its own attribute and leaves the status alone.
  EXPECT_EQ("ATTR_VALUE_STATUS_OK", Text(array, "ATTR_NAME_STATUS"));
}

TEST(ReadArrayInfo, SsdArrayInterface) {
  json drives = Drives(2);
  // Every member is made solid state; the same SAS estate with the default media reports plain
  // ATTR_VALUE_INTERFACE_SAS in the tests around this one.
  for (json& drive : drives) drive["media"] = "solidState";
  LoadArrayController(drives, json::array({ArrayOf({0, 1}, json::array({{{"raid", "1"}}}))}));
  const DevicePtr array = ReadFirstArray(DiscoverLogicalTree());
  ASSERT_NE(nullptr, array.Get());
  EXPECT_EQ("ATTR_VALUE_INTERFACE_SAS_SSD", Text(array, "ATTR_NAME_INTERFACE"));
}

// Each case gives the array one logical drive in a certain state, or fails a member, and expects
// one array status. Expansion, running or queued, leaves the status OK and shows only in the
// transforming attribute.
TEST(ReadArrayInfo, StatusFollowsTheStatesOfItsDrives) {
  // With RAID 5 over three drives, 2 x perDrive of data fills exactly perDrive blocks on each
  // member.
  const uint64_t perDrive = 10485760;
  const struct {
    const char* what;
    json logical;
    // The same failed drive gives different results by level: RAID 5 survives the loss and the
    // array reports a failed physical drive, while RAID 0 loses its data and the array is failed.
    int failDrive;  // -1: none
    const char* status;
    bool transforming;
  } cases[] = {
      {"healthy", json{{"raid", "5"}}, -1, "ATTR_VALUE_STATUS_OK", false},
      {"degraded", json{{"raid", "5"}}, 1, "ATTR_VALUE_STATUS_HAS_FAILED_PHYSICAL_DRIVE", false},
      {"failed", json{{"raid", "0"}}, 1, "ATTR_VALUE_STATUS_FAILED", false},
      {"erasing", json{{"raid", "5"}, {"blocks", 2 * perDrive}, {"erasing", json::object()}}, -1,
       "ATTR_VALUE_STATUS_HAS_ERASING_DRIVE", false},
      {"initialising", json{{"raid", "5"}, {"parityInitialization", json::object()}}, -1,
       "ATTR_VALUE_STATUS_HAS_INITIALIZING_LOGICAL_DRIVE", false},
      {"expanding", json{{"raid", "5"}, {"blocks", 2 * perDrive}, {"expanding", json::object()}}, -1,
       "ATTR_VALUE_STATUS_OK", true},
      {"queued for expansion", json{{"raid", "5"}, {"expanding", {{"queued", true}}}}, -1,
       "ATTR_VALUE_STATUS_OK", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LoadArrayController(Drives(3), json::array({ArrayOf({0, 1, 2}, json::array({c.logical}))}));
    if (c.failDrive >= 0) {
      // The drive fails before discovery, so the tree is built from the degraded state and needs
      // no refresh.
      ASSERT_TRUE(Control::FailDrive(0, uint16_t(c.failDrive)));
    }
    LogicalTree tree = DiscoverLogicalTree();
    const DevicePtr array = ReadFirstArray(tree);
    ASSERT_NE(nullptr, array.Get());
    EXPECT_EQ(c.status, Text(array, "ATTR_NAME_STATUS"));
    // HasAttributeValue is false both when the attribute is absent and when it holds another
    // value, so this check does not tell those two apart.
    EXPECT_EQ(c.transforming, array->HasAttributeValue("ATTR_NAME_IS_ARRAY_TRANSFORMING",
                                                       "ATTR_VALUE_IS_ARRAY_TRANSFORMING_TRUE"));
  }
}

TEST(ReadArrayInfo, TransformationEndsWithTheClock) {
  LoadArrayController(
      Drives(3),
      json::array({ArrayOf(
          {0, 1, 2},
          json::array({{{"raid", "5"}, {"blocks", 2 * 10485760}, {"expanding", json::object()}}}))}));
  LogicalTree tree = DiscoverLogicalTree();
  // The first read must publish the attribute; otherwise its absence after the clock has moved
  // would prove nothing.
  EXPECT_TRUE(ReadFirstArray(tree)->HasAttribute("ATTR_NAME_IS_ARRAY_TRANSFORMING"));
  Control::AdvanceClock(11000);
  // The same device is read again without a new discovery, so the read itself has to remove the
  // attribute it published earlier.
  EXPECT_FALSE(ReadFirstArray(tree)->HasAttribute("ATTR_NAME_IS_ARRAY_TRANSFORMING"));
}

TEST(ReadArrayInfo, SpareSmallerThanTheUsedSpace) {
  json drives = Drives(3);
  // Drive 2 is the spare, listed in the last argument of ArrayOf. Its 2000000 blocks cannot take
  // over a mirror member that uses 4177920.
  drives[2]["blocks"] = 2000000;
  LoadArrayController(
      drives, json::array({ArrayOf({0, 1}, json::array({{{"raid", "1"}, {"blocks", 4177920}}}), {2})}));
  const DevicePtr array = ReadFirstArray(DiscoverLogicalTree());
  ASSERT_NE(nullptr, array.Get());
  EXPECT_EQ("ATTR_VALUE_STATUS_SPARE_DRIVE_SIZE_TOO_SMALL", Text(array, "ATTR_NAME_STATUS"));
}

TEST(ReadArrayInfo, AccelerationModeOnlyWhereTheControllerBypasses) {
  // Two mirrors that differ only in ioBypass, so a difference in the published mode can come from
  // nothing else.
  LoadArrayController(Drives(4),
                      json::array({ArrayOf({0, 1}, json::array({{{"raid", "1"}, {"ioBypass", true}}})),
                                   ArrayOf({2, 3}, json::array({{{"raid", "1"}}}))}));
  LogicalTree tree = DiscoverLogicalTree(true);
  ASSERT_EQ(2u, tree.arrays.size());
  // ReadFirstArray would read only one of the two arrays, so both are read here.
  for (const DevicePtr& array : tree.arrays) {
    ASSERT_THAT(Perform<Operations::ReadArrayInfo>(array), Succeeded());
  }
  // The arrays are found by the mode they published, not by their place in the tree, so the test
  // does not depend on discovery order.
  const DevicePtr accelerated = ChildWith(tree.controller, "ATTR_NAME_ACCELERATION_MODE",
                                          "ATTR_VALUE_ACCELERATION_MODE_ACCELERATED_IO_PATH");
  const DevicePtr independent =
      ChildWith(tree.controller, "ATTR_NAME_ACCELERATION_MODE", "ATTR_VALUE_ACCELERATION_MODE_INDEPENDENT");
  ASSERT_NE(nullptr, accelerated.Get());
  ASSERT_NE(nullptr, independent.Get());
  EXPECT_NE(accelerated.Get(), independent.Get());

  // The controller no longer offers the bypass: the mode goes, the interface stays.
  tree.controller->RemovePrivateAttribute("ATTR_NAME_IO_BYPASS_SUPPORTED");
  // Reading the accelerated array again must take back the mode that the earlier read published,
  // even though its logical drive still has the bypass set.
  ASSERT_THAT(Perform<Operations::ReadArrayInfo>(accelerated), Succeeded());
  EXPECT_FALSE(accelerated->HasAttribute("ATTR_NAME_ACCELERATION_MODE"));
  EXPECT_EQ("ATTR_VALUE_INTERFACE_SAS", Text(accelerated, "ATTR_NAME_INTERFACE"));
}

TEST(ReadArrayInfo, FailedCommandIsTheResultAndPublishesNothing) {
  LoadArrayController(Drives(2), json::array({ArrayOf({0, 1}, json::array({{{"raid", "1"}}}))}));
  LogicalTree tree = DiscoverLogicalTree();
  ASSERT_FALSE(tree.arrays.empty());
  // The fault is set after discovery; set earlier, the single failure could be used up by one of
  // discovery's own commands.
  Control::Fault fault;
  fault.sense = Control::SenseData(0x04, 0x44);
  ASSERT_TRUE(Control::FailNextCommands(dynamic_cast<ConcreteBMICDevice*>(tree.controller.Get())->GetHandle(),
                                        1, fault));
  // Performed directly because ReadFirstArray expects success and would report the intended
  // failure as an error.
  Core::OperationReturn result = Perform<Operations::ReadArrayInfo>(tree.arrays[0]);
  EXPECT_THAT(result, Failed());
  // The sense key given to the fault, 0x04, comes back as decimal text, which shows that the
  // device's own error reached the result.
  EXPECT_EQ("4", result.GetValueString("ATTR_NAME_SCSI_SENSE_KEY"));
  // Neither the space nor the status may appear after a failed command, so a reader of the tree is
  // not shown half a result.
  EXPECT_FALSE(tree.arrays[0]->HasAttribute("ATTR_NAME_FREE_BLOCKS"));
  EXPECT_FALSE(tree.arrays[0]->HasAttribute("ATTR_NAME_STATUS"));
}

// The reads catalogued and enabled at start-up run when a controller is
// enumerated, the array's after its logical drives were found.
TEST(StartupTree, ArraysAndLogicalDrivesCarryTheirInformation) {
  LoadArrayController(Drives(3),
                      json::array({ArrayOf({0, 1, 2}, json::array({{{"raid", "5"}, {"blocks", 261120}}}))}));
  // The operations are enabled before the tree is first asked for here, so that the reads can run
  // as part of the enumeration.
  EnableStartupOperations(false);
  const DevicePtr root = GetDeviceTreeRoot();
  ASSERT_NE(nullptr, root.Get());
  const std::vector<DevicePtr> controllers = ChildrenOfType(root, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER");
  ASSERT_EQ(1u, controllers.size());
  // Start-up stops at the controllers; opening one enumerates below it.
  Interface::StorageMod::DefaultReenumeratePredicate below(controllers[0]);
  ReenumerateDevice(controllers[0], false, below);
  const std::vector<DevicePtr> arrays = ChildrenOfType(controllers[0], "ATTR_VALUE_TYPE_ARRAY");
  ASSERT_EQ(1u, arrays.size());
  // No read is performed by this test itself, so the value must come from the enumeration: 261120
  // blocks of RAID 5 data over 2 data drives give 130560 per drive.
  EXPECT_EQ("130560", Text(arrays[0], "ATTR_NAME_NEXT_DATA_OFFSET"));
  EXPECT_EQ("ATTR_VALUE_STATUS_OK", Text(arrays[0], "ATTR_NAME_STATUS"));
  const std::vector<DevicePtr> drives = ChildrenOfType(arrays[0], "ATTR_VALUE_TYPE_LOGICAL_DRIVE");
  ASSERT_EQ(1u, drives.size());
  EXPECT_EQ("ATTR_VALUE_RAID_5", Text(drives[0], "ATTR_NAME_RAID"));
  EXPECT_EQ("ATTR_VALUE_STATUS_OK", Text(drives[0], "ATTR_NAME_STATUS"));
  EXPECT_TRUE(drives[0]->HasOperation("OPERATION_READ_EXPAND_REBUILD_INFO"));
  EXPECT_TRUE(arrays[0]->HasOperation("OPERATION_READ_ARRAY_INFO"));
}

// Checks the calculation on plain numbers, without a simulator or tree, including sizes that a
// loaded estate would not easily give.
TEST(ComputeArraySpace, GapsAlignmentAndFullDrives) {
  ArraySpaceInput input;
  input.dataDrives = 3;
  input.usableBlocksPerDrive = 10000;
  input.alignmentBlocks = 2048;
  // The extents are added in reverse order on purpose of the check: the end must come from the
  // furthest extent, 4096 + 1000 = 5096, not from the last one added.
  input.extents.PushBack(ArraySpaceInput::Extent{4096, 1000});
  input.extents.PushBack(ArraySpaceInput::Extent{0, 2048});
  ArraySpace space = ComputeArraySpace(input);
  EXPECT_EQ(5096u, space.nextDataOffset);
  EXPECT_EQ((10000u - 5096u) * 3, space.freeBlocks);
  // The next multiple of 2048 after 5096 is 6144, so 1048 blocks on each of 3 drives are needed,
  // 3144 in all.
  EXPECT_EQ((6144u - 5096u) * 3, space.blocksForAlignment);
  EXPECT_FALSE(space.nextOffsetAligned);
  // The first extent ends at 2048 and the next starts at 4096, which leaves a gap of 2048 blocks.
  EXPECT_TRUE(space.spaceBetweenDrives);
  // Only the starts count here: 0 and 4096 are both multiples of 2048, and the uneven end at 5096
  // does not make a logical drive unaligned.
  EXPECT_FALSE(space.unalignedLogicalDrives);

  input.usableBlocksPerDrive = 5000;  // smaller than the space in use
  // 5000 - 5096 in unsigned arithmetic would wrap round to a huge number; the result has to stop
  // at 0.
  EXPECT_EQ(0u, ComputeArraySpace(input).freeBlocks);

  // With no extents the next offset is 0, which counts as aligned even though no alignment is set
  // here, and all 100 blocks of both drives are free.
  ArraySpaceInput empty;
  empty.dataDrives = 2;
  empty.usableBlocksPerDrive = 100;
  space = ComputeArraySpace(empty);
  EXPECT_EQ(0u, space.nextDataOffset);
  EXPECT_EQ(200u, space.freeBlocks);
  EXPECT_TRUE(space.nextOffsetAligned);
  EXPECT_FALSE(space.spaceBetweenDrives);
}

}  // namespace
