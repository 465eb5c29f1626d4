#pragma once

// The management lock that the controller of an external storage system
// arbitrates between the hosts that manage it (LockManagement, opcode 0xD4).
// The state the controller answers is kept on the storage system as
// "ATTR_NAME_LOCK_STATE"; nothing else writes it.

#include "core/DeviceOperation.h"
#include "schema/Visitors.h"

namespace Operations {

// Takes the lock. A reply saying that another host holds it, or a reply the
// engine does not know, is a failure with its reason, so the web front end
// never counts such a lock as obtained.
class WriteLockStorageSystem : public Schema::VisitorStorageSystem, public Core::DeviceOperation {
 public:
  WriteLockStorageSystem() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::StorageSystem& system) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_WRITE_LOCK_STORAGE_SYSTEM"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

// Gives the lock back; offered only while this host holds it.
class WriteUnlockStorageSystem : public Schema::VisitorStorageSystem, public Core::DeviceOperation {
 public:
  WriteUnlockStorageSystem() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::StorageSystem& system) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_WRITE_UNLOCK_STORAGE_SYSTEM"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
