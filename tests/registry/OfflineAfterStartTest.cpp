// Offline mode switched on after the start: its operations join the end of
// their class lists, once.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "registry/Startup.h"
#include "tests/registry/support/Catalogue.h"

namespace {

using RegistryTest::ClassListNames;

// The first list is taken by value, so it can grow without changing the caller's copy. Nothing is
// sorted or merged, so an operation present in both lists stays twice.
std::vector<std::string> Joined(std::vector<std::string> first, const std::vector<std::string>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

TEST(OfflineAfterStart, OfflineOperationsFollowTheStartupOnes) {
  EnableStartupOperations(false);
  EnableOfflineOperations(false);
  // The repeated call must add nothing. The lists below are compared whole, so a second copy of an
  // offline operation would make the actual list longer than the joined one.
  EnableOfflineOperations(false);
  for (const char* type : {"ATTR_VALUE_TYPE_ARRAY_CONTROLLER", "ATTR_VALUE_TYPE_STORAGE_SYSTEM"}) {
    EXPECT_EQ(Joined(RegistryTest::ExpectedStartupList(type), RegistryTest::ExpectedOfflineList(type)),
              ClassListNames(type))
        << type;
  }
  const std::vector<std::string> controller = ClassListNames("ATTR_VALUE_TYPE_ARRAY_CONTROLLER");
  // The size is unsigned, so with fewer than two names the index below would wrap round.
  ASSERT_GE(controller.size(), 2u);
  EXPECT_EQ("OPERATION_DISCOVER_REMOTE_VOLUMES", controller[controller.size() - 2]);
  EXPECT_EQ("OPERATION_READ_ARRAY_CONTROLLER_BOOTABLE_STATUS", controller.back());
}

}  // namespace
