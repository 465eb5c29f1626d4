#pragma once

// The diagnostic data of the controller-side devices outside the array
// controllers: a controller of another family and an external array
// controller show their own attributes as a structure (member type
// "char []", no offset, nothing sent for it); an external array controller,
// a drive cage, an expander and a host bus adapter hand the root to the
// dumpers of their commands. The result is always a success; a failed command
// leaves its command-status node. Performing thread, no lock of its own.

#include "core/OperationReturn.h"

namespace Operations {
class ReadDeviceDiagnosticInfo;
}
namespace Schema {
class NonTessarController;
class ExternalArrayController;
class DriveCage;
class Expander;
class HostBusAdapter;
}  // namespace Schema

Core::OperationReturn VisitNonTessarControllerDiagnostics(Operations::ReadDeviceDiagnosticInfo& operation,
                                                          Schema::NonTessarController& device);
Core::OperationReturn VisitExternalArrayControllerDiagnostics(Operations::ReadDeviceDiagnosticInfo& operation,
                                                              Schema::ExternalArrayController& device);
Core::OperationReturn VisitDriveCageDiagnostics(Operations::ReadDeviceDiagnosticInfo& operation,
                                                Schema::DriveCage& device);
Core::OperationReturn VisitExpanderDiagnostics(Operations::ReadDeviceDiagnosticInfo& operation,
                                               Schema::Expander& device);
Core::OperationReturn VisitHostBusAdapterDiagnostics(Operations::ReadDeviceDiagnosticInfo& operation,
                                                     Schema::HostBusAdapter& device);
