/*
 * Reads one logical drive's configuration block, dumps it as a structure node and then adds
 * meanings to the members of that node. The interpretation works on raw byte offsets into the
 * block and finds the nodes to annotate by member name, so offset and name must describe the same
 * field. Along the way it merges the drive's data and spare maps into the caller's visit values.
 * Controllers with more than 128 physical drives get two further maps, located through offset
 * words in the block.
 */
#include "diagnostics/LogicalDriveConfigDump.h"

#include "commands/ByteOrder.h"
#include "commands/ControllerCommand.h"
#include "commands/ControllerDriveMaps.h"
#include "commands/ControllerTraits.h"
#include "diagnostics/DumperFrame.h"
#include "diagnostics/LogicalDriveStatusDump.h"
#include "diagnostics/MemberAnnotation.h"
#include "diagnostics/TypeProxy.h"
#include "schema/Array.h"
#include "schema/LogicalDriveConfiguration.h"

namespace {

constexpr char kLogicalDriveConfigStructure[] = "LOGICAL_DRIVE_CONFIG";

// Each row ties a member name to a byte offset and a bit in the block, followed by the attribute,
// its two value texts and a status. The order of the two texts varies: the surface analysis rows
// put the disabled text first, the protection rows the enabled one. Bit 6 of byte 7 has no row and
// so gets no annotation.
const BlockBitMeaning kConfigBits[] = {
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

// An extended map: its member node behind the structure's members, then a
// drive-map node per set position (the position is the device number). A map
// that does not lie inside the block is left out.
template <class Map>
void AddExtendedConfigMap(const Common::shared_ptr<Core::AttributeComposite>& node,
                          const Common::copy_ptr<_LOGICAL_DRIVE_CONFIG>& block, const Map& map,
                          std::size_t offsetWord, const char* name) {
  // This check comes first because the offset word and the map bytes are used below without a
  // further one.
  if (map.Locate(reinterpret_cast<std::uint8_t*>(block.Get()), block.ByteSize()) == nullptr) return;
  // The word at offsetWord holds the map's own position in the block, low byte first: bytes 00 02
  // mean offset 512.
  const std::uint16_t offset =
      ByteOrder::ReadLittle16(reinterpret_cast<const std::uint8_t*>(block.Get()) + offsetWord);
  AddExtendedMemberNode(node, "BYTE []", map.BitCount(), offset, name,
                        FormatNumber<unsigned char>(map.Bytes(), map.ByteCount()));
  AnnotateByteDriveMap(node, name, map.Bytes(), map.ByteCount());
}

}  // namespace

// values.driveNumber must be set before the call, since it selects the drive that is queried.
void DumpLogicalDriveConfig(BMICDevice& device, const Common::shared_ptr<Core::AttributeComposite>& root,
                            LogicalDriveVisitValues& values) {
  SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> command(values.driveNumber, 0, 0);
  Common::shared_ptr<Core::AttributeComposite> node =
      PerformAndDump(command, &device, kLogicalDriveConfigStructure, root);
  // With no structure node the interpretation is skipped, so the assigned maps in values stay as
  // they were.
  if (node.Get() == nullptr) return;
  InterpretLogicalDriveConfig(node, command.WholeBlock(), device, values);
}

// Takes the node and block separately from the command, so it needs no send of its own to get
// them. The block must hold at least 132 bytes, because offsets up to 131 are read here without a
// length check.
void InterpretLogicalDriveConfig(const Common::shared_ptr<Core::AttributeComposite>& node,
                                 const Common::copy_ptr<_LOGICAL_DRIVE_CONFIG>& block, BMICDevice& device,
                                 LogicalDriveVisitValues& values) {
  const std::uint8_t* data = reinterpret_cast<const std::uint8_t*>(block.Get());
  const std::uint8_t mode = data[6];

  AnnotateMemberValue(node, "bDataDistributionMode", "ATTR_NAME_DATA_DISTRIBUTION_MODE",
                      Core::AttributeValue(DataDistributionModeName(mode)), nullptr);
  AnnotateBlockBits(node, data, kConfigBits);
  // The RAID name depends on three fields together: byte 12, the distribution mode from byte 6 and
  // the 16-bit word at 14.
  AnnotateMemberValue(node, "wFaultToleranceMode", "ATTR_NAME_RAID",
                      Core::AttributeValue(RaidLevelName(data[12], mode, ByteOrder::ReadLittle16(data + 14))),
                      nullptr);

  const std::uint32_t dataMap = ByteOrder::ReadLittle32(data + 46);
  const std::uint32_t spareMap = ByteOrder::ReadLittle32(data + 52);
  // Merged with OR so that drives already recorded in values are kept. A data map of 0x3 and a
  // spare map of 0x10 add 0x13 to the mask.
  values.assignedMask |= dataMap;
  AnnotateDriveMap(node, "dwDriveAssignmentMap", dataMap, values.self);
  values.assignedMask |= spareMap;
  AnnotateDriveMap(node, "dwSpareAssignmentMap", spareMap, values.self);

  // The two 16-byte maps are adjacent, data at 98 to 113 and spares at 114 to 129, and each covers
  // 16 * 8 = 128 positions. They are collected in assignedMap, apart from the 32-bit mask above.
  values.assignedMap |= DriveBitMap(data + 98, 16);
  AnnotateBigDriveMap(node, "pbBigDriveAssignmentMap", data + 98);
  values.assignedMap |= DriveBitMap(data + 114, 16);
  AnnotateBigDriveMap(node, "pbBigSpareAssignmentMap", data + 114);

  AnnotateMemberValue(node, "bDriveTypeMixFlag", "ATTR_NAME_DRIVE_TYPE_MIXING",
                      Core::AttributeValue(DriveTypeMixingName(data[131])), nullptr);

  // The extended maps are not part of the assigned drives; their member
  // nodes count positions, not bytes.
  if (device.GetMaxPhysicalDrives() <= 128) return;
  // 250 and 252 are the positions of the words that hold each map's offset, not the positions of
  // the maps themselves.
  AddExtendedConfigMap(node, block, DataDriveMap(device, block), 250, "bExtendedDriveAssignmentMap");
  AddExtendedConfigMap(node, block, SpareDriveMap(device, block), 252, "bExtendedSpareAssignmentMap");
}
