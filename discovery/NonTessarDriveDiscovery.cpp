/*
 * Walks the drive objects under a controller, asks each drive to identify itself and publishes
 * those that answer well enough to be given a key. The interface kind in the library's record
 * selects the SCSI or the ATA path. Both paths set the identity key and the attributes on a drive
 * object that AddDrive has made, and AddDrive publishes it only when they return true. The SCSI
 * helpers turn a failed command into an empty text or 0, which leaves the caller to decide whether
 * the drive can do without that value.
 */
#include "discovery/NonTessarDriveDiscovery.h"

#include <cstring>

#include "commands/AtaCommands.h"
#include "commands/ScsiCommands.h"
#include "common/Convert.h"
#include "common/TraceLog.h"
#include "discovery/CodeNames.h"
#include "discovery/DiscoveryText.h"
#include "schema/NonTessarDevices.h"
#include "selk/CallCache.h"
#include "selk/Library.h"

using Discovery::PublishText;

namespace {

constexpr uint32_t kScsiTimeout = 15;
constexpr uint32_t kInquirySize = 96;
// Page codes of page 0x00 looked at: those that fit the inquiry buffer.
constexpr uint32_t kMaxListedPages = kInquirySize - 4;
constexpr uint32_t kSerialPageSize = 255;
constexpr uint32_t kCharacteristicsPageSize = 64;
constexpr uint32_t kGeometryPageSize = 32;
constexpr uint8_t kGeometryPage = 0x04;
constexpr uint16_t kNonRotating = 1;
constexpr size_t kWwidBytes = 8;

// Gives the same default answer for every device, without looking at it.
class DiscoverNonTessarPhysicalDriveFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device>) override { return Core::FilterReturn(); }
};

// Every SCSI command here goes through this function, so that replies come from the drive and not
// from the cache. The ATA identify does not use it.
bool Send(ScsiCommand& command, SCSIDevice& device) {
  command.SetCacheBypass(1);
  command.SetTimeout(kScsiTimeout);
  return command.Perform(device);
}

// Most significant byte first, as SCSI sends numbers: bytes 0x1C 0x20 give 7200.
uint16_t BigEndian16(const uint8_t* at) { return uint16_t(at[0] << 8 | at[1]); }

// Last LBA + 1 in 512-byte blocks; blocks of 512 bytes or less are counted
// as they are. The product is taken in 128 bits so that no capacity wraps.
uint64_t TotalBlocks(uint64_t lastLba, uint32_t blockLength) {
  const uint64_t blocks = lastLba + 1;
  if (blockLength <= 512) {
    return blocks;
  }
  // A last LBA of 999 with 4096-byte blocks gives 1000 * 4096 / 512 = 8000. Partial blocks are
  // rounded down, and a result beyond 64 bits becomes the largest 64-bit value.
  const unsigned __int128 scaled = (unsigned __int128)blocks * blockLength / 512;
  return scaled > UINT64_MAX ? UINT64_MAX : uint64_t(scaled);
}

// Total blocks from READ CAPACITY; 0 when it cannot be read.
uint64_t ReadTotalBlocks(SCSIDevice& device) {
  uint32_t capacity[2] = {0, 0};
  SCSIReadCapacity10 short_(0, capacity);
  if (!Send(short_, device)) {
    return 0;
  }
  // All ones means that the last LBA does not fit in 32 bits, and only the 16-byte command can
  // tell it.
  if (capacity[0] != 0xFFFFFFFFu) {
    return TotalBlocks(capacity[0], capacity[1]);
  }
  uint8_t reply[32] = {};
  SCSIReadCapacity16 long_(0, reply);
  if (!Send(long_, device)) {
    return 0;
  }
  uint64_t lastLba = 0;
  uint32_t blockLength = 0;
  std::memcpy(&lastLba, reply, sizeof lastLba);
  std::memcpy(&blockLength, reply + 8, sizeof blockLength);
  return TotalBlocks(lastLba, blockLength);
}

