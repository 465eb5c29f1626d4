// Whether a controller can split and join mirrors, over its switches as the
// controller information read leaves them and the engine's offline mode.

#include <gtest/gtest.h>

#include <string>

#include "core/DeviceLookup.h"
#include "core/PrivateAttributeSource.h"
#include "discovery/DeviceTree.h"
#include "operations/transform/SplitMirrorFilters.h"
#include "tests/operations/transform/support/SplitMirrorBench.h"

namespace SplitMirrorFiltersTest {

using namespace SplitMirrorTest;
using nlohmann::json;

// Applies one filter to a mirrored array, to its controller and to the tree root, and compares the
// reason it gives. The table test writes these three switches into the controller's private
// attributes before each case, while the second test leaves them as discovery did. Offline mode
// belongs to the engine and not to a device, so it outlasts a test and each one ends by switching
// it off.
constexpr char kSupported[] = "ATTR_NAME_SPLIT_MIRROR_SUPPORTED";
constexpr char kEnabled[] = "ATTR_NAME_SPLIT_MIRROR_ENABLED";
constexpr char kOnline[] = "ATTR_NAME_ONLINE_SPLIT_MIRROR_ENABLED";

// A null value removes the attribute, which stands for a switch not read yet. The cases share one
// controller, so skipping it would leave the previous case's value in place.
void SetSwitch(const DevicePtr& controller, const char* name, const char* value) {
  if (value == nullptr) {
    controller->RemovePrivateAttribute(name);
  } else {
    controller->SetPrivateAttribute(Core::PrivateAttribute(name, Common::Any(Common::string(value))));
  }
}

void SetOffline(bool offline) {
  SetCapabilityMaskSwitch(
      "ATTR_NAME_CAPABILITY_MASK_OFFLINE",
      offline ? "ATTR_VALUE_CAPABILITY_MASK_OFFLINE_ENABLE" : "ATTR_VALUE_CAPABILITY_MASK_OFFLINE_DISABLE");
}

// An empty string means available, which lets a table row state either outcome in a single field.
std::string Reason(const DevicePtr& device) {
  const Core::FilterReturn result = FilterSplitMirrorSupported().Apply(device);
  return result.IsAvailable() ? "" : result.GetValueString("ATTR_NAME_UNAVAILABLE_REASON").CStr();
}

TEST(FilterSplitMirrorSupported, SwitchesAndOfflineMode) {
  const std::string id = "AC:FILTER-01";
  LoadAndDiscover(
      Estate("FILTER-01", json::array({DiscoveryTest::ArrayOf({0, 1}, json::array({{{"raid", "1"}}}))})));
  const DevicePtr controller = Find(id);
  ASSERT_NE(nullptr, controller.Get());
  const DevicePtr array = ArrayOn(id, {0, 1});
  ASSERT_NE(nullptr, array.Get());
  // The online switch matters only when offline mode is off: FALSE blocks the second row but not
  // the third. Enabled FALSE blocks even offline, as in the fourth row. In the last row the online
  // reason is the one reported, although supported is FALSE too.
  const struct {
    const char* supported;  // nullptr: not read yet
    const char* enabled;
    const char* online;
    bool offline;
    const char* reason;
  } cases[] = {
      {"ATTR_VALUE_SPLIT_MIRROR_SUPPORTED_TRUE", "ATTR_VALUE_SPLIT_MIRROR_ENABLED_TRUE",
       "ATTR_VALUE_ONLINE_SPLIT_MIRROR_ENABLED_TRUE", false, ""},
      {"ATTR_VALUE_SPLIT_MIRROR_SUPPORTED_TRUE", "ATTR_VALUE_SPLIT_MIRROR_ENABLED_TRUE",
       "ATTR_VALUE_ONLINE_SPLIT_MIRROR_ENABLED_FALSE", false,
       "ATTR_VALUE_UNAVAILABLE_REASON_ONLINE_SPLIT_MIRROR_NOT_SUPPORTED"},
      {"ATTR_VALUE_SPLIT_MIRROR_SUPPORTED_TRUE", "ATTR_VALUE_SPLIT_MIRROR_ENABLED_TRUE",
       "ATTR_VALUE_ONLINE_SPLIT_MIRROR_ENABLED_FALSE", true, ""},
      {"ATTR_VALUE_SPLIT_MIRROR_SUPPORTED_TRUE", "ATTR_VALUE_SPLIT_MIRROR_ENABLED_FALSE",
       "ATTR_VALUE_ONLINE_SPLIT_MIRROR_ENABLED_TRUE", true,
       "ATTR_VALUE_UNAVAILABLE_REASON_SPLIT_MIRROR_NOT_SUPPORTED"},
      // Not read yet: the controller answers the mirror-pair command.
      {nullptr, nullptr, nullptr, true, ""},
      {nullptr, nullptr, nullptr, false, "ATTR_VALUE_UNAVAILABLE_REASON_ONLINE_SPLIT_MIRROR_NOT_SUPPORTED"},
      {"ATTR_VALUE_SPLIT_MIRROR_SUPPORTED_FALSE", nullptr, nullptr, false,
       "ATTR_VALUE_UNAVAILABLE_REASON_ONLINE_SPLIT_MIRROR_NOT_SUPPORTED"},
  };
  for (const auto& c : cases) {
    // The mode is added because the reason is empty for the available cases and would not identify
    // them.
    SCOPED_TRACE(std::string(c.reason) + (c.offline ? " offline" : " online"));
    SetSwitch(controller, kSupported, c.supported);
    SetSwitch(controller, kEnabled, c.enabled);
    SetSwitch(controller, kOnline, c.online);
    SetOffline(c.offline);
    // The array and its controller must give the same answer, since the switches are set on the
    // controller alone.
    EXPECT_EQ(c.reason, Reason(array));
    EXPECT_EQ(c.reason, Reason(controller));
  }
  SetOffline(false);
  // Nothing above the root controls it.
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_NOT_YET_DISCOVERED", Reason(GetDeviceTreeRoot()));
}

TEST(FilterSplitMirrorSupported, AControllerWithoutMirrorPairingCannotJoinOrSplit) {
  const std::string id = "AC:FILTER-02";
  json estate =
      Estate("FILTER-02", json::array({DiscoveryTest::ArrayOf({0, 1}, json::array({{{"raid", "1"}}}))}));
  // Changed before loading, so that the controller is discovered without it.
  estate["controllers"][0]["mirrorPairInfo"] = false;
  LoadAndDiscover(estate);
  const DevicePtr array = ArrayOn(id, {0, 1});
  ASSERT_NE(nullptr, array.Get());
  // Offline with unread switches is available in the table above, so the refusal here comes from
  // the missing mirror pairing and not from the online check.
  SetOffline(true);
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_JOIN_SPLIT_NOT_SUPPORTED", Reason(array));
  SetOffline(false);
}

}  // namespace SplitMirrorFiltersTest
