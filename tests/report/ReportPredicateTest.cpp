// The report's re-enumeration predicate over the devices of the simulated
// default estate: what it lets run and which generator callbacks it makes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/ReportPredicate.h"
#include "tests/report/support/ReportEstate.h"

using namespace ReportEstate;

namespace {

// Which callback saw which device, as "discover AC:..", "top AC:..",
// "descend AC:..".
std::vector<std::string>* g_reportPredicateTestCalls = nullptr;

// Common end of the three callbacks. It checks that the predicate hands back the user data it was
// given, then appends one line such as "top AC:1 [NONE]", with the id list in brackets. It needs
// the pointer that SetUp sets.
void ReportPredicateTestRecord(const char* what, const DevicePtr& device, void* userData,
                               const Common::string& idList) {
  EXPECT_EQ(&g_reportPredicateTestCalls, userData);
  g_reportPredicateTestCalls->push_back(std::string(what) + " " + Id(device) + " [" + idList.CStr() + "]");
}

void ReportPredicateTestDiscover(const DevicePtr& device, void* userData, const Common::string& idList) {
  ReportPredicateTestRecord("discover", device, userData, idList);
}
void ReportPredicateTestTop(const DevicePtr& device, void* userData, const Common::string& idList) {
  ReportPredicateTestRecord("top", device, userData, idList);
}
void ReportPredicateTestDescend(const DevicePtr& device, void* userData, const Common::string& idList) {
  ReportPredicateTestRecord("descend", device, userData, idList);
}

// Searches the whole snapshot for an exact id. A missing device is recorded as a failure and an
// empty pointer comes back, so a caller that goes on to use the device has to check it.
DevicePtr ReportPredicateTestFind(const std::string& id) {
  for (const DevicePtr& device : Descendants(Snapshot())) {
    if (Id(device) == id) return device;
  }
  ADD_FAILURE() << "no device " << id;
  return DevicePtr();
}

// Each test gets a new fixture and so an empty call list, while the collected snapshot is shared
// by all tests of the process.
class ReportPredicateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The report's own re-enumeration fills the snapshot below the top level.
    static bool collected = false;
    // Collecting is done once per process. The flag is set before the two runs, so a run that
    // fails is not repeated by the next test.
    if (!collected) {
      collected = true;
      Generate(KORVCOMMON::kReportXml, false, "NONE");
      Generate(KORVCOMMON::kReportXml, false);
    }
    // The callbacks are plain functions and reach the fixture's list through this global pointer.
    g_reportPredicateTestCalls = &calls;
  }
  // The list dies with the fixture, so the pointer must not outlast it.
  void TearDown() override { g_reportPredicateTestCalls = nullptr; }

  // The user data is the address of the global pointer itself, a value that the recording function
  // can recognise without knowing the fixture.
  KORVCOMMON::ReportTopLevelControllerPredicate Make(const char* idList) {
    return KORVCOMMON::ReportTopLevelControllerPredicate(&ReportPredicateTestDiscover,
                                                         &ReportPredicateTestTop, &ReportPredicateTestDescend,
                                                         &g_reportPredicateTestCalls, idList);
  }

  std::vector<std::string> calls;
};

