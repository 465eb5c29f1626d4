// Host modes of a simulated storage system's initiators: the mode is written
// into the box's host records and shows on the next re-enumeration; the
// connection names survive the change.

#include <gtest/gtest.h>

#include "tests/operations/host/support/HostBench.h"
#include "tests/support/OperationResults.h"

using namespace HostTest;
using nlohmann::json;
using ZavoTest::Failed;
using ZavoTest::Succeeded;

namespace {

// Sets the host mode of single initiators and checks it in the box's host records and, after a
// re-enumeration, in the initiator's attribute. SetMode takes the initiator by identifier and
// performs the operation only if it is offered. The tests also cover the list of modes, a mode
// outside it, a host without a record and an initiator without a connection name.
constexpr char kHostModesOperation[] = "OPERATION_WRITE_MANAGE_HOST_MODE";
constexpr char kMode[] = "ATTR_NAME_HOST_MODE";
typedef std::vector<std::pair<std::string, std::string>> Names;

// The second host is not logged in, which the status mark in the steps below depends on. Its mode
// 3 is the one shown as VMware.
json ModeHosts() {
  return json::array(
      {{{"wwn", "10000090FA0A0B01"}, {"connectionName", "web01"}, {"hostMode", 1}},
       {{"wwn", "10000090FA0A0B02"}, {"connectionName", "db02"}, {"hostMode", 3}, {"loggedIn", false}}});
}

// The records are in the order of the hosts, and the tests pick them by position.
json Records() { return Model()["storageSystems"][0]["access"]["hostAttributes"]; }

// If the operation is not offered, the reason is recorded as a test failure and a default result
// is returned, so no null operation is performed.
Core::OperationReturn SetMode(const std::string& id, const std::string& mode) {
  const DevicePtr initiator = Initiator(id);
  const Common::shared_ptr<Core::DeviceOperation> operation = Offered(initiator, kHostModesOperation);
  EXPECT_NE(nullptr, operation.Get())
      << id << ": " << UnavailableReason(initiator, Catalogued(initiator, kHostModesOperation));
  if (operation.Get() == nullptr) return Core::OperationReturn();
  return PerformWith(initiator, operation, {{kMode, mode}});
}

TEST(WriteManageHostMode, TheModeIsReadBackAndTheNamesStay) {
  LoadAndDiscover(BoxEstate("TALLIS SAS 6000 ", ModeHosts()));
  EXPECT_EQ("Windows", DiscoveryTest::Text(Initiator("10000090FA0A0B01"), kMode));
  // The record is the position in the host records; number and status are the values expected
  // there. Default gives status 0 for the online host and 0x80 for the offline one, and the last
  // step, Solaris, takes the mark away again. The steps build on each other, so their order
  // matters.
  const struct {
    const char* id;
    const char* mode;
    size_t record;
    unsigned number;
    unsigned status;
  } steps[] = {
      {"10000090FA0A0B01", "Linux", 0, 2, 0},
      {"10000090FA0A0B01", "Default", 0, 0, 0},
      // An offline host set to the default mode is marked in its record.
      {"10000090FA0A0B02", "Default", 1, 0, 0x80},
      {"10000090FA0A0B02", "Solaris", 1, 5, 0},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(std::string(step.id) + " -> " + step.mode);
    const Core::OperationReturn result = SetMode(step.id, step.mode);
    ASSERT_THAT(result, Succeeded()) << Describe(result);
    Reenumerate();
    EXPECT_EQ(step.mode, DiscoveryTest::Text(Initiator(step.id), kMode));
    EXPECT_EQ(step.number, Records()[step.record]["mode"].get<unsigned>());
    EXPECT_EQ(step.status, Records()[step.record]["status"].get<unsigned>());
    // Both names are compared after each step, so a write that loses the name of the other host is
    // caught too.
    EXPECT_EQ((Names{{"10000090FA0A0B01", "web01"}, {"10000090FA0A0B02", "db02"}}), ConnectionNames());
  }
}

TEST(WriteManageHostMode, OffersTheBoxsModesWithTheLowestAsDefault) {
  LoadAndDiscover(BoxEstate("TALLIS SAS 6000 ", ModeHosts()));
  const DevicePtr initiator = Initiator("10000090FA0A0B02");
  const auto capabilities = Offered(initiator, kHostModesOperation)->GetCapabilities(initiator);
  // The order is that of the mode numbers and not of the alphabet: Default is 0, Windows 1, Linux
  // 2, VMware 3 and Solaris 5.
  EXPECT_EQ((std::vector<std::string>{"Default", "Windows", "Linux", "VMware", "OpenVMS", "Solaris"}),
            DiscoveryTest::Offered(capabilities, kMode));
  EXPECT_EQ(std::vector<std::string>{"VMware"}, DiscoveryTest::Current(capabilities, kMode));
  EXPECT_EQ(std::vector<std::string>{"Default"}, DiscoveryTest::Defaults(capabilities, kMode));
}

TEST(WriteManageHostMode, AModeTheBoxDoesNotOfferOrAHostWithoutARecordChangesNothing) {
  json hosts = ModeHosts();
  LoadAndDiscover(BoxEstate("TALLIS SAS 6000 ", hosts));
  const json before = Records();
  // The operation itself is offered here, so the failure comes from the value.
  Core::OperationReturn result = SetMode("10000090FA0A0B01", "Plan9");
  EXPECT_THAT(result, Failed());

  // Added by hand: named, but the box keeps no host record for it.
  json estate = BoxEstate("TALLIS SAS 6000 ", hosts);
  // Only the records are emptied. The host keeps its connection name, so the operation is still
  // offered and fails when it is performed.
  estate["storageSystems"][0]["access"] = {{"hostAttributes", json::array()}};
  LoadAndDiscover(estate);
  result = SetMode("10000090FA0A0B01", "Linux");
  EXPECT_THAT(result, Failed());
  EXPECT_EQ("ATTR_VALUE_OPERATION_FAILURE_REASON_NO_HOST_RECORD",
            ResultText(result, "ATTR_NAME_OPERATION_FAILURE_REASON"));
  // The refused write must not create the record it did not find.
  EXPECT_TRUE(Records().empty());
}

TEST(WriteManageHostMode, AnInitiatorWithoutAConnectionNameIsNotOffered) {
  LoadAndDiscover(BoxEstate("TALLIS SAS 6000 ", json::array({{{"wwn", "10000090FA0A0B05"}}})));
  const DevicePtr initiator = Initiator("10000090FA0A0B05");
  ASSERT_NE(nullptr, initiator.Get());
  // Asked through the catalogue, because SetMode would record a failure for an operation that is
  // not offered.
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_REQUIRES_CONNECTION_NAME",
            UnavailableReason(initiator, Catalogued(initiator, kHostModesOperation)));
}

}  // namespace
