// Array ids across re-enumerations: the number (and letter) follows the
// controller's order, while the id stays with the array, goes to the array
// it was reshaped into, and is never given to another.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/ReenumeratePredicates.h"
#include "schema/Array.h"
#include "schema/ArrayController.h"
#include "schema/ArrayIds.h"
#include "tests/schema/support/SchemaTree.h"

namespace {

using namespace SchemaTest;

// An array as the controller reports it in one run, in the order given.
struct FoundArray {
  std::vector<size_t> data;
  std::vector<size_t> transient;
};

PhysicalDriveMap DrivesOf(const std::vector<size_t>& drives) {
  PhysicalDriveMap map(16 * 8);
  for (size_t d : drives) map.Set(d, true);
  return map;
}

// Array discovery with a scripted answer: publishes the arrays of
// g_foundArrays, numbered in order.
std::vector<FoundArray> g_foundArrays;

class PublishFoundArrays : public Core::DeviceOperation, public Schema::VisitorArrayController {
 public:
  PublishFoundArrays() : Core::DeviceOperation(PASS_MAIN) {}
  Core::OperationReturn Visit(Schema::ArrayController& controller) override {
    uint16_t number = 0;
    for (const FoundArray& found : g_foundArrays) {
      const PhysicalDriveMap none(16 * 8);
      Core::DevicePublisher::Publish(
          controller, Common::shared_ptr<Core::Device>(new Schema::Array(
                          number++, PhysicalDriveMap(4 * 8), DrivesOf(found.data), DrivesOf(found.transient),
                          none, none, none, Common::list<LogicalDriveVolumeRecord>(), 0, false)));
    }
    return Core::OperationReturn();
  }

 private:
  Common::string pNameImpl() const override { return "OPERATION_DISCOVER_ARRAYS"; }
  int32_t pTypeImpl() const override { return TYPE_DISCOVER; }
};

std::string DrivesText(Schema::Array& array) {
  std::string key;
  for (size_t d = 0; d < 16 * 8; ++d)
    if (array.GetDataDriveMap().Test(d)) key += (key.empty() ? "" : ",") + std::to_string(d);
  return key;
}

class ArrayIds : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    DeviceOperationRegistry<Schema::ArrayController>::GetOperationList()->PushBack(
        Common::shared_ptr<Core::DeviceOperation>(new PublishFoundArrays()));
  }
  // The other tests of the binary see the class's list as it was.
  static void TearDownTestSuite() {
    Core::OperationList& list = *DeviceOperationRegistry<Schema::ArrayController>::GetOperationList();
    for (Core::OperationList::iterator it = list.Begin(); it != list.End(); ++it) {
      if (dynamic_cast<PublishFoundArrays*>(it->Get()) != nullptr) {
        list.Erase(it);
        break;
      }
    }
  }

  // Runs discovery over the found arrays; answers each array's data drives
  // ("0,1") -> its id after the controller's, and its number.
  std::map<std::string, std::pair<std::string, uint16_t>> Run(const std::vector<FoundArray>& found) {
    g_foundArrays = found;
    Core::Device::ReenumeratePredicate everything;
    controller->Reenumerate(everything);
    std::map<std::string, std::pair<std::string, uint16_t>> shown;
    const std::string prefix = "AC:K,A:";
    for (Core::DeviceList::iterator it = controller->ChildrenBegin(); it != controller->ChildrenEnd(); ++it) {
      Schema::Array* array = dynamic_cast<Schema::Array*>(it->Get());
      if (array == nullptr) continue;
      const std::string id = (*it)->GetValueString("ATTR_NAME_UNIQUE_ID").CStr();
      EXPECT_EQ(id.rfind(prefix, 0), 0u) << id;
      EXPECT_EQ(id, std::string((*it)->GetUniqueId().CStr()));
      shown[DrivesText(*array)] = {id.substr(prefix.size()), array->GetArrayNumber()};
    }
    return shown;
  }

  ControllerMemory memory;
  DevicePtr root = MakeRoot();
  DevicePtr controller = Attach(root, new FakeArrayController(memory, "K"));
};

typedef std::map<std::string, std::pair<std::string, uint16_t>> ArraysShown;

TEST_F(ArrayIds, FollowTheArrayNotItsPlace) {
  const struct {
    const char* what;
    std::vector<FoundArray> then;
    ArraysShown shown;  // data drives -> id, number
  } steps[] = {
      {"three arrays: the ids are the numbers",
       {{{0, 1}, {}}, {{2, 3}, {}}, {{4, 5}, {}}},
       {{"0,1", {"0", 0}}, {"2,3", {"1", 1}}, {"4,5", {"2", 2}}}},
      {"the first deleted: the others move up and keep their ids",
       {{{2, 3}, {}}, {{4, 5}, {}}},
       {{"2,3", {"1", 0}}, {"4,5", {"2", 1}}}},
      {"a new array on the freed drives: an id never given",
       {{{2, 3}, {}}, {{4, 5}, {}}, {{0, 1}, {}}},
       {{"2,3", {"1", 0}}, {"4,5", {"2", 1}}, {"0,1", {"3", 2}}}},
      {"expanded by a drive: the same array",
       {{{2, 3, 6}, {}}, {{4, 5}, {}}, {{0, 1}, {}}},
       {{"2,3,6", {"1", 0}}, {"4,5", {"2", 1}}, {"0,1", {"3", 2}}}},
      {"moving to other drives, and moved: the same array",
       {{{2, 3, 6}, {}}, {{8, 9}, {4, 5}}, {{0, 1}, {}}},
       {{"2,3,6", {"1", 0}}, {"8,9", {"2", 1}}, {"0,1", {"3", 2}}}},
      {"moved",
       {{{2, 3, 6}, {}}, {{8, 9}, {}}, {{0, 1}, {}}},
       {{"2,3,6", {"1", 0}}, {"8,9", {"2", 1}}, {"0,1", {"3", 2}}}},
      {"split in two: the first part keeps the id, the other is new",
       {{{2}, {}}, {{3, 6}, {}}, {{8, 9}, {}}, {{0, 1}, {}}},
       {{"2", {"1", 0}}, {"3,6", {"4", 1}}, {"8,9", {"2", 2}}, {"0,1", {"3", 3}}}},
      // Not what a controller reports; ids stay apart all the same.
      {"an array back after one on its drives took its id",
       {{{9, 10}, {}}, {{2}, {}}, {{8, 9}, {}}},
       {{"9,10", {"2", 0}}, {"2", {"1", 1}}, {"8,9", {"5", 2}}}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    EXPECT_EQ(step.shown, Run(step.then));
  }
}

TEST(ArrayIdSource, GivesTheNumberUntilAnIdAtOrAboveItWasGiven) {
  Schema::ArrayIdSource source;
  EXPECT_EQ(0u, source.TakeArrayId(0));
  EXPECT_EQ(1u, source.TakeArrayId(1));
  EXPECT_EQ(2u, source.TakeArrayId(1));
  EXPECT_EQ(5u, source.TakeArrayId(5));
  EXPECT_EQ(6u, source.TakeArrayId(0));
  // A copy (a cloned controller) goes on from the same point.
  Schema::ArrayIdSource copy(source);
  EXPECT_EQ(7u, copy.TakeArrayId(3));
}

}  // namespace
