/*
 * Reads the status block of one physical drive and annotates its dumped members.
 * DumpPhysicalDriveStatus performs the command, then walks the raw reply at fixed offsets, giving
 * flags, names, statuses and device associations to members found by name. Flags whose meaning
 * depends on other bits go through AddMoreDeviceFlags and AddYetMoreDeviceFlags; the rest are
 * plain tables. The three per-phy arrays share one bounded entry count.
 */
#include "diagnostics/PhysicalDriveStatusDump.h"

#include <cstring>

#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "diagnostics/AssociationKeys.h"
#include "diagnostics/DumperFrame.h"
#include "diagnostics/DumperTables.h"
#include "schema/ArrayController.h"
#include "schema/PhysicalDrive.h"

using DumperTables::FlagBit;

namespace {

constexpr char kPhysicalDriveStatusStructure[] = "PHYSICAL_DRIVE_STATUS";
constexpr char kFlag[] = "ATTR_NAME_DEVICE_FLAG";
// The most entries read from a per-phy array. At this limit the arrays cover bytes 196 to 451, 708
// to 1219 and 1224 to 1479, which do not overlap and stay inside the 2,048-byte block.
constexpr std::size_t kPhyEntries = 256;

// Supplies the meta name that the flag members of this structure share, so callers give only the
// member, its value and the row.
void AddFlagBit(const Common::shared_ptr<Core::AttributeComposite>& node, const char* member,
                std::uint32_t value, const FlagBit& flag) {
  DumperTables::AddFlagBit(node, member, value, kFlag, flag);
}

const FlagBit kDeviceFlags[] = {
    {0, "ATTR_VALUE_DEVICE_FLAG_DISK_DRIVE_PRESENT", nullptr, nullptr, nullptr},
    {1, "ATTR_VALUE_DEVICE_FLAG_NON_DISK_DEVICE_PRESENT", nullptr, nullptr, nullptr},
    {2, "ATTR_VALUE_DEVICE_FLAG_WIDE_SCSI_TRANSFERS_ENABLED", nullptr, nullptr, nullptr},
    {3, "ATTR_VALUE_DEVICE_FLAG_SYNCHRONOUS_TRANSFERS_ENABLED", nullptr, nullptr, nullptr},
    {4, "ATTR_VALUE_DEVICE_FLAG_NARROW_TRANSFERS_ENABLED", nullptr, nullptr, nullptr},
    {5, "ATTR_VALUE_DEVICE_FLAG_WIDE_SCSI_DOWN_SHIFTED_TO_NARROW_SCSI", nullptr, ATTR_VALUE_STATUS_WARNING,
     nullptr},
    {6, "ATTR_VALUE_DEVICE_FLAG_ULTRA_SCSI_TRANSFERS_ENABLED", nullptr, nullptr, nullptr},
    {7, "ATTR_VALUE_DEVICE_FLAG_ULTRA2_SCSI_TRANSFERS_ENABLED", nullptr, nullptr, nullptr},
};

// Bit 0 has no row here because its clear meaning depends on bit 2; AddYetMoreDeviceFlags adds it
// first.
const FlagBit kYetMoreDeviceFlags[] = {
    {1, "ATTR_VALUE_DEVICE_FLAG_SUPPORTS_ONLY_DT_CLOCKING", nullptr, nullptr, nullptr},
    {2, "ATTR_VALUE_DEVICE_FLAG_SUPPORTS_DT_AND_ST_CLOCKING", nullptr, nullptr, nullptr},
    {3, "ATTR_VALUE_DEVICE_FLAG_U320_TRANSFERS_ENABLED", nullptr, nullptr, nullptr},
    {4, "ATTR_VALUE_DEVICE_FLAG_SUPPORTS_PACKETIZED_SCSI", nullptr, nullptr, nullptr},
    {5, "ATTR_VALUE_DEVICE_FLAG_DOES_NOT_SUPPORT_REDUNDANT_CONTROLLERS", nullptr, ATTR_VALUE_STATUS_WARNING,
     nullptr},
    {6, "ATTR_VALUE_DEVICE_FLAG_WRITE_CACHE_ENABLED_IN_CURRENT_MODE_PAGE", nullptr, ATTR_VALUE_STATUS_WARNING,
     nullptr},
    {7, "ATTR_VALUE_DEVICE_FLAG_DRIVE_WRITE_CACHE_SETTING_IS_CHANGEABLE", nullptr, nullptr, nullptr},
};

// Bit 5 has no row, so it gets no node even when it is set.
const FlagBit kEvenMoreDeviceFlags[] = {
    {0, "ATTR_VALUE_DEVICE_FLAG_QAS_IS_SUPPORTED", nullptr, nullptr, nullptr},
    {1, "ATTR_VALUE_DEVICE_FLAG_QAS_IS_ENABLED", nullptr, nullptr, nullptr},
    {2, "ATTR_VALUE_DEVICE_FLAG_SUPPORTS_SCSI_ARBITRATION_FAIRNESS", nullptr, nullptr, nullptr},
    {3, "ATTR_VALUE_DEVICE_FLAG_SMART_REPORTS_OVERHEAT", nullptr, ATTR_VALUE_STATUS_CRITICAL, nullptr},
    {4, "ATTR_VALUE_DEVICE_FLAG_PHY_TO_PHY_MAP_IS_SUPPORTED", nullptr, nullptr, nullptr},
    {6, "ATTR_VALUE_DEVICE_FLAG_NCQ_CAPABLE", nullptr, nullptr, nullptr},
    {7, "ATTR_VALUE_DEVICE_FLAG_NCQ_ENABLED", nullptr, nullptr, nullptr},
};

// Rows reach bit 14, so this table needs the full 16-bit word and not just its low byte.
const FlagBit kExtraDeviceFlags[] = {
    {0, "ATTR_VALUE_DEVICE_FLAG_ZONED_DEVICE", nullptr, nullptr, nullptr},
    {1, "ATTR_VALUE_DEVICE_FLAG_OVERHEATED_AT_LEAST_ONCE", nullptr, nullptr, nullptr},
    {10, "ATTR_VALUE_DEVICE_FLAG_WEAR_GAUGE_SUPPORTED", nullptr, nullptr, nullptr},
    {14, "ATTR_VALUE_DEVICE_FLAG_RAPID_PARITY_INITIALIZATION_CAPABLE", nullptr, nullptr, nullptr},
};

// Takes the neighbouring bDeviceFlags byte as well, since bit 4 has a meaning only for a device
// that is present. With more 0x05 and device 0x01, bit 0 says supported, bit 2 enabled and bit 4
// internal connector; the other bits are clear and have no clear meaning.
void AddMoreDeviceFlags(const Common::shared_ptr<Core::AttributeComposite>& node, std::uint8_t more,
                        std::uint8_t device) {
  const char* member = "bMoreDeviceFlags";
  const bool smart = more & 0x01;
  AddFlagBit(node, member, more,
             {0, "ATTR_VALUE_DEVICE_FLAG_SMART_PREDICTIVE_FAILURE_SUPPORTED",
              "ATTR_VALUE_DEVICE_FLAG_SMART_PREDICTIVE_FAILURE_NOT_SUPPORTED", nullptr, nullptr});
  // Bits 1 to 3 describe predictive failure reporting and are skipped when bit 0 says it is not
  // supported. Without this test, a drive lacking the feature would be reported as having it
  // disabled.
  if (smart) {
    AddFlagBit(node, member, more,
               {1, "ATTR_VALUE_DEVICE_FLAG_MNP_SINCE_FACTORY_RECORDS_SMART_PREDICTIVE_FAILURES", nullptr,
                ATTR_VALUE_STATUS_WARNING, nullptr});
    AddFlagBit(node, member, more,
               {2, "ATTR_VALUE_DEVICE_FLAG_SMART_PREDICTIVE_FAILURE_ENABLED",
                "ATTR_VALUE_DEVICE_FLAG_SMART_PREDICTIVE_FAILURE_DISABLED", nullptr,
                ATTR_VALUE_STATUS_INFORMATIONAL});
    AddFlagBit(node, member, more,
               {3, "ATTR_VALUE_DEVICE_FLAG_MNP_SINCE_POWER_RECORDS_SMART_PREDICTIVE_FAILURES", nullptr,
                ATTR_VALUE_STATUS_WARNING, nullptr});
  }
  // Bits 0 and 1 of the device byte stand for a disk drive and a non-disk device. With neither
  // present, a clear bit 4 would wrongly name an internal connector.
  if (device & 0x03) {
    AddFlagBit(node, member, more,
               {4, "ATTR_VALUE_DEVICE_FLAG_DEVICE_ATTACHED_TO_EXTERNAL_CONNECTOR",
                "ATTR_VALUE_DEVICE_FLAG_DEVICE_ATTACHED_TO_INTERNAL_CONNECTOR", nullptr, nullptr});
  }
  AddFlagBit(node, member, more,
             {5, "ATTR_VALUE_DEVICE_FLAG_CONFIGURED_DATA_DRIVE", nullptr, nullptr, nullptr});
  AddFlagBit(node, member, more,
             {6, "ATTR_VALUE_DEVICE_FLAG_CONFIGURED_SPARE_DRIVE", nullptr, nullptr, nullptr});
  AddFlagBit(node, member, more,
             {7, "ATTR_VALUE_DEVICE_FLAG_WRITE_CACHE_ENABLED_IN_SAVED_MODE_PAGE", nullptr,
              ATTR_VALUE_STATUS_INFORMATIONAL, nullptr});
}

void AddYetMoreDeviceFlags(const Common::shared_ptr<Core::AttributeComposite>& node, std::uint8_t flags) {
  // Bit 0 names its clear state only while the drive offers both clockings.
  const bool both = flags & 0x04;
  AddFlagBit(node, "bYetMoreDeviceFlags", flags,
             {0, "ATTR_VALUE_DEVICE_FLAG_DT_CLOCKING_MODE",
              both ? "ATTR_VALUE_DEVICE_FLAG_ST_CLOCKING_MODE" : nullptr, nullptr, nullptr});
  // The table follows bit 0, which keeps the nodes in ascending bit order.
  DumperTables::AddFlagBits(node, "bYetMoreDeviceFlags", flags, kFlag, kYetMoreDeviceFlags);
}

std::uint16_t Little16(const std::uint8_t* at) { return std::uint16_t(at[0] | (at[1] << 8)); }

std::uint32_t Little32(const std::uint8_t* at) {
  // The casts come before the shifts so that a high top byte is not shifted into the sign bit of
  // an int.
  return std::uint32_t(at[0]) | (std::uint32_t(at[1]) << 8) | (std::uint32_t(at[2]) << 16) |
         (std::uint32_t(at[3]) << 24);
}

// Makes the one-attribute map that the per-phy loops hand to AddIndex.
Core::AttributeMap Entry(const char* key, const Core::AttributeValue& value) {
  Core::AttributeMap map;
  map.Insert(Core::Attribute(key, value));
  return map;
}

}  // namespace

