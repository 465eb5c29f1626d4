/*
 * Finds the tape drives behind an array controller, drive cage or storage system and publishes one
 * Schema::TapeDrive child for each. The three visits share one search: IDENTIFY CONTROLLER gives
 * the numbering mode and the map of non-disk positions, the caged-drive map decides whether a
 * position belongs to the visited device, and an inquiry to the drive confirms its type. The
 * drive's status and inquiry data then become its attributes, and the library's own tape list
 * supplies its handle.
 */
#include "discovery/TapeDriveDiscovery.h"

#include <cstring>

#include "commands/CommandReport.h"
#include "commands/ControllerCommand.h"
#include "commands/ControllerDriveMaps.h"
#include "commands/ControllerTraits.h"
#include "core/DeviceFinder.h"
#include "core/DeviceLookup.h"
#include "discovery/CodeNames.h"
#include "discovery/DeviceIdentity.h"
#include "discovery/DiscoveryText.h"
#include "discovery/StorageEnclosureDiscovery.h"
#include "schema/ArrayController.h"
#include "schema/DriveCage.h"
#include "schema/PhysicalDrive.h"
#include "schema/StorageSystem.h"
#include "schema/TapeDrive.h"
#include "schema/TypeNames.h"
#include "selk/DeviceIterators.h"

using Discovery::DecimalText;
using Discovery::FieldText;
using Discovery::PublishText;

namespace {

constexpr uint8_t kSequentialAccess = 1;
// Accepted as well as type 1, because a drive in tapeboot mode answers as a CD/DVD device;
// TapebootMode reads this type as the mode being enabled.
constexpr uint8_t kCdDvd = 5;

// Makes the operation unavailable for an array controller that lacks the local location value.
// Other device types, and a null pointer, get the default result.
class DiscoverTapeDriveFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override {
    Core::FilterReturn result;
    if (device.Get() != nullptr &&
        device->HasAttributeValue(Schema::ATTR_NAME_TYPE, Schema::ATTR_VALUE_TYPE_ARRAY_CONTROLLER) &&
        !device->HasAttributeValue("ATTR_NAME_LOCATION", "ATTR_VALUE_LOCATION_LOCAL")) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE");
    }
    return result;
  }
};

// Both vendor names are compared with their padding, eight characters each, so the field text has
// to keep its trailing spaces.
Common::string TapebootMode(const _SCSI_STANDARD_INQUIRY_DATA& inquiry) {
  const Common::string vendor = FieldText(inquiry.sVendorID);
  const bool ours = vendor == "DRUMMEL " || vendor == "VELKA   ";
  if (!ours || std::memcmp(inquiry.bVendorSpecific2, "DR-", 3) != 0) {
    return "ATTR_VALUE_TAPEBOOT_MODE_NOT_SUPPORTED";
  }
  // The low five bits hold the device type and the upper three are dropped: 0x85 gives 5, hence
  // enabled.
  return (inquiry.deviceInfo[0] & 0x1F) == kCdDvd ? "ATTR_VALUE_TAPEBOOT_MODE_SUPPORTED_ENABLED"
                                                  : "ATTR_VALUE_TAPEBOOT_MODE_SUPPORTED_DISABLED";
}

