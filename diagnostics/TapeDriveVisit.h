#pragma once

// The diagnostic visit of a tape drive of an array controller or storage
// system: its identify-physical-drive structure, the controller's special
// inquiry of it (three inquiry pages in one reply) and, where the drive's
// SCSI pages are read at all (ReadsDriveScsiPages), its VPD pages 0x80 and
// 0x83. Addressed like a physical drive (DiagnosticDriveIndex). A failed
// command leaves its status node; the result is always a success.

#include "core/OperationReturn.h"

namespace Operations {
class ReadDeviceDiagnosticInfo;
}
namespace Schema {
class TapeDrive;
}

Core::OperationReturn VisitTapeDrive(Operations::ReadDeviceDiagnosticInfo& operation,
                                     Schema::TapeDrive& drive);
