// The everyday controller settings on the simulated controller: the cache
// split read back through the cache configuration, priorities and prompt
// time through the parameter block, the surface analysis through its status
// block; and the argument description a controller offers.

#include <gtest/gtest.h>

#include <string>

#include "commands/CommandReport.h"
#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "common/Any.h"
#include "operations/controller/ControllerParameters.h"
#include "selksim/Control.h"
#include "tests/operations/controller/support/ControllerBench.h"
#include "tests/support/OperationResults.h"

using namespace ControllerTest;
using nlohmann::json;
using ZavoTest::Failed;
using ZavoTest::HasStatus;
using ZavoTest::Succeeded;

namespace {

// The first test looks this name up through Offered to show that a discovered controller has the
// operation. The other performs build the operation directly, so they don't depend on that lookup.
const char kParametersOperation[] = "OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS";

// Hands back a newly built operation owned by the shared pointer. The performs below each ask for
// a new one, so no arguments or results pass from one request to the next through the operation
// object.
Common::shared_ptr<Core::DeviceOperation> NewParametersOperation() {
  return Common::shared_ptr<Core::DeviceOperation>(new Operations::WriteManageControllerParameters());
}

// wReadCacheSize and wWriteCacheSize as the controller reports them.
std::pair<int, int> CacheSplit(const DevicePtr& controller) {
  // Both sizes are 16-bit values with the low byte first, read at bytes 4 and 6. A write size of
  // 384 arrives as 0x80, 0x01, which is 128 + 256. The check is an EXPECT because a gtest ASSERT
  // cannot be used in a function that returns a value, so after a failed command the bytes are
  // still read and the comparison in the caller is not to be relied on.
  SenseControllerCommand<SenseControllerCacheConfigStatusTrait> sense(0, 0);
  Core::OperationReturn result;
  EXPECT_TRUE(PerformBmicCommandAndReport(sense, dynamic_cast<BMICDevice&>(*controller), result));
  const uint8_t* b = sense.GetData();
  return {b[4] | (b[5] << 8), b[6] | (b[7] << 8)};
}

// Reads a 16-bit value, low byte first: the bytes 0xFA, 0x00 give 250. There is no bounds check,
// so at + 1 must lie inside the block.
int Word(const std::vector<uint8_t>& block, size_t at) { return block[at] | (block[at + 1] << 8); }

// The surface status: the idle delay and the settings record's members.
struct Surface {
  // The delay comes from a fixed place in the status block, and the other members from the
  // settings record. Without a record those others stay zero and the two lists stay empty, so a
  // zero priority alone does not prove that a record was read.
  int delay, options, priority, concurrentDelay, nextScan;
  std::vector<int> starts, durations;  // Sunday first
};

// Reads the surface status afresh on each call, so a test has to call it again after a write to
// see the new values. The delay is filled in before the record is looked for, which lets the tests
// on a controller without a record still check it.
Surface ReadSurface(const DevicePtr& controller) {
  const std::vector<uint8_t> block = SenseSurfaceStatus(controller);
  Surface s{};
  s.delay = Word(block, 100);
  // The record has no fixed place: the block holds its offset as a low-byte-first word at 1446.
  // The offsets below are relative to that value.
  const size_t at = block[1446] | (block[1447] << 8);
  // An offset of zero means there is no record, and an offset whose 64 bytes would run past the
  // block is treated the same way. Both return early with empty lists, so a comparison with seven
  // expected hours fails instead of reading out of bounds.
  if (at == 0 || at + 64 > block.size()) return s;
  s.options = block[at] | (block[at + 1] << 8);
  s.priority = Word(block, at + 4);
  s.concurrentDelay = Word(block, at + 6);
  s.nextScan = block[at + 8];
  // The seven start hours sit at record bytes 9 to 15 and the seven durations follow directly at
  // 16 to 22, so index 0 is Sunday and index 1 is Monday in both lists.
  for (size_t i = 0; i < 7; ++i) {
    s.starts.push_back(block[at + 9 + i]);
    s.durations.push_back(block[at + 16 + i]);
  }
  return s;
}

// Builds the 64-byte settings record in the layout ReadSurface reads and writes it as 128 hex
// digits for the estate description. Both lists need at least seven entries, since they are
// indexed without a check, and each value must fit in one byte.
std::string RecordHex(const std::vector<int>& starts, const std::vector<int>& durations) {
  std::string text;
  static const char digits[] = "0123456789ABCDEF";
  uint8_t record[64] = {};
  // Byte 6 is the low byte of the word ReadSurface returns as concurrentDelay, so the record
  // starts with a delay of 30. The options and priority bytes stay zero, the same pair the idle
  // priority leaves in the cases further down.
  record[6] = 30;
  // ReadSurface returns this byte as nextScan. The test that writes a priority expects it to be 1
  // still, which shows that the write keeps parts of the record it was not asked to change.
  record[8] = 1;
  for (size_t i = 0; i < 7; ++i) {
    record[9 + i] = uint8_t(starts[i]);
    record[16 + i] = uint8_t(durations[i]);
  }
  for (uint8_t byte : record) {
    // The high half of the byte goes first, so 30 (0x1E) becomes the two characters 1E.
    text += digits[byte >> 4];
    text += digits[byte & 15];
  }
  return text;
}

// Writes a setting, reads it back through a separate sense command and compares, first for the
// cache split and then for the parameter block. The steps share one controller, so each starts
// from what the one before it left.
TEST(ControllerParameters, CacheSplitPrioritiesAndPromptReadBack) {
  LoadAndDiscover(Estate("CP-01"));
  const DevicePtr controller = Find("AC:CP-01");
  ASSERT_NE(nullptr, controller.Get());
  const Common::shared_ptr<Core::DeviceOperation> offered = Offered(controller, kParametersOperation);
  ASSERT_NE(nullptr, offered.Get());
  // An empty text means there is no reason against the operation, so it is available on this
  // controller.
  EXPECT_EQ("", UnavailableReason(controller, offered));

  // The simulated cache: 512 units with shift 10.
  const struct {
    Arguments arguments;
    // The read share is 512 times the percentage and the write share is the rest: 25 percent gives
    // 128 and 384. The ends 0 and 100 leave one side empty. Each row differs from the one before
    // it, so a write that succeeded without changing anything would show from the second row on.
    int read, write;
  } splits[] = {
      {{{"ATTR_NAME_CACHE_RATIO_READ_PERCENT", "25"}}, 128, 384},
      {{{"ATTR_NAME_CACHE_RATIO_READ_PERCENT", "0"}}, 0, 512},
      {{{"ATTR_NAME_CACHE_RATIO_READ_PERCENT", "100"}}, 512, 0},
      {{{"ATTR_NAME_CACHE_RATIO_READ_PERCENT", "75"}}, 384, 128},
  };
  for (const auto& c : splits) {
    SCOPED_TRACE(c.arguments.back().second);
    const Core::OperationReturn done = PerformWith(controller, NewParametersOperation(), c.arguments);
    ASSERT_THAT(done, Succeeded()) << Describe(done);
    EXPECT_EQ(std::make_pair(c.read, c.write), CacheSplit(controller));
  }

  // Taken after the cache split writes, so that the comparison below covers the priority and
  // timeout request alone.
  const ControllerParameters::Block before = SenseParameters(controller);
  const Core::OperationReturn done =
      PerformWith(controller, NewParametersOperation(),
                  {{"ATTR_NAME_EXPAND_PRIORITY", "ATTR_VALUE_EXPAND_PRIORITY_HIGH"},
                   {"ATTR_NAME_REBUILD_PRIORITY", "ATTR_VALUE_REBUILD_PRIORITY_LOW"},
                   {"ATTR_NAME_POST_PROMPT_TIMEOUT", "200"}});
  ASSERT_THAT(done, Succeeded()) << Describe(done);
  // The expected block is the earlier one with three entries replaced. Comparing whole blocks as
  // hex also catches a write that disturbs a neighbouring setting, which checking the three
  // entries by themselves would miss.
  ControllerParameters::Block expected = before;
  expected[ControllerParameters::kExpandPriority] = 118;
  expected[ControllerParameters::kRebuildPriority] = 0;
  // The timeout is stored as given, without scaling, while the priority texts are turned into
  // numbers: high is 118 and low is 0.
  expected[ControllerParameters::kPOSTPromptTimeout] = 200;
  EXPECT_EQ(HexOf(expected), HexOf(SenseParameters(controller)));
  // A priority text outside the three values is refused and changes
  // nothing, not even the priority given right; medium is 64.
  const ControllerParameters::Block set = SenseParameters(controller);
  const Core::OperationReturn misspelled =
      PerformWith(controller, NewParametersOperation(),
                  {{"ATTR_NAME_EXPAND_PRIORITY", "high"},
                   {"ATTR_NAME_REBUILD_PRIORITY", "ATTR_VALUE_REBUILD_PRIORITY_MEDIUM"}});
  EXPECT_THAT(misspelled, HasStatus("ATTR_VALUE_STATUS_ARGUMENT_INVALID"));
  // The result must name the argument at fault, here the expand priority, and not the rebuild
  // priority that was given correctly in the same request.
  EXPECT_EQ("ATTR_NAME_EXPAND_PRIORITY", ResultText(misspelled, "ATTR_NAME_ARGUMENT_NAME"));
  // The rebuild priority is still the 0 written for low. Had the valid half of the request been
  // applied, it would now read 64.
  EXPECT_EQ(HexOf(set), HexOf(SenseParameters(controller)));
  EXPECT_THAT(PerformWith(controller, NewParametersOperation(),
                          {{"ATTR_NAME_REBUILD_PRIORITY", "ATTR_VALUE_REBUILD_PRIORITY_MEDIUM"}}),
              Succeeded());
  // The same rebuild text that had no effect beside the misspelled one is applied when given
  // alone, so the refusal above was due to the expand priority.
  EXPECT_EQ(64, SenseParameters(controller)[ControllerParameters::kRebuildPriority]);
}

// Each case must be refused with a status and the name of the argument at fault. The controller
// state is captured once before the cases and compared once after them, so a change left behind by
// any one of them fails the test, though the final comparison does not say which.
TEST(ControllerParameters, OutOfRangeArgumentsAreRefusedBeforeAnythingIsSent) {
  LoadAndDiscover(Estate("CP-02"));
  const DevicePtr controller = Find("AC:CP-02");
  ASSERT_NE(nullptr, controller.Get());
  const ControllerParameters::Block before = SenseParameters(controller);
  const std::pair<int, int> split = CacheSplit(controller);
  const Surface surface = ReadSurface(controller);
  const struct {
    // Where a case has several arguments, the valid ones come first, so code that applied them one
    // by one would leave a trace before reaching the bad one. The value 65541 is 65536 + 5: cut
    // down to 16 bits it would turn into an acceptable 5, so the range has to be checked on the
    // full number. In the same way 300 would become 44 in a single byte.
    Arguments arguments;
    // The last case is the one that expects a missing argument: idle needs a delay beside it, and
    // the result names that delay although the request never mentioned it.
    const char* status;
    const char* argument;
  } cases[] = {
      {{{"ATTR_NAME_POST_PROMPT_TIMEOUT", "300"}},
       "ATTR_VALUE_STATUS_ARGUMENT_INVALID",
       "ATTR_NAME_POST_PROMPT_TIMEOUT"},
      {{{"ATTR_NAME_REBUILD_PRIORITY", "ATTR_VALUE_REBUILD_PRIORITY_HIGH"},
        {"ATTR_NAME_POST_PROMPT_TIMEOUT", "-1"}},
       "ATTR_VALUE_STATUS_ARGUMENT_INVALID",
       "ATTR_NAME_POST_PROMPT_TIMEOUT"},
      {{{"ATTR_NAME_CACHE_RATIO_READ_PERCENT", "101"}},
       "ATTR_VALUE_STATUS_ARGUMENT_INVALID",
       "ATTR_NAME_CACHE_RATIO_READ_PERCENT"},
      {{{"ATTR_NAME_CACHE_RATIO_READ_PERCENT", "-5"}},
       "ATTR_VALUE_STATUS_ARGUMENT_INVALID",
       "ATTR_NAME_CACHE_RATIO_READ_PERCENT"},
      // The split is offered as a read percentage alone.
      {{{"ATTR_NAME_CACHE_RATIO", "50_50"}}, "ATTR_VALUE_STATUS_ARGUMENT_INVALID", "ATTR_NAME_CACHE_RATIO"},
      {{{"ATTR_NAME_CACHE_RATIO", "ATTR_VALUE_CACHE_RATIO_50_50"}},
       "ATTR_VALUE_STATUS_ARGUMENT_INVALID",
       "ATTR_NAME_CACHE_RATIO"},
      {{{"ATTR_NAME_CACHE_RATIO_READ_PERCENT", "75"},
        {"ATTR_NAME_CACHE_RATIO", "ATTR_VALUE_CACHE_RATIO_50_50"}},
       "ATTR_VALUE_STATUS_ARGUMENT_INVALID",
       "ATTR_NAME_CACHE_RATIO"},
      {{{"ATTR_NAME_SURFACE_ANALYSIS_DELAY_EXTENDED", "500"}},
       "ATTR_VALUE_STATUS_ARGUMENT_INVALID",
       "ATTR_NAME_SURFACE_ANALYSIS_DELAY_EXTENDED"},
      {{{"ATTR_NAME_SURFACE_ANALYSIS_DELAY", "31"}},
       "ATTR_VALUE_STATUS_ARGUMENT_INVALID",
       "ATTR_NAME_SURFACE_ANALYSIS_DELAY"},
      {{{"ATTR_NAME_SURFACE_ANALYSIS_PRIORITY", "ATTR_VALUE_SURFACE_ANALYSIS_PRIORITY_HIGH"},
        {"ATTR_NAME_SURFACE_ANALYSIS_DELAY", "65541"}},
       "ATTR_VALUE_STATUS_ARGUMENT_INVALID",
       "ATTR_NAME_SURFACE_ANALYSIS_DELAY"},
      {{{"ATTR_NAME_SURFACE_ANALYSIS_PRIORITY", "ATTR_VALUE_SURFACE_ANALYSIS_PRIORITY_LOW"},
        {"ATTR_NAME_SURFACE_ANALYSIS_DELAY", "3"},
        {"ATTR_NAME_FRIDAY_SCHEDULE_DURATION", "25"}},
       "ATTR_VALUE_STATUS_ARGUMENT_INVALID",
       "ATTR_NAME_FRIDAY_SCHEDULE_DURATION"},
      {{{"ATTR_NAME_SURFACE_ANALYSIS_PRIORITY", "ATTR_VALUE_SURFACE_ANALYSIS_PRIORITY_IDLE"}},
       "ATTR_VALUE_STATUS_ARGUMENT_MISSING",
       "ATTR_NAME_SURFACE_ANALYSIS_DELAY"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    // The cases run on the same controller without restoring anything in between, which works
    // because a refused request is expected to leave no change.
    const Core::OperationReturn done = PerformWith(controller, NewParametersOperation(), c.arguments);
    EXPECT_THAT(done, HasStatus(c.status));
    EXPECT_EQ(c.argument, ResultText(done, "ATTR_NAME_ARGUMENT_NAME"));
  }
  EXPECT_EQ(HexOf(before), HexOf(SenseParameters(controller)));
  EXPECT_EQ(split, CacheSplit(controller));
  // For the surface settings the delay and the priority are compared, the two values the refused
  // surface requests were trying to set.
  EXPECT_EQ(surface.delay, ReadSurface(controller).delay);
  EXPECT_EQ(surface.priority, ReadSurface(controller).priority);
}

TEST(ControllerParameters, SurfaceAnalysisPrioritiesWriteTheSettingsRecord) {
  // The values differ from day to day and the two lists run in opposite directions, so an hour
  // written to the wrong day, or to the wrong list, shows in the comparisons. The one shared
  // position is Wednesday, where both hold 4.
  const std::vector<int> starts = {7, 6, 5, 4, 3, 2, 1};
  const std::vector<int> durations = {1, 2, 3, 4, 5, 6, 7};
  // The estate is given a settings record with known hours, because the request below names just
  // two of the fourteen and the test must know what the other twelve have to remain.
  LoadAndDiscover(Estate("CP-03", {{"surfaceSettings", RecordHex(starts, durations)}}));
  const DevicePtr controller = Find("AC:CP-03");
  ASSERT_NE(nullptr, controller.Get());

  Core::OperationReturn done =
      PerformWith(controller, NewParametersOperation(),
                  {{"ATTR_NAME_SURFACE_ANALYSIS_PRIORITY", "ATTR_VALUE_SURFACE_ANALYSIS_PRIORITY_HIGH"},
                   {"ATTR_NAME_SURFACE_ANALYSIS_DELAY", "25"},
                   {"ATTR_NAME_MONDAY_SCHEDULE_START", "2"},
                   {"ATTR_NAME_SUNDAY_SCHEDULE_DURATION", "24"}});
  ASSERT_THAT(done, Succeeded()) << Describe(done);
  Surface s = ReadSurface(controller);
  // The plain delay is stored in tenths of its unit: 25 becomes 250. It lands both at the fixed
  // place in the status block and in the record, and the two are checked separately.
  EXPECT_EQ(250, s.delay);
  EXPECT_EQ(3, s.options);
  EXPECT_EQ(118, s.priority);
  EXPECT_EQ(250, s.concurrentDelay);
  EXPECT_EQ(1, s.nextScan);
  // Monday's start, at index 1, went from 6 to 2. The other six hours come from the record the
  // estate began with, so the operation must merge into the existing record instead of building an
  // empty one.
  EXPECT_EQ((std::vector<int>{7, 2, 5, 4, 3, 2, 1}), s.starts);
  // Sunday's duration, at index 0, went from 1 to 24. Here too the days not named keep their
  // hours.
  EXPECT_EQ((std::vector<int>{24, 2, 3, 4, 5, 6, 7}), s.durations);
  // A controller with a settings record offers the delay beside the
  // priority alone: the plain delay in longer steps is refused unsent.
  const Core::OperationReturn extended =
      PerformWith(controller, NewParametersOperation(),
                  {{"ATTR_NAME_SURFACE_ANALYSIS_PRIORITY", "ATTR_VALUE_SURFACE_ANALYSIS_PRIORITY_HIGH"},
                   {"ATTR_NAME_SURFACE_ANALYSIS_DELAY", "25"},
                   {"ATTR_NAME_SURFACE_ANALYSIS_DELAY_EXTENDED", "200"}});
  EXPECT_THAT(extended, HasStatus("ATTR_VALUE_STATUS_ARGUMENT_INVALID"));
  EXPECT_EQ("ATTR_NAME_SURFACE_ANALYSIS_DELAY_EXTENDED", ResultText(extended, "ATTR_NAME_ARGUMENT_NAME"));
  // The delay is still the 250 of the first request. The extended value of 200 did not replace it,
  // although a valid priority and delay came with it.
  EXPECT_EQ(250, ReadSurface(controller).concurrentDelay);

  const struct {
    const char* priority;
    const char* delay;
    // Low is 1 here, not 0 as for the rebuild priority. Idle and disabled both write the value 0
    // and differ in the options: 0 for idle, 3 for disabled. Disabled also puts the block's delay
    // at 30 while the record's becomes 0. That 30 is not left over, because the idle row before it
    // set 50.
    int options, value, surfaceDelay, concurrent;
  } cases[] = {
      {"ATTR_VALUE_SURFACE_ANALYSIS_PRIORITY_MEDIUM", "3", 3, 64, 30, 30},
      {"ATTR_VALUE_SURFACE_ANALYSIS_PRIORITY_LOW", "0", 3, 1, 0, 0},
      {"ATTR_VALUE_SURFACE_ANALYSIS_PRIORITY_IDLE", "5", 0, 0, 50, 50},
      {"ATTR_VALUE_SURFACE_ANALYSIS_PRIORITY_DISABLED", nullptr, 3, 0, 30, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.priority);
    Arguments arguments = {{"ATTR_NAME_SURFACE_ANALYSIS_PRIORITY", c.priority}};
    // Disabled takes no delay, so its row holds a null pointer and the argument is left out rather
    // than sent as an empty text.
    if (c.delay != nullptr) arguments.push_back({"ATTR_NAME_SURFACE_ANALYSIS_DELAY", c.delay});
    done = PerformWith(controller, NewParametersOperation(), arguments);
    ASSERT_THAT(done, Succeeded()) << Describe(done);
    s = ReadSurface(controller);
    EXPECT_EQ(c.options, s.options);
    EXPECT_EQ(c.value, s.priority);
    EXPECT_EQ(c.surfaceDelay, s.delay);
    EXPECT_EQ(c.concurrent, s.concurrentDelay);
    // Idle and disabled clear the whole schedule, which is why these two rows expect seven zeros
    // in both lists. Hours set under an earlier priority are gone afterwards.
    if (c.value == 0) {
      EXPECT_EQ(std::vector<int>(7, 0), s.starts);
      EXPECT_EQ(std::vector<int>(7, 0), s.durations);
    }
  }
  // The state the simulator keeps holds the last record.
  const json model = json::parse(SelkSim::Control::ModelJson());
  // The 30 is the block delay written by the disabled row, the last one run. It is read from the
  // simulator's own model and not through a command, so it confirms the stored state independently
  // of the sense path.
  EXPECT_EQ(30, model["controllers"][0]["settings"]["surfaceDelay"]);
}

// The hours and the delay are offered only below a priority (the hours
// below high, medium and low). Given without a priority, they are read
// under the priority the controller has: applied where it offers them,
// refused as not offered where it does not, never taken and dropped.
TEST(ControllerParameters, NamesBelowThePriorityGivenAloneApplyUnderTheCurrentPriority) {
  // As in the test before, the hours differ from day to day, so an hour that moves to another day
  // is noticed.
  const std::vector<int> starts = {7, 6, 5, 4, 3, 2, 1};
  const std::vector<int> durations = {1, 2, 3, 4, 5, 6, 7};
  LoadAndDiscover(Estate("CP-06", {{"surfaceSettings", RecordHex(starts, durations)}}));
  const DevicePtr controller = Find("AC:CP-06");
  ASSERT_NE(nullptr, controller.Get());
  // Sends one request that has to succeed and lets the test go on if it does not. The steps that
  // follow build on one another, so after a first failure the later ones may fail as a result.
  const auto set = [&](const Arguments& arguments) {
    const Core::OperationReturn done = PerformWith(controller, NewParametersOperation(), arguments);
    EXPECT_THAT(done, Succeeded()) << Describe(done);
  };
  set({{"ATTR_NAME_SURFACE_ANALYSIS_PRIORITY", "ATTR_VALUE_SURFACE_ANALYSIS_PRIORITY_HIGH"},
       {"ATTR_NAME_SURFACE_ANALYSIS_DELAY", "25"},
       {"ATTR_NAME_MONDAY_SCHEDULE_START", "2"}});

  // High: the hours and the delay given alone apply under it.
  set({{"ATTR_NAME_MONDAY_SCHEDULE_START", "5"}});
  // The request held Monday's start alone. It changes that hour from 2 to 5 and must leave the
  // priority, the delay and the durations as they were, so the current settings have to be read
  // and written back together.
  Surface s = ReadSurface(controller);
  EXPECT_EQ(118, s.priority);
  EXPECT_EQ(250, s.concurrentDelay);
  EXPECT_EQ((std::vector<int>{7, 5, 5, 4, 3, 2, 1}), s.starts);
  EXPECT_EQ(durations, s.durations);
  set({{"ATTR_NAME_SURFACE_ANALYSIS_DELAY", "7"}});
  s = ReadSurface(controller);
  EXPECT_EQ(118, s.priority);
  // The delay alone is scaled as it is beside a priority, 7 becoming 70, and it reaches both
  // places. The hours set earlier stay.
  EXPECT_EQ(70, s.concurrentDelay);
  EXPECT_EQ(70, s.delay);
  EXPECT_EQ((std::vector<int>{7, 5, 5, 4, 3, 2, 1}), s.starts);

  // Idle: the hours are not offered, and nothing changes; the delay is.
  set({{"ATTR_NAME_SURFACE_ANALYSIS_PRIORITY", "ATTR_VALUE_SURFACE_ANALYSIS_PRIORITY_IDLE"},
       {"ATTR_NAME_SURFACE_ANALYSIS_DELAY", "5"}});
  // The full status block is kept here, not a few members, so that the comparison after the
  // refusal covers each byte of it.
  const std::vector<uint8_t> idle = SenseSurfaceStatus(controller);
  const Core::OperationReturn hours =
      PerformWith(controller, NewParametersOperation(), {{"ATTR_NAME_MONDAY_SCHEDULE_START", "5"}});
  EXPECT_THAT(hours, HasStatus("ATTR_VALUE_STATUS_ARGUMENT_INVALID"));
  EXPECT_EQ("ATTR_NAME_MONDAY_SCHEDULE_START", ResultText(hours, "ATTR_NAME_ARGUMENT_NAME"));
  // The same hour and value were accepted under high, so the value is in range. The reason tells
  // the caller that the argument does not apply under the current priority, which the status alone
  // would not make clear.
  EXPECT_EQ("ATTR_VALUE_OPERATION_FAILURE_REASON_ARGUMENT_NOT_OFFERED",
            ResultText(hours, "ATTR_NAME_OPERATION_FAILURE_REASON"));
  EXPECT_EQ(idle, SenseSurfaceStatus(controller));
  set({{"ATTR_NAME_SURFACE_ANALYSIS_DELAY", "9"}});
  // A delay given alone under idle must not move the controller off idle: the options stay 0 while
  // both delays go from 50 to 90.
  s = ReadSurface(controller);
  EXPECT_EQ(0, s.options);
  EXPECT_EQ(90, s.concurrentDelay);
  EXPECT_EQ(90, s.delay);

  // Disabled: neither is offered.
  set({{"ATTR_NAME_SURFACE_ANALYSIS_PRIORITY", "ATTR_VALUE_SURFACE_ANALYSIS_PRIORITY_DISABLED"}});
  const std::vector<uint8_t> disabled = SenseSurfaceStatus(controller);
  // One name stands for the delay and one for the schedule. The value 3 is accepted as a delay
  // under medium in the test above, so here the refusal comes from the disabled priority and not
  // from the number.
  for (const char* name : {"ATTR_NAME_SURFACE_ANALYSIS_DELAY", "ATTR_NAME_TUESDAY_SCHEDULE_DURATION"}) {
    SCOPED_TRACE(name);
    const Core::OperationReturn done = PerformWith(controller, NewParametersOperation(), {{name, "3"}});
    EXPECT_THAT(done, HasStatus("ATTR_VALUE_STATUS_ARGUMENT_INVALID"));
    EXPECT_EQ(name, ResultText(done, "ATTR_NAME_ARGUMENT_NAME"));
  }
  EXPECT_EQ(disabled, SenseSurfaceStatus(controller));
}

TEST(ControllerParameters, DelayWithoutPriorityAndControllersWithoutARecord) {
  LoadAndDiscover(Estate("CP-04", {{"surfaceSettings", ""}}));
  const DevicePtr controller = Find("AC:CP-04");
  ASSERT_NE(nullptr, controller.Get());
  const struct {
    Arguments arguments;
    // The extended delay is stored as given, 250 as 250, while the plain one is multiplied by ten,
    // 5 becoming 50. With both in one request the extended one wins: the result is 120 and not the
    // 70 that the plain 7 would give.
    int delay;
  } cases[] = {
      {{{"ATTR_NAME_SURFACE_ANALYSIS_DELAY_EXTENDED", "250"}}, 250},
      {{{"ATTR_NAME_SURFACE_ANALYSIS_DELAY", "5"}}, 50},
      {{{"ATTR_NAME_SURFACE_ANALYSIS_DELAY", "7"}, {"ATTR_NAME_SURFACE_ANALYSIS_DELAY_EXTENDED", "120"}},
       120},
  };
  for (const auto& c : cases) {
    const Core::OperationReturn done = PerformWith(controller, NewParametersOperation(), c.arguments);
    ASSERT_THAT(done, Succeeded()) << Describe(done);
    // This delay is at a fixed place in the status block, so ReadSurface returns it even when
    // there is no record to follow.
    EXPECT_EQ(c.delay, ReadSurface(controller).delay);
  }
  // No settings record: no priority is offered, and one given is refused
  // before anything changes.
  const Core::OperationReturn done =
      PerformWith(controller, NewParametersOperation(),
                  {{"ATTR_NAME_SURFACE_ANALYSIS_PRIORITY", "ATTR_VALUE_SURFACE_ANALYSIS_PRIORITY_HIGH"},
                   {"ATTR_NAME_SURFACE_ANALYSIS_DELAY", "10"}});
  EXPECT_THAT(done, HasStatus("ATTR_VALUE_STATUS_ARGUMENT_INVALID"));
  // The priority is named as the fault, not the delay, since the delay by itself is accepted on
  // this controller.
  EXPECT_EQ("ATTR_NAME_SURFACE_ANALYSIS_PRIORITY", ResultText(done, "ATTR_NAME_ARGUMENT_NAME"));
  // The 120 of the last case is still there. Had the delay been taken while the priority was
  // refused, it would read 100.
  EXPECT_EQ(120, ReadSurface(controller).delay);
}

TEST(ControllerParameters, FailedCommandsAreReportedAndStopTheChain) {
  LoadAndDiscover(Estate("CP-05"));
  const DevicePtr controller = Find("AC:CP-05");
  ASSERT_NE(nullptr, controller.Get());
  const ControllerParameters::Block before = SenseParameters(controller);
  const std::pair<int, int> split = CacheSplit(controller);

  // The cache configuration read fails: nothing is written.
  typedef ArmedAfterDescription<Operations::WriteManageControllerParameters> Armed;
  // The fault covers a single command, so whichever command comes next uses it up. Arming it from
  // the callback handed to Armed, instead of ahead of PerformWith, keeps an earlier command of
  // that call from taking it.
  Core::OperationReturn done = PerformWith(
      controller,
      Common::shared_ptr<Core::DeviceOperation>(new Armed([&] { FailNextCommands(controller, 1); })),
      {{"ATTR_NAME_REBUILD_PRIORITY", "ATTR_VALUE_REBUILD_PRIORITY_HIGH"}});
  EXPECT_THAT(done, Failed());
  EXPECT_EQ("5", ResultText(done, "ATTR_NAME_SCSI_SENSE_KEY"));
  EXPECT_EQ(HexOf(before), HexOf(SenseParameters(controller)));

  // CacheSplit also expects its own command to succeed, so this shows both that the split is
  // unchanged and that the one-command fault is spent.
  EXPECT_EQ(split, CacheSplit(controller));

  // A library failure carries its low-level status.
  SelkSim::Control::Fault fault;
  // Makes the failure come from the library call itself. The result is then checked for a
  // low-level status, where the earlier failure was checked for a sense key.
  fault.libraryStatus = 0x80000001;
  done = PerformWith(controller, Common::shared_ptr<Core::DeviceOperation>(new Armed([&] {
                       // An ASSERT inside a lambda leaves the lambda and not the test, so if
                       // arming fails the test still runs on to the checks below.
                       ASSERT_TRUE(SelkSim::Control::FailNextCommands(HandleOf(controller), 1, fault));
                     })),
                     {{"ATTR_NAME_SURFACE_ANALYSIS_DELAY", "4"}});
  EXPECT_THAT(done, Failed());
  EXPECT_FALSE(ResultText(done, "ATTR_NAME_LOW_LEVEL_STATUS").empty());
  // A delay of 4 would have been stored as 40. The 30 shows that the request stopped before
  // writing it.
  EXPECT_EQ(30, ReadSurface(controller).delay);
}

// A write the controller refuses after earlier writes of the same request
// puts those back: the request changes everything or nothing, and the
// failure is reported.
TEST(ControllerParameters, ARefusedLaterWritePutsBackTheEarlierOnes) {
  const struct {
    const char* serial;
    // The opcode to refuse. The two cases pick different write commands, so the same request
    // breaks at two different points and the operation has to undo a different set of earlier
    // writes each time.
    int16_t refused;
  } cases[] = {{"CP-07", 0x63}, {"CP-08", 0x60}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.serial);
    // Each case loads its own estate with its own serial, so the second one does not start from
    // whatever the first left behind.
    LoadAndDiscover(Estate(c.serial));
    const DevicePtr controller = Find(std::string("AC:") + c.serial);
    ASSERT_NE(nullptr, controller.Get());
    const ControllerParameters::Block before = SenseParameters(controller);
    const std::pair<int, int> split = CacheSplit(controller);
    const Surface surface = ReadSurface(controller);
    SelkSim::Control::Fault fault;
    fault.sense = SelkSim::Control::SenseData(4, 0x44);
    // Limits the fault to one opcode. The reads and the earlier writes of the request then go
    // through, and since the fault counts one command, the writes that put the old values back are
    // not refused by it.
    fault.bmicOpcode = c.refused;
    ASSERT_TRUE(SelkSim::Control::FailNextCommands(HandleOf(controller), 1, fault));
    const Core::OperationReturn done =
        PerformWith(controller, NewParametersOperation(),
                    {{"ATTR_NAME_CACHE_RATIO_READ_PERCENT", "25"},
                     {"ATTR_NAME_REBUILD_PRIORITY", "ATTR_VALUE_REBUILD_PRIORITY_LOW"},
                     {"ATTR_NAME_POST_PROMPT_TIMEOUT", "100"},
                     {"ATTR_NAME_SURFACE_ANALYSIS_PRIORITY", "ATTR_VALUE_SURFACE_ANALYSIS_PRIORITY_HIGH"},
                     {"ATTR_NAME_SURFACE_ANALYSIS_DELAY", "20"}});
    EXPECT_THAT(done, Failed());
    // The sense key 4 set in the fault has to reach the caller. Commands that succeed while the
    // old values are put back must not hide the failure.
    EXPECT_EQ("4", ResultText(done, "ATTR_NAME_SCSI_SENSE_KEY"));
    // The request touched the cache split, the parameter block and the surface settings, so all
    // three are compared with the state read before it. Applied values would show, for instance,
    // as a timeout of 100 or a delay of 200.
    EXPECT_EQ(split, CacheSplit(controller));
    EXPECT_EQ(HexOf(before), HexOf(SenseParameters(controller)));
    EXPECT_EQ(surface.priority, ReadSurface(controller).priority);
    EXPECT_EQ(surface.delay, ReadSurface(controller).delay);
  }
}

TEST(ControllerParameters, CapabilitiesOfferTheSplitPrioritiesAndSchedule) {
  // A controller without a surface settings record, so that the attributes
  // set below decide alone which surface arguments are offered.
  LoadAndDiscover(Estate("CP-06", {{"surfaceSettings", ""}}));
  const DevicePtr controller = Find("AC:CP-06");
  ASSERT_NE(nullptr, controller.Get());
  // These helpers change the attributes of the discovered device object and send nothing to the
  // simulator. The argument description can thus be tested for combinations of settings that the
  // estate itself does not have.
  const auto set = [&](const char* name, const char* value) {
    controller->SetAttribute(Core::Attribute(name, value));
  };
  const auto setPrivate = [&](const char* name, const char* value) {
    controller->SetPrivateAttribute(Core::PrivateAttribute(name, Common::Any(Common::string(value))));
  };
  setPrivate("ATTR_NAME_HAS_SPLITCACHE", "ATTR_VALUE_HAS_SPLITCACHE_FALSE");
  set("ATTR_NAME_CACHE_BOARD_PRESENT", "ATTR_VALUE_CACHE_BOARD_PRESENT_TRUE");
  set("ATTR_NAME_BATTERY_PACK_COUNT", "1");
  set("ATTR_NAME_CACHE_SIZE_TOTAL", "4");
  set("ATTR_NAME_CACHE_SIZE_TOTAL_NON_BBBWC", "1");
  set("ATTR_NAME_CACHE_RATIO", "ATTR_VALUE_CACHE_RATIO_25_75");
  setPrivate("ATTR_NAME_DEFAULT_CACHE_RATIO", "ATTR_VALUE_CACHE_RATIO_50_50");
  set("ATTR_NAME_TRANSFORMATION_CACHE_SIZE", "0");
  set("ATTR_NAME_CACHE_SIZE_TOTAL_BBBWC", "0");
  set("ATTR_NAME_EXPAND_PRIORITY", "ATTR_VALUE_EXPAND_PRIORITY_LOW");
  set("ATTR_NAME_POST_PROMPT_TIMEOUT", "15");
  set("ATTR_NAME_SURFACE_ANALYSIS_PRIORITY", "ATTR_VALUE_SURFACE_ANALYSIS_PRIORITY_HIGH");
  set("ATTR_NAME_SURFACE_ANALYSIS_DELAY", "3");
  set("ATTR_NAME_MONDAY_SCHEDULE_START", "6");
  set("ATTR_NAME_MONDAY_SCHEDULE_DURATION", "24");
  set("ATTR_NAME_TUESDAY_SCHEDULE_START", "0");
  // The same operation is asked again after the attributes change further down, so the description
  // must be worked out from the device on each call and not kept from the first one.
  const Common::shared_ptr<Core::DeviceOperation> operation = NewParametersOperation();
  Common::shared_ptr<Core::Capability> root = operation->GetCapabilities(controller);

  // The two values offered are the read shares of the current ratio, 25_75, and of the default
  // ratio, 50_50. Other percentages are described by the minimum, maximum and increment on the
  // class instead of by instances of their own.
  EXPECT_EQ((std::vector<std::string>{"25", "50"}),
            DiscoveryTest::Offered(root, "ATTR_NAME_CACHE_RATIO_READ_PERCENT"));
  EXPECT_EQ(std::vector<std::string>{"25"},
            DiscoveryTest::Current(root, "ATTR_NAME_CACHE_RATIO_READ_PERCENT"));
  EXPECT_EQ("25", ClassAttribute(root, "ATTR_NAME_CACHE_RATIO_READ_PERCENT", "ATTR_NAME_MINIMUM_VALUE"));
  EXPECT_EQ("75", ClassAttribute(root, "ATTR_NAME_CACHE_RATIO_READ_PERCENT", "ATTR_NAME_MAXIMUM_VALUE"));
  EXPECT_EQ("5",
            ClassAttribute(root, "ATTR_NAME_CACHE_RATIO_READ_PERCENT", "ATTR_NAME_CACHE_RATIO_INCREMENT"));
  // The expand priority attribute is set to low above, yet the argument is not offered: having a
  // current value is not enough. After the changes further down the same attribute does appear as
  // the current value.
  EXPECT_TRUE(DiscoveryTest::Offered(root, "ATTR_NAME_EXPAND_PRIORITY").empty());
  EXPECT_EQ(std::vector<std::string>{"ATTR_VALUE_REBUILD_PRIORITY_MEDIUM"},
            DiscoveryTest::Defaults(root, "ATTR_NAME_REBUILD_PRIORITY"));
  // A class keeps one instance per value: the same current and default
  // value is one instance marked both.
  EXPECT_EQ(std::vector<std::string>{"15"}, DiscoveryTest::Current(root, "ATTR_NAME_POST_PROMPT_TIMEOUT"));
  EXPECT_EQ(std::vector<std::string>{"15"}, DiscoveryTest::Defaults(root, "ATTR_NAME_POST_PROMPT_TIMEOUT"));

  // The hours and the delay belong to a priority, so they are looked up below the instance for
  // high and not at the root.
  const Common::shared_ptr<Core::Capability> high =
      InstanceUnder(root, "ATTR_NAME_SURFACE_ANALYSIS_PRIORITY", "ATTR_VALUE_SURFACE_ANALYSIS_PRIORITY_HIGH");
  ASSERT_NE(nullptr, high.Get());
  // Monday's start of 6 is current but not the default. The default start is 0, both for Tuesday,
  // which is set to 0, and for Wednesday, which has no attribute. A duration of 24 is marked as
  // default on Monday, while Wednesday, with nothing set, has no default duration.
  EXPECT_EQ(std::vector<std::string>{"6"}, DiscoveryTest::Current(high, "ATTR_NAME_MONDAY_SCHEDULE_START"));
  EXPECT_TRUE(DiscoveryTest::Defaults(high, "ATTR_NAME_MONDAY_SCHEDULE_START").empty());
  EXPECT_EQ(std::vector<std::string>{"24"},
            DiscoveryTest::Defaults(high, "ATTR_NAME_MONDAY_SCHEDULE_DURATION"));
  EXPECT_EQ(std::vector<std::string>{"0"}, DiscoveryTest::Defaults(high, "ATTR_NAME_TUESDAY_SCHEDULE_START"));
  EXPECT_EQ(std::vector<std::string>{"0"},
            DiscoveryTest::Defaults(high, "ATTR_NAME_WEDNESDAY_SCHEDULE_START"));
  EXPECT_TRUE(DiscoveryTest::Defaults(high, "ATTR_NAME_WEDNESDAY_SCHEDULE_DURATION").empty());
  EXPECT_EQ(std::vector<std::string>{"3"}, DiscoveryTest::Offered(high, "ATTR_NAME_SURFACE_ANALYSIS_DELAY"));
  const Common::shared_ptr<Core::Capability> disabled = InstanceUnder(
      root, "ATTR_NAME_SURFACE_ANALYSIS_PRIORITY", "ATTR_VALUE_SURFACE_ANALYSIS_PRIORITY_DISABLED");
  ASSERT_NE(nullptr, disabled.Get());
  EXPECT_TRUE(DiscoveryTest::Offered(disabled, "ATTR_NAME_SURFACE_ANALYSIS_DELAY").empty());

  // Remote with the alternate algorithm: increment 50; expand rule met.
  set("ATTR_NAME_LOCATION", "ATTR_VALUE_LOCATION_REMOTE");
  setPrivate("ATTR_NAME_ALTERNATE_KELPIE_CACHE_ALGORITHM",
             "ATTR_VALUE_ALTERNATE_KELPIE_CACHE_ALGORITHM_TRUE");
  set("ATTR_NAME_CACHE_SIZE_TOTAL_BBBWC", "3");
  // Without a priority attribute the delay is no longer tied to a priority, so the checks that
  // follow find the plain and the extended delay at the root.
  controller->RemoveAttribute("ATTR_NAME_SURFACE_ANALYSIS_PRIORITY");
  set("ATTR_NAME_SURFACE_ANALYSIS_DELAY", "10");
  root = operation->GetCapabilities(controller);
  EXPECT_EQ("50",
            ClassAttribute(root, "ATTR_NAME_CACHE_RATIO_READ_PERCENT", "ATTR_NAME_CACHE_RATIO_INCREMENT"));
  EXPECT_EQ(std::vector<std::string>{"ATTR_VALUE_EXPAND_PRIORITY_LOW"},
            DiscoveryTest::Current(root, "ATTR_NAME_EXPAND_PRIORITY"));
  // The 10 is the value just set, and 3 is offered beside it. The extended default of 30 is the
  // same delay as the plain 3, which is stored times ten.
  EXPECT_EQ((std::vector<std::string>{"10", "3"}),
            DiscoveryTest::Offered(root, "ATTR_NAME_SURFACE_ANALYSIS_DELAY"));
  EXPECT_EQ(std::vector<std::string>{"30"},
            DiscoveryTest::Defaults(root, "ATTR_NAME_SURFACE_ANALYSIS_DELAY_EXTENDED"));
  // The operation still describes its arguments here while being reported as not applicable. A
  // caller must ask for the reason separately and not take a filled description as proof that the
  // operation is available.
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE", UnavailableReason(controller, operation));

  // No battery and no battery-less write cache: no split offered.
  set("ATTR_NAME_BATTERY_PACK_COUNT", "0");
  // The battery count is the one attribute changed since the last description, so it decides here
  // that the split disappears. The current and default ratio attributes are still on the device.
  EXPECT_TRUE(
      DiscoveryTest::Offered(operation->GetCapabilities(controller), "ATTR_NAME_CACHE_RATIO_READ_PERCENT")
          .empty());
}

TEST(ControllerParameters, RatioTextsAndTheBatteryBackedShare) {
  // Both start at -1, a value no ratio text here gives, so the checks show that each one was
  // really written.
  double read = -1, write = -1;
  EXPECT_TRUE(ParseCacheRatio("ATTR_VALUE_CACHE_RATIO_25_75", read, write));
  EXPECT_EQ(25, read);
  EXPECT_EQ(75, write);
  // A text with a single number sets both shares to it. The two therefore need not add up to 100,
  // and callers cannot work out one from the other.
  EXPECT_TRUE(ParseCacheRatio("ATTR_VALUE_CACHE_RATIO_40", read, write));
  EXPECT_EQ(40, read);
  EXPECT_EQ(40, write);
  // The numbers count only behind the full attribute prefix, so a bare 25_75 is rejected.
  EXPECT_FALSE(ParseCacheRatio("25_75", read, write));
  EXPECT_FALSE(ParseCacheRatio("", read, write));
  // A failed parse does not keep the earlier result: read held 40 and is now 0. A caller that
  // needs the old value must save it before the call.
  EXPECT_EQ(0, read);
}

}  // namespace
