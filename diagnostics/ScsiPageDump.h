#pragma once

// SCSI pages a device reports about itself, recorded as raw bytes: the mode
// pages of a physical drive ("MODE_SENSE_10": the parameter header and one
// entry per page, in page-code order), its unit serial number
// ("VPD_PAGE_80") and its identification descriptors ("VPD_PAGE_83"). No
// meanings are attached.

#include "commands/DeviceInterfaces.h"
#include "common/SharedPtr.h"
#include "core/AttributeComposite.h"

namespace Operations {
class ReadDeviceDiagnosticInfo;
}

void DumpModeSense10(Operations::ReadDeviceDiagnosticInfo& operation, SCSIDevice* device,
                     Common::shared_ptr<Core::AttributeComposite> parent);

// The serial number as the page length says, cut at the 255-byte reply.
void DumpVPDPage80(Operations::ReadDeviceDiagnosticInfo& operation, SCSIDevice* device,
                   Common::shared_ptr<Core::AttributeComposite> parent);

void DumpVPDPage83(Operations::ReadDeviceDiagnosticInfo& operation, SCSIDevice* device,
                   Common::shared_ptr<Core::AttributeComposite> parent);
