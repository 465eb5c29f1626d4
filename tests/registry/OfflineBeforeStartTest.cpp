// Offline mode switched on before the start: the offline routine fills the
// registries itself and its operations stand first in their class lists.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "registry/Startup.h"
#include "tests/registry/support/Catalogue.h"

namespace {

using RegistryTest::ClassListNames;

TEST(OfflineBeforeStart, OfflineOperationsLeadTheirClassLists) {
  EnableOfflineOperations(false);
  const std::vector<std::string> early = ClassListNames("ATTR_VALUE_TYPE_ARRAY_CONTROLLER");
  EXPECT_EQ((std::vector<std::string>{"OPERATION_WRITE_SET_BOOT_CONTROLLER", "OPERATION_WRITE_SET_BOOT_VOLUME",
                                      "OPERATION_DISCOVER_REMOTE_VOLUMES",
                                      "OPERATION_READ_ARRAY_CONTROLLER_BOOTABLE_STATUS"}),
            early);
  EnableStartupOperations(false);
  for (const char* type :
       {"ATTR_VALUE_TYPE_ARRAY_CONTROLLER", "ATTR_VALUE_TYPE_STORAGE_SYSTEM", "ATTR_VALUE_TYPE_MOD_ROOT"}) {
    std::vector<std::string> expected = RegistryTest::ExpectedOfflineList(type);
    const std::vector<std::string> startup = RegistryTest::ExpectedStartupList(type);
    expected.insert(expected.end(), startup.begin(), startup.end());
    EXPECT_EQ(expected, ClassListNames(type)) << type;
  }
}

}  // namespace
