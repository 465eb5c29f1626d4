// PASS THROUGH SPECIAL INQUIRY (0x92): the standard inquiry, the unit serial
// number page and the maker's own inquiry page of one device of the
// controller, by drive number. The maker's tape drives fill the maker's page
// and mark tape-boot support in the standard inquiry's second vendor field;
// one in tape-boot mode presents itself as a CD drive.

#include "selksim/Model.h"
#include "selksim/Simulator.h"

namespace SelkSim {

namespace {

constexpr const char* kStructure = "PASS_THROUGH_SPECIAL_INQUIRY";
constexpr uint8_t kTapeType = 0x01;
constexpr uint8_t kCdType = 0x05;
constexpr uint8_t kEnclosureType = 0x0D;
constexpr char kTapeBootMark[] = "DR-TBOOT";

// The common form into which drives, tapes and enclosures are brought, so the reply is built once
// for all three.
struct Identity {
  uint8_t type = 0;
  std::string vendor;
  std::string product;
  std::string revision;
  std::string serial;
  bool makersPage = false;
  bool tapeBoot = false;
};

}  // namespace

Completion PassThroughSpecialInquiry(const ObjectRef& ref, const SelkBmicBlock& request, Transfer& transfer) {
  const Controller& controller = *ref.controller;
  const Configuration& config = *ref.config;
  // The drive number comes in two parts: its low byte from the top byte of blockNumber, its high
  // byte from bits 8 to 15 of address. With 0x05000000 and 0x0100 the index is 0x0105, or 261.
  uint32_t index = (request.blockNumber >> 24) | (request.address & 0xFF00u);
  if (!controller.sas) {
    // Checked before the subtraction, as a smaller unsigned index would wrap to a huge number.
    if (index < kNonSasDriveOffset) return Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb);
    index -= kNonSasDriveOffset;
  }
  Identity id;
  bool found = false;
  const PhysicalDrive* drive = config.FindDrive(uint16_t(index));
  // A removed drive can still have its entry in the configuration, but does not answer an inquiry.
  if (drive != nullptr && drive->state != DriveState::kRemoved) {
    id = Identity{0x00, drive->vendor, drive->model, drive->firmware, drive->serial, false, false};
    found = true;
  }
  // The lookups do not stop at a match, so should a number occur twice, a tape replaces a drive
  // and an enclosure replaces both.
  for (const TapeDrive& tape : config.tapes) {
    if (tape.number != index) continue;
    // Boot mode changes just the device type; the maker's page and the boot mark both depend on
    // tapeBootCapable.
    id = Identity{tape.bootMode ? kCdType : kTapeType,
                  tape.vendor,
                  tape.model,
                  tape.firmware,
                  tape.serial,
                  tape.tapeBootCapable,
                  tape.tapeBootCapable};
    found = true;
  }
  for (const Enclosure& e : config.enclosures) {
    if (e.sepNumber != index) continue;
    id = Identity{kEnclosureType, e.vendor, e.product, e.firmware, e.serial, false, false};
    found = true;
  }
  if (!found) return Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb);

  // Starts zeroed, so parts not filled below, such as the maker's page of an ordinary drive, read
  // as zeros.
  std::vector<uint8_t> block(StructBlock::SizeOf(kStructure), 0);
  StructBlock b(kStructure, block.data(), block.size());
  b.Put("dwNumberInquiryCommands", 3);
  block[b.Offset("standardInquiryResponse")] = id.type;
  b.PutText("standardInquiryResponse.sVendorID", id.vendor, ' ');
  b.PutText("standardInquiryResponse.sProductID", id.product, ' ');
  b.PutText("standardInquiryResponse.sProductRevisionLevel", id.revision, ' ');
  if (id.tapeBoot) b.PutText("standardInquiryResponse.bVendorSpecific2", kTapeBootMark);
  b.Put("deviceInformationResponse.bDeviceType", id.type);
  b.Put("deviceInformationResponse.bPageCode", 0x80);
  // The reported length stops at 64: a serial number of 70 characters is announced as 64.
  b.Put("deviceInformationResponse.bPageLength", std::min<size_t>(id.serial.size(), 64));
  b.PutText("deviceInformationResponse.sSerialNumber", id.serial);
  if (id.makersPage) {
    block[b.Offset("drummelInquiryResponse")] = id.type;
    b.PutText("drummelInquiryResponse.sVendorID", "DRUMMEL", ' ');
    b.PutText("drummelInquiryResponse.sProductID", id.product, ' ');
    b.PutText("drummelInquiryResponse.sProductRevisionLevel", id.revision, ' ');
  }
  transfer.reply = std::move(block);
  return Completion::Good();
}

}  // namespace SelkSim
