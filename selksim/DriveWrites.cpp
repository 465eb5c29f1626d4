// Controller commands that act on one logical or physical drive outside its
// configuration block: leaving a disabled state, the volume label, a drive
// failed on request, and erase requests.

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "selksim/DriveHealth.h"
#include "selksim/Layout.h"
#include "selksim/Model.h"
#include "selksim/Simulator.h"
#include "tables/VendorTables.h"

namespace SelkSim {

namespace {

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
  if (expansion ? logical->expandFailure == 0 && !logical->refreshed : !logical->mediaExchanged) {
    sim.Refuse("logical drive " + std::to_string(number) + " is not " +
               (expansion ? "disabled by a failed expansion" : "waiting for a media exchange"));
    return Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb);
  }
  if (expansion) {
    logical->expandFailure = 0;
    logical->refreshed = false;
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

// The MNP statistics of a drive's reserved information sector: SENSE (0xA0
// in, sub-functions 2 and 8), RESET (0xA0 out: 0x84 with the guard text
// resets the since-reset set, 0x10 with a zeroed block erases the counters of
// both) and SET (0xF3 out, sub-function 8: the set's counters as given). The
// block number carries the drive number's low byte, the set and the
// sub-function; the drive identity at the start of a set stays the
// controller's own.
Completion MnpStatistics(Simulator& sim, Controller& controller, Configuration& config,
                         const SelkBmicBlock& request, Transfer& transfer) {
  const Completion invalid = Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb);
  uint32_t index = (request.blockNumber >> 24) | (request.address & 0xFF00u);
  const uint8_t set = uint8_t(request.blockNumber >> 16);
  const uint8_t subFunction = uint8_t(request.blockNumber >> 8);
  if (!controller.sas) {
    if (index < kNonSasDriveOffset) return invalid;
    index -= kNonSasDriveOffset;
  }
  PhysicalDrive* drive = config.FindDrive(uint16_t(index));
  if (drive == nullptr || drive->state == DriveState::kRemoved || set > 1 ||
      (request.blockNumber & 0xFF) != 0) {
    sim.Refuse("no statistics set " + std::to_string(set) + " of drive " + std::to_string(index));
    return invalid;
  }
  constexpr size_t kBlock = 512;
  constexpr size_t kIdentity = 68;   // serial number, firmware and product revision
  constexpr size_t kCounters = 212;  // up to the reserved bytes
  if (transfer.In()) {
    if (request.opcode != 0xA0 || (subFunction != 2 && subFunction != 8)) return invalid;
    transfer.reply = RisStatistics(*drive, set);
    // A failed drive's sectors cannot be read: the controller answers from its
    // cached copy and says so (medium not present).
    if (drive->state == DriveState::kFailed) {
      Completion cached = Completion::Check(kIllegalRequest, kAscMediumNotPresent);
      cached.replyWithCheck = true;
      return cached;
    }
    return Completion::Good();
  }
  if (!transfer.Out()) return invalid;
  if (transfer.data == nullptr || transfer.length < kBlock) {
    sim.Refuse("the statistics block is shorter than 512 bytes");
    return Completion::Check(kIllegalRequest, kAscParameterListLength);
  }
  const uint8_t* data = transfer.data;
  if (request.opcode == 0xF3) {
    if (subFunction != 8) return invalid;
    std::vector<uint8_t>& block = RisStatistics(*drive, set);
    std::copy(data + kIdentity, data + kBlock, block.begin() + kIdentity);
  } else if (subFunction == 0x84) {
    if (std::memcmp(data, VendorTables::kMnpResetGuardText, VendorTables::kMnpResetGuardLength) != 0 ||
        data[VendorTables::kMnpResetGuardLength] != 0) {
      sim.Refuse("the reset block does not carry the guard text");
      return Completion::Check(kIllegalRequest, kAscInvalidFieldInParameterList);
    }
    std::vector<uint8_t>& block = RisStatistics(*drive, 1);
    std::fill(block.begin() + kIdentity, block.begin() + kCounters, 0);
  } else if (subFunction == 0x10) {
    if (std::any_of(data, data + kBlock, [](uint8_t b) { return b != 0; })) {
      sim.Refuse("the erase block is not zeroed");
      return Completion::Check(kIllegalRequest, kAscInvalidFieldInParameterList);
    }
    for (uint8_t each = 0; each < 2; ++each) {
      std::vector<uint8_t>& block = RisStatistics(*drive, each);
      std::fill(block.begin() + kIdentity, block.begin() + kCounters, 0);
    }
  } else {
    return invalid;
  }
  sim.Changed(2, drive->objectId, false);
  return Completion::Good();
}

// ERASE DRIVE (0xE4): the erase-state block with one word per drive at the
// offsets its header gives (controllers of more than 128 physical or 32
// logical drives). Word code 1 starts an erase with the pattern in bits 5-7,
// 2 ends it, whatever its state (queued, running, aborted, failed or
// completed): the erase is dropped and the drive is back in use at once. The
// whole request is checked before anything changes.
Completion EraseDrive(Simulator& sim, Controller& controller, Configuration& config,
                      const Transfer& transfer) {
  constexpr size_t kFixed = 512;
  if (!transfer.Out()) return Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb);
  if (transfer.data == nullptr || transfer.length < kFixed) {
    sim.Refuse("the erase-state block is shorter than 512 bytes");
    return Completion::Check(kIllegalRequest, kAscParameterListLength);
  }
  const uint8_t* data = transfer.data;
  const size_t length = transfer.length;
  struct Request {
    bool logical;
    uint16_t number;
    uint16_t word;
  };
  std::vector<Request> requests;
  const struct {
    bool logical;
    size_t count;
    uint64_t at;
  } arrays[] = {
      {false, controller.maxPhysicalDrives > 128 ? controller.maxPhysicalDrives : 0u, GetLittle(data, 4)},
      {true, controller.maxLogicalDrives > 32 ? controller.maxLogicalDrives : 0u, GetLittle(data + 4, 4)},
  };
  for (const auto& a : arrays) {
    if (a.count == 0) continue;
    if (a.at < kFixed || a.at > length || 2 * a.count > length - a.at) {
      sim.Refuse("the erase-state words lie outside the block");
      return Completion::Check(kIllegalRequest, kAscInvalidFieldInParameterList);
    }
    for (size_t i = 0; i < a.count; ++i) {
      const uint16_t word = uint16_t(GetLittle(data + a.at + 2 * i, 2));
      if (word != 0) requests.push_back({a.logical, uint16_t(i), word});
    }
  }
  auto refuse = [&sim](const std::string& why) {
    sim.Refuse(why);
    return Completion::Check(kIllegalRequest, kAscInvalidFieldInParameterList);
  };
  const int64_t now = sim.NowMs();
  for (const Request& r : requests) {
    const uint16_t code = r.word & 0x07;
    const std::string name = (r.logical ? "logical drive " : "drive ") + std::to_string(r.number);
    if (code != 1 && code != 2) return refuse(name + ": erase request code " + std::to_string(code));
    if (r.logical) {
      const LogicalDrive* logical = FindLogical(config, r.number);
      if (logical == nullptr) return refuse(name + " does not exist");
      const bool erasing = logical->eraseBlocks != 0 || logical->eraseCompleted;
      if (code == 1 && erasing) return refuse(name + " is already being erased");
      if (code == 2 && !erasing) return refuse(name + " has no erase to end");
    } else {
      const PhysicalDrive* drive = config.FindDrive(r.number);
      if (drive == nullptr || drive->state != DriveState::kOk) return refuse(name + " cannot be erased now");
      const uint16_t state = PhysicalDriveEraseWord(*drive, now) & 0x07;
      if (code == 1 && RoleOf(config, r.number, controller.maxPhysicalDrives) == DriveRole::kData)
        return refuse(name + " belongs to a logical drive");
      if (code == 1 && (state == 1 || state == 2 || state == 3))
        return refuse(name + " is already being erased");
      if (code == 2 && state == 0) return refuse(name + " has no erase to end");
    }
  }
  for (const Request& r : requests) {
    const uint16_t code = r.word & 0x07;
    const uint8_t pattern = uint8_t((r.word >> 5) & 0x07);
    if (r.logical) {
      LogicalDrive& logical = *FindLogical(config, r.number);
      logical.eraseQueued = false;
      logical.eraseCompleted = false;
      logical.eraseBlocks = 0;
      if (code == 1) {
        logical.eraseBlocks =
            std::max<uint64_t>(DecodeConfig(logical.config, controller.maxPhysicalDrives).blocksPerDrive, 1);
        logical.eraseStartMs = now;
        logical.erasePattern = uint8_t(pattern & 0x03);
      }
      sim.Changed(1, logical.objectId, false);
    } else {
      PhysicalDrive& drive = *config.FindDrive(r.number);
      drive.erase = DriveErase{};
      if (code == 1) {
        drive.erase.asked = true;
        drive.erase.pattern = pattern;
        drive.erase.blocksLeft = drive.blocks;
        drive.erase.startMs = now;
      }
      sim.Changed(2, drive.objectId, false);
    }
  }
  return Completion::Good();
}

