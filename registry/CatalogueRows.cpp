/*
 * Walks a constant row list once, in order, making the registration calls for device classes and
 * operation creators.
 */
#include "registry/CatalogueRows.h"

void RegisterCatalogueRows(const CatalogueRow* rows, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const CatalogueRow& row = rows[i];
    RegisterDeviceClass(row.deviceType, row.classList());
    if (row.newCreator != nullptr) RegisterOperationCreator(row.deviceType, row.newCreator());
  }
}
