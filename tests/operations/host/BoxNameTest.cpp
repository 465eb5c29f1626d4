// The box name of a simulated storage system: written into the controller
// parameters and read back by the storage system's information read on the
// next re-enumeration.

#include <gtest/gtest.h>

#include "tests/operations/host/support/HostBench.h"
#include "tests/support/OperationResults.h"

using namespace HostTest;
using nlohmann::json;
using ZavoTest::HasStatus;
using ZavoTest::Succeeded;

namespace {

constexpr char kBoxNameOperation[] = "OPERATION_WRITE_MANAGE_BOX_NAME";
constexpr char kName[] = "ATTR_NAME_BOX_NAME";

// Looks the storage system up again on each call, so that a check after Reenumerate sees the tree
// as it is then.
DevicePtr System() { return First("ATTR_VALUE_TYPE_STORAGE_SYSTEM"); }

TEST(WriteManageBoxName, TheNameShowsOnTheNextReadAndAnEmptyNameShowsTheChassisSerial) {
  LoadAndDiscover(BoxEstate("TALLIS SAS 6000 ", json::array()));
  ASSERT_NE(nullptr, Offered(System(), kBoxNameOperation).Get());
  // The rows build on each other: the refused name must leave the 20-character name of the row
  // before it in place.
  const struct {
    const char* name;
    const char* shown;
    const char* stored;  // the hardware name the box's controllers keep
  } cases[] = {
      {"Rack 4 shelf", "Rack 4 shelf", "Rack 4 shelf"},
      {"exactly-twenty-chars", "exactly-twenty-chars", "exactly-twenty-chars"},
      // Longer than the published limit: refused, the name stays.
      {"a name of twenty-five chr", "exactly-twenty-chars", "exactly-twenty-chars"},
      {"", "CHASSIS-7", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Core::OperationReturn result =
        PerformWith(System(), Offered(System(), kBoxNameOperation), {{kName, c.name}});
    // The expected outcome follows from the length: 20 characters are still accepted, the 25 of
    // the third row are not, and the refusal must name the argument.
    if (std::string(c.name).size() > 20) {
      EXPECT_THAT(result, HasStatus("ATTR_VALUE_STATUS_ARGUMENT_INVALID"));
      EXPECT_EQ(std::string(kName), result.GetValueString("ATTR_NAME_ARGUMENT_NAME").CStr());
    } else {
      // A failed write ends the test here, since the later rows would start from the wrong name.
      ASSERT_THAT(result, Succeeded()) << Describe(result);
    }
    Reenumerate();
    // The name in the tree and the one stored in the simulator are checked separately because they
    // differ in the last row: an empty stored name is shown as CHASSIS-7.
    EXPECT_EQ(c.shown, DiscoveryTest::Text(System(), kName));
    EXPECT_EQ(c.stored, Model()["storageSystems"][0]["controllers"][0]["hardwareName"].get<std::string>());
  }
}

TEST(WriteManageBoxName, OffersTheSerialAsDefaultBesideADifferentCurrentName) {
  LoadAndDiscover(BoxEstate("TALLIS SAS 6000 ", json::array()));
  const Common::shared_ptr<Core::DeviceOperation> operation = Offered(System(), kBoxNameOperation);
  ASSERT_NE(nullptr, operation.Get()) << UnavailableReason(System(), Catalogued(System(), kBoxNameOperation));
  // A name other than the serial is written first, so that the current and the default value are
  // two distinct choices.
  ASSERT_THAT(PerformWith(System(), operation, {{kName, "Lab box"}}), Succeeded());
  Reenumerate();
  const auto capabilities = operation->GetCapabilities(System());
  // The current name comes first and the serial second; the comparison depends on that order.
  EXPECT_EQ((std::vector<std::string>{"Lab box", "CHASSIS-7"}), DiscoveryTest::Offered(capabilities, kName));
  EXPECT_EQ(std::vector<std::string>{"Lab box"}, DiscoveryTest::Current(capabilities, kName));
  EXPECT_EQ(std::vector<std::string>{"CHASSIS-7"}, DiscoveryTest::Defaults(capabilities, kName));

  ASSERT_THAT(PerformWith(System(), operation, {{kName, ""}}), Succeeded());
  Reenumerate();
  // The box keeps no name (the tree shows the serial in its place): the
  // empty name is current, so sending it back keeps the box without one.
  const auto serialOnly = operation->GetCapabilities(System());
  EXPECT_EQ((std::vector<std::string>{"", "CHASSIS-7"}), DiscoveryTest::Offered(serialOnly, kName));
  EXPECT_EQ(std::vector<std::string>{""}, DiscoveryTest::Current(serialOnly, kName));
  EXPECT_EQ(std::vector<std::string>{"CHASSIS-7"}, DiscoveryTest::Defaults(serialOnly, kName));
}

TEST(WriteManageBoxName, WithoutTheNameNothingIsWritten) {
  LoadAndDiscover(BoxEstate("TALLIS SAS 6000 ", json::array()));
  const std::string before =
      Model()["storageSystems"][0]["controllers"][0]["hardwareName"].get<std::string>();
  // No arguments are passed at all. That differs from an empty name, which is a valid value and
  // clears the stored one; a missing name must be refused.
  const Core::OperationReturn result = PerformWith(System(), Offered(System(), kBoxNameOperation));
  EXPECT_EQ("ATTR_VALUE_STATUS_ARGUMENT_MISSING", ResultText(result, "ATTR_NAME_STATUS"));
  EXPECT_EQ(kName, ResultText(result, "ATTR_NAME_ARGUMENT_NAME"));
  // Compared with the name read before the attempt, so the check does not depend on what name the
  // estate starts with.
  EXPECT_EQ(before, Model()["storageSystems"][0]["controllers"][0]["hardwareName"].get<std::string>());
}

}  // namespace
