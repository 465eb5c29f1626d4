#pragma once

// The diagnostic data of a logical drive: below the root
// ("ATTR_VALUE_TYPE_LOGICAL_DRIVE", associated by unique id) the identify,
// configuration and status structures, the mirror-pair information of a
// mirrored or parity logical drive on a controller that offers it, the
// volume-profile data on the two controller families that keep it, and the
// logical drive's VPD pages 0x80 and 0x83. A failed command leaves its
// command-status node in its structure's place and the next read is made;
// the result is always a success.
//
// Runs on the performing thread without a lock; sends the commands one after
// the other through the logical drive's transports.

#include <cstdint>

#include "commands/DeviceInterfaces.h"
#include "common/SharedPtr.h"
#include "common/String.h"
#include "core/AttributeComposite.h"
#include "core/OperationReturn.h"
#include "diagnostics/LogicalDriveVisitValues.h"

namespace Operations {
class ReadDeviceDiagnosticInfo;
}
namespace Schema {
class LogicalDrive;
}

// The visit; operation is the read performing it.
Core::OperationReturn CollectLogicalDriveDiagnostics(Operations::ReadDeviceDiagnosticInfo& operation,
                                                     Schema::LogicalDrive& drive);

// The values the reads share, looked up from the logical drive: its number,
// the array controller at or below its controlling device and the
// drive-number offset that controller gives.
LogicalDriveVisitValues LookUpLogicalDriveVisitValues(Schema::LogicalDrive& drive);

// IDENTIFY LOGICAL DRIVE as "IDENTIFY_LOGICAL_DRIVE" with its boot-support
// bit, or its command-status node.
void DumpIdentifyLogicalDrive(BMICDevice& device, const Common::shared_ptr<Core::AttributeComposite>& root,
                              const LogicalDriveVisitValues& values);

// Whether the mirror-pair read is made: the array controller offers it and
// raid is the value key of a mirrored or parity level.
bool WantsMirrorDrivePairInfo(const LogicalDriveVisitValues& values, const Common::string& raid);

// MIRROR DRIVE PAIR INFO as "MIRROR_DRIVE_PAIR_INFO": for each of the logical
// drive's assigned positions its partner's device number (raid is RAID 1 or
// 10) or its parity group; the extended table when the reply announces more
// than 512 drives per logical drive. Or its command-status node.
void DumpMirrorDrivePairInfo(BMICDevice& device, const Common::shared_ptr<Core::AttributeComposite>& root,
                             const LogicalDriveVisitValues& values, const Common::string& raid);

// Whether the volume-profile read is made: the array controller's name is
// one of the two families that keep volume profiles.
bool WantsVolumeProfileData(const LogicalDriveVisitValues& values);

// READ VOLUME PROFILE DATA as "VOLUME_PROFILE_DATA_TOTAL", dumped only; or
// its command-status node.
void DumpVolumeProfileData(BMICDevice& device, const Common::shared_ptr<Core::AttributeComposite>& root,
                           const LogicalDriveVisitValues& values);
