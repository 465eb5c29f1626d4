#pragma once

// A logical drive's configuration in its diagnostic data: the
// "LOGICAL_DRIVE_CONFIG" structure node with the meanings of its
// distribution mode, surface-analysis and protection bits, RAID level,
// configuration state, boot support and drive-type mixing, its drive and
// spare maps in their three layouts, and the visit's assigned drives.
//
// Builds the tree on the visiting thread without a lock; reports nothing and
// never stops the visit.

#include <cstddef>
#include <cstdint>

#include "commands/ControllerStructures.h"
#include "commands/DeviceInterfaces.h"
#include "common/CopyPtr.h"
#include "common/SharedPtr.h"
#include "core/AttributeComposite.h"
#include "diagnostics/LogicalDriveVisitValues.h"

// Sends SENSE LOGICAL DRIVE CONFIGURATION for values.driveNumber through
// device. On success appends the interpreted structure node to root and ORs
// the configuration's data and spare drives into values.assignedMask and
// values.assignedMap; on failure appends the command-status node
// "LOGICAL_DRIVE_CONFIG" and leaves both as they are.
void DumpLogicalDriveConfig(BMICDevice& device, const Common::shared_ptr<Core::AttributeComposite>& root,
                            LogicalDriveVisitValues& values);

// The interpretation of a configuration reply (the whole block, at least the
// structure's size) already dumped into node. The extended maps are read only
// when the device reports more than 128 physical drives, and only where they
// lie inside the block.
void InterpretLogicalDriveConfig(const Common::shared_ptr<Core::AttributeComposite>& node,
                                 const Common::copy_ptr<_LOGICAL_DRIVE_CONFIG>& block, BMICDevice& device,
                                 LogicalDriveVisitValues& values);
