// Logical drives at offsets and of sizes past 2^32 blocks on a simulated
// controller that supports them: made, extended, migrated and moved down by
// a delete, each read back exactly; and the size limits the extend tree
// states with and without that support.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "operations/drive/DeleteLogicalDrive.h"
#include "operations/drive/ExtendLogicalDrive.h"
#include "selksim/Control.h"
#include "tests/operations/drive/support/DriveBench.h"
#include "tests/support/OperationResults.h"

using namespace DriveTest;
using nlohmann::json;
using ZavoTest::Succeeded;

namespace {

// 4,294,967,296, the first value that does not fit in 32 bits. The ull suffix makes the shift 64
// bits wide; shifting a 32-bit int that far would be undefined.
constexpr uint64_t k2To32 = 1ull << 32;

// One controller of the model with drives of `blocks` blocks each and one
// RAID 5 array on drives 0-2 holding logical drive 0.
json LargeEstate(const std::string& serial, const char* model, uint64_t blocks, uint64_t firstSize) {
  json estate = Estate(
      serial,
      json::array({DiscoveryTest::ArrayOf({0, 1, 2}, json::array({{{"raid", "5"}, {"blocks", firstSize}}}))}),
      4, model);
  // Taken by reference so that the estate itself changes; a copy would leave the drives at their
  // former size. It has to happen before the estate is loaded.
  for (json& drive : estate["controllers"][0]["physicalDrives"]) drive["blocks"] = blocks;
  return estate;
}

std::string Id(const std::string& serial, const std::string& device) { return "AC:" + serial + "," + device; }

// Gives 0 when the device or the attribute is missing, so a lost drive fails the comparison with a
// nonzero size instead of ending in an exception. The value is parsed with stoull because unsigned
// long may have only 32 bits.
uint64_t Blocks(const std::string& serial, const std::string& device, const char* name) {
  const DevicePtr found = Find(Id(serial, device));
  return found.Get() != nullptr && found->HasAttribute(name) ? std::stoull(found->GetValueString(name).CStr())
                                                             : 0;
}

// Takes the operation from those the device offers, so the test also covers its being available.
// The device is looked up by id on each call, which spares callers from holding a pointer across a
// Reenumerate. If the key is not offered, the failure is recorded and a failed result returned,
// which stops the caller at its Succeeded check.
Core::OperationReturn PerformOffered(const std::string& serial, const std::string& device, const char* key,
                                     const Arguments& arguments) {
  const DevicePtr found = Find(Id(serial, device));
  const Common::shared_ptr<Core::DeviceOperation> operation = Offered(found, key);
  if (operation.Get() == nullptr) {
    ADD_FAILURE() << key << " is not offered on " << device;
    return Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
  }
  return PerformWith(found, operation, arguments);
}

// Moves the simulated clock on by a day and then discovers again. The order matters: a read made
// first would still show the layout in the middle of its transformation.
void FinishTransformations() {
  SelkSim::Control::AdvanceClock(24 * 3600 * 1000);
  Reenumerate();
}

TEST(LargeLogicalDrive, MadeExtendedMigratedAndMovedPastTwoToThe32Blocks) {
  const std::string serial = "LARGE-01";
  // Logical drive 0 of 2^33 blocks takes 2^32 blocks of each drive, so the
  // next one starts at block 2^32.
  LoadAndDiscover(LargeEstate(serial, "PENRITH", 10000000000ull, 2 * k2To32));
  // Preconditions for the rest: RAID 5 on three drives holds two drives' worth of data, so 2^33
  // blocks take 2^32 of each. Were this not so, logical drive 1 would not start past the 32-bit
  // range.
  ASSERT_EQ(2 * k2To32, Blocks(serial, "LD:0", "ATTR_NAME_USEABLE_BLOCKS"));
  ASSERT_EQ(k2To32, Blocks(serial, "LD:0", "ATTR_NAME_BLOCKS_PER_DRIVE"));

  // 4,295,967,296 blocks; cut to 32 bits it would come back as 1,000,000. It is not a whole number
  // of stripes either: two data strips of 256 make 512 blocks, and 64 are left over, yet the exact
  // size is expected back.
  const uint64_t size = k2To32 + 1000000;
  Core::OperationReturn result = PerformOffered(serial, "A:0", "OPERATION_WRITE_CREATE_LOGICAL_DRIVE",
                                                {{"ATTR_NAME_RAID", "ATTR_VALUE_RAID_5"},
                                                 {"ATTR_NAME_STRIPE_SIZE", "256"},
                                                 {"ATTR_NAME_SECTORS", "32"},
                                                 {"ATTR_NAME_USEABLE_BLOCKS", std::to_string(size)}});
  ASSERT_THAT(result, Succeeded()) << Describe(result);
  Reenumerate();
  // An offset held in 32 bits would read 0 here, the start of logical drive 0.
  EXPECT_EQ(k2To32, Blocks(serial, "LD:1", "ATTR_NAME_DATA_OFFSET"));
  EXPECT_EQ(size, Blocks(serial, "LD:1", "ATTR_NAME_USEABLE_BLOCKS"));

  const uint64_t extended = size + 3000000;
  result = PerformOffered(serial, "LD:1", "OPERATION_WRITE_EXTEND_LOGICAL_DRIVE",
                          {{"ATTR_NAME_USEABLE_BLOCKS", std::to_string(extended)}});
  ASSERT_THAT(result, Succeeded()) << Describe(result);
  FinishTransformations();
  EXPECT_EQ(extended, Blocks(serial, "LD:1", "ATTR_NAME_USEABLE_BLOCKS"));
  // Growing adds space behind the logical drive, so its start must not move.
  EXPECT_EQ(k2To32, Blocks(serial, "LD:1", "ATTR_NAME_DATA_OFFSET"));

  // Same RAID level, with the strip going from 256 to 512: the data is laid out anew while size
  // and offset have to stay as they were.
  result = PerformOffered(serial, "LD:1", "OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE",
                          {{"ATTR_NAME_RAID", "ATTR_VALUE_RAID_5"}, {"ATTR_NAME_STRIPE_SIZE", "512"}});
  ASSERT_THAT(result, Succeeded()) << Describe(result);
  FinishTransformations();
  EXPECT_EQ("512", std::string(Find(Id(serial, "LD:1"))->GetValueString("ATTR_NAME_STRIPE_SIZE").CStr()));
  EXPECT_EQ(extended, Blocks(serial, "LD:1", "ATTR_NAME_USEABLE_BLOCKS"));
  EXPECT_EQ(k2To32, Blocks(serial, "LD:1", "ATTR_NAME_DATA_OFFSET"));

  // Deleting logical drive 0 moves logical drive 1 down from block 2^32.
  result = PerformWith(Find(Id(serial, "LD:0")),
                       Common::shared_ptr<Core::DeviceOperation>(new Operations::WriteDeleteLogicalDrive()));
  ASSERT_THAT(result, Succeeded()) << Describe(result);
  FinishTransformations();
  // The drive keeps its number 1 although it now starts the array.
  EXPECT_EQ(0u, Blocks(serial, "LD:1", "ATTR_NAME_DATA_OFFSET"));
  EXPECT_EQ(extended, Blocks(serial, "LD:1", "ATTR_NAME_USEABLE_BLOCKS"));
  EXPECT_EQ("ATTR_VALUE_STATUS_OK",
            std::string(Find(Id(serial, "LD:1"))->GetValueString("ATTR_NAME_STATUS").CStr()));
}

// The extend tree's largest size, and why it is that size: the free space,
// or the 4,294,967,295 blocks of a controller without large logical drives.
TEST(LargeLogicalDrive, TheExtendTreeSaysWhatBoundsItsLargestSize) {
  const struct {
    const char* model;
    uint64_t blocks;  // of each drive
    const char* reason;
  } cases[] = {
      {"GARVIN", 4000000000ull, "ATTR_VALUE_MAXIMUM_VALUE_REASON_CONTROLLER_LIMIT"},
      {"GARVIN", 1000000000ull, "ATTR_VALUE_MAXIMUM_VALUE_REASON_FREE_SPACE"},
      {"PENRITH", 4000000000ull, "ATTR_VALUE_MAXIMUM_VALUE_REASON_FREE_SPACE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.blocks));
    // The row's index makes the serial, so each case loads a controller of its own.
    const std::string serial = "LARGE-EXT-" + std::to_string(&c - cases);
    LoadAndDiscover(LargeEstate(serial, c.model, c.blocks, 2000000));
    const DevicePtr drive = Find(Id(serial, "LD:0"));
    ASSERT_NE(nullptr, drive.Get());
    Common::shared_ptr<Core::DeviceOperation> extend(new Operations::WriteExtendLogicalDrive());
    const Common::shared_ptr<Core::Capability> tree = extend->GetCapabilities(drive);
    // The first child is dereferenced next, so an empty tree must stop the test here.
    ASSERT_NE(tree->CapabilitiesBegin(), tree->CapabilitiesEnd());
    const Common::shared_ptr<Core::Capability> size = *tree->CapabilitiesBegin();
    EXPECT_EQ(c.reason, std::string(size->GetValueString("ATTR_NAME_MAXIMUM_VALUE_REASON").CStr()));
    const uint64_t largest =
        std::stoull(size->GetValueString(Core::Capability::ATTR_NAME_MAXIMUM_VALUE).CStr());
    if (std::string(c.reason).ends_with("CONTROLLER_LIMIT")) {
      // 2^32 - 1. Two data drives of 4,000,000,000 blocks would hold nearly 8,000,000,000, so the
      // controller's limit is reached before the space runs out.
      EXPECT_EQ(4294967295u, largest);
    } else {
      // Two data drives, each with 0x8000 blocks fewer than its full size, bound the result, and
      // it may fall short by less than 4096 blocks. For drives of 1,000,000,000 blocks that means
      // above 1,999,930,368 and at most 1,999,934,464.
      EXPECT_GT(largest, 2 * (c.blocks - 0x8000) - 4096);
      EXPECT_LE(largest, 2 * (c.blocks - 0x8000));
    }
  }
}

}  // namespace
