// Enclosure discovery under local controllers (enclosure-index and port
// mode) and under an external storage system, over simulated estates.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "core/DeviceLock.h"
#include "discovery/ArrayControllerDiscovery.h"
#include "discovery/HostBusAdapterDiscovery.h"
#include "discovery/StorageEnclosureDiscovery.h"
#include "discovery/StorageSystemDiscovery.h"
#include "schema/StorageEnclosure.h"
#include "schema/StorageSystem.h"
#include "selk/Transports.h"
#include "selksim/Control.h"
#include "tests/discovery/support/DiscoveryBench.h"
#include "tests/support/OperationResults.h"

using namespace DiscoveryTest;
using nlohmann::json;
using ZavoTest::Failed;
using ZavoTest::Succeeded;

namespace {

// Runs the operation on one device and hands back its return, so a test can check both the result
// and the enclosures left as children of that device.
Core::OperationReturn DiscoverEnclosure(const DevicePtr& device) {
  return Perform<Operations::DiscoverStorageEnclosure>(device);
}

// Applies only the operation's filter and runs no discovery. The reason is written only when the
// filter's result carries that attribute; otherwise the caller's string keeps its old text, so a
// string used twice has to be cleared in between.
bool EnclosureAvailable(const DevicePtr& device, std::string* reason = nullptr) {
  Operations::DiscoverStorageEnclosure operation;
  Core::FilterReturn result = operation.Filter()->Apply(device);
  if (reason != nullptr && result.HasAttribute("ATTR_NAME_UNAVAILABLE_REASON")) {
    *reason = result.GetValueString("ATTR_NAME_UNAVAILABLE_REASON").CStr();
  }
  return result.IsAvailable();
}

// The least a simulated enclosure needs. Tests add further keys such as vendor, product or alarm
// data; where they leave out vendor and product, the simulation answers with its own, as the first
// test reads back for SIM-ENC-01.
json Box(const std::string& port, unsigned box, const std::string& serial) {
  return json{{"port", port}, {"box", box}, {"serialNumber", serial}, {"firmware", "1.06"}};
}

// The order of the ports matters, because expected keys and addresses are built from zero-based
// indexes: 1I is port 0, 2I is port 1 and 1E is port 2. Three ports also enter the box number in
// port mode. Adding or moving a port changes those expected values.
json SasController(const json& enclosures) {
  json c = Controller("PENRITH", "PCTL-0001", 3);
  c["ports"] = json::array({{{"name", "1I"}}, {{"name", "2I"}}, {{"name", "1E"}, {"external", true}}});
  c["enclosures"] = enclosures;
  return c;
}

std::vector<DevicePtr> Enclosures(const DevicePtr& device) {
  return ChildrenOfType(device, "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE");
}

// Dereferences the cast at once, so the device must be a storage enclosure and the pointer must
// have been checked before. The reference is good only while the device itself is held.
Schema::StorageEnclosure& AsEnclosure(const DevicePtr& device) {
  return *dynamic_cast<Schema::StorageEnclosure*>(device.Get());
}

// The box index is a private attribute and so needs its own accessor; as text it can be compared
// with a digit such as "2".
std::string BoxIndex(const DevicePtr& enclosure) {
  return enclosure->GetPrivateAttribute("ATTR_NAME_BOX_INDEX").ToString().CStr();
}

// Three boxes are listed and two become children, so the test covers the skipping of a box as well
// as the attributes of those accepted. Each enclosure is looked up by its full unique id, which
// means a wrong key already fails at the null checks.
TEST(StorageEnclosureDiscovery, EnclosureIndexModeGivesIdentityLocationAndInquiry) {
  json outside = Box("1E", 4, "EXT-BOX-9");
  outside["vendor"] = "OTHERCO";
  outside["product"] = "JBOD 24";
  outside["external"] = true;
  // Stands between the two accepted boxes on purpose: if only accepted boxes were counted, the
  // external one would get index 1 instead of 2, and both its key and its box index would differ.
  json unaccepted = Box("2I", 7, "");
  unaccepted["product"] = "BAYLESS";
  unaccepted["bays"] = 0;
  const DevicePtr controller = LoadOneController(
      OneControllerEstate(SasController(json::array({Box("1I", 1, "SIM-ENC-01"), unaccepted, outside}))));
  ASSERT_TRUE(controller.Get() != nullptr);
  ASSERT_THAT(DiscoverEnclosure(controller), Succeeded());

  const std::vector<DevicePtr> found = Enclosures(controller);
  ASSERT_EQ(2u, found.size());
  const std::string id = Text(controller, "ATTR_NAME_UNIQUE_ID");
  // The key is the serial followed by the index and box digits (0 0, 2 0):
  // the box without bays at index 1 is skipped but keeps its index.
  const DevicePtr internal = ChildWith(controller, "ATTR_NAME_UNIQUE_ID", id + ",SE:SIM-ENC-0100");
  // The last digit is not the box number: this box is number 4, yet its key ends in index 2 and
  // box digit 0, giving EXT-BOX-9 + 2 + 0.
  const DevicePtr external = ChildWith(controller, "ATTR_NAME_UNIQUE_ID", id + ",SE:EXT-BOX-920");
  ASSERT_TRUE(internal.Get() != nullptr);
  ASSERT_TRUE(external.Get() != nullptr);

  EXPECT_EQ("1", Text(internal, "ATTR_NAME_BOX"));
  EXPECT_EQ("SIM-ENC-01", Text(internal, "ATTR_NAME_SERIAL_NUMBER"));
  EXPECT_EQ("ATTR_VALUE_LOCATION_INTERNAL", Text(internal, "ATTR_NAME_LOCATION"));
  EXPECT_EQ("1I", Text(internal, "ATTR_NAME_PORT"));
  EXPECT_EQ("0", BoxIndex(internal));
  // Inquiry texts keep their fixed width, 8 characters for the vendor and 16 for the product,
  // padded with blanks. The expected strings need those trailing blanks.
  EXPECT_EQ("VELKA   ", Text(internal, "ATTR_NAME_VENDOR_ID"));
  EXPECT_EQ("BASTRION 12LFF  ", Text(internal, "ATTR_NAME_PRODUCT_ID"));
  EXPECT_EQ("1.06", Text(internal, "ATTR_NAME_FIRMWARE_REVISION"));
  // The bus mode belongs to port mode, where the merged and the external box are expected to have
  // one.
  EXPECT_FALSE(internal->HasAttribute("ATTR_NAME_BUS_MODE"));
  EXPECT_EQ("ATTR_VALUE_MULTI_DOMAIN_STATUS_OK", Text(internal, "ATTR_NAME_MULTI_DOMAIN_STATUS"));
  // A local controller's pass-through target: (port + 1) x 16 OR target id.
  EXPECT_EQ(16, AsEnclosure(internal).GetPassThroughAddress());

  EXPECT_EQ("4", Text(external, "ATTR_NAME_BOX"));
  EXPECT_EQ("ATTR_VALUE_LOCATION_EXTERNAL", Text(external, "ATTR_NAME_LOCATION"));
  EXPECT_EQ("1E", Text(external, "ATTR_NAME_PORT"));
  EXPECT_EQ("2", BoxIndex(external));
  EXPECT_EQ("OTHERCO ", Text(external, "ATTR_NAME_VENDOR_ID"));
  const Common::list<Schema::StorageEnclosure::PortBox>& addresses = AsEnclosure(external).GetPortBoxList();
  ASSERT_EQ(1u, addresses.Size());
  // The pair holds 2 and 0, the same two digits that end this box's key; the displayed box number
  // 4 does not appear in it.
  EXPECT_EQ(2, addresses.Begin()->first);
  EXPECT_EQ(0, addresses.Begin()->second);
}

// Each row of the table becomes one box under the same controller, so a single discovery serves
// all rows. The overall status follows the worst reading: a failed fan or critical temperature
// gives critical, while a degraded fan, degraded power supply or temperature warning gives
// degraded.
TEST(StorageEnclosureDiscovery, EnvironmentAndStatusFollowTheAlarmData) {
  // The first three fields are fed into the simulated box; the other four are the attribute values
  // expected back. The rule for an empty expected value holds for all four, since they go through
  // the same check below.
  struct Case {
    const char* fans;
    const char* powerSupplies;
    const char* temperature;
    const char* fan;  // "" = no attribute
    const char* power;
    const char* temperatureStatus;
    const char* status;
  };
  const Case cases[] = {
      {"ok", "redundant", "ok", "ATTR_VALUE_FAN_STATUS_OK", "ATTR_VALUE_POWER_SUPPLY_STATUS_REDUNDANT",
       "ATTR_VALUE_TEMPERATURE_STATUS_OK", "ATTR_VALUE_STATUS_OK"},
      {"failed", "redundant", "ok", "ATTR_VALUE_FAN_STATUS_FAILURE",
       "ATTR_VALUE_POWER_SUPPLY_STATUS_REDUNDANT", "ATTR_VALUE_TEMPERATURE_STATUS_OK",
       "ATTR_VALUE_STATUS_CRITICAL"},
      {"degraded", "redundant", "ok", "ATTR_VALUE_FAN_STATUS_DEGRADED",
       "ATTR_VALUE_POWER_SUPPLY_STATUS_REDUNDANT", "ATTR_VALUE_TEMPERATURE_STATUS_OK",
       "ATTR_VALUE_STATUS_DEGRADED"},
      {"ok", "degraded", "ok", "ATTR_VALUE_FAN_STATUS_OK",
       "ATTR_VALUE_POWER_SUPPLY_STATUS_REDUNDANT_DEGRADED", "ATTR_VALUE_TEMPERATURE_STATUS_OK",
       "ATTR_VALUE_STATUS_DEGRADED"},
      {"ok", "redundant", "warning", "ATTR_VALUE_FAN_STATUS_OK", "ATTR_VALUE_POWER_SUPPLY_STATUS_REDUNDANT",
       "ATTR_VALUE_TEMPERATURE_STATUS_WARNING_CONDITION", "ATTR_VALUE_STATUS_DEGRADED"},
      {"ok", "redundant", "critical", "ATTR_VALUE_FAN_STATUS_OK", "ATTR_VALUE_POWER_SUPPLY_STATUS_REDUNDANT",
       "ATTR_VALUE_TEMPERATURE_STATUS_CRITICAL_CONDITION", "ATTR_VALUE_STATUS_CRITICAL"},
      // Nothing monitored: no fan or temperature attribute, power not redundant.
      {"", "single", "", "", "ATTR_VALUE_POWER_SUPPLY_STATUS_NOT_REDUNDANT", "", "ATTR_VALUE_STATUS_OK"},
  };
  json boxes = json::array();
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Box numbers start at 1 while rows start at 0, so row 0 is box 1 with serial ENV-0. The
    // serial is what links an enclosure back to its row, so it must differ from row to row.
    json box = Box("1I", unsigned(i + 1), "ENV-" + std::to_string(i));
    box["fans"] = cases[i].fans;
    box["powerSupplies"] = cases[i].powerSupplies;
    box["temperature"] = cases[i].temperature;
    boxes.push_back(box);
  }
  const DevicePtr controller = LoadOneController(OneControllerEstate(SasController(boxes)));
  ASSERT_THAT(DiscoverEnclosure(controller), Succeeded());
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Adds the row index to failure messages. A null enclosure ends the whole test, not just its
    // row, because ASSERT returns from the test body.
    SCOPED_TRACE(i);
    const DevicePtr enclosure = ChildWith(controller, "ATTR_NAME_SERIAL_NUMBER", "ENV-" + std::to_string(i));
    ASSERT_TRUE(enclosure.Get() != nullptr);
    // An empty expected value means the attribute must be absent altogether, not present with an
    // empty text. The lambda captures the enclosure by reference and is therefore made anew for
    // each row.
    auto expect = [&](const char* name, const char* value) {
      if (*value == '\0') {
        EXPECT_FALSE(enclosure->HasAttribute(name)) << name;
      } else {
        EXPECT_EQ(value, Text(enclosure, name));
      }
    };
    expect("ATTR_NAME_FAN_STATUS", cases[i].fan);
    expect("ATTR_NAME_POWER_SUPPLY_STATUS", cases[i].power);
    expect("ATTR_NAME_TEMPERATURE_STATUS", cases[i].temperatureStatus);
    expect("ATTR_NAME_STATUS", cases[i].status);
  }
}