// The WWID: the first 8 bytes of the second designator when it is a binary
// NAA identifier of at least that length; empty otherwise.
Common::string ReadWwid(SCSIDevice& device) {
  VPDPage83 page;
  if (!Send(page, device)) {
    return Common::string();
  }
  VPDPage83::iterator second = page.Begin();
  // The first test must come before the increment, so that an empty page is never stepped past its
  // end.
  if (second == page.End() || ++second == page.End()) {
    return Common::string();
  }
  if (second->codeSet != 1 || second->designatorType != 3 || second->designator.Length() < kWwidBytes) {
    return Common::string();
  }
  return Discovery::HexText(reinterpret_cast<const uint8_t*>(second->designator.CStr()), kWwidBytes);
}

// The unit serial number, trailing blanks removed. A page whose length runs
// past the buffer is refused (traced) and gives no serial number.
Common::string ReadSerialNumber(SCSIDevice& device) {
  uint8_t page[kSerialPageSize] = {};
  VPDPage80 command(page);
  if (!Send(command, device)) {
    return Common::string();
  }
  const uint32_t length = page[3];
  // The four header bytes count too: a length of 251 just fills the 255-byte buffer, 252 is
  // refused.
  if (4 + length > kSerialPageSize) {
    Common::Trace("Drive serial number page refused: its length %u runs past the %u-byte reply", length,
                  kSerialPageSize);
    return Common::string();
  }
  return Common::string(reinterpret_cast<const char*>(page + 4), length).TrimRight();
}

// The medium rotation rate (1: non-rotating), from the block device
// characteristics page when listed, else from the rigid disk geometry page;
// 0 when neither gives one.
uint16_t ReadRotationRate(SCSIDevice& device, bool characteristicsListed) {
  if (characteristicsListed) {
    uint8_t page[kCharacteristicsPageSize] = {};
    SCSIReadVPDPage command(page, sizeof page, 0xB1);
    // A listed page that cannot be read gives 0; the geometry page is not tried in its place.
    return Send(command, device) ? BigEndian16(page + 4) : 0;
  }
  uint8_t reply[kGeometryPageSize] = {};
  SCSIModeSense command(reply, sizeof reply, kGeometryPage, 0);
  // The mode page is expected right after an 8-byte header. The low six bits of its first byte are
  // the page code, so the mask drops the flag bits before comparing.
  if (!Send(command, device) || (reply[8] & 0x3F) != kGeometryPage) {
    return 0;
  }
  // The rate is at byte 20 of the page, hence 8 + 20.
  return BigEndian16(reply + 28);
}

// An ATA text field: up to its first NUL.
Common::string AtaText(const uint8_t* data, size_t offset, size_t size) {
  return Discovery::FixedFieldText(data + offset, size);
}

}  // namespace

namespace Operations {

Common::shared_ptr<Core::Filter> DiscoverNonTessarPhysicalDrive::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new DiscoverNonTessarPhysicalDriveFilter());
}

Core::OperationReturn DiscoverNonTessarPhysicalDrive::Visit(Schema::NonTessarController& controller) {
  return EnumerateDrives(controller, controller.ConcreteSCSIDevice::GetHandle());
}

Core::OperationReturn DiscoverNonTessarPhysicalDrive::EnumerateDrives(Schema::NonTessarController& controller,
                                                                      SELK_HANDLE handle) {
  SELK_HANDLE root = nullptr;
  CacheOpenObject(nullptr, SELK_ROOT_OTHER_CONTROLLERS, &root, 0, nullptr);
  Selk::TheLibrary().CloseObject(root);
  if (Selk::TheLibrary().InitStatus() != 0) {
    return Core::OperationReturn();
  }
  // The bound ends the walk even if the library never reports the end of the list.
  for (uint32_t index = 0; index < Discovery::kMaxWalk; ++index) {
    SELK_HANDLE child = nullptr;
    const uint32_t status = CacheEnumObject(handle, SELK_KIND_OTHER_DRIVE, index, &child, nullptr, nullptr);
    if (status == SELK_STATUS_NO_MORE_OBJECTS) {
      break;
    }
    // Any other failure costs only this index; the drives after it are still found.
    if (status != SELK_STATUS_SUCCESS) {
      continue;
    }
    uint8_t record[kRecordSize] = {};
    // Passed by address, so it is set to the full record size again for each drive.
    uint32_t length = kRecordSize;
    if (CacheGetObjectInfo(child, SELK_INFO_OTHER_DRIVE, 0, record, &length) == SELK_STATUS_SUCCESS) {
      AddDrive(controller, record, child, index);
    }
  }
  return Core::OperationReturn();
}

