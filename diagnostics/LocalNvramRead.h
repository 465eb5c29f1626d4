#pragma once

// The local NVRAM image of a controller, read with the command and layout of
// its generation, which its board id selects (the shared model table). The
// image is dumped member by member and once more whole, as one raw byte text
// ("bNVRAMRawHexDump"), so the report keeps every byte. A board id of no
// known generation (0 among them: the identify command failed) reads
// nothing. Runs on the visiting thread without a lock.

#include <cstdint>

#include "commands/DeviceInterfaces.h"
#include "diagnostics/MemberAnnotation.h"

// The structure name of the board's generation; null when it has none.
const char* LocalNvramStructure(std::uint32_t boardId);

// Adds the NVRAM structure node, or the command-status node, under parent;
// nothing for a board without a generation.
void ReadLocalNvram(BMICDevice& transport, const DiagnosticNode& parent, std::uint32_t boardId);
