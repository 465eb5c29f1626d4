/*
 * Gives meaning to the raw members of an identify-controller reply by attaching texts, statuses
 * and drive maps to the structure node that already shows them. Tables of bit rows hold the
 * vocabulary for the flag members, and the main function reads each member at its fixed offset and
 * passes it on with its table. Two facts, the board id and the SAS support flag, are also returned
 * to the caller. Extended drive maps, which lie where 16-bit fields of the reply say, are added
 * last by a function of their own.
 */
#include "diagnostics/IdentifyControllerInterpretation.h"

#include "diagnostics/TypeProxy.h"
#include "schema/ArrayController.h"

namespace {

// The statuses used in the tables below; a row with nullptr in that place is a plain statement
// with no status.
constexpr const char* kInformational = "ATTR_VALUE_STATUS_INFORMATIONAL";
constexpr const char* kWarning = "ATTR_VALUE_STATUS_WARNING";
constexpr const char* kCritical = "ATTR_VALUE_STATUS_CRITICAL";

// clang-format off
const FlagMeaning kSwappedCableFlags[] = {
    {0, "ATTR_NAME_SWAPPED_CABLE_FLAG", "ATTR_VALUE_SWAPPED_CABLE_FLAG_CABLES_INTERCHANGED", kInformational},
    {1, "ATTR_NAME_SWAPPED_CABLE_FLAG", "ATTR_VALUE_SWAPPED_CABLE_FLAG_DRIVE_MOVEMENT_DETECTED", kInformational},
    {2, "ATTR_NAME_SWAPPED_CABLE_FLAG", "ATTR_VALUE_SWAPPED_CABLE_FLAG_UNSUPPORTED_DRIVE_MOVEMENT", kCritical},
    {3, "ATTR_NAME_SWAPPED_CABLE_FLAG", "ATTR_VALUE_SWAPPED_CABLE_FLAG_UNSUPPORTED_DRIVE_MOVEMENT_WHILE_EXPANDING", kCritical},
    {4, "ATTR_NAME_SWAPPED_CABLE_FLAG", "ATTR_VALUE_SWAPPED_CABLE_FLAG_LOGICAL_DRIVE_ADDED_FROM_DRIVE_MOVEMENT", kInformational},
    {5, "ATTR_NAME_SWAPPED_CABLE_FLAG", "ATTR_VALUE_SWAPPED_CABLE_FLAG_MAXIMUM_LOGICAL_DRIVE_COUNT_EXCEEDED_FROM_DRIVE_MOVEMENT", kCritical},
    {6, "ATTR_NAME_SWAPPED_CABLE_FLAG", "ATTR_VALUE_SWAPPED_CABLE_FLAG_DRIVE_MOVEMENT_TO_CONTROLLER_WITH_FEWER_DRIVES_SUPPORTED", kWarning},
    {7, "ATTR_NAME_SWAPPED_CABLE_FLAG", "ATTR_VALUE_SWAPPED_CABLE_FLAG_DRIVE_MOVEMENT_OF_DRIVE_WITH_UNSUPPORTED_CONFIGURATION_INFORMATION_FORMAT", kWarning},
};

// Only the first two rows carry a status, as they report an unusual state; the others name
// abilities of the controller.
const FlagMeaning kControllerFlags[] = {
    {0, "ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_BOOT_BLOCK_INSTALLED", kWarning},
    {1, "ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_DIAGNOSTIC_MODE", kWarning},
    {2, "ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_EXPAND_32MB_FIX", nullptr},
    {3, "ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_MORE_THAN_7_SUPPORTED", nullptr},
    {4, "ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_DAISY_CHAIN_SUPPORTED", nullptr},
    {5, "ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_SNAPSHOTS_SUPPORTED", nullptr},
    {6, "ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_MDC_SUPPORTED", nullptr},
    {7, "ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_BIG_MAPS_SUPPORTED", nullptr},
};

// The rows are applied bit by bit, so several reasons can be shown at once: a value of 0x22 has
// bits 1 and 5 set, the missing cache board and the discharged batteries.
const FlagMeaning kExpandDisableCodes[] = {
    {0, "ATTR_NAME_EXPAND_DISABLE_CODE", "ATTR_VALUE_EXPAND_DISABLE_CODE_EXPAND_NOT_NEEDED", nullptr},
    {1, "ATTR_NAME_EXPAND_DISABLE_CODE", "ATTR_VALUE_EXPAND_DISABLE_CODE_MISSING_CACHE_BOARD", nullptr},
    {2, "ATTR_NAME_EXPAND_DISABLE_CODE", "ATTR_VALUE_EXPAND_DISABLE_CODE_WCXC_FATAL_CACHE_BITS", nullptr},
    {3, "ATTR_NAME_EXPAND_DISABLE_CODE", "ATTR_VALUE_EXPAND_DISABLE_CODE_CACHE_PERMANENTLY_DISABLED", nullptr},
    {4, "ATTR_NAME_EXPAND_DISABLE_CODE", "ATTR_VALUE_EXPAND_DISABLE_CODE_RAM_ALLOCATION_FAILED", nullptr},
    {5, "ATTR_NAME_EXPAND_DISABLE_CODE", "ATTR_VALUE_EXPAND_DISABLE_CODE_BATTERIES_DISCHARGED", nullptr},
    {6, "ATTR_NAME_EXPAND_DISABLE_CODE", "ATTR_VALUE_EXPAND_DISABLE_CODE_BATTERIES_REMOVED", nullptr},
    {7, "ATTR_NAME_EXPAND_DISABLE_CODE", "ATTR_VALUE_EXPAND_DISABLE_CODE_REBUILD_RUNNING", nullptr},
};

// The modes the controller could run in, as a bit set. The table ends at bit 4, so bits 5 to 7
// have no text. The mode in use is a different member, with its own table and name key.
const FlagMeaning kSupportedControllerModes[] = {
    {0, "ATTR_NAME_REDUNDANCY_MODES_SUPPORTED", "ATTR_VALUE_REDUNDANCY_MODES_SUPPORTED_ACTIVE_STANDBY", nullptr},
    {1, "ATTR_NAME_REDUNDANCY_MODES_SUPPORTED", "ATTR_VALUE_REDUNDANCY_MODES_SUPPORTED_PRIMARY_SECONDARY", nullptr},
    // The disable-other-controller vocabulary, under the modes' name key.
    {2, "ATTR_NAME_REDUNDANCY_MODES_SUPPORTED", "ATTR_VALUE_SUPPORTS_DISABLE_OTHER_CONTROLLER_TRUE", nullptr},
    {3, "ATTR_NAME_REDUNDANCY_MODES_SUPPORTED", "ATTR_VALUE_REDUNDANCY_MODES_SUPPORTED_ASYMMETRICAL_ACTIVE_ACTIVE", nullptr},
    {4, "ATTR_NAME_REDUNDANCY_MODES_SUPPORTED", "ATTR_VALUE_REDUNDANCY_MODES_SUPPORTED_SYMMETRICAL_ACTIVE_ACTIVE", nullptr},
};

// Used only for a nonzero mode byte; zero has its own text in InterpretIdentifyController. Bit 2
// has no row here, so a value of 4 gets neither a text from this table nor the not-redundant one.
const FlagMeaning kCurrentControllerModes[] = {
    {0, "ATTR_NAME_REDUNDANCY_MODE", "ATTR_VALUE_REDUNDANCY_MODE_ACTIVE_STANDBY", nullptr},
    {1, "ATTR_NAME_REDUNDANCY_MODE", "ATTR_VALUE_REDUNDANCY_MODE_PRIMARY_SECONDARY", nullptr},
    {3, "ATTR_NAME_REDUNDANCY_MODE", "ATTR_VALUE_REDUNDANCY_MODE_ASYMMETRICAL_ACTIVE_ACTIVE", nullptr},
};

// Starts at bit 1, because bit 0 has a text for either state and is annotated separately as the
// drive's location is: by AnnotateTwoStateBit. Adding a row for bit 0 here would describe it
// twice.
const FlagMeaning kControllerStatus[] = {
    {1, "ATTR_NAME_CONTROLLER_STATUS", "ATTR_VALUE_CONTROLLER_STATUS_REDUNDANT_CONTROLLER_DETECTED", nullptr},
    {2, "ATTR_NAME_CONTROLLER_STATUS", "ATTR_VALUE_CONTROLLER_STATUS_PREFERRED", nullptr},
    {3, "ATTR_NAME_CONTROLLER_STATUS", "ATTR_VALUE_CONTROLLER_STATUS_REALLY_ASYMMETRICAL_ACTIVE_ACTIVE", nullptr},
};

// A second byte of cable flags, shown under the same name key as the first. Its bits are numbered
// from 0 again, so a row belongs to the member it is applied to and cannot be moved between the
// two tables.
const FlagMeaning kMoreSwappedCableFlags[] = {
    {0, "ATTR_NAME_SWAPPED_CABLE_FLAG", "ATTR_VALUE_SWAPPED_CABLE_FLAG_SPARE_DRIVE_SETTINGS_CLEARED", kWarning},
    {1, "ATTR_NAME_SWAPPED_CABLE_FLAG", "ATTR_VALUE_SWAPPED_CABLE_FLAG_ACL_DATA_LUN_CONFLICT", kWarning},
    {2, "ATTR_NAME_SWAPPED_CABLE_FLAG", "ATTR_VALUE_SWAPPED_CABLE_FLAG_INSUFFICIENT_ACL_RESOURCES", kWarning},
    {3, "ATTR_NAME_SWAPPED_CABLE_FLAG", "ATTR_VALUE_SWAPPED_CABLE_FLAG_UNSUPPORTED_DPX_DRIVE_DETECTED", kWarning},
    {4, "ATTR_NAME_SWAPPED_CABLE_FLAG", "ATTR_VALUE_SWAPPED_CABLE_FLAG_PHYSICAL_DRIVE_WITH_UNSUPPORTED_DPX_DRIVE_DETECTED", kWarning},
    {5, "ATTR_NAME_SWAPPED_CABLE_FLAG", "ATTR_VALUE_SWAPPED_CABLE_FLAG_DEVICE_TABLE_OVERFLOWED", kCritical},
    {6, "ATTR_NAME_SWAPPED_CABLE_FLAG", "ATTR_VALUE_SWAPPED_CABLE_FLAG_REDUNDANT_CABLING_ON_AN_UNSUPPORTED_CONTROLLER", kCritical},
    {7, "ATTR_NAME_SWAPPED_CABLE_FLAG", "ATTR_VALUE_SWAPPED_CABLE_FLAG_REDUNDANT_PATH_OVERFLOW_FROM_EXCESS_CABLING", kCritical},
};

// Bit 5, SAS support, is also read directly as the mask 0x20 for the returned facts; the row and
// that mask must stay on the same bit.
const FlagMeaning kMoreControllerFlags[] = {
    {0, "ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_INTELLIGENT_DAUGHTER_BOARD_ATTACHED", nullptr},
    {1, "ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_INTELLIGENT_DAUGHTER_BOARD_FIRMWARE_MISMATCH", kWarning},
    {2, "ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_INTELLIGENT_DAUGHTER_BOARD_FIRMWARE_MISMATCH_2", kWarning},
    {3, "ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_DEFERRED_DRIVE_FW_UPDATES_SUPPORTED", nullptr},
    {4, "ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_SPLIT_MIRRORS_SUPPORTED", nullptr},
    {5, "ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_SAS_SUPPORTED", nullptr},
    {6, "ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_EXTENDED_PHYSICAL_DRIVE_MAPS_SUPPORTED", nullptr},
    {7, "ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_GREATER_THAN_2TB_VOLUMES_SUPPORTED", nullptr},
};

// Covers a 32-bit member, so the bit numbers run up to 31. There is no row for bit 24. Two rows
// have a status: bit 0, where parity levels are not supported, and bit 3, where a lockup occurred.
const FlagMeaning kYetMoreControllerFlags[] = {
    {0, "ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_RAID_WITH_PARITY_NOT_SUPPORTED", kInformational},
    {1, "ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_SAS_TAPEBOOT_SUPPORTED", nullptr},
    {2, "ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_SAS_REORDER_LUNS_SUPPORTED", nullptr},
    {3, "ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_CONTROLLER_LOCKUP_OCCURED", kWarning},
    {4, "ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_MULTIPLE_PARITY_GROUPS_SUPPORTED", nullptr},
    {5, "ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_MMR_CONTROLLER", nullptr},
    {6, "ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_ONE_OR_MORE_DEVICES_ATTACHED_HAVE_REDUNDANT_CABLING", nullptr},
    {7, "ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_ALL_DEVICES_ATTACHED_HAVE_REDUNDANT_CABLING", nullptr},
    {8, "ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_CONTROLLER_PORT_CABLING_IS_FULLY_REDUNDANT", nullptr},
    {9, "ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_NCQ_SUPPORTED", nullptr},
    {10, "ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_ALTERNATE_KELPIE_CACHE_ALGORITHM_SUPPORTED", nullptr},
    {11, "ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_ALTERNATE_KELPIE_SURFACE_DELAY_ALGORITHM_SUPPORTED", nullptr},
    {12, "ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_ALTERNATE_KELPIE_PREFERRED_PATH_ALGORITHM_SUPPORTED", nullptr},
    {13, "ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_PHY_TO_PHY_MAP_IS_SUPPORTED", nullptr},
    {14, "ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_DRIVE_WRITE_CACHE_ENABLE_SUPPORTED", nullptr},
    {15, "ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_SAT_PASS_THROUGH_READ_SUPPORTED", nullptr},
    {16, "ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_SAT_PASS_THROUGH_WRITE_SUPPORTED", nullptr},
    {17, "ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_MULTI_DOMAIN_SUPPORTED", nullptr},
    {18, "ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_SAS_ZONING_SUPPORTED", nullptr},
    {19, "ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_USING_DYNAMIC_DEVICE_NUMBERING_SCHEME", nullptr},
    {20, "ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_FIXED_FIELDS_LENGTH_SUPPORTED", nullptr},
    {21, "ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_SET_PHY_LOSS_INFORMATION_SUPPORTED", nullptr},
    {22, "ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_SENSE_EXPANSION_ABILITY_SUPPORTED", nullptr},
    {23, "ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_EJECT_ACCEPT_SUPPORTED", nullptr},
    {25, "ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_HBA_MODE_SUPPORTED", nullptr},
    {26, "ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_CONTROLLER_IS_SOFTWARE_RAID", nullptr},
    {27, "ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_CACHE_CONFIG_FLAGS_SUPPORTED", nullptr},
    {28, "ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_BOOT_VOLUME_SUPPORTED", nullptr},
    {29, "ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_PERIODIC_SAMPLING_SUPPORTED", nullptr},
    {30, "ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_STEP_INTERNAL_OPTION_ROM_SUPPORTED", nullptr},
    {31, "ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_FLASH_BACKED_WRITE_CACHE_SUPPORTED", nullptr},
};

// The member is a 16-bit word, but only its two lowest bits have texts.
const FlagMeaning kYetMoreSwappedCableFlags[] = {
    {0, "ATTR_NAME_SWAPPED_CABLE_FLAG", "ATTR_VALUE_SWAPPED_CABLE_FLAG_NOT_RECOMMENDED_CABLING_MIXED_IO_MODULES_CABLED", kInformational},
    {1, "ATTR_NAME_SWAPPED_CABLE_FLAG", "ATTR_VALUE_SWAPPED_CABLE_FLAG_NOT_RECOMMENDED_CABLING_DIRECT_LOOPBACK", kInformational},
};

// Only bits 16 to 18 and 23 of the 32-bit member have texts. As the reply is little-endian, they
// all lie in its third byte, at offset 270 for the member at 268.
const FlagMeaning kEvenMoreControllerFlags[] = {
    {16, "ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_RAPID_PARITY_INITIALIZATION_SUPPORTED", nullptr},
    {17, "ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_IO_BYPASS_FUNCTION_SUPPORTED", nullptr},
    {18, "ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_ROAMING_SPARES_SUPPORTED", nullptr},
    {23, "ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_ENHANCED_RAPID_PARITY_INITIALIZATION_SUPPORTED", nullptr},
};
// clang-format on

template <std::size_t N>
void Flags(const DiagnosticNode& structure, const char* member, std::uint32_t value,
           const FlagMeaning (&rows)[N]) {
  // N is deduced from the table, so a row can be added or removed without changing a count. The
  // member name must be the one in the structure node, and the value must be read at the width
  // that the table's highest bit needs.
  AnnotateFlagBits(structure, member, value, rows, N);
}

// An extended map, its offset member and whether an offset of 0 means none.
struct ExtendedMap {
  // Names both the member that is added and the drive entries annotated on it.
  const char* member;
  // Where in the reply the 16-bit offset of the map is stored, not the offset of the map itself.
  std::size_t offsetField;
  // When false, an offset of 0 is taken as a real position and passes on to the range check.
  bool zeroMeansNone;
};

// The first three offset fields are adjacent words at 162, 164 and 166; the fourth lies apart at
// 238 and is the one where 0 stands for no map. All lie within the first 512 bytes, which the
// length check before the loop guarantees.
const ExtendedMap kExtendedMaps[] = {
    {"bExtendedDrivePresentMap", 162, false},
    {"bExtendedExternalDriveMap", 164, false},
    {"bExtendedNonDiskMap", 166, false},
    {"bExtendedZonedInDriveMap", 238, true},
};

}  // namespace

