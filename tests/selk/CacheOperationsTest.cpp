// The cache operations on device-tree devices, their filters and
// capabilities, and the before-re-enumerate handler.

#include "core/OperationReturn.h"
#include "schema/ArrayController.h"
#include "schema/DezOraz.h"
#include "schema/StorageSystem.h"
#include "selk/CacheOperations.h"
#include "selk/CacheSwitches.h"
#include "selk/CacheTransactions.h"
#include "tests/selk/support/SelkAccessFixture.h"
#include "tests/support/OperationResults.h"
#include "tests/support/Strings.h"

using ZavoTest::HasStatus;
using ZavoTest::Succeeded;

namespace SelkAccessTest {
namespace {

using Core::OperationReturn;
using ZavoTest::Bytes;
typedef Common::shared_ptr<Core::Device> DevicePtr;

// The raw pointer goes into a shared pointer before publishing, so the device is owned from the
// start. The returned pointer lets a test address the device directly.
DevicePtr Attach(const DevicePtr& parent, Core::Device* device) {
  DevicePtr held(device);
  Core::DevicePublisher::Publish(*parent, held);
  return held;
}

// Turns a filter's answer into one comparable string: "available", or the value of the reason
// attribute when the filter refuses the device.
std::string Reason(Core::DeviceOperation& operation, const DevicePtr& device) {
  const Core::FilterReturn answer = operation.Filter()->Apply(device);
  return answer.IsAvailable() ? "available" : Bytes(answer.GetValueString("ATTR_NAME_UNAVAILABLE_REASON"));
}

// Each call builds its own operation, so arguments from one call cannot leak into the next. It
// goes straight to Visit and does not ask the filter, which lets a test try a request on a device
// whose filter would refuse it.
template <class Operation>
OperationReturn Perform(Core::Device& device,
                        std::initializer_list<std::pair<const char*, const char*>> arguments) {
  Operation operation;
  for (const auto& argument : arguments) {
    operation.AddArgument(Core::DeviceOperation::Argument(Core::DeviceOperation::SET,
                                                          Core::Attribute(argument.first, argument.second)));
  }
  return operation.Visit(device);
}

class CacheOperationsTest : public Fixture {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    // The root is made after the base set-up and anew for each test, so devices published below it
    // do not carry over.
    root = (new Schema::DezOraz())->GetSelf();
  }
  DevicePtr Controller(SELK_HANDLE handle, const char* key) {
    return Attach(root, new Schema::ArrayController(handle, 0, 32, 128, key));
  }
  // A request with every switch at 0 changes nothing and is filled in with the present values,
  // where 1 means off and 2 means on.
  static CacheModuleSwitches Module() {
    CacheModuleSwitches query{0, 0, 0, 0};
    SetCacheModuleSwitches(&query);
    return query;
  }
  // Asks for the handle's own cache switch, again 1 for off and 2 for on. The status is dropped,
  // so use it only with handles enumerated while the module was on; others have no state to
  // report.
  static uint8_t DeviceCache(SELK_HANDLE handle) {
    DeviceCacheSwitches query{handle, 0, 0, 0};
    SetDeviceCacheSwitches(&query);
    return query.deviceCache;
  }
  // Same query, but returns whether the handle's cache holds anything: 1 when empty, 2 when
  // something is kept.
  static uint8_t Contents(SELK_HANDLE handle) {
    DeviceCacheSwitches query{handle, 0, 0, 0};
    SetDeviceCacheSwitches(&query);
    return query.contents;
  }
  DevicePtr root;
};

TEST_F(CacheOperationsTest, ModRootSettingsNeedTheirArgumentsAndChangeNothingWithoutThem) {
  // Enabling the module also needs the virtual state and the device cache default. Only the
  // virtual state is left out here, so it is the argument the result must name.
  OperationReturn result = Perform<Operations::WriteCacheSettings>(
      *root, {{"ATTR_NAME_CACHEMOD", "ATTR_VALUE_CACHEMOD_ENABLED"},
              {"ATTR_NAME_DEVICE_CACHE_DEFAULT", "ATTR_VALUE_DEVICE_CACHE_DEFAULT_ENABLED"}});
  EXPECT_THAT(result, HasStatus("ATTR_VALUE_STATUS_ARGUMENT_MISSING"));
  EXPECT_EQ("ATTR_NAME_VIRTUAL_STATE",
            Bytes(result.GetValueString(OperationReturn::ATTR_NAME_ARGUMENT_NAME)));
  // Still 1 (off): the missing argument is found before any switch is written, although the module
  // argument itself was valid.
  EXPECT_EQ(1, Module().cacheModule);
  // With no arguments at all, the module switch is the first one reported missing.
  result = Perform<Operations::WriteCacheSettings>(*root, {});
  EXPECT_EQ("ATTR_NAME_CACHEMOD", Bytes(result.GetValueString(OperationReturn::ATTR_NAME_ARGUMENT_NAME)));

  result = Perform<Operations::WriteCacheSettings>(
      *root, {{"ATTR_NAME_CACHEMOD", "ATTR_VALUE_CACHEMOD_ENABLED"},
              {"ATTR_NAME_VIRTUAL_STATE", "ATTR_VALUE_VIRTUAL_STATE_ENABLED"},
              {"ATTR_NAME_DEVICE_CACHE_DEFAULT", "ATTR_VALUE_DEVICE_CACHE_DEFAULT_ENABLED"}});
  EXPECT_THAT(result, Succeeded());
  const CacheModuleSwitches on = Module();
  EXPECT_EQ(2, on.cacheModule);
  EXPECT_EQ(2, on.virtualState);
  EXPECT_EQ(2, on.deviceCacheDefault);
  // No argument names this switch; enabling the module turns it on along with the three that were
  // given.
  EXPECT_EQ(2, on.inheritFromParent);

  // Disabling needs no companion arguments, and all four switches then read 1, including those the
  // request did not mention.
  result = Perform<Operations::WriteCacheSettings>(*root,
                                                   {{"ATTR_NAME_CACHEMOD", "ATTR_VALUE_CACHEMOD_DISABLED"}});
  EXPECT_THAT(result, Succeeded());
  const CacheModuleSwitches off = Module();
  EXPECT_EQ(1, off.cacheModule);
  EXPECT_EQ(1, off.virtualState);
  EXPECT_EQ(1, off.deviceCacheDefault);
  EXPECT_EQ(1, off.inheritFromParent);
}

TEST_F(CacheOperationsTest, StorageSystemSettingsReachEveryArrayControllerBelowIt) {
  CacheOn();
  const std::vector<SELK_HANDLE> handles = Controllers();
  StorageSystemPath path;
  // The path carries only the first handle, so the second controller can be reached only through
  // its place below the storage system.
  path.remoteHandle = handles[0];
  DevicePtr storage = Attach(root, new Schema::StorageSystem(path, 32, 128, "CHASSIS", "PRODUCT", "FIBRE"));
  // With no controller published below it yet, the storage system accepts even an empty argument
  // list.
  EXPECT_THAT(Perform<Operations::WriteCacheSettings>(*storage, {}), Succeeded());
  Attach(storage, new Schema::ArrayController(handles[0], 1, 32, 128, "A"));
  Attach(storage, new Schema::ArrayController(handles[1], 1, 32, 128, "B"));
  const OperationReturn result = Perform<Operations::WriteCacheSettings>(
      *storage, {{"ATTR_NAME_DEVICE_CACHE", "ATTR_VALUE_DEVICE_CACHE_DISABLED"},
                 {"ATTR_NAME_CLEAR_DEVICE_CACHE", "ATTR_VALUE_CLEAR_DEVICE_CACHE_TRUE"}});
  EXPECT_THAT(result, Succeeded());
  // Both caches read 1 (off), so one visit to the parent was applied to each child.
  EXPECT_EQ(1, DeviceCache(handles[0]));
  EXPECT_EQ(1, DeviceCache(handles[1]));
}

TEST_F(CacheOperationsTest, FiltersGiveTheReasonOfTheFirstFailedCheck) {
  // Enumerated while the module is off, so these handles get no cache state. The "not yet cached"
  // answer further down depends on this order.
  const std::vector<SELK_HANDLE> uncached = Controllers();
  DevicePtr controller = Controller(uncached[0], "A");
  Operations::WriteCacheSettings settings;
  Operations::WriteSaveVirtualState save;
  Operations::WriteTransactionOptions transactions;
  Operations::WriteCacheSerialization serialization;
  // The root's settings stay available with the module off, since they are what turns it on. The
  // same operation on a controller is refused until then.
  EXPECT_EQ("available", Reason(settings, root));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_CACHEMOD_DISABLED", Reason(serialization, root));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_CACHEMOD_DISABLED", Reason(settings, controller));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE", Reason(save, root));
  CacheOn();
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_DEVICE_NOT_YET_CACHED", Reason(transactions, controller));
  // Enumerating again with the module on gives the handles their state, and the transaction filter
  // then lets the controller through.
  Controllers();
  EXPECT_EQ("available", Reason(transactions, controller));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_VIRTUAL_STATE_DISABLED", Reason(save, controller));
  // Turning the virtual state on moves the save filter to its next check: there must be a kept
  // write to save.
  CacheOn(true);
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_VIRTUAL_STATE_CACHE_EMPTY", Reason(save, controller));
  // With the virtual state on, this 512-byte write is kept instead of sent, which gives the save
  // something to do.
  Write(uncached[0], 0x63, 0, 0, std::vector<uint8_t>(512, 1));
  EXPECT_EQ("available", Reason(save, controller));
  // The visit uses up the kept write, so the filter goes back to reporting an empty cache.
  EXPECT_THAT(save.Visit(*controller), Succeeded());
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_VIRTUAL_STATE_CACHE_EMPTY", Reason(save, controller));