// Two boxes share one controller that reports paths: one with three paths, of which one has
// failed, and one with a single path for comparison.
TEST(StorageEnclosureDiscovery, MultiDomainPathsListEachPathWithItsStateAndTheActiveOne) {
  json box = Box("1I", 1, "DUAL-01");
  // These paths follow the one given by the box's own port and box, so the full list is 1I (0), 2I
  // (1) and 1E (2). The checks by position below rely on that order.
  box["morePaths"] =
      json::array({{{"port", "2I"}, {"box", 1}, {"failed", true}}, {{"port", "1E"}, {"box", 3}}});
  // A zero-based index into the full list: 2 picks 1E. That is why the first path, though in
  // order, is expected to be inactive.
  box["activePath"] = 2;
  json controller = SasController(json::array({box, Box("2I", 2, "SINGLE-01")}));
  // Without this state the path list is not published at all, as the next test shows for a box
  // that also has a second path.
  controller["state"] = {{"multiPath", true}};
  const DevicePtr device = LoadOneController(OneControllerEstate(controller));
  ASSERT_THAT(DiscoverEnclosure(device), Succeeded());

  const DevicePtr dual = ChildWith(device, "ATTR_NAME_SERIAL_NUMBER", "DUAL-01");
  ASSERT_TRUE(dual.Get() != nullptr);
  // One failed path out of three is enough to mark the whole enclosure, even though the active
  // path is a different one.
  EXPECT_EQ("ATTR_VALUE_MULTI_DOMAIN_STATUS_PATH_FAILURE", Text(dual, "ATTR_NAME_MULTI_DOMAIN_STATUS"));
  const Core::AttributeList paths = dual->GetValue("ATTR_NAME_MULTI_DOMAIN_PATHS").AsList();
  ASSERT_EQ(3u, paths.Size());
  // Copied into standard maps, in list order, so that entries can be checked by position and name.
  // Indexing a missing name yields an empty string, so an absent attribute shows up as a failed
  // comparison.
  std::vector<std::map<std::string, std::string>> seen;
  for (Core::AttributeList::const_iterator it = paths.Begin(); it != paths.End(); ++it) {
    std::map<std::string, std::string> entry;
    // Held in one local so that Begin and End below belong to the same container.
    const Core::AttributeMap map = it->AsMap();
    for (Core::AttributeMap::const_iterator m = map.Begin(); m != map.End(); ++m) {
      entry[m->first.CStr()] = m->second.ToString().CStr();
    }
    seen.push_back(entry);
  }
  EXPECT_EQ("1I", seen[0]["ATTR_NAME_PORT"]);
  EXPECT_EQ("1", seen[0]["ATTR_NAME_BOX"]);
  EXPECT_EQ("ATTR_VALUE_MULTI_DOMAIN_STATUS_OK", seen[0]["ATTR_NAME_MULTI_DOMAIN_STATUS"]);
  EXPECT_EQ("ATTR_VALUE_IS_PATH_ACTIVE_FALSE", seen[0]["ATTR_NAME_IS_PATH_ACTIVE"]);
  EXPECT_EQ("2I", seen[1]["ATTR_NAME_PORT"]);
  EXPECT_EQ("ATTR_VALUE_MULTI_DOMAIN_STATUS_PATH_FAILURE", seen[1]["ATTR_NAME_MULTI_DOMAIN_STATUS"]);
  EXPECT_EQ("1E", seen[2]["ATTR_NAME_PORT"]);
  EXPECT_EQ("3", seen[2]["ATTR_NAME_BOX"]);
  EXPECT_EQ("ATTR_VALUE_IS_PATH_ACTIVE_TRUE", seen[2]["ATTR_NAME_IS_PATH_ACTIVE"]);

  const DevicePtr single = ChildWith(device, "ATTR_NAME_SERIAL_NUMBER", "SINGLE-01");
  ASSERT_TRUE(single.Get() != nullptr);
  EXPECT_EQ("ATTR_VALUE_MULTI_DOMAIN_STATUS_OK", Text(single, "ATTR_NAME_MULTI_DOMAIN_STATUS"));
  // A box with a single path still gets a list, with that one path in it.
  EXPECT_EQ(1u, single->GetValue("ATTR_NAME_MULTI_DOMAIN_PATHS").AsList().Size());
}

