/*
 * Enters the drive reads in the operation catalogue. ReadSSDInfo is entered twice because an entry
 * is bound to one schema class and one type name, and it serves two drive classes.
 */
#include "core/OperationCatalogue.h"
#include "operations/read/PhysicalDriveRead.h"
#include "operations/read/ReadRegistration.h"
#include "operations/read/SSDInfoRead.h"
#include "schema/NonTessarDevices.h"
#include "schema/PhysicalDrive.h"
#include "schema/TypeNames.h"

void RegisterDriveReads() {
  using namespace Operations;
  using namespace Schema;
  CatalogueOperation<PhysicalDrive, ReadPhysicalDriveInfo>(ATTR_VALUE_TYPE_PHYSICAL_DRIVE);
  CatalogueOperation<PhysicalDrive, ReadSSDInfo>(ATTR_VALUE_TYPE_PHYSICAL_DRIVE);
  CatalogueOperation<NonTessarPhysicalDrive, ReadSSDInfo>(ATTR_VALUE_TYPE_NON_TESSAR_PHYSICAL_DRIVE);
}
