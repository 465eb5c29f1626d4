// The device lookups, argument-status helper, capability-mask switches and
// ordering predicates over a hand-built tree.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/List.h"
#include "core/DeviceLookup.h"
#include "schema/HostBusAdapter.h"
#include "schema/PhysicalDrive.h"
#include "schema/StorageEnclosure.h"
#include "tests/schema/support/SchemaTree.h"

namespace {

using namespace SchemaTest;

// A null handle becomes a text of its own, so a lookup that finds nothing can be compared and
// printed like any other result.
std::string Id(const DevicePtr& device) {
  return device.Get() != nullptr ? std::string(device->GetUniqueId().CStr()) : std::string("(none)");
}

// Keeps the order of the list, since the tests check the order of the walk as well as its
// contents.
std::vector<std::string> Ids(const Core::DeviceList& devices) {
  std::vector<std::string> ids;
  for (Core::DeviceList::const_iterator it = devices.Begin(); it != devices.End(); ++it)
    ids.push_back(Id(*it));
  return ids;
}

// A box with two controllers, a local controller with two arrays, and an adapter with an
// enclosure. The members are public because the tests form pointers to them through the name
// Lookup, which protected access would not allow in a derived test class.
class Lookup : public ::testing::Test {
 public:
  void SetUp() override {
    system = Attach(root, new FakeStorageSystem(memory, "BOX"));
    boxController = Attach(system, new FakeArrayController(memory, "B1"));
    Attach(system, new FakeArrayController(memory, "B2"));
    // This array has the same number as the first local one. Only the controlling device in front
    // tells them apart: "SS:BOX,A:0" against "AC:K,A:0".
    boxArray = Attach(boxController, NewArray(0, {1}));
    boxDrive = Attach(boxController, new Schema::PhysicalDrive(nullptr, 1, 0));
    controller = Attach(root, new FakeArrayController(memory, "K"));
    array0 = Attach(controller, NewArray(0, {1}));
    array1 = Attach(controller, NewArray(1, {2}));
    // Drives 0 and 2 go below the first array and drive 1 below the second, so that the order of
    // the walk differs from both the order of creation and the order of numbers.
    Attach(array0, NewLogicalDrive(0));
    Attach(array1, NewLogicalDrive(1));
    Attach(array0, NewLogicalDrive(2));
    Schema::HostBusAdapter* made = new Schema::HostBusAdapter(nullptr);
    // The adapter's id, "HBA:P", is made from this port name.
    made->SetAttribute(Core::Attribute("ATTR_NAME_WWN_PORT", "P"));
    adapter = Attach(root, made);
    adapterEnclosure = Attach(adapter, new Schema::StorageEnclosure(0, "", "E", 0));
  }

  ControllerMemory memory;
  DevicePtr root = MakeRoot();
  DevicePtr system, boxController, boxArray, boxDrive, controller, array0, array1, adapter, adapterEnclosure;
};

// Inside a box the controlling device is the storage system, even for the controller itself, while
// the array controller is the nearest one at or above the device. For a local controller both
// lookups give the same answer. Below an adapter there is a controlling device but no array
// controller.
TEST_F(Lookup, ControllingDeviceAndArrayController) {
  const struct {
    const char* name;
    DevicePtr Lookup::*device;
    const char* controlling;
    const char* arrayController;
  } cases[] = {
      {"drive of a storage system", &Lookup::boxDrive, "SS:BOX", "AC:B1"},
      {"controller of a storage system", &Lookup::boxController, "SS:BOX", "AC:B1"},
      {"local array", &Lookup::array0, "AC:K", "AC:K"},
      {"local controller", &Lookup::controller, "AC:K", "AC:K"},
      {"under an adapter", &Lookup::adapterEnclosure, "HBA:P", "(none)"},
      {"the root", &Lookup::root, "(none)", "(none)"},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.name);
    // The table names a fixture member rather than holding a handle, and the handle is read from
    // this test's own fixture here.
    EXPECT_EQ(entry.controlling, Id(FindControllingDevice(this->*entry.device)));
    EXPECT_EQ(entry.arrayController, Id(FindArrayController(this->*entry.device)));
  }
  EXPECT_EQ("(none)", Id(FindControllingDevice(DevicePtr())));

