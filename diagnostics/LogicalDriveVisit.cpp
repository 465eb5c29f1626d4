/*
 * Collects a logical drive's diagnostic data by running a series of device reads, each appending
 * its node to one shared root. A LogicalDriveVisitValues object, looked up once from the drive and
 * its controller, carries the drive number, the controller and the assigned drives from read to
 * read. The configuration read fills in the assigned drives, so it must come before the status and
 * mirror-pair reads, which select their per-drive entries by them. The mirror-pair and
 * volume-profile reads are made only if their Wants functions agree. A failed read does not stop
 * those after it.
 */
#include "diagnostics/LogicalDriveVisit.h"

#include "commands/ByteOrder.h"
#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "common/Convert.h"
#include "core/DeviceLookup.h"
#include "diagnostics/AssociationKeys.h"
#include "diagnostics/DrivemapFilters.h"
#include "diagnostics/DumperFrame.h"
#include "diagnostics/LogicalDriveConfigDump.h"
#include "diagnostics/LogicalDriveDriveMaps.h"
#include "diagnostics/LogicalDriveStatusDump.h"
#include "diagnostics/MemberAnnotation.h"
#include "diagnostics/ReadDeviceDiagnosticInfo.h"
#include "diagnostics/ScsiPageDump.h"
#include "diagnostics/TypeProxy.h"
#include "schema/ArrayController.h"
#include "schema/ControllerFeatureFilters.h"
#include "schema/LogicalDrive.h"

namespace {

// The levels whose drives have a mirror partner or a parity group, in the
// order they are tested.
const char* const kPairedLevels[] = {
    "ATTR_VALUE_RAID_1",     "ATTR_VALUE_RAID_10", "ATTR_VALUE_RAID_1TMZ",
    "ATTR_VALUE_RAID_10TMZ", "ATTR_VALUE_RAID_50", "ATTR_VALUE_RAID_60",
};

// An index node of the mirror-pair table: position p of the logical drive
// and what its entry means.
Core::AttributeMap PairEntry(std::uint16_t position, const Core::AttributeValue& meta) {
  // Value and association both describe the position itself; what the table says about it, a
  // partner or a parity group, goes into the meta value.
  Core::AttributeMap entries;
  entries.Insert(Core::Attribute("ATTR_NAME_VALUE", Core::AttributeValue(position)));
  entries.Insert(Core::Attribute("ATTR_NAME_META_VALUE", meta));
  entries.Insert(
      Core::Attribute("ATTR_NAME_ASSOCIATION", Core::AttributeValue(MakeDeviceNumberKey(position))));
  return entries;
}

Core::AttributeValue PartnerMeta(std::uint16_t partner) {
  // Wrapping the partner's key in a meta value keeps it apart from the entry's own association,
  // which uses the same attribute name for the position.
  return MetaValue("ATTR_NAME_ASSOCIATION", Core::AttributeValue(MakeDeviceNumberKey(partner)));
}

// The extended pair table: its member node behind the structure's members
// and the partners of the logical drive's positions (below 128).
void AddExtendedPairs(const Common::shared_ptr<Core::AttributeComposite>& node, BMICDevice& device,
                      const Common::copy_ptr<_MIRROR_DRIVE_PAIR_INFO>& block,
                      const LogicalDriveVisitValues& values) {
  const PairedDriveArray pairs(device, block);
  // An extended table the block does not hold whole is left out.
  if (pairs.Locate(reinterpret_cast<std::uint8_t*>(block.Get()), block.ByteSize()) == nullptr) return;
  // Read only after the table was found inside the block; it is shown as the member's offset.
  const std::uint16_t offset =
      ByteOrder::ReadLittle16(reinterpret_cast<const std::uint8_t*>(block.Get()) + 512);
  AddExtendedMemberNode(node, "WORD []", pairs.BitCount(), offset, "wExtendedPairedDrive",
                        FormatNumber<unsigned short>(pairs.Bytes(), pairs.ByteCount()));
  // The loop covers the whole table, but the assigned map has nothing set from 128 on, so later
  // entries appear only in the member's value.
  for (std::size_t p = 0; p < pairs.BitCount(); ++p) {
    if (!values.assignedMap.Test(p)) continue;
    const std::uint16_t partner = ByteOrder::ReadLittle16(pairs.Bytes() + 2 * p);
    AttachIndexNode(node, "wExtendedPairedDrive", PairEntry(std::uint16_t(p), PartnerMeta(partner)));
  }
}

}  // namespace

