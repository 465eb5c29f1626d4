// Work a controller runs by itself (an erase, a rebuild, a transformation,
// a parity initialisation) ends with no change notice; a page that sends a
// write before its next look meets the controller as it now is, not the
// running work the engine last read: the preview and the write judge the
// ended work, and the tree read between them shows it ended. Both clocks
// move only as the test moves them: the engine's (a look reads running work
// at most once a second, an operation whenever it comes) and the
// simulator's (how far the work got).

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/Clock.h"
#include "selksim/Control.h"
#include "tests/web/support/EngineSession.h"
#include "web/TreeChanges.h"

// Its own names, apart from those of the files it is compiled with.
namespace EndedWorkFile {

using nlohmann::json;
namespace Control = SelkSim::Control;

namespace {

const char kSerial[] = "ENDED";
const std::string kController = std::string("AC:") + kSerial;
constexpr int64_t kHourMs = 3600 * 1000;

// Array A (drives 0 to 3, logical drive 0, RAID 5), array B (4 and 5,
// logical drive 1, RAID 1, alone in its array: it may be erased), array C
// (6 and 7, logical drive 2, RAID 1, drive 8 its spare); 9 and 10 are free.
// The controller keeps erase words for physical drives too (more than 128 of
// them). Every piece of work here ends within minutes of the simulator's
// clock.
json Estate() {
  json drives = json::array();
  for (unsigned n = 0; n < 11; ++n)
    drives.push_back({{"number", n}, {"interface", "SAS"}, {"media", "rotating"}, {"blocks", 100000000}});
  const json arrays = {
      {{"drives", {0, 1, 2, 3}}, {"logicalDrives", {{{"number", 0}, {"raid", "5"}, {"blocks", 24000000}}}}},
      {{"drives", {4, 5}}, {"logicalDrives", {{{"number", 1}, {"raid", "1"}, {"blocks", 4000000}}}}},
      {{"drives", {6, 7}},
       {"spares", {8}},
       {"logicalDrives", {{{"number", 2}, {"raid", "1"}, {"blocks", 4000000}}}}}};
  return {
      {"controllers",
       {{{"model", "PENRITH"},
         {"serialNumber", kSerial},
         {"maxPhysicalDrives", 256},
         {"physicalDrives", drives},
         {"arrays", arrays}}}}};
}

std::string Id(const std::string& below) { return kController + "," + below; }

struct Write {
  std::string device;  // below the controller
  std::string operation;
  std::string arguments;
};

const std::string kErasePattern = WebTest::Set("ATTR_NAME_ERASE_PATTERN", "ATTR_VALUE_ERASE_PATTERN_2");

class EndedWorkTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Platform::SetClock(&clock);
    engine = new WebTest::Engine(Estate().dump());
    Control::AdvanceClock(1);
  }
  static void TearDownTestSuite() {
    delete engine;
    engine = nullptr;
    Platform::SetClock(nullptr);
  }

  static WebTest::EngineSession& Session() { return engine->Session(); }

  // The result as "status reason" (the reason empty on success), or the
  // reply's status when the request itself was refused.
  static std::string Perform(const Write& write, bool preview) {
    const WebTest::ActionReply reply = Session().Act({.device = Id(write.device),
                                                      .operation = write.operation,
                                                      .arguments = write.arguments,
                                                      .preview = preview,
                                                      .reenumerate = !preview});
    if (reply.status != "OK") return reply.status;
    return reply.result.value("ATTR_NAME_STATUS", reply.result.dump()) + " " +
           reply.result.value("ATTR_NAME_OPERATION_FAILURE_REASON", "");
  }

  // An attribute of a device as the tree shows it, read with no controller
  // read again ("-" when the device or the attribute is missing).
  static std::string Shown(const std::string& device, const std::string& attribute) {
    const json tree = Session().Tree();
    const json* found = WebTest::FindById(tree, Id(device));
    return found != nullptr ? found->at("attrs").value(attribute, "-") : "-";
  }

  static inline Platform::VirtualClock clock;
  static inline WebTest::Engine* engine = nullptr;
};

