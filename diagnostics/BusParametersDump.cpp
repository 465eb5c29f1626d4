/*
 * Reads the bus parameters of one box and port and adds meaning to the raw members that
 * PerformAndDump has created. An identify command runs first, because one of its flag bits decides
 * how the high byte of the connection flags is read. Fixed-offset fields are interpreted next,
 * then the variable areas, which are located through offsets stored in the reply itself. Those
 * areas get members made by hand before index or position nodes are attached to them. List counts
 * and area lengths are limited before use, and a cut is noted on the member concerned.
 */
#include "diagnostics/BusParametersDump.h"

#include "commands/ByteOrder.h"
#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "diagnostics/AssociationKeys.h"
#include "diagnostics/DiagnosticDriveMaps.h"
#include "diagnostics/DumperFrame.h"
#include "diagnostics/DumperTables.h"
#include "diagnostics/StructureDump.h"
#include "diagnostics/TypeProxy.h"
#include "schema/ControllerFeatureFilters.h"
#include "schema/SEP.h"

using namespace DumperTables;

namespace {

constexpr char kBusParametersStructure[] = "SENSE_BUS_PARAMETERS";
constexpr char kConnectionFlag[] = "ATTR_NAME_CONNECTION_FLAG";
// The per-box arrays of enclosure processors and expanders hold 16 entries.
constexpr std::size_t kListEntries = 16;

// Bits 0 and 1 are missing here because their status depends on each other; AddConnectionFlags
// builds those two entries itself.
const FlagBit kLowConnectionFlags[] = {
    {2, "ATTR_VALUE_CONNECTION_FLAG_DOWNGRADED_FROM_WIDE_TO_NARROW", nullptr, ATTR_VALUE_STATUS_WARNING,
     nullptr},
    {3, "ATTR_VALUE_CONNECTION_FLAG_BASTRION_STORAGE_DETECTED", nullptr, nullptr, nullptr},
    {4, "ATTR_VALUE_CONNECTION_FLAG_UNSUPPORTED_BACKPLANE_ATTACHED_TO_BUS", nullptr,
     ATTR_VALUE_STATUS_WARNING, nullptr},
    {5, "ATTR_VALUE_CONNECTION_FLAG_ENCLOSURE_INTERRUPT_TEST_FAILED", nullptr, ATTR_VALUE_STATUS_WARNING,
     nullptr},
    {6, "ATTR_VALUE_CONNECTION_FLAG_PROTOCOL_CHIP_NOT_PRESENT", nullptr, ATTR_VALUE_STATUS_WARNING, nullptr},
    {7, "ATTR_VALUE_CONNECTION_FLAG_BACKPLANE_SELECTION_ERROR", nullptr, ATTR_VALUE_STATUS_WARNING, nullptr},
};

// The high byte without the controller's connection-flags bit...
const FlagBit kOldHighConnectionFlags[] = {
    {12, "ATTR_VALUE_CONNECTION_FLAG_TERMINATION_POWER_ERROR", nullptr, ATTR_VALUE_STATUS_CRITICAL, nullptr},
    {15, "ATTR_VALUE_CONNECTION_FLAG_CONNECTION_ERROR", nullptr, ATTR_VALUE_STATUS_CRITICAL, nullptr},
};

// ... and with it.
const FlagBit kHighConnectionFlags[] = {
    {8, "ATTR_VALUE_CONNECTION_FLAG_PSOC_OUT_OF_REVISION", nullptr, ATTR_VALUE_STATUS_CRITICAL, nullptr},
    {9, "ATTR_VALUE_CONNECTION_FLAG_PSOC_ERROR", nullptr, ATTR_VALUE_STATUS_CRITICAL, nullptr},
    {10, "ATTR_VALUE_CONNECTION_FLAG_PHY_ERRORS_DETECTED", nullptr, ATTR_VALUE_STATUS_WARNING, nullptr},
    {11, "ATTR_VALUE_CONNECTION_FLAG_SGPIO_ERROR", nullptr, ATTR_VALUE_STATUS_CRITICAL, nullptr},
    {12, "ATTR_VALUE_CONNECTION_FLAG_SINGLE_PORTED_DEVICE_WHERE_ONLY_IO_MODULE_2_PRESENT", nullptr,
     ATTR_VALUE_STATUS_CRITICAL, nullptr},
    {13, "ATTR_VALUE_CONNECTION_FLAG_REDUNDANT_IO_MODULES_NOT_CABLED_FOR_GOOD_FAULT_TOLERANCE", nullptr,
     ATTR_VALUE_STATUS_WARNING, nullptr},
    {14, "ATTR_VALUE_CONNECTION_FLAG_IO_MODULES_HAVE_MULTIPLE_PATHS_TO_CONTROLLER", nullptr,
     ATTR_VALUE_STATUS_WARNING, nullptr},
    {15, "ATTR_VALUE_CONNECTION_FLAG_BOX_FAILURE_DUE_TO_PRIMARY_IO_MODULE", nullptr,
     ATTR_VALUE_STATUS_CRITICAL, nullptr},
};

// These bits belong to a separate byte of the reply, so numbering starts again at 0. Bit 2 chooses
// between two numbering schemes and is the one entry that carries a second name.
const FlagBit kMoreConnectionFlags[] = {
    {0, "ATTR_VALUE_CONNECTION_FLAG_RUNNING_IN_LVD_MODE", nullptr, nullptr, nullptr},
    {1, "ATTR_VALUE_CONNECTION_FLAG_DAUGHTERCARD_ATTACHED", nullptr, nullptr, nullptr},
    {2, "ATTR_VALUE_CONNECTION_FLAG_USING_BAY_NUMBERING", "ATTR_VALUE_CONNECTION_FLAG_USING_ID_NUMBERING",
     nullptr, nullptr},
    {3, "ATTR_VALUE_CONNECTION_FLAG_UNSUPPORTED_FLASH_ROM", nullptr, ATTR_VALUE_STATUS_CRITICAL, nullptr},
    {4, "ATTR_VALUE_CONNECTION_FLAG_U160_DISABLED", nullptr, ATTR_VALUE_STATUS_CRITICAL, nullptr},
    {5, "ATTR_VALUE_CONNECTION_FLAG_BLINK_NOT_SUPPORTED", nullptr, ATTR_VALUE_STATUS_INFORMATIONAL, nullptr},
    {6, "ATTR_VALUE_CONNECTION_FLAG_INCORRECT_CABLING", nullptr, ATTR_VALUE_STATUS_CRITICAL, nullptr},
    {7, "ATTR_VALUE_CONNECTION_FLAG_BOX_SUPPORTS_IO_MODULE_REDUNDANCY", nullptr, nullptr, nullptr},
};

// Wraps a single attribute as the map that AddIndex takes for an index node.
Core::AttributeMap OneEntry(const char* key, const Core::AttributeValue& value) {
  Core::AttributeMap map;
  map.Insert(Core::Attribute(key, value));
  return map;
}

// A count of list entries, stopped at the end of its 16-entry array.
std::size_t ListCount(const Common::shared_ptr<Core::AttributeComposite>& node, const char* member,
                      std::uint8_t count) {
  // A count of 20 is noted as cut and returned as 16. The arrays lie back to back in the reply, so
  // a larger count would read the next field as list entries.
  if (count <= kListEntries) return count;
  NoteCutAtBlockEnd(node, member, kListEntries);
  return kListEntries;
}

void AddConnectionFlags(const Common::shared_ptr<Core::AttributeComposite>& node, std::uint16_t flags,
                        bool connectionBit) {
  const char* member = "wConnectionFlags";
  // One connector in use is normal and carries no status. Both in use at once (flags & 3 equal to
  // 3) marks both entries critical, which a fixed table could not express.
  const bool both = (flags & 0x0003) == 0x0003;
  AddFlagBit(node, member, flags, kConnectionFlag,
             {0, "ATTR_VALUE_CONNECTION_FLAG_EXTERNAL_CONNECTOR_IS_USED", nullptr,
              both ? ATTR_VALUE_STATUS_CRITICAL : nullptr, nullptr});
  AddFlagBit(node, member, flags, kConnectionFlag,
             {1, "ATTR_VALUE_CONNECTION_FLAG_INTERNAL_CONNECTOR_IS_USED", nullptr,
              both ? ATTR_VALUE_STATUS_CRITICAL : nullptr, nullptr});
  AddFlagBits(node, member, flags, kConnectionFlag, kLowConnectionFlags);
  // The same bit can mean different things in the two tables: bit 12 is a termination power error
  // in the old one and a single-ported device in the new one. Exactly one table may be applied.
  if (connectionBit) {
    AddFlagBits(node, member, flags, kConnectionFlag, kHighConnectionFlags);
  } else {
    AddFlagBits(node, member, flags, kConnectionFlag, kOldHighConnectionFlags);
  }
}

// A hand-built index node {"ATTR_NAME_VALUE": index (8-bit), meta value}.
void AddByteIndex(const Common::shared_ptr<Core::AttributeComposite>& node, const char* member,
                  std::uint8_t index, const char* metaName, std::uint8_t value) {
  Core::AttributeMap map;
  map.Insert(Core::Attribute("ATTR_NAME_VALUE", Core::AttributeValue(index)));
  map.Insert(Core::Attribute("ATTR_NAME_META_VALUE", MetaValue(metaName, Core::AttributeValue(value))));
  // The lookup result is used without a test, so the member must already exist under the node;
  // AddModules adds pbModuleCount before calling this.
  FindMemberByName(node, member)
      ->Add(Common::shared_ptr<Core::AttributeComposite>(
          new Core::AttributeComposite("ATTR_NAME_INDEX", Core::AttributeValue(map))));
}

// One status byte per module: a member of the bytes and an index node each.
void AddModuleStatuses(const Common::shared_ptr<Core::AttributeComposite>& node, const std::uint8_t* data,
                       std::size_t length, std::size_t offset, std::uint8_t count, const char* member,
                       const char* metaName, const char* (*statusName)(std::uint8_t)) {
  // The piece holds the wanted bytes as far as the reply reaches. The member's size below still
  // states the full count, while text and index nodes cover the bytes shown.
  const BlockPiece piece = PieceAt(data, length, offset, count);
  const Core::AttributeValue at{std::uint32_t(offset)};
  AddHandMember(node, "BYTE []", Core::AttributeValue(count), &at, member,
                FormatNumber<unsigned char>(piece.bytes, piece.shown));
  if (piece.Cut()) NoteCutAtBlockEnd(node, member, std::uint32_t(piece.shown));
  for (std::size_t i = 0; i < piece.shown; ++i) {
    // The status text comes from the function passed in, which lets fans and power supplies share
    // this code with their own name tables.
    AddIndex(node, member, std::uint16_t(i),
             OneEntry("ATTR_NAME_META_VALUE",
                      MetaValue(metaName, Core::AttributeValue(statusName(piece.bytes[i])))));
  }
}

void AddModules(const Common::shared_ptr<Core::AttributeComposite>& node, const std::uint8_t* data,
                std::size_t length) {
  const std::uint16_t at = ByteOrder::ReadLittle16(data + 416);
  const std::uint32_t total = ByteOrder::ReadLittle32(data + 412);
  // A zero offset means the reply has no module area, and an offset at or past the total length
  // stored in the reply is treated the same way. Neither case adds a node.
  if (at == 0 || at >= total) return;
  const BlockPiece counts = PieceAt(data, length, at, 16);
  const Core::AttributeValue offset(at);
  AddHandMember(node, "BYTE []", Core::AttributeValue(std::uint8_t(16)), &offset, "pbModuleCount",
                FormatNumber<unsigned char>(counts.bytes, counts.shown));
  if (counts.Cut()) NoteCutAtBlockEnd(node, "pbModuleCount", std::uint32_t(counts.shown));
  // If the reply ends before a count byte, that count reads as 0 and its status list is empty.
  const std::uint8_t fans = counts.shown > 0 ? counts.bytes[0] : 0;
  const std::uint8_t supplies = counts.shown > 1 ? counts.bytes[1] : 0;
  AddByteIndex(node, "pbModuleCount", 0, "ATTR_NAME_FAN_MODULE_COUNT", fans);
  AddByteIndex(node, "pbModuleCount", 1, "ATTR_NAME_POWER_SUPPLY_MODULE_COUNT", supplies);
  // Fan statuses follow the 16 count bytes directly and supply statuses follow the fans. With the
  // area at 600 and 3 fans, fans occupy 616 to 618 and supplies start at 619, so a wrong fan count
  // would shift the supply list too.
  AddModuleStatuses(node, data, length, std::size_t(at) + 16, fans, "pbFanModuleStatus",
                    "ATTR_NAME_FAN_MODULE_STATUS", &DumpFanModuleStatus);
  AddModuleStatuses(node, data, length, std::size_t(at) + 16 + fans, supplies, "pbPowerSupplyModuleStatus",
                    "ATTR_NAME_POWER_SUPPLY_MODULE_STATUS", &DumpPowerSupplyModuleStatus);
}

// An extended drive map as a member of its own, a position per set bit.
void AddExtendedMap(const Common::shared_ptr<Core::AttributeComposite>& node, const std::uint8_t* data,
                    std::size_t length, std::size_t offsetField, const char* member, std::uint16_t drives) {
  // The drive count is rounded up to whole bytes: 130 drives need (130 + 7) / 8 = 17 bytes.
  const BlockPiece piece = LocatePiece(data, length, offsetField, 2, (std::size_t(drives) + 7) / 8);
  const Core::AttributeValue offset(std::uint16_t(piece.offset));
  // The size is given in bit positions rather than bytes, so 17 wanted bytes are presented as 136.
  // The cut note below uses the same unit.
  AddHandMember(node, "BYTE []", Core::AttributeValue(std::uint64_t(piece.wanted) * 8), &offset, member,
                FormatNumber<unsigned char>(piece.bytes, piece.shown));
  if (piece.Cut()) NoteCutAtBlockEnd(node, member, std::uint32_t(piece.shown * 8));
  for (std::size_t p = 0; p < piece.shown * 8; ++p) {
    // Bits count from the lowest of each byte: position 130 is bit 2 of byte 16. Clear bits add no
    // node, so the output lists just the drives in the map.
    if ((piece.bytes[p / 8] >> (p % 8)) & 1) {
      AddDrivePosition(node, member, std::uint16_t(p), MakeDeviceNumberKey(std::uint16_t(p)));
    }
  }
}

}  // namespace

