#pragma once

// The system ROM's boot device order: up to 16 one-byte device codes in the
// system-ROM variable "QVHIPL", first to boot first; code 255 marks an unused
// place. Devices are known by the names of their codes.

#include <vector>

#include "common/String.h"

// The names of the order's devices, in order, unused places left out. Empty
// when the variable cannot be read.
std::vector<Common::string> GetBootDeviceOrder();

// Moves the first device of that name (compared byte for byte) to the front,
// the others keeping their order, and writes the variable back. False when no
// device has the name (nothing is written) or the write fails.
bool SetFirstInBootDeviceOrder(const Common::string& name);
