#pragma once

// The interpreting dumper of "MAINTENANCE_OPERATION": an index node for each
// drive whose maintenance byte is not zero, tied to the drive's device
// number, with a bit-position node per set flag (blinking, power-supply load
// test A or B running). Controllers of more than 128 physical drives also get
// the extended byte array as a member of its own
// ("bExtendedMaintenanceFlags"); an array that passes the reply's end is cut
// there and says so ("ATTR_NAME_CUT_AT_BLOCK_END": the drives shown).
//
// The same per-drive walk serves the MNP violation flags: a family names its
// structure's places, member names, meta name and bit table.

#include <cstddef>
#include <cstdint>

#include "commands/DeviceInterfaces.h"
#include "common/SharedPtr.h"
#include "core/AttributeComposite.h"
#include "diagnostics/DumperTables.h"

namespace Operations {
class ReadDeviceDiagnosticInfo;
}

void DumpMaintenanceOperation(Operations::ReadDeviceDiagnosticInfo& operation, BMICDevice* device,
                              Common::shared_ptr<Core::AttributeComposite> parent);

// A structure of one flag byte per physical drive.
struct PerDriveFlagFamily {
  // The fixed array of 256 bytes: its offset and member name.
  std::size_t fixedOffset;
  const char* fixedMember;
  // The 16-bit field holding the extended array's offset, and the name of
  // the member that shows that array.
  std::size_t extendedOffsetField;
  const char* extendedMember;
  const char* metaName;
  // The bits with a meaning (set state only).
  const DumperTables::FlagBit* bits;
  std::size_t bitCount;
};

// The index base of the fixed array: 0 when the device's controlling device
// has SAS features or uses the small drive map, else 128 (entry i stands for
// device number i - base, modulo 65536). Works it out before any command.
std::uint16_t PerDriveIndexBase(BMICDevice* device);

// Walks a successful reply already dumped under `structure`: the fixed array
// with the index base, then, on controllers of more than 128 physical
// drives, the extended array as a member of its own.
void InterpretPerDriveFlags(const Common::shared_ptr<Core::AttributeComposite>& structure,
                            const std::uint8_t* data, std::size_t length, BMICDevice* device,
                            std::uint16_t base, const PerDriveFlagFamily& family);
