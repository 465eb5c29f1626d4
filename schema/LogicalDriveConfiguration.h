#pragma once

// The functions that the operations creating, transforming, reading and
// dumping logical drives share: value names of configuration and status
// codes, drive-count rules per RAID level, sizes and geometry, and the parts
// of a configuration block that the engine fills itself. They keep no state;
// sizes are in 512-byte blocks.

#include <cstdint>

#include "commands/ControllerStructures.h"
#include "commands/DeviceInterfaces.h"
#include "common/CopyPtr.h"
#include "common/SharedPtr.h"
#include "common/String.h"
#include "core/Device.h"

// The RAID level value name ("ATTR_VALUE_RAID_...") of a configuration: its
// fault tolerance code (low byte), distribution mode and drives consumed for
// fault tolerance. The empty text for an unknown combination.
Common::string RaidLevelName(uint8_t faultTolerance, uint8_t distributionMode, uint16_t drivesConsumed);

// Whether `drives` drives (with `parityGroups` groups) are valid for the RAID
// level, and the number of data drives they give. dataDrives is written for
// the listed levels even when invalid, except RAID 50 and 60 (only when valid);
// it wraps in 16 bits.
bool ComputeDataDriveCount(const Common::string& raidLevel, uint16_t drives, uint8_t parityGroups,
                           uint16_t& dataDrives);

Common::string LogicalDriveStatusName(const _LOGICAL_DRIVE_STATUS& status);
// The controller holds a drive (logical or physical) offline for an erase
// from the request until the drive is enabled again, and its status reads
// "erase in progress" all that time. Given that status and the drive's
// "ATTR_NAME_ERASE_STATUS" (empty when none), answers the status that says
// how the erase stands: "ATTR_VALUE_STATUS_ERASE_COMPLETED", "_FAILED" or
// "_ABORTED" once it has ended; any other pair gives status unchanged.
Common::string DriveEraseStatusName(const Common::string& status, const Common::string& eraseStatus);
// Whether a drive status is one of an erase, running or ended: the drive's
// data is out of reach.
bool IsDriveEraseStatus(const Common::string& status);
Common::string DataDistributionModeName(uint8_t code);
Common::string ExpandFailureReasonName(uint8_t code);
Common::string TransformationCapabilityStatusName(uint8_t code);

// A new configuration signature from the local time on the process clock; the
// top four bits are always 1010.
uint32_t MakeConfigurationSignature();
// The local time (to the minute) packed into 32 bits: year, month, day, hour,
// minute.
uint32_t MakePackedTimestamp();

// The parity strip size (blocks) that the first array controller at or below
// the device's controlling device offers; `fallback` for listed controller
// families that report none, 512 for the others, and `fallback` when there is
// no array controller.
uint16_t GetMaximumParityStripeSize(Common::shared_ptr<Core::Device> device, uint16_t fallback);

// The usable size of a new or extended logical drive: whole strips of the
// data drives plus one partial strip, cut to whole cylinders below the largest
// cylinder-head-sector size, then capped as the flags ask. A drive count or
// strip size of 0 describes no valid layout: the result is 0 blocks.
void RoundLogicalDriveBlocks(bool largeLogicalDrives, bool capMode, bool capAt2Power31,
                             uint64_t requestedBlocks, uint8_t sectorsPerTrack, uint16_t stripSize,
                             uint16_t drives, uint16_t dataDrives, uint64_t& result, bool clampToGeometry);

// Fills the geometry members and the checksum of the table; the other members
// keep their bytes (and enter the checksum as they are).
void BuildDriveParameterTable(_DRIVE_PARAM_TABLE& table, uint8_t heads, uint8_t sectorsPerTrack,
                              uint16_t cylinders);

// Whether the configuration needs the 64-bit offset and size members. A
// configuration whose RAID level gives no data drive, or whose strip size is
// 0, is not valid: false.
bool NeedsExtendedConfigurationFields(BMICDevice& controller,
                                      const Common::copy_ptr<_LOGICAL_DRIVE_CONFIG>& block);

// Sets the interface version bytes and the configuration version the block's
// features call for. aligned: the data offset was moved for alignment.
void StampConfigurationVersion(BMICDevice& controller, Common::copy_ptr<_LOGICAL_DRIVE_CONFIG>& block,
                               bool aligned);

// Writes the data offset into the block: the 32-bit member, or all ones there
// and the 64-bit member when the controller (the first array controller at or
// below the device's controlling device) supports drives beyond 2 TiB. An
// offset that no member of this controller can hold leaves the block
// untouched and answers false.
bool SetDataOffset(Common::shared_ptr<Core::Device> device, Common::copy_ptr<_LOGICAL_DRIVE_CONFIG>& block,
                   uint64_t offset);

// Reads the data offset and blocks per drive, taking the 64-bit members where
// the 32-bit ones are all ones on a controller that supports drives beyond
// 2 TiB.
void GetDataOffsetAndBlocksPerDrive(Common::shared_ptr<Core::Device> device,
                                    const Common::copy_ptr<_LOGICAL_DRIVE_CONFIG>& block, uint64_t& offset,
                                    uint64_t& blocksPerDrive);
