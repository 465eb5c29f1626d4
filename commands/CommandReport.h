#pragma once

// Writes the outcome of one command into an operation's result, the same way
// for every operation.

#include "commands/BmicCommand.h"

namespace Core {
class OperationReturn;
}

// When the result is no longer a success, sends nothing and returns true.
// Otherwise performs the command; on success returns true and leaves the
// result alone. On failure publishes "ATTR_NAME_LOW_LEVEL_STATUS" (signed
// decimal) when the command was not delivered, else the command status, SCSI
// status, sense key, ASC and ASCQ (unsigned decimal), then "ATTR_NAME_STATUS"
// = the command's status name ("ATTR_VALUE_STATUS_FAILURE" when no table
// names it); true only when that name is "ATTR_VALUE_STATUS_SUCCESS".
bool PerformBmicCommandAndReport(BmicCommand& command, BMICDevice& device, Core::OperationReturn& result);
bool PerformScsiCommandAndReport(ScsiCommand& command, SCSIDevice& device, Core::OperationReturn& result);

// The failure part of the above for a command already performed.
bool ReportCommandOutcome(const SCSIStatus& command, Core::OperationReturn& result);