void DumpPhysicalDriveStatus(Operations::ReadDeviceDiagnosticInfo&, BMICDevice* device,
                             Common::shared_ptr<Core::AttributeComposite> parent,
                             const std::uint16_t& number) {
  SensePhysicalDriveCommand<IdentifyPhysicalDriveTrait, 1> command(number, 0);
  Common::shared_ptr<Core::AttributeComposite> node =
      PerformAndDump(command, device, kPhysicalDriveStatusStructure, parent);
  // Without a node there is no structure to annotate, and the fixed offsets below must not be
  // read.
  if (node.Get() == nullptr) return;
  // The block is never smaller than the structure's 2,048 bytes.
  const std::uint8_t* data = command.GetData();

  const bool stamped = data[101] != 0;
  // A zero byte means not stamped and is the state that carries the warning.
  SetMemberMeta(node, "bDrummelDriveStamped", "ATTR_NAME_STAMPED",
                Core::AttributeValue(stamped ? "ATTR_VALUE_STAMPED_YES" : "ATTR_VALUE_STAMPED_NO"),
                stamped ? nullptr : ATTR_VALUE_STATUS_WARNING);
  SetMemberMeta(node, "bLastFailureReason", "ATTR_NAME_LAST_FAILURE_REASON",
                Core::AttributeValue(LastFailureReasonName(data[102])));
  DumperTables::AddFlagBits(node, "bDeviceFlags", data[103], kFlag, kDeviceFlags);
  // Byte 103 is passed along with byte 104 because the connector bit depends on device presence.
  AddMoreDeviceFlags(node, data[104], data[103]);
  AddYetMoreDeviceFlags(node, data[106]);
  DumperTables::AddFlagBits(node, "bEvenMoreDeviceFlags", data[107], kFlag, kEvenMoreDeviceFlags);
  const std::uint32_t rpm = Little32(data + 116);
  SetMemberMeta(node, "dwRPM", "ATTR_NAME_ROTATIONAL_SPEED",
                Core::AttributeValue(std::uint32_t((rpm + 50) / 100 * 100)));
  Common::copy_ptr<_PHYSICAL_DRIVE_STATUS> copy;
  // PhysicalDriveInterfaceName takes the whole structure rather than one byte, so the raw reply is
  // first copied into a typed object.
  std::memcpy(static_cast<void*>(copy.Get()), data, sizeof(_PHYSICAL_DRIVE_STATUS));
  SetMemberMeta(node, "bDeviceType", "ATTR_NAME_INTERFACE",
                Core::AttributeValue(PhysicalDriveInterfaceName(copy)));

  const std::uint16_t phyCount = Little16(data + 194);
  // The count comes from the device and is limited before it is used as an index. A count of 300
  // walks 256 entries, and each of the three arrays gets a note with 256 as the number shown.
  const std::size_t phys = phyCount < kPhyEntries ? phyCount : kPhyEntries;
  if (phys < phyCount) {
    for (const char* member :
         {"bPHYConnectedDeviceType", "wPHYToAttachedDeviceIndex", "bNegotiatedLinkRate"}) {
      NoteCutAtBlockEnd(node, member, std::uint32_t(phys));
    }
  }
  for (std::size_t i = 0; i < phys; ++i) {
    AddIndex(node, "bPHYConnectedDeviceType", std::uint16_t(i),
             Entry("ATTR_NAME_META_VALUE",
                   MetaValue("ATTR_NAME_INTERFACE", Core::AttributeValue(InterfaceName(data[196 + i])))));
  }
  for (std::size_t i = 0; i < phys; ++i) {
    AddIndex(node, "wPHYToAttachedDeviceIndex", std::uint16_t(i),
             Entry("ATTR_NAME_ASSOCIATION",
                   Core::AttributeValue(MakeDeviceNumberKey(Little16(data + 708 + 2 * i)))));
  }
  // A zero byte leaves the member without a meaning or status; any other value is named and marked
  // as a warning.
  if (data[1221] != 0) {
    SetMemberMeta(node, "bKelpieSupport", "ATTR_NAME_KELPIE_SUPPORT",
                  Core::AttributeValue(KelpieDriveSupportName(data[1221])), ATTR_VALUE_STATUS_WARNING);
  }
  DumperTables::AddFlagBits(node, "wExtraDeviceFlags", Little16(data + 1222), kFlag, kExtraDeviceFlags);
  // Uses the same limited count as the two loops above, so an index means the same phy under all
  // three members.
  for (std::size_t i = 0; i < phys; ++i) {
    AddIndex(node, "bNegotiatedLinkRate", std::uint16_t(i),
             Entry("ATTR_NAME_META_VALUE",
                   MetaValue("ATTR_NAME_NEGOTIATED_LINK_RATE",
                             Core::AttributeValue(NegotiatedLinkRateName(data[1224 + i])))));
  }
  // Any set bit makes the whole map critical; the individual paths get no nodes of their own.
  if (data[1737] != 0) {
    Common::shared_ptr<Core::AttributeComposite> failure = FindMemberByName(node, "bRedundantPathFailureMap");
    // This is a copy, so the added status takes effect only when the map is written back below.
    // The member's other attributes are carried over with it.
    Core::AttributeMap map = failure->second.AsMap();
    map.Insert(Core::Attribute("ATTR_NAME_STATUS", Core::AttributeValue(ATTR_VALUE_STATUS_CRITICAL)));
    failure->second = map;
  }
}
