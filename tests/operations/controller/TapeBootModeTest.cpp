// Tape boot mode on the simulated tape drives: each mode page sent is taken
// from the call log, and the drives' modes are read back by tape drive
// discovery in the next re-enumeration (their inquiry data).

#include <gtest/gtest.h>

#include <string>

#include "core/OperationTables.h"
#include "operations/controller/TapeBootMode.h"
#include "schema/TapeDrive.h"
#include "selksim/CallLog.h"
#include "selksim/Control.h"
#include "tables/Selk.h"
#include "tests/operations/controller/support/SettingsBench.h"
#include "tests/support/OperationResults.h"

using namespace SettingsTest;
using DriveTest::Describe;
using DriveTest::Find;
using DriveTest::LoadAndDiscover;
using DriveTest::Offered;
using DriveTest::PerformWith;
using DriveTest::Reenumerate;
using DriveTest::ResultText;
using DriveTest::UnavailableReason;
using nlohmann::json;
using ZavoTest::Failed;
using ZavoTest::Succeeded;

namespace {

constexpr char kEnabled[] = "ATTR_VALUE_TAPEBOOT_MODE_SUPPORTED_ENABLED";
constexpr char kDisabled[] = "ATTR_VALUE_TAPEBOOT_MODE_SUPPORTED_DISABLED";

// Drive 0 is a disk; tapes 1 to 3 sit outside any box, the third of
// another maker unless ours.
json TapeEstate(const std::string& serial, bool firstBoots, bool secondBoots, bool thirdOurs = false) {
  json controller = DiscoveryTest::Controller("PENRITH", serial, 3);
  controller["physicalDrives"] = json::array({{{"port", "1I"}, {"box", 1}, {"bay", 1}}});
  controller["tapeDrives"] = json::array(
      {{{"port", "2I"}, {"box", 0}, {"bay", 0}, {"serialNumber", serial + "-A"}, {"bootMode", firstBoots}},
       {{"port", "2I"}, {"box", 0}, {"bay", 1}, {"serialNumber", serial + "-B"}, {"bootMode", secondBoots}},
       {{"port", "2I"},
        {"box", 0},
        {"bay", 2},
        {"vendor", thirdOurs ? "VELKA" : "OTHERCO"},
        {"serialNumber", serial + "-C"}}});
  return DiscoveryTest::OneControllerEstate(controller);
}

DevicePtr Tape(const std::string& serial, unsigned number) {
  return Find("AC:" + serial + ",TD:" + std::to_string(number));
}

std::string Mode(const DevicePtr& tape) { return tape->GetValueString("ATTR_NAME_TAPEBOOT_MODE").CStr(); }

// The mode bit of every MODE SELECT in the call log, in order.
std::vector<int> ModeSelects() {
  std::vector<int> bits;
  for (const SelkSim::Control::LibraryCall& call : SelkSim::Control::CallLog()) {
    if (call.kind != SelkSim::Control::CallKind::Control || call.cdb.empty() || call.cdb[0] != 0x15) continue;
    EXPECT_EQ((std::vector<uint8_t>{0x15, 0, 0, 0, 8, 0}), call.cdb);
    EXPECT_EQ(8u, call.data.size());
    if (call.data.size() != 8) continue;
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 0, 0x3E, 0x02}),
              std::vector<uint8_t>(call.data.begin(), call.data.begin() + 6));
    EXPECT_EQ(0, call.data[7]);
    bits.push_back(call.data[6]);
  }
  return bits;
}

Core::OperationReturn PerformOn(const DevicePtr& tape, Core::DeviceOperation* operation) {
  return PerformWith(tape, Common::shared_ptr<Core::DeviceOperation>(operation));
}

// While the disable operation is enabled on no class, enabling one drive
// sends one command.
TEST(TapeBootMode, EachCommandSwitchesItsDriveAndDiscoveryShowsIt) {
  LoadAndDiscover(TapeEstate("TB-1", true, false));
  const DevicePtr a = Tape("TB-1", 1), b = Tape("TB-1", 2), c = Tape("TB-1", 3);
  ASSERT_NE(nullptr, a.Get());
  ASSERT_NE(nullptr, b.Get());
  ASSERT_NE(nullptr, c.Get());
  EXPECT_EQ(kEnabled, Mode(a));
  EXPECT_EQ(kDisabled, Mode(b));
  EXPECT_EQ("ATTR_VALUE_TAPEBOOT_MODE_NOT_SUPPORTED", Mode(c));
  EXPECT_EQ(nullptr, Offered(b, "OPERATION_WRITE_ENABLE_TAPEBOOT_MODE").Get());

  ClearCallLog();
  EXPECT_THAT(PerformOn(a, new Operations::WriteDisableTapebootMode()), Succeeded());
  EXPECT_EQ(std::vector<int>{0}, ModeSelects());
  Reenumerate();
  EXPECT_EQ(kDisabled, Mode(a));

  ClearCallLog();
  const Core::OperationReturn done = PerformOn(b, new Operations::WriteEnableTapebootMode());
  EXPECT_THAT(done, Succeeded()) << Describe(done);
  EXPECT_EQ(std::vector<int>{1}, ModeSelects());
  Reenumerate();
  EXPECT_EQ(kDisabled, Mode(a));
  EXPECT_EQ(kEnabled, Mode(b));
  EXPECT_EQ("ATTR_VALUE_STATUS_OK_TAPEBOOT_MODE", std::string(b->GetValueString("ATTR_NAME_STATUS").CStr()));

  // The other maker's drive refuses the page: reported.
  const Core::OperationReturn refused = PerformOn(c, new Operations::WriteDisableTapebootMode());
  EXPECT_THAT(refused, Failed());
  EXPECT_EQ("5", ResultText(refused, "ATTR_NAME_SCSI_SENSE_KEY")) << Describe(refused);
}

