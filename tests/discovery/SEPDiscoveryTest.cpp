// Enclosure processor discovery over simulated controllers: which processors
// land under the controller and which under their enclosure, their identity,
// path and version attributes, availability and failures.

#include <gtest/gtest.h>

#include "common/Any.h"
#include "core/DeviceLookup.h"
#include "core/DeviceSubscriber.h"
#include "discovery/ArrayControllerDiscovery.h"
#include "discovery/SEPDiscovery.h"
#include "discovery/StorageSystemDiscovery.h"
#include "schema/ArrayController.h"
#include "schema/HostBusAdapter.h"
#include "schema/SEP.h"
#include "schema/StorageEnclosure.h"
#include "selksim/Control.h"
#include "tests/discovery/support/DiscoveryBench.h"
#include "tests/support/OperationResults.h"

using namespace DiscoveryTest;
using nlohmann::json;
using ZavoTest::Succeeded;

namespace {

// Runs enclosure processor discovery on array controllers, on enclosures below them or below a
// storage system, and on an enclosure below a host bus adapter. The tests load a simulated estate,
// discover the parent device, add an enclosure by hand where one is needed, and then read the
// published children as attribute text. The box index decides the parent: a processor outside any
// box goes to the controller, the others to the enclosure with the same index. An enclosure has to
// carry that index as a private attribute before discovery runs on it, except below an adapter,
// where the processor comes from the enclosure object itself.
const char kSep[] = "ATTR_VALUE_TYPE_SEP";

// An internal drive cage (box index 0) whose processor reads its versions
// from the version buffer, and a backplane outside any box whose processor
// reads them from the SES pages.
json SEPEstate(bool sas = true) {
  json controller = Controller("PENRITH", "SEP-CTL-1", 3);
  // With false here the controller is refused by the filter with its own reason, which the
  // availability test relies on.
  controller["sas"] = sas;
  controller["ports"] = json::array({{{"name", "1I"}}, {{"name", "2I"}}});
  controller["enclosures"] = json::array({{{"port", "1I"},
                                           {"box", 1},
                                           {"bays", 8},
                                           {"vendor", "VELKA"},
                                           {"product", "BASTRION 12LFF"},
                                           {"firmware", "1.06"},
                                           {"sepWwid", "57A5E0AB00000001"}},
                                          {{"port", "2I"},
                                           {"box", 0},
                                           {"bays", 0},
                                           {"vendor", "VELKA"},
                                           {"product", "VT SASBOX 6G"},
                                           {"firmware", "2.14"},
                                           {"boxed", false},
                                           {"sepWwid", "57A5E0AB00000002"}}});
  controller["physicalDrives"] = json::array({{{"port", "1I"}, {"box", 1}, {"bay", 1}}});
  return OneControllerEstate(controller);
}

// An enclosure as enclosure discovery leaves it in enclosure-index mode.
DevicePtr AddEnclosure(const DevicePtr& controller, uint8_t boxIndex) {
  // The raw pointer serves just to set the attribute; the shared pointer made for Publish takes
  // ownership. Callers get the device found among the parent's children, because discovery has to
  // run on the published one. As the first enclosure found is returned, use this once per parent.
  Schema::StorageEnclosure* enclosure = new Schema::StorageEnclosure(1, "ENCL", "KEY-1", 0);
  enclosure->SetPrivateAttribute(Core::PrivateAttribute("ATTR_NAME_BOX_INDEX", Common::Any(boxIndex)));
  Core::DevicePublisher::Publish(*controller, Common::shared_ptr<Core::Device>(enclosure));
  return ChildrenOfType(controller, "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE").at(0);
}

// Has to run before the discovery, which publishes the active path port and box when this
// attribute is present. The test without it expects both to be absent.
void SupportMultiPath(const DevicePtr& controller) {
  controller->SetPrivateAttribute(Core::PrivateAttribute(
      "ATTR_NAME_MULTI_PATH_SUPPORTED", Common::Any(Common::string("ATTR_VALUE_MULTI_PATH_SUPPORTED_TRUE"))));
}

// An available result has no reason and gives an empty string, so comparing it with an expected
// reason fails with readable text.
std::string FilterReason(const Core::FilterReturn& result) {
  return result.HasAttribute("ATTR_NAME_UNAVAILABLE_REASON")
             ? result.GetValueString("ATTR_NAME_UNAVAILABLE_REASON").CStr()
             : "";
}

TEST(SEPDiscovery, ControllerTakesTheBackplaneProcessorAndTheEnclosureItsOwn) {
  Load(SEPEstate());
  const DevicePtr controller = DiscoveredController();
  // Set before the first run because the active path attributes are checked on what that run
  // publishes.
  SupportMultiPath(controller);
  const Core::OperationReturn result = Perform<Operations::DiscoverSEP>(controller);
  ASSERT_THAT(result, Succeeded());
  const std::vector<DevicePtr> outside = ChildrenOfType(controller, kSep);
  ASSERT_EQ(1u, outside.size()) << "only the processor of box index 0xFF";
  const DevicePtr backplane = outside[0];
  EXPECT_EQ("2I", Text(backplane, "ATTR_NAME_PORT"));
  // The box number is hidden when it is 0, yet the active path below still reports box 0. The two
  // attributes follow different rules.
  EXPECT_FALSE(backplane->HasAttribute("ATTR_NAME_BOX")) << "box 0 is not shown";
  // Vendor and product keep the fixed widths of SCSI inquiry data, 8 and 16 characters, padded
  // with spaces. "VT SASBOX 6G" has 12 characters and so gains four spaces.
  EXPECT_EQ("VELKA   ", Text(backplane, "ATTR_NAME_VENDOR_ID"));
  EXPECT_EQ("VT SASBOX 6G    ", Text(backplane, "ATTR_NAME_PRODUCT_ID"));
  // Just the first four characters are compared, so whatever follows the revision in its field
  // does not matter here.
  EXPECT_EQ("2.14", Text(backplane, "ATTR_NAME_FIRMWARE_REVISION").substr(0, 4));
  EXPECT_EQ("57A5E0AB00000002", Text(backplane, "ATTR_NAME_WWID"));
  EXPECT_EQ("2I", Text(backplane, "ATTR_NAME_ACTIVE_PATH_PORT"));
  EXPECT_EQ("0", Text(backplane, "ATTR_NAME_ACTIVE_PATH_BOX"));
  // The SES-page group: the enclosure's revision, then the element versions,
  // the two link modules standing in for each other.
  EXPECT_EQ("(1) 2.14", Text(backplane, "ATTR_NAME_SEP_VERSION"));
  EXPECT_EQ("(1) 2.14", Text(backplane, "ATTR_NAME_PORT_A_ENCLOSURE_LINK_MODULE_VERSION"));
  // Parts of one kind share one text, numbered from 1 and joined by a comma. Two power supplies at
  // 2.14 give "(1) 2.14, (2) 2.14".
  EXPECT_EQ("(1) 2.14, (2) 2.14", Text(backplane, "ATTR_NAME_POWER_SUPPLY_VERSION"));
  EXPECT_EQ(Text(backplane, "ATTR_NAME_PORT_A_ENCLOSURE_LINK_MODULE_VERSION"),
            Text(backplane, "ATTR_NAME_PORT_B_ENCLOSURE_LINK_MODULE_VERSION"));
  EXPECT_FALSE(backplane->HasAttribute("ATTR_NAME_BPM_VERSION"));
  const std::string id = Text(backplane, "ATTR_NAME_UNIQUE_ID");
  // Searching backwards from position 0 can match at the start alone, so this is a prefix test:
  // the id begins with that of the parent controller.
  EXPECT_EQ(0u, id.rfind("AC:SEP-CTL-1,S:", 0)) << id;

  // Index 0 is that of the cage on port 1I. The enclosure gets this processor although the run on
  // the controller passed it over.
  const DevicePtr enclosure = AddEnclosure(controller, 0);
  ASSERT_THAT(Perform<Operations::DiscoverSEP>(enclosure), Succeeded());
  const std::vector<DevicePtr> inside = ChildrenOfType(enclosure, kSep);
  ASSERT_EQ(1u, inside.size());
  const DevicePtr cage = inside[0];
  EXPECT_EQ("1I", Text(cage, "ATTR_NAME_PORT"));
  EXPECT_EQ("1", Text(cage, "ATTR_NAME_BOX"));
  EXPECT_EQ("BASTRION 12LFF  ", Text(cage, "ATTR_NAME_PRODUCT_ID"));
  EXPECT_EQ("57A5E0AB00000001", Text(cage, "ATTR_NAME_WWID"));
  // The version-buffer group: one text per subcomponent kind.
  EXPECT_EQ("(1) 1.06", Text(cage, "ATTR_NAME_SEP_VERSION"));
  EXPECT_EQ("(1) 1.06", Text(cage, "ATTR_NAME_BPM_VERSION"));
  EXPECT_EQ("(1) 1.06, (2) 1.06", Text(cage, "ATTR_NAME_POWER_SUPPLY_VERSION"));
  EXPECT_FALSE(cage->HasAttribute("ATTR_NAME_HMM_VERSION"));
  EXPECT_FALSE(cage->HasAttribute("ATTR_NAME_PORT_A_ENCLOSURE_LINK_MODULE_VERSION"));

  // Found again: the same children, the same ids.
  Perform<Operations::DiscoverSEP>(controller);
  Perform<Operations::DiscoverSEP>(enclosure);
  // A run that failed to recognise its earlier children would leave two under either parent. The
  // id saved from the first run must also still match.
  ASSERT_EQ(1u, ChildrenOfType(controller, kSep).size());
  ASSERT_EQ(1u, ChildrenOfType(enclosure, kSep).size());
  EXPECT_EQ(id, Text(ChildrenOfType(controller, kSep)[0], "ATTR_NAME_UNIQUE_ID"));
}

TEST(SEPDiscovery, WithoutMultiPathNoActivePathAndOtherModelsNoVersions) {
  json estate = SEPEstate();
  // Entry 1 is the backplane on port 2I. Its new product name keeps the identity attributes but no
  // longer leads to any version being read, and SupportMultiPath is left out on purpose.
  estate["controllers"][0]["enclosures"][1]["product"] = "OTHER BOX";
  Load(estate);
  const DevicePtr controller = DiscoveredController();
  Perform<Operations::DiscoverSEP>(controller);
  const DevicePtr backplane = ChildrenOfType(controller, kSep).at(0);
  EXPECT_FALSE(backplane->HasAttribute("ATTR_NAME_ACTIVE_PATH_PORT"));
  EXPECT_FALSE(backplane->HasAttribute("ATTR_NAME_ACTIVE_PATH_BOX"));
  EXPECT_FALSE(backplane->HasAttribute("ATTR_NAME_SEP_VERSION"));
  EXPECT_EQ("OTHER BOX       ", Text(backplane, "ATTR_NAME_PRODUCT_ID"));
}

TEST(SEPDiscovery, AvailabilityByDeviceKind) {
  Operations::DiscoverSEP operation;
  Load(SEPEstate());
  const DevicePtr controller = DiscoveredController();
  EXPECT_TRUE(operation.Filter()->Apply(controller).IsAvailable());

  const DevicePtr enclosure = AddEnclosure(controller, 0);
  EXPECT_TRUE(operation.Filter()->Apply(enclosure).IsAvailable());
  // The same enclosure was accepted a moment ago, so the missing box index is the sole cause of
  // the refusal.
  enclosure->RemovePrivateAttribute("ATTR_NAME_BOX_INDEX");
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE", FilterReason(operation.Filter()->Apply(enclosure)));

  // Done after the enclosure checks, since it turns the shared parent into a remote controller. It
  // was accepted at the start of the test as a local one.
  Core::AttributePublisher::Publish(*controller,
                                    Core::Attribute("ATTR_NAME_LOCATION", "ATTR_VALUE_LOCATION_REMOTE"));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE", FilterReason(operation.Filter()->Apply(controller)));

  Load(SEPEstate(false));
  // This controller is local and differs from the first one in its SAS flag, so the reason must
  // name the missing SAS features rather than say not applicable.
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_SAS_FEATURES_NOT_SUPPORTED",
            FilterReason(operation.Filter()->Apply(DiscoveredController())));
}

