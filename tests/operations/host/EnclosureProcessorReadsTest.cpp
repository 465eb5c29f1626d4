// The enclosure processor reads over a simulated processor: the mode its
// configuration write stored comes back as the stored mode, the mode in
// force stays; zoning follows the two mode bytes; models outside the tables
// are refused by the filters.

#include <gtest/gtest.h>

#include "core/DeviceLookup.h"
#include "tests/operations/host/support/HostBench.h"
#include "tests/support/OperationResults.h"

using namespace HostTest;
using nlohmann::json;
using ZavoTest::Succeeded;

namespace {

// Sets up one controller with one drive and one enclosure whose product and firmware the caller
// picks, then checks the two read operations of its processor. Each test writes a configuration
// mode, performs a read and looks at the attributes the read leaves on the same device, with no
// re-enumeration between. Product and firmware decide which of the two reads is available.
DevicePtr LoadProcessor(const char* product, const char* firmware) {
  json controller = DiscoveryTest::Controller("PENRITH", "SEPREAD-1", 3);
  controller["physicalDrives"] = json::array({{{"number", 0}, {"port", "1I"}, {"box", 1}, {"bay", 1}}});
  controller["enclosures"] = json::array({{{"port", "1I"},
                                           {"box", 1},
                                           {"bays", 12},
                                           {"vendor", "VELKA"},
                                           {"product", product},
                                           {"firmware", firmware},
                                           {"serialNumber", "ENC-1"}}});
  LoadAndDiscover(DiscoveryTest::OneControllerEstate(controller));
  const DevicePtr sep = First("ATTR_VALUE_TYPE_SEP");
  // ASSERT_NE returns from a void function and cannot be used here, so a missing processor is only
  // recorded and each test that goes on to use the device asserts it again.
  EXPECT_NE(nullptr, sep.Get());
  return sep;
}

TEST(ReadSEPConfigurationMode, ReadsTheStoredModeBackAfterAWrite) {
  const DevicePtr sep = LoadProcessor("VT BAYMOD 2600", "2.10");
  ASSERT_NE(nullptr, sep.Get());
  const auto read = Catalogued(sep, "OPERATION_READ_SEP_CONFIGURATION_MODE");
  EXPECT_EQ("", UnavailableReason(sep, read));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE",
            UnavailableReason(sep, Catalogued(sep, "OPERATION_READ_SEP_ZONING")));
  // Each pass overwrites the mode of the pass before, so a read that left the old attribute in
  // place would still show 5 in the pass for 3.
  for (const char* mode : {"5", "3", "0"}) {
    SCOPED_TRACE(mode);
    ASSERT_THAT(
        PerformWith(sep, Catalogued(sep, "OPERATION_WRITE_SET_SEP_CONFIGURATION_MODE"),
                    {{"ATTR_NAME_CONFIGURATION_MODE", std::string("ATTR_VALUE_CONFIGURATION_MODE_") + mode}}),
        Succeeded());
    const Core::OperationReturn result = PerformWith(sep, read);
    ASSERT_THAT(result, Succeeded()) << Describe(result);
    EXPECT_EQ(std::string("ATTR_VALUE_NVRAM_CONFIGURATION_MODE_") + mode,
              DiscoveryTest::Text(sep, "ATTR_NAME_NVRAM_CONFIGURATION_MODE"));
    // With 5 or 3 stored this tells the two mode bytes apart; in the pass for 0 both have the same
    // value.
    EXPECT_EQ("ATTR_VALUE_CURRENT_CONFIGURATION_MODE_0",
              DiscoveryTest::Text(sep, "ATTR_NAME_CURRENT_CONFIGURATION_MODE"));
  }
}

TEST(ReadSEPZoning, ZoningIsOnOnlyForStoredModeTwoWithNoneInForce) {
  const DevicePtr sep = LoadProcessor("VT SASBOX 12G", "3.10");
  ASSERT_NE(nullptr, sep.Get());
  const auto read = Catalogued(sep, "OPERATION_READ_SEP_ZONING");
  EXPECT_EQ("", UnavailableReason(sep, read));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE",
            UnavailableReason(sep, Catalogued(sep, "OPERATION_READ_SEP_CONFIGURATION_MODE")));
  const struct {
    const char* mode;
    const char* zoning;
  } cases[] = {{"2", "ATTR_VALUE_ENABLE_SEP_ZONING_TRUE"}, {"1", "ATTR_VALUE_ENABLE_SEP_ZONING_FALSE"}};
  // Mode 2 comes first, so the pass for mode 1 also shows that the read turns a TRUE already
  // recorded back to FALSE.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    ASSERT_THAT(PerformWith(sep, Catalogued(sep, "OPERATION_WRITE_SET_SEP_CONFIGURATION_MODE"),
                            {{"ATTR_NAME_CONFIGURATION_MODE",
                              std::string("ATTR_VALUE_CONFIGURATION_MODE_") + c.mode}}),
                Succeeded());
    ASSERT_THAT(PerformWith(sep, read), Succeeded());
    EXPECT_EQ(c.zoning, DiscoveryTest::Text(sep, "ATTR_NAME_ENABLE_SEP_ZONING"));
  }
  // Only the firmware differs from the processor above: 3.10 is accepted and 3.0 is not. The
  // operation found for the first device is asked about the newly loaded one.
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE",
            UnavailableReason(LoadProcessor("VT SASBOX 12G", "3.0"), read));
}

}  // namespace