  // The location is checked ahead of the cache state: the save would otherwise still answer that
  // the cache is empty, yet a remote controller makes all four operations not applicable.
  controller->SetAttribute(Core::Attribute("ATTR_NAME_LOCATION", "ATTR_VALUE_LOCATION_REMOTE"));
  for (Core::DeviceOperation* operation :
       std::initializer_list<Core::DeviceOperation*>{&settings, &save, &transactions, &serialization}) {
    EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE", Reason(*operation, controller));
  }
}

// Walks exactly two levels, classes and then their instances. Anything nested below an instance is
// not counted.
size_t InstancesOf(const Common::shared_ptr<Core::Capability>& root) {
  size_t count = 0;
  for (auto cls = root->CapabilitiesBegin(); cls != root->CapabilitiesEnd(); ++cls) {
    for (auto instance = (*cls)->CapabilitiesBegin(); instance != (*cls)->CapabilitiesEnd(); ++instance)
      ++count;
  }
  return count;
}

TEST_F(CacheOperationsTest, TransactionsOfferRollbackOnlyAfterABegin) {
  CacheOn();
  DevicePtr controller = Controller(Controllers()[0], "A");
  Operations::WriteTransactionOptions transactions;
  // Before a transaction is open there is a single option instance.
  EXPECT_EQ(1u, InstancesOf(transactions.GetCapabilities(controller)));
  // Visiting directly with the option that is not offered still ends in a failure status, so the
  // operation does not rely on callers reading the capabilities first.
  EXPECT_THAT(Perform<Operations::WriteTransactionOptions>(
                  *controller,
                  {{"ATTR_NAME_TRANSACTION_OPTION", "ATTR_VALUE_TRANSACTION_OPTION_ROLLBACK_TRANSACTION"}}),
              HasStatus("ATTR_VALUE_STATUS_FAILURE"));
  EXPECT_THAT(
      Perform<Operations::WriteTransactionOptions>(
          *controller, {{"ATTR_NAME_TRANSACTION_OPTION", "ATTR_VALUE_TRANSACTION_OPTION_BEGIN_TRANSACTION"}}),
      Succeeded());
  // The same operation object now gives two instances, so capabilities are worked out from the
  // controller's present state at each call.
  EXPECT_EQ(2u, InstancesOf(transactions.GetCapabilities(controller)));
}

