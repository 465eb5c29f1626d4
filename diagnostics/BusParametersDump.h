#pragma once

// The interpreting dumper of "SENSE_BUS_PARAMETERS" for one box on one port:
// the connection flags (their high byte read as the identify reply's
// connection-flags bit says), the box's enclosure processors and expanders
// tied to their device numbers, the I/O-module and redundant-path failures,
// the zoned bays, and the areas behind the fixed part: fan and power-supply
// modules and, on controllers of more than 128 physical drives, the extended
// installed-drive and bus maps. Counts and offsets are read in bounds: a list
// or area that passes its array or the reply's end is cut there and says so
// ("ATTR_NAME_CUT_AT_BLOCK_END": the entries shown).

#include <cstdint>

#include "commands/DeviceInterfaces.h"
#include "common/SharedPtr.h"
#include "core/AttributeComposite.h"

namespace Operations {
class ReadDeviceDiagnosticInfo;
}

void DumpSenseBusParameters(Operations::ReadDeviceDiagnosticInfo& operation, BMICDevice* device,
                            Common::shared_ptr<Core::AttributeComposite> parent, const std::uint8_t& box,
                            const std::uint8_t& port);