// The address attributes depend on the mode: index mode gives port, box and bay; port mode gives
// SCSI bus and id, with box and bay added under a storage system.
void PublishIdentity(Schema::TapeDrive& tape, const _PHYSICAL_DRIVE_STATUS& status,
                     const _PASS_THROUGH_SPECIAL_INQUIRY& inquiry, bool indexMode, bool underSystem,
                     bool multiPath) {
  if (indexMode) {
    PublishText(tape, "ATTR_NAME_PORT",
                Discovery::PortValue(status.sPhysicalPort, "ATTR_VALUE_PORT_UNKNOWN", true));
  }
  // A storage system names its box and bay whichever way its controllers
  // number drives; in port mode the drive has its SCSI address besides.
  if (indexMode || underSystem) {
    PublishText(tape, "ATTR_NAME_BOX",
                status.bPhysicalBox == 0xFF ? Common::string("ATTR_VALUE_BOX_UNKNOWN")
                                            : DecimalText(status.bPhysicalBox));
    PublishText(tape, "ATTR_NAME_BAY",
                status.bPhysicalBay == 0xFF ? Common::string("ATTR_VALUE_BAY_UNKNOWN")
                                            : DecimalText(status.bPhysicalBay));
  }
  if (!indexMode) {
    PublishText(tape, "ATTR_NAME_SCSI_BUS", DecimalText(status.bSCSIBus));
    PublishText(tape, "ATTR_NAME_SCSI_ID", DecimalText(status.bSCSIID));
  }
  if (indexMode && multiPath) {
    // A list of maps reads as an empty text, so publishing it unforced would
    // drop it; only an empty list is left out.
    const Core::AttributeList paths = Discovery::MultiDomainPaths(status.paths, &status.bPhysicalBay);
    if (!paths.IsEmpty()) {
      tape.SetAttribute(Core::Attribute("ATTR_NAME_MULTI_DOMAIN_PATHS", Core::AttributeValue(paths)));
    }
  }
  // One pass-through reply carries the standard inquiry, the vendor's own inquiry and the device
  // information, so these texts need no further command.
  const _SCSI_STANDARD_INQUIRY_DATA& standard = inquiry.standardInquiryResponse;
  const _SCSI_DRUMMEL_INQUIRY_DATA& own = inquiry.drummelInquiryResponse;
  PublishText(tape, "ATTR_NAME_PRODUCT_ID", FieldText(standard.sProductID));
  PublishText(tape, "ATTR_NAME_VENDOR_ID", FieldText(standard.sVendorID));
  PublishText(tape, "ATTR_NAME_REVISION_LEVEL", FieldText(standard.sProductRevisionLevel));
  PublishText(tape, "ATTR_NAME_DRUMMEL_PRODUCT_ID", FieldText(own.sProductID));
  PublishText(tape, "ATTR_NAME_DRUMMEL_VENDOR_ID", FieldText(own.sVendorID));
  PublishText(tape, "ATTR_NAME_DRUMMEL_REVISION_LEVEL", FieldText(own.sProductRevisionLevel));
  PublishText(tape, "ATTR_NAME_SERIAL_NUMBER", FieldText(inquiry.deviceInformationResponse.sSerialNumber));
  const Common::string tapeboot = TapebootMode(standard);
  PublishText(tape, "ATTR_NAME_TAPEBOOT_MODE", tapeboot);
  // Reflects the tapeboot mode alone; a failed path shows only in the multi-domain status below.
  PublishText(tape, "ATTR_NAME_STATUS",
              tapeboot == "ATTR_VALUE_TAPEBOOT_MODE_SUPPORTED_ENABLED" ? "ATTR_VALUE_STATUS_OK_TAPEBOOT_MODE"
                                                                       : "ATTR_VALUE_STATUS_OK");
  const uint8_t present = status.paths.bRedundantPathPresentMap;
  const uint8_t failed = status.paths.bRedundantPathFailureMap;
  // With both maps zero the attribute is left off entirely. A failure outweighs the paths present:
  // present 0x03 with failed 0x02 gives PATH_FAILURE, present 0x03 with failed 0 gives OK.
  if (present != 0 || failed != 0) {
    tape.SetAttribute(Core::Attribute(
        "ATTR_NAME_MULTI_DOMAIN_STATUS",
        failed != 0 ? "ATTR_VALUE_MULTI_DOMAIN_STATUS_PATH_FAILURE" : "ATTR_VALUE_MULTI_DOMAIN_STATUS_OK"));
  }
}

}  // namespace

