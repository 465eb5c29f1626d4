/*
 * Translates one identify reply into a drive's attributes. Visit fetches the reply, derives sizes
 * and the erase state from it, and only then sets attributes, so an early return for a failed
 * identify or an impossible size comes before them. PhysicalDriveStatusName ranks the conditions
 * the reply can show at once, and its answer is combined with the erase status text before it
 * becomes the drive's status.
 */
#include "operations/read/PhysicalDriveRead.h"

#include "commands/ControllerCommand.h"
#include "commands/ControllerDriveMaps.h"
#include "commands/ControllerTraits.h"
#include "common/Convert.h"
#include "core/DeviceLookup.h"
#include "operations/read/ReadSupport.h"
#include "operations/read/SSDInfoRead.h"
#include "schema/LogicalDriveConfiguration.h"
#include "schema/PhysicalDrive.h"

namespace {

// 0xFF means the position is not known and is replaced by the given name; 0 is an ordinary
// position and is printed as "0".
Common::string PlaceText(uint8_t value, const char* unknown) {
  return value == 0xFF ? Common::string(unknown) : Common::ToString(value);
}

}  // namespace

namespace Operations {

Common::string PhysicalDriveStatusName(const _PHYSICAL_DRIVE_STATUS& status, const DriveEraseState& erase) {
  const uint8_t failure = status.bLastFailureReason;
  const uint8_t more = status.bMoreDeviceFlags;
  // Tested first because 128 and 131 are nonzero failure reasons and would otherwise be named
  // FAILED below.
  if (erase.Shows() || failure == 128 || failure == 131) {
    return "ATTR_VALUE_STATUS_ERASE_IN_PROGRESS";
  }
  if (status.bKelpieSupport != 0) return "ATTR_VALUE_STATUS_NOT_SUPPORTED";
  if (failure != 0) return "ATTR_VALUE_STATUS_FAILED";
  // Needs bit 0 together with bit 1 or bit 3: flags of 0x03 or 0x09 predict a failure, while 0x01
  // alone, or 0x0A without bit 0, end as OK.
  if ((more & 0x01) != 0 && (more & 0x0A) != 0) return "ATTR_VALUE_STATUS_PREDICTIVE_FAILURE";
  return "ATTR_VALUE_STATUS_OK";
}

Core::OperationReturn ReadPhysicalDriveInfo::Visit(Schema::PhysicalDrive& drive) {
  Common::copy_ptr<_PHYSICAL_DRIVE_STATUS> reply;
  const uint16_t number = drive.GetDeviceNumber();
  Core::OperationReturn result =
      IdentifyPhysicalDrive(FindControllingDevice(drive.GetSelf()), drive, number, reply);
  if (!result.IsSuccess()) return result;
  const _PHYSICAL_DRIVE_STATUS& status = *reply.Get();

  const uint32_t blockSize = status.wBlockSize != 0 ? status.wBlockSize : 512;
  const uint64_t reported = status.qwBIGTotalBlockCount != 0 ? uint64_t(status.qwBIGTotalBlockCount)
                                                             : uint64_t(status.dwTotalBlocks);
  // The product is taken in 128 bits because a 64-bit block count times the block size can exceed
  // 64 bits. A count of 1000 blocks of 4096 bytes becomes 8000 blocks of 512.
  const unsigned __int128 bytes = static_cast<unsigned __int128>(reported) * blockSize;
  // Guards the narrowing on the next line: 2^62 blocks of 4096 bytes would be 2^65 blocks of 512,
  // which a 64-bit total cannot hold.
  if (bytes / 512 > UINT64_MAX) return Core::OperationReturn("ATTR_VALUE_STATUS_INVALID_REPLY");
  const uint64_t totalBlocks = uint64_t(bytes / 512);
  const uint32_t risBlocks = status.dwRISSize != 0 ? status.dwRISSize : status.dwReservedBlocks;
  // A zero count is read as one logical block per physical block, which keeps the native size
  // equal to the block size; 512-byte blocks with a count of 8 give 4096.
  const uint8_t perPhysical =
      status.bLogicalBlocksPerPhysicalBlock != 0 ? status.bLogicalBlocksPerPhysicalBlock : 1;
  // Controllers within 128 drives keep no per-drive words.
  const DriveEraseState erase =
      drive.GetMaxPhysicalDrives() <= 128 ? DriveEraseState() : ReadDriveEraseState(drive, number, false);
  const Common::string interface = PhysicalDriveInterfaceName(reply);

  // Must come before the status is set, since the status reads ATTR_NAME_ERASE_STATUS back from
  // the drive and would otherwise use the text of an earlier read.
  PublishEraseState(drive, erase);
  SetAttributeText(drive, "ATTR_NAME_STATUS",
                   DriveEraseStatusName(PhysicalDriveStatusName(status, erase),
                                        TextOrEmpty(drive, "ATTR_NAME_ERASE_STATUS")));
  SetAttributeText(drive, "ATTR_NAME_INTERFACE", interface);
  SetAttributeText(drive, "ATTR_NAME_TOTAL_BLOCKS", Common::ToString(totalBlocks));
  SetAttributeText(drive, "ATTR_NAME_RIS_BLOCKS", Common::ToString(risBlocks));
  SetAttributeText(drive, "ATTR_NAME_BLOCK_SIZE", Common::ToString(blockSize));
  SetAttributeText(drive, "ATTR_NAME_NATIVE_BLOCK_SIZE", Common::ToString(uint32_t(blockSize * perPhysical)));
  SetAttributeText(drive, "ATTR_NAME_BOX", PlaceText(status.bPhysicalBox, "ATTR_VALUE_BOX_UNKNOWN"));
  SetAttributeText(drive, "ATTR_NAME_BAY", PlaceText(status.bPhysicalBay, "ATTR_VALUE_BAY_UNKNOWN"));
  const uint16_t extraFlags = status.wExtraDeviceFlags;
  SetAttributeText(
      drive, "ATTR_NAME_RPI_CAPABLE",
      (extraFlags & 0x4000) != 0 ? "ATTR_VALUE_RPI_CAPABLE_TRUE" : "ATTR_VALUE_RPI_CAPABLE_FALSE");
  // Other interfaces skip the gauge altogether, so wear attributes already on the drive are
  // neither set nor removed here.
  if (interface == "ATTR_VALUE_INTERFACE_SAS_SSD" || interface == "ATTR_VALUE_INTERFACE_SATA_SSD") {
    PublishWearGauge(drive, WearGaugeFromStatus(status));
  }
  return result;
}

}  // namespace Operations
