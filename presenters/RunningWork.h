#pragma once

// Whether work runs on a device, and what the pages show of its progress:
// decided here, once, by one rule, for the engine's own reads of running
// work (web/TreeChanges.h) and for the pages, which read the verdict from
// the device's property map (kGuiProgress, written by every presenter)
// instead of judging the device themselves.
//
// Work runs on a device (the device itself, not its children) when
// - its status is one of a transformation, rebuild, erase or parity
//   initialisation, under way or waiting its turn (kRunningStatuses), or
// - it is an array that transforms, or
// - one of its percentages of such work (kProgressAttributes) reads a
//   number from 0 to below 100.
// The progress it shows is each such percentage; work under way by its
// status (kUnderWayStatuses) with no percentage shows as under way without
// one. Work that waits its turn shows none.
//
// Reads the device's attributes only; no lock of its own (callers hold the
// engine lock, as for every walk of the tree).

#include <string_view>

#include "common/String.h"
#include "core/Device.h"

namespace ZAVOWEBCORE {

inline constexpr std::string_view kRunningStatuses[] = {
    "ATTR_VALUE_STATUS_EXPANDING",
    "ATTR_VALUE_STATUS_QUEUED_FOR_EXPANSION",
    "ATTR_VALUE_STATUS_RECOVERING",
    "ATTR_VALUE_STATUS_READY_FOR_RECOVERY",
    "ATTR_VALUE_STATUS_REBUILDING",
    "ATTR_VALUE_STATUS_ERASE_IN_PROGRESS",
    "ATTR_VALUE_STATUS_QUEUED_FOR_ERASE",
    "ATTR_VALUE_STATUS_RPI_QUEUED",
    "ATTR_VALUE_STATUS_HAS_INITIALIZING_LOGICAL_DRIVE",
};

// Of those, work under way (not waiting its turn).
inline constexpr std::string_view kUnderWayStatuses[] = {
    "ATTR_VALUE_STATUS_EXPANDING",
    "ATTR_VALUE_STATUS_RECOVERING",
    "ATTR_VALUE_STATUS_REBUILDING",
    "ATTR_VALUE_STATUS_ERASE_IN_PROGRESS",
};

inline constexpr const char* kProgressAttributes[] = {
    "ATTR_NAME_REBUILD_PERCENT_COMPLETE",
    "ATTR_NAME_EXPAND_PERCENT_COMPLETE",
    "ATTR_NAME_ERASE_PERCENT_COMPLETE",
    "ATTR_NAME_PARITY_INITIALIZATION_PERCENTAGE_EXTENDED",
    "ATTR_NAME_PARITY_INITIALIZATION_PERCENTAGE",
};

// The property-map key of the verdict. Present exactly while work runs on
// the device; its value lists the progress the pages show, entries joined
// by "&": a percentage as the attribute's name, ":" and its text (as the
// attribute reads, "42" or "42.5"), and work under way without one as "*".
// Empty when the work that runs waits its turn.
inline constexpr char kGuiProgress[] = "GUI_NAME_PROGRESS";

// Work runs on the device, by the rule above.
bool WorkRuns(const Core::Device& device);

// Whether work runs and, when it does, the property's text in `shown`
// (left as it was otherwise).
bool WorkRunsShowing(const Core::Device& device, Common::string& shown);

}  // namespace ZAVOWEBCORE
