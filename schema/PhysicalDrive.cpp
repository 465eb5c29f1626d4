/*
 * Provides the tree node for a physical drive, together with functions that turn code bytes into
 * attribute value names and the command that identifies a drive. IdentifyPhysicalDrive fills a
 * status block, and PhysicalDriveInterfaceName reads such a block to name the drive's interface.
 * The other naming functions each take a single byte and map codes they do not list to an
 * "unknown" name, so they have an answer for any input.
 */
#include "schema/PhysicalDrive.h"

#include "commands/CommandTypes.h"
#include "common/Convert.h"
#include "schema/ArrayController.h"
#include "schema/ControllerFeatureFilters.h"
#include "schema/DeviceIdentity.h"
#include "schema/TypeNames.h"

namespace Schema {

PhysicalDrive::PhysicalDrive(SELK_HANDLE handle, uint16_t deviceNumber, uint32_t driveTypeCode)
    : ConcreteSCSIDevice(handle), m_deviceNumber(deviceNumber) {
  SetDeviceAttribute(*this, ATTR_NAME_TYPE, ATTR_VALUE_TYPE_PHYSICAL_DRIVE);
  // The number is stored as text here because pUniqueIdImpl appends this attribute to the id;
  // IsSameDevice uses the member instead. Changing one without the other would make identity and
  // id disagree.
  SetDeviceAttribute(*this, "ATTR_NAME_DEVICE_NUMBER", Common::ToString(deviceNumber));
  const char* const driveTypes[] = {"ATTR_VALUE_DRIVE_TYPE_DATA", "ATTR_VALUE_DRIVE_TYPE_SPARE",
                                    "ATTR_VALUE_DRIVE_TYPE_UNASSIGNED"};
  // Codes 0, 1 and 2 index the table. For any larger code the drive type attribute is not set at
  // all, so readers must allow for its absence.
  if (driveTypeCode < 3) {
    SetDeviceAttribute(*this, "ATTR_NAME_DRIVE_TYPE", driveTypes[driveTypeCode]);
  }
}

PhysicalDrive::PhysicalDrive(const PhysicalDrive& other)
    : CloneableInherit(other),
      BMICForwardDevice(other),
      ConcreteSCSIDevice(other),
      DeviceOperationRegistry<PhysicalDrive>(other),
      Common::LocalStaticAllocator<PhysicalDrive, 129, 8>(),
      m_deviceNumber(other.m_deviceNumber) {}

PhysicalDrive::~PhysicalDrive() {}

bool PhysicalDrive::IsSameDevice(const Core::Device& other) const {
  const PhysicalDrive* drive = dynamic_cast<const PhysicalDrive*>(&other);
  // Only the device number is compared, not the controller, so drives with equal numbers under
  // different controllers match here.
  return drive != nullptr && drive->m_deviceNumber == m_deviceNumber;
}

Core::OperationReturn PhysicalDrive::Accept(Core::VisitorDevice& visitor) {
  return Dispatch<VisitorPhysicalDrive>(visitor, *this);
}

Common::string PhysicalDrive::pUniqueIdImpl() {
  // The id builds on ControllingIdOfParent, where a phy uses ParentId. Device number 130 adds
  // ",PD:130" to it.
  return ControllingIdOfParent(*this) + ",PD:" + GetValueString("ATTR_NAME_DEVICE_NUMBER");
}

}  // namespace Schema

