/*
 * Reads a storage system in three controller commands and publishes what they report as
 * attributes. The identify reply comes first, because the switches, the counts, the stripe limit
 * and the later submode choice are all derived from it; if it fails, the visit ends there. The
 * parameters and redundancy commands each report into their own step, which Keep folds into the
 * visit's result, so a failed box name read does not stop the redundancy read.
 */
#include "operations/read/StorageSystemRead.h"

#include "commands/CommandReport.h"
#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "core/DeviceLookup.h"
#include "discovery/DiscoveryText.h"
#include "operations/read/ControllerInfoRead.h"
#include "operations/read/ReadSupport.h"
#include "schema/StorageSystem.h"

using Discovery::PublishText;

namespace {

// The mode of a redundant pair by bCurrentControllerMode; empty when the
// controller is not redundant.
const char* RedundancyMode(uint8_t mode) {
  // The order of the tests decides when several bits are set: 0x09 has both 0x08 and 0x01 and
  // gives asymmetrical active/active, since 0x08 is tested first. A value with none of the four
  // bits, such as 0x04, falls through to nullptr.
  if ((mode & 0x08) != 0) return "ATTR_VALUE_REDUNDANCY_MODE_ASYMMETRICAL_ACTIVE_ACTIVE";
  if ((mode & 0x10) != 0) return "ATTR_VALUE_REDUNDANCY_MODE_SYMMETRICAL_ACTIVE_ACTIVE";
  if ((mode & 0x01) != 0) return "ATTR_VALUE_REDUNDANCY_MODE_ACTIVE_STANDBY";
  if ((mode & 0x02) != 0) return "ATTR_VALUE_REDUNDANCY_MODE_PRIMARY_SECONDARY";
  return nullptr;
}

// Clears mode, submode and path map together, so that nothing from an earlier read outlives the
// redundancy it described.
void RemoveRedundancy(Schema::StorageSystem& system) {
  system.RemoveAttribute("ATTR_NAME_REDUNDANCY_MODE");
  system.RemoveAttribute("ATTR_NAME_ASYMMETRICAL_ACTIVE_ACTIVE_SUBMODE");
  system.SetPreferredPaths(false, Schema::StorageSystem::OwnershipMap());
}

}  // namespace

namespace Operations {

Core::OperationReturn ReadStorageSystemInfo::Visit(Schema::StorageSystem& system) {
  Core::OperationReturn result;
  SenseControllerCommand<IdentifyControllerTrait> identify(0, 0);
  if (!PerformBmicCommandAndReport(identify, system, result)) {
    return result;
  }
  const _IDENTIFY_CONTROLLER& block = *identify.Data();
  const uint16_t maxPhysical = system.GetMaxPhysicalDrives();
  ControllerInfo::PublishSwitches(system, block, ControllerInfo::FamilyOfDevice(system), maxPhysical);
  ControllerInfo::PublishCounts(system, system, identify.WholeBlock());
  ControllerInfo::PublishMaxSafeFullStripeSize(system, block);

  Core::OperationReturn step;
  SenseControllerCommand<SenseControllerParametersTrait> parameters(0, 0);
  if (PerformBmicCommandAndReport(parameters, system, step)) {
    const Common::string name = Discovery::FieldText(parameters.Data()->sHardwareName);
    PublishText(system, "ATTR_NAME_BOX_NAME",
                name.IsEmpty() ? system.GetValueString("ATTR_NAME_CHASSIS_SERIAL_NUMBER") : name);
  }
  Keep(result, step);

  // A fresh step keeps the outcome of the parameters command out of the one kept for the
  // redundancy command.
  step = Core::OperationReturn();
  SenseControllerCommand<SenseRedundantParameterTrait> redundancy(0, 0);
  if (!PerformBmicCommandAndReport(redundancy, system, step)) {
    RemoveRedundancy(system);
    Keep(result, step);
    return result;
  }
  const _REDUNDANT_CONTROLLER_PARAMETERS& redundant = *redundancy.Data();
  const char* mode = RedundancyMode(redundant.bCurrentControllerMode);
  if (mode == nullptr) {
    RemoveRedundancy(system);
    return result;
  }
  PublishText(system, "ATTR_NAME_REDUNDANCY_MODE", mode);
  // The submode applies to one mode only, and not to controllers that use the alternate preferred
  // path. In the other cases it is removed, as an earlier read may have left one.
  if (Common::string(mode) == "ATTR_VALUE_REDUNDANCY_MODE_ASYMMETRICAL_ACTIVE_ACTIVE" &&
      !ControllerInfo::UsesAlternatePreferredPath(block)) {
    PublishText(system, "ATTR_NAME_ASYMMETRICAL_ACTIVE_ACTIVE_SUBMODE",
                (redundant.wMoreSlotControlFlags & 0x0001) != 0
                    ? "ATTR_VALUE_ASYMMETRICAL_ACTIVE_ACTIVE_SUBMODE_EXPLICIT"
                    : "ATTR_VALUE_ASYMMETRICAL_ACTIVE_ACTIVE_SUBMODE_IMPLICIT");
  } else {
    system.RemoveAttribute("ATTR_NAME_ASYMMETRICAL_ACTIVE_ACTIVE_SUBMODE");
  }
  system.SetPreferredPaths(true, Schema::StorageSystem::OwnershipMap(system, redundancy.Block()));
  return result;
}

Common::shared_ptr<Core::Capability> ReadStorageSystemInfo::GetCapabilities(
    Common::shared_ptr<Core::Device> device) {
  Common::shared_ptr<Core::Device> controlling = FindControllingDevice(device);
  Schema::StorageSystem* system = dynamic_cast<Schema::StorageSystem*>(controlling.Get());
  // A null controlling device fails the cast too, so the caller gets an empty root and not a null
  // pointer.
  if (system == nullptr) return Common::shared_ptr<Core::Capability>(new Core::Capability());
  return ControllerInfo::RaidCapabilityRoot(*system, ControllerInfo::FamilyOfDevice(*system));
}

}  // namespace Operations
