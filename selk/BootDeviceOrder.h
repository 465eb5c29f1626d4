#pragma once

// The system ROM's boot device order: up to 16 one-byte device codes in the
// system-ROM variable "QVHIPL", first to boot first; code 255 marks an unused
// place. Devices are known by the names of their codes.
// Interim: the system-ROM unit of operations/controller reads the same
// variable and names its devices from the IPL table; host access moves onto
// it, and this file goes.

#include <vector>

#include "common/String.h"

// The names of the order's devices, in order, unused places left out. Empty
// when the variable cannot be read.
std::vector<Common::string> ReadHostBootDeviceOrder();

// Moves the first device of that name (compared byte for byte) to the front,
// the others keeping their order, and writes the variable back. False when no
// device has the name (nothing is written) or the write fails.
bool PutHostBootDeviceFirst(const Common::string& name);
