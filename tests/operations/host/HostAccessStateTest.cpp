// What the host-access writes change on a simulated storage system is kept
// in the simulator's state file: a restart from it brings back the lock, the
// box name, the connection names, the access list and the host modes.

#include <gtest/gtest.h>

#include "selksim/Control.h"
#include "tests/operations/host/support/HostBench.h"
#include "tests/support/OperationResults.h"
#include "tests/support/TempDir.h"

using namespace HostTest;
using nlohmann::json;
using ZavoTest::Succeeded;
namespace Control = SelkSim::Control;

namespace {

// Makes a series of host-access writes on one simulated box, restarts the simulator and compares
// its storage systems before and after. The state file is set after the estate is loaded and
// before the first write. Perform records a failed write without ending the test, so the writes
// after it still run.
void Perform(const DevicePtr& device, const char* operation, const Arguments& arguments = {}) {
  const Core::OperationReturn result = PerformWith(device, Catalogued(device, operation), arguments);
  EXPECT_THAT(result, Succeeded()) << operation << ": " << Describe(result);
}

TEST(HostAccessState, EveryChangeSurvivesARestartFromTheStateFile) {
  LoadAndDiscover(
      BoxEstate("TALLIS SAS 6000 ",
                json::array({{{"wwn", std::string(kLocalPort)}, {"connectionName", "web01"}, {"hostMode", 1}},
                             {{"wwn", "10000090FA0A0B02"}, {"connectionName", "db02"}}})));
  ZavoTest::TempDir dir;
  Control::SetStateFile(dir.Path() + "/state.json");
  DevicePtr system = First("ATTR_VALUE_TYPE_STORAGE_SYSTEM");
  Perform(system, "OPERATION_WRITE_LOCK_STORAGE_SYSTEM");
  Perform(system, "OPERATION_WRITE_MANAGE_BOX_NAME", {{"ATTR_NAME_BOX_NAME", "kept box"}});
  Perform(system, "OPERATION_WRITE_CREATE_INITIATOR",
          {{"ATTR_NAME_INITIATOR_ID", "10000090FA0A0B0C"}, {"ATTR_NAME_CONNECTION_NAME", "added"}});
  Perform(system, "OPERATION_WRITE_MANAGE_SSP_STATE",
          {{"ATTR_NAME_SSP_STATE", "ATTR_VALUE_SSP_STATE_ENABLED"}});
  // The system pointer found before this point is not used after it; the initiators are looked up
  // afresh by identifier.
  Reenumerate();
  Perform(Initiator("10000090FA0A0B02"), "OPERATION_WRITE_MANAGE_HOST_MODE",
          {{"ATTR_NAME_HOST_MODE", "Linux"}});
  Perform(Initiator("10000090FA0A0B02"), "OPERATION_WRITE_MANAGE_CONNECTION_NAME",
          {{"ATTR_NAME_CONNECTION_NAME", "db02-renamed"}});

  // A copy, so the restart cannot change it, and the reference below stays valid as long as the
  // copy does.
  const json before = Model();
  const json& box = before["storageSystems"][0];
  // These checks show that the writes reached the box. Without them, two equal but unchanged
  // models would pass the final comparison.
  EXPECT_EQ("thisHost", box["lock"]);
  EXPECT_EQ("kept box", box["controllers"][0]["hardwareName"]);
  EXPECT_TRUE(box["access"]["enforced"].get<bool>());
  // Switching the access controls on lists a single initiator, although the box knows three hosts
  // by then.
  EXPECT_EQ(1u, box["access"]["acl"].size());
  EXPECT_EQ(2u, box["access"]["hostAttributes"][1]["mode"].get<unsigned>());
  EXPECT_EQ("db02-renamed", box["hosts"][1]["connectionName"]);
  EXPECT_EQ("added", box["hosts"][2]["connectionName"]);

  std::string error;
  ASSERT_TRUE(Control::Restart(&error)) << error;
  EXPECT_EQ("", Control::StartupMessage());
  json after = Model();
  Control::SetStateFile("");
  EXPECT_EQ(before["storageSystems"], after["storageSystems"]);
}

}  // namespace