// The controller lacks the multi-path state here, so the list must be absent although the box has
// two paths. The status attribute does not depend on the list and is still published.
TEST(StorageEnclosureDiscovery, PathsAreNotListedWhenTheControllerDoesNotReportThem) {
  json box = Box("1I", 1, "DUAL-02");
  box["morePaths"] = json::array({{{"port", "2I"}, {"box", 1}}});
  // Gives the status a value other than OK, which proves that it is read from the box and not
  // merely defaulted when the list is left out.
  box["cablingNotRecommended"] = true;
  const DevicePtr device = LoadOneController(OneControllerEstate(SasController(json::array({box}))));
  ASSERT_THAT(DiscoverEnclosure(device), Succeeded());
  const std::vector<DevicePtr> found = Enclosures(device);
  ASSERT_EQ(1u, found.size());
  EXPECT_FALSE(found[0]->HasAttribute("ATTR_NAME_MULTI_DOMAIN_PATHS"));
  EXPECT_EQ("ATTR_VALUE_MULTI_DOMAIN_STATUS_CABLING_NOT_RECOMMENDED",
            Text(found[0], "ATTR_NAME_MULTI_DOMAIN_STATUS"));
}

// Same controller and ports, but clearing the SAS flag makes discovery work in port mode, where
// boxes are found by port and box address and keyed differently.
json PortModeController(const json& enclosures) {
  json c = SasController(enclosures);
  c["sas"] = false;
  return c;
}

