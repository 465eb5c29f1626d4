// Logical-drive deletion and block signatures against a controller that keeps
// its blocks in memory.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "schema/BusRescanSwitch.h"
#include "schema/LogicalDrive.h"
#include "schema/LogicalDriveDeletion.h"
#include "tests/schema/support/SchemaTree.h"
#include "tests/support/OperationResults.h"

using ZavoTest::Failed;
using ZavoTest::Succeeded;

namespace {

using namespace SchemaTest;

// Runs logical-drive deletion on a small device tree and checks which commands reach the
// controller, in which order, and what is left in its blocks. The fixture's helpers build arrays,
// drives and caching pairs as text attributes, while the fake controller logs commands by opcode:
// 0x20 for block reads, 0x30 for block writes, 0x51 for configuration writes and 0xC0 for
// dissolving a pair. A recorder collects the library calls made with a drive's handle. Handles are
// derived from drive numbers, so a recorded call can be matched to its drive. Tests must build the
// tree first and clear the log between two deletions they want to tell apart.
void* HandleOf(uint16_t number) { return reinterpret_cast<void*>(uintptr_t{0x1000} + number); }

// The recorder and the memory are declared before the devices, so they are destroyed after them;
// the controller writes into that memory.
class Deletion : public ::testing::Test {
 protected:
  void SetUp() override {
    // The rescan switch belongs to the program, not to a device, and one test turns it off. It is
    // set both before and after each test so that no order of tests matters.
    Schema::SetBusRescanEnabled(true);
    controller = Attach(root, new FakeArrayController(memory, "K"));
  }
  void TearDown() override { Schema::SetBusRescanEnabled(true); }

  // A logical drive with its configuration on the controller (3 drives
  // assigned) and the attributes deletion reads.
  DevicePtr Drive(const DevicePtr& array, uint16_t number, uint64_t offset,
                  const char* status = "ATTR_VALUE_STATUS_OK", uint64_t size = 100000) {
    DevicePtr drive =
        Attach(array, new Schema::LogicalDrive(number, "", "", "", "", HandleOf(number), false, ""));
    SetText(drive, "ATTR_NAME_STATUS", status);
    SetText(drive, "ATTR_NAME_DATA_OFFSET", std::to_string(offset).c_str());
    SetText(drive, "ATTR_NAME_USEABLE_BLOCKS", std::to_string(size).c_str());
    // A nonzero count marks the drive as present; deletion is later recognised by this field
    // having become zero.
    memory.configs[number].wAssignedDrives = 3;
    return drive;
  }

  // A pair is described from both sides: the primary names its cache LUN, and the cache LUN names
  // its primary. Tests that leave out one side or point it elsewhere create the unmatched cases.
  void PrimaryOf(const DevicePtr& primary, uint16_t cacheLun) {
    SetText(primary, "ATTR_NAME_CACHING_ASSOCIATION", "ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN");
    SetText(primary, "ATTR_NAME_CACHE_LUN", std::to_string(cacheLun).c_str());
  }

  void CacheFor(const DevicePtr& cache, uint16_t primary) {
    SetText(cache, "ATTR_NAME_CACHING_ASSOCIATION", "ATTR_VALUE_CACHING_ASSOCIATION_CACHE_LUN");
    SetText(cache, "ATTR_NAME_PRIMARY_LUN", std::to_string(primary).c_str());
  }

  DevicePtr CachingArray(uint16_t number, size_t drive) {
    DevicePtr array = Attach(controller, NewArray(number, {drive}));
    SetText(array, "ATTR_NAME_ARRAY_TYPE", "ATTR_VALUE_ARRAY_TYPE_CACHE");
    return array;
  }

  // The drive numbers whose configurations were written, in order.
  std::vector<uint16_t> Deleted() const {
    // Lists attempts, not successes: a configuration write that the controller refuses is still in
    // the log. IsDeleted reads the stored configuration instead.
    std::vector<uint16_t> numbers;
    for (const CommandRecord& record : memory.Of(0x51)) numbers.push_back(record.address);
    return numbers;
  }

  bool IsDeleted(uint16_t number) { return memory.configs[number].wAssignedDrives == 0; }

