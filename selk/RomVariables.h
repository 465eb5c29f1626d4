#pragma once

// The system-ROM variables that the library reaches: whether there are any,
// and which controller boots first.

#include <cstdint>

// Whether the system has system-ROM variables.
bool EVsSupported();

// Whether the controller of the slot and PCI subsystem id is the first in
// the controller boot order variable. False when the variable is empty or
// cannot be read.
bool IsFirstInControllerBootOrder(uint8_t slot, uint32_t subsystemId);
