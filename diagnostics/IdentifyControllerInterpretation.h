#pragma once

// The meanings of an IDENTIFY CONTROLLER reply, attached to its dumped
// structure node: the drive maps (4-byte, 16-byte and, on controllers of more
// than 128 physical drives, the extended maps, added as members of their
// own), the cabling, controller, expand-disable and feature flag words, the
// redundancy modes, the controller status and the redundancy failure reason.
// Runs on the visiting thread without a lock; sends nothing.

#include <cstddef>
#include <cstdint>

#include "commands/DeviceInterfaces.h"
#include "diagnostics/MemberAnnotation.h"

// What the rest of the controller visit needs from the reply.
struct IdentifyControllerFacts {
  std::uint32_t boardId = 0;
  bool sasSupported = false;
};

// reply: the whole block the command returned (length bytes, at least the
// 512 of the structure). controller: the visited controller, for drives per
// port and its maximum physical drive count.
IdentifyControllerFacts InterpretIdentifyController(const DiagnosticNode& structure,
                                                    const std::uint8_t* reply, std::size_t length,
                                                    Common::shared_ptr<Core::Device> controller,
                                                    BMICDevice& transport);

// The extended drive maps alone (the last step of the interpretation). A map
// whose bytes would pass the end of the reply is left out.
void AnnotateExtendedDriveMaps(const DiagnosticNode& structure, const std::uint8_t* reply, std::size_t length,
                               BMICDevice& transport);
