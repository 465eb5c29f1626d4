// The performance monitor counts at steady rates from the moment it was
// started or last reset: each counter has a per-second rate that depends on
// the drive it counts for, a raw sample reports rate x elapsed seconds and
// an averaged one the rate. Drive numbers without a drive get empty records.

#include "selksim/PerformanceMonitoring.h"

#include <algorithm>

#include "selksim/Layout.h"
#include "selksim/SerialOutput.h"

namespace SelkSim {

namespace {

constexpr uint8_t kStart = 0xA7;
constexpr uint8_t kSample = 0xA8;
constexpr uint8_t kStop = 0xA9;
constexpr uint32_t kResetCounters = 0x100;
constexpr uint32_t kRawCounts = 0x200;
constexpr uint32_t kOffsetsInHeader = 0x400;
constexpr uint8_t kAscSequenceError = 0x2C;

constexpr uint32_t kMonitorHeaderSize = 104;  // the fixed fields, up to wSizeOfStructurePhysicalData
constexpr uint32_t kPhysicalStride = 52;

// The record sizes a version fills, as the format grew.
uint32_t VolumeStride(uint32_t v) { return v >= 110 ? 320 : v >= 108 ? 96 : 64; }
// Never larger than VolumeStride for the same version, so a record stays inside its slot. Version
// 108 fills 84 of 96 bytes, and the other 12 stay zero.
uint32_t VolumeSize(uint32_t v) {
  return v >= 110 ? 320 : v >= 108 ? 84 : v >= 107 ? 64 : v >= 101 ? 56 : 32;
}
// Zero for version 100 means that Sample reserves no physical drive area at all.
uint32_t PhysicalSize(uint32_t v) {
  return v >= 109 ? 28 : v >= 107 ? 24 : v >= 104 ? 20 : v >= 101 ? 12 : 0;
}

struct Counting {
  bool raw;
  uint64_t seconds;
  // The product is formed in 64 bits and capped, so a long run sticks at 0xFFFFFFFF instead of
  // wrapping. A rate of 5 after 60 seconds gives 300 raw and 5 averaged.
  uint32_t Of(uint64_t perSecond) const {
    return uint32_t(std::min<uint64_t>(raw ? perSecond * seconds : perSecond, 0xFFFFFFFFu));
  }
};

// Volume 0 at offset 8 gets rate 1 x 3 = 3, volume 1 gets 2 x 3 = 6, so a value read from the
// wrong record or field shows up.
void PutVolume(uint8_t* record, uint32_t size, uint16_t number, const Counting& c) {
  for (uint32_t offset = 0; offset < size && offset < 88; offset += 4) {
    // Reads, writes and the rest: each counter its own rate.
    PutLittle(record + offset, c.Of(uint64_t(number + 1) * (offset / 4 + 1)), 4);
  }
  // Reached only by the 320-byte record. Bytes 88 to 95 are skipped and stay zero.
  for (uint32_t offset = 96; offset + 4 <= size; offset += 4) PutLittle(record + offset, c.Of(number + 1), 4);
}

void PutPhysical(uint8_t* record, uint32_t size, uint16_t number, const Counting& c) {
  for (uint32_t offset = 0; offset < size; offset += 4)
    PutLittle(record + offset, c.Of(uint64_t(number + 2) * (offset / 4 + 1)), 4);
}

// Builds the whole reply in one zeroed buffer: sizes first, then the volume and physical records,
// then the header.
Completion Sample(Controller& controller, const Configuration& config, uint32_t options, int64_t nowMs,
                  Transfer& transfer) {
  PerformanceMonitoring& m = controller.monitoring;
  if (!m.running) return Completion::Check(kIllegalRequest, kAscSequenceError);
  const uint32_t v = m.version;
  // Below version 105 the option is ignored rather than refused.
  const bool offsets = (options & kOffsetsInHeader) != 0 && v >= 105;
  const uint32_t volumeOffset = offsets ? 128 : 88;
  const uint32_t volumeStride = VolumeStride(v);
  const uint32_t physicalOffset = volumeOffset + controller.maxLogicalDrives * volumeStride;
  const uint32_t physicalSize = PhysicalSize(v);
  const uint32_t total =
      physicalOffset + (physicalSize != 0 ? controller.maxPhysicalDrives * kPhysicalStride : 0);
  // Header fields are written up to byte 103 whatever the drive limits are, so the buffer is never
  // smaller than that.
  std::vector<uint8_t> data(std::max<uint32_t>(total, kMonitorHeaderSize), 0);
  // Only whole seconds count: 1999 ms gives 1. A clock behind the start time gives 0 instead of a
  // huge unsigned value.
  const Counting counting{(options & kRawCounts) != 0,
                          uint64_t(std::max<int64_t>(nowMs - m.sinceMs, 0) / 1000)};

  uint32_t volumeMask = 0;
  for (const auto& [number, logical] : config.logicalDrives) {
    // The mask has 32 bits, so a higher volume number is left out of it but can still get a record
    // below.
    if (number < 32) volumeMask |= 1u << number;
    if (number < controller.maxLogicalDrives)
      PutVolume(data.data() + volumeOffset + number * volumeStride, VolumeSize(v), number, counting);
  }
  if (physicalSize != 0) {
    for (const PhysicalDrive& drive : config.drives) {
      // The number indexes the physical area, so one at or past the limit would write beyond the
      // buffer.
      if (drive.state == DriveState::kRemoved || drive.number >= controller.maxPhysicalDrives) continue;
      PutPhysical(data.data() + physicalOffset + drive.number * kPhysicalStride, physicalSize, drive.number,
                  counting);
    }
  }
  uint8_t* h = data.data();
  PutLittle(h + 0, counting.seconds, 4);
  PutLittle(h + 4, v, 4);
  PutLittle(h + 8, volumeMask, 4);
  // Three volumes give 8; the cap keeps it a valid percentage.
  PutLittle(h + 12, std::min<size_t>(5 + config.logicalDrives.size(), 100), 4);  // percent busy
  for (uint32_t offset = 16; offset <= 68; offset += 4) PutLittle(h + offset, counting.Of(offset), 4);
  PutLittle(h + 72, data.size(), 4);
  PutLittle(h + 76, controller.maxLogicalDrives, 2);
  PutLittle(h + 78, controller.maxPhysicalDrives, 2);
  if (offsets) {
    PutLittle(h + 80, volumeOffset, 4);
    PutLittle(h + 84, physicalOffset, 4);
  }
  PutLittle(h + 88, kMonitorHeaderSize, 4);
  PutLittle(h + 92, counting.Of(92), 4);
  PutLittle(h + 96, counting.Of(96), 4);
  PutLittle(h + 100, volumeStride, 2);
  PutLittle(h + 102, kPhysicalStride, 2);
  // Done after the counters are filled in, so the reply still holds the counts up to the reset and
  // the next sample starts from zero.
  if ((options & kResetCounters) != 0) m.sinceMs = nowMs;
  transfer.reply = std::move(data);
  return Completion::Good();
}

}  // namespace

bool IsPerformanceMonitoringCommand(uint8_t opcode) {
  return opcode == kStart || opcode == kSample || opcode == kStop;
}

// Any opcode other than sample and start is handled as stop, so callers need to check with
// IsPerformanceMonitoringCommand first.
Completion PerformanceMonitoringCommand(Simulator& sim, Controller& controller, const Configuration& config,
                                        uint8_t opcode, uint32_t blockNumber, Transfer& transfer) {
  PerformanceMonitoring& m = controller.monitoring;
  if (opcode == kSample) {
    if (!transfer.In()) return Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb);
    // For a sample, the block number carries the option bits: 0x300 asks for raw counts and a
    // reset.
    return Sample(controller, config, blockNumber, sim.NowMs(), transfer);
  }
  if (opcode == kStart) {
    // A second start is refused before sinceMs is touched, so the running counts survive it.
    if (m.running) return Completion::Check(kIllegalRequest, kAscInvalidOpcode);
    m.running = true;
    m.sinceMs = sim.NowMs();
    LogSerialOutput(controller, "Performance monitoring started");
  } else {
    // Stopping an idle monitor succeeds without a log entry or a change notice.
    if (!m.running) return Completion::Good();
    m.running = false;
    LogSerialOutput(controller, "Performance monitoring stopped");
  }
  sim.Changed(1, controller.objectId, false);
  return Completion::Good();
}