  // A device that is gone answers nothing.
  DevicePtr held = array1;
  // The extra handle keeps the array alive after its removal, so the lookup runs on a real device
  // that has no parent to climb to.
  controller->RemoveDevice(array1);
  EXPECT_EQ("(none)", Id(FindControllingDevice(held)));
}

TEST_F(Lookup, DescendantsInWalkOrder) {
  // The extra parentheses keep the macro from taking the commas inside the braces as separators
  // between its arguments.
  EXPECT_EQ((std::vector<std::string>{"AC:K,A:0", "AC:K,A:1"}), Ids(FindArrays(controller)));
  // Each array's drives are listed before the walk moves on to the next array, hence 0, 2, 1.
  EXPECT_EQ((std::vector<std::string>{"AC:K,LD:0", "AC:K,LD:2", "AC:K,LD:1"}),
            Ids(FindLogicalDrives(controller)));
  // The starting device counts as a result when it is of the kind looked for.
  EXPECT_EQ((std::vector<std::string>{"AC:K,A:0"}), Ids(FindArrays(array0)));
  EXPECT_EQ((std::vector<std::string>{"SS:BOX,A:0", "AC:K,A:0", "AC:K,A:1"}), Ids(FindArrays(root)));
  EXPECT_TRUE(FindLogicalDrives(DevicePtr()).IsEmpty());
}

TEST_F(Lookup, ArgumentStatusKeepsOtherAttributes) {
  Core::OperationReturn result;
  result.SetAttribute(Core::Attribute("ATTR_NAME_OPERATION_FAILURE_REASON", "ATTR_VALUE_REASON"));
  SetArgumentStatus("ATTR_VALUE_STATUS_ARGUMENT_INVALID", "ATTR_NAME_RAID", result);
  EXPECT_TRUE(result.HasAttributeValue("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_ARGUMENT_INVALID"));
  EXPECT_TRUE(result.HasAttributeValue("ATTR_NAME_ARGUMENT_NAME", "ATTR_NAME_RAID"));
  EXPECT_TRUE(result.HasAttributeValue("ATTR_NAME_OPERATION_FAILURE_REASON", "ATTR_VALUE_REASON"));
  // An empty argument name leaves the earlier name standing: the status changes from invalid to
  // missing, but the argument is still the RAID one.
  SetArgumentStatus("ATTR_VALUE_STATUS_ARGUMENT_MISSING", "", result);
  EXPECT_TRUE(result.HasAttributeValue("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_ARGUMENT_MISSING"));
  EXPECT_TRUE(result.HasAttributeValue("ATTR_NAME_ARGUMENT_NAME", "ATTR_NAME_RAID"));
}