TEST_F(CacheOperationsTest, SerializationFailsWithAFileNameAndAsksForOneWithout) {
  // The module is off here and the filter would refuse the root, but Perform skips the filter, so
  // these statuses come from the visit itself.
  EXPECT_THAT(Perform<Operations::WriteCacheSerialization>(*root, {{"ATTR_NAME_FILE_NAME", "cache.bin"}}),
              HasStatus("ATTR_VALUE_STATUS_FAILURE"));
  EXPECT_THAT(Perform<Operations::WriteCacheSerialization>(*root, {}),
              HasStatus("ATTR_VALUE_STATUS_ARGUMENT_MISSING"));
}

TEST_F(CacheOperationsTest, ClearClassIsOfferedOnlyWhileTheCacheHoldsEntries) {
  CacheOn();
  const SELK_HANDLE handle = Controllers()[0];
  DevicePtr controller = Controller(handle, "A");
  Operations::WriteCacheSettings settings;
  EXPECT_EQ(2u, InstancesOf(settings.GetCapabilities(controller)));
  // This read leaves a reply in the controller's cache, the condition for offering the clear
  // class.
  Read(handle, 0x11, 0, 0, 1024);
  // The tree is held in a named variable because the iterators below walk inside it.
  const auto capabilities = settings.GetCapabilities(controller);
  auto enabled = (*capabilities->CapabilitiesBegin())->CapabilitiesBegin();
  // Steps to the second instance of the first class, the enabled one. The clear class hangs below
  // it, a level InstancesOf does not look at.
  ++enabled;
  EXPECT_NE((*enabled)->CapabilitiesBegin(), (*enabled)->CapabilitiesEnd());
}

