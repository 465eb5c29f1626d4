// The controller's settings writes: what the controller keeps of a written
// parameter block, the disabling of a redundant partner, and the cache flush
// with its optional disable.

#include "selksim/ControllerStatus.h"
#include "selksim/Simulator.h"

namespace SelkSim {

namespace {

constexpr const char* kFlush = "FLUSH_DISABLE_CACHE";
// The active bit of a redundant controller's status.
constexpr uint8_t kActive = 0x04;
// wCacheDisableCode of a cache disabled by FLUSH/DISABLE CACHE.
constexpr uint16_t kFlushDisableCode = 2;

bool ShortBlock(const Transfer& transfer, const char* structure) {
  return transfer.data == nullptr || transfer.length < StructBlock::SizeOf(structure);
}

// Only the active controller of a redundant pair in a storage system can
// disable its partner.
Completion DisableOther(Simulator& sim, const ObjectRef& ref, Controller& c) {
  if (ref.system == nullptr || c.redundancy.currentMode == 0 || ref.system->controllers.size() < 2)
    return Completion::Check(kIllegalRequest, kAscInvalidOpcode);
  if ((c.redundancy.status & kActive) == 0) {
    sim.Refuse("only the active controller can disable its partner");
    return Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb);
  }
  for (Controller& other : ref.system->controllers) {
    if (&other == &c) continue;
    other.redundancy.status = uint8_t(other.redundancy.status & ~kActive);
    sim.Changed(1, other.objectId, false);
  }
  return Completion::Good();
}

Completion FlushDisable(Simulator& sim, Controller& c, const Transfer& transfer) {
  if (ShortBlock(transfer, kFlush)) return Refused(sim, "the flush block is too short");
  if (!c.state.cacheBoardPresent || c.cacheMB == 0) return Refused(sim, "the controller has no cache module");
  if (StructBlock(kFlush, transfer.data, transfer.length).Get("wDisableFlag") != 1) return Completion::Good();
  c.state.cacheDisabled = 1;
  c.state.cacheDisableCode = kFlushDisableCode;
  sim.Changed(1, c.objectId, false);
  return Completion::Good();
}

}  // namespace

bool IsControllerSettingCommand(uint8_t opcode) { return opcode == 0x89 || opcode == 0xC2; }

Completion ControllerSettingCommand(Simulator& sim, const ObjectRef& ref, Controller& controller,
                                    const SelkBmicBlock& request, const Transfer& transfer) {
  const bool none = transfer.direction == SELK_DIRECTION_NONE;
  if (request.opcode == 0x89) {
    if (!none) return Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb);
    return DisableOther(sim, ref, controller);
  }
  if (!transfer.Out() || request.blockNumber != 0)
    return Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb);
  return FlushDisable(sim, controller, transfer);
}

}  // namespace SelkSim