// SENSE (0x17) and SET (0x16) MAINTENANCE: the blink duration and elapsed
// time in tenths of a second and one entry byte per drive; 256 fixed entries
// at offset 8 on controllers of at most 128 drives (drives from entry 128
// without SAS features), else one entry per drive in an extended area at the
// offset held at 264. A blink that ran its time shows its drives no longer
// blinking.
constexpr size_t kMaintenanceFixed = 512;
constexpr size_t kFixedEntriesAt = 8;
constexpr size_t kFixedEntries = 256;
constexpr size_t kExtendedOffsetAt = 264;

uint32_t BlinkElapsed(const Controller& controller, int64_t now) {
  const int64_t tenths = now > controller.blinkStartMs ? (now - controller.blinkStartMs) / 100 : 0;
  return uint32_t(std::min<int64_t>(tenths, controller.blinkDuration));
}

Completion SenseMaintenance(Simulator& sim, const Controller& controller, Transfer& transfer) {
  if (!transfer.In()) return Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb);
  const bool extended = controller.maxPhysicalDrives > 128;
  std::vector<uint8_t> block(kMaintenanceFixed + (extended ? controller.maxPhysicalDrives : 0), 0);
  const uint32_t elapsed = BlinkElapsed(controller, sim.NowMs());
  const bool expired = elapsed >= controller.blinkDuration;
  PutLittle(block.data(), controller.blinkDuration, 4);
  PutLittle(block.data() + 4, elapsed, 4);
  if (extended) PutLittle(block.data() + kExtendedOffsetAt, kMaintenanceFixed, 2);
  PutLittle(block.data() + 266, controller.maxPhysicalDrives, 2);
  PutLittle(block.data() + 268, block.size(), 4);
  PutLittle(block.data() + 272, kMaintenanceFixed, 4);
  const size_t at = extended ? kMaintenanceFixed : kFixedEntriesAt;
  const size_t count = extended ? controller.maxPhysicalDrives : kFixedEntries;
  for (const auto& [index, flags] : controller.maintenanceFlags) {
    if (index < count) block[at + index] = expired ? uint8_t(flags & 0xFE) : flags;
  }
  transfer.reply = std::move(block);
  return Completion::Good();
}

