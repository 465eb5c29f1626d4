// Rewrites of an array's layout on the simulated controller keep every
// logical drive's exact size: logical drives whose size is not a whole
// number of cylinders (as another tool may leave them) come out of each
// rewrite with every block, and one whose geometry is unknown refuses the
// plan before anything is sent.

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "commands/ControllerStructures.h"
#include "common/Any.h"
#include "operations/drive/DeleteLogicalDrive.h"
#include "operations/drive/MoveLogicalDrive.h"
#include "selksim/Control.h"
#include "tests/operations/drive/support/DriveBench.h"
#include "tests/support/OperationResults.h"

using namespace DriveTest;
using nlohmann::json;
using ZavoTest::Succeeded;

namespace {

// 245 cylinders of 255 heads and 32 sectors, and 800 blocks.
constexpr uint64_t kOddSize = 2000000;
// RAID 5 over three drives in 512-block strips: 1,000,064 blocks per drive.
constexpr uint64_t kOddPerDrive = 1000064;
constexpr uint64_t kGapAt = 1048576;

// Array 0 on drives 0-2: logical drive 0 at the start and logical drive 1
// right behind it or after a gap, both of the odd size. Array 1 on drives
// 3-5: logical drive 2. Drives 6 and 7 unassigned.
json OddEstate(const std::string& serial, bool gap) {
  const json first = {{"raid", "5"}, {"blocks", kOddSize}};
  json second = {{"raid", "5"}, {"blocks", kOddSize}};
  if (gap) second["dataOffset"] = kGapAt;
  const json other = {{"raid", "5"}, {"blocks", kOddSize}};
  return Estate(serial, json::array({DiscoveryTest::ArrayOf({0, 1, 2}, json::array({first, second})),
                                     DiscoveryTest::ArrayOf({3, 4, 5}, json::array({other}))}));
}

std::string RewriteId(const std::string& serial, const std::string& device) { return "AC:" + serial + "," + device; }

uint64_t Blocks(const DevicePtr& device, const char* name) {
  return device.Get() != nullptr ? std::stoull(device->GetValueString(name).CStr()) : 0;
}

Core::OperationReturn PerformOffered(const DevicePtr& device, const char* key, const Arguments& arguments) {
  const Common::shared_ptr<Core::DeviceOperation> operation = Offered(device, key);
  if (operation.Get() == nullptr) {
    ADD_FAILURE() << key << " is not offered";
    return Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
  }
  return PerformWith(device, operation, arguments);
}

// The move is offered where the controller says it can move logical drives,
// which no read publishes yet: set as the read would.
Core::OperationReturn MoveFirstToSecondArray(const std::string& serial) {
  const DevicePtr controller = Find("AC:" + serial);
  controller->SetPrivateAttribute(Core::PrivateAttribute(
      "ATTR_NAME_MOVE_LUN_SUPPORTED", Common::Any(Common::string("ATTR_VALUE_MOVE_LUN_SUPPORTED_TRUE"))));
  const DevicePtr target = Find(RewriteId(serial, "A:1"));
  return PerformWith(Find(RewriteId(serial, "LD:0")),
                     Common::shared_ptr<Core::DeviceOperation>(new Operations::WriteMoveLogicalDrive()),
                     {{"ATTR_NAME_MOVE_TYPE", "ATTR_VALUE_MOVE_TYPE_EXISTING_ARRAY"},
                      {"ATTR_NAME_UNIQUE_ID", target->GetValueString("ATTR_NAME_UNIQUE_ID").CStr()}});
}

TEST(LayoutRewrite, EveryRewriteKeepsTheExactSizeOfEachLogicalDrive) {
  const struct {
    const char* what;
    bool gap;
    std::function<Core::OperationReturn(const std::string&)> rewrite;
  } cases[] = {
      {"removing the gap moves logical drive 1 down", true,
       [](const std::string& serial) {
         return PerformOffered(Find(RewriteId(serial, "A:0")), "OPERATION_WRITE_REMOVE_ARRAY_GAPS", {});
       }},
      {"expanding onto drive 6 restripes both", false,
       [](const std::string& serial) {
         return PerformOffered(Find(RewriteId(serial, "A:0")), "OPERATION_WRITE_EXPAND_ARRAY",
                               {{"ATTR_NAME_EXPAND_TYPE", "ATTR_VALUE_EXPAND_TYPE_ORIGINAL"},
                                {"ATTR_NAME_UNIQUE_ID", RewriteId(serial, "PD:6")}});
       }},
      {"migrating logical drive 1 to 256-block strips", false,
       [](const std::string& serial) {
         return PerformOffered(Find(RewriteId(serial, "LD:1")), "OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE",
                               {{"ATTR_NAME_RAID", "ATTR_VALUE_RAID_5"}, {"ATTR_NAME_STRIPE_SIZE", "256"}});
       }},
      {"extending logical drive 0 by less than a cylinder", false,
       [](const std::string& serial) {
         return PerformOffered(Find(RewriteId(serial, "LD:0")), "OPERATION_WRITE_EXTEND_LOGICAL_DRIVE",
                               {{"ATTR_NAME_USEABLE_BLOCKS", std::to_string(kOddSize + 1000)}});
       }},
      {"deleting logical drive 0 moves logical drive 1 down", false,
       [](const std::string& serial) {
         return PerformWith(Find(RewriteId(serial, "LD:0")), Common::shared_ptr<Core::DeviceOperation>(
                                                          new Operations::WriteDeleteLogicalDrive()));
       }},
      {"moving logical drive 0 appends it to array 1 and closes the hole it leaves", false,
       [](const std::string& serial) { return MoveFirstToSecondArray(serial); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string serial = "REWRITE-" + std::to_string(&c - cases);
    LoadAndDiscover(OddEstate(serial, c.gap));
    ASSERT_EQ(kOddPerDrive, Blocks(Find(RewriteId(serial, "LD:0")), "ATTR_NAME_BLOCKS_PER_DRIVE"));
    // Right behind one another, whatever the strip: contiguous.
    ASSERT_EQ(c.gap ? "ATTR_VALUE_STATUS_LOGICAL_DRIVES_NOT_CONTIGUOUS" : "ATTR_VALUE_STATUS_OK",
              std::string(Find(RewriteId(serial, "A:0"))->GetValueString("ATTR_NAME_STATUS").CStr()));
    const Core::OperationReturn result = c.rewrite(serial);
    ASSERT_THAT(result, Succeeded()) << Describe(result);
    SelkSim::Control::AdvanceClock(3600 * 1000);  // every transformation done
    Reenumerate();
    for (const char* drive : {"LD:0", "LD:1", "LD:2"}) {
      const DevicePtr logical = Find(RewriteId(serial, drive));
      if (logical.Get() == nullptr) continue;  // the deleted one
      EXPECT_EQ(kOddSize, Blocks(logical, "ATTR_NAME_USEABLE_BLOCKS")) << drive;
    }
  }
}

// The first sectors-per-track byte of a configuration block, as hex digits
// in the simulator's state form.
size_t SectorsHexAt() {
  return 2 * (offsetof(_LOGICAL_DRIVE_CONFIG, logicalDriveParamTable) +
              offsetof(_DRIVE_PARAM_TABLE, bSectorsPerTrack));
}

TEST(LayoutRewrite, ALogicalDriveWithoutAGeometryRefusesThePlanBeforeAnythingIsSent) {
  const std::string serial = "REWRITE-NOGEOMETRY";
  // Logical drive 1 as another tool left it: its size exact, its sectors per
  // track 0. Written into the estate's state form, then loaded as it is.
  std::string error;
  ASSERT_TRUE(SelkSim::Control::LoadScenarioText(OddEstate(serial, true).dump(), &error)) << error;
  json state = json::parse(SelkSim::Control::ModelJson());
  bool patched = false;
  for (json& logical : state["controllers"][0]["logicalDrives"]) {
    if (logical["number"] != 1) continue;
    std::string block = logical["configBlock"];
    block.replace(SectorsHexAt(), 2, "00");
    logical["configBlock"] = block;
    patched = true;
  }
  ASSERT_TRUE(patched);
  LoadAndDiscover(state);
  ASSERT_NE(nullptr, Find(RewriteId(serial, "LD:1")).Get());
  ASSERT_EQ("0", std::string(Find(RewriteId(serial, "LD:1"))->GetValueString("ATTR_NAME_SECTORS").CStr()));
  ASSERT_EQ(kOddSize, Blocks(Find(RewriteId(serial, "LD:1")), "ATTR_NAME_USEABLE_BLOCKS"));

  const Core::OperationReturn result =
      PerformOffered(Find(RewriteId(serial, "A:0")), "OPERATION_WRITE_REMOVE_ARRAY_GAPS", {});
  EXPECT_EQ("ATTR_VALUE_OPERATION_FAILURE_REASON_LOGICAL_DRIVE_GEOMETRY_UNKNOWN",
            ResultText(result, "ATTR_NAME_OPERATION_FAILURE_REASON"))
      << Describe(result);
  Reenumerate();
  const DevicePtr untouched = Find(RewriteId(serial, "LD:1"));
  EXPECT_EQ(kGapAt, Blocks(untouched, "ATTR_NAME_DATA_OFFSET"));
  EXPECT_EQ(kOddSize, Blocks(untouched, "ATTR_NAME_USEABLE_BLOCKS"));
  EXPECT_EQ("ATTR_VALUE_STATUS_OK", std::string(untouched->GetValueString("ATTR_NAME_STATUS").CStr()));
}

}  // namespace
