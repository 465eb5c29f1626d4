#pragma once

// One row of a registration list: a (device type, operation) pair with the
// class list of the device class of that type and a maker of the operation's
// creator. The lists are plain constant arrays walked by one loop.

#include <cstddef>

#include "core/OperationRegistry.h"
#include "core/OperationTables.h"

struct CatalogueRow {
  const char* deviceType;     // "ATTR_VALUE_TYPE_..."
  const char* operationName;  // "OPERATION_...": what the creator's operations answer
  Core::OperationList* (*classList)();
  // Null while the operation class is not built: the device class is still
  // entered, the pair is not catalogued.
  DeviceOperationCreatorBase* (*newCreator)();
};

template <class Operation>
DeviceOperationCreatorBase* NewCreator() {
  return new DeviceOperationCreator<Operation>();
}

template <class DeviceClass>
constexpr Core::OperationList* (*ClassList)() = &DeviceOperationRegistry<DeviceClass>::GetOperationList;

// One row of the lists.
#define CATALOGUE_ROW(DeviceClass, type, Operation, name) \
  { type, name, ClassList<DeviceClass>, &NewCreator<Operation> }

// For each row in order: RegisterDeviceClass, then RegisterOperationCreator
// with a new creator when the row has one.
void RegisterCatalogueRows(const CatalogueRow* rows, std::size_t count);

// One pair of an enabling list.
struct EnablePair {
  const char* deviceType;
  const char* operationName;
};