namespace Operations {

// The visited object is passed twice because the search needs it both as the parent that receives
// the children and as the target of the commands.
Core::OperationReturn DiscoverTapeDrive::Visit(Schema::ArrayController& controller) {
  return FindTapeDrives(controller, controller);
}

Core::OperationReturn DiscoverTapeDrive::Visit(Schema::DriveCage& cage) { return FindTapeDrives(cage, cage); }

Core::OperationReturn DiscoverTapeDrive::Visit(Schema::StorageSystem& system) {
  return FindTapeDrives(system, system);
}

// Only a failed IDENTIFY CONTROLLER ends the search and is returned; a drive that does not answer
// its inquiry is skipped and the result stays a success.
Core::OperationReturn DiscoverTapeDrive::FindTapeDrives(Core::Device& device, BMICDevice& bmic) {
  Core::OperationReturn result;
  SenseControllerCommand<IdentifyControllerTrait> identify(0, 0);
  if (!PerformBmicCommandAndReport(identify, bmic, result)) {
    return result;
  }
  const _IDENTIFY_CONTROLLER& identifyData = *identify.Data();
  const bool indexMode = (identifyData.bMoreControllerFlags & kSasFeatures) != 0;
  const PhysicalDriveMap boxes = CagedDriveNumbers(device, bmic, identifyData);
  const NonDiskDriveMap nonDisk(bmic, identify.WholeBlock());
  const bool isCage = dynamic_cast<Schema::DriveCage*>(&device) != nullptr;

  // System membership, multi-path support and the library handle are taken from the controlling
  // device, since the visited device may be a cage.
  const Common::shared_ptr<Core::Device> controlling = FindControllingDevice(device.GetSelf());
  const bool underSystem =
      controlling.Get() != nullptr &&
      controlling->HasAttributeValue(Schema::ATTR_NAME_TYPE, Schema::ATTR_VALUE_TYPE_STORAGE_SYSTEM);
  const bool multiPath = indexMode && Discovery::MultiPathSupported(controlling);
  ConcreteBMICDevice* library = dynamic_cast<ConcreteBMICDevice*>(controlling.Get());
  SELK_HANDLE handle = library != nullptr ? library->GetHandle() : nullptr;
  // Without a library handle the iterator gets a null pointer, not the address of a null handle.
  TapeDriveIterator tapes(handle != nullptr ? &handle : nullptr);

  const size_t positions = nonDisk.BitCount();
  // The 0xFFFF limit keeps the cast to 16 bits exact; position 0x10000 would otherwise come round
  // as 0.
  for (size_t position = 0; position < positions && position <= 0xFFFF; ++position) {
    const uint16_t n = uint16_t(position);
    // A cage keeps only the positions in its map, a controller or storage system only those
    // outside it. With position 5 in the map, isCage true goes on and isCage false skips, which
    // keeps a caged drive from being published under the controller too.
    if (!nonDisk.Test(n) || boxes.Test(n) != isCage) {
      continue;
    }
    // Position 5 stays 5 in index mode and becomes 133 in port mode. The inquiry and the library
    // match use this number, while the maps, the status read and the TapeDrive object use the
    // plain position.
    const uint16_t driveNumber = uint16_t(LibraryDriveNumber(n, indexMode));
    SensePhysicalDriveCommand<PassThroughSpecialInquiryTrait, 0> inquiry(driveNumber, 0);
    if (!inquiry.Perform(bmic)) {
      continue;
    }
    const _PASS_THROUGH_SPECIAL_INQUIRY& inquiryData = *inquiry.Data();
    // The top bit is masked off before the comparison, so 0x81 still counts as type 1.
    const uint8_t type = inquiryData.deviceInformationResponse.bDeviceType & 0x7F;
    if (type != kSequentialAccess && type != kCdDvd) {
      continue;
    }
    Common::copy_ptr<_PHYSICAL_DRIVE_STATUS> status;
    IdentifyPhysicalDrive(controlling, bmic, n, status);

    // Stays null when the library lists no tape drive with this number; the drive is published all
    // the same.
    SELK_HANDLE object = nullptr;
    for (SelkHandleIterator::const_iterator it = tapes.Begin(); it != tapes.End(); ++it) {
      if (tapes.GetNumber(*it) == driveNumber) {
        object = *it;
        break;
      }
    }
    Schema::TapeDrive* tape = new Schema::TapeDrive(object, n);
    PublishIdentity(*tape, *status.Get(), inquiryData, indexMode, underSystem, multiPath);
    Discovery::PublishChild(device, tape);
  }
  return result;
}

Common::shared_ptr<Core::Filter> DiscoverTapeDrive::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new DiscoverTapeDriveFilter());
}

}  // namespace Operations
