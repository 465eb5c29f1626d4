// Local, failed and other makers' controllers as discovery publishes them:
// identity keys, location attributes and admission.

#include <gtest/gtest.h>

#include "discovery/ArrayControllerDiscovery.h"
#include "discovery/FailedControllerDiscovery.h"
#include "discovery/OtherControllerDiscovery.h"
#include "selksim/CallLog.h"
#include "tests/discovery/support/DiscoveryBench.h"
#include "tests/support/OperationResults.h"

using namespace DiscoveryTest;
using nlohmann::json;
using ZavoTest::Succeeded;

namespace {

// Wraps the list as the estate's only key, so a test starts with no other kind of device. Callers
// build the list with json::array, because nlohmann would read a bare brace list of string-led
// pairs as an object.
json ControllersEstate(json controllers) { return json{{"controllers", controllers}}; }

TEST(ArrayControllerDiscovery, IdentityKeyFallsBackFromSerialsToLocation) {
  json cacheSerial = Controller("PENRITH", "", 3);
  // The main serial is empty, so the cache serial has to supply the key. Its padding must go as
  // well: "  AB12  " is looked up below as AC:AB12.
  cacheSerial["cacheSerialNumber"] = "  AB12  ";
  json full = Controller("LOWRY", "", 0);
  // The six numbers differ from one another, so a swapped pair would show in the key. Slot 3,
  // cabinet 0, cell 1, I/O cabinet 2, bay 4 and chassis 5 give slot_3_0_1_2_4_5.
  full["location"] = {{"kind", "full"}, {"slot", 3},  {"cabinet", 0},  {"cell", 1},
                      {"ioCabinet", 2}, {"ioBay", 4}, {"ioChassis", 5}};
  // Slot 255 counts as unknown, so with no serial either the key comes from the PCI address:
  // domain 0, bus 5, device 0, function 0 give AC:0_5_0_0.
  json unknownSlot = Controller("MORVEN", "", 255);
  unknownSlot["pci"] = {{"domain", 0}, {"bus", 5}, {"device", 0}, {"function", 0}};
  // Domain 65535 stands for no domain. The key then has three parts, 2_0_1, and the domain
  // attribute is left off instead of showing 65535.
  json noDomain = Controller("OSWIN", "", 255);
  noDomain["pci"] = {{"domain", 65535}, {"bus", 2}, {"device", 0}, {"function", 1}};
  // Slot 7 goes in and 7b is expected out, both in the key and in the slot attribute.
  json suffixed = Controller("SKELLAN", "", 7);
  Load(ControllersEstate(json::array({cacheSerial, full, unknownSlot, noDomain, suffixed})));

  const DevicePtr root = MakeRoot();
  EXPECT_THAT(Perform<Operations::DiscoverArrayController>(root), Succeeded());
  // Four of the five have an empty serial, so this also shows that empty serials don't merge
  // controllers into one.
  EXPECT_EQ(5u, ChildrenOfType(root, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER").size());

  EXPECT_NE(nullptr, ChildWith(root, "ATTR_NAME_UNIQUE_ID", "AC:AB12").Get());

  const DevicePtr located = ChildWith(root, "ATTR_NAME_UNIQUE_ID", "AC:slot_3_0_1_2_4_5");
  ASSERT_NE(nullptr, located.Get());
  EXPECT_EQ("3", Text(located, "ATTR_NAME_SLOT"));
  EXPECT_EQ("1", Text(located, "ATTR_NAME_CELL"));
  EXPECT_EQ("5", Text(located, "ATTR_NAME_IO_CHASSIS"));

  const DevicePtr byPci = ChildWith(root, "ATTR_NAME_UNIQUE_ID", "AC:0_5_0_0");
  ASSERT_NE(nullptr, byPci.Get());
  EXPECT_EQ("ATTR_VALUE_SLOT_UNKNOWN", Text(byPci, "ATTR_NAME_SLOT"));

  const DevicePtr withoutDomain = ChildWith(root, "ATTR_NAME_UNIQUE_ID", "AC:2_0_1");
  ASSERT_NE(nullptr, withoutDomain.Get());
  EXPECT_FALSE(withoutDomain->HasAttribute("ATTR_NAME_PCI_DOMAIN"));

  const DevicePtr suffix = ChildWith(root, "ATTR_NAME_UNIQUE_ID", "AC:slot_7b");
  ASSERT_NE(nullptr, suffix.Get());
  EXPECT_EQ("7b", Text(suffix, "ATTR_NAME_SLOT"));
  // 476906240 is 0x1C6D0300; the attribute holds the id in decimal.
  EXPECT_EQ("476906240", Text(suffix, "ATTR_NAME_SUBSYSTEM_ID"));
}

TEST(ArrayControllerDiscovery, SameSerialIsOneControllerAndUnknownModelsStayOut) {
  // With the model erased, only the subsystem id is left to name this controller. It has its own
  // serial and slot, so the unknown id is what keeps it out.
  json unknown = Controller("PENRITH", "PCTL-9", 4);
  unknown.erase("model");
  unknown["subsystemId"] = 0x12345678;
  Load(ControllersEstate(
      json::array({Controller("PENRITH", "TWIN", 3), Controller("LOWRY", "TWIN", 4), unknown})));
  const DevicePtr root = MakeRoot();
  Perform<Operations::DiscoverArrayController>(root);
  const std::vector<DevicePtr> controllers = ChildrenOfType(root, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER");
  // Three entries leave one device: the two TWIN serials share a key and the unknown model is
  // dropped. The assertion also guards the indexing below.
  ASSERT_EQ(1u, controllers.size());
  EXPECT_EQ("AC:TWIN", Text(controllers[0], "ATTR_NAME_UNIQUE_ID"));
  // The second instance updated the first.
  EXPECT_EQ("ATTR_VALUE_CONTROLLER_NAME_LOWRY", Text(controllers[0], "ATTR_NAME_CONTROLLER_NAME"));
}

TEST(FailedControllerDiscovery, LockedUpControllersWithLocationAndBootOrder) {
  json slotOnly = Controller("PENRITH", "F1", 3);
  slotOnly["lockupCode"] = 0x1234;
  json full = Controller("LOWRY", "F2", 0);
  full["lockupCode"] = 7;
  // Only the slot is given for this full location; the cabinet left out is expected to read "0"
  // below.
  full["location"] = {{"kind", "full"}, {"slot", 1}};
  json unknown = Controller("LOWRY", "F3", 9);
  // Replaces the slot 9 passed to Controller, so the slot must read as unknown.
  unknown["location"] = {{"kind", "slot"}, {"slot", 255}};
  unknown.erase("model");
  unknown["subsystemId"] = 0x12345678;
  unknown["lockupCode"] = 1;
  json estate = ControllersEstate(json::array({slotOnly, full, unknown}));
  // PENRITH is 0x7A5E0806: first in the boot order in slot 3.
  estate["library"] = {{"romVariablesSupported", true}, {"romVariables", {{"QVHORD", "7A5E080603000000"}}}};
  Load(estate);

  const DevicePtr root = MakeRoot();
  EXPECT_THAT(Perform<Operations::DiscoverFailedArrayController>(root), Succeeded());
  const std::vector<DevicePtr> failed = ChildrenOfType(root, "ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER");
  // Unlike the discovery of working controllers, this one also publishes the unknown model. The
  // indexes below rely on the devices coming in the order of the estate's list.
  ASSERT_EQ(3u, failed.size());
  // 4660 is the decimal form of the lockup code 0x1234 set above.
  EXPECT_EQ("4660", Text(failed[0], "ATTR_NAME_FAILED_ARRAY_CONTROLLER_LOCKUP_CODE"));
  // The boot variable starts with PENRITH's id, 7A5E0806, followed by 03 for the slot, and both
  // match this controller.
  EXPECT_EQ("ATTR_VALUE_IS_BOOT_CONTROLLER_TRUE", Text(failed[0], "ATTR_NAME_IS_BOOT_CONTROLLER"));
  EXPECT_EQ("ATTR_VALUE_CONTROLLER_NAME_PENRITH", Text(failed[0], "ATTR_NAME_CONTROLLER_NAME"));
  EXPECT_FALSE(failed[0]->HasAttribute("ATTR_NAME_LOCATION"));
  // A controller with a full location gets no boot attribute at all, while the one with the
  // unknown slot below gets an explicit FALSE.
  EXPECT_FALSE(failed[1]->HasAttribute("ATTR_NAME_IS_BOOT_CONTROLLER"));
  EXPECT_EQ("0", Text(failed[1], "ATTR_NAME_CABINET"));
  EXPECT_EQ("ATTR_VALUE_SLOT_UNKNOWN", Text(failed[2], "ATTR_NAME_SLOT"));
  EXPECT_EQ("ATTR_VALUE_IS_BOOT_CONTROLLER_FALSE", Text(failed[2], "ATTR_NAME_IS_BOOT_CONTROLLER"));
  // 305419896 is 0x12345678: an unknown model keeps its id but gets no controller name.
  EXPECT_EQ("305419896", Text(failed[2], "ATTR_NAME_SUBSYSTEM_ID"));
  EXPECT_FALSE(failed[2]->HasAttribute("ATTR_NAME_CONTROLLER_NAME"));

  // A rediscovery keeps the same devices.
  Perform<Operations::DiscoverFailedArrayController>(root);
  EXPECT_EQ(3u, ChildrenOfType(root, "ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER").size());
}

TEST(OtherControllerDiscovery, IdentityDescriptionsAndHiddenControllers) {
  // Four entries, two of which must appear. The first has only placeholder or blank texts, the
  // third is hidden for its USB device name and the fourth is marked invalid.
  json estate = {
      {"otherControllers",
       json::array({{{"pci", {{"bus", 0}, {"device", 0}, {"function", 1}}},
                     {"description", "  <empty>  "},
                     {"deviceName", "   "}},
                    {{"pci", {{"bus", 0}, {"device", 0}, {"function", 0}}}, {"description", "Plain"}},
                    {{"pci", {{"bus", 4}, {"device", 0}, {"function", 0}}}, {"deviceName", "myUsbHub"}},
                    {{"pci", {{"bus", 5}, {"device", 0}, {"function", 0}}}, {"valid", false}}})}};
  Load(estate);
  const DevicePtr root = MakeRoot();
  EXPECT_THAT(Perform<Operations::DiscoverNonTessarController>(root), Succeeded());
  const std::vector<DevicePtr> others = ChildrenOfType(root, "ATTR_VALUE_TYPE_NON_TESSAR_CONTROLLER");
  ASSERT_EQ(2u, others.size());
  // Bus, device and function take two hex digits each, so 0, 0, 1 becomes 000001.
  EXPECT_EQ("NONTSC:000001", Text(others[0], "ATTR_NAME_UNIQUE_ID"));
  EXPECT_FALSE(others[0]->HasAttribute("ATTR_NAME_CONTROLLER_DESCRIPTION"));
  EXPECT_FALSE(others[0]->HasAttribute("ATTR_NAME_CONTROLLER_DEVICE_NAME"));
  EXPECT_FALSE(others[0]->HasAttribute("ATTR_NAME_SUBSYSTEM_ID"));
  EXPECT_EQ("0", Text(others[0], "ATTR_NAME_PCI_BUS"));
  // All-zero location: the handle as sixteen hex digits.
  EXPECT_EQ(std::string("NONTSC:").size() + 16, Text(others[1], "ATTR_NAME_UNIQUE_ID").size());
  EXPECT_EQ("Plain", Text(others[1], "ATTR_NAME_CONTROLLER_DESCRIPTION"));
}

TEST(OtherControllerDiscovery, OnlyARootThatOpenedIsWalked) {
  const json estate = {
      {"otherControllers", json::array({{{"pci", {{"bus", 4}}}, {"description", "Plain"}}})}};
  for (const uint32_t status :
       {SELK_STATUS_FAILURE, SELK_STATUS_NOT_SUPPORTED, SELK_STATUS_NO_MORE_OBJECTS}) {
    SCOPED_TRACE(status);
    Load(estate);
    SelkSim::Control::FailOpen(SELK_ROOT_OTHER_CONTROLLERS, status);
    // Cleared after the estate is loaded, so the count below covers only the calls made from here
    // on.
    SelkSim::Control::ClearCallLog();
    const DevicePtr root = MakeRoot();
    EXPECT_THAT(Perform<Operations::DiscoverNonTessarController>(root), Succeeded());
    EXPECT_TRUE(ChildrenOfType(root, "ATTR_VALUE_TYPE_NON_TESSAR_CONTROLLER").empty());
    // Each comparison adds 0 or 1, so this counts the enumeration calls. An empty result alone
    // would not show that the walk was skipped.
    size_t walks = 0;
    for (const SelkSim::Control::LibraryCall& call : SelkSim::Control::CallLog())
      walks += call.kind == SelkSim::Control::CallKind::Enum;
    EXPECT_EQ(0u, walks);
    // Lifts the forced open failure, so it reaches neither the next round nor the plain run after
    // the loop.
    SelkSim::Control::ClearCallFaults();
  }
  // The same estate with a root that opens gives one device, so the empty results above came from
  // the failed open and not from the entry.
  Load(estate);
  const DevicePtr root = MakeRoot();
  EXPECT_THAT(Perform<Operations::DiscoverNonTessarController>(root), Succeeded());
  EXPECT_EQ(1u, ChildrenOfType(root, "ATTR_VALUE_TYPE_NON_TESSAR_CONTROLLER").size());
}

}  // namespace
