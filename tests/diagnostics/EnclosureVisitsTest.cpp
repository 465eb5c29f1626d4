// The visits of a drive behind another family's controller (built from its
// attributes), of an enclosure processor (with and without the read of its
// ASIC revision) and of a storage enclosure, and which version read an
// enclosure's product id calls for.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/DeviceLookup.h"
#include "diagnostics/EnclosureVisits.h"
#include "diagnostics/ReadDeviceDiagnosticInfo.h"
#include "discovery/DeviceTree.h"
#include "discovery/DiscoveryText.h"
#include "registry/Startup.h"
#include "schema/NonTessarDevices.h"
#include "tests/diagnostics/support/DiagnosticTree.h"
#include "tests/discovery/support/DiscoveryBench.h"
#include "tests/support/OperationResults.h"

using namespace DiagnosticTest;
using DiscoveryTest::DevicePtr;
using nlohmann::json;

namespace {

// Each member of a structure as "name=value (size)", checking its shape.
std::vector<std::string> EvMembers(const NodePtr& structure) {
  // Renders a member as, for instance, "Interface=SAS (3)", with the size as the node reports it
  // instead of one computed here. The shape checks do not stop the run, so a malformed member is
  // reported and still appears in the list that is compared.
  std::vector<std::string> members;
  for (const NodePtr& member : Children(structure)) {
    EXPECT_EQ("ATTR_NAME_MEMBER", Kind(member));
    // Comparing the full key list also rules out extra attributes, such as an interpretation or a
    // status.
    EXPECT_EQ(
        (std::vector<std::string>{"ATTR_NAME_NAME", "ATTR_NAME_SIZE", "ATTR_NAME_TYPE", "ATTR_NAME_VALUE"}),
        Keys(member));
    EXPECT_EQ("char []", Attr(member, "ATTR_NAME_TYPE"));
    members.push_back(Attr(member, "ATTR_NAME_NAME") + "=" + Attr(member, "ATTR_NAME_VALUE") + " (" +
                      Attr(member, "ATTR_NAME_SIZE") + ")");
  }
  return members;
}

TEST(NonTessarDriveVisit, BuildsTheDriveInfoFromTheAttributesItHas) {
  InitialiseDictionary();
  // The attributes are set in a different order from the expected members: the block count goes in
  // first and must come out last. Interface values lose their ATTR_VALUE_INTERFACE_ prefix, and a
  // value without it passes through unchanged.
  const struct {
    const char* what;
    std::vector<std::pair<const char*, const char*>> attributes;
    std::vector<std::string> members;
  } cases[] = {
      {"nothing known", {}, {}},
      {"every source, in table order",
       {{"ATTR_NAME_TOTAL_BLOCKS", "585937500"},
        {"ATTR_NAME_SERIAL_NUMBER", "S0X1"},
        {"ATTR_NAME_INTERFACE", "ATTR_VALUE_INTERFACE_SAS"},
        {"ATTR_NAME_WWID", "5000C50012345678"},
        {"ATTR_NAME_DRIVE_MODEL", "VS600SAS"},
        {"ATTR_NAME_FIRMWARE_REVISION", "HPD4"}},
       {"Interface=SAS (3)", "WWID=5000C50012345678 (16)", "DriveModel=VS600SAS (8)", "SerialNumber=S0X1 (4)",
        "FirmwareRevision=HPD4 (4)", "TotalBlocks=585937500 (9)"}},
      {"solid state", {{"ATTR_NAME_INTERFACE", "ATTR_VALUE_INTERFACE_SATA_SSD"}}, {"Interface=SATA_SSD (8)"}},
      {"an empty text", {{"ATTR_NAME_SERIAL_NUMBER", ""}}, {"SerialNumber= (0)"}},
      {"an interface without the prefix", {{"ATTR_NAME_INTERFACE", "USB"}}, {"Interface=USB (3)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new root and drive for each row keep the attributes of one case from leaking into the
    // next.
    const DevicePtr root = DiscoveryTest::MakeRoot();
    Discovery::PublishChild(*root, new Schema::NonTessarPhysicalDrive(nullptr));
    const DevicePtr drive =
        DiscoveryTest::ChildrenOfType(root, "ATTR_VALUE_TYPE_NON_TESSAR_PHYSICAL_DRIVE").at(0);
    // The attributes must be in place before the operation runs, since the drive info is built
    // from them.
    for (const auto& attribute : c.attributes) {
      drive->SetAttribute(Core::Attribute(attribute.first, Core::AttributeValue(attribute.second)));
    }
    const Core::OperationReturn result = DiscoveryTest::Perform<Operations::ReadDeviceDiagnosticInfo>(drive);
    EXPECT_THAT(result, ZavoTest::Succeeded());
    const NodePtr tree = DiagnosticRoot(result);
    ASSERT_NE(nullptr, tree.Get());
    EXPECT_EQ("ATTR_VALUE_TYPE_NON_TESSAR_PHYSICAL_DRIVE", Attr(tree, "ATTR_NAME_TYPE"));
    // A solid-state drive's wear record follows the drive info.
    const bool solidState = drive->HasAttributeValue("ATTR_NAME_INTERFACE", "ATTR_VALUE_INTERFACE_SATA_SSD");
    // The wear record is expected for the solid-state interface alone, and always after the drive
    // info, so index 0 below is the drive info in both cases.
    const std::vector<std::string> names =
        solidState ? std::vector<std::string>{"PHYSICAL_DRIVE_INFO", "MARROW_WEAR_GAUGE"}
                   : std::vector<std::string>{"PHYSICAL_DRIVE_INFO"};
    EXPECT_EQ(names, ChildNames(tree));
    ASSERT_FALSE(Children(tree).empty());
    const NodePtr info = Children(tree)[0];
    EXPECT_EQ("ATTR_NAME_STRUCTURE", Kind(info));
    // The node has a name but no size, unlike the structures read from a controller, because it is
    // put together from attributes.
    EXPECT_EQ((std::vector<std::string>{"ATTR_NAME_NAME"}), Keys(info));
    EXPECT_EQ("PHYSICAL_DRIVE_INFO", Attr(info, "ATTR_NAME_NAME"));
    // The reported size is the length of the text: 585937500 has 9 characters. An attribute that
    // is present but empty gives a member of size 0, while one that is absent gives no member.
    EXPECT_EQ(c.members, EvMembers(info));
  }
}

TEST(EnclosureVersionSource, TrimmedExactProductIdsChooseTheRead) {
  // Blanks and tabs are dropped at either end, then the whole id must match with its case. That is
  // why the 2700 model, which differs from the 2600 in one digit, and the lower-case spelling both
  // call for no read.
  const struct {
    const char* productId;
    EnclosureVersionSource source;
  } cases[] = {
      {"BASTRION 12LFF  ", EnclosureVersionSource::kSubcomponentVersions},
      {"  BASTRION 25SFF", EnclosureVersionSource::kSubcomponentVersions},
      {"VT BAYMOD 2600\t", EnclosureVersionSource::kSubcomponentVersions},
      {"VT BAYMOD 2700  ", EnclosureVersionSource::kNone},
      {"VT SASBOX 6G    ", EnclosureVersionSource::kEnclosureComponents},
      {"VT SASBOX 12G", EnclosureVersionSource::kEnclosureComponents},
      {"vt sasbox 12g", EnclosureVersionSource::kNone},
      {"Bastrion 12LFF", EnclosureVersionSource::kNone},
      {"", EnclosureVersionSource::kNone},
  };
  for (const auto& c : cases) {
    // The brackets make leading and trailing blanks of the id visible in a failure message.
    EXPECT_EQ(c.source, EnclosureVersionSourceOf(c.productId)) << "[" << c.productId << "]";
  }
}

// An estate of one controller with one enclosure of the product; answers
// its enclosure processor and its enclosure after the start-up discovery.
std::pair<DevicePtr, DevicePtr> EvLoadEnclosure(const std::string& serial, const char* product) {
  InitialiseDictionary();
  json controller = DiscoveryTest::Controller("PENRITH", serial, 3);
  controller["physicalDrives"] = json::array({{{"number", 0}, {"port", "1I"}, {"box", 1}, {"bay", 1}},
                                              {{"number", 1}, {"port", "1I"}, {"box", 1}, {"bay", 2}}});
  // The ASIC revision is given for whichever product is loaded, so a difference in what the
  // processor's visit shows comes from the product id and not from the data. Revision 2 is
  // displayed as "Rev C".
  controller["enclosures"] = json::array({{{"port", "1I"},
                                           {"box", 1},
                                           {"bays", 8},
                                           {"product", product},
                                           {"firmware", "1.20"},
                                           {"asicRevision", 2}}});
  // The estate has to be loaded before the rescan, because the rescan is what brings its devices
  // into the tree. The lookup by unique id further down depends on this order.
  DiscoveryTest::Load(DiscoveryTest::OneControllerEstate(controller));
  EnableStartupOperations(false);
  GetDeviceTreeRoot();
  Core::Device::ReenumeratePredicate everything;
  RescanDeviceTree(false, everything);
  // Looks the controller up by its own serial, for example AC:SEPV-0, so that one loaded for
  // another case cannot be taken for it.
  const DevicePtr top = DiscoveryTest::ChildWith(GetDeviceTreeRoot(), "ATTR_NAME_UNIQUE_ID", "AC:" + serial);
  // Returns two empty pointers when the controller was not found; the caller's assertions then
  // report it.
  if (top.Get() == nullptr) return {};
  const Core::DeviceList seps =
      FindDescendants(top, Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_SEP"));
  const Core::DeviceList enclosures =
      FindDescendants(top, Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE"));
  // Either half may be empty on its own, so the list is checked before its first element is taken.
  // The estate describes one enclosure, which makes the first match the one wanted.
  return {seps.IsEmpty() ? DevicePtr() : *seps.Begin(),
          enclosures.IsEmpty() ? DevicePtr() : *enclosures.Begin()};
}

TEST(SEPVisit, ShowsTheStatusAndTheAsicRevisionWhereItIsOffered) {
  // An empty revision list means that no HARDWARE_REVISIONS node is expected. The BAYMOD 2600 has
  // an id that selects the subcomponent versions, so its enclosure shows a second node, while the
  // expander card's enclosure stops after the bus parameters.
  const struct {
    const char* product;
    std::vector<std::string> nodes;
    std::vector<std::string> revision;
    std::vector<std::string> enclosureNodes;
  } cases[] = {
      {"VT SAS EXP CARD",
       {"PHYSICAL_DRIVE_STATUS", "HARDWARE_REVISIONS"},
       {"cASICRevision=Rev C (5)"},
       {"SENSE_BUS_PARAMETERS"}},
      {"VT BAYMOD 2600", {"PHYSICAL_DRIVE_STATUS"}, {}, {"SENSE_BUS_PARAMETERS", "SUBCOMPONENT_VERSIONS"}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.product);
    // The counter gives each row its own serial, and with it its own unique id in the tree.
    const auto [sep, enclosure] = EvLoadEnclosure("SEPV-" + std::to_string(n++), c.product);
    ASSERT_NE(nullptr, sep.Get());
    const Core::OperationReturn result = DiscoveryTest::Perform<Operations::ReadDeviceDiagnosticInfo>(sep);
    EXPECT_THAT(result, ZavoTest::Succeeded());
    const NodePtr tree = DiagnosticRoot(result);
    ASSERT_NE(nullptr, tree.Get());
    EXPECT_EQ("ATTR_VALUE_TYPE_SEP", Attr(tree, "ATTR_NAME_TYPE"));
    EXPECT_EQ(c.nodes, ChildNames(tree));
    // The status comes first for both products, so its size can be checked at index 0 whether or
    // not a revision follows.
    EXPECT_EQ("2048", Attr(Children(tree).at(0), "ATTR_NAME_SIZE"));
    // Index 1 exists just where a revision is expected; asking for it on the other product would
    // throw.
    if (!c.revision.empty()) EXPECT_EQ(c.revision, EvMembers(Children(tree).at(1)));

    // The enclosure is checked separately because its visit runs on another device of the same
    // tree and gives other structures than the processor's.
    ASSERT_NE(nullptr, enclosure.Get());
    const Core::OperationReturn enclosureResult =
        DiscoveryTest::Perform<Operations::ReadDeviceDiagnosticInfo>(enclosure);
    EXPECT_THAT(enclosureResult, ZavoTest::Succeeded());
    const NodePtr enclosureTree = DiagnosticRoot(enclosureResult);
    ASSERT_NE(nullptr, enclosureTree.Get());
    EXPECT_EQ("ATTR_VALUE_TYPE_STORAGE_ENCLOSURE", Attr(enclosureTree, "ATTR_NAME_TYPE"));
    // One bus-parameter structure for its one address, then the versions its
    // processor's model reports.
    EXPECT_EQ(c.enclosureNodes, ChildNames(enclosureTree));
  }
}

}  // namespace
