// Initiators added by hand to a simulated storage system: the identifier and
// its connection name go into the box's table, and the next re-enumeration
// shows the new initiator.

#include <gtest/gtest.h>

#include "tests/operations/host/support/HostBench.h"
#include "tests/support/OperationResults.h"

using namespace HostTest;
using nlohmann::json;
using ZavoTest::Failed;
using ZavoTest::Succeeded;

namespace {

// Adds initiators to a simulated storage system by identifier and connection name, then checks the
// box's host table and the initiators found by the next re-enumeration. Create performs the
// offered operation on the current storage system, so an estate that offers it must be loaded
// first. The tests cover new and known identifiers, refused arguments, a full table and a box that
// keeps identifiers as text.
constexpr char kInitiatorsOperation[] = "OPERATION_WRITE_CREATE_INITIATOR";
constexpr char kId[] = "ATTR_NAME_INITIATOR_ID";
constexpr char kInitiatorsName[] = "ATTR_NAME_CONNECTION_NAME";
typedef std::vector<std::pair<std::string, std::string>> Names;

DevicePtr InitiatorsSystem() { return First("ATTR_VALUE_TYPE_STORAGE_SYSTEM"); }

// The operation has to be offered on the loaded box; the tests that expect a successful creation
// assert this before their first call.
Core::OperationReturn Create(const Arguments& arguments) {
  return PerformWith(InitiatorsSystem(), Offered(InitiatorsSystem(), kInitiatorsOperation), arguments);
}

json OneHost() { return json::array({{{"wwn", "10000090FA0A0B01"}, {"connectionName", "web01"}}}); }

TEST(WriteCreateInitiator, ANewIdentifierBecomesAnInitiatorAndAKnownOneIsRenamed) {
  LoadAndDiscover(BoxEstate("TALLIS SAS 6000 ", OneHost()));
  ASSERT_NE(nullptr, Offered(InitiatorsSystem(), kInitiatorsOperation).Get());
  // The identifier is given in lower case and comes back in upper case, ending in 0BFF.
  Core::OperationReturn result = Create({{kId, "10000090fa0a0bff"}, {kInitiatorsName, "backup"}});
  ASSERT_THAT(result, Succeeded()) << Describe(result);
  Reenumerate();
  EXPECT_EQ((Names{{"10000090FA0A0B01", "web01"}, {"10000090FA0A0BFF", "backup"}}), ConnectionNames());
  // An initiator that was only entered by hand shows as offline.
  EXPECT_EQ("ATTR_VALUE_STATUS_OFFLINE",
            DiscoveryTest::Text(Initiator("10000090FA0A0BFF"), "ATTR_NAME_STATUS"));

  // This identifier is in the table already, so its entry gets the new name; the count of two
  // below shows that no second entry was made.
  result = Create({{kId, "10000090FA0A0B01"}, {kInitiatorsName, "web-renamed"}});
  ASSERT_THAT(result, Succeeded()) << Describe(result);
  Reenumerate();
  EXPECT_EQ((Names{{"10000090FA0A0B01", "web-renamed"}, {"10000090FA0A0BFF", "backup"}}), ConnectionNames());
  EXPECT_EQ(2u, Model()["storageSystems"][0]["hosts"].size());
}

TEST(WriteCreateInitiator, RefusesArgumentsBeforeWritingAnything) {
  LoadAndDiscover(BoxEstate("TALLIS SAS 6000 ", OneHost()));
  // The last field is the argument the refusal has to name. With nothing given, that is the
  // connection name and not the identifier. An identifier needs exactly 16 digits here, so 15 and
  // 17 are refused, and the one ending in ZZ has the right length but the wrong characters. A name
  // of 17 characters is too long.
  const struct {
    const char* name;
    Arguments arguments;
    const char* status;
    const char* argument;
  } cases[] = {
      {"nothing", {}, "ATTR_VALUE_STATUS_ARGUMENT_MISSING", kInitiatorsName},
      {"no name", {{kId, "10000090FA0A0BFF"}}, "ATTR_VALUE_STATUS_ARGUMENT_MISSING", kInitiatorsName},
      {"no identifier", {{kInitiatorsName, "x"}}, "ATTR_VALUE_STATUS_ARGUMENT_MISSING", kId},
      {"15 digits",
       {{kId, "10000090FA0A0BF"}, {kInitiatorsName, "x"}},
       "ATTR_VALUE_STATUS_ARGUMENT_INVALID",
       kId},
      {"17 digits",
       {{kId, "10000090FA0A0BFFF"}, {kInitiatorsName, "x"}},
       "ATTR_VALUE_STATUS_ARGUMENT_INVALID",
       kId},
      {"not hexadecimal",
       {{kId, "10000090FA0A0BZZ"}, {kInitiatorsName, "x"}},
       "ATTR_VALUE_STATUS_ARGUMENT_INVALID",
       kId},
      {"empty name",
       {{kId, "10000090FA0A0BFF"}, {kInitiatorsName, ""}},
       "ATTR_VALUE_STATUS_ARGUMENT_INVALID",
       kInitiatorsName},
      {"17-character name",
       {{kId, "10000090FA0A0BFF"}, {kInitiatorsName, "seventeen-chars-x"}},
       "ATTR_VALUE_STATUS_ARGUMENT_INVALID",
       kInitiatorsName},
  };
  const json before = Model()["storageSystems"][0]["hosts"];
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Core::OperationReturn result = Create(c.arguments);
    EXPECT_EQ(c.status, ResultText(result, "ATTR_NAME_STATUS"));
    EXPECT_EQ(c.argument, ResultText(result, "ATTR_NAME_ARGUMENT_NAME"));
  }
  // Compared once after all the cases, so a write by one of them would show here.
  EXPECT_EQ(before, Model()["storageSystems"][0]["hosts"]);
}

