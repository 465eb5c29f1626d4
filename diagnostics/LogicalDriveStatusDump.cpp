/*
 * Turns a logical drive's raw status reply into annotations on its member tree.
 * DumpLogicalDriveStatus sends the command and, if a structure node comes back, passes it with the
 * whole reply to InterpretLogicalDriveStatus, which reads the block at fixed byte offsets and
 * attaches meanings to members by name. The same kinds of data appear in up to three layouts, for
 * 32, 128 and more positions, and are handled in that order. The per-drive counters are limited to
 * the drives in the visit values' assigned mask and map, so the configuration must be read before
 * the status.
 */
#include "diagnostics/LogicalDriveStatusDump.h"

#include "commands/ByteOrder.h"
#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "diagnostics/AssociationKeys.h"
#include "diagnostics/DumperFrame.h"
#include "diagnostics/LogicalDriveDriveMaps.h"
#include "diagnostics/MemberAnnotation.h"
#include "diagnostics/TypeProxy.h"
#include "schema/LogicalDriveConfiguration.h"

namespace {

constexpr char kLogicalDriveStatusStructure[] = "LOGICAL_DRIVE_STATUS";

// Each row ties one bit of one status byte to an attribute: member name, byte offset in the block,
// bit number, attribute key, value keys and status. Rows may share a byte, as the six for offset
// 498 do, so several meanings can hold for one member. The offset and the name must denote the
// same member, since the bit is read by offset but the result is attached by name.
const BlockBitMeaning kStatusBits[] = {
    {"bSpareStatus", 498, 0, "ATTR_NAME_SPARE_STATUS", "ATTR_VALUE_SPARE_STATUS_ONE_OR_MORE_SPARES_ASSIGNED",
     nullptr, nullptr},
    {"bSpareStatus", 498, 1, "ATTR_NAME_SPARE_STATUS", "ATTR_VALUE_SPARE_STATUS_ACTIVATED_SPARE_REBUILDING",
     nullptr, ATTR_VALUE_STATUS_WARNING},
    {"bSpareStatus", 498, 2, "ATTR_NAME_SPARE_STATUS", "ATTR_VALUE_SPARE_STATUS_ACTIVATED_SPARE_REBUILT",
     nullptr, nullptr},
    {"bSpareStatus", 498, 3, "ATTR_NAME_SPARE_STATUS", "ATTR_VALUE_SPARE_STATUS_ACTIVATED_SPARE_FAILED",
     nullptr, ATTR_VALUE_STATUS_CRITICAL},
    {"bSpareStatus", 498, 4, "ATTR_NAME_SPARE_STATUS", "ATTR_VALUE_SPARE_STATUS_ONE_OR_MORE_SPARES_ACTIVATED",
     nullptr, ATTR_VALUE_STATUS_INFORMATIONAL},
    {"bSpareStatus", 498, 5, "ATTR_NAME_SPARE_STATUS", "ATTR_VALUE_SPARE_STATUS_ONE_OR_MORE_SPARES_INACTIVE",
     nullptr, nullptr},
    {"bMediaExchanged", 535, 0, "ATTR_NAME_MEDIA_EXCHANGE_READY", "ATTR_VALUE_MEDIA_EXCHANGE_READY_TRUE",
     "ATTR_VALUE_MEDIA_EXCHANGE_READY_FALSE", ATTR_VALUE_STATUS_INFORMATIONAL},
    {"bCacheFailure", 536, 0, "ATTR_NAME_FAILED_FROM_CACHE_DATA_LOSS",
     "ATTR_VALUE_FAILED_FROM_CACHE_DATA_LOSS_TRUE", "ATTR_VALUE_FAILED_FROM_CACHE_DATA_LOSS_FALSE",
     ATTR_VALUE_STATUS_CRITICAL},
    {"bUnitFlags", 538, 0, "ATTR_NAME_UNIT_FLAGS", "ATTR_VALUE_UNIT_FLAGS_REBUILD_ABORTED_FROM_READ_ERROR",
     nullptr, ATTR_VALUE_STATUS_CRITICAL},
    {"bUnitFlags", 538, 1, "ATTR_NAME_UNIT_FLAGS", "ATTR_VALUE_UNIT_FLAGS_REBUILD_ABORTED_FROM_WRITE_ERROR",
     nullptr, ATTR_VALUE_STATUS_CRITICAL},
    {"bUnitFlags", 538, 2, "ATTR_NAME_UNIT_FLAGS", "ATTR_VALUE_UNIT_FLAGS_FAILED_DURING_PREVIOUS_POWER_CYCLE",
     nullptr, ATTR_VALUE_STATUS_WARNING},
    {"bUnitFlags", 538, 3, "ATTR_NAME_UNIT_FLAGS",
     "ATTR_VALUE_UNIT_FLAGS_NEVER_ACCESSED_REGIONS_SKIPPED_DURING_EXPANSION", nullptr, nullptr},
    {"bUnitFlags", 538, 4, "ATTR_NAME_UNIT_FLAGS",
     "ATTR_VALUE_UNIT_FLAGS_NEVER_ACCESSED_REGIONS_SKIPPED_DURING_REBUILD", nullptr, nullptr},
    {"bRedundantCablingFlags", 1027, 0, "ATTR_NAME_REDUNDANT_CABLING_FLAGS",
     "ATTR_VALUE_REDUNDANT_CABLING_FLAGS_FULLY_PATH_REDUNDANT", nullptr, nullptr},
    {"bRedundantCablingFlags", 1027, 1, "ATTR_NAME_REDUNDANT_CABLING_FLAGS",
     "ATTR_VALUE_REDUNDANT_CABLING_FLAGS_DEGRADED_PATH_REDUNDANCY", nullptr, ATTR_VALUE_STATUS_WARNING},
    {"bRedundantCablingFlags", 1027, 2, "ATTR_NAME_REDUNDANT_CABLING_FLAGS",
     "ATTR_VALUE_REDUNDANT_CABLING_FLAGS_PATH_REDUNDANCY_CHECK_DISABLED", nullptr, ATTR_VALUE_STATUS_WARNING},
};

// The 128-position maps of the status.
struct BigMap {
  const char* member;
  std::size_t offset;
};

// Each offset starts a 16-byte area, one bit per position. No length is handed on with the
// pointer, so the block must reach at least byte 1044, the end of the last map (1028 + 16). The
// layout is dense: 811 + 16 gives 827, the start of the next map.
const BigMap kBigMaps[] = {
    {"pbBigDriveFailureMap", 539},     {"pbBigReplacementDriveMap", 811},      {"pbBigActiveSpareMap", 827},
    {"pbBigReplacedMarkedOKMap", 971}, {"pbBigRedundantPathFailureMap", 1028},
};

// The status a unit status value carries; null for none.
const char* UnitStatusLevel(std::uint8_t status) {
  // Values without a case, among them 0, 2 and everything above 15, carry no status. Value 5,
  // which InterpretLogicalDriveStatus takes as rebuilding, is a warning.
  switch (status) {
    case 10:
    case 11:
    case 12:
    case 14:
    case 15:
      return ATTR_VALUE_STATUS_INFORMATIONAL;
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
      return ATTR_VALUE_STATUS_WARNING;
    case 1:
    case 8:
    case 9:
    case 13:
      return ATTR_VALUE_STATUS_CRITICAL;
    default:
      return nullptr;
  }
}

std::vector<std::uint16_t> Words(const std::uint8_t* data, std::size_t count) {
  std::vector<std::uint16_t> words(count);
  // Reads 2 * count bytes without a bound of its own, so the caller must know that they lie in the
  // block. Going through byte addresses lets an array start at an odd offset, as the read error
  // counters do at byte 5.
  for (std::size_t i = 0; i < count; ++i) words[i] = ByteOrder::ReadLittle16(data + 2 * i);
  return words;
}

// Whether a map's place lies inside the block (else the map holds nothing of
// the reply and its member is left out).
template <class Map>
bool InsideBlock(const Map& map, const Common::copy_ptr<_LOGICAL_DRIVE_STATUS>& block) {
  return map.Locate(reinterpret_cast<std::uint8_t*>(block.Get()), block.ByteSize()) != nullptr;
}

// The offset word of an extended member, as the member node shows it.
std::uint16_t OffsetWord(const Common::copy_ptr<_LOGICAL_DRIVE_STATUS>& block, std::size_t at) {
  return ByteOrder::ReadLittle16(reinterpret_cast<const std::uint8_t*>(block.Get()) + at);
}

// An extended bit map: its member node (size in bytes) and, under it, one
// drive-map node per set position.
template <class Map>
void AddExtendedMap(const Common::shared_ptr<Core::AttributeComposite>& structure,
                    const Common::copy_ptr<_LOGICAL_DRIVE_STATUS>& block, const Map& map,
                    std::size_t offsetWord, const char* name) {
  // Leaving before anything is added keeps out both the member and its annotation. Past this point
  // the member node must be added first, because the annotation is given only the structure and
  // the member's name to attach to.
  if (!InsideBlock(map, block)) return;
  AddExtendedMemberNode(structure, "BYTE []", map.ByteCount(), OffsetWord(block, offsetWord), name,
                        FormatNumber<unsigned char>(map.Bytes(), map.ByteCount()));
  AnnotateByteDriveMap(structure, name, map.Bytes(), map.ByteCount());
}

void AddExtendedMembers(const Common::shared_ptr<Core::AttributeComposite>& node,
                        const Common::copy_ptr<_LOGICAL_DRIVE_STATUS>& block, BMICDevice& device,
                        const LogicalDriveVisitValues& values) {
  AddExtendedMap(node, block, FailedDriveMap(device, block), 1004, "bExtendedDriveFailureMap");
  AddExtendedMap(node, block, ReplacementDriveMap(device, block), 1006, "bExtendedReplacementDriveMap");
  // Kept as a named object because the spare target array below uses the same map to decide which
  // of its entries mean anything.
  const ActiveSpareDriveMap activeSpares(device, block);
  AddExtendedMap(node, block, activeSpares, 1008, "bExtendedActiveSpareMap");
  AddExtendedMap(node, block, ReplacedMarkedOKDriveMap(device, block), 1010, "bExtendedReplacedMarkedOKMap");

  SpareToReplaceArray targets(device, block);
  if (InsideBlock(targets, block)) {
    const std::size_t count = targets.BitCount();
    std::vector<std::uint16_t> entries(count);
    std::vector<bool> selected(count);
    for (std::size_t i = 0; i < count; ++i) {
      entries[i] = ByteOrder::ReadLittle16(targets.EntryAddress(i));
      // A target counts only while its spare is active. If the active-spare map lies outside the
      // block, no position is selected: the target array is still shown as a member, but gets no
      // index nodes.
      selected[i] = InsideBlock(activeSpares, block) && activeSpares.Test(i);
    }
    AddExtendedMemberNode(node, "WORD []", count, OffsetWord(block, 1012), "wExtendedSpareToReplaceMap",
                          FormatNumber<unsigned short>(targets.Bytes(), targets.ByteCount()));
    AnnotateSpareTargets(node, "wExtendedSpareToReplaceMap", entries, selected);
  }

  RemapCountArray remaps(device, block);
  if (InsideBlock(remaps, block)) {
    // For word arrays the size shown is the number of entries, not of bytes as for the bit maps,
    // while the value is formatted from the full byte length.
    AddExtendedMemberNode(node, "WORD []", remaps.BitCount(), OffsetWord(block, 1014), "wExtendedRemapCount",
                          FormatNumber<unsigned short>(remaps.Bytes(), remaps.ByteCount()));
    // Numbering stays at its default, plain, so a position is itself the device number. The
    // assigned map has nothing set from 128 on, so counters beyond that appear in the member's
    // value but get no index node. The selection only borrows the map, which must outlive the call
    // below.
    DriveSelection assigned;
    assigned.map = &values.assignedMap;
    AnnotateDriveCounters(node, "wExtendedRemapCount", Words(remaps.Bytes(), remaps.BitCount()), assigned);
  }

  AddExtendedMap(node, block, RedundantPathFailureDriveMap(device, block), 1024,
                 "bExtendedRedundantPathFailureMap");
}

}  // namespace

