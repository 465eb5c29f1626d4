#pragma once

// The monitor-and-performance threshold violations of a controller's
// physical drives ("SENSE_MNP_VIOLATIONS"): one flag byte per drive, bit 0
// exceeded since power-on, bit 1 since the factory, each a warning. Every
// drive whose byte is not zero gets an index node tied to its device number
// with one bit-position node per set flag. Controllers of more than 128
// physical drives also get "bExtendedThresholdViolationFlags", every drive's
// byte from the block's extended array; an array that passes the block's end
// is cut there and says so ("ATTR_NAME_CUT_AT_BLOCK_END": the bytes shown).

#include "commands/DeviceInterfaces.h"
#include "common/SharedPtr.h"
#include "core/AttributeComposite.h"

namespace Operations {
class ReadDeviceDiagnosticInfo;
}

// device: the controller's or storage system's interface, or a physical
// drive's forwarding one (the block is the controller's either way).
void DumpSenseMNPViolations(Operations::ReadDeviceDiagnosticInfo& operation, BMICDevice* device,
                            Common::shared_ptr<Core::AttributeComposite> parent);