namespace {

// The position in the table is the failure code, so the nullptr entries must stay: without the
// four at 44 to 47, code 48 would no longer reach INVALID_TARGET_TSH. New names belong at the
// index of their code.
const char* const kLastFailureSuffixes[] = {
    "NO_FAILURE",                         // 0
    "INIT_REPLACEMENT_TOO_SMALL",         // 1
    "ERROR_ERASING_RIS",                  // 2
    "ERROR_SAVING_RIS",                   // 3
    "FAIL_DRIVE_COMMAND",                 // 4
    "MARK_BAD_FAILED",                    // 5
    "MARK_BAD_FAILED_IN_FINISH_REMAP",    // 6
    "TIMEOUT",                            // 7
    "AUTOSENSE_FAILED",                   // 8
    "MEDIUM_ERROR_1",                     // 9
    "MEDIUM_ERROR_2",                     // 10
    "NOT_READY_BAD_SENSE",                // 11
    "NOT_READY",                          // 12
    "HARDWARE_ERROR",                     // 13
    "ABORTED_COMMAND",                    // 14
    "WRITE_PROTECTED",                    // 15
    "SPIN_UP_FAILURE_IN_RECOVER",         // 16
    "REBUILD_WRITE_ERROR",                // 17
    "HOT_PLUG_REPLACEMENT_TOO_SMALL",     // 18
    "BUS_RESET_RECOVERY_ABORTED",         // 19
    "HOT_REMOVED",                        // 20
    "INIT_REQUEST_SENSE_FAILED",          // 21
    "INIT_START_UNIT_FAILED",             // 22
    "INQUIRY_FAILED",                     // 23
    "NON_DISK_DEVICE",                    // 24
    "READ_CAPACITY_FAILED",               // 25
    "INVALID_BLOCK_SIZE",                 // 26
    "HOT_PLUG_REQUEST_SENSE_FAILED",      // 27
    "HOT_PLUG_START_UNIT_FAILED",         // 28
    "WRITE_ERROR_AFTER_REMAP",            // 29
    "INIT_RESET_RECOVERY_ABORTED",        // 30
    "DEFERRED_WRITE_ERROR",               // 31
    "MISSING_IN_SAVE_RIS",                // 32
    "WRONG_REPLACE",                      // 33
    "GDP_VPD_INQUIRY_FAILED",             // 34
    "GDP_MODE_SENSE_FAILED",              // 35
    "DRIVE_NOT_IN_48BIT_MODE",            // 36
    "HOT_PLUG_DRIVE_TYPE_MIX",            // 37
    "INIT_DRIVE_TYPE_MIX",                // 38
    "PROTOCOL_ADAPTER_FAILED",            // 39
    "FAULTY_ID_BAY_EMPTY",                // 40
    "FAULTY_ID_BAY_OCCUPIED",             // 41
    "FAULTY_ID_INVALID_BAY",              // 42
    "WRITE_RETRIES_FAILED",               // 43
    nullptr,                              // 44
    nullptr,                              // 45
    nullptr,                              // 46
    nullptr,                              // 47
    "INVALID_TARGET_TSH",                 // 48
    "CHIM_HUNG_BUS",                      // 49
    "HOT_PLUG_DOMAIN_VALIDATION_FAILED",  // 50
    "INIT_DOMAIN_VALIDATION_FAILED",      // 51
    "INIT_HOT_PLUG_PROBE_FAILED",         // 52
    "CHIM_SCAN_FAILED",                   // 53
    "QUEUE_FULL_ON_ZERO",                 // 54
    "SMART_ERROR_REPORTED",               // 55
    "PHY_RESET_FAILED",                   // 56
    nullptr,                              // 57
    nullptr,                              // 58
    nullptr,                              // 59
    nullptr,                              // 60
    nullptr,                              // 61
    nullptr,                              // 62
    nullptr,                              // 63
    "ONLY_ONE_CTLR_CAN_SEE_DRIVE",        // 64
    "KC_VOLUME_FAILED",                   // 65
    "UNEXPECTED_REPLACEMENT",             // 66
};

// The first entry stands for code 128, and LastFailureReasonName subtracts 128 before it looks
// here. The table's length also sets the highest code accepted, now 131.
const char* const kOfflineFailureSuffixes[] = {
    "OFFLINE_ERASE",           // 128
    "OFFLINE_TOO_SMALL",       // 129
    "OFFLINE_DRIVE_TYPE_MIX",  // 130
    "OFFLINE_ERASE_COMPLETE",  // 131
};

}  // namespace

Common::string InterfaceName(const uint8_t& code) {
  const char* const names[] = {"ATTR_VALUE_INTERFACE_PARALLEL",    "ATTR_VALUE_INTERFACE_SATA",
                               "ATTR_VALUE_INTERFACE_SAS",         "ATTR_VALUE_INTERFACE_SATA_LOGICAL",
                               "ATTR_VALUE_INTERFACE_SAS_LOGICAL", "ATTR_VALUE_INTERFACE_EXPANDER",
                               "ATTR_VALUE_INTERFACE_SEP",         "ATTR_VALUE_INTERFACE_CONTROLLER",
                               "ATTR_VALUE_INTERFACE_SMP"};
  // Codes 0 to 8 are positions in the table, so code 2 gives SAS. Of the rest only 255 has a name
  // of its own; 9, for example, gives UNKNOWN.
  if (code < sizeof(names) / sizeof(names[0])) {
    return names[code];
  }
  return code == 255 ? "ATTR_VALUE_INTERFACE_PHY_NOT_CONNECTED" : "ATTR_VALUE_INTERFACE_UNKNOWN";
}

