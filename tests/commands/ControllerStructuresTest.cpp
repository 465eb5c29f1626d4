// The packed controller structures against the structure dictionary's rows:
// every member the engine names lies where the dictionary puts it, with the
// dictionary's size, and every structure is as long as the dictionary says.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "commands/ControllerStructures.h"
#include "tables/StructureRows.h"

namespace {

// Compares two descriptions of the same byte layouts: what the compiler gives for the packed
// structures, through offsetof and sizeof, and the rows that StructureRows finds by name. The
// first two tests each build a table with a macro that makes the lookup name and the measured type
// from one token, then walk it and look up a row per entry. The third test handles members that
// the C++ types group in a nested paths member while the rows list them singly under the owner.
// The tests share no state, so they can run in any order.
struct Expected {
  // The name without the leading underscore of the C++ type, because that is the spelling used as
  // the lookup key.
  const char* structure;
  const char* member;
  // Counted in bytes from the start of the named structure, so a member of a nested structure is
  // measured from the nested one, not from the structure that holds it.
  size_t offset;
  // For an array member this is the whole array, not one element, so the row has to give the full
  // length too.
  size_t size;
};

// Takes the structure name without its underscore, turns it into the lookup string and pastes the
// underscore back on for the type. ZAVO_MEMBER(DRIVE_PARAM_TABLE, bSectorsPerTrack) gives the two
// names as strings, then offsetof(_DRIVE_PARAM_TABLE, bSectorsPerTrack) and
// sizeof(_DRIVE_PARAM_TABLE::bSectorsPerTrack). A name the C++ type lacks therefore stops the
// build, while a name the rows lack only shows when the test runs. The sizeof operand is not
// evaluated, so no object is needed.
#define ZAVO_MEMBER(S, M) \
  Expected { #S, #M, offsetof(_##S, M), sizeof(_##S::M) }

// Checks just the members listed here, so a member added to a structure goes unchecked until it
// gets an entry. The nested path members of PHYSICAL_DRIVE_STATUS and SENSE_BUS_PARAMETERS are
// left to SharedPathRunMatchesBothOwners, because their C++ names do not match the row names one
// to one.
TEST(ControllerStructures, NamedMembersMatchTheDictionary) {
  // Nested structures are covered in two steps: boxInquiryData is checked as one block inside
  // SENSE_BUS_PARAMETERS, and its own members are checked under BOX_INQUIRY_DATA. Both kinds of
  // entry are needed to pin down the inner fields.
  const Expected members[] = {
      ZAVO_MEMBER(DRIVE_PARAM_TABLE, bSectorsPerTrack),
      ZAVO_MEMBER(LOGICAL_DRIVE_CONFIG, wAssignedDrives),
      ZAVO_MEMBER(LOGICAL_DRIVE_CONFIG, bMoreUnitFlags),
      ZAVO_MEMBER(LOGICAL_DRIVE_CONFIG, logicalDriveParamTable),
      ZAVO_MEMBER(LOGICAL_DRIVE_CONFIG, dwDriveAssignmentMap),
      ZAVO_MEMBER(LOGICAL_DRIVE_CONFIG, dwSpareAssignmentMap),
      ZAVO_MEMBER(LOGICAL_DRIVE_CONFIG, bConfigurationFlags),
      ZAVO_MEMBER(LOGICAL_DRIVE_CONFIG, dwDataOffset),
      ZAVO_MEMBER(LOGICAL_DRIVE_CONFIG, pbBigDriveAssignmentMap),
      ZAVO_MEMBER(LOGICAL_DRIVE_CONFIG, pbBigSpareAssignmentMap),
      ZAVO_MEMBER(LOGICAL_DRIVE_CONFIG, qwExtendedBlocksPerDrive),
      ZAVO_MEMBER(LOGICAL_DRIVE_CONFIG, wOffsetToExtendedDriveAssignmentMap),
      ZAVO_MEMBER(LOGICAL_DRIVE_CONFIG, wOffsetToExtendedSpareAssignmentMap),
      ZAVO_MEMBER(LOGICAL_DRIVE_CONFIG, bLUCacheBits),
      ZAVO_MEMBER(LOGICAL_DRIVE_CONFIG, wLUCacheOtherUnitNumber),

      ZAVO_MEMBER(IDENTIFY_CONTROLLER, bConfiguredLogicalDrives),
      ZAVO_MEMBER(IDENTIFY_CONTROLLER, dwConfigurationSignature),
      ZAVO_MEMBER(IDENTIFY_CONTROLLER, sRAMFirmwareRev),
      ZAVO_MEMBER(IDENTIFY_CONTROLLER, dwDrivePresentMap),
      ZAVO_MEMBER(IDENTIFY_CONTROLLER, dwExternalDriveMap),
      ZAVO_MEMBER(IDENTIFY_CONTROLLER, dwBoardID),
      ZAVO_MEMBER(IDENTIFY_CONTROLLER, dwNonDiskMap),
      ZAVO_MEMBER(IDENTIFY_CONTROLLER, bControllerFlags),
      ZAVO_MEMBER(IDENTIFY_CONTROLLER, bProtocolChipCount),
      ZAVO_MEMBER(IDENTIFY_CONTROLLER, dwMaximumBlocks),
      ZAVO_MEMBER(IDENTIFY_CONTROLLER, dwControllerClock),
      ZAVO_MEMBER(IDENTIFY_CONTROLLER, bDrivesPerBus),
      ZAVO_MEMBER(IDENTIFY_CONTROLLER, pbBigDrivePresentMap),
      ZAVO_MEMBER(IDENTIFY_CONTROLLER, pbBigNonDiskMap),
      ZAVO_MEMBER(IDENTIFY_CONTROLLER, wTaskFlags),
      ZAVO_MEMBER(IDENTIFY_CONTROLLER, bDPXSupport),
      ZAVO_MEMBER(IDENTIFY_CONTROLLER, pbFeaturesSupported),
      ZAVO_MEMBER(IDENTIFY_CONTROLLER, wTotalAvailableMemorySize),
      ZAVO_MEMBER(IDENTIFY_CONTROLLER, bMoreControllerFlags),
      ZAVO_MEMBER(IDENTIFY_CONTROLLER, wMaximumLogicalDevicesSupported),
      ZAVO_MEMBER(IDENTIFY_CONTROLLER, wExtendedLogicalUnitCount),
      ZAVO_MEMBER(IDENTIFY_CONTROLLER, wMaximumPhysicalDevicesSupported),
      ZAVO_MEMBER(IDENTIFY_CONTROLLER, wMaximumPhysicalDrivesPerLogicalUnit),
      ZAVO_MEMBER(IDENTIFY_CONTROLLER, bEnclosureCount),
      ZAVO_MEMBER(IDENTIFY_CONTROLLER, wOffsetToExtendedDrivePresentMap),
      ZAVO_MEMBER(IDENTIFY_CONTROLLER, wOffsetToExtendedNonDiskMap),
      ZAVO_MEMBER(IDENTIFY_CONTROLLER, dwYetMoreControllerFlags),
      ZAVO_MEMBER(IDENTIFY_CONTROLLER, dwMaximumSafeFullStripeSizeMB),
      ZAVO_MEMBER(IDENTIFY_CONTROLLER, wMaximumRAID45StripeSize),
      ZAVO_MEMBER(IDENTIFY_CONTROLLER, wMaximumRAID6StripeSize),
      ZAVO_MEMBER(IDENTIFY_CONTROLLER, dwEvenMoreControllerFlags),
      ZAVO_MEMBER(IDENTIFY_CONTROLLER, wHostInitializationCode),
      ZAVO_MEMBER(IDENTIFY_CONTROLLER, wKrilImageSize),
      ZAVO_MEMBER(IDENTIFY_CONTROLLER, wOptionRomFWBuild),
      ZAVO_MEMBER(IDENTIFY_CONTROLLER, wEncryptionStatus),
      ZAVO_MEMBER(IDENTIFY_CONTROLLER, dwExtraControllerFlags),

      ZAVO_MEMBER(LOGICAL_DRIVE_STATUS, bUnitStatus),
      ZAVO_MEMBER(LOGICAL_DRIVE_STATUS, dwDriveFailureMap),
      ZAVO_MEMBER(LOGICAL_DRIVE_STATUS, dwBlocksLeftToRecover),
      ZAVO_MEMBER(LOGICAL_DRIVE_STATUS, dwActiveSpareMap),
      ZAVO_MEMBER(LOGICAL_DRIVE_STATUS, bSpareToReplaceMap),
      ZAVO_MEMBER(LOGICAL_DRIVE_STATUS, bMediaExchanged),
      ZAVO_MEMBER(LOGICAL_DRIVE_STATUS, bExpandFailure),
      ZAVO_MEMBER(LOGICAL_DRIVE_STATUS, bUnitFlags),
      ZAVO_MEMBER(LOGICAL_DRIVE_STATUS, pbBigDriveFailureMap),
      ZAVO_MEMBER(LOGICAL_DRIVE_STATUS, pbBigActiveSpareMap),
      ZAVO_MEMBER(LOGICAL_DRIVE_STATUS, pbBigSpareToReplaceMap),
      ZAVO_MEMBER(LOGICAL_DRIVE_STATUS, qwBigBlocksLeftToRecover),
      ZAVO_MEMBER(LOGICAL_DRIVE_STATUS, wOffsetToExtendedDriveFailureMap),
      ZAVO_MEMBER(LOGICAL_DRIVE_STATUS, wOffsetToExtendedActiveSpareMap),
      ZAVO_MEMBER(LOGICAL_DRIVE_STATUS, wOffsetToExtendedSpareToReplaceMap),

      ZAVO_MEMBER(PHYSICAL_DRIVE_STATUS, bSCSIBus),
      ZAVO_MEMBER(PHYSICAL_DRIVE_STATUS, bSCSIID),
      ZAVO_MEMBER(PHYSICAL_DRIVE_STATUS, wBlockSize),
      ZAVO_MEMBER(PHYSICAL_DRIVE_STATUS, dwTotalBlocks),
      ZAVO_MEMBER(PHYSICAL_DRIVE_STATUS, dwReservedBlocks),
      ZAVO_MEMBER(PHYSICAL_DRIVE_STATUS, sDriveModel),
      ZAVO_MEMBER(PHYSICAL_DRIVE_STATUS, sDriveSerialNumber),
      ZAVO_MEMBER(PHYSICAL_DRIVE_STATUS, sDriveFirmwareRevision),
      ZAVO_MEMBER(PHYSICAL_DRIVE_STATUS, bLastFailureReason),
      ZAVO_MEMBER(PHYSICAL_DRIVE_STATUS, bMoreDeviceFlags),
      ZAVO_MEMBER(PHYSICAL_DRIVE_STATUS, sPhysicalPort),
      ZAVO_MEMBER(PHYSICAL_DRIVE_STATUS, bPhysicalBox),
      ZAVO_MEMBER(PHYSICAL_DRIVE_STATUS, bPhysicalBay),
      ZAVO_MEMBER(PHYSICAL_DRIVE_STATUS, dwRPM),
      ZAVO_MEMBER(PHYSICAL_DRIVE_STATUS, bDeviceType),
      ZAVO_MEMBER(PHYSICAL_DRIVE_STATUS, qwBIGTotalBlockCount),
      ZAVO_MEMBER(PHYSICAL_DRIVE_STATUS, dwRISSize),
      ZAVO_MEMBER(PHYSICAL_DRIVE_STATUS, bWWID),
      ZAVO_MEMBER(PHYSICAL_DRIVE_STATUS, wPHYCount),
      ZAVO_MEMBER(PHYSICAL_DRIVE_STATUS, bPHYConnectedDeviceType),
      ZAVO_MEMBER(PHYSICAL_DRIVE_STATUS, wPHYToAttachedDeviceIndex),
      ZAVO_MEMBER(PHYSICAL_DRIVE_STATUS, bBoxIndex),
      ZAVO_MEMBER(PHYSICAL_DRIVE_STATUS, bKelpieSupport),
      ZAVO_MEMBER(PHYSICAL_DRIVE_STATUS, wExtraDeviceFlags),
      ZAVO_MEMBER(PHYSICAL_DRIVE_STATUS, bNegotiatedLinkRate),
      ZAVO_MEMBER(PHYSICAL_DRIVE_STATUS, bLogicalBlocksPerPhysicalBlock),
      ZAVO_MEMBER(PHYSICAL_DRIVE_STATUS, wPowerOnHours),
      ZAVO_MEMBER(PHYSICAL_DRIVE_STATUS, wPercentEnduranceUsed),

      ZAVO_MEMBER(REDUNDANT_CONTROLLER_PARAMETERS, bCurrentControllerMode),
      ZAVO_MEMBER(REDUNDANT_CONTROLLER_PARAMETERS, bControllerStatus),
      ZAVO_MEMBER(REDUNDANT_CONTROLLER_PARAMETERS, bRedundantFailureReason),
      ZAVO_MEMBER(REDUNDANT_CONTROLLER_PARAMETERS, bSlotControlFlags),
      ZAVO_MEMBER(REDUNDANT_CONTROLLER_PARAMETERS, sLinkedControllerIdentifier),
      ZAVO_MEMBER(REDUNDANT_CONTROLLER_PARAMETERS, wMoreSlotControlFlags),
      ZAVO_MEMBER(REDUNDANT_CONTROLLER_PARAMETERS, dwCurrentLunOwnership),
      ZAVO_MEMBER(REDUNDANT_CONTROLLER_PARAMETERS, wOffsetToExtendedCurrentLunOwnership),

      ZAVO_MEMBER(BOX_INQUIRY_DATA, sVendorID),
      ZAVO_MEMBER(BOX_INQUIRY_DATA, sProductID),
      ZAVO_MEMBER(BOX_INQUIRY_DATA, sProductRevision),
      ZAVO_MEMBER(ALARM_STRUCTURE, bAlarmStatus),
      ZAVO_MEMBER(ALARM_STRUCTURE, bTempStatus),
      ZAVO_MEMBER(ALARM_STRUCTURE, bValidAlarmBits),
      ZAVO_MEMBER(SENSE_BUS_PARAMETERS, boxInquiryData),
      ZAVO_MEMBER(SENSE_BUS_PARAMETERS, bInquiryValid),
      ZAVO_MEMBER(SENSE_BUS_PARAMETERS, bPhysicalBox),
      ZAVO_MEMBER(SENSE_BUS_PARAMETERS, alarmData),
      ZAVO_MEMBER(SENSE_BUS_PARAMETERS, wConnectionFlags),
      ZAVO_MEMBER(SENSE_BUS_PARAMETERS, dwBusMap),
      ZAVO_MEMBER(SENSE_BUS_PARAMETERS, bSCSITargetID),
      ZAVO_MEMBER(SENSE_BUS_PARAMETERS, sPhysicalPort),
      ZAVO_MEMBER(SENSE_BUS_PARAMETERS, pbBigBusMap),
      ZAVO_MEMBER(SENSE_BUS_PARAMETERS, bBayCount),
      ZAVO_MEMBER(SENSE_BUS_PARAMETERS, sChassisSerialNumber),
      ZAVO_MEMBER(SENSE_BUS_PARAMETERS, bSEPCount),
      ZAVO_MEMBER(SENSE_BUS_PARAMETERS, wSEPDeviceNumbers),
      ZAVO_MEMBER(SENSE_BUS_PARAMETERS, wOffsetToExtendedBusMap),

      ZAVO_MEMBER(CACHE_CONFIG_STATUS, dwCacheDisabledMap),
      ZAVO_MEMBER(CACHE_CONFIG_STATUS, wReadCacheSize),
      ZAVO_MEMBER(CACHE_CONFIG_STATUS, wWriteCacheSize),
      ZAVO_MEMBER(CACHE_CONFIG_STATUS, bDisableFlag),
      ZAVO_MEMBER(CACHE_CONFIG_STATUS, wOffsetToExtendedCacheDisabledMap),
      ZAVO_MEMBER(CACHE_CONFIG_STATUS, bCacheConfigurationFlags),
      ZAVO_MEMBER(CACHE_CONFIG_STATUS, dwTotalStructureLength),
      ZAVO_MEMBER(CACHE_CONFIG_STATUS, dwCacheFlags),
      ZAVO_MEMBER(CACHE_CONFIG_STATUS, wCacheDisableCode),
      ZAVO_MEMBER(CACHE_CONFIG_STATUS, wTotalMemorySize),
      ZAVO_MEMBER(CACHE_CONFIG_STATUS, wBatteryCount),
      ZAVO_MEMBER(CACHE_CONFIG_STATUS, wFailedBatteries),
      ZAVO_MEMBER(CACHE_CONFIG_STATUS, bBoardPresent),
      ZAVO_MEMBER(CACHE_CONFIG_STATUS, bMemorySizeShiftFactor),
      ZAVO_MEMBER(CACHE_CONFIG_STATUS, wNonBatteryBackedMemorySize),
      ZAVO_MEMBER(CACHE_CONFIG_STATUS, bCacheSupportFlags),

      ZAVO_MEMBER(CONTROLLER_PARAMETERS, sHardwareName),
      ZAVO_MEMBER(CONTROLLER_PARAMETERS, bNVRAMFlags),
      ZAVO_MEMBER(CONTROLLER_PARAMETERS, bDriveConfigurationFlags),
      ZAVO_MEMBER(CONTROLLER_PARAMETERS, sAccessID),
      ZAVO_MEMBER(CONTROLLER_PARAMETERS, sPrimaryBootLUN),
      ZAVO_MEMBER(CONTROLLER_PARAMETERS, sSecondaryBootLUN),

      ZAVO_MEMBER(ADDITIONAL_PHYSICAL_PORT_INFO, bSASAddress),
      ZAVO_MEMBER(SUBSYSTEM_PARAMETERS, sChassisSerialNumber),
      ZAVO_MEMBER(SUBSYSTEM_PARAMETERS, sControllerSerialNumber),
      ZAVO_MEMBER(SUBSYSTEM_PARAMETERS, sCacheSerialNumber),
      ZAVO_MEMBER(SUBSYSTEM_PARAMETERS, bInternalPortCount),
      ZAVO_MEMBER(SUBSYSTEM_PARAMETERS, bExternalPortCount),
      ZAVO_MEMBER(SUBSYSTEM_PARAMETERS, additionalInternalPortInfo),
      ZAVO_MEMBER(SUBSYSTEM_PARAMETERS, additionalExternalPortInfo),
      ZAVO_MEMBER(EXTERNAL_BOX_PARAMETERS, boxInquiryData),

      ZAVO_MEMBER(SCSI_STANDARD_INQUIRY_DATA, deviceInfo),
      ZAVO_MEMBER(SCSI_STANDARD_INQUIRY_DATA, sVendorID),
      ZAVO_MEMBER(SCSI_STANDARD_INQUIRY_DATA, sProductID),
      ZAVO_MEMBER(SCSI_STANDARD_INQUIRY_DATA, sProductRevisionLevel),
      ZAVO_MEMBER(SCSI_STANDARD_INQUIRY_DATA, bVendorSpecific2),
      ZAVO_MEMBER(SCSI_DEVICE_INFORMATION, bDeviceType),
      ZAVO_MEMBER(SCSI_DEVICE_INFORMATION, sSerialNumber),
      ZAVO_MEMBER(SCSI_DRUMMEL_INQUIRY_DATA, sVendorID),
      ZAVO_MEMBER(SCSI_DRUMMEL_INQUIRY_DATA, sProductID),
      ZAVO_MEMBER(SCSI_DRUMMEL_INQUIRY_DATA, sProductRevisionLevel),
      ZAVO_MEMBER(PASS_THROUGH_SPECIAL_INQUIRY, standardInquiryResponse),
      ZAVO_MEMBER(PASS_THROUGH_SPECIAL_INQUIRY, deviceInformationResponse),
      ZAVO_MEMBER(PASS_THROUGH_SPECIAL_INQUIRY, drummelInquiryResponse),

      ZAVO_MEMBER(MIRROR_DRIVE_PAIR_INFO, pwPairedDrive),
      ZAVO_MEMBER(IDENTIFY_LOGICAL_DRIVE, sVolumeLabel),
      ZAVO_MEMBER(ERASE_STATE, wOffsetToPhysicalDriveEraseState),
      ZAVO_MEMBER(ERASE_STATE, wOffsetToLogicalDriveEraseState),
  };
  for (const Expected& m : members) {
    // Puts a label such as LOGICAL_DRIVE_CONFIG.wAssignedDrives on failures in this pass of the
    // loop, which would otherwise all point at the same source lines. The first operand must be a
    // std::string, since two plain character pointers cannot be added.
    SCOPED_TRACE(std::string(m.structure) + "." + m.member);
    // The lookup needs both names because member names repeat: sVendorID occurs in
    // BOX_INQUIRY_DATA, SCSI_STANDARD_INQUIRY_DATA and SCSI_DRUMMEL_INQUIRY_DATA, each with its
    // own place.
    const StructureRows::MemberRow* row = StructureRows::FindMember(m.structure, m.member);
    // Has to come before the comparisons, which dereference the row. A failed ASSERT returns from
    // the test body, so one missing row also ends the loop and the entries after it are not
    // compared in that run.
    ASSERT_NE(row, nullptr);
    // EXPECT lets the loop go on, so one run reports each mismatch up to the first missing row. In
    // a packed structure a field that is 2 bytes too short moves what follows it by 2, so a run of
    // offset failures usually has its cause just before the first one.
    EXPECT_EQ(row->offset, m.offset);
    // Catches a wrong width that no later offset reveals, for instance in the last listed member
    // of a structure or in one followed by unlisted bytes.
    EXPECT_EQ(row->size, m.size);
  }
}

// One row of the total-length table: the lookup name without the underscore, and the length in
// bytes that the compiler gives the matching type.
struct Size {
  const char* structure;
  size_t size;
};

// Uses the same naming rule as ZAVO_MEMBER: ZAVO_SIZE(ERASE_STATE) becomes the string
// "ERASE_STATE" paired with sizeof(_ERASE_STATE).
#define ZAVO_SIZE(S) \
  Size { #S, sizeof(_##S) }

// Complements the member test, which cannot see bytes missing or added after the last listed
// member. The total also matters where one structure is embedded in another, since it decides
// where the next member of the outer one begins.
TEST(ControllerStructures, StructuresHaveTheDictionarySize) {
  // Names the same structures as the member table above, but nothing links the two lists, so a new
  // structure has to be entered in both by hand.
  const Size sizes[] = {
      ZAVO_SIZE(DRIVE_PARAM_TABLE),
      ZAVO_SIZE(LOGICAL_DRIVE_CONFIG),
      ZAVO_SIZE(IDENTIFY_CONTROLLER),
      ZAVO_SIZE(LOGICAL_DRIVE_STATUS),
      ZAVO_SIZE(PHYSICAL_DRIVE_STATUS),
      ZAVO_SIZE(REDUNDANT_CONTROLLER_PARAMETERS),
      ZAVO_SIZE(BOX_INQUIRY_DATA),
      ZAVO_SIZE(ALARM_STRUCTURE),
      ZAVO_SIZE(SENSE_BUS_PARAMETERS),
      ZAVO_SIZE(CACHE_CONFIG_STATUS),
      ZAVO_SIZE(CONTROLLER_PARAMETERS),
      ZAVO_SIZE(ADDITIONAL_PHYSICAL_PORT_INFO),
      ZAVO_SIZE(SUBSYSTEM_PARAMETERS),
      ZAVO_SIZE(EXTERNAL_BOX_PARAMETERS),
      ZAVO_SIZE(SCSI_STANDARD_INQUIRY_DATA),
      ZAVO_SIZE(SCSI_DEVICE_INFORMATION),
      ZAVO_SIZE(SCSI_DRUMMEL_INQUIRY_DATA),
      ZAVO_SIZE(PASS_THROUGH_SPECIAL_INQUIRY),
      ZAVO_SIZE(MIRROR_DRIVE_PAIR_INFO),
      ZAVO_SIZE(IDENTIFY_LOGICAL_DRIVE),
      ZAVO_SIZE(ERASE_STATE),
  };
  for (const Size& s : sizes) {
    SCOPED_TRACE(s.structure);
    const StructureRows::StructureRow* row = StructureRows::FindStructure(s.structure);
    // Guards the dereference below; a structure without a row ends the test here and leaves the
    // remaining sizes uncompared.
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->size, s.size);
  }
}

// The shared path run stands in both owners where their rows put each
// member, the two arrays element by element.
template <class Owner>
void ExpectPathsWhereTheRowsAre(const char* owner) {
  // The same checks run once for each owner type, so the label is what tells the two apart in a
  // failure message.
  SCOPED_TRACE(owner);
  // Rows count from the start of the owner, while offsetof on _REDUNDANT_PATHS counts from the
  // start of the run. Adding this base turns the second into the first.
  const size_t base = offsetof(Owner, paths);
  // Finds the owner's row for one member and returns its offset. It takes a std::string so that
  // names assembled in the loop below can be passed as easily as literals.
  auto rowOffset = [&](const std::string& member) -> size_t {
    const StructureRows::MemberRow* row = StructureRows::FindMember(owner, member.c_str());
    // ASSERT_NE cannot stand here, because it leaves through a plain return and this lambda
    // returns a value. The member name is added to the message since the trace holds only the
    // owner.
    EXPECT_NE(row, nullptr) << member;
    // Returning 0 for a missing row avoids a null dereference and lets the other members still be
    // checked. The caller's comparison then fails as well, unless the expected offset is itself 0.
    return row != nullptr ? row->offset : 0;
  };
  // For the path members only offsets are compared, not sizes as in the member table.
  EXPECT_EQ(rowOffset("bRedundantPathPresentMap"),
            base + offsetof(_REDUNDANT_PATHS, bRedundantPathPresentMap));
  EXPECT_EQ(rowOffset("bRedundantPathFailureMap"),
            base + offsetof(_REDUNDANT_PATHS, bRedundantPathFailureMap));
  EXPECT_EQ(rowOffset("bActivePathNumber"), base + offsetof(_REDUNDANT_PATHS, bActivePathNumber));
  // Row names count from 1 and array indexes from 0: i = 0 looks up sMultiPathPort1 and i = 7
  // looks up sMultiPathPort8. The 8 is written out rather than taken from the arrays, so it must
  // be kept in step with them and with the rows.
  for (size_t i = 0; i < 8; ++i) {
    // Each port entry is an element with its own size, so the step is i times that size: the row
    // for sMultiPathPort3 must lie two elements past the start of the array.
    EXPECT_EQ(
        rowOffset("sMultiPathPort" + std::to_string(i + 1)),
        base + offsetof(_REDUNDANT_PATHS, sMultiPathPort) + i * sizeof(_REDUNDANT_PATHS::sMultiPathPort[0]));
    // Here i is added unscaled, which holds for one-byte elements: bMultiPathBox8 is expected 7
    // bytes after bMultiPathBox1. Wider elements would need the sizeof factor used for the ports.
    EXPECT_EQ(rowOffset("bMultiPathBox" + std::to_string(i + 1)),
              base + offsetof(_REDUNDANT_PATHS, bMultiPathBox) + i);
  }
}

// The type and the string in each call must name the same structure. Nothing checks that they
// agree, and a mismatched pair would compare one owner's layout with the other's rows.
TEST(ControllerStructures, SharedPathRunMatchesBothOwners) {
  ExpectPathsWhereTheRowsAre<_PHYSICAL_DRIVE_STATUS>("PHYSICAL_DRIVE_STATUS");
  ExpectPathsWhereTheRowsAre<_SENSE_BUS_PARAMETERS>("SENSE_BUS_PARAMETERS");
}

}  // namespace
