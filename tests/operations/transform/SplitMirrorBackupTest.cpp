// Split-mirror backups on the simulated controller: a backup made by a real
// split is marked hidden and time-stamped where the controller keeps it, and
// each way of ending it (re-mirror, roll back, activate) is read back by the
// controller's commands and a re-enumeration.

#include <gtest/gtest.h>

#include <string>

#include "core/PrivateAttributeSource.h"
#include "operations/transform/SplitMirrorBackup.h"
#include "selksim/CallLog.h"
#include "selksim/Control.h"
#include "tests/operations/transform/support/SplitMirrorBench.h"
#include "tests/support/OperationResults.h"

namespace SplitMirrorBackupTest {

using namespace SplitMirrorTest;
using nlohmann::json;
using ZavoTest::HasStatus;
using ZavoTest::Succeeded;

// Each test loads a simulated controller with a RAID 1 logical drive 0 on drives 0 and 1 and works
// on it through operations held by this pointer. LoadBackup performs the split and re-enumerates,
// MarkTypes adds the types on which the manage operation bases its choices, and PerformWith
// carries one out. The outcome is checked from two sides: Writes picks the commands sent out of
// the shared call log, while Layout and SensedConfiguration show what the controller then holds.
// The log therefore has to be cleared after the setup and before the action under test.
typedef Common::shared_ptr<Core::DeviceOperation> OperationPtr;

// The controller information read leaves the rollback switch unread; the
// tests set it as a read that knows it would.
void AllowRollback(const std::string& id) {
  // The result of Find is dereferenced unchecked, so the controller must already have been
  // discovered under this id.
  Find(id)->SetPrivateAttribute(
      Core::PrivateAttribute("ATTR_NAME_IS_ROLLBACK_SUPPORTED",
                             Common::Any(Common::string("ATTR_VALUE_IS_ROLLBACK_SUPPORTED_TRUE"))));
}

// A RAID 1 logical drive 0 on drives 0 and 1, backed up to drive 1.
void LoadBackup(const std::string& serial) {
  const std::string id = "AC:" + serial;
  LoadAndDiscover(
      Estate(serial, json::array({DiscoveryTest::ArrayOf(
                         {0, 1}, json::array({{{"number", 0}, {"raid", "1"}, {"blocks", 4000000}}}))})));
  // This has to come before the availability check: without the switch the create operation is
  // refused with ROLLBACK_NOT_SUPPORTED, as the last test shows.
  AllowRollback(id);
  const DevicePtr array = ArrayOn(id, {0, 1});
  // A fatal assertion leaves only this helper, not the calling test, and compiles here because the
  // function returns void.
  ASSERT_NE(nullptr, array.Get());
  const OperationPtr create(new Operations::WriteCreateSplitMirrorBackup());
  ASSERT_EQ("", UnavailableReason(array, create));
  // With 0 given here, logical drive 0 stays on drive 0 and the new logical drive 1 lands on drive
  // 1.
  const Core::OperationReturn done = PerformWith(array, create, {{"ATTR_NAME_UNIQUE_ID", DriveId(id, 0)}});
  ASSERT_THAT(done, Succeeded()) << Describe(done);
  Reenumerate();
  // Set again so that the switch is present on the device found after the re-enumeration, where
  // callers go on to query the manage operation.
  AllowRollback(id);
}

// Types as a read of split-mirror sets would give them.
void MarkTypes(const std::string& id, const char* arrayType, const std::set<unsigned>& drives) {
  // Call this after LoadBackup: both lookups are dereferenced unchecked, and the backup is taken
  // to be logical drive 1. The drives select which half gets the array type, {0} for the primary
  // or {1} for the orphan.
  ArrayOn(id, drives)->SetAttribute(Core::Attribute("ATTR_NAME_ARRAY_TYPE", arrayType));
  LogicalDriveNumbered(id, 1)->SetAttribute(Core::Attribute(
      "ATTR_NAME_LOGICAL_DRIVE_TYPE", "ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_BACKUP"));
}

// Equality and stream output are defined so that gtest can compare whole vectors of these and
// print them when they differ.
struct Write {
  uint8_t opcode;
  uint16_t address;
  uint8_t breakUp;
  bool operator==(const Write& other) const {
    return opcode == other.opcode && address == other.address && breakUp == other.breakUp;
  }
};
std::ostream& operator<<(std::ostream& out, const Write& w) {
  // The casts make the one-byte fields print as numbers instead of characters, so {0x5E, 1, 14}
  // reads {94 1 14}.
  return out << "{" << int(w.opcode) << " " << w.address << " " << int(w.breakUp) << "}";
}

// Returns the matching commands in log order, counting from the last ClearCallLog.
std::vector<Write> Writes() {
  std::vector<Write> writes;
  for (const SelkSim::Control::LibraryCall& call : SelkSim::Control::CallLog()) {
    if (call.kind != SelkSim::Control::CallKind::Control || call.code != 0x8001) continue;
    // Re-mirror and roll back are expected to send 0x5E and activate 0x51; other logged commands
    // are dropped so that they cannot upset an exact comparison.
    if (call.opcode != 0x5E && call.opcode != 0x51) continue;
    const size_t at = offsetof(_LOGICAL_DRIVE_CONFIG, bBreakUpFlags);
    // Data too short to reach the flags byte is recorded as 0, the same as a flags byte that is 0.
    writes.push_back(Write{call.opcode, call.address, uint8_t(call.data.size() > at ? call.data[at] : 0)});
  }
  return writes;
}

TEST(SplitMirrorBackup, TheBackupIsANewHiddenTimeStampedLogicalDriveOnTheOtherCopies) {
  const std::string id = "AC:BACKUP-01";
  LoadBackup("BACKUP-01");
  // Each copy is now alone on its drive, so both halves read as RAID 0 and the mirror is gone.
  EXPECT_EQ((std::vector<ArrayView>{{{0}, {{0, "ATTR_VALUE_RAID_0"}}}, {{1}, {{1, "ATTR_VALUE_RAID_0"}}}}),
            Layout(id));
  const _LOGICAL_DRIVE_CONFIG backup = SensedConfiguration(id, 1);
  // Masking tests the one bit and lets the others in the byte take any value.
  EXPECT_EQ(0x02, backup.bBIOSDisableFlag & 0x02);
  EXPECT_EQ(0x02, backup.bLogicalDriveProperty & 0x02);
  EXPECT_NE(0u, uint32_t(backup.dwBackupTimestamp));
  const _LOGICAL_DRIVE_CONFIG primary = SensedConfiguration(id, 0);
  EXPECT_EQ(0, primary.bBIOSDisableFlag & 0x02);
  // The halves refer to each other by signature, so the link is checked in both directions.
  EXPECT_EQ(uint32_t(primary.dwSignature), uint32_t(backup.dwOtherVolumeSignature));
  EXPECT_EQ(uint32_t(backup.dwSignature), uint32_t(primary.dwOtherVolumeSignature));
}

TEST(SplitMirrorBackup, EachActionOfThePrimaryEndsTheBackupItsWay) {
  // Every case has its own serial and so starts from a fresh backup. The writes are opcode,
  // address and flags: {0x5E, 1, 14} goes to logical drive 1, the backup, although the operation
  // is performed on the primary array.
  const struct {
    const char* serial;
    const char* action;
    std::vector<Write> writes;
    std::vector<ArrayView> after;
  } cases[] = {
      // Re-mirror: the primary keeps its data and takes the backup's drive.
      {"BACKUP-02",
       "ATTR_VALUE_SPLIT_MIRROR_ACTION_REMIRROR",
       {{0x5E, 0, 2}},
       {{{0, 1}, {{0, "ATTR_VALUE_RAID_1"}}}}},
      // Roll back: addressed to the backup, whose data the primary returns to.
      {"BACKUP-03",
       "ATTR_VALUE_SPLIT_MIRROR_ACTION_ROLLBACK",
       {{0x5E, 1, 14}},
       {{{0, 1}, {{0, "ATTR_VALUE_RAID_1"}}}}},
      // Activate: the backup becomes an ordinary volume.
      {"BACKUP-04",
       "ATTR_VALUE_SPLIT_MIRROR_ACTION_ACTIVATE_BACKUP",
       {{0x51, 1, 0}},
       {{{0}, {{0, "ATTR_VALUE_RAID_0"}}}, {{1}, {{1, "ATTR_VALUE_RAID_0"}}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    const std::string id = std::string("AC:") + c.serial;
    LoadBackup(c.serial);
    // Without this mark the array would not count as a primary, and the manage operation would be
    // unavailable for its type.
    MarkTypes(id, "ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_PRIMARY", {0});
    const DevicePtr primary = ArrayOn(id, {0});
    ASSERT_NE(nullptr, primary.Get());
    const OperationPtr manage(new Operations::WriteManageSplitMirrorBackup());
    EXPECT_EQ("", UnavailableReason(primary, manage));
    const Common::shared_ptr<Core::Capability> choices = manage->GetCapabilities(primary);
    EXPECT_EQ((std::vector<std::string>{"ATTR_VALUE_SPLIT_MIRROR_ACTION_REMIRROR",
                                        "ATTR_VALUE_SPLIT_MIRROR_ACTION_ROLLBACK",
                                        "ATTR_VALUE_SPLIT_MIRROR_ACTION_ACTIVATE_BACKUP"}),
              DiscoveryTest::Offered(choices, "ATTR_NAME_SPLIT_MIRROR_ACTION"));
    // Drops what the setup logged, so the comparison below sees only the commands of this action.
    SelkSim::Control::ClearCallLog();
    const Core::OperationReturn done =
        PerformWith(primary, manage, {{"ATTR_NAME_SPLIT_MIRROR_ACTION", c.action}});
    ASSERT_THAT(done, Succeeded()) << Describe(done);
    // The vectors must match exactly, so an extra command fails the case just as a missing one
    // does.
    EXPECT_EQ(c.writes, Writes());
    Reenumerate();
    EXPECT_EQ(c.after, Layout(id));
    // Whatever survives carries no backup marks.
    for (const ArrayView& array : c.after) {
      // The numbers come from the expected layout: re-mirror and roll back check logical drive 0
      // alone, activate checks both 0 and 1.
      for (const auto& [number, raid] : array.logicalDrives) {
        const _LOGICAL_DRIVE_CONFIG config = SensedConfiguration(id, number);
        EXPECT_EQ(0, config.bBIOSDisableFlag & 0x02) << number;
        EXPECT_EQ(0, config.bLogicalDriveProperty & 0x02) << number;
        EXPECT_EQ(0u, uint32_t(config.dwBackupTimestamp)) << number;
      }
    }
  }
}

TEST(SplitMirrorBackup, AnOrphanedBackupCanOnlyBeActivated) {
  const std::string id = "AC:BACKUP-05";
  LoadBackup("BACKUP-05");
  MarkTypes(id, "ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN", {1});
  const DevicePtr orphan = ArrayOn(id, {1});
  ASSERT_NE(nullptr, orphan.Get());
  const OperationPtr manage(new Operations::WriteManageSplitMirrorBackup());
  EXPECT_EQ("", UnavailableReason(orphan, manage));
  EXPECT_EQ((std::vector<std::string>{"ATTR_VALUE_SPLIT_MIRROR_ACTION_ACTIVATE_BACKUP"}),
            DiscoveryTest::Offered(manage->GetCapabilities(orphan), "ATTR_NAME_SPLIT_MIRROR_ACTION"));
  // Cleared before the refusals, so that the empty list after the loop proves neither of them sent
  // a write.
  SelkSim::Control::ClearCallLog();
  const struct {
    const char* action;  // nullptr: none given
    const char* status;
  } refused[] = {
      {"ATTR_VALUE_SPLIT_MIRROR_ACTION_REMIRROR", "ATTR_VALUE_STATUS_ARGUMENT_INVALID"},
      {nullptr, "ATTR_VALUE_STATUS_ARGUMENT_MISSING"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.status);
    Arguments arguments;
    // A null action leaves the argument out altogether, which gives MISSING, where a known action
    // that is not offered here gives INVALID.
    if (r.action != nullptr) arguments.emplace_back("ATTR_NAME_SPLIT_MIRROR_ACTION", r.action);
    const Core::OperationReturn done = PerformWith(orphan, manage, arguments);
    EXPECT_THAT(done, HasStatus(r.status));
    EXPECT_EQ("ATTR_NAME_SPLIT_MIRROR_ACTION",
              std::string(done.GetValueString("ATTR_NAME_ARGUMENT_NAME").CStr()));
  }
  EXPECT_TRUE(Writes().empty());
  // The same operation and device are used again, so a refusal must not stop a later valid
  // request.
  const Core::OperationReturn done = PerformWith(
      orphan, manage, {{"ATTR_NAME_SPLIT_MIRROR_ACTION", "ATTR_VALUE_SPLIT_MIRROR_ACTION_ACTIVATE_BACKUP"}});
  ASSERT_THAT(done, Succeeded()) << Describe(done);
  // The configuration is sensed from the controller, so no re-enumeration is needed before this
  // check.
  EXPECT_EQ(0, SensedConfiguration(id, 1).bLogicalDriveProperty & 0x02);
}

TEST(SplitMirrorBackup, ControllersWithoutRollbackOfferNeither) {
  const std::string id = "AC:BACKUP-06";
  LoadAndDiscover(Estate("BACKUP-06", json::array({DiscoveryTest::ArrayOf(
                                          {0, 1}, json::array({{{"number", 0}, {"raid", "1"}}}))})));
  const DevicePtr array = ArrayOn(id, {0, 1});
  ASSERT_NE(nullptr, array.Get());
  const OperationPtr create(new Operations::WriteCreateSplitMirrorBackup());
  const OperationPtr manage(new Operations::WriteManageSplitMirrorBackup());
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_ROLLBACK_NOT_SUPPORTED", UnavailableReason(array, create));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_ROLLBACK_NOT_SUPPORTED", UnavailableReason(array, manage));
  // With the switch set, create becomes available, while manage gets past the rollback check and
  // is refused for the array's type instead.
  AllowRollback(id);
  EXPECT_EQ("", UnavailableReason(array, create));
  // An ordinary mirrored array is neither a primary nor an orphan.
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_UNSUPPORTED_FOR_THIS_DRIVE_TYPE",
            UnavailableReason(array, manage));
}

}  // namespace SplitMirrorBackupTest