// Members that are absent leave their field in out as it was. An unknown key or a bad value ends
// the read with an error, and members accepted before it stay written.
bool ReadPerformanceMonitoring(const nlohmann::json& member, PerformanceMonitoring& out, std::string& error) {
  if (!member.is_object()) {
    error = "expected an object";
    return false;
  }
  for (auto it = member.begin(); it != member.end(); ++it) {
    if (it.key() == "running" && it.value().is_boolean()) {
      out.running = it.value().get<bool>();
    } else if (it.key() == "version" && it.value().is_number_unsigned() &&
               it.value().get<uint64_t>() >= 100 && it.value().get<uint64_t>() <= 110) {
      // The range was checked on the 64-bit value, so the narrowing can't turn a huge number into
      // a valid version.
      out.version = uint32_t(it.value().get<uint64_t>());
    } else {
      error = it.key() + ": expected running (true or false) or version (100 to 110)";
      return false;
    }
  }
  return true;
}

void WritePerformanceMonitoring(const PerformanceMonitoring& in, nlohmann::json& controller) {
  const PerformanceMonitoring fresh;
  // Default settings are left out of the saved controller. The start time isn't saved either way
  // and doesn't count as a difference.
  if (in.running == fresh.running && in.version == fresh.version) return;
  controller["performanceMonitoring"] = {{"running", in.running}, {"version", in.version}};
}

}  // namespace SelkSim
