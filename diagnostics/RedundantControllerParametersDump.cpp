/*
 * Performs one redundancy query and interprets its reply on top of the generic structure dump. The
 * command yields a structure node, to which the code then attaches readings of single bytes and
 * words of the same reply. The flag tables give a bit number, the key for the bit set and, where
 * one exists, the key for the bit clear. Later steps depend on earlier bytes: the supported modes
 * decide which slot flags are read, and the running mode decides whether drive ownership is
 * reported at all.
 */
#include "diagnostics/RedundantControllerParametersDump.h"

#include "commands/ByteOrder.h"
#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "diagnostics/AssociationKeys.h"
#include "diagnostics/DumperFrame.h"
#include "diagnostics/DumperTables.h"
#include "diagnostics/TypeProxy.h"
#include "schema/ArrayController.h"

using namespace DumperTables;

namespace {

constexpr char kRedundantControllerStructure[] = "REDUNDANT_CONTROLLER_PARAMETERS";
constexpr char kSlotFlag[] = "ATTR_NAME_SLOT_CONTROL_FLAG";

const FlagBit kSupportedModes[] = {
    {0, "ATTR_VALUE_REDUNDANCY_MODES_SUPPORTED_ACTIVE_STANDBY", nullptr, nullptr, nullptr},
    {1, "ATTR_VALUE_REDUNDANCY_MODES_SUPPORTED_PRIMARY_SECONDARY", nullptr, nullptr, nullptr},
    {2, "ATTR_VALUE_SUPPORTS_DISABLE_OTHER_CONTROLLER_TRUE", nullptr, nullptr, nullptr},
    {3, "ATTR_VALUE_REDUNDANCY_MODES_SUPPORTED_ASYMMETRICAL_ACTIVE_ACTIVE", nullptr, nullptr, nullptr},
    {4, "ATTR_VALUE_REDUNDANCY_MODES_SUPPORTED_SYMMETRICAL_ACTIVE_ACTIVE", nullptr, nullptr, nullptr},
};

// Shares bit numbers 0, 1 and 3 with kSupportedModes, so a mode byte of 0x08 reads as asymmetrical
// active-active. Bit 2 there is a capability and not a mode, hence the gap here.
const FlagBit kCurrentMode[] = {
    {0, "ATTR_VALUE_REDUNDANCY_MODE_ACTIVE_STANDBY", nullptr, nullptr, nullptr},
    {1, "ATTR_VALUE_REDUNDANCY_MODE_PRIMARY_SECONDARY", nullptr, nullptr, nullptr},
    {3, "ATTR_VALUE_REDUNDANCY_MODE_ASYMMETRICAL_ACTIVE_ACTIVE", nullptr, nullptr, nullptr},
};

// Bit 0 has a meaning in both states: a status of 0x06 names an external location, a detected
// redundant controller and the preferred one.
const FlagBit kRedundantControllerStatus[] = {
    {0, "ATTR_VALUE_CONTROLLER_STATUS_LOCATION_INTERNAL", "ATTR_VALUE_CONTROLLER_STATUS_LOCATION_EXTERNAL",
     nullptr, nullptr},
    {1, "ATTR_VALUE_CONTROLLER_STATUS_REDUNDANT_CONTROLLER_DETECTED", nullptr, nullptr, nullptr},
    {2, "ATTR_VALUE_CONTROLLER_STATUS_PREFERRED", nullptr, nullptr, nullptr},
    {3, "ATTR_VALUE_CONTROLLER_STATUS_REALLY_ASYMMETRICAL_ACTIVE_ACTIVE", nullptr, nullptr, nullptr},
};

// Both states of each bit name a slot: 0x02 means the controller in slot 0, with slot 1 preferred
// at power.
const FlagBit kSlotFlags[] = {
    {0, "ATTR_VALUE_SLOT_CONTROL_FLAG_SLOT_1_CONTROLLER", "ATTR_VALUE_SLOT_CONTROL_FLAG_SLOT_0_CONTROLLER",
     nullptr, nullptr},
    {1, "ATTR_VALUE_SLOT_CONTROL_FLAG_SLOT_1_CONTROLLER_PREFERRED_AT_POWER",
     "ATTR_VALUE_SLOT_CONTROL_FLAG_SLOT_0_CONTROLLER_PREFERRED_AT_POWER", nullptr, nullptr},
};

// Describes the same byte as kSlotFlags but is kept apart, because it is applied only when
// asymmetrical active-active is supported.
const FlagBit kActiveActiveSlotFlag[] = {
    {7, "ATTR_VALUE_SLOT_CONTROL_ACTIVE_ACTIVE_FLAGS_ENABLED",
     "ATTR_VALUE_SLOT_CONTROL_ACTIVE_ACTIVE_FLAGS_DISABLED", nullptr, nullptr},
};

// Bit 1 set means the asymmetric mode is off.
const FlagBit kMoreSlotFlags[] = {
    {0, "ATTR_VALUE_SLOT_CONTROL_FLAG_ASYMMETRIC_CHANGES_EXPLICIT",
     "ATTR_VALUE_SLOT_CONTROL_FLAG_ASYMMETRIC_CHANGES_IMPLICIT", nullptr, nullptr},
    {1, "ATTR_VALUE_SLOT_CONTROL_FLAG_ASYMMETRIC_ACTIVE_ACTIVE_MODE_DISABLED",
     "ATTR_VALUE_SLOT_CONTROL_FLAG_ASYMMETRIC_ACTIVE_ACTIVE_MODE_ENABLED", nullptr, nullptr},
};

// One position per listed logical drive among the first `positions` bits:
// the slot (0 or 1) the bit names.
void AddOwnership(const Common::shared_ptr<Core::AttributeComposite>& node, const char* member,
                  const std::uint8_t* bits, std::size_t positions, const PresentDrives& present) {
  // Drives that are not present are skipped, since their clear bit would otherwise read as
  // ownership by slot 0.
  for (std::size_t n = 0; n < positions; ++n) {
    if (!present.Has(std::uint32_t(n))) continue;
    // Bits count from the lowest bit of the first byte: drive 10 is bit 2 of byte 1.
    const bool set = (bits[n / 8] >> (n % 8)) & 1;
    AddDrivePosition(node, member, std::uint16_t(n), MakeLogicalDriveKey(std::uint16_t(n)),
                     "ATTR_NAME_IO_SLOT", set ? "1" : "0");
  }
}

// An extended ownership map (offset field at fieldOffset) as a member of
// its own, as far as the reply holds it.
void AddExtendedOwnership(const Common::shared_ptr<Core::AttributeComposite>& node, const std::uint8_t* data,
                          std::size_t length, std::size_t fieldOffset, const char* member,
                          std::uint16_t maxLogical, const PresentDrives& present) {
  // The map takes one bit per possible drive, rounded up to whole bytes: 64 drives need 8 bytes,
  // 65 need 9.
  const BlockPiece piece = LocatePiece(data, length, fieldOffset, 2, (std::size_t(maxLogical) + 7) / 8);
  const Core::AttributeValue offset(std::uint16_t(piece.offset));
  // The size counts positions, eight per wanted byte, and stays that of the full map even when
  // fewer bytes are printed.
  AddHandMember(node, "BYTE []", Core::AttributeValue(std::uint64_t(piece.wanted) * 8), &offset, member,
                FormatNumber<unsigned char>(piece.bytes, piece.shown));
  if (piece.Cut()) NoteCutAtBlockEnd(node, member, std::uint32_t(piece.shown * 8));
  // Only the positions of the bytes shown are passed on, which keeps the bit loop inside the
  // reply.
  AddOwnership(node, member, piece.bytes, piece.shown * 8, present);
}

}  // namespace

