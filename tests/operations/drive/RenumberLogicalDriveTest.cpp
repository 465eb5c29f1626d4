// Renumbering logical drives on the simulated controller: the two drives
// swap numbers and the next re-enumeration finds each under its new number
// (told apart by their names); a drive's own number sends the identity
// table; numbers at and past the controller's limit.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/WriteRun.h"
#include "operations/drive/LogicalDriveWrites.h"
#include "selk/CacheState.h"
#include "selk/Transports.h"
#include "selksim/CallLog.h"
#include "selksim/Control.h"
#include "tests/operations/drive/support/DriveBench.h"
#include "tests/support/OperationResults.h"

using namespace DriveTest;
using nlohmann::json;
using ZavoTest::Failed;
using ZavoTest::Succeeded;

namespace {

// Checks WriteRenumberLogicalDrive on estates of three labelled logical drives. A drive's id
// contains its number, so after a renumbering the id changes hands while the label stays with the
// data; the tests follow the labels to see who moved. The usual path is Renumber, then
// Reenumerate, then NameOf, which looks the id up afresh in the rebuilt state. ReorderTables adds
// the view from below by decoding the tables recorded in the library's call log.
json RenumberEstate(const std::string& serial, unsigned maxLogicalDrives) {
  json estate = Estate(
      serial,
      json::array(
          {DiscoveryTest::ArrayOf(
               {0, 1, 2},
               json::array({{{"number", 0}, {"raid", "5"}, {"blocks", 2000000}, {"label", "first"}},
                            {{"number", 1}, {"raid", "5"}, {"blocks", 2000000}, {"label", "second"}}})),
           DiscoveryTest::ArrayOf({3, 4},
                                  json::array({{{"number", 2}, {"raid", "1"}, {"label", "third"}}}))}));
  // The limit decides both the highest number a drive may take and whether the reorder table is
  // made of bytes or words.
  estate["controllers"][0]["maxLogicalDrives"] = maxLogicalDrives;
  return estate;
}

// Looks the drive up on each call instead of keeping a pointer, because the same id may belong to
// another drive after a renumbering. The text "(none)" lets a test expect that an id has become
// vacant.
std::string NameOf(const std::string& id) {
  const DevicePtr drive = Find(id);
  return drive.Get() == nullptr ? "(none)" : drive->GetValueString("ATTR_NAME_LOGICAL_DRIVE_NAME").CStr();
}

Core::OperationReturn Renumber(const std::string& id, const std::string& number) {
  const DevicePtr drive = Find(id);
  // ASSERT_NE would not compile here, since googletest's fatal assertions return without a value.
  // The null case is therefore recorded as a failure and then left by hand with a failed result.
  EXPECT_NE(nullptr, drive.Get()) << id;
  if (drive.Get() == nullptr) return Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
  Common::shared_ptr<Core::DeviceOperation> renumber(new Operations::WriteRenumberLogicalDrive());
  // Availability is part of each renumbering, even where the command itself is expected to fail,
  // so a drive that the filter rejects is reported here.
  EXPECT_EQ("", UnavailableReason(drive, renumber));
  return PerformWith(drive, renumber, {{"ATTR_NAME_DRIVE_NUMBER", number}});
}

// The reorder tables (0x56) that reached the library since its call log was
// last cleared, one entry per logical drive the controller takes: bytes from
// offset 0 up to 32 logical drives, else words where the offset at 32 points.
std::vector<std::vector<unsigned>> ReorderTables(unsigned maxLogicalDrives) {
  std::vector<std::vector<unsigned>> tables;
  for (const SelkSim::Control::LibraryCall& call : SelkSim::Control::CallLog()) {
    // The log also holds other library calls, so kind, control code and opcode must all match
    // before the data is read as a table.
    if (call.kind != SelkSim::Control::CallKind::Control || call.code != SELK_CONTROL_BMIC ||
        call.opcode != 0x56)
      continue;
    const std::vector<uint8_t>& data = call.data;
    const bool words = maxLogicalDrives > 32;
    // The word table's start is a little-endian offset in bytes 32 and 33. Data shorter than 34
    // bytes cannot hold it, and decoding then begins at 0.
    const size_t at = words && data.size() >= 34 ? size_t(data[32] | data[33] << 8) : 0;
    std::vector<unsigned> table;
    for (unsigned i = 0; i < maxLogicalDrives; ++i) {
      // Words take two bytes each: with a table starting at 34, entry 5 would be at 34 + 2 * 5 =
      // 44. A byte table has entry 5 simply at 5.
      const size_t place = at + (words ? 2 * i : i);
      // Stops before reading past the data. The table then comes out shorter than the limit, which
      // the caller's size check turns into a failure.
      if (place + (words ? 2 : 1) > data.size()) break;
      table.push_back(words ? unsigned(data[place] | data[place + 1] << 8) : data[place]);
    }
    tables.push_back(table);
  }
  return tables;
}

TEST(RenumberLogicalDrive, TwoDrivesSwapOrADriveTakesAFreeNumber) {
  // The limit of 300 makes the word format matter: its last number, 299, does not fit in one byte,
  // while 31 and 63 would.
  const struct {
    const char* serial;
    unsigned maxLogicalDrives;  // byte table up to 32, word table above
  } controllers[] = {{"RENUM-32", 32}, {"RENUM-64", 64}, {"RENUM-300", 300}};
  for (const auto& c : controllers) {
    SCOPED_TRACE(c.serial);
    LoadAndDiscover(RenumberEstate(c.serial, c.maxLogicalDrives));
    const std::string id = std::string("AC:") + c.serial;
    ASSERT_EQ("third", NameOf(id + ",LD:2"));
    // Number 1 is taken, so its owner must receive number 0 in exchange: "first" and "second"
    // change places.
    Core::OperationReturn result = Renumber(id + ",LD:0", "1");
    ASSERT_THAT(result, Succeeded()) << Describe(result);
    Reenumerate();
    EXPECT_EQ("second", NameOf(id + ",LD:0"));
    EXPECT_EQ("first", NameOf(id + ",LD:1"));
    const std::string last = std::to_string(c.maxLogicalDrives - 1);
    // The highest number is free, so there is no partner to swap with and number 2 is left without
    // a drive.
    result = Renumber(id + ",LD:2", last);
    ASSERT_THAT(result, Succeeded()) << Describe(result);
    Reenumerate();
    EXPECT_EQ("(none)", NameOf(id + ",LD:2"));
    EXPECT_EQ("third", NameOf(id + ",LD:" + last));
    // The same number again sends the identity table, and moves nothing; its
    // preview sends nothing.
    SelkSim::Control::ClearCallLog();
    {
      // The preview lasts as long as this object. The closing brace ends it, so the same call
      // further down really sends its table.
      Core::WriteRun preview(Core::WriteRun::Purpose::kPreview);
      result = Renumber(id + ",LD:" + last, last);
      EXPECT_THAT(result, Succeeded()) << Describe(result);
    }
    EXPECT_TRUE(ReorderTables(c.maxLogicalDrives).empty());
    result = Renumber(id + ",LD:" + last, last);
    EXPECT_THAT(result, Succeeded()) << Describe(result);
    const std::vector<std::vector<unsigned>> sent = ReorderTables(c.maxLogicalDrives);
    // The log was cleared before the preview, so exactly one table must come from the single real
    // call. The size check that follows protects the indexing in the loop.
    ASSERT_EQ(1u, sent.size());
    ASSERT_EQ(c.maxLogicalDrives, sent[0].size());
    for (unsigned i = 0; i < c.maxLogicalDrives; ++i) EXPECT_EQ(i, sent[0][i]) << "entry " << i;
    Reenumerate();
    EXPECT_EQ("second", NameOf(id + ",LD:0"));
    EXPECT_EQ("first", NameOf(id + ",LD:1"));
    EXPECT_EQ("third", NameOf(id + ",LD:" + last));
  }
}

TEST(RenumberLogicalDrive, NumbersPastTheLimitAreRefusedAndNothingMoves) {
  LoadAndDiscover(RenumberEstate("RENUM-ARGS", 64));
  const DevicePtr drive = Find("AC:RENUM-ARGS,LD:1");
  ASSERT_NE(nullptr, drive.Get());
  Common::shared_ptr<Core::DeviceOperation> renumber(new Operations::WriteRenumberLogicalDrive());
  // With a limit of 64 the valid numbers are 0 to 63, and 64 is the first one refused. 65537 would
  // become 1 if cut to 16 bits, and "1x" would become 1 if parsed only up to the letter; 1 is this
  // drive's own number, so either slip would pass as a success.
  const struct {
    const char* number;  // nullptr: no argument
    const char* status;
  } cases[] = {
      {nullptr, "ATTR_VALUE_STATUS_ARGUMENT_MISSING"}, {"64", "ATTR_VALUE_STATUS_ARGUMENT_INVALID"},
      {"65535", "ATTR_VALUE_STATUS_ARGUMENT_INVALID"}, {"65537", "ATTR_VALUE_STATUS_ARGUMENT_INVALID"},
      {"-1", "ATTR_VALUE_STATUS_ARGUMENT_INVALID"},    {"1x", "ATTR_VALUE_STATUS_ARGUMENT_INVALID"},
      {"", "ATTR_VALUE_STATUS_ARGUMENT_INVALID"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number ? c.number : "(none)");
    // The list stays empty for the null case, which keeps a missing argument apart from one given
    // as an empty string.
    Arguments arguments;
    if (c.number != nullptr) arguments.push_back({"ATTR_NAME_DRIVE_NUMBER", c.number});
    const Core::OperationReturn result = PerformWith(drive, renumber, arguments);
    EXPECT_EQ(c.status, ResultText(result, "ATTR_NAME_STATUS"));
    EXPECT_EQ("ATTR_NAME_DRIVE_NUMBER", ResultText(result, "ATTR_NAME_ARGUMENT_NAME"));
  }
  Reenumerate();
  EXPECT_EQ("second", NameOf("AC:RENUM-ARGS,LD:1"));

  const Common::shared_ptr<Core::Capability> description = renumber->GetCapabilities(drive);
  const std::vector<std::string> offered = DiscoveryTest::Offered(description, "ATTR_NAME_DRIVE_NUMBER");
  // Numbers in use are offered along with the free ones, because choosing one of them means a
  // swap.
  ASSERT_EQ(64u, offered.size());
  EXPECT_EQ("0", offered.front());
  EXPECT_EQ("63", offered.back());
  EXPECT_EQ(std::vector<std::string>{"1"}, DiscoveryTest::Current(description, "ATTR_NAME_DRIVE_NUMBER"));
  EXPECT_EQ(std::vector<std::string>{"1"}, DiscoveryTest::Defaults(description, "ATTR_NAME_DRIVE_NUMBER"));
}

TEST(RenumberLogicalDrive, TheFilterWantsFirmwareSupportAndAConfiguredDataDrive) {
  LoadAndDiscover(RenumberEstate("RENUM-FILTER", 64));
  const DevicePtr drive = Find("AC:RENUM-FILTER,LD:0");
  const DevicePtr controller = Find("AC:RENUM-FILTER");
  ASSERT_NE(nullptr, drive.Get());
  Common::shared_ptr<Core::DeviceOperation> renumber(new Operations::WriteRenumberLogicalDrive());
  EXPECT_EQ("", UnavailableReason(drive, renumber));
  // The status is saved and put back after the check, so that the next refusal can come only from
  // the missing firmware attribute.
  const Common::string status = drive->GetValueString("ATTR_NAME_STATUS");
  drive->SetAttribute(Core::Attribute("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_RPI_IN_PROGRESS"));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_STATUS_INITIALIZING",
            UnavailableReason(drive, renumber));
  drive->SetAttribute(Core::Attribute("ATTR_NAME_STATUS", status));
  // The attribute is removed from the controller although the question is asked of the drive, so
  // the filter has to look at the drive's controller as well.
  controller->RemovePrivateAttribute("ATTR_NAME_FIRMWARE_SUPPORTS_REORDER_COMMAND");
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_REQUIRE_CONTROLLER_FIRMWARE_UPGRADE",
            UnavailableReason(drive, renumber));
  // Firmware support is still missing at this point, yet the drive type is the reason given. The
  // type is therefore checked before the firmware.
  drive->SetAttribute(Core::Attribute("ATTR_NAME_LOGICAL_DRIVE_TYPE", "ATTR_VALUE_LOGICAL_DRIVE_TYPE_CACHE"));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_UNSUPPORTED_FOR_THIS_DRIVE_TYPE",
            UnavailableReason(drive, renumber));
}

