#pragma once

// A logical drive's status in its diagnostic data: the
// "LOGICAL_DRIVE_STATUS" structure node with its unit status, the drive maps
// of failed, replacement, active-spare, replaced-and-marked-OK and path-failed
// drives, the per-drive error and remap counters of the logical drive's own
// drives, the spare state and spare targets, the media-exchange,
// cache-failure and expand-failure members, the unit and cabling flags, the
// drive being rebuilt, and on controllers of more than 128 physical drives
// the extended members.
//
// Builds the tree on the visiting thread without a lock; reports nothing and
// never stops the visit. A member the structure node lacks drops its
// annotation.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "commands/ControllerStructures.h"
#include "commands/DeviceInterfaces.h"
#include "common/CopyPtr.h"
#include "common/SharedPtr.h"
#include "core/AttributeComposite.h"
#include "core/AttributeValue.h"
#include "diagnostics/LogicalDriveVisitValues.h"

// Sends SENSE LOGICAL DRIVE STATUS for values.driveNumber through device; on
// success appends the interpreted structure node to root, on failure the
// command-status node "LOGICAL_DRIVE_STATUS".
void DumpLogicalDriveStatus(BMICDevice& device, const Common::shared_ptr<Core::AttributeComposite>& root,
                            const LogicalDriveVisitValues& values);

// The interpretation of a status reply (the whole block, at least the
// structure's size) already dumped into node. Extended data is read only
// where it lies inside the block; an extended member whose data does not is
// left out.
void InterpretLogicalDriveStatus(const Common::shared_ptr<Core::AttributeComposite>& node,
                                 const Common::copy_ptr<_LOGICAL_DRIVE_STATUS>& block, BMICDevice& device,
                                 const LogicalDriveVisitValues& values);

// Appends an "ATTR_NAME_MEMBER" node for data the dictionary does not
// describe (an extended map or array) behind the structure's members:
// "ATTR_NAME_TYPE", "ATTR_NAME_SIZE" (64-bit), "ATTR_NAME_OFFSET" (the
// offset word's value, 16-bit), "ATTR_NAME_NAME", "ATTR_NAME_VALUE".
void AddExtendedMemberNode(const Common::shared_ptr<Core::AttributeComposite>& structure, const char* type,
                           std::uint64_t size, std::uint16_t offset, const char* name,
                           const Common::string& value);

// Appends an "ATTR_NAME_INDEX" node holding a copy of entries under the first
// member node of structure named member; drops it when there is none.
void AttachIndexNode(const Common::shared_ptr<Core::AttributeComposite>& structure, const char* member,
                     const Core::AttributeMap& entries);

// Sets "ATTR_NAME_ASSOCIATION" = {"ATTR_NAME_DEVICE_NUMBER": number} in the
// member node's own map (replacing an earlier one).
void AnnotateMemberAssociation(const Common::shared_ptr<Core::AttributeComposite>& structure,
                               const char* member, std::uint16_t number);

// Which positions of a per-drive array are the logical drive's, and how a
// position becomes a device number.
struct DriveSelection {
  enum Numbering { kTranslated, kPlain };
  // Positions 0-31 by bit of mask when map is null, else the positions set
  // in map (none from 128 on).
  std::uint32_t mask = 0;
  const DriveBitMap* map = nullptr;
  // Translated: the drive index turned into a device number through the
  // drives per port of the controller found from device; plain: the
  // position itself.
  Numbering numbering = kPlain;
  Common::shared_ptr<Core::Device> device;
};

// One index node per selected position p of the counters, ascending:
// "ATTR_NAME_VALUE" p, "ATTR_NAME_STATUS" warning when counter p is not 0,
// "ATTR_NAME_ASSOCIATION" the position's device number.
void AnnotateDriveCounters(const Common::shared_ptr<Core::AttributeComposite>& structure, const char* member,
                           const std::vector<std::uint16_t>& counters, const DriveSelection& selection);

// One index node per position p set in selected (p below both sizes),
// ascending: "ATTR_NAME_VALUE" p, "ATTR_NAME_ASSOCIATION" target p as the
// device number, unchanged.
void AnnotateSpareTargets(const Common::shared_ptr<Core::AttributeComposite>& structure, const char* member,
                          const std::vector<std::uint16_t>& targets, const std::vector<bool>& selected);
