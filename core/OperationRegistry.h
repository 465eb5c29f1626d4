#pragma once

// The class-wide operation lists. The device model finds a device's
// operations through Core::OperationRegistry; every device class derives
// from DeviceOperationRegistry of itself; the operation catalogue
// (registry/) fills the lists at start-up.

#include "common/List.h"
#include "common/SharedPtr.h"
#include "core/DeviceOperation.h"

namespace Core {

// The operations enabled for a device class, in the order they run and are
// listed. The device model finds it by casting a device to this interface.
class OperationRegistry {
 public:
  virtual OperationList::iterator OperationsBegin() = 0;
  virtual OperationList::iterator OperationsEnd() = 0;
  // Appends one operation at the end.
  virtual void AddOperation(const Common::shared_ptr<DeviceOperation>& operation) = 0;
  virtual ~OperationRegistry() {}
};

}  // namespace Core

// The registry of one device class: a base of the class with no per-object
// data over one class-wide list, so every device of the class (and every copy
// of one) sees the same operations. The list is filled once at start-up and
// not changed afterwards; it is not locked.
template <class DeviceClass>
class DeviceOperationRegistry : public Core::OperationRegistry {
 public:
  Core::OperationList::iterator OperationsBegin() override { return Operations().Begin(); }
  Core::OperationList::iterator OperationsEnd() override { return Operations().End(); }
  void AddOperation(const Common::shared_ptr<Core::DeviceOperation>& operation) override {
    Operations().PushBack(operation);
  }

  // The address of the class-wide list, for start-up registration.
  static Core::OperationList* GetOperationList() { return &Operations(); }

 private:
  static Core::OperationList& Operations() {
    static Core::OperationList operations;
    return operations;
  }
};