TEST_F(CacheOperationsTest,
       BeforeReenumerateEmptiesControllersBelowAStorageSystemOnlyWithTheVirtualStateOff) {
  CacheOn(true);
  const std::vector<SELK_HANDLE> handles = Controllers();
  StorageSystemPath path;
  path.remoteHandle = handles[0];
  DevicePtr storage = Attach(root, new Schema::StorageSystem(path, 32, 128, "CHASSIS", "PRODUCT", "FIBRE"));
  Attach(storage, new Schema::ArrayController(handles[0], 1, 32, 128, "A"));
  Attach(storage, new Schema::ArrayController(handles[1], 1, 32, 128, "B"));
  Read(handles[0], 0x11, 0, 0, 1024);
  Read(handles[1], 0x11, 0, 0, 1024);
  OnBeforeReenumerateHandler handler;
  handler.OnDeviceEvent(storage);
  // With the virtual state on, the event leaves the replies in place (2).
  EXPECT_EQ(2, Contents(handles[0]));
  CacheOn(false);
  // Still 2 after an event on the root: the handler acts for the storage system, not the root
  // above it. It also shows that switching the virtual state off did not itself drop the replies.
  handler.OnDeviceEvent(root);
  EXPECT_EQ(2, Contents(handles[0]));
  handler.OnDeviceEvent(storage);
  EXPECT_EQ(1, Contents(handles[0]));
  EXPECT_EQ(1, Contents(handles[1]));
}

