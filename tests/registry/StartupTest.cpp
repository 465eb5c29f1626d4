// What a start enables: every class list holds its catalogued start-up pairs
// in enabling order, one instance per pair, and a second start adds nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/OperationTables.h"
#include "registry/Startup.h"
#include "schema/DezOraz.h"
#include "tests/registry/support/Catalogue.h"

namespace {

using RegistryTest::ClassListNames;
using RegistryTest::ExpectedStartupList;
using RegistryTest::RegisteredTypes;

// The tests read class lists through free functions and build no registry of their own, so one
// start serves the whole suite. The last test starts again and relies on that changing nothing.
class StartupTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnableStartupOperations(false); }
};

// An unregistered type gives an empty list and so false. A false answer alone therefore does not
// show that the type has a class list.
bool Holds(const std::string& type, const char* operation) {
  const std::vector<std::string> names = ClassListNames(type);
  return std::find(names.begin(), names.end(), operation) != names.end();
}

TEST_F(StartupTest, EveryClassListHoldsItsStartupPairsInOrder) {
  const std::vector<std::string> types = RegisteredTypes();
  // Pins the number of device classes. Without it an empty class table would let the loop below
  // pass without comparing anything. Registering a further class means changing this number.
  EXPECT_EQ(19u, types.size());
  for (const std::string& type : types) {
    EXPECT_EQ(ExpectedStartupList(type), ClassListNames(type)) << type;
  }
  const std::vector<std::string> controller = ClassListNames("ATTR_VALUE_TYPE_ARRAY_CONTROLLER");
  // Calling front on an empty vector is undefined, so the test has to stop here if the list is
  // empty.
  ASSERT_FALSE(controller.empty());
  EXPECT_EQ("OPERATION_READ_ARRAY_CONTROLLER_INFO", controller.front());
  const auto arrays = std::find(controller.begin(), controller.end(), "OPERATION_DISCOVER_ARRAYS");
  const auto drives = std::find(controller.begin(), controller.end(), "OPERATION_DISCOVER_PHYSICAL_DRIVES");
  // A name that is not found gives the end iterator, so the arrays entry is ruled present before
  // the positions are compared. Both iterators belong to the same vector, which makes less-than a
  // test of order.
  ASSERT_NE(controller.end(), arrays);
  EXPECT_LT(arrays, drives);
}

TEST_F(StartupTest, CataloguedPairsThatNoStartupListNamesAreOfferedNowhere) {
  EXPECT_FALSE(Holds("ATTR_VALUE_TYPE_HBA", "OPERATION_DISCOVER_STORAGE_ENCLOSURES"));
  EXPECT_FALSE(Holds("ATTR_VALUE_TYPE_EXPANDER", "OPERATION_DISCOVER_PHYS"));
  EXPECT_FALSE(Holds("ATTR_VALUE_TYPE_SEP", "OPERATION_DISCOVER_PHYS"));
  // The same operation that expanders and enclosure processors lack is present here, so the two
  // refusals above come from the pairing with the type and not from an unknown operation name.
  EXPECT_TRUE(Holds("ATTR_VALUE_TYPE_PHYSICAL_DRIVE", "OPERATION_DISCOVER_PHYS"));
  EXPECT_FALSE(Holds("ATTR_VALUE_TYPE_PHYSICAL_DRIVE", "OPERATION_READ_EXTENDED_INFO"));
  EXPECT_TRUE(Holds("ATTR_VALUE_TYPE_NON_TESSAR_PHYSICAL_DRIVE", "OPERATION_READ_EXTENDED_INFO"));
  EXPECT_FALSE(Holds("ATTR_VALUE_TYPE_ARRAY_CONTROLLER", "OPERATION_DISCOVER_REMOTE_VOLUMES"));
  EXPECT_FALSE(Holds("ATTR_VALUE_TYPE_ARRAY_CONTROLLER", "OPERATION_READ_ARRAY_CONTROLLER_BOOTABLE_STATUS"));
  for (const std::string& type : RegisteredTypes()) {
    for (const char* never :
         {"OPERATION_READ_BMIC_COMMAND", "OPERATION_WRITE_BMIC_COMMAND", "OPERATION_READ_SCSI_COMMAND",
          "OPERATION_WRITE_SCSI_COMMAND", "OPERATION_WRITE_REENUMERATE",
          "OPERATION_DISCOVER_EXTERNAL_ARRAY_CONTROLLERS", "OPERATION_WRITE_CACHE_SERIALIZATION",
          "OPERATION_WRITE_SAVE_VIRTUAL_STATE", "OPERATION_WRITE_TRANSACTION_SETTINGS"}) {
      // The type and the operation are streamed because one failure here could come from any
      // combination of the two loops.
      EXPECT_FALSE(Holds(type, never)) << type << " " << never;
    }
  }
}

