/*
 * Reads the cache configuration status and annotates its members with sizes, flags, disable
 * reasons and per-drive accelerator states. The set of present logical drives is taken before the
 * command and filters both disabled maps, so absent drives get no position. PerformAndDump must
 * succeed first, since the later steps attach to the members it creates. Controllers with more
 * than 32 logical drives get an additional map, located through an offset in the reply and limited
 * to the bytes that arrived.
 */
#include "diagnostics/CacheConfigStatusDump.h"

#include "commands/ByteOrder.h"
#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "common/Convert.h"
#include "diagnostics/AssociationKeys.h"
#include "diagnostics/DumperFrame.h"
#include "diagnostics/DumperTables.h"
#include "diagnostics/TypeProxy.h"
#include "schema/ArrayController.h"

using namespace DumperTables;

namespace {

constexpr char kCacheConfigStructure[] = "CACHE_CONFIG_STATUS";
constexpr char kAccelerator[] = "ATTR_NAME_ARRAY_ACCELERATOR";
constexpr char kExtendedMap[] = "bExtendedCacheDisabledMap";

// The bit numbers index the 32-bit flag word. Bits 18, 20 to 29 and 31 have no entry, so they add
// no meaning when set and show up in the raw value alone.
const FlagBit kCacheFlags[] = {
    {0, "ATTR_VALUE_CACHE_FLAG_CONFIGURED_AND_ENABLED_FOR_AT_LEAST_ONE_LOGICAL_DRIVE", nullptr, nullptr,
     nullptr},
    {1, "ATTR_VALUE_CACHE_FLAG_TEMPORARILY_DISABLED", nullptr, ATTR_VALUE_STATUS_WARNING, nullptr},
    {2, "ATTR_VALUE_CACHE_FLAG_PERMANENTLY_DISABLED", nullptr, ATTR_VALUE_STATUS_WARNING, nullptr},
    {3, "ATTR_VALUE_CACHE_FLAG_VALID_DATA_FOUND_AT_RESET", nullptr, ATTR_VALUE_STATUS_INFORMATIONAL, nullptr},
    {4, "ATTR_VALUE_CACHE_FLAG_POSSIBLE_DATA_LOSS_AT_RESET_DUE_TO_LOW_OR_FAILED_BATTERIES", nullptr,
     ATTR_VALUE_STATUS_WARNING, nullptr},
    {5, "ATTR_VALUE_CACHE_FLAG_OBSOLETE_DATA_FOUND_AT_RESET_FROM_DRIVE_MOVEMENT", nullptr,
     ATTR_VALUE_STATUS_WARNING, nullptr},
    {6, "ATTR_VALUE_CACHE_FLAG_OBSOLETE_DATA_FLUSHED_TO_DRIVES", nullptr, ATTR_VALUE_STATUS_WARNING, nullptr},
    {7, "ATTR_VALUE_CACHE_FLAG_OBSOLETE_DATA_DISCARDED", nullptr, ATTR_VALUE_STATUS_INFORMATIONAL, nullptr},
    {8, "ATTR_VALUE_CACHE_FLAG_DIRTY_CACHE_LINE_UNABLE_TO_FLUSH_TO_DRIVES", nullptr,
     ATTR_VALUE_STATUS_WARNING, nullptr},
    {9, "ATTR_VALUE_CACHE_FLAG_MAX_DIRTY_CACHE_LINES_NOT_FLUSHED_REACHED", nullptr, ATTR_VALUE_STATUS_WARNING,
     nullptr},
    {10, "ATTR_VALUE_CACHE_FLAG_CACHE_LINE_DISABLED_DUE_TO_ECC_ERRORS", nullptr, ATTR_VALUE_STATUS_WARNING,
     nullptr},
    {11, "ATTR_VALUE_CACHE_FLAG_DATA_IN_CACHE_LOST_FROM_NON_BATTERY_REASON", nullptr,
     ATTR_VALUE_STATUS_WARNING, nullptr},
    {12, "ATTR_VALUE_CACHE_FLAG_CACHE_CONFIGURATION_IN_THE_RIS_AUTOMATICALLY_RECONFIGURED", nullptr,
     ATTR_VALUE_STATUS_INFORMATIONAL, nullptr},
    {13, "ATTR_VALUE_CACHE_FLAG_REDUNDANT_CONTROLLER_CACHE_AT_POWER_UP_TRANSFERRED_TO_THIS_CONTROLLER",
     nullptr, ATTR_VALUE_STATUS_INFORMATIONAL, nullptr},
    {14, "ATTR_VALUE_CACHE_FLAG_HARDWARE_PROBLEM_WITH_BATTERY_STATUS_BIT", nullptr, ATTR_VALUE_STATUS_WARNING,
     nullptr},
    {15, "ATTR_VALUE_CACHE_FLAG_CPLD_INCOMPATIBLE_WITH_BBWC", nullptr, ATTR_VALUE_STATUS_WARNING, nullptr},
    {16, "ATTR_VALUE_CACHE_FLAG_FLASH_BACKED_CACHE_MODULE_ATTACHED", nullptr, ATTR_VALUE_STATUS_INFORMATIONAL,
     nullptr},
    {17, "ATTR_VALUE_CACHE_FLAG_FLASH_MEMORY_COMPONENT_DETACHED", nullptr, ATTR_VALUE_STATUS_INFORMATIONAL,
     nullptr},
    {19, "ATTR_VALUE_CACHE_FLAG_INCOMPATIBLE_CACHE_MODULE", nullptr, ATTR_VALUE_STATUS_CRITICAL, nullptr},
    {30, "ATTR_VALUE_CACHE_FLAG_DATA_LOSS_CHECK_DISABLE_CODE", nullptr, ATTR_VALUE_STATUS_CRITICAL, nullptr},
};

// Disable codes that mean data may be at risk; the others only cost speed.
bool IsCriticalDisableCode(std::uint16_t code) {
  // Codes not listed here, including ones unknown to this code, fall to the default and end up as
  // a warning in the caller.
  switch (code) {
    case 0:
    case 8:
    case 9:
    case 16:
    case 17:
    case 18:
    case 20:
    case 21:
    case 24:
    case 25:
    case 27:
    case 28:
    case 29:
    case 30:
      return true;
    default:
      return false;
  }
}

const char* AcceleratorText(bool disabled) {
  return disabled ? "ATTR_VALUE_ARRAY_ACCELERATOR_DISABLED" : "ATTR_VALUE_ARRAY_ACCELERATOR_ENABLED";
}

void SetSize(const Common::shared_ptr<Core::AttributeComposite>& node, const char* member,
             const char* metaName, std::uint16_t raw, std::uint32_t multiplier) {
  // The product is formed in 32 bits: a raw 512 gives 1024 with multiplier 2, and the largest
  // case, 65535 * 2048 = 134215680, still fits. The result is stored as text.
  SetMemberMeta(node, member, metaName,
                Core::AttributeValue(Common::ToString(std::uint32_t(raw * multiplier))));
}

// The extended cache-disabled map of a controller of more than 32 logical
// drives, as far as the reply holds it.
void AddExtendedMap(const Common::shared_ptr<Core::AttributeComposite>& node, const std::uint8_t* data,
                    std::size_t length, std::uint16_t maxLogical, const PresentDrives& present) {
  // The map length is rounded up to whole bytes, so 64 drives need 8 bytes and 65 need 9.
  const BlockPiece piece = LocatePiece(data, length, 9, 2, (std::size_t(maxLogical) + 7) / 8);
  // Size and cut note are counted in drive positions, eight to a byte, not in bytes.
  const std::uint64_t positions = std::uint64_t(piece.wanted) * 8;
  const Core::AttributeValue offset(std::uint16_t(piece.offset));
  AddHandMember(node, "BYTE []", Core::AttributeValue(positions), &offset, kExtendedMap,
                FormatNumber<unsigned char>(piece.bytes, piece.shown));
  if (piece.Cut()) NoteCutAtBlockEnd(node, kExtendedMap, std::uint32_t(piece.shown * 8));
  for (std::size_t n = 0; n < piece.shown * 8; ++n) {
    // A clear bit would otherwise be reported as an enabled accelerator for a drive that does not
    // exist.
    if (!present.Has(std::uint32_t(n))) continue;
    // Drive 35 is bit 3 of byte 4, and a set bit means disabled. The walk starts at drive 0, so
    // present drives below 32 appear in this map as well as in dwCacheDisabledMap.
    const bool disabled = (piece.bytes[n / 8] >> (n % 8)) & 1;
    AddDrivePosition(node, kExtendedMap, std::uint16_t(n), MakeLogicalDriveKey(std::uint16_t(n)),
                     kAccelerator, AcceleratorText(disabled));
  }
}

}  // namespace