LogicalDriveVisitValues LookUpLogicalDriveVisitValues(Schema::LogicalDrive& drive) {
  LogicalDriveVisitValues values;
  values.self = drive.GetSelf();
  const Common::shared_ptr<Core::Device> controlling = FindControllingDevice(values.self);
  // May be null if no array controller is found; the two Wants functions check for that before
  // using it.
  values.arrayController = FindArrayController(controlling);
  // Either filter is enough to set the offset to 0. Otherwise the value the structure starts with
  // stays in force, and the status interpretation subtracts it from the rebuilding drive's number.
  if (FilterSASControllerFeatures().Apply(controlling).IsAvailable() ||
      FilterSmallDrivemapController().Apply(controlling).IsAvailable()) {
    values.driveNumberOffset = 0;
  }
  values.driveNumber = drive.GetDriveNumber();
  return values;
}

void DumpIdentifyLogicalDrive(BMICDevice& device, const Common::shared_ptr<Core::AttributeComposite>& root,
                              const LogicalDriveVisitValues& values) {
  // Needs only the drive number from the values, so it can run before the assigned drives are
  // known.
  SenseLogicalDriveCommand<IdentifyLogicalDriveTrait> command(values.driveNumber, 0, 0);
  Common::shared_ptr<Core::AttributeComposite> node =
      PerformAndDump(command, &device, "IDENTIFY_LOGICAL_DRIVE", root);
  if (node.Get() == nullptr) return;
  // The configuration shows the same flag without a status; here a
  // logical drive the system cannot boot from is worth a note.
  AnnotateTwoStateBit(node, "bBIOSDisableFlag", command.GetData()[24], 0, "ATTR_NAME_BOOT_SUPPORT",
                      "ATTR_VALUE_BOOT_SUPPORT_DISABLED", "ATTR_VALUE_BOOT_SUPPORT_ENABLED",
                      ATTR_VALUE_STATUS_INFORMATIONAL, nullptr);
}

bool WantsMirrorDrivePairInfo(const LogicalDriveVisitValues& values, const Common::string& raid) {
  // Without an array controller nobody says the command is offered.
  const Schema::ArrayController* controller =
      dynamic_cast<const Schema::ArrayController*>(values.arrayController.Get());
  // The cast gives null both for a missing controller and for a device of another type, so this
  // one test covers both. The RAID level is compared only once the controller offers the command.
  if (controller == nullptr || !controller->SupportsMirrorDrivePairInfo()) return false;
  for (const char* level : kPairedLevels) {
    if (raid == level) return true;
  }
  return false;
}