// Call this before annotating the member: AttachIndexNode finds its target by name, and without
// this node the entries would be dropped.
void AddExtendedMemberNode(const Common::shared_ptr<Core::AttributeComposite>& structure, const char* type,
                           std::uint64_t size, std::uint16_t offset, const char* name,
                           const Common::string& value) {
  Core::AttributeMap map;
  map.Insert(Core::Attribute("ATTR_NAME_TYPE", Core::AttributeValue(type)));
  map.Insert(Core::Attribute("ATTR_NAME_SIZE", Core::AttributeValue(size)));
  map.Insert(Core::Attribute("ATTR_NAME_OFFSET", Core::AttributeValue(offset)));
  map.Insert(Core::Attribute("ATTR_NAME_NAME", Core::AttributeValue(name)));
  map.Insert(Core::Attribute("ATTR_NAME_VALUE", Core::AttributeValue(value)));
  structure->Add(Common::shared_ptr<Core::AttributeComposite>(
      new Core::AttributeComposite("ATTR_NAME_MEMBER", Core::AttributeValue(map))));
}

void AttachIndexNode(const Common::shared_ptr<Core::AttributeComposite>& structure, const char* member,
                     const Core::AttributeMap& entries) {
  Common::shared_ptr<Core::AttributeComposite> node = FindMemberByName(structure, member);
  // FindMemberByName answers a detached node for a missing member: what is
  // added to it is dropped with it.
  node->Add(Common::shared_ptr<Core::AttributeComposite>(
      new Core::AttributeComposite("ATTR_NAME_INDEX", Core::AttributeValue(entries))));
}

