#pragma once

// The diagnostic data of an array controller: its identify data with the
// meanings of its maps and flags, then, in a fixed order and by where the
// controller sits (local or not), its firmware family, its name, its erase
// support and its board, the cache, parameter, maintenance, MNP, subsystem,
// surface, expansion-ability, redundancy, host-mode, access-list,
// logged-in-device, erase-state, VPD and local NVRAM structures. Each read
// adds its structure node or the command-status node of its failed command
// and the visit goes on; the result is always a success. Runs on the
// performing thread without a lock of its own.

#include "core/OperationReturn.h"

namespace Operations {
class ReadDeviceDiagnosticInfo;
}
namespace Schema {
class ArrayController;
}

Core::OperationReturn VisitArrayControllerDiagnostics(Operations::ReadDeviceDiagnosticInfo& operation,
                                                      Schema::ArrayController& controller);
