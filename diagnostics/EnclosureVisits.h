#pragma once

// The diagnostic visits of a drive behind a controller of another family
// (built from its attributes: no command reaches it), of an enclosure
// processor (its identify structure and its ASIC revision) and of a storage
// enclosure (the bus parameters of each address it is attached at, and the
// module or component versions its first processor reports for the maker's
// models that report them). The result is always a success; a failed command
// leaves its status node. Run on the visiting thread without a lock of
// their own.

#include "common/String.h"
#include "core/OperationReturn.h"

namespace Operations {
class ReadDeviceDiagnosticInfo;
}
namespace Schema {
class NonTessarPhysicalDrive;
class SEP;
class StorageEnclosure;
}  // namespace Schema

Core::OperationReturn VisitNonTessarPhysicalDrive(Operations::ReadDeviceDiagnosticInfo& operation,
                                                  Schema::NonTessarPhysicalDrive& drive);
Core::OperationReturn VisitSEP(Operations::ReadDeviceDiagnosticInfo& operation, Schema::SEP& sep);
Core::OperationReturn VisitStorageEnclosure(Operations::ReadDeviceDiagnosticInfo& operation,
                                            Schema::StorageEnclosure& enclosure);

// Which version read an enclosure processor's product id (trimmed, exact
// case) calls for: the module versions of the vendor version buffer, the
// component versions of the enclosure pages, or none. The lists come from
// the shared model tables, as discovery reads them.
enum class EnclosureVersionSource { kNone, kSubcomponentVersions, kEnclosureComponents };
EnclosureVersionSource EnclosureVersionSourceOf(const Common::string& productId);