void DumpSenseBusParameters(Operations::ReadDeviceDiagnosticInfo&, BMICDevice* device,
                            Common::shared_ptr<Core::AttributeComposite> parent, const std::uint8_t& box,
                            const std::uint8_t& port) {
  // Stays false if the identify command fails, and the high byte is then read with the old table.
  bool connectionBit = false;
  {
    SenseControllerCommand<IdentifyControllerTrait> identify(0, 0);
    if (identify.Perform(device)) connectionBit = identify.Data()->bMoreControllerFlags & 0x20;
  }
  // Box and port travel packed in the command's first argument, box before port; swapping them
  // would address a different place.
  SenseControllerCommand<SenseBusParametersTrait> command(MakeVersionNumber(0, 0, box, port), 0);
  Common::shared_ptr<Core::AttributeComposite> node =
      PerformAndDump(command, device, kBusParametersStructure, parent);
  // With no structure node there are no members to annotate, and the reply must not be read.
  if (node.Get() == nullptr) return;
  // The block is never smaller than the structure's 1,024 bytes.
  const std::uint8_t* data = command.GetData();
  const std::size_t length = command.GetDataSize();

  AddConnectionFlags(node, ByteOrder::ReadLittle16(data + 128), connectionBit);
  // The count byte at 324 governs two arrays, these device numbers and the device types further
  // down. Each is limited separately so that a cut is noted on both members.
  const std::size_t seps = ListCount(node, "wSEPDeviceNumbers", data[324]);
  for (std::size_t i = 0; i < seps; ++i) {
    // Entries are 16-bit little-endian values from offset 341, so entry 3 is at 347. Sixteen of
    // them end at 373, exactly where the expander numbers begin.
    AddIndex(
        node, "wSEPDeviceNumbers", std::uint16_t(i),
        OneEntry("ATTR_NAME_ASSOCIATION",
                 Core::AttributeValue(MakeDeviceNumberKey(ByteOrder::ReadLittle16(data + 341 + 2 * i)))));
  }
  // Expanders have their own count at 267, independent of the enclosure-processor count.
  const std::size_t expanders = ListCount(node, "wExpanderDeviceNumbers", data[267]);
  for (std::size_t i = 0; i < expanders; ++i) {
    AddIndex(
        node, "wExpanderDeviceNumbers", std::uint16_t(i),
        OneEntry("ATTR_NAME_ASSOCIATION",
                 Core::AttributeValue(MakeDeviceNumberKey(ByteOrder::ReadLittle16(data + 373 + 2 * i)))));
  }
  AddFlagBits(node, "bMoreConnectionFlags", data[265], kConnectionFlag, kMoreConnectionFlags);
  const std::size_t types = ListCount(node, "bSEPDeviceTypes", data[324]);
  for (std::size_t i = 0; i < types; ++i) {
    // Types are single bytes from 325; sixteen of them end at 341, where the device numbers start.
    // Index i here and index i in wSEPDeviceNumbers share the same count.
    AddIndex(node, "bSEPDeviceTypes", std::uint16_t(i),
             OneEntry("ATTR_NAME_META_VALUE",
                      MetaValue("ATTR_NAME_SEP_TYPE", Core::AttributeValue(SepTypeName(data[325 + i])))));
  }
  // One set bit is enough to make the whole map critical, and a zero map is left without a status.
  // The redundant-path map is handled the same way.
  if (data[422] != 0) SetMemberStatus(node, "bIOModuleFailureMap", ATTR_VALUE_STATUS_CRITICAL);
  if (data[424] != 0) SetMemberStatus(node, "bRedundantPathFailureMap", ATTR_VALUE_STATUS_CRITICAL);

  // Bays from 128 on are not shown: only the map's first 16 bytes are read.
  const DriveBitMap bays(data + 450, DriveBitMap::kBytes);
  // Bays get a node whether their bit is set or clear, with the value saying which, unlike the
  // extended drive maps that list set bits alone.
  for (std::size_t p = 0; p < bays.Size(); ++p) {
    Core::AttributeMap map;
    map.Insert(Core::Attribute("ATTR_NAME_VALUE", Core::AttributeValue(std::uint16_t(p))));
    map.Insert(Core::Attribute(
        "ATTR_NAME_META_VALUE",
        MetaValue("ATTR_NAME_ZONED_IN_ENCLOSURE_BAY",
                  Core::AttributeValue(bays.Test(p) ? "ATTR_VALUE_ZONED_IN_ENCLOSURE_BAY_TRUE"
                                                    : "ATTR_VALUE_ZONED_IN_ENCLOSURE_BAY_FALSE"))));
    FindMemberByName(node, "pbZonedInEnclosureBayMap")
        ->Add(Common::shared_ptr<Core::AttributeComposite>(
            new Core::AttributeComposite("ATTR_NAME_BIT_POSITION", Core::AttributeValue(map))));
  }

  AddModules(node, data, length);
  // The limit comes from the device, not from the reply. With 128 drives or fewer the offset
  // fields at 405 and 407 are not looked at.
  const std::uint16_t drives = device->GetMaxPhysicalDrives();
  if (drives > 128) {
    AddExtendedMap(node, data, length, 405, "bExtendedInstalledDriveMap", drives);
    AddExtendedMap(node, data, length, 407, "bExtendedBusMap", drives);
  }
}
