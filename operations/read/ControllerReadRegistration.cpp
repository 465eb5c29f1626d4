/*
 * Enters three read operations in the operation catalogue, two for the array controller and one
 * for the storage system. Each entry ties an operation to the schema class it visits and to that
 * class's type name.
 */
#include "core/OperationCatalogue.h"
#include "operations/read/BootableStatusRead.h"
#include "operations/read/ControllerInfoRead.h"
#include "operations/read/ReadRegistration.h"
#include "operations/read/StorageSystemRead.h"
#include "schema/ArrayController.h"
#include "schema/StorageSystem.h"
#include "schema/TypeNames.h"

void RegisterControllerReads() {
  CatalogueOperation<Schema::ArrayController, Operations::ReadArrayControllerInfo>(
      Schema::ATTR_VALUE_TYPE_ARRAY_CONTROLLER);
  CatalogueOperation<Schema::ArrayController, Operations::ReadArrayControllerBootableStatus>(
      Schema::ATTR_VALUE_TYPE_ARRAY_CONTROLLER);
  CatalogueOperation<Schema::StorageSystem, Operations::ReadStorageSystemInfo>(
      Schema::ATTR_VALUE_TYPE_STORAGE_SYSTEM);
}
