/*
 * Reads a logical drive's configuration and fresh status, then publishes only status and progress;
 * the other attributes of the last full read stay as they are.
 */
#include "operations/read/ExpandRebuildRead.h"

#include "operations/read/LogicalDriveRead.h"
#include "schema/LogicalDrive.h"

namespace Operations {

Core::OperationReturn ReadExpandRebuildInfo::Visit(Schema::LogicalDrive& drive) {
  Core::OperationReturn result;
  LogicalDriveReport report;
  if (ReadLogicalDriveReport(drive.GetSelf(), drive, drive.GetDriveNumber(), true, report, result)) {
    PublishLogicalDriveProgress(drive, report);
  }
  return result;
}

}  // namespace Operations
