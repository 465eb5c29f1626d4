// Re-enabling and naming logical drives on the simulated controller: each
// write is checked by the next re-enumeration (the controller's own status
// and identify replies), with the filters over the states that refuse them.

#include <gtest/gtest.h>

#include <string>

#include "operations/drive/LogicalDriveWrites.h"
#include "selksim/Control.h"
#include "tests/operations/drive/support/DriveBench.h"
#include "tests/support/OperationResults.h"

using namespace DriveTest;
using nlohmann::json;
using ZavoTest::Failed;
using ZavoTest::HasStatus;
using ZavoTest::Succeeded;

namespace {

// Wraps the given logical drives in a one-element list: a single array over drives 0 to 2. That is
// why the tests below find the array as ",A:0" and its logical drives as ",LD:" plus their number.
json OneArray(const json& logicalDrives) {
  return json::array({DiscoveryTest::ArrayOf({0, 1, 2}, logicalDrives)});
}

// The rule the name argument's class publishes: its maximum length and its
// characters.
std::string PublishedNameRule(const Common::shared_ptr<Core::DeviceOperation>& operation,
                              const DevicePtr& drive) {
  // Looks through the direct children of the root for the class whose attribute name is the
  // logical drive name, then joins its maximum and its character set with a space, as in "64
  // ATTR_VALUE_TEXT_CHARACTERS_PRINTABLE_ASCII".
  const Common::shared_ptr<Core::Capability> root = operation->GetCapabilities(drive);
  for (Core::CapabilityList::iterator it = root->CapabilitiesBegin(); it != root->CapabilitiesEnd(); ++it) {
    if ((*it)->HasAttributeValue(Core::Capability::ATTR_NAME_ATTRIBUTE_NAME, "ATTR_NAME_LOGICAL_DRIVE_NAME"))
      return std::string((*it)->GetValueString(Core::Capability::ATTR_NAME_MAXIMUM_VALUE).CStr()) + " " +
             (*it)->GetValueString("ATTR_NAME_TEXT_CHARACTERS").CStr();
  }
  // No class for the name gives an empty string, so the caller's comparison fails with a readable
  // difference.
  return "";
}

// Drives 0 and 1 each start in one of the two disabled states and drive 2 in neither, so the last
// part can show what the operation does where there is nothing to re-enable.
TEST(ReenableLogicalDrive, LeavesEitherDisabledStateAndTheNextReadShowsIt) {
  const std::string id = "AC:REEN-01";
  LoadAndDiscover(Estate(
      "REEN-01",
      OneArray(json::array({{{"number", 0}, {"raid", "5"}, {"blocks", 4000000}, {"expandFailure", 1}},
                            {{"number", 1}, {"raid", "5"}, {"blocks", 4000000}, {"mediaExchanged", true}},
                            {{"number", 2}, {"raid", "5"}, {"blocks", 4000000}}}))));
  const struct {
    const char* drive;
    const char* attribute;
  } cases[] = {
      {",LD:0", "ATTR_NAME_EXPAND_FAILURE"},
      {",LD:1", "ATTR_NAME_MEDIA_EXCHANGE_READY"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.drive);
    const DevicePtr drive = Find(id + c.drive);
    ASSERT_NE(nullptr, drive.Get());
    // The attribute has to be there before the write; otherwise its absence after the
    // re-enumeration would prove nothing.
    ASSERT_TRUE(drive->HasAttribute(c.attribute));
    const Common::shared_ptr<Core::DeviceOperation> reenable =
        Offered(drive, "OPERATION_WRITE_REENABLE_LOGICAL_DRIVE");
    ASSERT_NE(nullptr, reenable.Get());
    EXPECT_EQ("", UnavailableReason(drive, reenable));
    const Core::OperationReturn done = PerformWith(drive, reenable);
    EXPECT_THAT(done, Succeeded()) << Describe(done);
    // The same device and operation objects are used again afterwards, so the two checks below
    // rely on the re-enumeration refreshing the drive in place.
    Reenumerate();
    EXPECT_FALSE(drive->HasAttribute(c.attribute));
    EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_NOT_DISABLED", UnavailableReason(drive, reenable));
  }
  // A drive in service: unavailable; performed anyway it sends nothing.
  const DevicePtr healthy = Find(id + ",LD:2");
  ASSERT_NE(nullptr, healthy.Get());
  // Constructed directly, not fetched through Offered, because an unavailable operation still has
  // to be asked for its reason and performed.
  Common::shared_ptr<Core::DeviceOperation> reenable(new Operations::WriteReenableLogicalDrive());
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_NOT_DISABLED", UnavailableReason(healthy, reenable));
  EXPECT_THAT(PerformWith(healthy, reenable), Succeeded());
}

// Nothing re-enumerates between the two performs. The first clears the failure at the controller
// while the drive object still carries it, so the second sends a command that the controller then
// refuses.
TEST(ReenableLogicalDrive, AFailedCommandIsReportedAndTheStateStays) {
  const std::string id = "AC:REEN-02";
  LoadAndDiscover(
      Estate("REEN-02", OneArray(json::array({{{"number", 0}, {"raid", "5"}, {"expandFailure", 1}}}))));
  const DevicePtr drive = Find(id + ",LD:0");
  ASSERT_NE(nullptr, drive.Get());
  // The engine's view is stale: the controller no longer has the failure.
  Common::shared_ptr<Core::DeviceOperation> reenable(new Operations::WriteReenableLogicalDrive());
  const Core::OperationReturn first = PerformWith(drive, reenable);
  ASSERT_THAT(first, Succeeded()) << Describe(first);
  const Core::OperationReturn again = PerformWith(drive, reenable);
  EXPECT_THAT(again, Failed());
  // Sense key 5 is ILLEGAL REQUEST in the SCSI standard: the refusal comes from the controller's
  // reply and not from a check made before sending.
  EXPECT_EQ("5", ResultText(again, "ATTR_NAME_SCSI_SENSE_KEY"));
}

// The states are written straight onto the discovered objects and nothing re-enumerates in the
// loop, so each row meets the filters with just the values it sets. In the last row both the array
// status and the drive type would refuse; the type is the reason reported, which shows that it is
// checked first.
TEST(ReenableLogicalDrive, FilterOrderOverArrayStates) {
  const std::string id = "AC:REEN-03";
  LoadAndDiscover(
      Estate("REEN-03", OneArray(json::array({{{"number", 0}, {"raid", "5"}, {"expandFailure", 1}}}))));
  const DevicePtr drive = Find(id + ",LD:0");
  const DevicePtr array = Find(id + ",A:0");
  ASSERT_NE(nullptr, drive.Get());
  ASSERT_NE(nullptr, array.Get());
  Common::shared_ptr<Core::DeviceOperation> reenable(new Operations::WriteReenableLogicalDrive());
  const struct {
    const char* arrayStatus;  // nullptr: removed
    const char* logicalType;  // nullptr: left alone
    const char* reason;
  } cases[] = {
      {"ATTR_VALUE_STATUS_OK", nullptr, ""},
      {"ATTR_VALUE_STATUS_SPARE_DRIVE_SIZE_TOO_SMALL", nullptr, ""},
      {"ATTR_VALUE_STATUS_HAS_INITIALIZING_LOGICAL_DRIVE", nullptr,
       "ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_INITIALIZING_LOGICAL_DRIVE"},
      {"ATTR_VALUE_STATUS_FAILED", nullptr, "ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_STATUS_NOT_OK"},
      {nullptr, nullptr, "ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_STATUS_NOT_OK"},
      {"ATTR_VALUE_STATUS_FAILED", "ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_BACKUP",
       "ATTR_VALUE_UNAVAILABLE_REASON_UNSUPPORTED_FOR_THIS_DRIVE_TYPE"},
  };
  const Common::string type = drive->GetValueString("ATTR_NAME_LOGICAL_DRIVE_TYPE");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    if (c.arrayStatus != nullptr) {
      array->SetAttribute(Core::Attribute("ATTR_NAME_STATUS", c.arrayStatus));
    } else {
      array->RemoveAttribute("ATTR_NAME_STATUS");
    }
    // A row without a type keeps whatever the row before left. The split mirror row therefore has
    // to stay last, or the rows after it would report the unsupported type.
    if (c.logicalType != nullptr)
      drive->SetAttribute(Core::Attribute("ATTR_NAME_LOGICAL_DRIVE_TYPE", c.logicalType));
    EXPECT_EQ(c.reason, UnavailableReason(drive, reenable));
  }
  drive->SetAttribute(Core::Attribute("ATTR_NAME_LOGICAL_DRIVE_TYPE", type));
}

