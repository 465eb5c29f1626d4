// Phy discovery: the phys of drives and enclosure processors with their
// attachment and negotiated link rates, the bound on the reported count and
// where the operation applies.

#include <gtest/gtest.h>

#include "common/Any.h"
#include "core/DeviceSubscriber.h"
#include "discovery/ArrayControllerDiscovery.h"
#include "discovery/PhyDiscovery.h"
#include "discovery/SEPDiscovery.h"
#include "discovery/StorageSystemDiscovery.h"
#include "schema/Phy.h"
#include "schema/PhysicalDrive.h"
#include "schema/SEP.h"
#include "selksim/Control.h"
#include "tests/discovery/support/DiscoveryBench.h"
#include "tests/support/OperationResults.h"

using namespace DiscoveryTest;
using nlohmann::json;
using ZavoTest::Failed;
using ZavoTest::Succeeded;

namespace {

// The tests describe phys in a simulated estate, publish a drive or discover an enclosure
// processor under the controller, and run DiscoverPhy on that device. What the library reports for
// each phy is then read back from the phy children as status, link rate and private attachment
// data. Phy and PhyEstate build the input, AddDrive and DiscoverPhys produce the devices, and
// PhyNumber finds one phy again. An estate has to be loaded before its controller is discovered,
// and the controller must exist before a drive or processor can be added to it.
const char kPhy[] = "ATTR_VALUE_TYPE_PHY";

// The defaults describe an attached phy, so a test that is only about link rates can give the rate
// alone; a phy with nothing attached is written out with type 255 instead.
json Phy(unsigned rate, unsigned type = 7, unsigned index = 0) {
  return json{{"attachedType", type}, {"attachedIndex", index}, {"linkRate", rate}};
}

// The enclosure is marked as not boxed and takes the processor as given; tests about drives leave
// it an empty object.
json PhyEstate(const json& drive, const json& processor = json::object()) {
  json controller = Controller("PENRITH", "PHY-CTL-1", 3);
  controller["enclosures"] =
      json::array({{{"port", "1I"}, {"box", 1}, {"bays", 8}, {"boxed", false}, {"processor", processor}}});
  controller["physicalDrives"] = json::array({drive});
  return OneControllerEstate(controller);
}

// Drive 0 of the controller, as drive discovery would publish it.
DevicePtr AddDrive(const DevicePtr& parent, uint16_t number = 0) {
  // Publishing the drive directly keeps drive discovery out of these tests and allows a number
  // that the controller does not have, as the ghost drive 99 below needs.
  Core::DevicePublisher::Publish(
      *parent, Common::shared_ptr<Core::Device>(new Schema::PhysicalDrive(nullptr, number, 2)));
  // Returns the first drive of the parent, not necessarily the new one, so add only one drive to
  // each controller.
  return ChildrenOfType(parent, "ATTR_VALUE_TYPE_PHYSICAL_DRIVE").at(0);
}

Core::OperationReturn DiscoverPhys(const DevicePtr& device) {
  return Perform<Operations::DiscoverPhy>(device);
}

DevicePtr PhyNumber(const DevicePtr& device, unsigned number) {
  return ChildWith(device, "ATTR_NAME_PHY_NUMBER", std::to_string(number));
}

TEST(PhyDiscovery, AttachedPhysCarryStatusRateAndAttachment) {
  json drive = {{"port", "1I"}, {"box", 1}, {"bay", 1}};
  // The place in this list becomes the phy number: phy 0 is attached with rate code 9 and index
  // 0x21, and phy 1 has nothing attached.
  drive["phys"] = json::array({Phy(9, 7, 0x21), {{"attachedType", 255}}});
  Load(PhyEstate(drive));
  const DevicePtr controller = DiscoveredController();
  const DevicePtr disk = AddDrive(controller);
  ASSERT_THAT(DiscoverPhys(disk), Succeeded());
  ASSERT_EQ(2u, ChildrenOfType(disk, kPhy).size());

  const DevicePtr attached = PhyNumber(disk, 0);
  ASSERT_NE(nullptr, attached.Get());
  EXPECT_EQ("ATTR_VALUE_STATUS_OK", Text(attached, "ATTR_NAME_STATUS"));
  EXPECT_EQ("ATTR_VALUE_NEGOTIATED_LINK_RATE_3_0_GBPS", Text(attached, "ATTR_NAME_NEGOTIATED_LINK_RATE"));
  const Common::Any type = attached->GetPrivateAttribute("ATTR_NAME_ATTACHED_DEVICE_TYPE");
  const Common::Any index = attached->GetPrivateAttribute("ATTR_NAME_ATTACHED_BMIC_INDEX");
  // AnyCast gives null when the stored type is not exactly the one asked for, so these checks pin
  // the types unsigned char and unsigned short and also guard the dereferences below.
  ASSERT_NE(nullptr, Common::AnyCast<unsigned char>(type));
  ASSERT_NE(nullptr, Common::AnyCast<unsigned short>(index));
  EXPECT_EQ(7, *Common::AnyCast<unsigned char>(type));
  EXPECT_EQ(0x21, *Common::AnyCast<unsigned short>(index));
  EXPECT_EQ(Text(disk, "ATTR_NAME_UNIQUE_ID") + ",PY:0", Text(attached, "ATTR_NAME_UNIQUE_ID"));

  const DevicePtr empty = PhyNumber(disk, 1);
  ASSERT_NE(nullptr, empty.Get());
  EXPECT_EQ("ATTR_VALUE_STATUS_DEVICE_NOT_ATTACHED", Text(empty, "ATTR_NAME_STATUS"));
  // With nothing attached the rate is left out altogether, which differs from the UNKNOWN rate of
  // an attached phy.
  EXPECT_FALSE(empty->HasAttribute("ATTR_NAME_NEGOTIATED_LINK_RATE"));
  EXPECT_FALSE(empty->HasPrivateAttribute("ATTR_NAME_ATTACHED_DEVICE_TYPE"));
}

TEST(PhyDiscovery, LinkRateNames) {
  // Codes 5 and 11 lie in a gap and past the end of the named codes; both must give UNKNOWN, just
  // as code 0 does.
  const std::vector<std::pair<unsigned, std::string>> rates = {
      {0, "UNKNOWN"},           {1, "PHY_DISABLED"}, {2, "NEGOTIATION_FAILED"},
      {3, "SATA_SPIN_UP_HOLD"}, {5, "UNKNOWN"},      {8, "1_5_GBPS"},
      {9, "3_0_GBPS"},          {10, "6_0_GBPS"},    {11, "UNKNOWN"},
  };
  json drive = {{"port", "1I"}, {"box", 1}, {"bay", 1}, {"phys", json::array()}};
  // Pushed in table order, so rates[i] belongs to phy i: code 8 is the sixth entry and is read
  // back from phy 5 as 1_5_GBPS.
  for (const auto& rate : rates) drive["phys"].push_back(Phy(rate.first));
  Load(PhyEstate(drive));
  const DevicePtr disk = AddDrive(DiscoveredController());
  ASSERT_THAT(DiscoverPhys(disk), Succeeded());
  for (size_t i = 0; i < rates.size(); ++i) {
    EXPECT_EQ("ATTR_VALUE_NEGOTIATED_LINK_RATE_" + rates[i].second,
              Text(PhyNumber(disk, unsigned(i)), "ATTR_NAME_NEGOTIATED_LINK_RATE"))
        << "code " << rates[i].first;
  }
}

TEST(PhyDiscovery, ReportedCountIsBoundedByTheTables) {
  json drive = {{"port", "1I"}, {"box", 1}, {"bay", 1}, {"phys", json::array({Phy(10)})}};
  // The drive claims 300 phys although the estate describes one. Discovery stops at 256, so the
  // highest phy number is 255.
  drive["reportedPhyCount"] = 300;
  Load(PhyEstate(drive));
  const DevicePtr disk = AddDrive(DiscoveredController());
  ASSERT_THAT(DiscoverPhys(disk), Succeeded());
  EXPECT_EQ(256u, ChildrenOfType(disk, kPhy).size());
  EXPECT_NE(nullptr, PhyNumber(disk, 255).Get());

  // A count of zero is a valid answer: the operation succeeds and publishes nothing, even though
  // the estate still lists a phy.
  drive["reportedPhyCount"] = 0;
  Load(PhyEstate(drive));
  const DevicePtr none = AddDrive(DiscoveredController());
  EXPECT_THAT(DiscoverPhys(none), Succeeded());
  EXPECT_TRUE(ChildrenOfType(none, kPhy).empty());
}

TEST(PhyDiscovery, EnclosureProcessorPhysAndAFailedIdentify) {
  json processor = {{"phys", json::array({Phy(10, 0x20, 4), Phy(10, 0x20, 4), {{"attachedType", 255}}})}};
  Load(PhyEstate({{"port", "1I"}, {"box", 1}, {"bay", 1}}, processor));
  const DevicePtr controller = DiscoveredController();
  // The processor is not added by hand as the drives are; this discovery has to publish it before
  // phys can be looked for on it.
  Perform<Operations::DiscoverSEP>(controller);
  const DevicePtr sep = ChildrenOfType(controller, "ATTR_VALUE_TYPE_SEP").at(0);
  ASSERT_THAT(DiscoverPhys(sep), Succeeded());
  // The unattached third phy counts too: it is published like the others.
  EXPECT_EQ(3u, ChildrenOfType(sep, kPhy).size());
  EXPECT_EQ("ATTR_VALUE_NEGOTIATED_LINK_RATE_6_0_GBPS",
            Text(PhyNumber(sep, 1), "ATTR_NAME_NEGOTIATED_LINK_RATE"));

  // A drive number the controller does not know: the identify's failure is
  // the result and nothing is published.
  const DevicePtr ghost = AddDrive(controller, 99);
  const Core::OperationReturn result = DiscoverPhys(ghost);
  EXPECT_THAT(result, Failed());
  // The failed result carries the sense key along, so a caller can see how the device refused the
  // command.
  EXPECT_TRUE(result.HasAttribute("ATTR_NAME_SCSI_SENSE_KEY"));
  EXPECT_TRUE(ChildrenOfType(ghost, kPhy).empty());
}

TEST(PhyDiscovery, OnlyDrivesOfLocalSasControllers) {
  Operations::DiscoverPhy operation;
  Load(PhyEstate({{"port", "1I"}, {"box", 1}, {"bay", 1}}));
  const DevicePtr controller = DiscoveredController();
  const DevicePtr disk = AddDrive(controller);
  EXPECT_TRUE(operation.Filter()->Apply(disk).IsAvailable());
  // Only the controller is changed, yet the answer for the drive changes: the filter looks at the
  // controller above the drive each time it is applied.
  Core::AttributePublisher::Publish(*controller,
                                    Core::Attribute("ATTR_NAME_LOCATION", "ATTR_VALUE_LOCATION_REMOTE"));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE",
            operation.Filter()->Apply(disk).GetValueString("ATTR_NAME_UNAVAILABLE_REASON"));