TEST(WriteCreateInitiator, AFullTableIsRefusedWithoutLosingAnEntry) {
  json hosts = json::array();
  // Twelve fixed digits, four from the counter and the terminating zero.
  char wwn[17];
  // Fills the table with 63 named hosts, whose identifiers end in 0000 to 003E.
  for (unsigned i = 0; i < 63; ++i) {
    std::snprintf(wwn, sizeof wwn, "10000090FA0A%04X", i);
    hosts.push_back({{"wwn", wwn}, {"connectionName", "named"}});
  }
  LoadAndDiscover(BoxEstate("TALLIS SAS 6000 ", hosts));
  // The new identifier sorts before all the others. If it were put in at the front, the last entry
  // would be the one pushed out, which is why the entry ending in 003E is checked afterwards.
  const Core::OperationReturn result =
      Create({{kId, "0000000000000001"}, {kInitiatorsName, "first-in-order"}});
  EXPECT_THAT(result, Failed());
  EXPECT_EQ("ATTR_VALUE_OPERATION_FAILURE_REASON_TOO_MANY_CONNECTION_NAMES",
            ResultText(result, "ATTR_NAME_OPERATION_FAILURE_REASON"));
  Reenumerate();
  EXPECT_EQ(nullptr, Initiator("0000000000000001").Get());
  EXPECT_EQ("named", DiscoveryTest::Text(Initiator("10000090FA0A003E"), kInitiatorsName));
}

// A box whose controller keeps identifiers as text (no SAS features, not on
// fibre): up to 16 letters or digits, read back as written in upper case.
TEST(WriteCreateInitiator, TextIdentifiersAreKeptWhole) {
  json estate = BoxEstate("TALLIS SAS 6000 ", json::array(), false);
  estate["storageSystems"][0]["controllers"][0]["sas"] = false;
  LoadAndDiscover(estate);
  ASSERT_NE(nullptr, Offered(InitiatorsSystem(), kInitiatorsOperation).Get());
  // Six characters are enough for a text identifier, and the next one uses all 16. The second is
  // created without a re-enumeration between, so it must keep the first. A hyphen is refused even
  // though the text is short enough.
  Core::OperationReturn result = Create({{kId, "host7a"}, {kInitiatorsName, "short"}});
  ASSERT_THAT(result, Succeeded()) << Describe(result);
  result = Create({{kId, "SIXTEENCHARSHOST"}, {kInitiatorsName, "long"}});
  ASSERT_THAT(result, Succeeded()) << Describe(result);
  EXPECT_EQ("ATTR_VALUE_STATUS_ARGUMENT_INVALID",
            ResultText(Create({{kId, "host-7"}, {kInitiatorsName, "x"}}), "ATTR_NAME_STATUS"));
  Reenumerate();
  // Initiators without a connection name are left out, so only the two created here are compared.
  Names named;
  for (const auto& entry : ConnectionNames()) {
    if (!entry.second.empty()) named.push_back(entry);
  }
  EXPECT_EQ((Names{{"HOST7A", "short"}, {"SIXTEENCHARSHOST", "long"}}), named);
}

}  // namespace
