#pragma once

// Deleting logical drives: dissolving SSD caching pairs, defacing the data
// signatures on the drives' own blocks, deleting the configurations and
// asking for a bus rescan; and stamping a new drive's boot-record disk
// signature. Every block write is guarded by a read of the same block and a
// signature test on it. Block reads are single attempts; writes keep the
// default retry limit. Run on the request thread under the callers' locks.

#include <cstdint>

#include "commands/ControllerStructures.h"
#include "commands/DeviceInterfaces.h"
#include "common/CopyPtr.h"
#include "common/SharedPtr.h"
#include "core/Device.h"
#include "core/OperationReturn.h"
#include "schema/LogicalDrive.h"

// Deletes every logical drive at or below the device (an array controller or
// storage system, an array, or one logical drive), highest data offset first.
// On a controller with a caching array the caching array goes first, then each
// data array on its own. A data array's cached drives go in the order of their
// cache LUNs, which must be the last drives of the caching array; otherwise the
// answer is "ATTR_VALUE_STATUS_FAILURE" and nothing is sent. forced: the SSD
// cache is destroyed without flushing; a safe destroy that fails stops the
// deletion before any drive is deleted. nested: callers pass false. The answer
// is the first failure (of this call or a nested one), else the last
// configuration deletion's result, else success.
Core::OperationReturn DeleteLogicalDrives(Common::shared_ptr<Core::Device> device, bool forced, bool nested);
// The check of the above, for a write to make before anything is sent:
// false where DeleteLogicalDrives would answer "ATTR_VALUE_STATUS_FAILURE"
// and send nothing (a data array whose cached drives are not the last drives
// of the caching array). Sends nothing.
bool LogicalDrivesDeletable(const Common::shared_ptr<Core::Device>& device);

// Reads the drive's configuration, sets wAssignedDrives to 0 and writes it
// back; a failed command is reported in the result.
Core::OperationReturn DeleteLogicalDriveConfiguration(Schema::LogicalDrive& drive);

// Turns the boot-record signature 0x55 0xAA at bytes 510 and 511 of block 0
// into 0xDE 0xAD.
void WipeBootRecordSignature(Schema::LogicalDrive& drive);

// Defaces the primary GPT header (block 1) and the alternate one (where the
// primary header points, else the drive's last block) with "DEADDEAD" and a
// zero byte. Only blocks inside the drive ("ATTR_NAME_USEABLE_BLOCKS") that a
// 32-bit block number reaches are read or written.
void WipeGptHeaders(Schema::LogicalDrive& drive);

// Writes the configuration signature of a new logical drive into its boot
// record's disk signature (bytes 440 to 443, most significant byte first) when
// those bytes are all zero. storageSystem: the controlling device is a storage
// system. Outcomes are not reported.
void StampBootRecordDiskSignature(BMICDevice& device, uint16_t driveNumber, bool storageSystem,
                                  const Common::copy_ptr<_LOGICAL_DRIVE_CONFIG>& block);
