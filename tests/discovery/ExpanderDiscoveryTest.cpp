// Expanders of a local SAS controller: those outside any enclosure under the
// controller, those inside an enclosure under that enclosure.

#include <gtest/gtest.h>

#include <string>

#include "core/PassMemo.h"
#include "discovery/ExpanderDiscovery.h"
#include "discovery/StorageEnclosureDiscovery.h"
#include "registry/Startup.h"
#include "schema/ArrayController.h"
#include "selk/CacheSwitches.h"
#include "selksim/Control.h"
#include "tests/discovery/support/DiscoveryBench.h"
#include "tests/support/OperationResults.h"

using namespace DiscoveryTest;
using nlohmann::json;
using ZavoTest::Succeeded;

namespace {

// Places four simulated expanders, two inside enclosures and two outside, and checks which device
// each one is published under and with which attributes. The enclosure discovery runs before an
// enclosure is asked for its expanders, because the enclosures it publishes are the parents. After
// that the controller and each enclosure run the same expander discovery and pick out the
// expanders of their own box. Further tests cover the operation's filter, the sharing of one
// report within a pass, the saved state form and the way through re-enumeration.
bool Available(const DevicePtr& device, std::string* reason = nullptr) {
  Operations::DiscoverExpander operation;
  // Only the filter is asked; the operation itself is never performed, so nothing gets published
  // by this check.
  Core::FilterReturn result = operation.Filter()->Apply(device);
  // The string is written only when the filter gives a reason and is otherwise left as it was.
  // Callers that reuse one string clear it first, or an old reason could pass for the new one.
  if (reason != nullptr && result.HasAttribute("ATTR_NAME_UNAVAILABLE_REASON")) {
    *reason = result.GetValueString("ATTR_NAME_UNAVAILABLE_REASON").CStr();
  }
  return result.IsAvailable();
}

// An expander's enclosure number counts from 1 in the order of the enclosures array, and 0 means
// outside any enclosure. E01 thus belongs to ENC-1, E02 to ENC-2, and E03 and E04 to the
// controller. ENC-2 has two paths, its own port 1E box 2 and then 2E box 5, and activePath 1
// selects the second. The sas flag false gives the same estate in port mode.
json ExpanderEstate(bool sas) {
  json box1 = {{"port", "1I"}, {"box", 1}, {"serialNumber", "ENC-1"}};
  json box2 = {{"port", "1E"},
               {"box", 2},
               {"serialNumber", "ENC-2"},
               {"morePaths", json::array({{{"port", "2E"}, {"box", 5}}})},
               {"activePath", 1}};
  json c = Controller("PENRITH", "PCTL-0001", 3);
  c["sas"] = sas;
  c["ports"] = json::array({{{"name", "1I"}}, {{"name", "1E"}}, {{"name", "2E"}}});
  c["enclosures"] = json::array({box1, box2});
  c["expanders"] = json::array({
      {{"enclosure", 1}, {"sasAddress", "5000000000000E01"}, {"product", "SAS EXP 12G"}},
      {{"enclosure", 2}, {"sasAddress", "5000000000000E02"}},
      {{"enclosure", 0}, {"sasAddress", "5000000000000E03"}, {"port", "??"}, {"box", 0}},
      {{"enclosure", 0}, {"sasAddress", "5000000000000E04"}, {"port", ""}, {"box", 255}},
  });
  return OneControllerEstate(c);
}

std::vector<DevicePtr> Expanders(const DevicePtr& device) {
  return ChildrenOfType(device, "ATTR_VALUE_TYPE_EXPANDER");
}

TEST(ExpanderDiscovery, EachExpanderLandsUnderTheDeviceOfItsBoxIndex) {
  const DevicePtr controller = LoadOneController(ExpanderEstate(true));
  ASSERT_TRUE(controller.Get() != nullptr);
  ASSERT_THAT(Perform<Operations::DiscoverStorageEnclosure>(controller), Succeeded());
  const DevicePtr enclosure1 = ChildWith(controller, "ATTR_NAME_SERIAL_NUMBER", "ENC-1");
  const DevicePtr enclosure2 = ChildWith(controller, "ATTR_NAME_SERIAL_NUMBER", "ENC-2");
  ASSERT_TRUE(enclosure1.Get() != nullptr && enclosure2.Get() != nullptr);

  // Of the four expanders the controller may take just the two outside the enclosures; the other
  // two wait until their own enclosure is asked.
  ASSERT_THAT(Perform<Operations::DiscoverExpander>(controller), Succeeded());
  ASSERT_EQ(2u, Expanders(controller).size());
  ASSERT_THAT(Perform<Operations::DiscoverExpander>(enclosure1), Succeeded());
  ASSERT_THAT(Perform<Operations::DiscoverExpander>(enclosure2), Succeeded());
  ASSERT_EQ(1u, Expanders(enclosure1).size());
  ASSERT_EQ(1u, Expanders(enclosure2).size());

  // Drive numbers follow the two enclosure processors (0, 1): 2 to 5.
  const std::string id = Text(controller, "ATTR_NAME_UNIQUE_ID");
  const DevicePtr inside = Expanders(enclosure1)[0];
  EXPECT_EQ(id + ",E:2", Text(inside, "ATTR_NAME_UNIQUE_ID"));
  EXPECT_EQ("1I", Text(inside, "ATTR_NAME_PORT"));
  EXPECT_EQ("1", Text(inside, "ATTR_NAME_BOX"));
  // Vendor, product and firmware keep the blanks of their fixed inquiry fields of 8, 16 and 8
  // characters. Vendor and firmware are not set in the estate, so these values come from the
  // simulation.
  EXPECT_EQ("VELKA   ", Text(inside, "ATTR_NAME_VENDOR_ID"));
  EXPECT_EQ("SAS EXP 12G     ", Text(inside, "ATTR_NAME_PRODUCT_ID"));
  EXPECT_EQ("2.10    ", Text(inside, "ATTR_NAME_FIRMWARE_REVISION"));
  EXPECT_EQ("5000000000000E01", Text(inside, "ATTR_NAME_WWID"));
  EXPECT_FALSE(inside->HasAttribute("ATTR_NAME_ACTIVE_PATH_PORT"));  // no multi-path support known

  const DevicePtr unknownPort = ChildWith(controller, "ATTR_NAME_WWID", "5000000000000E03");
  ASSERT_TRUE(unknownPort.Get() != nullptr);
  EXPECT_EQ("ATTR_VALUE_PORT_UNKNOWN", Text(unknownPort, "ATTR_NAME_PORT"));
  EXPECT_FALSE(unknownPort->HasAttribute("ATTR_NAME_BOX"));  // box 0
  const DevicePtr blankPort = ChildWith(controller, "ATTR_NAME_WWID", "5000000000000E04");
  ASSERT_TRUE(blankPort.Get() != nullptr);
  EXPECT_FALSE(blankPort->HasAttribute("ATTR_NAME_PORT"));  // two blanks
  EXPECT_FALSE(blankPort->HasAttribute("ATTR_NAME_BOX"));   // 0xFF

  // Found again: the same devices; nothing moves between parents.
  ASSERT_THAT(Perform<Operations::DiscoverExpander>(enclosure1), Succeeded());
  ASSERT_EQ(1u, Expanders(enclosure1).size());
  // The pointer is the same, so the second discovery kept the published device instead of putting
  // a new one in its place.
  EXPECT_EQ(inside.Get(), Expanders(enclosure1)[0].Get());
}

// Every enclosure asks the controller for its whole LUN report: within one
// pass each box still gets its own expanders, and once the controller's kept
// replies change the report is read afresh (here the fresh read fails, and a
// failed listing finds nothing and succeeds).
TEST(ExpanderDiscovery, OnePassSharesTheReportUntilTheControllerChanges) {
  // The cache switches belong to the whole module, not to one controller. They are set before the
  // controller is loaded and set again at the end of the test, so that later tests do not run with
  // these values.
  CacheModuleSwitches on{2, 1, 2, 2};
  ASSERT_EQ(0u, SetCacheModuleSwitches(&on));
  const DevicePtr controller = LoadOneController(ExpanderEstate(true));
  ASSERT_TRUE(controller.Get() != nullptr);
  ASSERT_THAT(Perform<Operations::DiscoverStorageEnclosure>(controller), Succeeded());
  const DevicePtr enclosure1 = ChildWith(controller, "ATTR_NAME_SERIAL_NUMBER", "ENC-1");
  const DevicePtr enclosure2 = ChildWith(controller, "ATTR_NAME_SERIAL_NUMBER", "ENC-2");
  ASSERT_TRUE(enclosure1.Get() != nullptr && enclosure2.Get() != nullptr);
  // The same handle serves twice below: it names the controller whose kept replies are changed and
  // the one whose next command fails.
  const SELK_HANDLE handle =
      static_cast<ConcreteSCSIDevice&>(static_cast<Schema::ArrayController&>(*controller)).GetHandle();
  {
    // The scope marks one pass and ends with the enclosing block. The discoveries inside it can
    // share the controller's report, so all three have to stay within these braces.
    Core::PassMemo::Scope pass;
    EXPECT_THAT(Perform<Operations::DiscoverExpander>(enclosure1), Succeeded());
    EXPECT_THAT(Perform<Operations::DiscoverExpander>(enclosure2), Succeeded());
    ASSERT_EQ(1u, Expanders(enclosure1).size());
    ASSERT_EQ(1u, Expanders(enclosure2).size());
    // Both enclosures may work from one shared report, so the addresses are checked as well as the
    // counts: each must pick its own expander and not the first in the list.
    EXPECT_EQ("5000000000000E01", Text(Expanders(enclosure1)[0], "ATTR_NAME_WWID"));
    EXPECT_EQ("5000000000000E02", Text(Expanders(enclosure2)[0], "ATTR_NAME_WWID"));

    // Changing the switches of this one device changes its kept replies in the middle of the pass,
    // after which the report noted earlier in the pass no longer counts.
    DeviceCacheSwitches clear{handle, 0, 0, 4};
    ASSERT_EQ(0u, SetDeviceCacheSwitches(&clear));
    SelkSim::Control::Fault fault;
    fault.libraryStatus = SELK_STATUS_DEVICE_NOT_RESPONDING;
    // The fault is armed after the switches are changed and just before the discovery, so the
    // first command for the fresh report is the one that meets it.
    ASSERT_TRUE(SelkSim::Control::FailNextCommands(handle, 1, fault));
    EXPECT_THAT(Perform<Operations::DiscoverExpander>(enclosure2), Succeeded());
  }
  CacheModuleSwitches off{1, 1, 1, 1};
  SetCacheModuleSwitches(&off);
}

// The same estate as in the placement test, where no active path appears. The difference is the
// controller's private attribute, set here before the discoveries run.
TEST(ExpanderDiscovery, ActivePathNeedsTheControllersMultiPathSupport) {
  const DevicePtr controller = LoadOneController(ExpanderEstate(true));
  ASSERT_TRUE(controller.Get() != nullptr);
  controller->SetPrivateAttribute(Core::PrivateAttribute(
      "ATTR_NAME_MULTI_PATH_SUPPORTED", Common::Any(Common::string("ATTR_VALUE_MULTI_PATH_SUPPORTED_TRUE"))));
  ASSERT_THAT(Perform<Operations::DiscoverStorageEnclosure>(controller), Succeeded());
  const DevicePtr enclosure1 = ChildWith(controller, "ATTR_NAME_SERIAL_NUMBER", "ENC-1");
  const DevicePtr enclosure2 = ChildWith(controller, "ATTR_NAME_SERIAL_NUMBER", "ENC-2");
  ASSERT_TRUE(enclosure1.Get() != nullptr && enclosure2.Get() != nullptr);
  ASSERT_THAT(Perform<Operations::DiscoverExpander>(enclosure1), Succeeded());
  ASSERT_THAT(Perform<Operations::DiscoverExpander>(enclosure2), Succeeded());

  // With a single path, the active path is simply the enclosure's own port and box.
  const DevicePtr single = Expanders(enclosure1)[0];
  EXPECT_EQ("1I", Text(single, "ATTR_NAME_ACTIVE_PATH_PORT"));
  EXPECT_EQ("1", Text(single, "ATTR_NAME_ACTIVE_PATH_BOX"));
  // The box's second path (2E, box 5) is the active one.
  const DevicePtr dual = Expanders(enclosure2)[0];
  // Index 1 counts from 0 over the box's paths: 0 is 1E box 2, 1 is 2E box 5. Showing 1E and 2
  // here would mean the active index was ignored.
  EXPECT_EQ("2E", Text(dual, "ATTR_NAME_ACTIVE_PATH_PORT"));
  EXPECT_EQ("5", Text(dual, "ATTR_NAME_ACTIVE_PATH_BOX"));
}

// Four answers are wanted: yes for a local SAS controller and for its enclosure, no for a remote
// controller, a port-mode controller and a port-mode enclosure. The reason is checked with each
// refusal, since the refusals do not share one cause.
TEST(ExpanderDiscovery, FilterWantsLocalSasControllersAndIndexedEnclosures) {
  const DevicePtr controller = LoadOneController(ExpanderEstate(true));
  ASSERT_TRUE(controller.Get() != nullptr);
  EXPECT_TRUE(Available(controller));
  ASSERT_THAT(Perform<Operations::DiscoverStorageEnclosure>(controller), Succeeded());
  const DevicePtr enclosure = ChildWith(controller, "ATTR_NAME_SERIAL_NUMBER", "ENC-1");
  ASSERT_TRUE(enclosure.Get() != nullptr);
  EXPECT_TRUE(Available(enclosure));

  std::string reason;
  // This changes the loaded controller, so its enclosure is checked before this line and the
  // port-mode part loads a controller of its own.
  controller->SetAttribute(Core::Attribute("ATTR_NAME_LOCATION", "ATTR_VALUE_LOCATION_REMOTE"));
  EXPECT_FALSE(Available(controller, &reason));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE", reason);

  // Port mode: no SAS features, and its enclosures carry no box index.
  const DevicePtr portMode = LoadOneController(ExpanderEstate(false));
  ASSERT_TRUE(portMode.Get() != nullptr);
  reason.clear();
  EXPECT_FALSE(Available(portMode, &reason));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_SAS_FEATURES_NOT_SUPPORTED", reason);
  // Port mode stops the expander discovery, not the enclosure discovery: the enclosures are
  // published and then refused one by one for lack of a box index.
  ASSERT_THAT(Perform<Operations::DiscoverStorageEnclosure>(portMode), Succeeded());
  const std::vector<DevicePtr> boxes = ChildrenOfType(portMode, "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE");
  ASSERT_FALSE(boxes.empty());
  reason.clear();
  EXPECT_FALSE(Available(boxes[0], &reason));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE", reason);
}

// The state file keeps expanders, box environments and paths.
TEST(ExpanderDiscovery, StateFormKeepsExpandersAndBoxPaths) {
  json estate = ExpanderEstate(true);
  // A failed fan is set explicitly so that the box environment has something to lose on the way
  // through the state form.
  estate["controllers"][0]["enclosures"][0]["fans"] = "failed";
  Load(estate);
  // The first dump is loaded back and dumped again, and the two dumps must be equal. Equality
  // alone would also hold if both had dropped the same data, so the expanders, the fan state and
  // the extra path are then checked by content.
  const json state = json::parse(SelkSim::Control::ModelJson());
  Load(state);
  const json again = json::parse(SelkSim::Control::ModelJson());
  EXPECT_EQ(state, again);
  const json& controller = again["controllers"][0];
  EXPECT_EQ(4u, controller["expanders"].size());
  EXPECT_EQ("failed", controller["enclosures"][0]["fans"]);
  EXPECT_EQ(1u, controller["enclosures"][1]["morePaths"].size());
}

// Through the start-up lists: the controller's enclosure and expander
// discovery, then the enclosures' own expander discovery, in one
// re-enumeration; a second one keeps the same devices.
TEST(ExpanderDiscovery, ReenumerationPlacesEnclosuresAndExpanders) {
  const DevicePtr controller = LoadOneController(ExpanderEstate(true));
  ASSERT_TRUE(controller.Get() != nullptr);
  // The start-up operations are enabled before the re-enumeration, which is what runs the
  // discoveries in this test; none is performed directly.
  EnableStartupOperations(false);
  const std::vector<std::string> mine = {"OPERATION_DISCOVER_STORAGE_ENCLOSURES",
                                         "OPERATION_DISCOVER_EXPANDERS"};
  ReenumerateOnly(controller, mine);
  const std::vector<DevicePtr> enclosures = ChildrenOfType(controller, "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE");
  ASSERT_EQ(2u, enclosures.size());
  EXPECT_EQ(2u, Expanders(controller).size());
  // The enclosures are published during the same re-enumeration, so their own expander discovery
  // must have run on devices that did not exist when it began.
  for (const DevicePtr& enclosure : enclosures) EXPECT_EQ(1u, Expanders(enclosure).size());
  const DevicePtr inside = Expanders(enclosures[0])[0];
  ReenumerateOnly(controller, mine);
  ASSERT_EQ(2u, ChildrenOfType(controller, "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE").size());
  // The second run is compared by pointer, through a fresh walk from the controller, so both the
  // enclosure's place and its expander must have been kept.
  EXPECT_EQ(inside.Get(),
            Expanders(ChildrenOfType(controller, "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE")[0])[0].Get());
}

}  // namespace