// A controller whose drives have all failed holds no configuration a
// renumbering could act on: it is not offered there.
TEST(RenumberLogicalDrive, NotOfferedWhenEveryDriveOfTheControllerHasFailed) {
  LoadAndDiscover(RenumberEstate("RENUM-FAILED", 64));
  Common::shared_ptr<Core::DeviceOperation> renumber(new Operations::WriteRenumberLogicalDrive());
  // Shows that the operation is available beforehand, so the later refusal can be put down to the
  // failed drives.
  ASSERT_EQ("", UnavailableReason(Find("AC:RENUM-FAILED,LD:0"), renumber));
  // The arrays use drives 0 to 4. The loop goes on to 7 so that the drives outside the arrays fail
  // too.
  for (uint16_t drive = 0; drive < 8; ++drive) ASSERT_TRUE(SelkSim::Control::FailDrive(0, drive)) << drive;
  Reenumerate();
  const DevicePtr drive = Find("AC:RENUM-FAILED,LD:0");
  ASSERT_NE(nullptr, drive.Get());
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_NOT_CONFIGURED", UnavailableReason(drive, renumber));
}

// The controller refuses the reorder: the failure is reported and every
// drive keeps its number.
TEST(RenumberLogicalDrive, ARefusedReorderIsReportedAndNothingMoves) {
  LoadAndDiscover(RenumberEstate("RENUM-REFUSED", 64));
  void* handle = dynamic_cast<ConcreteBMICDevice&>(*Find("AC:RENUM-REFUSED")).GetHandle();
  SelkCache::ClearHandleCaches(handle, true);
  SelkSim::Control::Fault fault;
  fault.sense = SelkSim::Control::SenseData(0x05, 0x24);
  // Ties the fault to the reorder opcode. Without it, the single fault would be spent on whatever
  // command the operation sends first, and the reorder would go through.
  fault.bmicOpcode = 0x56;
  ASSERT_TRUE(SelkSim::Control::FailNextCommands(handle, 1, fault));
  const Core::OperationReturn result = Renumber("AC:RENUM-REFUSED,LD:0", "1");
  EXPECT_THAT(result, Failed());
  EXPECT_EQ("5", ResultText(result, "ATTR_NAME_SCSI_SENSE_KEY"));
  Reenumerate();
  // Both drives of the attempted swap are checked, since a half-applied table could move one and
  // not the other.
  EXPECT_EQ("first", NameOf("AC:RENUM-REFUSED,LD:0"));
  EXPECT_EQ("second", NameOf("AC:RENUM-REFUSED,LD:1"));
}

}  // namespace
