/*
 * Turns replies that hold one flag byte per physical drive into index nodes with a bit node for
 * each set flag that has a meaning. DumpMaintenanceOperation performs its command and hands the
 * raw reply to InterpretPerDriveFlags, which finds the fixed and extended arrays through a
 * PerDriveFlagFamily and calls AddDriveFlags for the bytes that are not zero. PerDriveIndexBase
 * relates fixed-array entries to device numbers; the extended array needs no such shift.
 */
#include "diagnostics/MaintenanceOperationDump.h"

#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "diagnostics/AssociationKeys.h"
#include "diagnostics/DrivemapFilters.h"
#include "diagnostics/DumperFrame.h"
#include "diagnostics/TypeProxy.h"
#include "schema/ControllerFeatureFilters.h"

using namespace DumperTables;

namespace {

constexpr char kMaintenanceOperationStructure[] = "MAINTENANCE_OPERATION";

const FlagBit kMaintenanceBits[] = {
    {0, "ATTR_VALUE_MAINTENANCE_FLAGS_BLINKING", nullptr, nullptr, nullptr},
    {1, "ATTR_VALUE_MAINTENANCE_FLAGS_POWER_SUPPLY_LOAD_TEST_A_RUNNING", nullptr, nullptr, nullptr},
    {2, "ATTR_VALUE_MAINTENANCE_FLAGS_POWER_SUPPLY_LOAD_TEST_B_RUNNING", nullptr, nullptr, nullptr},
};

// The fixed array fills bytes 8 to 263, so the 16-bit offset field of the extended array follows
// it directly at 264.
const PerDriveFlagFamily kMaintenance = {8,
                                         "pbMaintenanceFlags",
                                         264,
                                         "bExtendedMaintenanceFlags",
                                         "ATTR_NAME_MAINTENANCE_FLAGS",
                                         kMaintenanceBits,
                                         std::size(kMaintenanceBits)};

// One drive's index node under the member, with a node per set bit.
void AddDriveFlags(const Common::shared_ptr<Core::AttributeComposite>& structure, const char* member,
                   std::uint16_t index, std::uint16_t deviceNumber, std::uint8_t flags,
                   const PerDriveFlagFamily& family) {
  Core::AttributeMap map;
  map.Insert(Core::Attribute("ATTR_NAME_VALUE", Core::AttributeValue(index)));
  map.Insert(
      Core::Attribute("ATTR_NAME_ASSOCIATION", Core::AttributeValue(MakeDeviceNumberKey(deviceNumber))));
  // A member the structure lacks takes the node into the detached one.
  Common::shared_ptr<Core::AttributeComposite> node(
      new Core::AttributeComposite("ATTR_NAME_INDEX", Core::AttributeValue(map)));
  // The node is added before its bits; they still show up because the member and this function
  // share the same node.
  FindMemberByName(structure, member)->Add(node);
  for (std::size_t b = 0; b < family.bitCount; ++b) {
    const FlagBit& bit = family.bits[b];
    // Clear bits add nothing, and a set bit without a row is passed over: maintenance byte 0x09
    // gives one bit node, for bit 0.
    if (!((flags >> bit.bit) & 1)) continue;
    Core::AttributeMap bitMap;
    bitMap.Insert(Core::Attribute("ATTR_NAME_VALUE", Core::AttributeValue(bit.bit)));
    bitMap.Insert(
        Core::Attribute("ATTR_NAME_META_VALUE", MetaValue(family.metaName, Core::AttributeValue(bit.set))));
    if (bit.setStatus != nullptr) {
      bitMap.Insert(Core::Attribute("ATTR_NAME_STATUS", Core::AttributeValue(bit.setStatus)));
    }
    node->Add(Common::shared_ptr<Core::AttributeComposite>(
        new Core::AttributeComposite("ATTR_NAME_BIT_POSITION", Core::AttributeValue(bitMap))));
  }
}

}  // namespace

// Either feature filter is enough for base 0. A device without a controlling device cannot be
// tested and takes 128.
std::uint16_t PerDriveIndexBase(BMICDevice* device) {
  const Common::shared_ptr<Core::Device> controlling = ControllingDeviceOf(device);
  if (controlling.Get() == nullptr) return 128;
  if (FilterSASControllerFeatures().Apply(controlling).IsAvailable()) return 0;
  if (FilterSmallDrivemapController().Apply(controlling).IsAvailable()) return 0;
  return 128;
}

void InterpretPerDriveFlags(const Common::shared_ptr<Core::AttributeComposite>& structure,
                            const std::uint8_t* data, std::size_t length, BMICDevice* device,
                            std::uint16_t base, const PerDriveFlagFamily& family) {
  // The loop below stops at fixed.shown rather than 256, so it reads no further than the piece
  // that was found.
  const BlockPiece fixed = PieceAt(data, length, family.fixedOffset, 256);
  for (std::size_t i = 0; i < fixed.shown; ++i) {
    if (fixed.bytes[i] == 0) continue;
    // The node shows the raw entry number while its association uses the shifted one: with base
    // 128, entry 130 is shown as 130 and tied to device number 2.
    AddDriveFlags(structure, family.fixedMember, std::uint16_t(i), std::uint16_t(i - base), fixed.bytes[i],
                  family);
  }

  const std::uint16_t drives = device->GetMaxPhysicalDrives();
  // Up to 128 drives the fixed array is the whole result, and the extended offset field is not
  // looked at.
  if (drives <= 128) return;
  const BlockPiece piece = LocatePiece(data, length, family.extendedOffsetField, 2, drives);
  const Core::AttributeValue offset(std::uint16_t(piece.offset));
  // The member has to exist before the loop below, because AddDriveFlags finds it by name. Its
  // size is the full drive count even when fewer bytes are shown.
  AddHandMember(structure, "BYTE []", Core::AttributeValue(std::uint64_t(drives)), &offset,
                family.extendedMember, FormatNumber<unsigned char>(piece.bytes, piece.shown));
  if (piece.Cut()) NoteCutAtBlockEnd(structure, family.extendedMember, std::uint32_t(piece.shown));
  for (std::size_t j = 0; j < piece.shown; ++j) {
    if (piece.bytes[j] == 0) continue;
    // Here the entry number is the device number itself, so base is not subtracted.
    AddDriveFlags(structure, family.extendedMember, std::uint16_t(j), std::uint16_t(j), piece.bytes[j],
                  family);
  }
}

void DumpMaintenanceOperation(Operations::ReadDeviceDiagnosticInfo&, BMICDevice* device,
                              Common::shared_ptr<Core::AttributeComposite> parent) {
  const std::uint16_t base = PerDriveIndexBase(device);
  SenseControllerCommand<SenseMaintenanceTrait> command(0, 0);
  Common::shared_ptr<Core::AttributeComposite> node =
      PerformAndDump(command, device, kMaintenanceOperationStructure, parent);
  if (node.Get() == nullptr) return;
  InterpretPerDriveFlags(node, command.GetData(), command.GetDataSize(), device, base, kMaintenance);
}
