#include "diagnostics/LogicalDriveConfigDump.h"

#include "commands/ByteOrder.h"
#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "diagnostics/DumperFrame.h"
#include "schema/Array.h"
#include "schema/LogicalDriveConfiguration.h"

namespace {

constexpr char kStructure[] = "LOGICAL_DRIVE_CONFIG";

// A bit of a flag member with a meaning when set and, for a two-state bit,
// one when clear (null: a clear bit adds nothing).
struct ConfigBit {
  const char* member;
  std::size_t offset;
  std::uint8_t bit;
  const char* name;
  const char* setValue;
  const char* clearValue;
  const char* setStatus;
};

const ConfigBit kConfigBits[] = {
    {"bSurfaceAnalysisControl", 7, 0, "ATTR_NAME_SURFACE_ANALYSIS_CONSISTENCY",
     "ATTR_VALUE_SURFACE_ANALYSIS_CONSISTENCY_DISABLED", "ATTR_VALUE_SURFACE_ANALYSIS_CONSISTENCY_ENABLED",
     nullptr},
    {"bSurfaceAnalysisControl", 7, 1, "ATTR_NAME_SURFACE_ANALYSIS_CONSISTENCY_REPAIR",
     "ATTR_VALUE_SURFACE_ANALYSIS_CONSISTENCY_REPAIR_DISABLED",
     "ATTR_VALUE_SURFACE_ANALYSIS_CONSISTENCY_REPAIR_ENABLED", nullptr},
    {"bSurfaceAnalysisControl", 7, 2, "ATTR_NAME_SURFACE_ANALYSIS", "ATTR_VALUE_SURFACE_ANALYSIS_DISABLED",
     "ATTR_VALUE_SURFACE_ANALYSIS_ENABLED", nullptr},
    {"bSurfaceAnalysisControl", 7, 3, "ATTR_NAME_QUICK_REBUILD", "ATTR_VALUE_QUICK_REBUILD_DISABLED",
     "ATTR_VALUE_QUICK_REBUILD_ENABLED", nullptr},
    {"bSurfaceAnalysisControl", 7, 4, "ATTR_NAME_SURFACE_ANALYSIS_SKIP_NEVER_ACCESSED_REGIONS",
     "ATTR_VALUE_SURFACE_ANALYSIS_SKIP_NEVER_ACCESSED_REGIONS_DISABLED",
     "ATTR_VALUE_SURFACE_ANALYSIS_SKIP_NEVER_ACCESSED_REGIONS_ENABLED", nullptr},
    {"bSurfaceAnalysisControl", 7, 5, "ATTR_NAME_READ_PROTECT", "ATTR_VALUE_READ_PROTECT_ENABLED",
     "ATTR_VALUE_READ_PROTECT_DISABLED", ATTR_VALUE_STATUS_WARNING},
    {"bSurfaceAnalysisControl", 7, 7, "ATTR_NAME_WRITE_PROTECT", "ATTR_VALUE_WRITE_PROTECT_ENABLED",
     "ATTR_VALUE_WRITE_PROTECT_DISABLED", ATTR_VALUE_STATUS_WARNING},
    {"bConfigurationFlags", 57, 0, "ATTR_NAME_STATE", "ATTR_VALUE_STATE_POTENTIAL_STRIPE_SIZE_LOCK_UP",
     nullptr, ATTR_VALUE_STATUS_CRITICAL},
    {"bBIOSDisableFlag", 73, 0, "ATTR_NAME_BOOT_SUPPORT", "ATTR_VALUE_BOOT_SUPPORT_DISABLED",
     "ATTR_VALUE_BOOT_SUPPORT_ENABLED", nullptr},
};

}  // namespace

void DumpLogicalDriveConfig(BMICDevice& device, const Common::shared_ptr<Core::AttributeComposite>& root,
                            LogicalDriveVisitValues& values) {
  SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> command(values.driveNumber, 0, 0);
  Common::shared_ptr<Core::AttributeComposite> node = PerformAndDump(command, &device, kStructure, root);
  if (node.Get() == nullptr) return;
  InterpretLogicalDriveConfig(node, command.WholeBlock(), device, values);
}

void InterpretLogicalDriveConfig(const Common::shared_ptr<Core::AttributeComposite>& node,
                                 const Common::copy_ptr<_LOGICAL_DRIVE_CONFIG>& block, BMICDevice& device,
                                 LogicalDriveVisitValues& values) {
  const std::uint8_t* data = reinterpret_cast<const std::uint8_t*>(block.Get());
  const std::uint8_t mode = data[6];

  // Interim: calls AnnotateMemberValue once it lands (bDataDistributionMode:
  // "ATTR_NAME_DATA_DISTRIBUTION_MODE" = DataDistributionModeName(mode)).
  (void)DataDistributionModeName(mode);
  for (const ConfigBit& row : kConfigBits) {
    // Interim: calls AnnotateTwoStateBit (clearValue given) or AnnotateFlagBit
    // once they land.
    (void)row;
  }
  // Interim: calls AnnotateMemberValue once it lands (wFaultToleranceMode:
  // "ATTR_NAME_RAID" = RaidLevelName(data[12], mode, word at 14)).
  (void)RaidLevelName(data[12], mode, ByteOrder::ReadLittle16(data + 14));

  const std::uint32_t dataMap = ByteOrder::ReadLittle32(data + 46);
  const std::uint32_t spareMap = ByteOrder::ReadLittle32(data + 52);
  values.assignedMask |= dataMap;
  values.assignedMask |= spareMap;
  // Interim: calls AnnotateDriveMap once it lands (dwDriveAssignmentMap,
  // dwSpareAssignmentMap, with values.self).

  values.assignedMap |= DriveBitMap(data + 98, 16);
  values.assignedMap |= DriveBitMap(data + 114, 16);
  // Interim: calls AnnotateBigDriveMap once it lands (pbBigDriveAssignmentMap,
  // pbBigSpareAssignmentMap).

  // Interim: calls AnnotateMemberValue once it lands (bDriveTypeMixFlag:
  // "ATTR_NAME_DRIVE_TYPE_MIXING" = DriveTypeMixingName(data[131])).
  (void)DriveTypeMixingName(data[131]);

  // Interim: calls AnnotateExtendedDriveMap once it lands
  // (bExtendedDriveAssignmentMap through DataDriveMap,
  // bExtendedSpareAssignmentMap through SpareDriveMap; the device in the
  // controller's place).
  (void)device;
  (void)node;
}