void DumpMirrorDrivePairInfo(BMICDevice& device, const Common::shared_ptr<Core::AttributeComposite>& root,
                             const LogicalDriveVisitValues& values, const Common::string& raid) {
  SenseLogicalDriveCommand<MirrorDrivePairInfoTrait> command(values.driveNumber, 0, 0);
  Common::shared_ptr<Core::AttributeComposite> node =
      PerformAndDump(command, &device, "MIRROR_DRIVE_PAIR_INFO", root);
  if (node.Get() == nullptr) return;
  const std::uint8_t* data = command.GetData();
  // Only these two levels read an entry as a partner's device number; for the others it is a
  // parity group. An entry of 4 at position 1 thus becomes device number 4 on RAID 10, but group
  // "4" on RAID 50.
  const bool mirrored = raid == "ATTR_VALUE_RAID_1" || raid == "ATTR_VALUE_RAID_10";
  // The fixed table holds 256 entries; the assigned map reaches 128.
  for (std::size_t p = 0; p < 128; ++p) {
    // Positions of other logical drives are skipped. If the configuration read failed, the map is
    // empty and the table is dumped without index nodes.
    if (!values.assignedMap.Test(p)) continue;
    const std::uint16_t entry = ByteOrder::ReadLittle16(data + 2 * p);
    const Core::AttributeValue meta =
        mirrored ? PartnerMeta(entry)
                 : MetaValue("ATTR_NAME_PARITY_GROUP", Core::AttributeValue(Common::ToString(entry)));
    AttachIndexNode(node, "pwPairedDrive", PairEntry(std::uint16_t(p), meta));
  }
  // Exactly 512 stays with the fixed table. The whole block is passed because the extended table
  // lies where an offset in the reply points, and its bounds are checked against the block's size.
  if (ByteOrder::ReadLittle16(data + 514) > 512) AddExtendedPairs(node, device, command.WholeBlock(), values);
}

bool WantsVolumeProfileData(const LogicalDriveVisitValues& values) {
  // Without an array controller there is no name to ask.
  if (values.arrayController.Get() == nullptr ||
      !values.arrayController->HasAttribute("ATTR_NAME_CONTROLLER_NAME")) {
    return false;
  }
  // Asked for only after HasAttribute has confirmed it. The comparison is exact, so another name
  // means no read.
  const Common::string name = values.arrayController->GetValueString("ATTR_NAME_CONTROLLER_NAME");
  return name == "ATTR_VALUE_CONTROLLER_NAME_DRAVIN" || name == "ATTR_VALUE_CONTROLLER_NAME_BRAMBLE_CL";
}

void DumpVolumeProfileData(BMICDevice& device, const Common::shared_ptr<Core::AttributeComposite>& root,
                           const LogicalDriveVisitValues& values) {
  SenseLogicalDriveCommand<ReadVolumeProfileDataTrait> command(values.driveNumber, 0, 0);
  // The returned node is not needed, as nothing is interpreted; PerformAndDump has already put the
  // outcome under root.
  PerformAndDump(command, &device, "VOLUME_PROFILE_DATA_TOTAL", root);
}

Core::OperationReturn CollectLogicalDriveDiagnostics(Operations::ReadDeviceDiagnosticInfo& operation,
                                                     Schema::LogicalDrive& drive) {
  // Starts out null and is set by DiagnosticResultFrame, so the frame must be made before the
  // first dump.
  Common::shared_ptr<Core::AttributeComposite> root;
  Core::OperationReturn result =
      Operations::DiagnosticResultFrame(drive, "ATTR_VALUE_TYPE_LOGICAL_DRIVE", root);
  LogicalDriveVisitValues values = LookUpLogicalDriveVisitValues(drive);
  BMICDevice& device = drive;

  DumpIdentifyLogicalDrive(device, root, values);
  // The configuration dump ORs its drives into these two and leaves them alone on failure.
  // Clearing them first makes a failed read mean no assigned drives.
  values.assignedMask = 0;
  values.assignedMap = DriveBitMap();
  DumpLogicalDriveConfig(device, root, values);
  DumpLogicalDriveStatus(device, root, values);
  // A drive without a RAID attribute gives an empty string, which matches none of the paired
  // levels, so the mirror-pair read is skipped.
  const Common::string raid =
      drive.HasAttribute("ATTR_NAME_RAID") ? drive.GetValueString("ATTR_NAME_RAID") : Common::string();
  if (WantsMirrorDrivePairInfo(values, raid)) DumpMirrorDrivePairInfo(device, root, values, raid);
  if (WantsVolumeProfileData(values)) DumpVolumeProfileData(device, root, values);
  // The same drive is addressed through its SCSI interface for the VPD pages, while the reads
  // above went through its BMIC interface.
  SCSIDevice* volume = &drive;
  DumpVPDPage80(operation, volume, root);
  DumpVPDPage83(operation, volume, root);
  return result;
}
