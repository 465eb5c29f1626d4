/*
 * Performs a command and, if it fails, writes its status into the operation's result as text
 * attributes. The two Perform functions differ only in the kind of command and share
 * ReportCommandOutcome, which can also be called alone after a Perform.
 */
#include "commands/CommandReport.h"

#include <cstring>

#include "common/Convert.h"
#include "core/OperationReturn.h"

namespace {

void Put(Core::OperationReturn& result, const char* name, const Common::string& value) {
  result.SetAttribute(Core::Attribute(name, value));
}

}  // namespace

bool ReportCommandOutcome(const SCSIStatus& command, Core::OperationReturn& result) {
  typedef Core::OperationReturn R;
  // A non-zero low-level status excludes the SCSI fields, so a result gets one group or the other.
  if (command.GetLowLevelStatus() != 0) {
    Put(result, R::ATTR_NAME_LOW_LEVEL_STATUS, Common::ToString(int32_t(command.GetLowLevelStatus())));
  } else {
    Put(result, R::ATTR_NAME_SCSI_COMMAND_STATUS, Common::ToString(uint16_t(command.GetCommandStatus())));
    Put(result, R::ATTR_NAME_SCSI_STATUS, Common::ToString(uint8_t(command.GetScsiStatus())));
    Put(result, R::ATTR_NAME_SCSI_SENSE_KEY, Common::ToString(uint8_t(command.GetSenseKey())));
    Put(result, R::ATTR_NAME_SCSI_ASC, Common::ToString(uint8_t(command.GetASC())));
    Put(result, R::ATTR_NAME_SCSI_ASCQ, Common::ToString(uint8_t(command.GetASCQ())));
  }
  const char* name = command.HasStatusName() ? command.GetStatusName() : R::ATTR_VALUE_STATUS_FAILURE;
  Put(result, R::ATTR_NAME_STATUS, Common::string(name));
  // The name decides, not Perform's result, so a failed command whose status is named a success
  // still returns true.
  return std::strcmp(name, R::ATTR_VALUE_STATUS_SUCCESS) == 0;
}

bool PerformBmicCommandAndReport(BmicCommand& command, BMICDevice& device, Core::OperationReturn& result) {
  // True here does not mean success: callers that chain commands must check the result itself for
  // an earlier failure.
  if (!result.IsSuccess()) return true;
  if (command.Perform(device)) return true;
  return ReportCommandOutcome(command, result);
}

bool PerformScsiCommandAndReport(ScsiCommand& command, SCSIDevice& device, Core::OperationReturn& result) {
  if (!result.IsSuccess()) return true;
  if (command.Perform(device)) return true;
  return ReportCommandOutcome(command, result);
}