void DumpRedundantControllerParameters(Operations::ReadDeviceDiagnosticInfo&, BMICDevice* device,
                                       Common::shared_ptr<Core::AttributeComposite> parent) {
  const PresentDrives present(device, PresentDrives::kLogical);
  SenseControllerCommand<SenseRedundantParameterTrait> command(0, 0);
  Common::shared_ptr<Core::AttributeComposite> node =
      PerformAndDump(command, device, kRedundantControllerStructure, parent);
  // Without a node there is nothing to attach meanings to, so the reply is not read.
  if (node.Get() == nullptr) return;
  // The block is never smaller than the structure's 512 bytes.
  const std::uint8_t* data = command.GetData();
  const std::uint8_t supported = data[0];
  const std::uint8_t mode = data[1];

  AddFlagBits(node, "bSupportedControllerModes", supported, "ATTR_NAME_REDUNDANCY_MODES_SUPPORTED",
              kSupportedModes);
  // Zero has no bit that could name it, so it gets a value of its own. The status byte is
  // interpreted only for a controller that runs in some redundant mode.
  if (mode == 0) {
    SetMemberMeta(node, "bCurrentControllerMode", "ATTR_NAME_REDUNDANCY_MODE",
                  Core::AttributeValue("ATTR_VALUE_REDUNDANCY_MODE_NOT_REDUNDANT"));
  } else {
    AddFlagBits(node, "bCurrentControllerMode", mode, "ATTR_NAME_REDUNDANCY_MODE", kCurrentMode);
    AddFlagBits(node, "bControllerStatus", data[2], "ATTR_NAME_CONTROLLER_STATUS",
                kRedundantControllerStatus);
  }
  // Zero stands for no failure and adds nothing; any other reason is marked critical.
  if (data[3] != 0) {
    SetMemberMeta(node, "bRedundantFailureReason", "ATTR_NAME_REDUNDANCY_STATE",
                  Core::AttributeValue(RedundancyFailReasonName(data[3])), ATTR_VALUE_STATUS_CRITICAL);
  }

  const std::uint8_t slot = data[8];
  // Bit 3, the asymmetrical active-active entry of kSupportedModes.
  const bool asymmetricSupported = supported & 0x08;
  AddFlagBits(node, "bSlotControlFlags", slot, kSlotFlag, kSlotFlags);
  if (asymmetricSupported) AddFlagBits(node, "bSlotControlFlags", slot, kSlotFlag, kActiveActiveSlotFlag);
  // The further flags are read only when the mode is supported and bit 7, the enabled flag of
  // kActiveActiveSlotFlag, is set.
  if (asymmetricSupported && (slot & 0x80)) {
    AddFlagBits(node, "wMoreSlotControlFlags", ByteOrder::ReadLittle16(data + 114), kSlotFlag,
                kMoreSlotFlags);
  }

  // Ownership depends on the mode that is running, not on the supported ones tested above.
  if (!(mode & 0x08)) return;
  AddOwnership(node, "dwCurrentLunOwnership", data + 124, 32, present);
  AddOwnership(node, "dwPreferedLunOwnership", data + 128, 32, present);
  const std::uint16_t maxLogical = device->GetMaxLogicalDrives();
  // The two DWORD maps above already cover 32 drives, so smaller controllers have no need of the
  // extended ones.
  if (maxLogical <= 32) return;
  // The extended maps are located through offsets found in the reply, so they are bounded by its
  // real length and not by the fixed 512 bytes.
  const std::size_t length = command.GetDataSize();
  AddExtendedOwnership(node, data, length, 136, "bExtendedCurrentLunOwnership", maxLogical, present);
  AddExtendedOwnership(node, data, length, 138, "bExtendedPreferedLunOwnership", maxLogical, present);
}