  SetInfoRecorder library;
  ControllerMemory memory;
  DevicePtr root = MakeRoot();
  DevicePtr controller;
};

TEST_F(Deletion, OneLogicalDriveIsDefacedReleasedAndDeleted) {
  DevicePtr array = Attach(controller, NewArray(0, {1, 2}));
  DevicePtr drive = Drive(array, 4, 0, "ATTR_VALUE_STATUS_OK", 5000);
  const uint8_t boot[2] = {0x55, 0xAA};
  memory.Put(4, 0, 510, boot, 2);
  uint8_t header[512] = {};
  std::memcpy(header, "EFI PART", 8);
  const uint64_t alternate = 1000;
  // Bytes 32 to 39 of a GPT header hold the block number of the other header. memcpy stores it in
  // the byte order of the machine, which matches the format on a little-endian one.
  std::memcpy(header + 32, &alternate, 8);
  memory.Put(4, 1, 0, header, sizeof(header));
  memory.Put(4, 1000, 0, "EFI PART", 8);
  // A decoy in the last block, 5000 - 1 = 4999. It may be wiped only when there is no primary
  // header to name the alternate block.
  memory.Put(4, 4999, 0, "EFI PART", 8);
  memory.Put(4, 2, 0, "HBlk", 4);

  const Core::OperationReturn result = DeleteLogicalDrives(drive, true, false);
  EXPECT_THAT(result, Succeeded());
  EXPECT_EQ(0xDE, memory.At(4, 0)[510]);
  EXPECT_EQ(0xAD, memory.At(4, 0)[511]);
  // Nine bytes are compared, so the zero after the new text is checked as well.
  EXPECT_EQ(0, std::memcmp(memory.At(4, 1).data(), "DEADDEAD\0", 9));
  EXPECT_EQ(0, std::memcmp(memory.At(4, 1000).data(), "DEADDEAD\0", 9));
  // The primary header pointed elsewhere, so the last block is not touched.
  EXPECT_EQ(0, std::memcmp(memory.At(4, 4999).data(), "EFI PART", 8));
  EXPECT_EQ(0, std::memcmp(memory.At(4, 2).data(), "DBlk\0", 5));
  EXPECT_TRUE(memory.Of(0xC0).empty());
  ASSERT_EQ(1u, library.calls.size());
  EXPECT_EQ(HandleOf(4), library.calls[0].handle);
  EXPECT_EQ(0x6002u, library.calls[0].infoClass);
  EXPECT_EQ(2u, library.calls[0].length);
  EXPECT_TRUE(IsDeleted(4));
  EXPECT_EQ(1, memory.rescans);
  for (const CommandRecord& read : memory.Of(0x20)) {
    EXPECT_EQ(1u, read.extra);
    EXPECT_EQ(4, read.address);
  }
}

// The boot bytes are present but in the wrong order, so block 0 must stay as it is. The only write
// goes to the last block, whose header is found without a primary one.
TEST_F(Deletion, BlocksAreWrittenOnlyWhenTheirSignatureIsThere) {
  DevicePtr array = Attach(controller, NewArray(0, {1}));
  DevicePtr drive = Drive(array, 1, 0, "ATTR_VALUE_STATUS_OK", 5000);
  const uint8_t reversed[2] = {0xAA, 0x55};
  memory.Put(1, 0, 510, reversed, 2);
  memory.Put(1, 4999, 0, "EFI PART", 8);  // no primary header: the last block is looked at
  EXPECT_THAT(DeleteLogicalDrives(drive, true, false), Succeeded());
  EXPECT_EQ(0xAA, memory.At(1, 0)[510]);
  EXPECT_EQ(0, std::memcmp(memory.At(1, 4999).data(), "DEADDEAD\0", 9));
  const std::vector<CommandRecord> writes = memory.Of(0x30);
  ASSERT_EQ(1u, writes.size());
  EXPECT_EQ(4999u, writes[0].block);
}

// Checks the reads, since a wrong address would already show there. On 5000 blocks the last valid
// number is 4999, so an alternate of 5000 is skipped. Cut to 32 bits, 2^32 + 7 would become block
// 7 and seem valid. On a drive of 2^33 blocks the last number does not fit into a command, and
// with size 0 not even block 1 is read.
TEST_F(Deletion, GptBlocksOutsideTheDriveAreNeverAddressed) {
  struct Case {
    const char* name;
    uint64_t size;
    uint64_t alternate;  // 0: no primary header
    std::vector<uint32_t> reads;
  };
  const Case cases[] = {
      {"alternate beyond the drive", 5000, 5000, {1}},
      {"alternate beyond 32 bits is not truncated", 5000, (uint64_t{1} << 32) + 7, {1}},
      {"no primary header, last block", 5000, 0, {1, 4999}},
      {"drive larger than 32-bit block numbers", uint64_t{1} << 33, 0, {1}},
      {"no size known", 0, 0, {}},
  };
  for (const Case& entry : cases) {
    SCOPED_TRACE(entry.name);
    ControllerMemory local;
    DevicePtr localRoot = MakeRoot();
    DevicePtr owner = Attach(localRoot, new FakeArrayController(local, "G"));
    DevicePtr array = Attach(owner, NewArray(0, {1}));
    DevicePtr drive = Attach(array, NewLogicalDrive(2));
    SetText(drive, "ATTR_NAME_USEABLE_BLOCKS", std::to_string(entry.size).c_str());
    if (entry.alternate != 0) {
      uint8_t header[512] = {};
      std::memcpy(header, "EFI PART", 8);
      std::memcpy(header + 32, &entry.alternate, 8);
      local.Put(2, 1, 0, header, sizeof(header));
    }
    // Calls the wiping step directly, so the list holds no reads from the boot record or other
    // steps of a deletion.
    WipeGptHeaders(*dynamic_cast<Schema::LogicalDrive*>(drive.Get()));
    std::vector<uint32_t> reads;
    for (const CommandRecord& read : local.Of(0x20)) reads.push_back(read.block);
    EXPECT_EQ(entry.reads, reads);
  }
}

// Only the block access is skipped for a failed drive; its handle is still released and its
// configuration still written.
TEST_F(Deletion, AFailedDriveIsReleasedAndDeletedWithoutBlockAccess) {
  DevicePtr array = Attach(controller, NewArray(0, {1}));
  DevicePtr drive = Drive(array, 2, 0, "ATTR_VALUE_STATUS_FAILED");
  EXPECT_THAT(DeleteLogicalDrives(drive, true, false), Succeeded());
  EXPECT_TRUE(memory.Of(0x20).empty());
  EXPECT_TRUE(memory.Of(0x30).empty());
  EXPECT_EQ(1u, library.calls.size());
  EXPECT_TRUE(IsDeleted(2));
}

TEST_F(Deletion, CachingPairsAreDissolvedFirst) {
  DevicePtr data = Attach(controller, NewArray(0, {1}));
  DevicePtr cacheArray = CachingArray(1, 2);
  DevicePtr primary = Drive(data, 1, 0);
  DevicePtr cache = Drive(cacheArray, 7, 0);
  PrimaryOf(primary, 7);
  CacheFor(cache, 1);

  // The cache LUN on its own: destroyed for its own number, no block access.
  EXPECT_THAT(DeleteLogicalDrives(cache, true, false), Succeeded());
  ASSERT_EQ(1u, memory.Of(0xC0).size());
  // The upper half of the field is 2 for a forced deletion and 3 for a safe one, and the lower
  // half is the cache LUN: 0x20007 here and 0x30007 further down.
  EXPECT_EQ((2u << 16) | 7u, memory.Of(0xC0)[0].block);
  EXPECT_TRUE(memory.Of(0x20).empty());
  EXPECT_TRUE(library.calls.empty());
  EXPECT_EQ(std::vector<uint16_t>{7}, Deleted());

  // The primary LUN on its own, safely: its cache LUN goes first.
  memory.log.clear();
  // The devices and their attributes are still in the tree after the first call, so the primary
  // still names LUN 7 and the pair is dissolved a second time.
  EXPECT_THAT(DeleteLogicalDrives(primary, false, false), Succeeded());
  ASSERT_EQ(1u, memory.Of(0xC0).size());
  EXPECT_EQ((3u << 16) | 7u, memory.Of(0xC0)[0].block);
  EXPECT_EQ((std::vector<uint16_t>{7, 1}), Deleted());
  EXPECT_FALSE(memory.Of(0x20).empty());
}

TEST_F(Deletion, AFailedSafeCacheDestroyStopsTheDeletion) {
  DevicePtr data = Attach(controller, NewArray(0, {1}));
  DevicePtr cacheArray = CachingArray(1, 2);
  DevicePtr primary = Drive(data, 1, 0);
  DevicePtr cache = Drive(cacheArray, 7, 0);
  PrimaryOf(primary, 7);
  CacheFor(cache, 1);
  // Stays in force for both calls below, so the forced one succeeds in spite of the same refused
  // command.
  memory.failing.insert(0xC0);

  const Core::OperationReturn safe = DeleteLogicalDrives(primary, false, false);
  EXPECT_THAT(safe, Failed());
  EXPECT_TRUE(safe.HasAttributeValue("ATTR_NAME_SCSI_SENSE_KEY", "3"));
  EXPECT_TRUE(Deleted().empty());
  EXPECT_FALSE(IsDeleted(1));

  // Forced, the cached data is given up and the deletion goes on.
  EXPECT_THAT(DeleteLogicalDrives(primary, true, false), Succeeded());
  EXPECT_EQ((std::vector<uint16_t>{7, 1}), Deleted());
}

// By their own offsets the data drives would go 3, 2, 1. The offsets of the cache LUNs, 800 for 11
// and 200 for 12, put primary 1 before 2 instead, and the drive without a cache comes last.
TEST_F(Deletion, ADataArrayGoesInTheOrderOfItsCacheLuns) {
  DevicePtr data = Attach(controller, NewArray(0, {1}));
  DevicePtr cacheArray = CachingArray(1, 2);
  DevicePtr plain = Drive(data, 3, 9000);
  DevicePtr first = Drive(data, 1, 100);
  DevicePtr second = Drive(data, 2, 5000);
  PrimaryOf(first, 11);
  PrimaryOf(second, 12);
  DevicePtr cacheOfFirst = Drive(cacheArray, 11, 800);
  DevicePtr cacheOfSecond = Drive(cacheArray, 12, 200);
  CacheFor(cacheOfFirst, 1);
  CacheFor(cacheOfSecond, 2);

  EXPECT_THAT(DeleteLogicalDrives(data, true, false), Succeeded());
  // Cache LUN 11 lies highest, so primary 1 goes first; their cache LUNs are
  // deleted as their pairs are dissolved.
  EXPECT_EQ((std::vector<uint16_t>{11, 12, 1, 2, 3}), Deleted());
}

// Cache LUN 13 at offset 900 lies above LUN 11 at 200 and serves primary 6, which is not in this
// array. The refusal comes before the first command, even though the deletion is forced, so
// nothing is half done.
TEST_F(Deletion, ADataArrayIsRefusedWhenAnotherCacheLunLiesAbove) {
  DevicePtr data = Attach(controller, NewArray(0, {1}));
  DevicePtr cacheArray = CachingArray(1, 2);
  DevicePtr primary = Drive(data, 1, 100);
  PrimaryOf(primary, 11);
  DevicePtr foreign = Drive(cacheArray, 13, 900);
  CacheFor(foreign, 6);
  DevicePtr cache = Drive(cacheArray, 11, 200);
  CacheFor(cache, 1);

  const Core::OperationReturn result = DeleteLogicalDrives(data, true, false);
  EXPECT_TRUE(result.HasAttributeValue("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILURE"));
  EXPECT_TRUE(memory.log.empty());
  EXPECT_TRUE(library.calls.empty());
}

// Primary 2 names cache LUN 12, which the caching array does not hold. It is left in place while
// the call still reports success, so success does not mean that the array is empty.
TEST_F(Deletion, UnmatchedPrimaryLunsStayWhenTheCachingArrayHoldsFewer) {
  DevicePtr data = Attach(controller, NewArray(0, {1}));
  DevicePtr cacheArray = CachingArray(1, 2);
  DevicePtr plain = Drive(data, 3, 0);
  DevicePtr first = Drive(data, 1, 100);
  DevicePtr second = Drive(data, 2, 200);
  PrimaryOf(first, 11);
  PrimaryOf(second, 12);
  DevicePtr cache = Drive(cacheArray, 11, 0);
  CacheFor(cache, 1);

  EXPECT_THAT(DeleteLogicalDrives(data, true, false), Succeeded());
  EXPECT_TRUE(IsDeleted(1));
  EXPECT_TRUE(IsDeleted(3));
  EXPECT_FALSE(IsDeleted(2));
}

// The caching array goes first, then each data array in turn, by falling offset within the array:
// 2 at 900, 1 at 100, then 3. Sorting across arrays would have put 3, at 500, before 1.
TEST_F(Deletion, AControllerWithACachingArrayDeletesTheCacheFirstAndReportsTheFirstFailure) {
  DevicePtr cacheArray = CachingArray(0, 5);
  DevicePtr dataA = Attach(controller, NewArray(1, {1}));
  DevicePtr dataB = Attach(controller, NewArray(2, {2}));
  CacheFor(Drive(cacheArray, 9, 0), 1);
  PrimaryOf(Drive(dataA, 1, 100), 9);
  Drive(dataA, 2, 900);
  Drive(dataB, 3, 500);

  EXPECT_THAT(DeleteLogicalDrives(controller, true, false), Succeeded());
  EXPECT_EQ((std::vector<uint16_t>{9, 2, 1, 3}), Deleted());
  // Nested calls dissolve no pairs; each call rescans once at its end.
  EXPECT_EQ(1u, memory.Of(0xC0).size());
  EXPECT_EQ(3, memory.rescans);

  // Restores the configurations that the first run cleared; the device tree itself can be used
  // again as it is.
  for (uint16_t number : {9, 1, 2, 3}) memory.configs[number].wAssignedDrives = 3;
  memory.log.clear();
  // Fails the configuration write for drive 2 only. Drive 2 still appears in the log as an
  // attempt, and neither 1 in the same array nor 3 in the next one is tried after it.
  memory.failingAt.insert({0x51, 2});
  const Core::OperationReturn result = DeleteLogicalDrives(controller, true, false);
  EXPECT_THAT(result, Failed());
  EXPECT_TRUE(result.HasAttributeValue("ATTR_NAME_SCSI_SENSE_KEY", "3"));
  EXPECT_EQ((std::vector<uint16_t>{9, 2}), Deleted());
  EXPECT_FALSE(IsDeleted(3));
}

// Without a caching array the drives of both arrays form one list sorted by falling offset: 900,
// 500, 100. An array without drives counts as success.
TEST_F(Deletion, AControllerWithoutCachingArrayDeletesAcrossArraysByDataOffset) {
  DevicePtr dataA = Attach(controller, NewArray(0, {1}));
  DevicePtr dataB = Attach(controller, NewArray(1, {2}));
  Drive(dataA, 1, 100);
  Drive(dataB, 2, 900);
  Drive(dataA, 3, 500);
  Schema::SetBusRescanEnabled(false);
  EXPECT_THAT(DeleteLogicalDrives(controller, true, false), Succeeded());
  EXPECT_EQ((std::vector<uint16_t>{2, 3, 1}), Deleted());
  EXPECT_EQ(0, memory.rescans);
  EXPECT_THAT(DeleteLogicalDrives(Attach(controller, NewArray(5, {7})), true, false), Succeeded());
}

// The same reads carry 1 for a controller that is not part of a storage system, as in the first
// test.
TEST_F(Deletion, DrivesOfAStorageSystemAreAddressedWithExtraParameterZero) {
  ControllerMemory boxMemory;
  DevicePtr system = Attach(root, new FakeStorageSystem(boxMemory, "BOX"));
  DevicePtr boxController = Attach(system, new FakeArrayController(boxMemory, "B"));
  DevicePtr array = Attach(boxController, NewArray(0, {1}));
  DevicePtr drive = Attach(array, NewLogicalDrive(6));
  SetText(drive, "ATTR_NAME_USEABLE_BLOCKS", "4000");
  EXPECT_THAT(DeleteLogicalDrives(drive, true, false), Succeeded());
  ASSERT_FALSE(boxMemory.Of(0x20).empty());
  for (const CommandRecord& read : boxMemory.Of(0x20)) EXPECT_EQ(0u, read.extra);
}

TEST_F(Deletion, BootRecordDiskSignatureIsStampedOnceMostSignificantByteFirst) {
  Common::copy_ptr<_LOGICAL_DRIVE_CONFIG> block;
  block.Get()->dwSignature = 0xA1234567u;
  FakeArrayController& transport = *dynamic_cast<FakeArrayController*>(controller.Get());
  StampBootRecordDiskSignature(transport, 3, false, block);
  // Both iterators must come from one container, so At has to give access to the stored block and
  // not a copy of it.
  EXPECT_EQ((std::vector<uint8_t>{0xA1, 0x23, 0x45, 0x67}),
            std::vector<uint8_t>(memory.At(3, 0).begin() + 440, memory.At(3, 0).begin() + 444));
  EXPECT_EQ(1u, memory.Of(0x20)[0].extra);

  block.Get()->dwSignature = 0x11111111u;
  // The block is read again but not written, because it already has a signature; the new value is
  // dropped. The third argument also selects the extra parameter, 1 for false and 0 for true.
  StampBootRecordDiskSignature(transport, 3, true, block);
  EXPECT_EQ(0xA1, memory.At(3, 0)[440]);
  EXPECT_EQ(1u, memory.Of(0x30).size());
  EXPECT_EQ(0u, memory.Of(0x20)[1].extra);

  // When the boot record cannot be read, nothing is written, so the count stays at the one write
  // from the first call.
  memory.unreadable.insert({4, 0});
  StampBootRecordDiskSignature(transport, 4, false, block);
  EXPECT_EQ(1u, memory.Of(0x30).size());
}

}  // namespace
