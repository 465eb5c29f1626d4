// Bigger estates made from a scenario: every copy has identities of its own
// and the simulator loads the result as it is.

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "selksim/Control.h"
#include "selksim/tools/ScenarioGenerator.h"
#include "tests/selksim/support/SelkBench.h"

namespace {

using nlohmann::json;
using namespace SelkBench;

// Multiplies a small scenario, or the large one, and checks the JSON that results. Base builds the
// small estate from NumberedDrive; Generated and Refusal pass it as text to one of two
// multipliers, one copying whole controllers and the other copying the contents of each
// controller. Results made from Base are then loaded into the simulator and counted again through
// the library's handles. The check for duplicate identities is tried separately, on copies of Base
// with one value changed.
json NumberedDrive(int number, const char* port, int box, int bay, const std::string& serial,
                   const std::string& wwid) {
  json drive = Drive();
  drive.update({{"number", number},
                {"port", port},
                {"box", box},
                {"bay", bay},
                {"serialNumber", serial},
                {"wwid", wwid}});
  return drive;
}

// One controller with two external ports, one enclosure each, four drives
// and an array of the first three with two logical drives.
json Base() {
  // Four drives and two enclosures fit the limit of 8 physical devices, but tripled they do not,
  // which makes the generator raise it.
  json controller = {{"model", "PENRITH"},
                     {"serialNumber", "BASE0000"},
                     {"firmware", "7.10"},
                     {"location", {{"kind", "slot"}, {"slot", 1}}},
                     {"pci", {{"domain", 0}, {"bus", 16}, {"device", 0}, {"function", 0}}},
                     {"maxLogicalDrives", 8},
                     {"maxPhysicalDrives", 8}};
  controller["ports"] =
      json::array({{{"name", "1E"}, {"external", true}, {"sasAddress", "57A5E02000000001"}},
                   {{"name", "2E"}, {"external", true}, {"sasAddress", "57A5E02000000002"}}});
  controller["enclosures"] =
      json::array({{{"port", "1E"}, {"box", 1}, {"bays", 4}, {"serialNumber", "ENC0"}, {"external", true}},
                   {{"port", "2E"}, {"box", 2}, {"bays", 4}, {"serialNumber", "ENC1"}, {"external", true}}});
  // No serial number or address occurs twice in the base, so the tests can count distinct values
  // after copying.
  controller["physicalDrives"] = json::array({NumberedDrive(0, "1E", 1, 1, "DRV0", "5A1B2C0000000000"),
                                              NumberedDrive(1, "1E", 1, 2, "DRV1", "5A1B2C0000000001"),
                                              NumberedDrive(2, "2E", 2, 1, "DRV2", "5A1B2C0000000002"),
                                              NumberedDrive(3, "2E", 2, 2, "DRV3", "5A1B2C0000000003")});
  controller["arrays"] =
      json::array({Array({0, 1, 2}, {3}, {Logical(0, "5", 20971520), Logical(1, "0", 10485760)})});
  return {{"controllers", json::array({controller})}};
}

// The flag picks the multiplier: true copies drives within each controller, false copies
// controllers. A failure is recorded with the generator's reason and gives a null value, and the
// calling test carries on with that.
json Generated(bool drives, unsigned factor, const json& base = Base()) {
  std::string text, error;
  const bool made = drives ? SelkSim::MultiplyDrivesPerController(base.dump(), factor, text, error)
                           : SelkSim::MultiplyControllers(base.dump(), factor, text, error);
  EXPECT_TRUE(made) << error;
  return made ? json::parse(text) : json();
}

// The opposite of Generated: success is the failure here, and what comes back is the reason given.
std::string Refusal(bool drives, unsigned factor, const json& base) {
  std::string text, error;
  const bool made = drives ? SelkSim::MultiplyDrivesPerController(base.dump(), factor, text, error)
                           : SelkSim::MultiplyControllers(base.dump(), factor, text, error);
  EXPECT_FALSE(made);
  return error;
}

// The ASSERT leaves this helper and not the test that called it, so the caller's later checks
// still run after a refusal.
void ExpectLoads(const json& estate) {
  std::string error;
  ASSERT_TRUE(SelkSim::Control::LoadScenarioText(estate.dump(), &error)) << error;
}

size_t DrivesOf(SELK_HANDLE controller) { return Children(controller, SELK_KIND_PHYSICAL_DRIVE).size(); }

TEST(ScenarioGeneratorTest, MoreControllersGiveEachCopyItsOwnIdentitiesAndLoad) {
  const json estate = Generated(false, 3);
  ASSERT_EQ(3u, estate["controllers"].size());
  // Sets drop repeats, so their sizes reach the full count only if every inserted value is
  // different.
  std::set<std::string> serials, addresses;
  std::set<uint64_t> buses, slots;
  for (const json& controller : estate["controllers"]) {
    serials.insert(controller["serialNumber"].get<std::string>());
    buses.insert(controller["pci"]["bus"].get<uint64_t>());
    slots.insert(controller["location"]["slot"].get<uint64_t>());
    for (const json& drive : controller["physicalDrives"]) {
      serials.insert(drive["serialNumber"].get<std::string>());
      addresses.insert(drive["wwid"].get<std::string>());
    }
    for (const json& enclosure : controller["enclosures"]) {
      serials.insert(enclosure["serialNumber"].get<std::string>());
    }
    for (const json& port : controller["ports"]) addresses.insert(port["sasAddress"].get<std::string>());
    // Numbers, ports and bays stay as they are within each controller.
    EXPECT_EQ(Base()["controllers"][0]["arrays"], controller["arrays"]);
  }
  // Seven serial numbers per controller: its own, four drives' and two enclosures', so 21 in all.
  EXPECT_EQ(3u * 7u, serials.size());
  // Six addresses per controller: four drives' and two ports', so 18 in all. Drives and ports
  // share the set, so they may not collide with each other either.
  EXPECT_EQ(3u * 6u, addresses.size());
  EXPECT_EQ(3u, buses.size());
  EXPECT_EQ(3u, slots.size());

  ExpectLoads(estate);
  const std::vector<SELK_HANDLE> controllers = Controllers();
  ASSERT_EQ(3u, controllers.size());
  for (SELK_HANDLE controller : controllers) EXPECT_EQ(4u, DrivesOf(controller));
}

TEST(ScenarioGeneratorTest, MoreDrivesPerControllerCopyPortsBoxesDrivesAndArraysPastTheBase) {
  const json estate = Generated(true, 3);
  const json& controller = estate["controllers"][0];
  ASSERT_EQ(1u, estate["controllers"].size());
  EXPECT_EQ(6u, controller["ports"].size());
  // Each copy moves the port number on by the base's two ports: 2E becomes 4E in the second set
  // and 6E in the third.
  EXPECT_EQ("6E", controller["ports"][5]["name"]);
  EXPECT_EQ(6u, controller["enclosures"].size());
  ASSERT_EQ(12u, controller["physicalDrives"].size());
  // The third copy of drive 2: number + 2 × 4, its port and box renamed.
  const json& last = controller["physicalDrives"][10];
  EXPECT_EQ(10, last["number"]);
  EXPECT_EQ("6E", last["port"]);
  // Boxes move on by two per copy as well, 2 + 2 × 2 = 6, while the bay within the box stays.
  EXPECT_EQ(6, last["box"]);
  EXPECT_EQ(1, last["bay"]);
  ASSERT_EQ(3u, controller["arrays"].size());
  // Array members follow their drives: 0, 1 and 2 move on by 2 × 4, and the spare 3 becomes 11.
  EXPECT_EQ(json::array({8, 9, 10}), controller["arrays"][2]["drives"]);
  EXPECT_EQ(json::array({11}), controller["arrays"][2]["spares"]);
  // Logical drives are renumbered by the base's two per copy: 1 + 2 × 2 = 5.
  EXPECT_EQ(5, controller["arrays"][2]["logicalDrives"][1]["number"]);
  // Room for the drives and an enclosure processor per box, doubled from 8.
  EXPECT_EQ(32, controller["maxPhysicalDrives"]);
  // Six logical drives still fit in 8, so this limit is left alone.
  EXPECT_EQ(8, controller["maxLogicalDrives"]);

  ExpectLoads(estate);
  const std::vector<SELK_HANDLE> controllers = Controllers();
  ASSERT_EQ(1u, controllers.size());
  EXPECT_EQ(12u, DrivesOf(controllers[0]));
  EXPECT_EQ(6u, Children(controllers[0], SELK_KIND_LOGICAL_DRIVE).size());
}

TEST(ScenarioGeneratorTest, WhatCannotBeCopiedIsRefusedWithAReason) {
  json withTape = Base();
  withTape["controllers"][0]["tapeDrives"] = json::array({json::object()});
  json longSerial = Base();
  // A long serial number leaves no room for what would tell the copies apart.
  longSerial["controllers"][0]["physicalDrives"][0]["serialNumber"] = "S234567890123456789";
  json unnumbered = Base();
  unnumbered["controllers"][0]["physicalDrives"][1].erase("number");
  json lastBus = Base();
  // 255 is the highest bus number, so a second controller would have none to move on to.
  lastBus["controllers"][0]["pci"]["bus"] = 255;
  struct Case {
    bool drives;
    json base;
    const char* reason;
  } cases[] = {
      {true, withTape, "tapeDrives"},
      {false, longSerial, "no room"},
      {true, unnumbered, "\"number\""},
      {false, lastBus, "would pass 255"},
      {false, json::array(), "not a JSON object"},
  };
  // A factor of 2 is the smallest that needs a copy at all, and is enough to meet each obstacle.
  for (const Case& c : cases) {
    EXPECT_NE(std::string::npos, Refusal(c.drives, 2, c.base).find(c.reason)) << c.reason;
  }
}

TEST(ScenarioGeneratorTest, TheIdentityCheckFindsDuplicates) {
  // Each case gives the second element of a list the value its first one has. The WWID is written
  // in lower case against the base's upper case, so the comparison must ignore case.
  struct Case {
    const char* path;
    json value;
    const char* reason;
  } cases[] = {
      {"/controllers/0/physicalDrives/1/serialNumber", "DRV0", "serial number DRV0"},
      {"/controllers/0/physicalDrives/1/wwid", "5a1b2c0000000000", "WWID"},
      {"/controllers/0/physicalDrives/1/bay", 1, "bay"},
      {"/controllers/0/physicalDrives/1/number", 0, "drive number"},
      {"/controllers/0/enclosures/1/box", 1, "box"},
      {"/controllers/0/ports/1/name", "1E", "port"},
      {"/controllers/0/arrays/0/logicalDrives/1/number", 0, "logical-drive number"},
  };
  std::string error;
  // The untouched base has to pass first; otherwise the refusals below could come from something
  // else in it.
  ASSERT_TRUE(SelkSim::CheckScenarioIdentities(Base().dump(), error)) << error;
  for (const Case& c : cases) {
    // Starts afresh for each case, so one duplicate does not hide the next.
    json scenario = Base();
    scenario[json::json_pointer(c.path)] = c.value;
    EXPECT_FALSE(SelkSim::CheckScenarioIdentities(scenario.dump(), error)) << c.path;
    EXPECT_NE(std::string::npos, error.find(c.reason)) << c.path << ": " << error;
  }
}

// The estates the benchmark measures.
TEST(ScenarioGeneratorTest, TheLargeEstateMultipliesBothWays) {
  std::ifstream in(SELKSIM_SCENARIO_DIR "/large.json");
  std::stringstream large;
  large << in.rdbuf();
  // The stream is in a failed state if the file could not be opened, and an empty text would
  // otherwise reach the parser.
  ASSERT_TRUE(in) << "large.json";
  const json four = Generated(false, 4, json::parse(large.str()));
  EXPECT_EQ(16u, four["controllers"].size());
  const json dense = Generated(true, 2, json::parse(large.str()));
  for (const json& controller : dense["controllers"]) {
    // 256 drives per controller are doubled to 512. With the enclosures added they pass a limit of
    // 512, hence the 1024 below.
    EXPECT_EQ(512u, controller["physicalDrives"].size());
    EXPECT_EQ(128, controller["maxLogicalDrives"]);
    EXPECT_EQ(1024, controller["maxPhysicalDrives"]);
  }
}

}  // namespace
