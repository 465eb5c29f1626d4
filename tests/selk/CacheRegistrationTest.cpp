// Start-up registration of the cache operations: which device classes they
// are catalogued for, the class lists they are registered with, and that an
// enabled operation reaches the devices of its class.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/OperationRegistry.h"
#include "core/OperationTables.h"
#include "schema/ArrayController.h"
#include "schema/DezOraz.h"
#include "schema/NonTessarDevices.h"
#include "schema/StorageSystem.h"
#include "selk/CacheOperations.h"
#include "tests/support/Strings.h"

namespace {

using ZavoTest::Bytes;

constexpr char kController[] = "ATTR_VALUE_TYPE_ARRAY_CONTROLLER";
constexpr char kModRoot[] = "ATTR_VALUE_TYPE_MOD_ROOT";
constexpr char kSystem[] = "ATTR_VALUE_TYPE_STORAGE_SYSTEM";
constexpr char kOtherController[] = "ATTR_VALUE_TYPE_NON_TESSAR_CONTROLLER";

constexpr char kSerialization[] = "OPERATION_WRITE_CACHE_SERIALIZATION";
constexpr char kSettings[] = "OPERATION_WRITE_CACHE_SETTINGS";
constexpr char kSave[] = "OPERATION_WRITE_SAVE_VIRTUAL_STATE";
constexpr char kTransaction[] = "OPERATION_WRITE_TRANSACTION_SETTINGS";

// Copies the names out in list order, so a whole operation list can be compared with an expected
// vector in one check.
std::vector<std::string> Names(Core::OperationList::iterator begin, Core::OperationList::iterator end) {
  std::vector<std::string> names;
  for (; begin != end; ++begin) names.push_back(Bytes((*begin)->Name()));
  return names;
}

class CacheRegistrationTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite. Registration lives in class-wide lists, not in
  // the fixture, so what one test enables stays in place for the tests after it.
  static void SetUpTestSuite() {
    RegisterCacheOperations();
    RegisterCacheOperations();  // a second start-up call adds nothing
  }
};

TEST_F(CacheRegistrationTest, OperationsAreCataloguedOnlyForTheirDeviceTypes) {
  struct Case {
    const char* type;
    const char* operation;
    bool catalogued;
  };
  // The root gets only serialization and settings, the other controller type only settings. The
  // last row uses a type that was never registered, which must answer false.
  const Case cases[] = {
      {kController, kSerialization, true},
      {kController, kSettings, true},
      {kController, kSave, true},
      {kController, kTransaction, true},
      {kModRoot, kSerialization, true},
      {kModRoot, kSettings, true},
      {kModRoot, kSave, false},
      {kModRoot, kTransaction, false},
      {kSystem, kSerialization, true},
      {kSystem, kSettings, true},
      {kSystem, kSave, true},
      {kSystem, kTransaction, true},
      {kOtherController, kSerialization, false},
      {kOtherController, kSettings, true},
      {kOtherController, kSave, false},
      {kOtherController, kTransaction, false},
      {"ATTR_VALUE_TYPE_LOGICAL_DRIVE", kSettings, false},
  };
  for (const Case& c : cases) {
    // The type and operation are added to the message because a failure in the loop would not
    // otherwise tell which row it came from.
    EXPECT_EQ(c.catalogued, IsOperationCatalogued(c.type, c.operation)) << c.type << " " << c.operation;
  }
}

// Compares the lists by identity: the one found by type name must be the very list the device
// class uses, or an operation enabled by name would not show up on the devices. The empty list
// expected at the end holds in any test order, because the suite enables an operation only for the
// root type.
TEST_F(CacheRegistrationTest, EachTypeIsRegisteredWithItsClassWideList) {
  EXPECT_EQ(DeviceOperationRegistry<Schema::ArrayController>::GetOperationList(),
            FindDeviceClassOperations(kController));
  EXPECT_EQ(DeviceOperationRegistry<Schema::DezOraz>::GetOperationList(),
            FindDeviceClassOperations(kModRoot));
  EXPECT_EQ(DeviceOperationRegistry<Schema::StorageSystem>::GetOperationList(),
            FindDeviceClassOperations(kSystem));
  EXPECT_EQ(DeviceOperationRegistry<Schema::NonTessarController>::GetOperationList(),
            FindDeviceClassOperations(kOtherController));
  // Registration only catalogues: nothing is enabled yet.
  EXPECT_EQ(0u, DeviceOperationRegistry<Schema::ArrayController>::GetOperationList()->Size());
}

TEST_F(CacheRegistrationTest, EachKeyFindsACreatorOfThatOperation) {
  for (const char* name : {kSerialization, kSettings, kSave, kTransaction}) {
    const DeviceOperationCreatorBase* creator = FindOperationCreator(name);
    // Stops the test here on a missing creator, as the next step calls through the pointer.
    ASSERT_NE(nullptr, creator) << name;
    Common::shared_ptr<Core::DeviceOperation> made = creator->Create();
    ASSERT_NE(nullptr, made.Get());
    // The made operation must report the key it was found by, which catches two creators
    // registered under each other's names.
    EXPECT_EQ(name, Bytes(made->Name()));
    // The first instance is still held while the second is made, so differing addresses really
    // mean two objects and not a reused one.
    EXPECT_NE(made.Get(), creator->Create().Get()) << "every enable gets its own instance";
  }
  EXPECT_EQ(nullptr, FindOperationCreator("OPERATION_WRITE_NOTHING"));
}

TEST_F(CacheRegistrationTest, AnEnabledOperationServesEveryDeviceOfItsClassOnly) {
  // This enable must have no effect; the check of the exact names below would show a second entry
  // otherwise.
  EnableOperation(kModRoot, kSave);  // not catalogued for the root
  // Enabling for an unregistered type must not create a list for it, so the lookup that follows
  // still gives null.
  EnableOperation("ATTR_VALUE_TYPE_LOGICAL_DRIVE", kSettings);
  EXPECT_EQ(nullptr, FindDeviceClassOperations("ATTR_VALUE_TYPE_LOGICAL_DRIVE"));
  EnableOperation(kModRoot, kSettings);

  // Both devices are made after the enable, and neither is given the operation itself; they get it
  // from the list of their class.
  Common::shared_ptr<Core::Device> first = (new Schema::DezOraz())->GetSelf();
  Common::shared_ptr<Core::Device> second = (new Schema::DezOraz())->GetSelf();
  for (const Common::shared_ptr<Core::Device>& root : {first, second}) {
    // The operations are reached through a separate interface of the device, so the cast has to
    // succeed before the lists can be read.
    Core::OperationRegistry* registry = dynamic_cast<Core::OperationRegistry*>(root.Get());
    ASSERT_NE(nullptr, registry);
    EXPECT_EQ(std::vector<std::string>{kSettings},
              Names(registry->OperationsBegin(), registry->OperationsEnd()));
  }
  // Settings are catalogued for storage systems too, but were enabled only for the root, so this
  // list stays empty.
  EXPECT_EQ(0u, DeviceOperationRegistry<Schema::StorageSystem>::GetOperationList()->Size());
}

}  // namespace