// The work starts (by a write, or by the controller as a drive fails), the
// tree shows it running, and it ends an hour later; no look comes between,
// and the write comes in the same second of the engine's clock as the read
// that showed the work running. Each row starts from the
// estate the row before left, its work and any work its write started
// ended and read.
TEST_F(EndedWorkTest, AWriteWithNoLookFirstMeetsTheWorkThatEnded) {
  ASSERT_TRUE(Session().Open(kController));
  const std::string erasing = "ATTR_VALUE_STATUS_ERASE_IN_PROGRESS";
  const std::string erased = "ATTR_VALUE_STATUS_ERASE_COMPLETED";
  const std::string ok = "ATTR_VALUE_STATUS_OK";
  const std::string success = "ATTR_VALUE_STATUS_SUCCESS ";
  const struct {
    const char* what;
    std::function<void()> start;
    std::string device;  // what the work runs on, below the controller
    std::string attribute;
    std::string running, ended;  // the attribute while it runs and once it ended
    Write write;                 // previewed, then written, once it ended
    std::string answer;          // of both
  } rows[] = {
      {"a logical drive's erase, stopped after it completed",
       [&] { EXPECT_EQ(Perform({"LD:1", "OPERATION_WRITE_ERASE_DRIVE", kErasePattern}, false), success); },
       "LD:1", "ATTR_NAME_STATUS", erasing, erased,
       {"LD:1", "OPERATION_WRITE_STOP_DRIVE_ERASE", ""},
       "ATTR_VALUE_STATUS_FAILURE ATTR_VALUE_UNAVAILABLE_REASON_DRIVE_ERASE_COMPLETED"},
      {"a physical drive's erase, stopped after it completed",
       [&] { EXPECT_EQ(Perform({"PD:9", "OPERATION_WRITE_ERASE_DRIVE", kErasePattern}, false), success); },
       "PD:9", "ATTR_NAME_STATUS", erasing, erased,
       {"PD:9", "OPERATION_WRITE_STOP_DRIVE_ERASE", ""},
       "ATTR_VALUE_STATUS_FAILURE ATTR_VALUE_UNAVAILABLE_REASON_DRIVE_ERASE_COMPLETED"},
      {"a physical drive's erase, enabled once it completed",
       [&] { EXPECT_EQ(Perform({"PD:10", "OPERATION_WRITE_ERASE_DRIVE", kErasePattern}, false), success); },
       "PD:10", "ATTR_NAME_STATUS", erasing, erased,
       {"PD:10", "OPERATION_WRITE_ENABLE_ERASED_DRIVE", ""}, success},
      {"a rebuild onto the spare, then a migration on another array",
       [&] {
         ASSERT_TRUE(Control::FailDrive(0, 7));
         Control::WaitForNotices();
       },
       "LD:2", "ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_RECOVERING", ok,
       {"LD:0", "OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE",
        WebTest::Set("ATTR_NAME_RAID", "ATTR_VALUE_RAID_6") + WebTest::Set("ATTR_NAME_STRIPE_SIZE", "256")},
       success},
      {"a migration, then another",
       [&] {
         EXPECT_EQ(Perform({"LD:0", "OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE",
                            WebTest::Set("ATTR_NAME_RAID", "ATTR_VALUE_RAID_5") +
                                WebTest::Set("ATTR_NAME_STRIPE_SIZE", "128")},
                           false),
                   success);
       },
       "LD:0", "ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_EXPANDING", ok,
       {"LD:0", "OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE",
        WebTest::Set("ATTR_NAME_RAID", "ATTR_VALUE_RAID_6") + WebTest::Set("ATTR_NAME_STRIPE_SIZE", "256")},
       success},
      {"a new logical drive's rapid parity initialisation, then a migration in its array",
       [&] {
         EXPECT_EQ(Perform({"A:0", "OPERATION_WRITE_CREATE_LOGICAL_DRIVE",
                            WebTest::Set("ATTR_NAME_RAID", "ATTR_VALUE_RAID_5") +
                                WebTest::Set("ATTR_NAME_STRIPE_SIZE", "64") + WebTest::Set("ATTR_NAME_SECTORS", "32") +
                                WebTest::Set("ATTR_NAME_USEABLE_BLOCKS", "2000000") +
                                WebTest::Set("ATTR_NAME_PARITY_INITIALIZATION_METHOD",
                                             "ATTR_VALUE_PARITY_INITIALIZATION_METHOD_RAPID")},
                           false),
                   success);
       },
       "A:0", "ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_HAS_INITIALIZING_LOGICAL_DRIVE", ok,
       {"LD:0", "OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE",
        WebTest::Set("ATTR_NAME_RAID", "ATTR_VALUE_RAID_5") + WebTest::Set("ATTR_NAME_STRIPE_SIZE", "128")},
       success},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    row.start();
    ASSERT_EQ(Shown(row.device, row.attribute), row.running);
    // Past the end of the work; whatever the library tells of it has been
    // told. The engine's clock stands: the write comes within the second in
    // which a look would not read the running work again.
    Control::AdvanceClock(kHourMs);
    Control::WaitForNotices();
    EXPECT_EQ(Perform(row.write, true), row.answer) << "previewed";
    EXPECT_EQ(Shown(row.device, row.attribute), row.ended) << "read after the preview";
    EXPECT_EQ(Perform(row.write, false), row.answer) << "written";
    // Whatever the write started has ended and been read.
    Control::AdvanceClock(kHourMs);
    Control::WaitForNotices();
    clock.Advance(2 * ZAVOWEBCORE::kRunningWorkReadMs);
    ASSERT_TRUE(Session().Poll());
  }
}

}  // namespace

}  // namespace EndedWorkFile
