// The bootable-status read: first in the system ROM's controller boot order
// or not, and unavailable without ROM variables.

#include <gtest/gtest.h>

#include "operations/read/BootableStatusRead.h"
#include "tests/operations/read/support/ReadEstate.h"
#include "tests/support/OperationResults.h"

using namespace ReadTest;
using DiscoveryTest::Controller;
using DiscoveryTest::Load;
using DiscoveryTest::Text;
using nlohmann::json;
using ZavoTest::Succeeded;

namespace {

constexpr const char* kController = "ATTR_VALUE_TYPE_ARRAY_CONTROLLER";

// Both controllers are always present, in slots 3 and 4. The flag decides two things together:
// whether the library claims ROM variable support, and whether a boot order is stored at all.
json Estate(bool romVariables) {
  // PENRITH is subsystem 0x7A5E0806; the boot order names it in slot 3.
  json estate = {
      {"controllers", json::array({Controller("PENRITH", "BOOT-1", 3), Controller("LOWRY", "BOOT-2", 4)})}};
  estate["library"] = {{"romVariablesSupported", romVariables}};
  // The first four bytes match PENRITH's subsystem and the next byte, 03, its slot. LOWRY in slot
  // 4 therefore has no entry of its own.
  if (romVariables) estate["library"]["romVariables"] = {{"QVHORD", "7A5E080603000000"}};
  return estate;
}

TEST(ReadArrayControllerBootableStatus, FirstInTheBootOrderOrNot) {
  Load(Estate(true));
  DevicePtr root = DiscoverControllers();
  DevicePtr first = Child(root, kController, 0);
  DevicePtr second = Child(root, kController, 1);
  // A null child ends the test here, before the filter and the reads below use it.
  ASSERT_NE(nullptr, first.Get());
  ASSERT_NE(nullptr, second.Get());
  Operations::ReadArrayControllerBootableStatus read;
  EXPECT_TRUE(read.Filter()->Apply(first).IsAvailable());
  // The read succeeds on both controllers. Not being first in the boot order is a FALSE value, not
  // a failed operation.
  EXPECT_THAT(Perform<Operations::ReadArrayControllerBootableStatus>(first), Succeeded());
  EXPECT_THAT(Perform<Operations::ReadArrayControllerBootableStatus>(second), Succeeded());
  EXPECT_EQ("ATTR_VALUE_IS_BOOT_CONTROLLER_TRUE", Text(first, "ATTR_NAME_IS_BOOT_CONTROLLER"));
  EXPECT_EQ("ATTR_VALUE_IS_BOOT_CONTROLLER_FALSE", Text(second, "ATTR_NAME_IS_BOOT_CONTROLLER"));
}

TEST(ReadArrayControllerBootableStatus, UnavailableWithoutRomVariables) {
  Load(Estate(false));
  DevicePtr root = DiscoverControllers();
  DevicePtr first = Child(root, kController, 0);
  ASSERT_NE(nullptr, first.Get());
  Operations::ReadArrayControllerBootableStatus read;
  // Only the filter is asked. The read is not performed, because availability has to be refused
  // before any command is tried.
  EXPECT_FALSE(read.Filter()->Apply(first).IsAvailable());
}

}  // namespace