Completion SetMaintenance(Simulator& sim, Controller& controller, const Transfer& transfer) {
  if (!transfer.Out()) return Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb);
  const bool extended = controller.maxPhysicalDrives > 128;
  const size_t count = extended ? controller.maxPhysicalDrives : kFixedEntries;
  if (transfer.data == nullptr || transfer.length < kMaintenanceFixed) {
    sim.Refuse("the maintenance block is shorter than 512 bytes");
    return Completion::Check(kIllegalRequest, kAscParameterListLength);
  }
  const size_t at = extended ? size_t(GetLittle(transfer.data + kExtendedOffsetAt, 2)) : kFixedEntriesAt;
  if (extended && (at < kMaintenanceFixed || at > transfer.length || count > transfer.length - at)) {
    sim.Refuse("the maintenance entries lie outside the block");
    return Completion::Check(kIllegalRequest, kAscInvalidFieldInParameterList);
  }
  const uint32_t duration = uint32_t(GetLittle(transfer.data, 4));
  const uint32_t elapsed = uint32_t(GetLittle(transfer.data + 4, 4));
  if (duration != controller.blinkDuration || elapsed != BlinkElapsed(controller, sim.NowMs())) {
    controller.blinkDuration = duration;
    controller.blinkStartMs = sim.NowMs() - int64_t(elapsed) * 100;
  }
  controller.maintenanceFlags.clear();
  for (size_t i = 0; i < count; ++i) {
    if (transfer.data[at + i] != 0) controller.maintenanceFlags[uint16_t(i)] = transfer.data[at + i];
  }
  return Completion::Good();
}

