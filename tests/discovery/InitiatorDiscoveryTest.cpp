// Initiator discovery's availability and its handling of a storage system
// without logical drives.

#include <gtest/gtest.h>

#include "discovery/ArrayControllerDiscovery.h"
#include "discovery/InitiatorDiscovery.h"
#include "discovery/StorageSystemDiscovery.h"
#include "schema/StorageSystem.h"
#include "tests/discovery/support/DiscoveryBench.h"
#include "tests/support/OperationResults.h"

using namespace DiscoveryTest;
using nlohmann::json;
using ZavoTest::Succeeded;

namespace {

// Each test describes a small simulated estate, loads it, discovers its storage system under a
// root and then looks at what DiscoverInitiator's filter or the operation itself leaves on that
// device. Box gives the estate and DiscoveredSystem the device, so Load has to run before
// DiscoveredSystem. The tests publish the logical drive count by hand, because the filter depends
// on it and the estate holds no logical drives. Performing the operation then shows up as
// initiator children, an access list and an SSP state on the storage system.
json Box(const char* productId) {
  json controller = {{"serialNumber", "R-1"},
                     {"paths", json::array({{{"host", "controller:0"}, {"port", 0}}})}};
  return json{{"controllers", json::array({Controller("PENRITH", "LOCAL-1", 3)})},
              {"storageSystems", json::array({{{"productId", productId},
                                               {"chassisSerialNumber", "BOX-9"},
                                               {"controllers", json::array({controller})}}})}};
}

// The storage system under a root kept for the rest of the test program.
DevicePtr DiscoveredSystem(bool withControllers) {
  const DevicePtr root = KeptRoot();
  Perform<Operations::DiscoverStorageSystem>(root);
  // at(0) throws when the discovery published no storage system, so a broken estate ends the test
  // here instead of handing a null device to the caller.
  const DevicePtr system = ChildrenOfType(root, "ATTR_VALUE_TYPE_STORAGE_SYSTEM").at(0);
  if (withControllers) {
    Perform<Operations::DiscoverArrayController>(system);
  }
  // Checked in both modes: with false it proves that storage system discovery alone publishes no
  // controllers, which the CONTROLLER_NOT_YET_DISCOVERED case relies on.
  EXPECT_EQ(withControllers ? 1u : 0u, ChildrenOfType(system, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER").size());
  return system;
}

std::string Reason(const Core::FilterReturn& result) {
  return result.GetValueString("ATTR_NAME_UNAVAILABLE_REASON").CStr();
}

TEST(InitiatorDiscovery, AvailableOnlyOnConfiguredSecondGenerationSystems) {
  Operations::DiscoverInitiator operation;
  // The product id is padded with blanks to 16 characters, the width of the product field in SCSI
  // inquiry data.
  Load(Box("TALLIS SAS 6000 "));
  const DevicePtr bare = DiscoveredSystem(false);
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_NOT_YET_DISCOVERED",
            Reason(operation.Filter()->Apply(bare)));

  const DevicePtr system = DiscoveredSystem(true);
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_NOT_CONFIGURED",
            Reason(operation.Filter()->Apply(system)));
  // A count of zero leaves the operation as unavailable as no published count does; only the count
  // of 2 below opens it.
  Core::AttributePublisher::Publish(*system, Core::Attribute("ATTR_NAME_LOGICAL_DRIVE_COUNT", "0"));
  EXPECT_FALSE(operation.Filter()->Apply(system).IsAvailable());
  Core::AttributePublisher::Publish(*system, Core::Attribute("ATTR_NAME_LOGICAL_DRIVE_COUNT", "2"));
  // Put there beforehand so that the HasAttribute check below means something: merely applying the
  // filter takes an earlier state off the device.
  Core::AttributePublisher::Publish(*system,
                                    Core::Attribute("ATTR_NAME_SSP_STATE", "ATTR_VALUE_SSP_STATE_ENABLED"));
  EXPECT_TRUE(operation.Filter()->Apply(system).IsAvailable());
  EXPECT_FALSE(system->HasAttribute("ATTR_NAME_SSP_STATE"));

  // No drive count is published for this system either, yet the reason is the product and not
  // CONTROLLER_NOT_CONFIGURED, so the product is judged before the count.
  Load(Box("OMBREL 4000     "));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_SSP_NOT_SUPPORTED",
            Reason(operation.Filter()->Apply(DiscoveredSystem(true))));
}

