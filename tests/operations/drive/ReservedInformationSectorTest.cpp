// The reserved-information-sector changes of a physical drive on the
// simulated controller, with and without the controller's SAS features (the
// drive number then travels with the 128 offset): the predictive-failure mark
// shows in the drive's status at the next re-enumeration, and both
// statistics sets are read back apart from the operation.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/MnpStatisticsCommands.h"
#include "operations/drive/ReservedInformationSector.h"
#include "schema/PhysicalDrive.h"
#include "selk/CacheState.h"
#include "selk/Transports.h"
#include "selksim/Control.h"
#include "tests/operations/drive/support/DriveBench.h"
#include "tests/support/OperationResults.h"

using namespace DriveTest;
using nlohmann::json;
using ZavoTest::Succeeded;

namespace {

// Checks WriteModifyRIS on physical drive 3 of a controller without arrays. LoadDrives prepares
// the estate, and Statistics then reads a set with a command of its own, where set 0 is kept since
// the factory and set 1 since the last reset. Mark and CountersZero pick the predictive-failure
// word and the counter range out of those bytes. The tests take snapshots first, perform one
// option, re-enumerate, and then compare the drive's status and both sets with the snapshots.
constexpr const char* kOption = "ATTR_NAME_MODIFY_RIS_OPTIONS";
constexpr const char* kReset = "ATTR_VALUE_MODIFY_RIS_OPTIONS_RESET_ALL_MNP_STATISTICS";
constexpr const char* kClear = "ATTR_VALUE_MODIFY_RIS_OPTIONS_CLEAR_PREDICTIVE_FAIL";
constexpr const char* kSet = "ATTR_VALUE_MODIFY_RIS_OPTIONS_SET_PREDICTIVE_FAIL";
constexpr const char* kErase = "ATTR_VALUE_MODIFY_RIS_OPTIONS_ERASE_MNP_DATA";

std::string LoadDrives(const std::string& serial, bool sas, bool predicted) {
  json estate = Estate(serial, json::array(), 4);
  estate["controllers"][0]["sas"] = sas;
  // Marks drive 3, the one that the tests act on, so that its status shows a predictive failure
  // from the first discovery.
  if (predicted) estate["controllers"][0]["physicalDrives"][3]["ris"] = {{"predictiveFailure", true}};
  LoadAndDiscover(estate);
  return "AC:" + serial;
}

// A statistics set as the controller reports it, read apart from the
// operation; empty when the read fails.
std::vector<uint8_t> Statistics(const DevicePtr& drive, uint8_t set) {
  Schema::PhysicalDrive& physical = dynamic_cast<Schema::PhysicalDrive&>(*drive);
  // The number comes from GetMNPDriveNumber because the controller's SAS features decide how a
  // drive is addressed in this command.
  SenseMNPStatistics sense(GetMNPDriveNumber(physical), set, 2);
  if (!sense.Perform(static_cast<BMICDevice&>(physical))) return {};
  return std::vector<uint8_t>(sense.GetData(), sense.GetData() + 512);
}

// Reads bytes 208 to 211 as a little-endian 32-bit value. A set too short to hold them, such as
// the empty one from a failed read, gives 0xFFFFFFFF, which matches neither the 0 nor the 1 that
// the tests expect.
uint32_t Mark(const std::vector<uint8_t>& set) {
  return set.size() < 212 ? 0xFFFFFFFFu
                          : uint32_t(set[208]) | uint32_t(set[209]) << 8 | uint32_t(set[210]) << 16 |
                                uint32_t(set[211]) << 24;
}

// Covers bytes 68 to 211, so the mark at 208 counts as well: a set whose mark is 1 is not zero.
// The bytes before 68 are the drive's identity and are left out. The set must hold at least 212
// bytes.
bool CountersZero(const std::vector<uint8_t>& set) {
  for (size_t i = 68; i < 212; ++i) {
    if (set[i] != 0) return false;
  }
  return true;
}

std::string Status(const DevicePtr& drive) { return drive->GetValueString("ATTR_NAME_STATUS").CStr(); }

TEST(ModifyRIS, PredictiveFailureMarkWithAndWithoutSasFeatures) {
  for (bool sas : {true, false}) {
    SCOPED_TRACE(sas ? "SAS" : "without SAS features");
    const std::string id = LoadDrives(sas ? "RIS-SAS" : "RIS-OLD", sas, false);
    const DevicePtr drive = Find(id + ",PD:3");
    ASSERT_NE(nullptr, drive.Get());
    // Without SAS features the number is 3 + 128 = 131.
    EXPECT_EQ(sas ? 3 : 131, GetMNPDriveNumber(dynamic_cast<Schema::PhysicalDrive&>(*drive)));
    EXPECT_EQ("ATTR_VALUE_STATUS_OK", Status(drive));
    const std::vector<uint8_t> factory = Statistics(drive, 0);
    const std::vector<uint8_t> sinceReset = Statistics(drive, 1);
    ASSERT_EQ(512u, factory.size());
    ASSERT_EQ(512u, sinceReset.size());
    Common::shared_ptr<Core::DeviceOperation> ris(new Operations::WriteModifyRIS());
    EXPECT_EQ("", UnavailableReason(drive, ris));

    const Core::OperationReturn set = PerformWith(drive, ris, {{kOption, kSet}});
    ASSERT_THAT(set, Succeeded()) << Describe(set);
    Reenumerate();
    EXPECT_EQ("ATTR_VALUE_STATUS_PREDICTIVE_FAILURE", Status(drive));
    for (uint8_t n : {0, 1}) {
      // The cast makes the trace print a number; a uint8_t would be streamed as a character.
      SCOPED_TRACE(int(n));
      std::vector<uint8_t> now = Statistics(drive, n);
      EXPECT_EQ(1u, Mark(now));
      // The drive was loaded without a mark, so clearing these four bytes must give back the
      // earlier snapshot exactly. A difference anywhere else means that the operation touched more
      // than the mark.
      std::fill(now.begin() + 208, now.begin() + 212, 0);
      EXPECT_EQ(n == 0 ? factory : sinceReset, now);
    }
    // Another drive is untouched.
    EXPECT_EQ(0u, Mark(Statistics(Find(id + ",PD:2"), 0)));
    EXPECT_EQ("ATTR_VALUE_STATUS_OK", Status(Find(id + ",PD:2")));

    const Core::OperationReturn clear = PerformWith(drive, ris, {{kOption, kClear}});
    ASSERT_THAT(clear, Succeeded()) << Describe(clear);
    Reenumerate();
    EXPECT_EQ("ATTR_VALUE_STATUS_OK", Status(drive));
    // This time the mark is not blanked first: clearing has to restore the sets byte for byte.
    EXPECT_EQ(factory, Statistics(drive, 0));
    EXPECT_EQ(sinceReset, Statistics(drive, 1));
  }
}

TEST(ModifyRIS, ResetKeepsTheFactorySetAndEraseClearsBoth) {
  const std::string id = LoadDrives("RIS-RESET", true, true);
  const DevicePtr drive = Find(id + ",PD:3");
  ASSERT_NE(nullptr, drive.Get());
  EXPECT_EQ("ATTR_VALUE_STATUS_PREDICTIVE_FAILURE", Status(drive));
  const std::vector<uint8_t> factory = Statistics(drive, 0);
  ASSERT_EQ(512u, factory.size());
  // The counters must be non-zero to begin with, otherwise the check after the reset would pass
  // without a reset.
  ASSERT_FALSE(CountersZero(Statistics(drive, 1)));
  Common::shared_ptr<Core::DeviceOperation> ris(new Operations::WriteModifyRIS());

  ASSERT_THAT(PerformWith(drive, ris, {{kOption, kReset}}), Succeeded());
  Reenumerate();
  // The range includes the mark, so the reset removes it from set 1. The status still shows a
  // predictive failure because the untouched set 0 keeps its own mark.
  EXPECT_TRUE(CountersZero(Statistics(drive, 1)));
  EXPECT_EQ(factory, Statistics(drive, 0));
  EXPECT_EQ("ATTR_VALUE_STATUS_PREDICTIVE_FAILURE", Status(drive));

  ASSERT_THAT(PerformWith(drive, ris, {{kOption, kErase}}), Succeeded());
  Reenumerate();
  EXPECT_TRUE(CountersZero(Statistics(drive, 0)));
  EXPECT_TRUE(CountersZero(Statistics(drive, 1)));
  // The drive's identity stays.
  EXPECT_TRUE(std::equal(factory.begin(), factory.begin() + 68, Statistics(drive, 0).begin()));
  // Erasing zeroes the mark in both sets, and with no mark left the status returns to OK.
  EXPECT_EQ("ATTR_VALUE_STATUS_OK", Status(drive));
}

TEST(ModifyRIS, ArgumentsCapabilityAndAFailedRead) {
  const std::string id = LoadDrives("RIS-ARGS", true, true);
  const DevicePtr drive = Find(id + ",PD:3");
  ASSERT_NE(nullptr, drive.Get());
  Common::shared_ptr<Core::DeviceOperation> ris(new Operations::WriteModifyRIS());
  EXPECT_EQ(std::vector<std::string>({kReset, kClear, kSet, kErase}),
            DiscoveryTest::Offered(ris->GetCapabilities(drive), kOption));
  // Clearing is reported as both the default and the current option, although this drive is
  // marked.
  EXPECT_EQ(std::vector<std::string>{kClear}, DiscoveryTest::Defaults(ris->GetCapabilities(drive), kOption));
  EXPECT_EQ(std::vector<std::string>{kClear}, DiscoveryTest::Current(ris->GetCapabilities(drive), kOption));

  const Core::OperationReturn missing = PerformWith(drive, ris);
  EXPECT_EQ("ATTR_VALUE_STATUS_ARGUMENT_MISSING", ResultText(missing, "ATTR_NAME_STATUS"));
  // The second value is only the beginning of a valid name, so a match on the prefix is not
  // enough.
  for (const char* value : {"", "ATTR_VALUE_MODIFY_RIS_OPTIONS_CLEAR", "clear"}) {
    SCOPED_TRACE(value);
    const Core::OperationReturn invalid = PerformWith(drive, ris, {{kOption, value}});
    EXPECT_EQ("ATTR_VALUE_STATUS_ARGUMENT_INVALID", ResultText(invalid, "ATTR_NAME_STATUS"));
    EXPECT_EQ(kOption, ResultText(invalid, "ATTR_NAME_ARGUMENT_NAME"));
  }
  // The read of the since-factory set fails (both of its sends: a write's
  // checks keep no reply in the call cache): nothing is written to either
  // set and the failure carries no command details.
  SelkSim::Control::Fault fault;
  fault.sense = SelkSim::Control::SenseData(0x04, 0x44);
  void* handle = dynamic_cast<ConcreteBMICDevice&>(*Find(id)).GetHandle();
  // Armed after the capability and argument checks, so that none of their commands can use up the
  // two faults.
  ASSERT_TRUE(SelkSim::Control::FailNextCommands(handle, 2, fault));
  const Core::OperationReturn failed = PerformWith(drive, ris, {{kOption, kClear}});
  EXPECT_EQ("ATTR_VALUE_STATUS_FAILURE", ResultText(failed, "ATTR_NAME_STATUS"));
  EXPECT_EQ("", ResultText(failed, "ATTR_NAME_SCSI_SENSE_KEY"));
  SelkCache::ClearHandleCaches(handle, true);
  Reenumerate();
  EXPECT_EQ("ATTR_VALUE_STATUS_PREDICTIVE_FAILURE", Status(drive));
  // The option asked for was to clear the mark, so a 1 in both sets shows that neither was
  // written.
  EXPECT_EQ(1u, Mark(Statistics(drive, 0)));
  EXPECT_EQ(1u, Mark(Statistics(drive, 1)));
}

}  // namespace
