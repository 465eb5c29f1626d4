/*
 * Builds the diagnostic subtree of a tape drive: the result frame supplies the root, and each dump
 * then appends to it. The frame must therefore come first. The returned result is the frame's own
 * and is not changed by how the later reads turn out.
 */
#include "diagnostics/TapeDriveVisit.h"

#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "core/DeviceLookup.h"
#include "diagnostics/DumperFrame.h"
#include "diagnostics/PhysicalDriveStatusDump.h"
#include "diagnostics/PhysicalDriveVisit.h"
#include "diagnostics/ReadDeviceDiagnosticInfo.h"
#include "diagnostics/ScsiPageDump.h"
#include "schema/TapeDrive.h"

Core::OperationReturn VisitTapeDrive(Operations::ReadDeviceDiagnosticInfo& operation,
                                     Schema::TapeDrive& drive) {
  Common::shared_ptr<Core::AttributeComposite> root;
  Core::OperationReturn result = Operations::DiagnosticResultFrame(drive, "ATTR_VALUE_TYPE_TAPE_DRIVE", root);
  const Common::shared_ptr<Core::Device> controlling = FindControllingDevice(drive.GetParent());
  BMICDevice* bmic = &drive;
  // Computed once from the controlling device, so that both controller commands below address the
  // same drive.
  const std::uint16_t index = DiagnosticDriveIndex(controlling, drive.GetDeviceNumber());

  DumpPhysicalDriveStatus(operation, bmic, root, index);
  SensePhysicalDriveCommand<PassThroughSpecialInquiryTrait, 0> inquiry(index, 0);
  PerformAndDump(inquiry, bmic, "PASS_THROUGH_SPECIAL_INQUIRY", root);
  // The controlling device decides whether the two pages are read through the drive's SCSI
  // interface.
  if (ReadsDriveScsiPages(controlling)) {
    SCSIDevice* scsi = &drive;
    DumpVPDPage80(operation, scsi, root);
    DumpVPDPage83(operation, scsi, root);
  }
  return result;
}