Common::string PhysicalDriveInterfaceName(const Common::copy_ptr<_PHYSICAL_DRIVE_STATUS>& status) {
  // The block is dereferenced without a check, so the caller must pass a status that holds one.
  const _PHYSICAL_DRIVE_STATUS& block = *status.Get();
  const uint8_t deviceType = block.bDeviceType;
  Common::string name = InterfaceName(deviceType);
  // Either sign is enough: a reported speed of exactly 1, or the 0x20 bit in the extra flags.
  const bool solidState = block.dwRPM == 1 || (block.wExtraDeviceFlags & 0x20) != 0;
  if (solidState) {
    // The plain and the logical form share one SSD name: device type 3 with a speed of 1 goes from
    // SATA_LOGICAL to SATA_SSD. Interfaces other than SATA and SAS keep their name even when the
    // drive is solid state.
    if (name == "ATTR_VALUE_INTERFACE_SATA" || name == "ATTR_VALUE_INTERFACE_SATA_LOGICAL") {
      name = "ATTR_VALUE_INTERFACE_SATA_SSD";
    } else if (name == "ATTR_VALUE_INTERFACE_SAS" || name == "ATTR_VALUE_INTERFACE_SAS_LOGICAL") {
      name = "ATTR_VALUE_INTERFACE_SAS_SSD";
    }
  }
  return name;
}

Common::string LastFailureReasonName(const uint8_t& code) {
  const char* suffix = nullptr;
  const size_t listed = sizeof(kLastFailureSuffixes) / sizeof(kLastFailureSuffixes[0]);
  if (code < listed) {
    suffix = kLastFailureSuffixes[code];
  } else if (code >= 128 &&
             code < 128 + sizeof(kOfflineFailureSuffixes) / sizeof(kOfflineFailureSuffixes[0])) {
    suffix = kOfflineFailureSuffixes[code - 128];
  }
  // A null suffix comes from a code outside both tables or from a gap inside the first, such as
  // 45; both end in UNKNOWN.
  return Common::string("ATTR_VALUE_LAST_FAILURE_REASON_") + (suffix != nullptr ? suffix : "UNKNOWN");
}

Common::string NegotiatedLinkRateName(const uint8_t& code) {
  // The whole byte is compared, so the caller must pass the rate code alone. 10 gives 6_0_GBPS,
  // but 0x1A, which has the same low four bits, gives UNKNOWN.
  switch (code) {
    case 1:
      return "ATTR_VALUE_NEGOTIATED_LINK_RATE_PHY_DISABLED";
    case 2:
      return "ATTR_VALUE_NEGOTIATED_LINK_RATE_NEGOTIATION_FAILED";
    case 3:
      return "ATTR_VALUE_NEGOTIATED_LINK_RATE_SATA_SPIN_UP_HOLD";
    case 8:
      return "ATTR_VALUE_NEGOTIATED_LINK_RATE_1_5_GBPS";
    case 9:
      return "ATTR_VALUE_NEGOTIATED_LINK_RATE_3_0_GBPS";
    case 10:
      return "ATTR_VALUE_NEGOTIATED_LINK_RATE_6_0_GBPS";
    default:
      return "ATTR_VALUE_NEGOTIATED_LINK_RATE_UNKNOWN";
  }
}

Core::OperationReturn IdentifyPhysicalDrive(Common::shared_ptr<Core::Device> device, BMICDevice& bmic,
                                            const uint16_t& index,
                                            Common::copy_ptr<_PHYSICAL_DRIVE_STATUS>& status) {
  // The drive number sent depends on the controller: index 5 is sent as 133, or as 5 when the SAS
  // feature filter accepts the device. The sum is computed as int and cut back to 16 bits, so an
  // index from 65408 up would wrap round to 0 and beyond.
  uint16_t number = static_cast<uint16_t>(index + 128);
  if (FilterSASControllerFeatures().Apply(device).IsAvailable()) {
    number = index;
  }
  // device only decides the numbering above; the command itself goes through bmic.
  SensePhysicalDriveCommand<IdentifyPhysicalDriveTrait, 1> command(number, 0);
  Core::OperationReturn result;
  PerformBmicCommandAndReport(command, bmic, result);
  // The block is handed over whatever the outcome of the command, so callers must check the
  // returned result before they rely on status.
  status = command.Block();
  return result;
}