void AnnotateMemberAssociation(const Common::shared_ptr<Core::AttributeComposite>& structure,
                               const char* member, std::uint16_t number) {
  Common::shared_ptr<Core::AttributeComposite> node = FindMemberByName(structure, member);
  // The map is copied out, changed and assigned back; without the final assignment the association
  // would be lost with the local copy.
  Core::AttributeMap map = node->second.AsMap();
  map.Insert(Core::Attribute("ATTR_NAME_ASSOCIATION", Core::AttributeValue(MakeDeviceNumberKey(number))));
  node->second = map;
}

void AnnotateDriveCounters(const Common::shared_ptr<Core::AttributeComposite>& structure, const char* member,
                           const std::vector<std::uint16_t>& counters, const DriveSelection& selection) {
  for (std::size_t p = 0; p < counters.size(); ++p) {
    // A map takes precedence and the mask is then ignored. With the mask, the test p < 32 must
    // come before the shift, since shifting a 32-bit value by 32 or more is undefined. A mask of
    // 0x5 selects positions 0 and 2.
    const bool selected =
        selection.map != nullptr ? selection.map->Test(p) : p < 32 && ((selection.mask >> p) & 1u) != 0;
    if (!selected) continue;
    const std::uint16_t position = std::uint16_t(p);
    Core::AttributeMap entries;
    entries.Insert(Core::Attribute("ATTR_NAME_VALUE", Core::AttributeValue(position)));
    // A selected drive with a zero counter still gets its node, only without a status. The node's
    // value is the position; the count itself is not repeated here.
    if (counters[p] != 0) {
      entries.Insert(Core::Attribute("ATTR_NAME_STATUS", Core::AttributeValue(ATTR_VALUE_STATUS_WARNING)));
    }
    const Core::AttributeMap key = selection.numbering == DriveSelection::kTranslated
                                       ? MakeDriveDeviceNumberKey(position, selection.device)
                                       : MakeDeviceNumberKey(position);
    entries.Insert(Core::Attribute("ATTR_NAME_ASSOCIATION", Core::AttributeValue(key)));
    AttachIndexNode(structure, member, entries);
  }
}