void DiscoverNonTessarPhysicalDrive::AddDrive(Schema::NonTessarController& controller, const uint8_t* record,
                                              SELK_HANDLE handle, uint32_t position) {
  // The drive object exists before it is identified, because the commands are sent through it. If
  // identification fails, it is released on return without having been published.
  Common::shared_ptr<Core::Device> drive(new Schema::NonTessarPhysicalDrive(handle));
  bool identified = false;
  switch (record[kInterfaceKindOffset]) {
    case 1:
      identified = IdentifySasDrive(drive);
      break;
    case 2:
    case 3: {
      // The fallback key joins controller and position, for instance the controller's id followed
      // by ",P:3" for index 3. Skipped indexes count as well, so the key depends on the library's
      // order. The handle's text stands in for a controller without a unique id.
      const Common::string controllerId =
          controller.HasAttribute("ATTR_NAME_UNIQUE_ID")
              ? controller.GetValueString("ATTR_NAME_UNIQUE_ID")
              : Discovery::HandleText(controller.ConcreteSCSIDevice::GetHandle());
      identified = IdentifySataDrive(drive, controllerId + ",P:" + Discovery::DecimalText(position));
      break;
    }
    default:
      break;
  }
  if (identified) {
    Core::DevicePublisher::Publish(controller, drive);
  }
}

bool DiscoverNonTessarPhysicalDrive::IdentifySasDrive(const Common::shared_ptr<Core::Device>& device) {
  Schema::NonTessarPhysicalDrive& drive = dynamic_cast<Schema::NonTessarPhysicalDrive&>(*device);
  SCSIDevice& transport = drive;

  uint8_t inquiry[kInquirySize] = {};
  SCSIIdentify standard(inquiry, kInquirySize);
  // Byte 0 holds the peripheral qualifier and device type; anything but 0 is not a connected
  // direct-access block device.
  if (!Send(standard, transport) || inquiry[0] != 0) {
    return false;
  }
  // Model and revision are taken now, because the buffer is cleared and used again for the page
  // list below.
  const Common::string model = Common::string(reinterpret_cast<const char*>(inquiry + 16), 16).TrimRight();
  const Common::string revision = Common::string(reinterpret_cast<const char*>(inquiry + 32), 4).TrimRight();

  bool serialListed = false;
  bool identificationListed = false;
  bool characteristicsListed = false;
  // Cleared so that bytes of the standard inquiry cannot pass for page codes after a short reply.
  std::memset(inquiry, 0, sizeof inquiry);
  SCSIReadVPDPage supported(inquiry, kInquirySize, 0x00);
  if (Send(supported, transport)) {
    const uint32_t listed = BigEndian16(inquiry + 2);
    // A drive that lists 200 pages has only the first 92 looked at, which keeps the index inside
    // the 96-byte buffer.
    const uint32_t count = listed < kMaxListedPages ? listed : kMaxListedPages;
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t page = inquiry[4 + i];
      serialListed = serialListed || page == 0x80;
      identificationListed = identificationListed || page == 0x83;
      characteristicsListed = characteristicsListed || page == 0xB1;
    }
  }
  // Optional pages are asked for only when listed. If the list itself cannot be read, the WWID
  // stays empty and the drive is left out.
  const Common::string wwid = identificationListed ? ReadWwid(transport) : Common::string();
  const Common::string serial = serialListed ? ReadSerialNumber(transport) : Common::string();
  const uint16_t rotation = ReadRotationRate(transport, characteristicsListed);
  const uint64_t totalBlocks = ReadTotalBlocks(transport);
  // The WWID is the only key for a SAS drive; there is no fallback to the serial number as for
  // SATA. Nothing has been set on the drive up to here.
  if (wwid.IsEmpty()) {
    return false;
  }
  drive.SetIdentityKey(wwid);
  PublishText(drive, "ATTR_NAME_WWID", wwid);
  // Only a rate of exactly 1 means SSD, so a drive whose rate is unknown (0) is published as plain
  // SAS.
  PublishText(drive, "ATTR_NAME_INTERFACE",
              rotation == kNonRotating ? "ATTR_VALUE_INTERFACE_SAS_SSD" : "ATTR_VALUE_INTERFACE_SAS");
  PublishText(drive, "ATTR_NAME_DRIVE_MODEL", model);
  PublishText(drive, "ATTR_NAME_SERIAL_NUMBER", serial);
  PublishText(drive, "ATTR_NAME_FIRMWARE_REVISION", revision);
  // A capacity that could not be read is published as 0 and does not keep the drive out.
  PublishText(drive, "ATTR_NAME_TOTAL_BLOCKS", Common::ToString(totalBlocks));
  return true;
}

