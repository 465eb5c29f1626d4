// Two controller reads that only the diagnostics send: SENSE EXPANSION
// ABILITY (0x59), what the controller can transform and whether each logical
// drive could be transformed now, and the local NVRAM image (0x43) in the
// layout of the controller's generation, which its model selects through the
// shared generation table.

#include "selksim/Simulator.h"
#include "tables/VendorTables.h"

namespace SelkSim {

namespace {

// Transformation capability status of one logical drive number.
constexpr uint8_t kTransformOk = 0;
constexpr uint8_t kTransformNotConfigured = 1;
constexpr uint8_t kTransformDriveFailed = 2;

uint8_t TransformationStatus(const Configuration& config, const Controller& controller, uint16_t number,
                             int64_t nowMs) {
  auto found = config.logicalDrives.find(number);
  if (found == config.logicalDrives.end()) return kTransformNotConfigured;
  const LogicalDriveState state = StateOf(config, found->second, controller.maxPhysicalDrives, nowMs);
  return state.failed.empty() ? kTransformOk : kTransformDriveFailed;
}

const char* NvramStructureOf(uint32_t subsystemId) {
  for (const VendorTables::NvramGenerationRow& row : VendorTables::kNvramGenerationRows) {
    if (row.key != subsystemId) continue;
    switch (row.generation) {
      case VendorTables::NvramGeneration::kDunmore:
        return "DUNMORE_LOCAL_NVRAM";
      case VendorTables::NvramGeneration::kQuorn:
        return "QUORN_LOCAL_NVRAM";
      case VendorTables::NvramGeneration::kTarrow:
        return "TARROW_LOCAL_NVRAM";
      case VendorTables::NvramGeneration::kMirefold:
        return "MIREFOLD_LOCAL_NVRAM";
    }
  }
  return nullptr;
}

}  // namespace

Completion SenseExpansionAbility(const Configuration& config, const Controller& controller, int64_t nowMs,
                                 Transfer& transfer) {
  const char* kExpansion = "SENSE_EXPANSION_ABILITY";
  std::vector<uint8_t> block(StructBlock::SizeOf(kExpansion), 0);
  const size_t fixed = block.size();
  size_t extended = 0;
  if (controller.maxLogicalDrives > 32) {
    extended = block.size();
    block.resize(block.size() + controller.maxLogicalDrives, 0);
  }
  for (uint16_t number = 0; number < controller.maxLogicalDrives; ++number) {
    const uint8_t status = TransformationStatus(config, controller, number, nowMs);
    if (number < 32) block[8 + number] = status;
    if (extended != 0) block[extended + number] = status;
  }
  StructBlock b(kExpansion, block.data(), block.size());
  // Expansion, stripe-size and RAID-level migration and extension all go
  // through CHANGE CONFIGURATION; no expansion memory is reported.
  b.Put("dwSupportFlags", 0x0F);
  b.Put("wOffsetToExtendedTransformationCapabilityStatus", extended);
  b.Put("wMaximumLogicalDevicesSupported", controller.maxLogicalDrives);
  b.Put("dwTotalStructureLength", block.size());
  b.Put("dwFixedStructureLength", fixed);
  transfer.reply = std::move(block);
  return Completion::Good();
}

Completion SenseLocalNvram(const Configuration& config, const Controller& controller, Transfer& transfer) {
  const char* structure = NvramStructureOf(controller.subsystemId);
  // A board of no known generation keeps no image this command reads.
  if (structure == nullptr) return Completion::Check(kIllegalRequest, kAscInvalidOpcode);
  std::vector<uint8_t> block(StructBlock::SizeOf(structure), 0);
  StructBlock b(structure, block.data(), block.size());
  const bool dunmore = std::string(structure) == "DUNMORE_LOCAL_NVRAM";
  if (!dunmore) b.Put("dwBoardID", VendorTables::BoardIdFromSubsystemId(controller.subsystemId));
  b.Put("dwGlobalConfigurationSignature", config.signature);
  b.Put("bMemoryState", controller.cacheMB != 0 ? 1 : 0);
  b.Put("wIncarnationNumber", 1);
  b.PutText("sAccessID", controller.accessId);
  const bool laterLayout =
      std::string(structure) == "TARROW_LOCAL_NVRAM" || std::string(structure) == "MIREFOLD_LOCAL_NVRAM";
  if (laterLayout) b.Put("bPCISlot", controller.location.slot);
  transfer.reply = std::move(block);
  return Completion::Good();
}

}  // namespace SelkSim