// The switches sit behind free functions and not in a fixture, so their state lasts as long as the
// process. The starting values expected here hold only if nothing set the switches earlier.
TEST(CapabilityMask, SwitchesFollowTheirArguments) {
  EXPECT_FALSE(GetCapabilityMaskExperimental());
  EXPECT_TRUE(SetCapabilityMaskSwitch("ATTR_NAME_CAPABILITY_MASK_EXPERIMENTAL",
                                      "ATTR_VALUE_CAPABILITY_MASK_EXPERIMENTAL_ENABLE"));
  EXPECT_TRUE(GetCapabilityMaskExperimental());
  EXPECT_TRUE(GetCapabilityMaskLDAlignment());
  SetCapabilityMaskSwitch("ATTR_NAME_CAPABILITY_MASK_LD_ALIGNMENT",
                          "ATTR_VALUE_CAPABILITY_MASK_LD_ALIGNMENT_DISABLE");
  // Turning one switch off must leave the other as it was, which the check of the experimental
  // switch below confirms.
  EXPECT_FALSE(GetCapabilityMaskLDAlignment());
  EXPECT_TRUE(GetCapabilityMaskExperimental());
  SetCapabilityMaskSwitch("ATTR_NAME_CAPABILITY_MASK_EXPERIMENTAL",
                          "ATTR_VALUE_CAPABILITY_MASK_EXPERIMENTAL_DISABLE");
  EXPECT_FALSE(GetCapabilityMaskExperimental());

  const struct {
    const char* name;
    bool (*reader)();
  } switches[] = {
      {"ATTR_NAME_CAPABILITY_MASK_ZAVO", GetCapabilityMaskZavo},
      {"ATTR_NAME_CAPABILITY_MASK_QUENBY_DEBUG", GetCapabilityMaskQuenbyDebug},
      {"ATTR_NAME_CAPABILITY_MASK_OFFLINE", GetCapabilityMaskOffline},
      {"ATTR_NAME_CAPABILITY_MASK_GENERIC_CONTROLLER", GetCapabilityMaskGenericController},
      {"ATTR_NAME_CAPABILITY_MASK_TOLLARD_DEBUG", GetCapabilityMaskTollardDebug},
  };
  for (const auto& entry : switches) {
    // Skips the ten characters of "ATTR_NAME_", so that "ATTR_NAME_CAPABILITY_MASK_ZAVO" gives
    // "ATTR_VALUE_CAPABILITY_MASK_ZAVO", to which the ending is added.
    const std::string value = std::string("ATTR_VALUE_") + (entry.name + 10);
    EXPECT_FALSE(entry.reader()) << entry.name;
    // An unknown ending is reported by false and changes nothing.
    EXPECT_FALSE(SetCapabilityMaskSwitch(entry.name, (value + "_ON").c_str()));
    EXPECT_FALSE(entry.reader()) << entry.name;
    EXPECT_TRUE(SetCapabilityMaskSwitch(entry.name, (value + "_ENABLE").c_str()));
    EXPECT_TRUE(entry.reader()) << entry.name;
    // The return value tells whether the request was understood, not the new state, so turning a
    // switch off returns true as well.
    EXPECT_TRUE(SetCapabilityMaskSwitch(entry.name, (value + "_DISABLE").c_str()));
    EXPECT_FALSE(entry.reader()) << entry.name;
  }
  EXPECT_FALSE(
      SetCapabilityMaskSwitch("ATTR_NAME_CAPABILITY_MASK_OTHER", "ATTR_VALUE_CAPABILITY_MASK_OTHER_ENABLE"));
}

TEST(OrderingPredicates, SortByNumberOrTextEitherWay) {
  std::vector<DevicePtr> owned;
  Core::DeviceList devices;
  // The texts are chosen so that number order and text order differ: 3, 20, 100 against "100",
  // "20", "3". The repeated 3 makes the predicates compare equal values too.
  for (const char* offset : {"20", "3", "100", "3"}) {
    DevicePtr device(NewLogicalDrive(static_cast<uint16_t>(owned.size())));
    SetText(device, "ATTR_NAME_DATA_OFFSET", offset);
    owned.push_back(device);
    devices.PushBack(device);
  }
  auto offsets = [](const Core::DeviceList& list) {
    std::vector<std::string> texts;
    for (Core::DeviceList::const_iterator it = list.Begin(); it != list.End(); ++it) {
      texts.push_back((*it)->GetValueString("ATTR_NAME_DATA_OFFSET").CStr());
    }
    return texts;
  };
  // In both predicates 1 sorts downward and 0 upward. Downward by number and upward by text happen
  // to give the same sequence here. Each sort starts from the result of the one before and must
  // reverse it, so none can pass by leaving the list alone.
  Common::Sort(devices.Begin(), devices.End(), DeviceAttributeLess("ATTR_NAME_DATA_OFFSET", 1));
  EXPECT_EQ((std::vector<std::string>{"100", "20", "3", "3"}), offsets(devices));
  Common::Sort(devices.Begin(), devices.End(), DeviceAttributeLess("ATTR_NAME_DATA_OFFSET", 0));
  EXPECT_EQ((std::vector<std::string>{"3", "3", "20", "100"}), offsets(devices));
  Common::Sort(devices.Begin(), devices.End(), DeviceAttributeTextLess("ATTR_NAME_DATA_OFFSET", 0));
  EXPECT_EQ((std::vector<std::string>{"100", "20", "3", "3"}), offsets(devices));
  Common::Sort(devices.Begin(), devices.End(), DeviceAttributeTextLess("ATTR_NAME_DATA_OFFSET", 1));
  EXPECT_EQ((std::vector<std::string>{"3", "3", "20", "100"}), offsets(devices));
}

}  // namespace
