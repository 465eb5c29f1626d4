#pragma once

// The diagnostic visit of an external storage system: its controller
// structures (through the interpreting dumpers), the external box parameters
// with the alarm, installed and fault bits of its fans, power supplies,
// voltage-regulator modules and temperature sensors, its table of host
// connection names and initiators, and, where the system supports them, its
// host modes and access list.
//
// IDENTIFY CONTROLLER serves only the SAS flag that decides how initiators
// are shown; its failure is the one failure written into the result. Every
// other failed command leaves its status node and the visit goes on. Runs on
// the visiting thread without a lock of its own.

#include "core/OperationReturn.h"

namespace Operations {
class ReadDeviceDiagnosticInfo;
}
namespace Schema {
class StorageSystem;
}

Core::OperationReturn VisitStorageSystem(Operations::ReadDeviceDiagnosticInfo& operation,
                                         Schema::StorageSystem& system);