bool DiscoverNonTessarPhysicalDrive::IdentifySataDrive(const Common::shared_ptr<Core::Device>& device,
                                                       const Common::string& positionKey) {
  Schema::NonTessarPhysicalDrive& drive = dynamic_cast<Schema::NonTessarPhysicalDrive&>(*device);
  ATAIdentify identify;
  if (!identify.Perform(static_cast<SelkDevice&>(drive))) {
    return false;
  }
  const uint8_t* data = identify.GetBuffer().Get();
  // Byte offsets are twice the ATA word numbers: the WWN starts at word 108, so at byte 216.
  const Common::string wwn = Discovery::HexText(data + 216, kWwidBytes);
  const Common::string serial = AtaText(data, 20, 20).Trim();
  // Eight zero bytes, written as sixteen digits, mean that the drive reports no WWN. It then gets
  // no WWID attribute, and the serial number or the position becomes the key.
  if (wwn != "0000000000000000") {
    drive.SetIdentityKey(wwn);
    PublishText(drive, "ATTR_NAME_WWID", wwn);
  } else if (!serial.IsEmpty()) {
    drive.SetIdentityKey(serial);
  } else {
    drive.SetIdentityKey(positionKey);
  }
  // Word 217, least significant byte first, unlike the SCSI pages.
  const uint16_t rotation = uint16_t(data[434] | data[435] << 8);
  PublishText(drive, "ATTR_NAME_INTERFACE",
              rotation == kNonRotating ? "ATTR_VALUE_INTERFACE_SATA_SSD" : "ATTR_VALUE_INTERFACE_SATA");
  // Words 100 to 103, the sector count for 48-bit addressing.
  uint64_t sectors = 0;
  std::memcpy(&sectors, data + 200, sizeof sectors);
  PublishText(drive, "ATTR_NAME_TOTAL_BLOCKS", Common::ToString(sectors));
  PublishText(drive, "ATTR_NAME_DRIVE_MODEL", AtaText(data, 54, 40).Trim());
  PublishText(drive, "ATTR_NAME_SERIAL_NUMBER", serial);
  Common::string firmware = AtaText(data, 46, 8).TrimRight();
  // Only a revision that fills all eight characters is cut to its last four: "ABCD1234" becomes
  // "1234", while "AB12" stays whole.
  if (firmware.Length() == 8) {
    firmware = firmware.Substring(4, 4);
  }
  PublishText(drive, "ATTR_NAME_FIRMWARE_REVISION", firmware);
  return true;
}

}  // namespace Operations