// A write of the root's settings reaches the work on a controller someone
// holds only through the virtual state: turned on, every controller's writes
// would be kept in the engine instead of sent; turned off (also with the
// module), the writes kept for a controller would be dropped, which reaches
// the controllers that hold some, and a storage system with such a
// controller. The other switches, and a write that would refuse its
// arguments, reach nothing. Asking changes no switch.
TEST_F(CacheOperationsTest, ARootWriteReachesTheWorkOnAControllerOnlyThroughTheVirtualState) {
  CacheOn();
  const std::vector<SELK_HANDLE> handles = Controllers();
  ASSERT_GE(handles.size(), 2u);
  const DevicePtr first = Controller(handles[0], "A");
  const DevicePtr second = Controller(handles[1], "B");
  StorageSystemPath path;
  path.remoteHandle = handles[0];
  const DevicePtr storage =
      Attach(root, new Schema::StorageSystem(path, 32, 128, "CHASSIS", "PRODUCT", "FIBRE"));
  // This child shares its handle with the first controller, so a write kept for that handle must
  // show up for the storage system too.
  Attach(storage, new Schema::ArrayController(handles[0], 1, 32, 128, "A"));
  using Reach = Core::DeviceOperation::RootReach;
  // Builds a fresh operation for each question and asks it about the first controller, the second
  // and the storage system, in that order. It never calls Visit.
  const auto reaches = [&](std::initializer_list<std::pair<const char*, const char*>> arguments) {
    Operations::WriteCacheSettings operation;
    for (const auto& [name, value] : arguments) {
      operation.AddArgument(
          Core::DeviceOperation::Argument(Core::DeviceOperation::SET, Core::Attribute(name, value)));
    }
    std::vector<Reach> reach;
    for (const DevicePtr& device : {first, second, storage}) reach.push_back(operation.ReachOf(*device));
    return reach;
  };
  const std::pair<const char*, const char*> on{"ATTR_NAME_CACHEMOD", "ATTR_VALUE_CACHEMOD_ENABLED"};
  const std::pair<const char*, const char*> off{"ATTR_NAME_CACHEMOD", "ATTR_VALUE_CACHEMOD_DISABLED"};
  const std::pair<const char*, const char*> keep{"ATTR_NAME_VIRTUAL_STATE", "ATTR_VALUE_VIRTUAL_STATE_ENABLED"};
  const std::pair<const char*, const char*> send{"ATTR_NAME_VIRTUAL_STATE", "ATTR_VALUE_VIRTUAL_STATE_DISABLED"};
  const std::pair<const char*, const char*> cached{"ATTR_NAME_DEVICE_CACHE_DEFAULT",
                                                   "ATTR_VALUE_DEVICE_CACHE_DEFAULT_ENABLED"};
  const std::vector<Reach> none(3, Reach::kNone);
  const std::vector<Reach> every(3, Reach::kKeepsWrites);

  // The writes are sent.
  EXPECT_EQ(reaches({on, keep, cached}), every);
  // The virtual state is already off, so setting it off again has nothing to drop.
  EXPECT_EQ(reaches({on, send, cached}), none);
  EXPECT_EQ(reaches({off}), none);
  EXPECT_EQ(reaches({on, keep}), none);  // refused: the default is missing
  EXPECT_EQ(reaches({}), none);
  EXPECT_EQ(2, Module().cacheModule);
  EXPECT_EQ(1, Module().virtualState);

  // The writes are kept, and the first controller holds one.
  CacheOn(true);
  // The virtual state is on but no write is kept yet, so turning the module off loses nothing.
  EXPECT_EQ(reaches({off}), none);
  Write(handles[0], 0x63, 0, 0, std::vector<uint8_t>(512, 1));
  // Only the first handle was written to: the first controller and the storage system above the
  // same handle are reached, the second controller is not.
  const std::vector<Reach> holders{Reach::kKeepsWrites, Reach::kNone, Reach::kKeepsWrites};
  EXPECT_EQ(reaches({off}), holders);
  EXPECT_EQ(reaches({on, send, cached}), holders);
  // Keeping writes is already in force, so asking for it again changes nothing, even for the
  // holder.
  EXPECT_EQ(reaches({on, keep, cached}), none);
  EXPECT_EQ(2, Module().virtualState);
  uint16_t staged = 0;
  // The kept write is still there after all the questions about dropping it.
  EXPECT_EQ(0u, HasStagedWrites(handles[0], &staged));
  EXPECT_EQ(1, staged);
}

}  // namespace
}  // namespace SelkAccessTest