// Three boxes with four addresses come down to two enclosures: the two addresses of PM-DUAL merge,
// the external box stands alone and the foreign one is not taken.
TEST(StorageEnclosureDiscovery, PortModeMergesTheDomainsOfOneBoxAndKeysByAddressWithoutSerial) {
  // Port mode computes the displayed box number from the address: port 0 + box 0 x 3 ports + 1 =
  // 1, so box 0 in the estate is reported as box 1.
  json dual = Box("1I", 0, "PM-DUAL");
  dual["product"] = "BASTRION 25SFFD";  // 'D' as 15th character: duplex
  dual["morePaths"] = json::array({{{"port", "2I"}, {"box", 0}}});
  json externalNoSerial = Box("1E", 1, "");
  externalNoSerial["external"] = true;
  json foreign = Box("2I", 1, "FOREIGN");
  foreign["product"] = "JBOD 24";  // no rule takes it in port mode
  const DevicePtr controller = LoadOneController(
      OneControllerEstate(PortModeController(json::array({dual, externalNoSerial, foreign}))));
  ASSERT_THAT(DiscoverEnclosure(controller), Succeeded());

  const std::vector<DevicePtr> found = Enclosures(controller);
  ASSERT_EQ(2u, found.size());
  const std::string id = Text(controller, "ATTR_NAME_UNIQUE_ID");
  // With a serial number the port-mode key is the serial alone, without the digits that
  // enclosure-index mode appends. Both addresses thus yield the same key, which is what lets them
  // merge into one enclosure.
  const DevicePtr merged = ChildWith(controller, "ATTR_NAME_UNIQUE_ID", id + ",SE:PM-DUAL");
  ASSERT_TRUE(merged.Get() != nullptr);
  // The first address (port 0, box 0) gives the box number and identity.
  EXPECT_EQ("1", Text(merged, "ATTR_NAME_BOX"));
  EXPECT_EQ("ATTR_VALUE_BUS_MODE_DUPLEX", Text(merged, "ATTR_NAME_BUS_MODE"));
  // Port and box index, both set in enclosure-index mode, are absent here; where the box sits is
  // told by its list of addresses.
  EXPECT_FALSE(merged->HasAttribute("ATTR_NAME_PORT"));
  EXPECT_FALSE(merged->HasPrivateAttribute("ATTR_NAME_BOX_INDEX"));
  const Common::list<Schema::StorageEnclosure::PortBox>& addresses = AsEnclosure(merged).GetPortBoxList();
  // The second path was added to the same enclosure, behind the address that gave the box its
  // identity: port 0 first, then port 1.
  ASSERT_EQ(2u, addresses.Size());
  EXPECT_EQ(0, addresses.Begin()->first);
  EXPECT_EQ(1, (++addresses.Begin())->first);

  // External, no serial, port 2 box 1: the key is the digits 2 and 1; the
  // box number is port + box x ports + 1 = 6.
  const DevicePtr external = ChildWith(controller, "ATTR_NAME_UNIQUE_ID", id + ",SE:21");
  ASSERT_TRUE(external.Get() != nullptr);
  EXPECT_EQ("6", Text(external, "ATTR_NAME_BOX"));
  EXPECT_EQ("ATTR_VALUE_BUS_MODE_SIMPLEX", Text(external, "ATTR_NAME_BUS_MODE"));
}