// Walks the reply in ascending offset order and annotates members that are already in the
// structure node. The raw reply and the structure must come from the same command, since the
// values are read from the one and the texts attached to the other.
IdentifyControllerFacts InterpretIdentifyController(const DiagnosticNode& structure,
                                                    const std::uint8_t* reply, std::size_t length,
                                                    Common::shared_ptr<Core::Device> controller,
                                                    BMICDevice& transport) {
  // Returned with its initial values when the reply is too short, so a caller cannot tell that
  // case from the facts alone.
  IdentifyControllerFacts facts;
  // The members read lie in the structure's first 512 bytes, which every
  // reply block holds.
  if (length < 512) return facts;
  // Fields of this reply are not aligned: the dwords here start at 18 and 22, and another at 31.
  // They must be read through the Reply helpers rather than through a cast pointer.
  AnnotateDriveMap(structure, "dwDrivePresentMap", ReplyDword(reply, 18), controller);
  AnnotateDriveMap(structure, "dwExternalDriveMap", ReplyDword(reply, 22), controller);
  facts.boardId = ReplyDword(reply, 26);
  Flags(structure, "bSwappedCableFlags", reply[30], kSwappedCableFlags);
  AnnotateDriveMap(structure, "dwNonDiskMap", ReplyDword(reply, 31), controller);
  Flags(structure, "bControllerFlags", reply[41], kControllerFlags);
  // Eight independent flags, not one code.
  Flags(structure, "bExpandDisableCode", reply[43], kExpandDisableCodes);
  // The three big maps start 16 bytes apart, at 54, 70 and 86. Sixteen bytes hold 128 bits, which
  // is the same limit above which AnnotateExtendedDriveMaps looks for larger maps.
  AnnotateBigDriveMap(structure, "pbBigDrivePresentMap", reply + 54);
  AnnotateBigDriveMap(structure, "pbBigExternalDriveMap", reply + 70);
  AnnotateBigDriveMap(structure, "pbBigNonDiskMap", reply + 86);
  Flags(structure, "bSupportedControllerModes", reply[105], kSupportedControllerModes);
  // Zero means that no mode bit is set, which a table of set bits cannot express, so it gets its
  // own text. Any other value goes through the table.
  if (reply[106] == 0) {
    AnnotateMemberValue(structure, "bCurrentControllerMode", "ATTR_NAME_REDUNDANCY_MODE",
                        Core::AttributeValue("ATTR_VALUE_REDUNDANCY_MODE_NOT_REDUNDANT"), nullptr);
  } else {
    Flags(structure, "bCurrentControllerMode", reply[106], kCurrentControllerModes);
  }
  // Bit 0 says something in either state: internal when set, external when clear. The remaining
  // status bits are only meaningful when set, so they use the table on the next line, applied to
  // the same member.
  AnnotateTwoStateBit(structure, "bControllerStatus", reply[107], 0, "ATTR_NAME_CONTROLLER_STATUS",
                      "ATTR_VALUE_CONTROLLER_STATUS_LOCATION_INTERNAL",
                      "ATTR_VALUE_CONTROLLER_STATUS_LOCATION_EXTERNAL", nullptr, nullptr);
  Flags(structure, "bControllerStatus", reply[107], kControllerStatus);
  // A reason of 0 is left without annotation. Any other code is shown by name with a critical
  // status.
  if (reply[108] != 0) {
    AnnotateMemberValue(structure, "bRedundantFailureReason", "ATTR_NAME_REDUNDANCY_STATE",
                        Core::AttributeValue(RedundancyFailReasonName(reply[108])), kCritical);
  }

  Flags(structure, "bMoreSwappedCableFlags", reply[114], kMoreSwappedCableFlags);
  Flags(structure, "bMoreControllerFlags", reply[145], kMoreControllerFlags);
  // Mask 0x20 is bit 5 of the same byte that was just annotated: 0x20 or 0xFF gives true, 0x1F
  // gives false.
  facts.sasSupported = (reply[145] & 0x20) != 0;
  // From here the members are wider than a byte: a dword at 184, a word at 234 and a dword at 268.
  // Reading them as single bytes would lose the upper rows of their tables.
  Flags(structure, "dwYetMoreControllerFlags", ReplyDword(reply, 184), kYetMoreControllerFlags);
  Flags(structure, "wYetMoreSwappedCableFlags", ReplyWord(reply, 234), kYetMoreSwappedCableFlags);
  Flags(structure, "dwEvenMoreControllerFlags", ReplyDword(reply, 268), kEvenMoreControllerFlags);

  // Comes last and only adds to the structure; the facts returned do not depend on it.
  AnnotateExtendedDriveMaps(structure, reply, length, transport);
  return facts;
}

