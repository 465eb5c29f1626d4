// Controller commands that act on one logical or physical drive outside its
// configuration block: leaving a disabled state, the volume label, and a
// drive failed on request.

#include <cstring>

#include "selksim/Layout.h"
#include "selksim/Model.h"
#include "selksim/Simulator.h"

namespace SelkSim {

namespace {

constexpr uint16_t kNonSasDriveOffset = 128;
constexpr size_t kLabelLength = 64;
// The failure reason a drive failed on request reports.
constexpr uint8_t kFailedOnRequest = 0x0B;

LogicalDrive* FindLogical(Configuration& config, uint16_t number) {
  auto found = config.logicalDrives.find(number);
  return found == config.logicalDrives.end() ? nullptr : &found->second;
}

// BYPASS VOLUME STATE (0x52) and ACCEPT MEDIA EXCHANGE (0xE0): the drive
// must be in the state it leaves.
Completion LeaveDisabledState(Simulator& sim, Configuration& config, uint16_t number, bool expansion,
                              const Transfer& transfer) {
  if (transfer.direction != SELK_DIRECTION_NONE)
    return Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb);
  LogicalDrive* logical = FindLogical(config, number);
  if (logical == nullptr) return Completion::Check(kIllegalRequest, kAscLunNotSupported);
  if (expansion ? logical->expandFailure == 0 : !logical->mediaExchanged) {
    sim.Refuse("logical drive " + std::to_string(number) + " is not " +
               (expansion ? "disabled by a failed expansion" : "waiting for a media exchange"));
    return Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb);
  }
  if (expansion) {
    logical->expandFailure = 0;
  } else {
    logical->mediaExchanged = false;
  }
  sim.Changed(1, logical->objectId, false);
  return Completion::Good();
}

// LABEL LOGICAL DRIVE (0x57): the identifier must be the drive's own; the
// label ends at its first zero byte or after 64 bytes.
Completion LabelLogicalDrive(Simulator& sim, Configuration& config, uint16_t number,
                             const Transfer& transfer) {
  if (!transfer.Out()) return Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb);
  LogicalDrive* logical = FindLogical(config, number);
  if (logical == nullptr) return Completion::Check(kIllegalRequest, kAscLunNotSupported);
  if (transfer.data == nullptr || transfer.length < 4 + kLabelLength) {
    sim.Refuse("the label block is shorter than 68 bytes");
    return Completion::Check(kIllegalRequest, kAscParameterListLength);
  }
  if (GetLittle(transfer.data, 4) != GetLittle(logical->uniqueId.data() + 12, 4)) {
    sim.Refuse("the label names another volume identifier");
    return Completion::Check(kIllegalRequest, kAscInvalidFieldInParameterList);
  }
  const char* text = reinterpret_cast<const char*>(transfer.data + 4);
  logical->label.assign(text, strnlen(text, kLabelLength));
  sim.Changed(1, logical->objectId, false);
  return Completion::Good();
}

// FAIL PHYSICAL DRIVE (0xF1): the drive number (plus 128 on controllers
// without SAS features) in the block's first word.
Completion FailPhysicalDrive(Simulator& sim, Controller& controller, Configuration& config,
                             const Transfer& transfer) {
  if (!transfer.Out()) return Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb);
  if (transfer.data == nullptr || transfer.length < 2)
    return Completion::Check(kIllegalRequest, kAscParameterListLength);
  uint32_t index = uint32_t(GetLittle(transfer.data, 2));
  if (!controller.sas) {
    if (index < kNonSasDriveOffset)
      return Completion::Check(kIllegalRequest, kAscInvalidFieldInParameterList);
    index -= kNonSasDriveOffset;
  }
  PhysicalDrive* drive = config.FindDrive(uint16_t(index));
  if (drive == nullptr || drive->state == DriveState::kRemoved) {
    sim.Refuse("no drive " + std::to_string(index) + " to fail");
    return Completion::Check(kIllegalRequest, kAscInvalidFieldInParameterList);
  }
  if (drive->state != DriveState::kOk) return Completion::Good();
  drive->state = DriveState::kFailed;
  drive->failureReason = kFailedOnRequest;
  OnDriveLost(config, drive->number, controller.maxPhysicalDrives, sim.NowMs());
  sim.RebuildsMayStart();
  sim.Changed(2, drive->objectId, false);
  return Completion::Good();
}

}  // namespace

bool IsDriveWriteCommand(uint8_t opcode) {
  return opcode == 0x52 || opcode == 0xE0 || opcode == 0x57 || opcode == 0xF1;
}

Completion DriveWriteCommand(Simulator& sim, Controller& controller, Configuration& config,
                             const SelkBmicBlock& request, Transfer& transfer) {
  const uint16_t logical = request.address;
  if ((request.opcode == 0x52 || request.opcode == 0xE0 || request.opcode == 0x57) &&
      logical >= controller.maxLogicalDrives) {
    return Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb);
  }
  switch (request.opcode) {
    case 0x52:
      return LeaveDisabledState(sim, config, logical, true, transfer);
    case 0xE0:
      return LeaveDisabledState(sim, config, logical, false, transfer);
    case 0x57:
      return LabelLogicalDrive(sim, config, logical, transfer);
    case 0xF1:
      return FailPhysicalDrive(sim, controller, config, transfer);
    default:
      return Completion::Check(kIllegalRequest, kAscInvalidOpcode);
  }
}

}  // namespace SelkSim