// Overwrites the private attribute on the device object only; the simulated estate stays as it is.
// It has to be called after the controller is loaded and before the discovery that should see the
// new family.
void SetKelpieFamily(const DevicePtr& controller, bool kelpie) {
  controller->SetPrivateAttribute(Core::PrivateAttribute(
      "ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY",
      Common::Any(Common::string(kelpie ? "ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_KELPIE_PYREWICK"
                                        : "ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_OTHER"))));
}

// Enclosure boards count only for the Kelpie-Pyrewick family, so switching
// the family makes a box come and go without changing the estate.
TEST(StorageEnclosureDiscovery, EnclosuresNotFoundAgainAreRemovedAndAFailedIdentifyRemovesAll) {
  // Its vendor and product do not match the server's own boxes, so it is accepted only as an
  // enclosure board, and therefore only while the family is set to Kelpie-Pyrewick.
  json board = Box("2I", 0, "BOARD-1");
  board["vendor"] = "OTHERCO";
  board["product"] = "TALLIS LFF 12";
  const DevicePtr controller = LoadOneController(
      OneControllerEstate(PortModeController(json::array({Box("1I", 0, "KEEP-1"), board}))));
  SetKelpieFamily(controller, true);
  ASSERT_THAT(DiscoverEnclosure(controller), Succeeded());
  ASSERT_EQ(2u, Enclosures(controller).size());
  // Held across the next run so that its address can be compared afterwards; an equal address
  // means the object was updated and not replaced.
  const DevicePtr kept = ChildWith(controller, "ATTR_NAME_SERIAL_NUMBER", "KEEP-1");
  ASSERT_TRUE(kept.Get() != nullptr);

  // BOARD-1 is no longer accepted in this run, so it must leave the tree, while KEEP-1 does not
  // depend on the family.
  SetKelpieFamily(controller, false);
  ASSERT_THAT(DiscoverEnclosure(controller), Succeeded());
  const std::vector<DevicePtr> left = Enclosures(controller);
  ASSERT_EQ(1u, left.size());
  EXPECT_EQ(kept.Get(), left[0].Get());  // updated in place

  SelkSim::Control::Fault fault;
  fault.sense = SelkSim::Control::SenseData(0x05, 0x24);
  // Fails exactly one command on this controller's handle, the next one sent. It must be armed
  // right before the discovery, since any other command in between would use it up.
  ASSERT_TRUE(SelkSim::Control::FailNextCommands(
      dynamic_cast<ConcreteBMICDevice*>(controller.Get())->GetHandle(), 1, fault));
  const Core::OperationReturn result = DiscoverEnclosure(controller);
  EXPECT_THAT(result, Failed());
  // The failed return carries the sense data of the command, so a caller can tell what the device
  // answered.
  EXPECT_TRUE(result.HasAttribute("ATTR_NAME_SCSI_SENSE_KEY"));
  // Even KEEP-1 goes, although the estate still contains it: after a failed identify no earlier
  // child is kept.
  EXPECT_TRUE(Enclosures(controller).empty());
}