TEST(TapeBootMode, FiltersFollowTheReportedMode) {
  LoadAndDiscover(TapeEstate("TB-2", true, false));
  const DevicePtr a = Tape("TB-2", 1), b = Tape("TB-2", 2), c = Tape("TB-2", 3);
  ASSERT_NE(nullptr, c.Get());
  Common::shared_ptr<Core::DeviceOperation> enable(new Operations::WriteEnableTapebootMode());
  Common::shared_ptr<Core::DeviceOperation> disable(new Operations::WriteDisableTapebootMode());
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_TAPEBOOT_IS_ENABLED", UnavailableReason(a, enable));
  EXPECT_EQ("", UnavailableReason(a, disable));
  EXPECT_EQ("", UnavailableReason(b, enable));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_TAPEBOOT_IS_DISABLED", UnavailableReason(b, disable));
  // Not supported passes the first check and fails the second.
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_TAPEBOOT_IS_ENABLED", UnavailableReason(c, enable));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_TAPEBOOT_IS_DISABLED", UnavailableReason(c, disable));
  c->RemoveAttribute("ATTR_NAME_TAPEBOOT_MODE");
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_TAPEBOOT_NOT_SUPPORTED", UnavailableReason(c, enable));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_TAPEBOOT_NOT_SUPPORTED", UnavailableReason(c, disable));
}

// Runs last: it enables the disable operation for tape drives in this
// process.
TEST(TapeBootMode, EnablingSwitchesTheOthersOffFirstAndStopsAtTheirFailure) {
  EnableOperation("ATTR_VALUE_TYPE_TAPE_DRIVE", "OPERATION_WRITE_DISABLE_TAPEBOOT_MODE");
  LoadAndDiscover(TapeEstate("TB-3", true, true, true));
  const DevicePtr a = Tape("TB-3", 1), b = Tape("TB-3", 2), c = Tape("TB-3", 3);
  ASSERT_NE(nullptr, c.Get());
  ASSERT_NE(nullptr, Offered(a, "OPERATION_WRITE_DISABLE_TAPEBOOT_MODE").Get());
  EXPECT_EQ(kDisabled, Mode(c));

  // The first drive to switch off fails: the second is left alone and the
  // drive asked for is not switched on.
  SelkSim::Control::Fault fault;
  fault.sense = SelkSim::Control::SenseData(0x04, 0x44);
  ASSERT_TRUE(SelkSim::Control::FailNextCommands(dynamic_cast<Schema::TapeDrive&>(*a).GetHandle(), 1, fault));
  ClearCallLog();
  const Core::OperationReturn failed = PerformOn(c, new Operations::WriteEnableTapebootMode());
  EXPECT_THAT(failed, Failed());
  // The first drive's failure, as its own perform reported it.
  EXPECT_EQ("4", ResultText(failed, "ATTR_NAME_SCSI_SENSE_KEY")) << Describe(failed);
  EXPECT_EQ("68", ResultText(failed, "ATTR_NAME_SCSI_ASC"));
  EXPECT_LE(ModeSelects().size(), 1u) << "only the failed attempt on the first drive";
  Reenumerate();
  EXPECT_EQ(kEnabled, Mode(a));
  EXPECT_EQ(kEnabled, Mode(b));
  EXPECT_EQ(kDisabled, Mode(c));

  // Without the fault both are switched off, in walk order, before the
  // third is switched on.
  ClearCallLog();
  const Core::OperationReturn done = PerformOn(c, new Operations::WriteEnableTapebootMode());
  EXPECT_THAT(done, Succeeded()) << Describe(done);
  EXPECT_EQ((std::vector<int>{0, 0, 1}), ModeSelects());
  Reenumerate();
  EXPECT_EQ(kDisabled, Mode(a));
  EXPECT_EQ(kDisabled, Mode(b));
  EXPECT_EQ(kEnabled, Mode(c));
}

}  // namespace
