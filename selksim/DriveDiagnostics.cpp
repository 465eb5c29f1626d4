// Reads a controller answers about one physical drive for diagnostics: the
// MNP parameter controls (0xA4) and the drive's error log (0xA6). Both
// address the drive like the MNP statistics: the index's low byte in the most
// significant byte of the block number, its high byte in the address's high
// byte, and 128 added on controllers without SAS numbering.

#include "selksim/Layout.h"
#include "selksim/Simulator.h"

namespace SelkSim {

namespace {

constexpr uint16_t kNonSasOffset = 128;

// The addressed drive, or null (refused) when the index names none.
PhysicalDrive* AddressedDrive(Simulator& sim, const Controller& controller, Configuration& config,
                              const SelkBmicBlock& request) {
  uint32_t index = (request.blockNumber >> 24) | (request.address & 0xFF00u);
  if (!controller.sas) {
    if (index < kNonSasOffset) return nullptr;
    index -= kNonSasOffset;
  }
  PhysicalDrive* drive = config.FindDrive(uint16_t(index));
  if (drive == nullptr || drive->state == DriveState::kRemoved) {
    sim.Refuse("no physical drive at index " + std::to_string(index));
    return nullptr;
  }
  return drive;
}

// The controller watches every counter of the statistics: one word per
// statistic of SENSE_MNP_STATISTICS, 1 for each counter, 0 for the identity
// and time words. Only the read (value byte 0) is modelled. The controls
// live in the drive's reserved sectors, so a failed drive's come from the
// controller's cached copy.
Completion ParameterControl(Simulator& sim, const Controller& controller, Configuration& config,
                            const SelkBmicBlock& request, Transfer& transfer) {
  const Completion invalid = Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb);
  if (!transfer.In() || (request.blockNumber & 0x00FFFFFFu) != 0) return invalid;
  const PhysicalDrive* drive = AddressedDrive(sim, controller, config, request);
  if (drive == nullptr) return invalid;
  const char* kControl = "MNP_PARAMETER_CONTROL";
  std::vector<uint8_t> block(StructBlock::SizeOf(kControl), 0);
  StructBlock b(kControl, block.data(), block.size());
  const size_t first = b.Offset("wSectorsRead");
  const size_t end = b.Offset("reserved");
  for (size_t at = first; at + 2 <= end; at += 2) block[at] = 1;
  transfer.reply = std::move(block);
  if (drive->state == DriveState::kFailed) {
    Completion cached = Completion::Check(kIllegalRequest, kAscMediumNotPresent);
    cached.replyWithCheck = true;
    return cached;
  }
  return Completion::Good();
}

// The model keeps no drive errors: the log is empty, laid out as the
// controller's kind gives it (the serial log of 64 entries on SAS
// controllers, the parallel log of 20 otherwise).
Completion ErrorLog(Simulator& sim, const Controller& controller, Configuration& config,
                    const SelkBmicBlock& request, Transfer& transfer) {
  const Completion invalid = Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb);
  if (!transfer.In() || (request.blockNumber & 0x00FFFFFFu) != 0) return invalid;
  if (AddressedDrive(sim, controller, config, request) == nullptr) return invalid;
  const char* log =
      controller.sas ? "SERIAL_SCSI_PHYSICAL_DRIVE_ERROR_LOG" : "PARALLEL_SCSI_PHYSICAL_DRIVE_ERROR_LOG";
  std::vector<uint8_t> block(StructBlock::SizeOf(log), 0);
  StructBlock b(log, block.data(), block.size());
  b.Put("bEntrySize", StructBlock::SizeOf("PHYSICAL_DRIVE_ERROR_LOG_ENTRY"));
  b.Put("wEntryCount", 0);
  b.Put("dwErrorsLogged", 0);
  transfer.reply = std::move(block);
  return Completion::Good();
}

}  // namespace

bool IsDriveDiagnosticCommand(uint8_t opcode) { return opcode == 0xA4 || opcode == 0xA6; }

Completion DriveDiagnosticCommand(Simulator& sim, Controller& controller, Configuration& config,
                                  const SelkBmicBlock& request, Transfer& transfer) {
  if (request.opcode == 0xA4) return ParameterControl(sim, controller, config, request, transfer);
  return ErrorLog(sim, controller, config, request, transfer);
}

}  // namespace SelkSim
