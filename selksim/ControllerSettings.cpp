/*
 * Answers the commands that read and write a controller's parameter block, its monitor delay and
 * its surface analysis settings. The sense functions build a reply block from the Controller and
 * move it into the transfer. The set functions check the length and range of the host's data
 * before they touch the Controller, then report the change through Simulator::Changed, so a
 * refused write leaves the controller as it was. What a set stores is what the next sense reports,
 * apart from members that the controller's own state overrides.
 */
#include "selksim/ControllerSettings.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "selksim/ControllerStatus.h"
#include "selksim/Layout.h"
#include "selksim/Simulator.h"

namespace SelkSim {

namespace {

constexpr const char* kParameters = "CONTROLLER_PARAMETERS";
constexpr const char* kMnpDelay = "MNP_DELAY";
constexpr const char* kSurfaceStatus = "SURFACE_STATUS";
constexpr const char* kSurfaceDelay = "SURFACE_DELAY";
constexpr const char* kSurfaceSettings = "SURFACE_ANALYSIS_SETTINGS";

// Minutes, so one day at most.
constexpr uint16_t kMaximumMnpDelay = 1440;
// Tenths of a second: 30 seconds at most, the extended form 300.
constexpr uint16_t kMaximumSurfaceDelay = 300;
// Either bit in a written block turns HBA mode on, while PutControllerSettings reports both: a
// host that writes 0x04 reads back 0x0C.
constexpr uint8_t kHbaModeBits = 0x0C;
constexpr uint8_t kPredictiveSpareBit = 0x80;

// The record follows the fixed part of the status block.
size_t SurfaceRecordOffset() { return StructBlock::SizeOf(kSurfaceStatus); }

}  // namespace

std::vector<uint8_t> FactoryParameters() {
  std::vector<uint8_t> block(StructBlock::SizeOf(kParameters), 0);
  StructBlock b(kParameters, block.data(), block.size());
  b.Put("bLEDFlag", 1);
  b.Put("wQueueDepth", 0xFFFF);
  b.Put("bRebuildPriority", 64);
  b.Put("bExpandPriority", 64);
  b.Put("bPOSTPromptTimeout", 15);
  b.Put("bMaxCoalesceCommands", 1);
  // The drive write cache bit. SenseControllerParameters replaces it with the controller's state,
  // so this value does not reach a reply by itself.
  b.Put("bDriveConfigurationFlags", 0x01);
  return block;
}

std::vector<uint8_t> FactorySurfaceSettings() {
  std::vector<uint8_t> record(StructBlock::SizeOf(kSurfaceSettings), 0);
  StructBlock b(kSurfaceSettings, record.data(), record.size());
  b.Put("wConcurrentIdleDelay", 30);
  b.Put("bNextScanFrequency", 1);
  return record;
}

Completion SenseControllerParameters(const Controller& c, Transfer& transfer) {
  // A kept block of any other size, an empty one included, gives way to the factory block. The
  // reply is a copy, so what is laid over it below does not alter the kept block.
  std::vector<uint8_t> block =
      c.parameters.size() == StructBlock::SizeOf(kParameters) ? c.parameters : FactoryParameters();
  StructBlock b(kParameters, block.data(), block.size());
  // The whole text member is cleared first, so a shorter name leaves no tail of the one the kept
  // block holds.
  std::memset(block.data() + b.Offset("sHardwareName"), 0, b.Size("sHardwareName"));
  b.PutText("sHardwareName", c.hardwareName);
  std::memset(block.data() + b.Offset("sAccessID"), 0, b.Size("sAccessID"));
  b.PutText("sAccessID", c.accessId);
  PutControllerSettings(c, b);
  transfer.reply = std::move(block);
  return Completion::Good();
}

Completion SetControllerParameters(Simulator& sim, Controller& c, StorageSystem* system,
                                   const Transfer& transfer) {
  const size_t size = StructBlock::SizeOf(kParameters);
  // A longer block is accepted, but only its first size bytes are read and kept.
  if (transfer.data == nullptr || transfer.length < size)
    return Refused(sim, "the parameter block is shorter than " + std::to_string(size) + " bytes");
  std::vector<uint8_t> block(transfer.data, transfer.data + size);
  StructBlock b(kParameters, block.data(), block.size());
  // The access id is the controller's own; a write does not change it.
  c.hardwareName = b.GetText("sHardwareName");
  // A storage system's controllers carry one box name.
  if (system != nullptr)
    for (Controller& other : system->controllers) other.hardwareName = c.hardwareName;
  c.state.hbaMode = (b.Get("bNVRAMFlags") & kHbaModeBits) != 0;
  c.state.predictiveSpareRebuild = (b.Get("bDriveConfigurationFlags") & kPredictiveSpareBit) != 0;
  // A write cache the firmware keeps to itself ignores the host's bit.
  if (!c.state.driveWriteCacheFixed)
    c.state.driveWriteCache = (b.Get("bDriveConfigurationFlags") & 0x01) != 0;
  // The block is kept as the host sent it, even the access id and a write cache bit that was
  // ignored above. That does no harm to later replies, because SenseControllerParameters lays the
  // controller's own values over them.
  c.parameters = std::move(block);
  sim.Changed(1, c.objectId, false);
  return Completion::Good();
}

Completion SetMnpDelay(Simulator& sim, Controller& c, const Transfer& transfer) {
  const size_t size = StructBlock::SizeOf(kMnpDelay);
  if (transfer.data == nullptr || transfer.length < size)
    return Refused(sim, "the delay block is shorter than " + std::to_string(size) + " bytes");
  const uint64_t delay = StructBlock(kMnpDelay, transfer.data, size).Get("wDelay");
  // The range is checked on the wide value, before it is narrowed to 16 bits: 1440 is taken, 1441
  // refused.
  if (delay > kMaximumMnpDelay) return Refused(sim, "the monitor delay exceeds 1440 minutes");
  c.mnpDelay = uint16_t(delay);
  sim.Changed(1, c.objectId, false);
  return Completion::Good();
}

Completion SenseSurfaceStatus(const Controller& c, Transfer& transfer) {
  const size_t fixed = StructBlock::SizeOf(kSurfaceStatus);
  // The reply is laid out as the fixed part, then the settings record when the controller has one,
  // then the extended arrays. Without a record its offset member stays 0.
  const bool record = !c.surfaceSettings.empty();
  std::vector<uint8_t> block(fixed + (record ? c.surfaceSettings.size() : 0), 0);
  // Controllers past 32 logical (128 physical) drives carry their per-drive
  // arrays behind the fixed part; the model keeps no analysis progress, so
  // every entry is 0.
  struct Extended {
    const char* offsetMember;
    size_t width;
    bool physical;
  };
  static const Extended kExtended[] = {
      {"dwOffsetToExtendedSurfaceAnalysisStatus", 2, false},
      {"dwOffsetToExtendedSurfaceAnalysisPassTime", 4, false},
      {"dwOffsetToExtendedSurfaceAnalysisPassCount", 4, false},
      {"dwOffsetToExtendedControllerResets", 2, false},
      {"dwOffsetToExtendedBlocksReassigned", 4, false},
      {"dwOffsetToExtendedInconsistentBlock", 8, false},
      {"dwOffsetToExtendedCurrentBlock", 8, true},
  };
  // Offsets are collected while the block grows and written afterwards, since each resize may move
  // the bytes that a StructBlock points to.
  std::vector<std::pair<const char*, size_t>> offsets;
  for (const Extended& array : kExtended) {
    const size_t count = array.physical ? c.maxPhysicalDrives : c.maxLogicalDrives;
    // Exactly 32 logical or 128 physical drives still fit the fixed part, so the array is left out
    // and its offset member stays 0.
    if (count <= (array.physical ? 128u : 32u)) continue;
    // The size before growing is where the array starts. With 64 logical drives the first array
    // takes 64 * 2 = 128 bytes, so the second starts 128 bytes after it.
    offsets.emplace_back(array.offsetMember, block.size());
    block.resize(block.size() + count * array.width, 0);
  }
  StructBlock b(kSurfaceStatus, block.data(), block.size());
  for (const auto& offset : offsets) b.Put(offset.first, offset.second);
  b.Put("wSurfaceDelay", c.surfaceDelay);
  b.Put("wMaximumLogicalDevicesSupported", c.maxLogicalDrives);
  b.Put("wMaximumPhysicalDevicesSupported", c.maxPhysicalDrives);
  b.Put("dwFixedStructureLength", fixed);
  b.Put("dwTotalStructureLength", block.size());
  if (record) {
    b.Put("dwOffsetToControllerSurfaceAnalysis", SurfaceRecordOffset());
    std::memcpy(block.data() + SurfaceRecordOffset(), c.surfaceSettings.data(), c.surfaceSettings.size());
  }
  transfer.reply = std::move(block);
  return Completion::Good();
}

Completion SetSurfaceStatus(Simulator& sim, Controller& c, uint32_t blockNumber, const Transfer& transfer) {
  // Block number 0 carries just the delay, block number 1 the whole status block with the settings
  // record. Other numbers are answered as an invalid field in the command.
  if (blockNumber == 0) {
    const size_t size = StructBlock::SizeOf(kSurfaceDelay);
    if (transfer.data == nullptr || transfer.length < size)
      return Refused(sim, "the surface delay block is shorter than " + std::to_string(size) + " bytes");
    const uint64_t delay = StructBlock(kSurfaceDelay, transfer.data, size).Get("wDelay");
    if (delay > kMaximumSurfaceDelay) return Refused(sim, "the surface analysis delay exceeds 300");
    c.surfaceDelay = uint16_t(delay);
    sim.Changed(1, c.objectId, false);
    return Completion::Good();
  }
  if (blockNumber != 1) return Completion::Check(kIllegalRequest, kAscInvalidFieldInCdb);
  const size_t fixed = StructBlock::SizeOf(kSurfaceStatus);
  if (transfer.data == nullptr || transfer.length < fixed)
    return Refused(sim, "the surface status block is shorter than " + std::to_string(fixed) + " bytes");
  StructBlock b(kSurfaceStatus, transfer.data, transfer.length);
  const uint64_t delay = b.Get("wSurfaceDelay");
  if (delay > kMaximumSurfaceDelay) return Refused(sim, "the surface analysis delay exceeds 300");
  if (!c.surfaceSettings.empty()) {
    const uint64_t at = b.Get("dwOffsetToControllerSurfaceAnalysis");
    const size_t size = c.surfaceSettings.size();
    // The host has to send back the offset that SenseSurfaceStatus reported. Since the equality is
    // tested first, the sum after it is made from a small known offset and cannot wrap around.
    if (at != SurfaceRecordOffset() || at + size > transfer.length)
      return Refused(sim, "the surface analysis settings are not where the controller keeps them");
    // The record keeps its size, so the layout of later replies stays the same. Nothing can be
    // refused after this point, so record and delay change together.
    c.surfaceSettings.assign(transfer.data + at, transfer.data + at + size);
  }
  c.surfaceDelay = uint16_t(delay);
  sim.Changed(1, c.objectId, false);
  return Completion::Good();
}

}  // namespace SelkSim
