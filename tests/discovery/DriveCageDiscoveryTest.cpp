// Drive cages of an enclosure: one per answering (port, box) address, with
// bay map, port name, inquiry texts, bay count and duplex position.

#include <gtest/gtest.h>

#include "discovery/ArrayControllerDiscovery.h"
#include "discovery/DriveCageDiscovery.h"
#include "discovery/PhysicalDriveDiscovery.h"
#include "schema/DriveCage.h"
#include "schema/StorageEnclosure.h"
#include "tests/discovery/support/DiscoveryBench.h"
#include "tests/support/OperationResults.h"

using namespace DiscoveryTest;
using nlohmann::json;
using ZavoTest::Succeeded;

namespace {

// Describes enclosures to a simulated controller, hangs a hand-made enclosure with chosen (port,
// box) addresses under the discovered controller, and runs the drive cage discovery on it. The
// cages that appear as its children are then compared with the simulated replies. With SAS
// features the bay count comes from the reply and there is no duplex position; without them both
// are read out of the product id. The addresses have to be on the enclosure before the discovery
// runs, since they decide which cages are asked for.
constexpr const char* kCage = "ATTR_VALUE_TYPE_DRIVE_CAGE";

// Builds an enclosure with the given addresses, publishes it under the controller and returns the
// first storage enclosure found there. The number pairs are a port index and a box, not port
// names. The controller should have no other enclosure yet, because the result is simply child 0;
// at() throws if none was published.
DevicePtr AddEnclosure(const DevicePtr& controller,
                       std::initializer_list<std::pair<uint8_t, uint8_t>> addresses) {
  Schema::StorageEnclosure* enclosure = new Schema::StorageEnclosure(1, "SER", "KEY", 0);
  for (const auto& [port, box] : addresses) {
    enclosure->AddPortBox(Schema::StorageEnclosure::PortBox(port, box));
  }
  // The shared pointer takes ownership of the raw enclosure here, so it must not be deleted by
  // hand.
  Core::DevicePublisher::Publish(*controller, Common::shared_ptr<Core::Device>(enclosure));
  return ChildrenOfType(controller, "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE").at(0);
}

TEST(DriveCageDiscovery, SasControllerTakesBaysFromTheReplyAndNoDuplexLocation) {
  json controller = Controller("PENRITH", "DC-SAS", 3);
  controller["enclosures"] = json::array({{{"port", "1I"},
                                           {"box", 1},
                                           {"bays", 25},
                                           {"vendor", ""},
                                           {"product", "BASTRION 8  C DB"},
                                           {"firmware", "1.06"}},
                                          {{"port", "2I"}, {"box", 1}, {"bays", 4}}});
  // Drive numbers double as bay map positions: drives 0 and 3 on port 1I must set bits 0 and 3 of
  // the first cage, and drive 5 on port 2I must set bit 5 of the second.
  controller["physicalDrives"] = json::array({{{"number", 0}, {"port", "1I"}, {"box", 1}},
                                              {{"number", 3}, {"port", "1I"}, {"box", 1}},
                                              {{"number", 5}, {"port", "2I"}, {"box", 1}}});
  const DevicePtr device = DiscoverOneController(OneControllerEstate(controller));
  ASSERT_NE(nullptr, device.Get());
  // Enclosure indexes 0 and 1 answer; index 7 does not.
  const DevicePtr enclosure = AddEnclosure(device, {{0, 0}, {1, 0}, {7, 0}});
  EXPECT_THAT(Perform<Operations::DiscoverDriveCage>(enclosure), Succeeded());
  const std::vector<DevicePtr> cages = ChildrenOfType(enclosure, kCage);
  ASSERT_EQ(2u, cages.size());

  const DevicePtr first = ChildWith(enclosure, "ATTR_NAME_PORT", "1I");
  ASSERT_NE(nullptr, first.Get());
  EXPECT_EQ("25", Text(first, "ATTR_NAME_DRIVE_BAYS"));
  EXPECT_FALSE(first->HasAttribute("ATTR_NAME_DUPLEX_LOCATION"));
  // The empty vendor comes back as eight blanks, the full width of the inquiry field.
  EXPECT_EQ("        ", Text(first, "ATTR_NAME_VENDOR_ID"));  // not trimmed
  EXPECT_EQ("BASTRION 8  C DB", Text(first, "ATTR_NAME_PRODUCT_ID"));
  EXPECT_EQ("1.06", Text(first, "ATTR_NAME_FIRMWARE_REVISION"));
  EXPECT_EQ("ATTR_VALUE_STATUS_OK", Text(first, "ATTR_NAME_STATUS"));
  // The cage id extends the id of the controller, not that of the enclosure the cage hangs under.
  EXPECT_EQ(Text(device, "ATTR_NAME_UNIQUE_ID") + ",DC:001I", Text(first, "ATTR_NAME_UNIQUE_ID"));
  PhysicalDriveMap& bays = static_cast<Schema::DriveCage&>(*first).GetDriveBayMap();
  EXPECT_EQ(2u, bays.Count());
  EXPECT_TRUE(bays.Test(0));
  EXPECT_TRUE(bays.Test(3));

  const DevicePtr second = ChildWith(enclosure, "ATTR_NAME_PORT", "2I");
  ASSERT_NE(nullptr, second.Get());
  EXPECT_TRUE(static_cast<Schema::DriveCage&>(*second).GetDriveBayMap().Test(5));

  // Found again: the same cages, keeping the drives published under them.
  Perform<Operations::DiscoverPhysicalDrive>(first);
  ASSERT_EQ(2u, ChildrenOfType(first, "ATTR_VALUE_TYPE_PHYSICAL_DRIVE").size());
  Perform<Operations::DiscoverDriveCage>(enclosure);
  // Comparing pointers rather than ids shows that the second run kept the device itself; a
  // replaced cage would have lost its two drives.
  EXPECT_EQ(first.Get(), ChildWith(enclosure, "ATTR_NAME_PORT", "1I").Get());
  EXPECT_EQ(2u, ChildrenOfType(first, "ATTR_VALUE_TYPE_PHYSICAL_DRIVE").size());
}

struct ProductCase {
  const char* product;
  const char* bays;
  const char* duplex;  // "" for none
};

// Without SAS features the product id carries the bay count (character 11 as
// a hexadecimal digit, by byte arithmetic) and the duplex position.
TEST(DriveCageDiscovery, ProductIdGivesBaysAndDuplexWithoutSasFeatures) {
  // Position 11, counted from 0, gives the bays. 'C' is 67 - 55 = 12 and '8' is 8. Characters that
  // are no hexadecimal digit go through the same subtraction: 'c' is 99 - 55 = 44, and a blank is
  // 32 - 55 = -23, which wraps to 233 in a byte. The last two characters give the duplex position:
  // DB bottom, DT top, DX none.
  const ProductCase cases[] = {
      {"BASTRION 12C  DB", "12", "ATTR_VALUE_DUPLEX_LOCATION_BOTTOM"},
      {"BASTRION 128  DT", "8", "ATTR_VALUE_DUPLEX_LOCATION_TOP"},
      {"BASTRION 12c  DX", "44", ""},
      {"BASTRION 12      ", "233", ""},
  };
  for (const ProductCase& c : cases) {
    json controller = Controller("PENRITH", "DC-PORT", 3);
    controller["sas"] = false;
    controller["ports"] = json::array({{{"name", "1I"}}, {{"name", "2I"}}});
    // The product field holds 16 characters. The last case is written with 17, so it is cut before
    // it goes into the estate.
    controller["enclosures"] =
        json::array({{{"port", "2I"}, {"box", 1}, {"product", std::string(c.product).substr(0, 16)}}});
    const DevicePtr device = DiscoverOneController(OneControllerEstate(controller));
    ASSERT_NE(nullptr, device.Get());
    const DevicePtr enclosure = AddEnclosure(device, {{1, 1}});  // port index 1 is "2I"
    Perform<Operations::DiscoverDriveCage>(enclosure);
    const std::vector<DevicePtr> cages = ChildrenOfType(enclosure, kCage);
    ASSERT_EQ(1u, cages.size()) << c.product;
    EXPECT_EQ(c.bays, Text(cages[0], "ATTR_NAME_DRIVE_BAYS")) << c.product;
    EXPECT_EQ(c.duplex, Text(cages[0], "ATTR_NAME_DUPLEX_LOCATION")) << c.product;
    // Text gives an empty string for a missing attribute too, so the line above cannot tell absent
    // from empty; this one can.
    EXPECT_EQ(std::string(c.duplex).empty(), !cages[0]->HasAttribute("ATTR_NAME_DUPLEX_LOCATION"));
    EXPECT_EQ("2I", Text(cages[0], "ATTR_NAME_PORT"));
  }
}

// With no address there is nothing to ask for, and that counts as success, not as an error.
TEST(DriveCageDiscovery, EnclosureWithoutAddressesGetsNoCage) {
  const DevicePtr device = DiscoverOneController(OneControllerEstate(Controller("PENRITH", "DC-NONE", 3)));
  ASSERT_NE(nullptr, device.Get());
  const DevicePtr enclosure = AddEnclosure(device, {});
  EXPECT_THAT(Perform<Operations::DiscoverDriveCage>(enclosure), Succeeded());
  EXPECT_TRUE(ChildrenOfType(enclosure, kCage).empty());
}

}  // namespace