void DumpCacheConfigStatus(Operations::ReadDeviceDiagnosticInfo&, BMICDevice* device,
                           Common::shared_ptr<Core::AttributeComposite> parent) {
  // Shared by the 32-bit map and the extended map, so both describe the same set of drives.
  const PresentDrives present(device, PresentDrives::kLogical);
  SenseControllerCommand<SenseControllerCacheConfigStatusTrait> command(0, 0);
  Common::shared_ptr<Core::AttributeComposite> node =
      PerformAndDump(command, device, kCacheConfigStructure, parent);
  // A failed command leaves no node to annotate, so the reply is not touched.
  if (node.Get() == nullptr) return;
  // The block is never smaller than the structure's 512 bytes.
  const std::uint8_t* data = command.GetData();

  // Bit n stands for logical drive n, with a set bit meaning disabled: a map of 0x5 disables
  // drives 0 and 2 and leaves the other present drives enabled.
  const std::uint32_t disabledMap = ByteOrder::ReadLittle32(data);
  for (std::uint16_t n = 0; n < 32; ++n) {
    if (!present.Has(n)) continue;
    AddDrivePosition(node, "dwCacheDisabledMap", n, MakeLogicalDriveKey(n), kAccelerator,
                     AcceleratorText((disabledMap >> n) & 1));
  }

  // One byte of the reply sets the scale for all the size fields below. A raw 4 becomes 8192 when
  // that byte is 10 and 8 otherwise, so the multiplier must be known before the first SetSize
  // call.
  const std::uint32_t multiplier = data[217] == 10 ? 2048 : 2;
  SetSize(node, "wReadCacheSize", "ATTR_NAME_CACHE_SIZE_READ", ByteOrder::ReadLittle16(data + 4), multiplier);
  SetSize(node, "wWriteCacheSize", "ATTR_NAME_CACHE_SIZE_WRITE", ByteOrder::ReadLittle16(data + 6),
          multiplier);
  // A nonzero value of whatever size counts as disabled; the enabled state is named too but
  // carries no status.
  const bool boardDisabled = data[8] != 0;
  SetMemberMeta(node, "bDisableFlag", "ATTR_NAME_CACHE_BOARD",
                Core::AttributeValue(boardDisabled ? "ATTR_VALUE_CACHE_BOARD_DISABLED"
                                                   : "ATTR_VALUE_CACHE_BOARD_ENABLED"),
                boardDisabled ? ATTR_VALUE_STATUS_INFORMATIONAL : nullptr);

  const std::uint32_t flags = ByteOrder::ReadLittle32(data + 32);
  for (const FlagBit& flag : kCacheFlags) {
    // Clear bits are filtered out here, so a flag node appears just for conditions that hold.
    if ((flags >> flag.bit) & 1) AddFlagBit(node, "dwCacheFlags", flags, "ATTR_NAME_CACHE_FLAG", flag);
  }
  // The mask 0x6 covers bits 1 and 2, temporarily and permanently disabled. With neither set, the
  // code field is not interpreted, which also keeps a plain 0 from being shown as a critical
  // reason.
  if (flags & 0x6) {
    const std::uint16_t code = ByteOrder::ReadLittle16(data + 36);
    SetMemberMeta(node, "wCacheDisableCode", "ATTR_NAME_CACHE_DISABLE_CODE",
                  Core::AttributeValue(CacheDisableCodeName(code)),
                  IsCriticalDisableCode(code) ? ATTR_VALUE_STATUS_CRITICAL : ATTR_VALUE_STATUS_WARNING);
  }

  SetSize(node, "wTotalMemorySize", "ATTR_NAME_CACHE_SIZE_TOTAL", ByteOrder::ReadLittle16(data + 38),
          multiplier);
  SetSize(node, "wNonBatteryBackedMemorySize", "ATTR_NAME_CACHE_SIZE_TOTAL_NON_BBBWC",
          ByteOrder::ReadLittle16(data + 218), multiplier);
  SetSize(node, "wTotalAvailableMemorySize", "ATTR_NAME_CACHE_SIZE_TOTAL",
          ByteOrder::ReadLittle16(data + 222), multiplier);

  const std::uint8_t nvram = data[216];
  // The checksum bit takes precedence over the others: 0x41 reads as a checksum error with a
  // warning, while 0x01 reads as a critical NVRAM failure. Zero leaves the member without a
  // meaning.
  if (nvram & 0x40) {
    SetMemberMeta(node, "bNVRAMLoadStatus", "ATTR_NAME_NVRAM_LOAD_STATUS",
                  Core::AttributeValue("ATTR_VALUE_NVRAM_LOAD_STATUS_CHECKSUM_ERROR"),
                  ATTR_VALUE_STATUS_WARNING);
  } else if (nvram != 0) {
    SetMemberMeta(node, "bNVRAMLoadStatus", "ATTR_NAME_NVRAM_LOAD_STATUS",
                  Core::AttributeValue("ATTR_VALUE_NVRAM_LOAD_STATUS_NVRAM_FAILURE"),
                  ATTR_VALUE_STATUS_CRITICAL);
  }

  const std::uint16_t maxLogical = device->GetMaxLogicalDrives();
  // At exactly 32 drives the fixed map covers them all, so the extended map starts being read at
  // 33.
  if (maxLogical > 32) AddExtendedMap(node, data, command.GetDataSize(), maxLogical, present);
}
