#pragma once

// The operation catalogue: which operations exist for which device type, and
// the class-wide operation list of each device type. Registration lists
// above the device model enter (device type, creator) pairs here at start-up;
// enabling a pair then appends one operation instance to the type's class
// list (core/OperationRegistry.h), where it serves every device of the class.
//
// Three fixed tables, filled once at start-up on the starting thread before
// any request and only read afterwards; nothing here is locked. Names are
// compared exactly (bytes, case-sensitive). Nothing is ever removed.

#include <cstddef>
#include <cstdint>

#include "common/SharedPtr.h"
#include "common/String.h"
#include "core/DeviceOperation.h"
#include "core/OperationRegistry.h"

// Makes new instances of one operation class. Making one touches no device
// and sends no command.
class DeviceOperationCreatorBase {
 public:
  virtual ~DeviceOperationCreatorBase() {}
  // A new instance (count 1) on every call, never null.
  virtual Common::shared_ptr<Core::DeviceOperation> Create() const = 0;
};

template <class Operation>
class DeviceOperationCreator : public DeviceOperationCreatorBase {
 public:
  Common::shared_ptr<Core::DeviceOperation> Create() const override {
    return Common::shared_ptr<Core::DeviceOperation>(new Operation());
  }
};

// The catalogued (device type, operation name) pairs, in insertion order;
// a pair occurs at most once.
struct OperationPairTable {
  static constexpr std::size_t CAPACITY = 1000;
  static constexpr std::size_t NAME_SIZE = 100;
  struct Entry {
    char deviceTypeName[NAME_SIZE];
    char operationName[NAME_SIZE];
  };
  Entry entries[CAPACITY];
  uint32_t count;
};

// The device types and their class lists; a type occurs at most once and
// keeps the list registered first.
struct DeviceClassTable {
  static constexpr std::size_t CAPACITY = 30;
  static constexpr std::size_t NAME_SIZE = 104;
  struct Entry {
    char deviceTypeName[NAME_SIZE];
    Core::OperationList* operationList;  // not owned
  };
  Entry entries[CAPACITY];
  uint32_t count;
};

// The kept creators, one per operation name, owned by the table for the
// life of the process. The name each one makes is kept beside it.
struct OperationCreatorTable {
  static constexpr std::size_t CAPACITY = 1000;
  struct Entry {
    DeviceOperationCreatorBase* creator;
    char operationName[OperationPairTable::NAME_SIZE];
  };
  Entry entries[CAPACITY];
  uint32_t count;
};

const OperationPairTable& GetOperationPairTable();
const DeviceClassTable& GetDeviceClassTable();
const OperationCreatorTable& GetOperationCreatorTable();

// Adds the pair; false (nothing changes) when it is already there, or when
// the table is full or a name does not fit (both traced).
bool RegisterOperationPair(const Common::string& deviceType, const Common::string& operationName);

// Enters the device type with its class list unless the type is already
// there (the first list stays). A null list, a full table or a name that
// does not fit is refused (the last two traced).
void RegisterDeviceClass(const Common::string& deviceType, Core::OperationList* operations);

// Catalogues the operation that the creator makes for the device type: makes
// a sample, reads its name and adds the pair. The creator is kept when the
// pair is new and no kept creator makes that name; otherwise it is deleted at
// once. Takes ownership in every case; null is ignored.
void RegisterOperationCreator(const Common::string& deviceType, DeviceOperationCreatorBase* creator);

// Appends a new instance of a catalogued operation to the type's class list.
// Without effect, and silent, when the pair is not catalogued or the type
// has no class list. No check for an instance already there: enabling a pair
// twice appends a second instance.
void EnableOperation(const Common::string& deviceType, const Common::string& operationName);

// Readers for start-up code and tests.
bool IsOperationCatalogued(const Common::string& deviceType, const Common::string& operationName);
// The class list registered for the type, or null.
Core::OperationList* FindDeviceClassOperations(const Common::string& deviceType);
// The kept creator of an operation name, or null. Owned by the table.
const DeviceOperationCreatorBase* FindOperationCreator(const Common::string& operationName);
