// Deleting a logical drive on the simulated controller: the array's later
// logical drives close the hole, the data signatures on the drive's blocks
// are defaced before its configuration goes, a deleted drive answers no
// later command, spares nothing can use any more are released, and a cache
// destroy type outside the two offered is refused. The array's last
// deletable drive and the controller's move support are set as a read would
// publish them (no read publishes them yet).

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "common/Any.h"
#include "core/DeviceAssociation.h"
#include "core/DeviceLookup.h"
#include "operations/drive/DeleteLogicalDrive.h"
#include "schema/Array.h"
#include "schema/LogicalDrive.h"
#include "selk/CacheState.h"
#include "selk/Transports.h"
#include "selksim/Control.h"
#include "tests/operations/drive/support/DriveBench.h"
#include "tests/support/OperationResults.h"

using namespace DriveTest;
using nlohmann::json;
using ZavoTest::Failed;
using ZavoTest::Succeeded;

namespace {

// Sets no drive number; the tests below find the volumes of an array as LD:0, LD:1 and so on, in
// list order.
json DeletionVolume(const char* raid, uint64_t blocks) { return {{"raid", raid}, {"blocks", blocks}}; }

// What the array and controller reads would publish for deletion.
void MarkDeleteable(const std::string& serial, unsigned lastDeleteable, bool predictiveSpareRebuild = false) {
  // Works on the first array of the controller and on devices already in the tree, so it has to
  // run after LoadAndDiscover. A failed ASSERT leaves this helper but not the calling test.
  const DevicePtr array = Find("AC:" + serial + ",A:0");
  const DevicePtr controller = Find("AC:" + serial);
  ASSERT_NE(nullptr, array.Get());
  ASSERT_NE(nullptr, controller.Get());
  // The value is a logical drive number, not a count: 1 for an array holding LD:0 and LD:1, 0 for
  // an array with a single drive.
  array->SetAttribute(
      Core::Attribute("ATTR_NAME_LAST_DELETEABLE_LOGICAL_DRIVE", std::to_string(lastDeleteable).c_str()));
  controller->SetPrivateAttribute(Core::PrivateAttribute(
      "ATTR_NAME_MOVE_LUN_SUPPORTED", Common::Any(Common::string("ATTR_VALUE_MOVE_LUN_SUPPORTED_TRUE"))));
  if (predictiveSpareRebuild) {
    controller->SetPrivateAttribute(
        Core::PrivateAttribute("ATTR_NAME_PREDICTIVE_SPARE_REBUILD",
                               Common::Any(Common::string("ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_ENABLED"))));
  } else {
    // The feature counts as off when the attribute is absent, so it is removed rather than set to
    // another value.
    controller->RemovePrivateAttribute("ATTR_NAME_PREDICTIVE_SPARE_REBUILD");
  }
}

// The commands of a logical drive, or of a controller, go to the controller.
BMICDevice& TransportOf(const DevicePtr& device) { return dynamic_cast<BMICDevice&>(*device); }

// The volume is chosen by number and not by the device passed in, so a controller can be given to
// address a logical drive that is no longer in the tree. On failure data keeps its old content.
bool ReadVolumeBlock(const DevicePtr& through, uint16_t number, uint32_t block, LogicalDriveBlock& data) {
  SenseLogicalDriveCommand<ReadLogicalDriveTrait> read(number, block, 1);
  // Without retries a refused command comes back as a failure at once, which is the answer the
  // check after a deletion waits for.
  read.SetRetryLimit(0);
  if (!read.Perform(TransportOf(through))) return false;
  data = *read.Data();
  return true;
}

// Writes a whole block: the bytes outside the given range become zero, whatever the block held
// before. The range has to fit into the block, as with two bytes at 510 filling bytes 510 and 511.
bool WriteVolumeBlock(const DevicePtr& through, uint16_t number, uint32_t block, const void* bytes, size_t at,
                      size_t length) {
  LogicalDriveBlock data{};
  std::memcpy(data.bytes + at, bytes, length);
  SetLogicalDriveCommand<WriteLogicalDriveTrait> write(number, data, block, 1);
  return write.Perform(TransportOf(through));
}

// std::stoull throws when the text does not start with a number, so the drive must have its data
// offset published.
uint64_t DataOffsetOf(const DevicePtr& drive) {
  return std::stoull(drive->GetValueString("ATTR_NAME_DATA_OFFSET").CStr());
}

// Two equal RAID 5 volumes share three drives and the lower one is deleted. The upper one must
// then start at offset 0 with its 16450560 blocks unchanged, and it keeps the number 1: the hole
// closes in the data layout, not in the numbering.
TEST(DeleteLogicalDrive, DeletingTheLowerDriveMovesTheUpperOneIntoItsPlace) {
  const std::string serial = "DEL-01";
  LoadAndDiscover(Estate(
      serial, json::array({DiscoveryTest::ArrayOf(
                  {0, 1, 2}, json::array({DeletionVolume("5", 16450560), DeletionVolume("5", 16450560)}))})));
  const DevicePtr lower = Find("AC:" + serial + ",LD:0");
  const DevicePtr upper = Find("AC:" + serial + ",LD:1");
  ASSERT_NE(nullptr, lower.Get());
  ASSERT_NE(nullptr, upper.Get());
  // Makes the last check meaningful: offset 0 after the deletion shows a move only if the drive
  // began somewhere else.
  ASSERT_GT(DataOffsetOf(upper), 0u);
  MarkDeleteable(serial, 1);
  const Common::shared_ptr<Core::DeviceOperation> remove =
      Common::shared_ptr<Core::DeviceOperation>(new Operations::WriteDeleteLogicalDrive());
  ASSERT_NE(nullptr, remove.Get());
  ASSERT_EQ("", UnavailableReason(lower, remove));

  const Core::OperationReturn done = PerformWith(lower, remove);
  ASSERT_THAT(done, Succeeded()) << Describe(done);
  Reenumerate();
  EXPECT_EQ(nullptr, Find("AC:" + serial + ",LD:0").Get());
  const DevicePtr moved = Find("AC:" + serial + ",LD:1");
  ASSERT_NE(nullptr, moved.Get());
  EXPECT_EQ(0u, DataOffsetOf(moved));
  EXPECT_EQ("16450560", std::string(moved->GetValueString("ATTR_NAME_USEABLE_BLOCKS").CStr()));
}

// Deletes the same drive twice. The first attempt fails at the configuration write, which leaves
// the drive in place so that its defaced blocks can be read back. The second goes through, and the
// drive must then be gone from the tree and refuse a read.
TEST(DeleteLogicalDrive, TheSignaturesAreDefacedFirstAndADeletedDriveAnswersNoLaterCommand) {
  const std::string serial = "DEL-02";
  LoadAndDiscover(Estate(
      serial, json::array({DiscoveryTest::ArrayOf({0, 1, 2}, json::array({DeletionVolume("5", 2000000)}))})));
  DevicePtr drive = Find("AC:" + serial + ",LD:0");
  ASSERT_NE(nullptr, drive.Get());
  // The two bytes that end a boot sector, written at 510 and 511 of block 0. The next write puts
  // the signature of a GPT header at the start of block 1.
  const uint8_t boot[2] = {0x55, 0xAA};
  ASSERT_TRUE(WriteVolumeBlock(drive, 0, 0, boot, 510, 2));
  ASSERT_TRUE(WriteVolumeBlock(drive, 0, 1, "EFI PART", 0, 8));
  MarkDeleteable(serial, 0);

  // The configuration write fails: the blocks are defaced, the drive stays.
  void* handle = dynamic_cast<ConcreteBMICDevice&>(*Find("AC:" + serial)).GetHandle();
  // Cached answers are dropped first, so that the commands of the deletion reach the simulator,
  // where the fault waits.
  SelkCache::ClearHandleCaches(handle, true);
  SelkSim::Control::Fault fault;
  fault.sense = SelkSim::Control::SenseData(0x05, 0x26);
  // Ties the fault to a single opcode. The block writes that deface the signatures come earlier
  // and must pass, or there would be nothing to check afterwards.
  fault.bmicOpcode = 0x51;
  // The fault is spent after one command, so the second deletion below meets none.
  ASSERT_TRUE(SelkSim::Control::FailNextCommands(handle, 1, fault));
  Common::shared_ptr<Core::DeviceOperation> remove =
      Common::shared_ptr<Core::DeviceOperation>(new Operations::WriteDeleteLogicalDrive());
  ASSERT_NE(nullptr, remove.Get());
  EXPECT_THAT(PerformWith(drive, remove), Failed());
  Reenumerate();
  drive = Find("AC:" + serial + ",LD:0");
  ASSERT_NE(nullptr, drive.Get());
  LogicalDriveBlock data{};
  ASSERT_TRUE(ReadVolumeBlock(drive, 0, 0, data));
  // The 55 AA written above has become DE AD, although the operation as a whole reported a
  // failure. This shows that the defacing came before the configuration write.
  EXPECT_EQ(0xDE, data.bytes[510]);
  EXPECT_EQ(0xAD, data.bytes[511]);
  ASSERT_TRUE(ReadVolumeBlock(drive, 0, 1, data));
  // Nine bytes are compared: the eight letters that replace "EFI PART" and the zero byte after
  // them.
  EXPECT_EQ(0, std::memcmp(data.bytes, "DEADDEAD\0", 9));

  // The tree has been enumerated again and the drive looked up anew, so the attributes are set
  // once more and a new operation object is used.
  MarkDeleteable(serial, 0);
  remove = Common::shared_ptr<Core::DeviceOperation>(new Operations::WriteDeleteLogicalDrive());
  ASSERT_NE(nullptr, remove.Get());
  const Core::OperationReturn done = PerformWith(drive, remove);
  ASSERT_THAT(done, Succeeded()) << Describe(done);
  Reenumerate();
  EXPECT_EQ(nullptr, Find("AC:" + serial + ",LD:0").Get());
  EXPECT_EQ(0u, FindLogicalDrives(Find("AC:" + serial)).Size());
  // Block 0 of this drive was read successfully before the deletion. Clearing the caches keeps
  // such an earlier answer from standing in for the controller's. The read below goes through the
  // controller because the drive's own device is gone.
  SelkCache::ClearHandleCaches(handle, true);
  EXPECT_FALSE(ReadVolumeBlock(Find("AC:" + serial), 0, 0, data));
}

// Deletes the RAID 5 volume LD:1 and leaves LD:0. A remaining RAID 0 volume has no redundancy to
// rebuild from, so the spare is released, unless predictive spare rebuild gives it a use. A
// remaining RAID 5 volume keeps the spare in either case.
TEST(DeleteLogicalDrive, SparesGoWhenNoDriveLeftCanUseThem) {
  const struct {
    bool predictive;
    const char* remaining;
    bool released;
  } cases[] = {
      {false, "0", true},
      {true, "0", false},
      {false, "5", false},
  };
  unsigned serialNumber = 0;
  for (const auto& c : cases) {
    const std::string serial = "DEL-SP" + std::to_string(++serialNumber);
    SCOPED_TRACE(serial);
    LoadAndDiscover(Estate(
        serial,
        json::array({DiscoveryTest::ArrayOf(
            {0, 1, 2}, json::array({DeletionVolume(c.remaining, 1000000), DeletionVolume("5", 1000000)}),
            {3})})));
    const DevicePtr drive = Find("AC:" + serial + ",LD:1");
    const DevicePtr array = Find("AC:" + serial + ",A:0");
    const DevicePtr spare = Find("AC:" + serial + ",PD:3");
    ASSERT_NE(nullptr, drive.Get());
    ASSERT_NE(nullptr, spare.Get());
    // The spare must be assigned to begin with, or the cases that expect a release would pass
    // without one.
    ASSERT_TRUE(array->HasAssociation("ASSOCIATION_SPARE_DRIVE"));
    MarkDeleteable(serial, 1, c.predictive);
    const Core::OperationReturn done = PerformWith(
        drive, Common::shared_ptr<Core::DeviceOperation>(new Operations::WriteDeleteLogicalDrive()));
    ASSERT_THAT(done, Succeeded()) << Describe(done);
    // This and the next two checks run before Reenumerate, so they test what the operation itself
    // changed on the devices in memory: the array's association, the spare's drive type and the
    // array's spare map.
    EXPECT_EQ(c.released, !array->HasAssociation("ASSOCIATION_SPARE_DRIVE"));
    EXPECT_EQ(c.released,
              spare->HasAttributeValue("ATTR_NAME_DRIVE_TYPE", "ATTR_VALUE_DRIVE_TYPE_UNASSIGNED"));
    // Drive 3 is the one spare of the array, so the map counts 1 when it is kept and 0 when it is
    // released.
    EXPECT_EQ(c.released ? 0u : 1u, dynamic_cast<Schema::Array&>(*array).GetSpareDriveMap().Count());
    Reenumerate();
    EXPECT_EQ(nullptr, Find("AC:" + serial + ",LD:1").Get());
  }
}

// A controller knows an array only through its logical drives: without one
// the array is gone, its data drives and spares unassigned, and no empty
// array is carried over into the tree.
TEST(DeleteLogicalDrive, TheOnlyLogicalDriveOfAnArrayTakesTheArrayWithIt) {
  const struct {
    const char* serial;
    bool anotherArray;  // else it is the controller's last logical drive
  } cases[] = {{"DEL-ONLY1", false}, {"DEL-ONLY2", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.serial);
    const std::string serial = c.serial;
    json arrays = json::array();
    if (c.anotherArray) {
      // Comes first in the list and so becomes A:0, which moves the array under test to A:1. It
      // uses drives 0 and 1, apart from the drives 2 to 5 checked later.
      arrays.push_back(DiscoveryTest::ArrayOf({0, 1}, json::array({DeletionVolume("1", 1000000)})));
    }
    arrays.push_back(DiscoveryTest::ArrayOf({2, 3, 4}, json::array({DeletionVolume("5", 1000000)}), {5}));
    LoadAndDiscover(Estate(serial, arrays));
    const std::string arrayId = "AC:" + serial + ",A:" + (c.anotherArray ? "1" : "0");
    // The logical drive is found through its array, since its number depends on whether another
    // array comes before it.
    const Core::DeviceList drives = FindLogicalDrives(Find(arrayId));
    ASSERT_EQ(1u, drives.Size());
    const DevicePtr drive = *drives.Begin();
    const Common::shared_ptr<Core::DeviceOperation> remove(new Operations::WriteDeleteLogicalDrive());
    // MarkDeleteable is not called in this test: the only logical drive of an array has to be
    // deletable without the published attributes.
    ASSERT_EQ("", UnavailableReason(drive, remove));

    const Core::OperationReturn done = PerformWith(drive, remove);
    ASSERT_THAT(done, Succeeded()) << Describe(done);
    Reenumerate();
    EXPECT_EQ(nullptr, Find(arrayId).Get());
    // Drives 2 to 4 held the data and 5 was the spare; the four of them must be free again.
    for (unsigned n : {2, 3, 4, 5}) {
      const DevicePtr physical = Find("AC:" + serial + ",PD:" + std::to_string(n));
      ASSERT_NE(nullptr, physical.Get());
      EXPECT_EQ("ATTR_VALUE_DRIVE_TYPE_UNASSIGNED",
                std::string(physical->GetValueString("ATTR_NAME_DRIVE_TYPE").CStr()))
          << n;
    }
    // With two arrays A:0 is the untouched one and must survive. With one array A:0 is the deleted
    // array itself, so it must be missing.
    EXPECT_EQ(c.anotherArray, Find("AC:" + serial + ",A:0").Get() != nullptr);
  }
}

// Goes through the conditions one at a time: no destroy type for a drive without a caching
// association, none for a cached drive that writes through, and both types once the policy is
// write-back. The attributes are set by hand on the discovered drive.
TEST(DeleteLogicalDrive, TheDestroyTypeIsOfferedForWriteBackCachingAndChecked) {
  const std::string serial = "DEL-03";
  LoadAndDiscover(Estate(
      serial, json::array({DiscoveryTest::ArrayOf({0, 1, 2}, json::array({DeletionVolume("5", 2000000)}))})));
  const DevicePtr drive = Find("AC:" + serial + ",LD:0");
  ASSERT_NE(nullptr, drive.Get());
  Common::shared_ptr<Core::DeviceOperation> remove(new Operations::WriteDeleteLogicalDrive());
  const char* kType = "ATTR_NAME_CACHE_DESTROY_TYPE";
  EXPECT_TRUE(DiscoveryTest::Offered(remove->GetCapabilities(drive), kType).empty());
  drive->SetAttribute(
      Core::Attribute("ATTR_NAME_CACHING_ASSOCIATION", "ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN"));
  drive->SetAttribute(
      Core::Attribute("ATTR_NAME_CACHE_WRITE_POLICY", "ATTR_VALUE_CACHE_WRITE_POLICY_WRITETHROUGH"));
  EXPECT_TRUE(DiscoveryTest::Offered(remove->GetCapabilities(drive), kType).empty());
  drive->SetAttribute(
      Core::Attribute("ATTR_NAME_CACHE_WRITE_POLICY", "ATTR_VALUE_CACHE_WRITE_POLICY_WRITEBACKSAFE"));
  EXPECT_EQ(std::vector<std::string>(
                {"ATTR_VALUE_CACHE_DESTROY_TYPE_FORCED", "ATTR_VALUE_CACHE_DESTROY_TYPE_SAFE"}),
            DiscoveryTest::Offered(remove->GetCapabilities(drive), kType));
  // Neither type is marked as the default, so the choice is left to the caller.
  EXPECT_TRUE(DiscoveryTest::Defaults(remove->GetCapabilities(drive), kType).empty());

  // Refused before the follow-ups or the deletion run: the drive stays.
  MarkDeleteable(serial, 0);
  // The invalid value has to come back as an invalid argument that names the destroy type, and the
  // lookup after Reenumerate shows that the drive was not touched.
  const Core::OperationReturn done =
      PerformWith(drive, remove, {{kType, "ATTR_VALUE_CACHE_DESTROY_TYPE_LATER"}});
  EXPECT_EQ("ATTR_VALUE_STATUS_ARGUMENT_INVALID", ResultText(done, "ATTR_NAME_STATUS"));
  EXPECT_EQ(kType, ResultText(done, "ATTR_NAME_ARGUMENT_NAME"));
  Reenumerate();
  EXPECT_NE(nullptr, Find("AC:" + serial + ",LD:0").Get());
}

}  // namespace