void AnnotateSpareTargets(const Common::shared_ptr<Core::AttributeComposite>& structure, const char* member,
                          const std::vector<std::uint16_t>& targets, const std::vector<bool>& selected) {
  // Stops at the shorter of the two vectors. With position 3 selected and targets[3] equal to 9,
  // the node shows value 3, the spare, and is associated with device number 9, the drive it stands
  // in for.
  for (std::size_t p = 0; p < targets.size() && p < selected.size(); ++p) {
    if (!selected[p]) continue;
    Core::AttributeMap entries;
    entries.Insert(Core::Attribute("ATTR_NAME_VALUE", Core::AttributeValue(std::uint16_t(p))));
    entries.Insert(
        Core::Attribute("ATTR_NAME_ASSOCIATION", Core::AttributeValue(MakeDeviceNumberKey(targets[p]))));
    AttachIndexNode(structure, member, entries);
  }
}

void DumpLogicalDriveStatus(BMICDevice& device, const Common::shared_ptr<Core::AttributeComposite>& root,
                            const LogicalDriveVisitValues& values) {
  SenseLogicalDriveCommand<SenseLogicalDriveStatusTrait> command(values.driveNumber, 0, 0);
  Common::shared_ptr<Core::AttributeComposite> node =
      PerformAndDump(command, &device, kLogicalDriveStatusStructure, root);
  // A null node means there is no structure to interpret; the command-status node is then already
  // under root.
  if (node.Get() == nullptr) return;
  // The whole block is passed rather than just the structure, because the extended areas are found
  // through offsets and checked against the block's real size.
  InterpretLogicalDriveStatus(node, command.WholeBlock(), device, values);
}