TEST(SEPDiscovery, FailedListingFindsNothingAndSucceeds) {
  Load(SEPEstate());
  const DevicePtr controller = DiscoveredController();
  // The fault is aimed at a device handle. The cast to ConcreteSCSIDevice names the base class
  // whose GetHandle is meant.
  Schema::ArrayController* array = dynamic_cast<Schema::ArrayController*>(controller.Get());
  ASSERT_NE(nullptr, array);
  SelkSim::Control::Fault fault;
  // In the SCSI standard, sense key 5 with additional code 0x20 is an illegal request with an
  // invalid operation code.
  fault.sense = SelkSim::Control::SenseData(5, 0x20);
  // Armed after the controller has been discovered, so that the one failing command is the first
  // that SEP discovery sends and not one of the controller's own.
  ASSERT_TRUE(
      SelkSim::Control::FailNextCommands(static_cast<ConcreteSCSIDevice*>(array)->GetHandle(), 1, fault));
  const Core::OperationReturn result = Perform<Operations::DiscoverSEP>(controller);
  EXPECT_THAT(result, Succeeded());
  EXPECT_TRUE(ChildrenOfType(controller, kSep).empty());
}

TEST(SEPDiscovery, StorageSystemProcessorsComeByDeviceNumberWithoutVersions) {
  json remote = {{"serialNumber", "R-1"}, {"paths", json::array({{{"host", "controller:0"}, {"port", 0}}})}};
  json estate = {
      {"controllers", json::array({Controller("PENRITH", "LOCAL-1", 3)})},
      {"storageSystems",
       json::array(
           {{{"productId", "TALLIS SAS 6000 "},
             {"chassisSerialNumber", "BOX-9"},
             {"controllers", json::array({remote})},
             {"enclosures", json::array({{{"port", "1E"}, {"box", 1}, {"product", "BASTRION 12LFF"}}})}}})}};
  Load(estate);
  const DevicePtr root = KeptRoot();
  Perform<Operations::DiscoverStorageSystem>(root);
  const DevicePtr system = ChildrenOfType(root, "ATTR_VALUE_TYPE_STORAGE_SYSTEM").at(0);
  // The controllers are put under the storage system before the enclosure is searched. The
  // enclosure itself hangs directly below the system, beside them.
  Perform<Operations::DiscoverArrayController>(system);
  const DevicePtr enclosure = AddEnclosure(system, 0);
  const Core::OperationReturn result = Perform<Operations::DiscoverSEP>(enclosure);
  ASSERT_THAT(result, Succeeded());
  const std::vector<DevicePtr> seps = ChildrenOfType(enclosure, kSep);
  ASSERT_EQ(1u, seps.size());
  EXPECT_EQ("1E", Text(seps[0], "ATTR_NAME_PORT"));
  EXPECT_EQ("1", Text(seps[0], "ATTR_NAME_BOX"));
  EXPECT_EQ("BASTRION 12LFF  ", Text(seps[0], "ATTR_NAME_PRODUCT_ID"));
  EXPECT_FALSE(seps[0]->HasAttribute("ATTR_NAME_SEP_VERSION")) << "no pass-through address to ask";
}