// The boxes hang from the storage system itself, not from its controller, so the system must be
// discovered first and is then the device passed to the operation.
TEST(StorageEnclosureDiscovery, StorageSystemBoxesUseTheSystemsTargetNumbering) {
  // The system is reached over a fibre path, which is why the estate also carries a fibre adapter.
  json remote = {{"serialNumber", "KCTL-A"}, {"paths", json::array({{{"host", "fibre:0"}}})}};
  Load(json{{"fibreAdapters", json::array({{{"nodeWwn", "2000001B32A0B0C0"}}})},
            {"storageSystems",
             json::array({{{"productId", "KESTREL 2000    "},
                           {"chassisSerialNumber", "CHASSIS-77"},
                           {"enclosures", json::array({Box("1I", 1, "SS-BOX-1"), Box("2I", 2, "SS-BOX-2")})},
                           {"controllers", json::array({remote})}}})}});
  const DevicePtr root = MakeRoot();
  Perform<Operations::DiscoverStorageSystem>(root);
  const std::vector<DevicePtr> systems = ChildrenOfType(root, "ATTR_VALUE_TYPE_STORAGE_SYSTEM");
  ASSERT_EQ(1u, systems.size());
  EXPECT_TRUE(EnclosureAvailable(systems[0]));
  ASSERT_THAT(DiscoverEnclosure(systems[0]), Succeeded());
  // This box is on port 2I: with port 1, box 0 and target 0 the formula below gives 1 x 32 = 32.
  const DevicePtr second = ChildWith(systems[0], "ATTR_NAME_SERIAL_NUMBER", "SS-BOX-2");
  ASSERT_TRUE(second.Get() != nullptr);
  // No 8 or 16 drives per bus: port x 32 OR box x 16 OR target id.
  EXPECT_EQ(32, AsEnclosure(second).GetPassThroughAddress());
  EXPECT_EQ(2u, Enclosures(systems[0]).size());
}