TEST(InitiatorDiscovery, SystemWithoutLogicalDrivesHasAnEmptyAccessListAndNoState) {
  Load(Box("TALLIS SAS 6000 "));
  const DevicePtr device = DiscoveredSystem(true);
  Core::AttributePublisher::Publish(*device, Core::Attribute("ATTR_NAME_LOGICAL_DRIVE_COUNT", "0"));
  Schema::StorageSystem* system = dynamic_cast<Schema::StorageSystem*>(device.Get());
  ASSERT_NE(nullptr, system);
  // Without this entry the empty list expected below would also hold if the operation never
  // touched the list.
  system->AddAccessEntry(Schema::StorageSystem::AccessEntry(1, "STALE"));
  Perform<Operations::DiscoverInitiator>(device);
  EXPECT_EQ(0u, system->GetAccessList().Size());
  EXPECT_FALSE(device->HasAttribute("ATTR_NAME_SSP_STATE"));
}

// Through the simulated library: the storage system's known hosts with their
// connection names, and whether each is logged in on either of its ports.
TEST(InitiatorDiscovery, FindsTheStorageSystemsHostsWithNamesAndLogins) {
  json estate = Box("TALLIS SAS 6000 ");
  // The hosts cover a login that the estate leaves at its default, a host marked as logged out,
  // and a login on port 1 by a host without a connection name.
  estate["storageSystems"][0]["hosts"] =
      json::array({{{"wwn", "10000090FA0A0B01"}, {"connectionName", "web01"}},
                   {{"wwn", "10000090FA0A0B02"}, {"connectionName", "db-cluster-node2"}, {"loggedIn", false}},
                   {{"wwn", "10000090FA0A0B03"}, {"port", 1}}});
  Load(estate);
  const DevicePtr device = DiscoveredSystem(true);
  Core::AttributePublisher::Publish(*device, Core::Attribute("ATTR_NAME_LOGICAL_DRIVE_COUNT", "1"));
  Operations::DiscoverInitiator operation;
  ASSERT_TRUE(operation.Filter()->Apply(device).IsAvailable());
  const Core::OperationReturn result = Perform<Operations::DiscoverInitiator>(device);
  EXPECT_THAT(result, Succeeded());
  EXPECT_EQ("ATTR_VALUE_SSP_STATE_DISABLED", Text(device, "ATTR_NAME_SSP_STATE"));

  struct Expected {
    const char* id;
    const char* name;
    const char* status;
  };
  const Expected table[] = {{"10000090FA0A0B01", "web01", "ATTR_VALUE_STATUS_ONLINE"},
                            {"10000090FA0A0B02", "db-cluster-node2", "ATTR_VALUE_STATUS_OFFLINE"},
                            {"10000090FA0A0B03", "", "ATTR_VALUE_STATUS_ONLINE"}};
  // The loop only looks up the expected ids, so this count is what would catch an additional
  // initiator.
  ASSERT_EQ(3u, ChildrenOfType(device, "ATTR_VALUE_TYPE_INITIATOR").size());
  for (const Expected& expected : table) {
    SCOPED_TRACE(expected.id);
    const DevicePtr initiator = ChildWith(device, "ATTR_NAME_INITIATOR_ID", expected.id);
    ASSERT_NE(nullptr, initiator.Get());
    EXPECT_EQ(expected.name, Text(initiator, "ATTR_NAME_CONNECTION_NAME"));
    EXPECT_EQ(expected.status, Text(initiator, "ATTR_NAME_STATUS"));
    EXPECT_EQ("ATTR_VALUE_LOCATION_REMOTE", Text(initiator, "ATTR_NAME_LOCATION"));
  }
}

}  // namespace
