// Enclosures behind a host bus adapter, rebuilt from the adapter's simulated
// SAS topology (CSMI device records).

#include <gtest/gtest.h>

#include <string>

#include "discovery/HbaEnclosureDiscovery.h"
#include "discovery/HostBusAdapterDiscovery.h"
#include "schema/StorageEnclosure.h"
#include "selk/DeviceIterators.h"
#include "selk/Transports.h"
#include "selksim/Control.h"
#include "tests/discovery/support/DiscoveryBench.h"
#include "tests/support/OperationResults.h"

using namespace DiscoveryTest;
using nlohmann::json;
using ZavoTest::Succeeded;

namespace {

// Describes a SAS topology as a flat list of device records, loads it behind a simulated host bus
// adapter and checks the enclosures the discovery rebuilds from it. Each record names its own port
// and address and the port and address it hangs on; joining the two gives the tree. An enclosure
// processor attached to an expander gives an enclosure, and the box number is the depth of that
// expander. The remaining tests cover a processor that does not answer, a topology that loops, an
// empty one and the form of the keys used for the join.
const char kNone[] = "0000000000000000";

// The port and address identify the expander itself; groupByte and the attached address name what
// it hangs on. A child finds its expander only if its groupByte equals the expander's port and its
// attached address equals the expander's address.
json Expander(unsigned port, const std::string& address, unsigned attachedPort, const std::string& attached) {
  return json{{"type", "expander"},
              {"port", port},
              {"sasAddress", address},
              {"groupByte", attachedPort},
              {"attachedSasAddress", attached}};
}

// The port of the processor is fixed at 4, and this is the value the processor device is later
// expected to show. The expanderPort must repeat the port given to the expander.
json Processor(const std::string& address, unsigned expanderPort, const std::string& expander,
               const std::string& serial) {
  return json{{"type", "enclosure"},
              {"port", 4},
              {"sasAddress", address},
              {"groupByte", expanderPort},
              {"attachedSasAddress", expander},
              {"serialNumber", serial}};
}

// An end device on an expander, there to show that it does not give an enclosure.
json Drive(const std::string& address, unsigned expanderPort, const std::string& expander) {
  return json{{"type", "end"},
              {"sasAddress", address},
              {"groupByte", expanderPort},
              {"attachedSasAddress", expander}};
}

// Loads an estate with one adapter and discovers it under a new root, which is passed back so that
// the caller holds the tree it works on. If no adapter appears the check fails and the result is
// empty; callers assert on it before going on.
DevicePtr OnlyAdapter(const json& devices, DevicePtr& root) {
  Load(json{{"hostBusAdapters", json::array({{{"serialNumber", "HBA-0001"}, {"csmiDevices", devices}}})}});
  root = MakeRoot();
  Perform<Operations::DiscoverHostBusAdapter>(root);
  const std::vector<DevicePtr> adapters = ChildrenOfType(root, "ATTR_VALUE_TYPE_HBA");
  EXPECT_EQ(1u, adapters.size());
  return adapters.empty() ? DevicePtr() : adapters[0];
}

Core::OperationReturn Discover(const DevicePtr& adapter) {
  return Perform<Operations::DiscoverStorageEnclosure>(adapter);
}

SELK_HANDLE AdapterHandle(const DevicePtr& adapter) {
  return dynamic_cast<ConcreteSCSIDevice*>(adapter.Get())->GetHandle();
}

// An overload of the record builder above, told apart by its argument: given a published
// enclosure, it returns the processor device that the enclosure holds.
DevicePtr Processor(const DevicePtr& enclosure) {
  return dynamic_cast<Schema::StorageEnclosure*>(enclosure.Get())->GetEnclosureProcessor();
}

// E1 hangs on the adapter, and E2 and E3 both hang on E1. Depth is counted from the adapter, so
// SBX-1 is box 1 while SBX-2 and SBX-3 are both box 2. Box numbers are therefore not unique here,
// and the tests find enclosures by the processor address in the unique id.
TEST(HbaEnclosureDiscovery, OneEnclosurePerProcessorOnAnExpanderNumberedByDepth) {
  const std::string e1 = "5000000000000E01", e2 = "5000000000000E02", e3 = "5000000000000E03";
  json sep2 = Processor("5000000000000502", 1, e2, "  SBX-2  ");
  sep2["firmware"] = "12";  // reported "12  " in the inquiry
  sep2["product"] = "VT SASBOX 6G";
  const json devices = json::array({
      Expander(0, e1, 3, kNone),
      Processor("5000000000000500", 0, kNone, "ON-ADAPTER"),  // hangs on the adapter itself
      Processor("5000000000000501", 0, e1, "SBX-1"), Drive("5000000000000D01", 0, e1), Expander(1, e2, 0, e1),
      sep2, Expander(2, e3, 0, e1),  // a second expander on E1: same depth
      Processor("5000000000000503", 2, e3, "SBX-3"),
      Expander(0, e1, 3, kNone),  // E1 enumerated again: registered once
  });
  DevicePtr root;
  const DevicePtr adapter = OnlyAdapter(devices, root);
  ASSERT_TRUE(adapter.Get() != nullptr);
  ASSERT_THAT(Discover(adapter), Succeeded());

  const std::vector<DevicePtr> enclosures = ChildrenOfType(adapter, "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE");
  // Three, although four processors are listed: ON-ADAPTER has no expander to belong to, the drive
  // makes no enclosure, and the repeated E1 record must not double SBX-1.
  ASSERT_EQ(3u, enclosures.size());
  const std::string id = Text(adapter, "ATTR_NAME_UNIQUE_ID");
  const DevicePtr first = ChildWith(adapter, "ATTR_NAME_UNIQUE_ID", id + ",SE:5000000000000501");
  const DevicePtr second = ChildWith(adapter, "ATTR_NAME_UNIQUE_ID", id + ",SE:5000000000000502");
  const DevicePtr third = ChildWith(adapter, "ATTR_NAME_UNIQUE_ID", id + ",SE:5000000000000503");
  ASSERT_TRUE(first.Get() != nullptr && second.Get() != nullptr && third.Get() != nullptr);
  EXPECT_EQ("1", Text(first, "ATTR_NAME_BOX"));
  EXPECT_EQ("2", Text(second, "ATTR_NAME_BOX"));
  EXPECT_EQ("2", Text(third, "ATTR_NAME_BOX"));
  EXPECT_EQ("SBX-1", Text(first, "ATTR_NAME_SERIAL_NUMBER"));
  EXPECT_EQ("SBX-2", Text(second, "ATTR_NAME_SERIAL_NUMBER"));  // trimmed both sides
  EXPECT_EQ("12", Text(second, "ATTR_NAME_FIRMWARE_REVISION"));
  EXPECT_EQ("VT SASBOX 6G    ", Text(second, "ATTR_NAME_PRODUCT_ID"));  // not trimmed
  EXPECT_EQ(0, dynamic_cast<Schema::StorageEnclosure*>(second.Get())->GetPassThroughAddress());

  const DevicePtr processor = Processor(second);
  ASSERT_TRUE(processor.Get() != nullptr);
  EXPECT_EQ("2", Text(processor, "ATTR_NAME_BOX"));
  EXPECT_EQ("4", Text(processor, "ATTR_NAME_PORT"));
  EXPECT_EQ("5000000000000502", Text(processor, "ATTR_NAME_WWID"));
  // Firmware "12  " loses its trailing blanks, but the product id keeps its full 16 characters, on
  // the processor just as on the enclosure.
  EXPECT_EQ("12", Text(processor, "ATTR_NAME_FIRMWARE_REVISION"));
  EXPECT_EQ("VT SASBOX 6G    ", Text(processor, "ATTR_NAME_PRODUCT_ID"));

  // Found again: the same enclosures, each with a fresh processor.
  ASSERT_THAT(Discover(adapter), Succeeded());
  EXPECT_EQ(3u, ChildrenOfType(adapter, "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE").size());
  EXPECT_EQ(first.Get(), ChildWith(adapter, "ATTR_NAME_UNIQUE_ID", id + ",SE:5000000000000501").Get());
}

TEST(HbaEnclosureDiscovery, AProcessorThatDoesNotAnswerMakesNoEnclosure) {
  const std::string e1 = "5000000000000E01";
  DevicePtr root;
  const DevicePtr adapter =
      OnlyAdapter(json::array({Expander(0, e1, 0, kNone), Processor("5000000000000501", 0, e1, "SBX-1"),
                               Processor("5000000000000502", 0, e1, "SBX-2")}),
                  root);
  ASSERT_TRUE(adapter.Get() != nullptr);
  SELK_HANDLE adapterHandle = AdapterHandle(adapter);
  CSMIDeviceIterator devices(&adapterHandle);
  SELK_HANDLE silent = nullptr;
  // The fault needs the handle of one particular processor, so the adapter's device records are
  // searched by address text. Nothing is found if the address is not in the estate, hence the
  // assertion after the loop.
  for (CSMIDeviceIterator::const_iterator it = devices.Begin(); it != devices.End(); ++it) {
    if (devices.GetAddressText(*it) == "5000000000000502") silent = *it;
  }
  ASSERT_TRUE(silent != nullptr);
  SelkSim::Control::Fault fault;
  fault.sense = SelkSim::Control::SenseData(0x02, 0x04);
  // Only the handle of SBX-2 fails, so SBX-1 on the same expander still answers and must still get
  // its enclosure.
  ASSERT_TRUE(SelkSim::Control::FailNextCommands(silent, 1, fault));
  ASSERT_THAT(Discover(adapter), Succeeded());
  const std::vector<DevicePtr> enclosures = ChildrenOfType(adapter, "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE");
  ASSERT_EQ(1u, enclosures.size());
  EXPECT_EQ("SBX-1", Text(enclosures[0], "ATTR_NAME_SERIAL_NUMBER"));
}

// E0 has port 0 and hangs on port 1 of address zero, which is exactly the port and address of E1;
// E1 in turn hangs on E0. Following parents therefore goes from E0 to E1 and back to E0. The
// discovery must stop and still give the one enclosure on E0.
TEST(HbaEnclosureDiscovery, ACyclicTopologyEndsAndAnEmptyOneSucceeds) {
  // E0 hangs on the adapter through port byte 1; E1 (address zero, port 1)
  // hangs on E0, so its key equals the adapter's own parent key.
  const std::string e0 = "5000000000000E00";
  DevicePtr root;
  const DevicePtr adapter = OnlyAdapter(json::array({Expander(0, e0, 1, kNone), Expander(1, kNone, 0, e0),
                                                     Processor("5000000000000501", 0, e0, "SBX-1")}),
                                        root);
  ASSERT_TRUE(adapter.Get() != nullptr);
  ASSERT_THAT(Discover(adapter), Succeeded());
  EXPECT_EQ(1u, ChildrenOfType(adapter, "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE").size());

  // Loading again replaces the estate and reassigns root, so the adapter of the first half is not
  // used past this point.
  const DevicePtr empty = OnlyAdapter(json::array(), root);
  ASSERT_TRUE(empty.Get() != nullptr);
  EXPECT_THAT(Discover(empty), Succeeded());
  EXPECT_TRUE(ChildrenOfType(empty, "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE").empty());
}

// The port takes two upper-case hexadecimal digits, padded with a zero, so 0x0A gives 0A and the
// 16-character address starts at position 2. The fixed width keeps keys comparable as plain text.
TEST(HbaEnclosureDiscovery, SasNodeKeysArePortHexThenAddress) {
  EXPECT_EQ("0A5000000000000E01", std::string(Discovery::SasNodeKey(0x0A, "5000000000000E01").CStr()));
  EXPECT_EQ("FF0000000000000000", std::string(Discovery::SasNodeKey(0xFF, kNone).CStr()));
}

}  // namespace
