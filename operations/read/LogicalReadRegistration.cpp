/*
 * Enters one array read and two logical-drive reads in the operation catalogue, each under the
 * type value of the device class it works on; both logical-drive operations share one class and
 * one value.
 */
#include "core/OperationCatalogue.h"
#include "operations/read/ArrayRead.h"
#include "operations/read/ExpandRebuildRead.h"
#include "operations/read/LogicalDriveRead.h"
#include "operations/read/ReadRegistration.h"
#include "schema/Array.h"
#include "schema/LogicalDrive.h"
#include "schema/TypeNames.h"

void RegisterLogicalReads() {
  CatalogueOperation<Schema::Array, Operations::ReadArrayInfo>(Schema::ATTR_VALUE_TYPE_ARRAY);
  CatalogueOperation<Schema::LogicalDrive, Operations::ReadLogicalDriveInfo>(
      Schema::ATTR_VALUE_TYPE_LOGICAL_DRIVE);
  CatalogueOperation<Schema::LogicalDrive, Operations::ReadExpandRebuildInfo>(
      Schema::ATTR_VALUE_TYPE_LOGICAL_DRIVE);
}
