#pragma once

// What the join, split and split-mirror backup operations share: the
// ordering and pairing of the logical drives of two halves of a mirror, and
// the writing of a join/split block.

#include <cstdint>

#include "commands/ControllerStructures.h"
#include "commands/DeviceInterfaces.h"
#include "commands/DriveMap.h"
#include "common/CopyPtr.h"
#include "common/String.h"
#include "core/Capability.h"
#include "core/Device.h"
#include "core/Filter.h"
#include "operations/create/PlanRecords.h"

namespace SplitMirror {

// bBreakUpFlags of a join/split block.
constexpr uint8_t kSplit = 1;
constexpr uint8_t kJoinKeepingData = 2;
constexpr uint8_t kJoinRollingBack = 14;
// bBIOSDisableFlag: the volume is hidden from the host.
constexpr uint8_t kHidden = 0x02;
// bLogicalDriveProperty: the volume is a split-mirror backup.
constexpr uint8_t kBackup = 0x02;
// wFaultToleranceMode codes.
constexpr uint16_t kPlain = 0;
constexpr uint16_t kMirror = 2;
constexpr uint16_t kTripleMirror = 6;
// The attribute of an argument description that tells why nothing is offered.
constexpr char kReason[] = "ATTR_NAME_UNAVAILABLE_REASON";

// The attribute's text, empty when the device lacks it.
Common::string Text(const Core::Device& device, const char* name);
// Both devices have the attribute and its texts are equal.
bool SameText(const Core::Device& a, const Core::Device& b, const char* name);
// The attribute read as an unsigned decimal; 0 when absent or not a number.
uint64_t Number(const Core::Device& device, const char* name);
bool IsPlain(const Core::Device& logicalDrive);
// RAID 1 or RAID 1+0 (a two-way mirror).
bool IsMirrored(const Core::Device& logicalDrive);
// The array's status allows splitting or joining: OK, or spares too small;
// else result is marked unavailable (an initializing logical drive's reason
// replaces the other).
void CheckArrayStatus(const Core::Device& array, Core::FilterReturn& result);
// The array holds logical drives, each OK and plain (or mirrored where the
// controller mirrors n ways), as a join takes them; else result is marked
// unavailable with the first reason found.
void CheckJoinableLogicalDrives(const Common::shared_ptr<Core::Device>& device, Core::FilterReturn& result);
// Room on the controller for the array's logical drives again, and each of
// them OK and mirrored alike; else result is marked unavailable.
void CheckSplittableLogicalDrives(const Common::shared_ptr<Core::Device>& device, Core::FilterReturn& result);
bool NWayMirroring(const Common::shared_ptr<Core::Device>& controller);

// The logical drives at or below the array, by ascending data offset.
Core::DeviceList ByDataOffset(const Common::shared_ptr<Core::Device>& array);
// Each names the other through its signatures.
bool SignaturesCross(const Core::Device& a, const Core::Device& b);

// The logical-drive numbers of every logical drive at or below the device.
void CollectLogicalDriveNumbers(const Common::shared_ptr<Core::Device>& device, DriveMap& numbers);
// The lowest number not set, from 0, below `limit` (the controller's count
// of logical-drive numbers) and the map's size, now set; that bound when
// none is left.
uint16_t TakeFreeNumber(DriveMap& numbers, size_t limit);

// Writes the joined configuration of a pair into a sensed block: both
// halves' drives, the mirror level (a triple mirror when either half is
// mirrored), the partner's number, the break-up request and no other
// signature. False when the drive map does not fit the block.
bool PrepareJoin(BMICDevice& controller, Common::copy_ptr<_LOGICAL_DRIVE_CONFIG>& block,
                 const DriveMap& drives, bool triple, uint16_t partner, uint8_t breakUp);
// Writes the kept drives of a split into a sensed block: one mirror level
// less, no spares, the new volume's number and a new signature for it.
bool PrepareSplit(BMICDevice& controller, Common::copy_ptr<_LOGICAL_DRIVE_CONFIG>& block,
                  const DriveMap& kept, uint16_t newNumber);

// The logical drive of that number at or below the device; null when none.
Common::shared_ptr<Core::Device> NumberedLogicalDrive(const Common::shared_ptr<Core::Device>& device,
                                                      uint16_t number);
// The RAID level a join/split block asks for: its mirror level over its
// assigned drives.
Common::string MirrorLevelName(const _LOGICAL_DRIVE_CONFIG& block);
// Records in the write's plan the logical drive's level and strip size, as
// the tree has them and as the block asks for them.
void RecordPlanned(const Common::shared_ptr<Core::Device>& logicalDrive, const _LOGICAL_DRIVE_CONFIG& block);

// Adds an offered value (never the current one) to the argument class.
void Offer(Core::Capability& parent, const Common::string& value, bool isDefault);

}  // namespace SplitMirror