// For each map in the table, reads its offset field, checks that the whole map lies in the reply,
// adds a member with the raw bytes and then annotates the drives on it. A map that fails a test is
// passed over and the next one is still tried.
void AnnotateExtendedDriveMaps(const DiagnosticNode& structure, const std::uint8_t* reply, std::size_t length,
                               BMICDevice& transport) {
  // Tested here as well as in InterpretIdentifyController, so that a direct call with a short
  // reply reads none of the offset fields, the last of which ends at byte 239.
  if (length < 512) return;
  for (const ExtendedMap& map : kExtendedMaps) {
    const std::size_t drives = transport.GetMaxPhysicalDrives();
    // Up to 128 drives fit the fixed 16-byte maps, so a controller with exactly 128 gets no
    // extended member.
    if (drives <= 128) continue;
    const std::uint16_t offset = ReplyWord(reply, map.offsetField);
    // Only the map marked for it is dropped on a zero offset. Without this test, offset 0 would
    // pass the range check and the start of the reply would be shown as drive bits.
    if (map.zeroMeansNone && offset == 0) continue;
    // One bit per drive, rounded up to whole bytes: 150 drives need (150 + 7) / 8 = 19 bytes,
    // while 256 need exactly 32. With 19 bytes at offset 600 in a reply of 610, only 10 remain and
    // the map is skipped.
    const std::size_t bytes = (drives + 7) / 8;
    // A map that would pass the end of the reply is not shown: its bytes
    // were never sent.
    if (offset > length || bytes > length - offset) continue;
    Core::AttributeMap member;
    member.Insert(Core::Attribute("ATTR_NAME_TYPE", Core::AttributeValue("BYTE []")));
    // The size is given in bits, as whole bytes times 8, so it can exceed the number of drives:
    // 150 drives give 19 bytes and a size of 152. The value below still uses the byte count.
    member.Insert(Core::Attribute("ATTR_NAME_SIZE", Core::AttributeValue(std::uint64_t(8 * bytes))));
    // Kept as the 16-bit value read from the reply, without widening.
    member.Insert(Core::Attribute("ATTR_NAME_OFFSET", Core::AttributeValue(offset)));
    member.Insert(Core::Attribute("ATTR_NAME_NAME", Core::AttributeValue(map.member)));
    member.Insert(Core::Attribute("ATTR_NAME_VALUE",
                                  Core::AttributeValue(FormatNumber<unsigned char>(reply + offset, bytes))));
    // The member has to be in the structure before the next call, which refers to it by name to
    // attach the drive entries.
    structure->Add(
        DiagnosticNode(new Core::AttributeComposite("ATTR_NAME_MEMBER", Core::AttributeValue(member))));
    // Works on the same bytes as the value text, so the raw map and its drive entries agree. The
    // trailing bits that pad the last byte are handed over too, as only the byte count is passed.
    AnnotateByteDriveMap(structure, map.member, reply + offset, bytes);
  }
}