TEST(SEPDiscovery, AdapterEnclosureGetsItsHeldProcessorWithoutACommand) {
  Load(SEPEstate());
  const DevicePtr root = MakeRoot();
  Core::DevicePublisher::Publish(*root,
                                 Common::shared_ptr<Core::Device>(new Schema::HostBusAdapter(nullptr)));
  const DevicePtr adapter = ChildrenOfType(root, "ATTR_VALUE_TYPE_HBA").at(0);
  // No box index is set, unlike in AddEnclosure. The processor is handed to the enclosure before
  // publishing, and the product id HELD marks it so that the child can be traced back to it.
  Schema::StorageEnclosure* made = new Schema::StorageEnclosure(1, "ENCL", "HBA-KEY", 0);
  Schema::SEP* held = new Schema::SEP(uint16_t(7));
  Core::AttributePublisher::Publish(*held, Core::Attribute("ATTR_NAME_PRODUCT_ID", "HELD"));
  made->SetEnclosureProcessor(Common::shared_ptr<Core::Device>(held));
  Core::DevicePublisher::Publish(*adapter, Common::shared_ptr<Core::Device>(made));
  const DevicePtr enclosure = ChildrenOfType(adapter, "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE").at(0);
  Operations::DiscoverSEP operation;
  EXPECT_TRUE(operation.Filter()->Apply(enclosure).IsAvailable()) << "no box index needed under an adapter";
  const Core::OperationReturn result = Perform<Operations::DiscoverSEP>(enclosure);
  EXPECT_THAT(result, Succeeded());
  const std::vector<DevicePtr> seps = ChildrenOfType(enclosure, kSep);
  ASSERT_EQ(1u, seps.size());
  EXPECT_EQ("HELD", Text(seps[0], "ATTR_NAME_PRODUCT_ID"));
  // The raw pointer is used for comparing identity alone. The child has the held processor's
  // attributes but must be an object of its own.
  EXPECT_NE(held, seps[0].Get()) << "a copy";
}

}  // namespace