// Changes one attribute at a time on the same controller, so each answer of the filter can be put
// down to the last change.
TEST(StorageEnclosureDiscovery, FilterTakesHealthyLocalControllersStorageSystemsAndAdapters) {
  Load(EveryKind());
  const DevicePtr root = MakeRoot();
  Perform<Operations::DiscoverArrayController>(root);
  const std::vector<DevicePtr> controllers = ChildrenOfType(root, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER");
  ASSERT_FALSE(controllers.empty());
  std::string reason;
  EXPECT_FALSE(EnclosureAvailable(controllers[0], &reason));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_STATUS_NOT_OK", reason);
  // Set directly on the device object: the filter judges by the published attributes, so no new
  // discovery is needed for it to change its answer.
  controllers[0]->SetAttribute(Core::Attribute("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK"));
  EXPECT_TRUE(EnclosureAvailable(controllers[0]));
  // The status stays OK from the step above, so the refusal that follows can come only from the
  // location.
  controllers[0]->SetAttribute(Core::Attribute("ATTR_NAME_LOCATION", "ATTR_VALUE_LOCATION_REMOTE"));
  // The helper leaves the string alone when no reason is given, so the earlier reason must not
  // linger here.
  reason.clear();
  EXPECT_FALSE(EnclosureAvailable(controllers[0], &reason));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE", reason);

  Perform<Operations::DiscoverHostBusAdapter>(root);
  const std::vector<DevicePtr> adapters = ChildrenOfType(root, "ATTR_VALUE_TYPE_HBA");
  ASSERT_FALSE(adapters.empty());
  // The adapter passes as discovered, without any attribute being set on it first.
  EXPECT_TRUE(EnclosureAvailable(adapters[0]));
}

// Calls the rule directly on a hand-made reply, without an estate or a discovery.
TEST(StorageEnclosureDiscovery, InternalBoxRuleComparesVendorAndProductExactly) {
  // Vendor texts must be written with at least 8 characters and product texts with at least 16,
  // blanks included, because the loop copies exactly that many bytes from each.
  struct Case {
    const char* vendor;
    const char* product;
    uint8_t valid;
    bool internal;
  };
  // BASTRIONX passes, so text after the leading BASTRION is free. The refused rows each break one
  // condition: the valid flag is 0, the vendor's eighth character is not a blank, its case
  // differs, or the product lacks a letter.
  const Case cases[] = {
      {"VELKA   ", "BASTRION 12LFF  ", 1, true},  {"DRUMMEL ", "BASTRIONX       ", 1, true},
      {"VELKA   ", "BASTRION 12LFF  ", 0, false}, {"VELKA  X", "BASTRION 12LFF  ", 1, false},
      {"velka   ", "BASTRION 12LFF  ", 1, false}, {"VELKA   ", "BASTRIO 12LFF   ", 1, false},
  };
  for (const Case& c : cases) {
    // Zeroed first, so that only the three members set below can influence the answer.
    _SENSE_BUS_PARAMETERS reply = {};
    std::memcpy(reply.boxInquiryData.sVendorID, c.vendor, 8);
    std::memcpy(reply.boxInquiryData.sProductID, c.product, 16);
    reply.bInquiryValid = c.valid;
    EXPECT_EQ(c.internal, IsInternalServerBox(reply)) << c.vendor << c.product;
  }
}

}  // namespace
