// Connection names of a simulated storage system's initiators: the table is
// rebuilt from every initiator's name and written whole; the next
// re-enumeration reads the names back from the box.

#include <gtest/gtest.h>

#include "schema/StorageSystem.h"
#include "selksim/Control.h"
#include "tests/operations/host/support/HostBench.h"
#include "tests/support/OperationResults.h"

using namespace HostTest;
using nlohmann::json;
using ZavoTest::Failed;
using ZavoTest::Succeeded;
namespace Control = SelkSim::Control;

namespace {

constexpr char kConnectionNamesOperation[] = "OPERATION_WRITE_MANAGE_CONNECTION_NAME";
constexpr char kConnectionName[] = "ATTR_NAME_CONNECTION_NAME";
typedef std::vector<std::pair<std::string, std::string>> Names;

json Hosts() {
  return json::array({{{"wwn", "10000090FA0A0B01"}, {"connectionName", "web01"}},
                      {{"wwn", "10000090FA0A0B02"}, {"connectionName", ""}, {"inTable", false}},
                      {{"wwn", "10000090FA0A0B03"}, {"connectionName", "db"}, {"loggedIn", false}}});
}

Core::OperationReturn Rename(const std::string& id, const std::string& name) {
  const DevicePtr initiator = Initiator(id);
  EXPECT_NE(nullptr, initiator.Get()) << id;
  if (initiator.Get() == nullptr) return Core::OperationReturn();
  return PerformWith(initiator, Offered(initiator, kConnectionNamesOperation), {{kConnectionName, name}});
}

std::string StoredName(size_t host) {
  return Model()["storageSystems"][0]["hosts"][host]["connectionName"].get<std::string>();
}

TEST(WriteManageConnectionName, EachChangeIsReadBackFromTheBox) {
  LoadAndDiscover(BoxEstate("TALLIS SAS 6000 ", Hosts()));
  // The table's hosts first, then the one that is only logged in.
  ASSERT_EQ((Names{{"10000090FA0A0B01", "web01"}, {"10000090FA0A0B03", "db"}, {"10000090FA0A0B02", ""}}),
            ConnectionNames());
  const struct {
    const char* id;
    const char* name;
    Names after;
  } steps[] = {
      // Named, the initiator joins the table in the place the box gives it.
      {"10000090FA0A0B02",
       "app02",
       {{"10000090FA0A0B01", "web01"}, {"10000090FA0A0B02", "app02"}, {"10000090FA0A0B03", "db"}}},
      // An empty name takes the initiator out of the table; it stays known
      // while it is logged in, after the table's hosts as the box lists it.
      {"10000090FA0A0B01",
       "",
       {{"10000090FA0A0B02", "app02"}, {"10000090FA0A0B03", "db"}, {"10000090FA0A0B01", ""}}},
      {"10000090FA0A0B03",
       "sixteen-chars-ok",
       {{"10000090FA0A0B02", "app02"}, {"10000090FA0A0B03", "sixteen-chars-ok"}, {"10000090FA0A0B01", ""}}},
      // Longer than the table's field: refused, the name stays.
      {"10000090FA0A0B03",
       "seventeen-chars-x",
       {{"10000090FA0A0B02", "app02"}, {"10000090FA0A0B03", "sixteen-chars-ok"}, {"10000090FA0A0B01", ""}}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(std::string(step.id) + " -> " + step.name);
    const Core::OperationReturn result = Rename(step.id, step.name);
    if (std::string(step.name).size() > 16) {
      EXPECT_THAT(result, ZavoTest::HasStatus("ATTR_VALUE_STATUS_ARGUMENT_INVALID"));
    } else {
      ASSERT_THAT(result, Succeeded()) << Describe(result);
    }
    Reenumerate();
    EXPECT_EQ(step.after, ConnectionNames());
  }
  EXPECT_EQ("", StoredName(0));
  EXPECT_EQ("app02", StoredName(1));
  // The tree lists them as an engine started afresh on the box as it is now.
  const Names shown = ConnectionNames();
  LoadAndDiscover(Model());
  EXPECT_EQ(shown, ConnectionNames());
}

TEST(WriteManageConnectionName, OffersTheIdentifierAsTheDefaultName) {
  LoadAndDiscover(BoxEstate("TALLIS SAS 6000 ", Hosts()));
  const DevicePtr initiator = Initiator("10000090FA0A0B01");
  const auto capabilities = Offered(initiator, kConnectionNamesOperation)->GetCapabilities(initiator);
  EXPECT_EQ((std::vector<std::string>{"web01", "10000090FA0A0B01"}),
            DiscoveryTest::Offered(capabilities, kConnectionName));
  EXPECT_EQ(std::vector<std::string>{"web01"}, DiscoveryTest::Current(capabilities, kConnectionName));
  EXPECT_EQ(std::vector<std::string>{"10000090FA0A0B01"},
            DiscoveryTest::Defaults(capabilities, kConnectionName));
}

TEST(WriteManageConnectionName, AFailedWriteKeepsTheOldNameEverywhere) {
  LoadAndDiscover(BoxEstate("TALLIS SAS 6000 ", Hosts()));
  const DevicePtr system = First("ATTR_VALUE_TYPE_STORAGE_SYSTEM");
  ASSERT_TRUE(Control::FailNextCommands(
      dynamic_cast<Schema::StorageSystem&>(*system).ConcreteBMICDevice::GetHandle(), 1, Control::Fault()));
  const Core::OperationReturn result = Rename("10000090FA0A0B01", "lost");
  EXPECT_THAT(result, Failed());
  EXPECT_EQ("web01", DiscoveryTest::Text(Initiator("10000090FA0A0B01"), kConnectionName));
  EXPECT_EQ("web01", StoredName(0));
}

// The table holds 63 entries: a 64th named initiator would push one out, so
// nothing is written.
TEST(WriteManageConnectionName, MoreNamedInitiatorsThanTheTableHoldsAreRefused) {
  json hosts = json::array();
  char wwn[17];
  for (unsigned i = 0; i < 64; ++i) {
    std::snprintf(wwn, sizeof wwn, "10000090FA0A%04X", i);
    hosts.push_back({{"wwn", wwn}, {"connectionName", i < 63 ? "named" : ""}});
  }
  LoadAndDiscover(BoxEstate("TALLIS SAS 6000 ", hosts));
  const Core::OperationReturn result = Rename("10000090FA0A003F", "the64th");
  EXPECT_THAT(result, Failed());
  EXPECT_EQ("ATTR_VALUE_OPERATION_FAILURE_REASON_TOO_MANY_CONNECTION_NAMES",
            ResultText(result, "ATTR_NAME_OPERATION_FAILURE_REASON"));
  EXPECT_EQ("", DiscoveryTest::Text(Initiator("10000090FA0A003F"), kConnectionName));
  Reenumerate();
  EXPECT_EQ("named", DiscoveryTest::Text(Initiator("10000090FA0A0000"), kConnectionName));
  EXPECT_EQ("", DiscoveryTest::Text(Initiator("10000090FA0A003F"), kConnectionName));
}

}  // namespace
