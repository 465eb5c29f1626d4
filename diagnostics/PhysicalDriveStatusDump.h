#pragma once

// The interpreting dumper of "PHYSICAL_DRIVE_STATUS" (identify physical
// drive): stamp, last failure reason, device flags, rotational speed,
// interface, the per-PHY attachments and link rates, the storage-array
// family's drive support and the redundant-path failure. A PHY count above
// the 256 entries of the per-PHY arrays is cut there, and each array's node
// says how many entries it shows ("ATTR_NAME_CUT_AT_BLOCK_END").

#include <cstdint>

#include "commands/DeviceInterfaces.h"
#include "common/SharedPtr.h"
#include "core/AttributeComposite.h"

namespace Operations {
class ReadDeviceDiagnosticInfo;
}

// number: the controller's device number of the drive (the command's index).
void DumpPhysicalDriveStatus(Operations::ReadDeviceDiagnosticInfo& operation, BMICDevice* device,
                             Common::shared_ptr<Core::AttributeComposite> parent,
                             const std::uint16_t& number);
