// Whether work runs on a device, as the engine decides it once for its own
// reads of running work and for the pages: a table of devices by their
// status, transformation flag and percentages, with the verdict and the
// progress entry every presenter writes for them.

#include <gtest/gtest.h>

#include <string>

#include "presenters/DevicePresenter.h"
#include "presenters/RunningWork.h"
#include "tests/presenters/support/PresenterBench.h"

using namespace PresenterTest;

namespace {

struct Case {
  const char* what;
  Attributes attributes;
  bool runs;
  const char* shown;  // the progress entry's text (when it runs)
};

TEST(RunningWork, OneRuleDecidesWhetherWorkRunsAndWhatItsProgressShows) {
  const Case cases[] = {
      {"idle", {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK"}}, false, ""},
      {"a rebuild under way with its percentage",
       {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_RECOVERING"}, {"ATTR_NAME_REBUILD_PERCENT_COMPLETE", "42"}},
       true,
       "ATTR_NAME_REBUILD_PERCENT_COMPLETE:42"},
      {"a rebuild under way without one", {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_REBUILDING"}}, true, "*"},
      {"an expansion waiting its turn", {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_QUEUED_FOR_EXPANSION"}}, true, ""},
      {"an erase waiting its turn", {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_QUEUED_FOR_ERASE"}}, true, ""},
      {"a controller initialising a logical drive",
       {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_HAS_INITIALIZING_LOGICAL_DRIVE"}},
       true,
       ""},
      {"an array that transforms",
       {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK"},
        {"ATTR_NAME_IS_ARRAY_TRANSFORMING", "ATTR_VALUE_IS_ARRAY_TRANSFORMING_TRUE"}},
       true,
       ""},
      {"an array that does not",
       {{"ATTR_NAME_IS_ARRAY_TRANSFORMING", "ATTR_VALUE_IS_ARRAY_TRANSFORMING_FALSE"}},
       false,
       ""},
      // A percentage below 100 is work that runs, whatever the status says.
      {"parity initialisation by its percentage",
       {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_RPI_IN_PROGRESS"},
        {"ATTR_NAME_PARITY_INITIALIZATION_PERCENTAGE", "7.5"}},
       true,
       "ATTR_NAME_PARITY_INITIALIZATION_PERCENTAGE:7.5"},
      {"two percentages, in the rule's order",
       {{"ATTR_NAME_ERASE_PERCENT_COMPLETE", "0"}, {"ATTR_NAME_EXPAND_PERCENT_COMPLETE", "99.9"}},
       true,
       "ATTR_NAME_EXPAND_PERCENT_COMPLETE:99.9&ATTR_NAME_ERASE_PERCENT_COMPLETE:0"},
      {"a percentage at its end", {{"ATTR_NAME_EXPAND_PERCENT_COMPLETE", "100"}}, false, ""},
      {"a percentage that is no number", {{"ATTR_NAME_ERASE_PERCENT_COMPLETE", "n/a"}}, false, ""},
      {"a negative percentage", {{"ATTR_NAME_REBUILD_PERCENT_COMPLETE", "-1"}}, false, ""},
      // Under way by its status, its percentage at its end: none known.
      {"an expansion whose percentage reads 100",
       {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_EXPANDING"}, {"ATTR_NAME_EXPAND_PERCENT_COMPLETE", "100"}},
       true,
       "*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const DevicePtr device = Add(DevicePtr(), Key("work"), "ATTR_VALUE_TYPE_LOGICAL_DRIVE", c.attributes);
    EXPECT_EQ(ZAVOWEBCORE::WorkRuns(*device), c.runs);
    Common::string shown("unchanged");
    EXPECT_EQ(ZAVOWEBCORE::WorkRunsShowing(*device, shown), c.runs);
    EXPECT_EQ(std::string(shown.CStr()), c.runs ? c.shown : "unchanged");
    // Every presenter writes the verdict: the entry is there exactly while
    // work runs, with the progress it shows.
    ZAVOWEBCORE::CDevicePresenter presenter(device, English());
    const std::string keys = Keys(presenter);
    EXPECT_EQ(keys.find(ZAVOWEBCORE::kGuiProgress) != std::string::npos, c.runs) << keys;
    if (c.runs) EXPECT_EQ(Property(presenter, ZAVOWEBCORE::kGuiProgress), c.shown);
  }
}

}  // namespace