TEST_F(ReportPredicateTest, DiscoverAnswersAndCallbacks) {
  // The ids cover a controller of its own, a storage system, a controller inside that system, a
  // controller of the other type and a drive below the first controller.
  const std::string controller = "AC:PWTLK0BRH6V0QK";
  const std::string system = "SS:KSX2000A7731";
  const std::string inSystem = "AC:KCTLA7731001";
  const std::string other = "NONTSC:070000";
  const std::string drive = controller + ",PD:0";
  // The answer and the callback are independent, and the table has all four combinations. An id
  // list that leaves the device out suppresses the callback but not the discovery. Ids match
  // whole: the list lacking the final K of the controller's id makes no callback.
  struct {
    std::string device;
    const char* operation;
    const char* idList;
    bool answer;
    bool callback;
  } const cases[] = {
      {controller, "OPERATION_DISCOVER_STORAGE_ENCLOSURES", "", true, true},
      {controller, "OPERATION_DISCOVER_STORAGE_ENCLOSURES", "AC:PWTLK0BRH6V0QK", true, true},
      {controller, "OPERATION_DISCOVER_STORAGE_ENCLOSURES", "AC:PWTLK0BRH6V0Q", true, false},
      {controller, "OPERATION_DISCOVER_PHYSICAL_DRIVES", "", true, false},
      {inSystem, "OPERATION_DISCOVER_STORAGE_ENCLOSURES", "", true, false},
      {system, "OPERATION_DISCOVER_ARRAY_CONTROLLERS", "", true, true},
      {system, "OPERATION_DISCOVER_ARRAY_CONTROLLERS", "AC:PWTLK0BRH6V0QK", true, false},
      {system, "OPERATION_DISCOVER_STORAGE_ENCLOSURES", "", true, false},
      {other, "OPERATION_DISCOVER_NON_TESSAR_PHYSICAL_DRIVES", "", true, true},
      {other, "OPERATION_DISCOVER_NON_TESSAR_PHYSICAL_DRIVES", "SS:KSX2000A7731", true, false},
      {other, "OPERATION_DISCOVER_PHYS", "", false, true},
      {controller, "OPERATION_DISCOVER_DISK_EXTENTS", "", false, false},
      {controller, "OPERATION_DISCOVER_MIRROR_GROUPS", "", false, false},
      {controller, "OPERATION_DISCOVER_PARITY_GROUPS", "", false, false},
      {drive, "OPERATION_DISCOVER_PHYS", "", false, false},
      {drive, "OPERATION_DISCOVER_ANYTHING", "", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device + " " + c.operation + " [" + c.idList + "]");
    // All rows write to the same list, so it is emptied before each.
    calls.clear();
    KORVCOMMON::ReportTopLevelControllerPredicate predicate = Make(c.idList);
    const DevicePtr device = ReportPredicateTestFind(c.device);
    // Stops here if the device is missing, before the predicate is given an empty pointer.
    ASSERT_NE(nullptr, device.Get());
    EXPECT_EQ(c.answer, predicate.ShouldDiscover(device, c.operation));
    if (c.callback) {
      // Comparing the whole list also rules out a second call and any call to the other two
      // callbacks.
      EXPECT_EQ(std::vector<std::string>{"discover " + c.device + " [" + c.idList + "]"}, calls);
    } else {
      EXPECT_TRUE(calls.empty());
    }
  }
}

// Descending is allowed for every device here and always reported. A storage system and a
// controller outside one are reported a second time as top level devices; a controller inside a
// system is not, so it is not counted twice.
TEST_F(ReportPredicateTest, DescendCallsBackAndCountsTopLevelDevices) {
  struct {
    std::string device;
    bool topLevel;
  } const cases[] = {
      {"AC:PWTLK0BRH6V0QK", true}, {"SS:KSX2000A7731", true},         {"AC:KCTLA7731001", false},
      {"NONTSC:070000", false},    {"AC:PWTLK0BRH6V0QK,PD:0", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    calls.clear();
    // The id list is not consulted when descending.
    KORVCOMMON::ReportTopLevelControllerPredicate predicate = Make("NONE");
    EXPECT_TRUE(predicate.ShouldDescend(ReportPredicateTestFind(c.device)));
    // The order matters: the descend callback comes first and the top callback second.
    std::vector<std::string> expected = {"descend " + c.device + " [NONE]"};
    if (c.topLevel) expected.push_back("top " + c.device + " [NONE]");
    EXPECT_EQ(expected, calls);
  }
}

// The invented operation names show that these answers do not depend on the predicate knowing the
// operation.
TEST_F(ReportPredicateTest, OtherPassesKeepTheirDefaultsAndWritesWait) {
  KORVCOMMON::ReportTopLevelControllerPredicate predicate = Make("");
  const DevicePtr controller = ReportPredicateTestFind("AC:PWTLK0BRH6V0QK");
  EXPECT_TRUE(predicate.ShouldSkipWriteOperations());
  EXPECT_TRUE(predicate.ShouldRead(controller, "OPERATION_READ_CONTROLLER_INFO"));
  EXPECT_TRUE(predicate.ShouldAssociate(controller, "OPERATION_ASSOCIATE_ANYTHING"));
  EXPECT_TRUE(predicate.ShouldListWriteOperation(controller, "OPERATION_WRITE_ANYTHING"));
  EXPECT_TRUE(predicate.ShouldExpireChildren(controller));
  // None of the five questions above may reach a callback; only discovering and descending do.
  EXPECT_TRUE(calls.empty());
}

}  // namespace