// REORDER LOGICAL DRIVE (0x56): the new number of every logical drive, one
// byte each at offset 0 on controllers of at most 32 logical drives, else a
// word each where the offset at 32 points. The table must be a permutation;
// the logical drives, and the ownership bits of their numbers, move along.
// The identity moves nothing, and the configuration stays as it was.
Completion ReorderLogicalDrives(Simulator& sim, Controller& controller, Configuration& config,
                                const Transfer& transfer) {
  if (!transfer.Out()) return Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb);
  const size_t count = controller.maxLogicalDrives;
  const bool extended = count > 32;
  if (transfer.data == nullptr || transfer.length < 44) {
    sim.Refuse("the reorder block is shorter than 44 bytes");
    return Completion::Check(kIllegalRequest, kAscParameterListLength);
  }
  const size_t at = extended ? size_t(GetLittle(transfer.data + 32, 2)) : 0;
  const size_t width = extended ? 2 : 1;
  if ((extended && at < 44) || at > transfer.length || width * count > transfer.length - at) {
    sim.Refuse("the reorder table lies outside the block");
    return Completion::Check(kIllegalRequest, kAscInvalidFieldInParameterList);
  }
  std::vector<uint16_t> table(count);
  std::vector<bool> seen(count, false);
  for (size_t i = 0; i < count; ++i) {
    table[i] = uint16_t(GetLittle(transfer.data + at + width * i, width));
    if (table[i] >= count || seen[table[i]]) {
      sim.Refuse("the reorder table is not a permutation of the logical drive numbers");
      return Completion::Check(kIllegalRequest, kAscInvalidFieldInParameterList);
    }
    seen[table[i]] = true;
  }
  bool identity = true;
  for (size_t i = 0; i < count; ++i) identity = identity && table[i] == i;
  if (identity) return Completion::Good();
  std::map<uint16_t, LogicalDrive> moved;
  for (auto& [number, logical] : config.logicalDrives) {
    const uint16_t to = number < count ? table[number] : number;
    logical.number = to;
    moved.emplace(to, std::move(logical));
  }
  config.logicalDrives = std::move(moved);
  uint64_t ownership = 0;
  for (size_t i = 0; i < count && i < 64; ++i) {
    if (((controller.redundancy.lunOwnership >> i) & 1) != 0 && table[i] < 64)
      ownership |= uint64_t(1) << table[i];
  }
  controller.redundancy.lunOwnership = ownership;
  config.ConfigurationChanged();
  ++config.signature;
  sim.Changed(1, controller.objectId, true);
  return Completion::Good();
}

}  // namespace

bool IsDriveWriteCommand(uint8_t opcode) {
  switch (opcode) {
    case 0x16:
    case 0x17:
    case 0x52:
    case 0x56:
    case 0x57:
    case 0xE0:
    case 0xA0:
    case 0xE4:
    case 0xF1:
    case 0xF3:
      return true;
    default:
      return false;
  }
}

Completion DriveWriteCommand(Simulator& sim, Controller& controller, Configuration& config,
                             const SelkBmicBlock& request, Transfer& transfer) {
  const uint16_t logical = request.address;
  if ((request.opcode == 0x52 || request.opcode == 0xE0 || request.opcode == 0x57 ||
       request.opcode == 0x54) &&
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
    case 0xE4:
      return EraseDrive(sim, controller, config, transfer);
    case 0x17:
      return SenseMaintenance(sim, controller, transfer);
    case 0x16:
      return SetMaintenance(sim, controller, transfer);
    case 0x56:
      return ReorderLogicalDrives(sim, controller, config, transfer);
    case 0xA0:
    case 0xF3:
      return MnpStatistics(sim, controller, config, request, transfer);
    default:
      return Completion::Check(kIllegalRequest, kAscInvalidOpcode);
  }
}

}  // namespace SelkSim