// A name is stored as typed or refused with the reason: never cut, and no
// character of it changed.
TEST(SetLogicalDriveName, NamesTheFieldHoldsAreKeptAndOthersRefused) {
  // The rows build on each other: the shown name is what the last accepted row stored. After the
  // 64-character name is accepted, the three refused rows all still expect it.
  const std::string id = "AC:NAME-01";
  LoadAndDiscover(
      Estate("NAME-01", OneArray(json::array({{{"number", 0}, {"raid", "5"}, {"label", "old"}}}))));
  const DevicePtr drive = Find(id + ",LD:0");
  ASSERT_NE(nullptr, drive.Get());
  EXPECT_EQ("old", std::string(drive->GetValueString("ATTR_NAME_LOGICAL_DRIVE_NAME").CStr()));
  // Exactly the published maximum, so it has to be accepted; with "XYZ123" added it is 70
  // characters and has to be refused whole, not cut back to 64.
  const std::string sixtyFour(64, 'n');
  // The control character row is written as two adjacent literals because a hex escape takes in
  // all hex digits that follow: in one literal, "\x01b" would be read as a single escape and
  // swallow the letter b.
  const struct {
    std::string name;
    std::string shown;    // "" when the drive then has no name
    const char* refused;  // the reason, or null
  } cases[] = {
      {"Backup", "Backup", nullptr},
      {sixtyFour, sixtyFour, nullptr},
      // Longer than the published limit: refused, the name stays as it was.
      {sixtyFour + "XYZ123", sixtyFour, "ATTR_VALUE_OPERATION_FAILURE_REASON_TEXT_TOO_LONG"},
      {"caf\xe9", sixtyFour, "ATTR_VALUE_OPERATION_FAILURE_REASON_TEXT_NOT_PRINTABLE_ASCII"},
      {"a\x01"
       "b\x1b[31m",
       sixtyFour, "ATTR_VALUE_OPERATION_FAILURE_REASON_TEXT_NOT_PRINTABLE_ASCII"},
      {"Q3 (web) #2: ~/data", "Q3 (web) #2: ~/data", nullptr},
      {"", "", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Common::shared_ptr<Core::DeviceOperation> name =
        Offered(drive, "OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME");
    ASSERT_NE(nullptr, name.Get());
    EXPECT_EQ("64 ATTR_VALUE_TEXT_CHARACTERS_PRINTABLE_ASCII", PublishedNameRule(name, drive));
    const Core::OperationReturn done = PerformWith(drive, name, {{"ATTR_NAME_LOGICAL_DRIVE_NAME", c.name}});
    // A refusal has to name both the argument and the reason, so that a caller can tell a name
    // that is too long from one with unprintable characters.
    if (c.refused != nullptr) {
      EXPECT_THAT(done, HasStatus("ATTR_VALUE_STATUS_ARGUMENT_INVALID"));
      EXPECT_EQ("ATTR_NAME_LOGICAL_DRIVE_NAME", ResultText(done, "ATTR_NAME_ARGUMENT_NAME"));
      EXPECT_EQ(c.refused, ResultText(done, "ATTR_NAME_OPERATION_FAILURE_REASON"));
    } else {
      EXPECT_THAT(done, Succeeded()) << Describe(done);
    }
    // Needed after refusals too: it shows that the controller itself still holds the earlier name,
    // not merely that the drive object was left alone.
    Reenumerate();
    EXPECT_EQ(c.shown, std::string(drive->GetValueString("ATTR_NAME_LOGICAL_DRIVE_NAME").CStr()));
  }
}

TEST(SetLogicalDriveName, MissingArgumentSendsNothingAndTheCapabilityShowsTheName) {
  const std::string id = "AC:NAME-02";
  LoadAndDiscover(Estate(
      "NAME-02", OneArray(json::array({{{"number", 0}, {"raid", "5"}, {"blocks", 4000000}, {"label", "keep"}},
                                       {{"number", 1}, {"raid", "5"}, {"blocks", 4000000}}}))));
  const DevicePtr named = Find(id + ",LD:0");
  const DevicePtr unnamed = Find(id + ",LD:1");
  ASSERT_NE(nullptr, named.Get());
  ASSERT_NE(nullptr, unnamed.Get());
  Common::shared_ptr<Core::DeviceOperation> name(new Operations::WriteSetLogicalDriveName());
  // Performed without arguments. This has to differ from passing an empty name, which is accepted
  // and clears the name in the last row of the test above.
  const Core::OperationReturn missing = PerformWith(named, name);
  EXPECT_EQ("ATTR_VALUE_STATUS_ARGUMENT_MISSING", ResultText(missing, "ATTR_NAME_STATUS"));
  EXPECT_EQ("ATTR_NAME_LOGICAL_DRIVE_NAME", ResultText(missing, "ATTR_NAME_ARGUMENT_NAME"));
  Reenumerate();
  EXPECT_EQ("keep", std::string(named->GetValueString("ATTR_NAME_LOGICAL_DRIVE_NAME").CStr()));

  // A drive with a name has it marked as the current value, while a drive without one is given an
  // empty default.
  EXPECT_EQ(std::vector<std::string>{"keep"},
            DiscoveryTest::Current(name->GetCapabilities(named), "ATTR_NAME_LOGICAL_DRIVE_NAME"));
  EXPECT_EQ(std::vector<std::string>{""},
            DiscoveryTest::Defaults(name->GetCapabilities(unnamed), "ATTR_NAME_LOGICAL_DRIVE_NAME"));

  // The filter: a drive the controller does not have configured, one that
  // initialises its parity.
  EXPECT_EQ("", UnavailableReason(named, name));
  // Kept so that the discovered status can be put back once the two made-up ones below have been
  // tried.
  const Common::string status = named->GetValueString("ATTR_NAME_STATUS");
  named->SetAttribute(Core::Attribute("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_NOT_CONFIGURED"));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_NOT_CONFIGURED", UnavailableReason(named, name));
  named->SetAttribute(Core::Attribute("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_RPI_IN_PROGRESS"));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_STATUS_INITIALIZING",
            UnavailableReason(named, name));
  named->SetAttribute(Core::Attribute("ATTR_NAME_STATUS", status));
}

}  // namespace