TEST_F(StartupTest, EachClassHasItsOwnInstanceAndEveryDeviceOfTheClassSharesIt) {
  const Core::OperationList* controllers = FindDeviceClassOperations("ATTR_VALUE_TYPE_ARRAY_CONTROLLER");
  const Core::OperationList* cages = FindDeviceClassOperations("ATTR_VALUE_TYPE_DRIVE_CAGE");
  ASSERT_NE(nullptr, controllers);
  ASSERT_NE(nullptr, cages);
  const Core::DeviceOperation* inController = nullptr;
  for (auto it = controllers->Begin(); it != controllers->End(); ++it) {
    // Keeps the bare address of the instance, since the test is about identity. Two classes may
    // both offer an operation of this name, and comparing names could not tell a shared instance
    // from two separate ones.
    if ((*it)->Name() == "OPERATION_DISCOVER_PHYSICAL_DRIVES") inController = it->Get();
  }
  ASSERT_NE(nullptr, inController);
  for (auto it = cages->Begin(); it != cages->End(); ++it) EXPECT_NE(inController, it->Get());

  const Core::OperationList* roots = FindDeviceClassOperations("ATTR_VALUE_TYPE_MOD_ROOT");
  ASSERT_NE(nullptr, roots);
  // Two devices of the same type are built directly, outside the device tree, and held by shared
  // pointers while their operation lists are read.
  Common::shared_ptr<Core::Device> first = (new Schema::DezOraz())->GetSelf();
  Common::shared_ptr<Core::Device> second = (new Schema::DezOraz())->GetSelf();
  // The cast gives null when the device is not an operation registry, which the assertions below
  // turn into a failure instead of a crash.
  Core::OperationRegistry* one = dynamic_cast<Core::OperationRegistry*>(first.Get());
  Core::OperationRegistry* other = dynamic_cast<Core::OperationRegistry*>(second.Get());
  ASSERT_NE(nullptr, one);
  ASSERT_NE(nullptr, other);
  // The first entry of each list stands for the rest. Equal addresses show that a new device takes
  // over the class's instance and does not create its own.
  EXPECT_EQ(roots->Begin()->Get(), one->OperationsBegin()->Get());
  EXPECT_EQ(one->OperationsBegin()->Get(), other->OperationsBegin()->Get());
}

TEST_F(StartupTest, ASecondStartAddsNothing) {
  std::vector<std::vector<std::string>> before;
  for (const std::string& type : RegisteredTypes()) before.push_back(ClassListNames(type));
  // The table counts are taken as well as the names, because a pair or creator registered twice
  // could leave the class lists unchanged.
  const uint32_t pairs = GetOperationPairTable().count;
  const uint32_t creators = GetOperationCreatorTable().count;
  InitialiseRegistries(false);
  EnableStartupOperations(false);
  // The other flag value is tried too. After a full start neither value may add or remove an
  // entry.
  EnableStartupOperations(true);
  std::vector<std::vector<std::string>> after;
  for (const std::string& type : RegisteredTypes()) after.push_back(ClassListNames(type));
  EXPECT_EQ(before, after);
  EXPECT_EQ(pairs, GetOperationPairTable().count);
  EXPECT_EQ(creators, GetOperationCreatorTable().count);
}

}  // namespace
