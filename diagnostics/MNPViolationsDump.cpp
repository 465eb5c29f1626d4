/*
 * Dumps one controller-wide sense reply as a structure node, then gives meaning to its per-drive
 * flag bytes. The index base is worked out first, the command is performed and dumped, and the raw
 * reply then goes to InterpretPerDriveFlags. The kViolations family supplies that shared walk with
 * its offsets, member names and bit table.
 */
#include "diagnostics/MNPViolationsDump.h"

#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "diagnostics/DumperFrame.h"
#include "diagnostics/MaintenanceOperationDump.h"
#include "diagnostics/TypeProxy.h"

using namespace DumperTables;

namespace {

constexpr char kMNPViolationsStructure[] = "SENSE_MNP_VIOLATIONS";

// Only bits 0 and 1 have rows, so a drive byte of 0x04 gets an index node with no bit node under
// it.
const FlagBit kViolationBits[] = {
    {0, "ATTR_VALUE_THRESHOLD_VIOLATION_FLAG_EXCEEDED_SINCE_POWER", nullptr, ATTR_VALUE_STATUS_WARNING,
     nullptr},
    {1, "ATTR_VALUE_THRESHOLD_VIOLATION_FLAG_EXCEEDED_SINCE_FACTORY", nullptr, ATTR_VALUE_STATUS_WARNING,
     nullptr},
};

// One flag byte per drive, the fixed array at the start of the block, the
// extended one where the 16-bit field at byte 256 points.
const PerDriveFlagFamily kViolations = {0,
                                        "pbThresholdViolationFlags",
                                        256,
                                        "bExtendedThresholdViolationFlags",
                                        "ATTR_NAME_THRESHOLD_VIOLATION_FLAG",
                                        kViolationBits,
                                        std::size(kViolationBits)};

}  // namespace

void DumpSenseMNPViolations(Operations::ReadDeviceDiagnosticInfo&, BMICDevice* device,
                            Common::shared_ptr<Core::AttributeComposite> parent) {
  const std::uint16_t base = PerDriveIndexBase(device);
  SenseControllerCommand<SenseMNPViolationsTrait> command(0, 0);
  Common::shared_ptr<Core::AttributeComposite> structure =
      PerformAndDump(command, device, kMNPViolationsStructure, parent);
  // Without a structure node there is nothing to annotate, so the reply bytes are left unread.
  if (structure.Get() == nullptr) return;
  InterpretPerDriveFlags(structure, command.GetData(), command.GetDataSize(), device, base, kViolations);
}