  json parallel = PhyEstate({{"port", "1I"}, {"box", 1}, {"bay", 1}});
  // Turns the same estate into one with a controller that is not SAS; it has to be loaded and
  // discovered anew before the filter can see it.
  parallel["controllers"][0]["sas"] = false;
  Load(parallel);
  const DevicePtr old = AddDrive(DiscoveredController());
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_SAS_FEATURES_NOT_SUPPORTED",
            operation.Filter()->Apply(old).GetValueString("ATTR_NAME_UNAVAILABLE_REASON"));
  // Expanders and processors are always available.
  EXPECT_TRUE(operation.Filter()
                  ->Apply(Common::shared_ptr<Core::Device>(new Schema::SEP(uint16_t(3))))
                  .IsAvailable());
}

// The phys and a backplane processor survive the
// simulator's saved state.
TEST(PhyDiscovery, PhysSurviveTheSavedState) {
  // The two rates differ so that the order is tested as well: phy 1 must come back with code 9 as
  // 3_0_GBPS, and a swap would show 1_5_GBPS.
  json drive = {{"port", "1I"}, {"box", 1}, {"bay", 1}, {"phys", json::array({Phy(8), Phy(9)})}};
  json processor = {{"phys", json::array({Phy(10, 0x20, 4)})}};
  Load(PhyEstate(drive, processor));
  std::string error;
  // Feeds the simulator's own saved text back in as a scenario. Controller, drive and processor
  // are discovered only afterwards, so everything checked below comes from the restored state.
  ASSERT_TRUE(SelkSim::Control::LoadScenarioText(SelkSim::Control::ModelJson(), &error)) << error;
  const DevicePtr controller = DiscoveredController();
  const DevicePtr disk = AddDrive(controller);
  ASSERT_THAT(DiscoverPhys(disk), Succeeded());
  EXPECT_EQ("ATTR_VALUE_NEGOTIATED_LINK_RATE_3_0_GBPS",
            Text(PhyNumber(disk, 1), "ATTR_NAME_NEGOTIATED_LINK_RATE"));
  Perform<Operations::DiscoverSEP>(controller);
  const std::vector<DevicePtr> seps = ChildrenOfType(controller, "ATTR_VALUE_TYPE_SEP");
  ASSERT_EQ(1u, seps.size()) << "still outside any box";
  ASSERT_THAT(DiscoverPhys(seps[0]), Succeeded());
  EXPECT_EQ(1u, ChildrenOfType(seps[0], kPhy).size());
}

}  // namespace