void InterpretLogicalDriveStatus(const Common::shared_ptr<Core::AttributeComposite>& node,
                                 const Common::copy_ptr<_LOGICAL_DRIVE_STATUS>& block, BMICDevice& device,
                                 const LogicalDriveVisitValues& values) {
  const std::uint8_t* data = reinterpret_cast<const std::uint8_t*>(block.Get());
  const std::uint8_t unitStatus = data[0];
  // The members naming the drive being rebuilt are given an association only in this state;
  // otherwise they keep their dumped value alone.
  const bool rebuilding = unitStatus == 5;

  AnnotateMemberValue(node, "bUnitStatus", "ATTR_NAME_STATUS", Core::AttributeValue(unitStatus),
                      UnitStatusLevel(unitStatus));
  AnnotateDriveMap(node, "dwDriveFailureMap", ByteOrder::ReadLittle32(data + 1), values.self);
  AnnotateDriveMap(node, "dwReplacementDriveMap", ByteOrder::ReadLittle32(data + 490), values.self);
  AnnotateDriveMap(node, "dwActiveSpareMap", ByteOrder::ReadLittle32(data + 494), values.self);
  AnnotateDriveMap(node, "dwReplacedMarkedOKMap", ByteOrder::ReadLittle32(data + 531), values.self);
  AnnotateBlockBits(node, data, kStatusBits);
  // The reason is named for every value, zero included, but only a nonzero one is marked critical.
  AnnotateMemberValue(node, "bExpandFailure", "ATTR_NAME_EXPAND_FAILURE_REASON",
                      Core::AttributeValue(ExpandFailureReasonName(data[537])),
                      data[537] != 0 ? ATTR_VALUE_STATUS_CRITICAL : nullptr);
  for (const BigMap& map : kBigMaps) AnnotateBigDriveMap(node, map.member, data + map.offset);

  // The 32-position counters select by mask and translate each drive index into a device number
  // through the controller found from self. If the configuration read failed, the mask is 0 and no
  // counter gets an index node.
  DriveSelection assigned32;
  assigned32.mask = values.assignedMask;
  assigned32.numbering = DriveSelection::kTranslated;
  assigned32.device = values.self;
  AnnotateDriveCounters(node, "wReadErrorCount", Words(data + 5, 32), assigned32);
  AnnotateDriveCounters(node, "wWriteErrorCount", Words(data + 69, 32), assigned32);
  if (rebuilding) {
    // The reply's number is brought to a device number by taking off the controller's offset; with
    // an offset of 0 the byte is used as it stands.
    AnnotateMemberAssociation(node, "bDriveRebuilding", std::uint16_t(data[425] - values.driveNumberOffset));
  }
  AnnotateDriveCounters(node, "wRemapCount", Words(data + 426, 32), assigned32);

  const std::uint32_t activeSpares = ByteOrder::ReadLittle32(data + 494);
  // One byte per position, widened to the 16-bit entries AnnotateSpareTargets expects. If the map
  // at 494 is 0x10, only position 4 is selected and its target is the byte at 499 + 4 = 503.
  std::vector<std::uint16_t> targets(data + 499, data + 499 + 32);
  std::vector<bool> selected(32);
  for (std::size_t p = 0; p < 32; ++p) selected[p] = ((activeSpares >> p) & 1u) != 0;
  AnnotateSpareTargets(node, "bSpareToReplaceMap", targets, selected);

  // From here positions are device numbers already, so the selection uses the assigned map with
  // plain numbering instead of the mask with translation.
  DriveSelection assigned128;
  assigned128.map = &values.assignedMap;
  AnnotateDriveCounters(node, "pwBigRemapCount", Words(data + 555, 128), assigned128);

  // The same pairing as above for 128 positions: 16 bytes of active-spare bits at 827 choose among
  // the 128 target bytes that follow directly at 843.
  const DriveBitMap bigActiveSpares(data + 827, 16);
  std::vector<std::uint16_t> bigTargets(data + 843, data + 843 + 128);
  std::vector<bool> bigSelected(128);
  for (std::size_t p = 0; p < 128; ++p) bigSelected[p] = bigActiveSpares.Test(p);
  AnnotateSpareTargets(node, "pbBigSpareToReplaceMap", bigTargets, bigSelected);

  // This word decides which of the two larger rebuilding members is meaningful. During a rebuild,
  // 20 associates both, 300 only the extended one because it does not fit the byte at 987, and
  // 0xFFFF neither. The byte is corrected by the drive-number offset, the word is taken unchanged.
  const std::uint16_t extendedRebuilding = ByteOrder::ReadLittle16(data + 1002);
  if (rebuilding && extendedRebuilding <= 255) {
    AnnotateMemberAssociation(node, "bBigDriveRebuilding",
                              std::uint16_t(data[987] - values.driveNumberOffset));
  }
  if (rebuilding && extendedRebuilding != 0xFFFF) {
    AnnotateMemberAssociation(node, "wExtendedDriveRebuilding", extendedRebuilding);
  }

  // Exactly 128 drives still fit the fixed areas. The map classes fall back to those areas at that
  // count, so without this test the extended members would only repeat fixed data.
  if (device.GetMaxPhysicalDrives() > 128) AddExtendedMembers(node, block, device, values);
}
