#pragma once

// Selective storage presentation of an external storage system: which host
// initiators see which logical drives (the controller's SPC-3 access control
// list), and whether the controller enforces that list. Every command carries
// the management key and is sent once more with an empty key when refused;
// every list written names the management key as the new one.

#include "core/Capability.h"
#include "core/DeviceOperation.h"
#include "schema/Visitors.h"

namespace Operations {

// Arguments "ATTR_NAME_UNIQUE_ID" naming initiators, ADD to grant and REMOVE
// to revoke access: to every logical drive when performed on the storage
// system, to the one drive when performed on a logical drive. Only the
// changed entries are written, in one MANAGE ACL.
class WriteManageSSPACL : public Schema::VisitorStorageSystem,
                          public Schema::VisitorLogicalDrive,
                          public Core::DeviceOperation,
                          public Core::CapabilityPublisher {
 public:
  WriteManageSSPACL() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::StorageSystem& system) override;
  Core::OperationReturn Visit(Schema::LogicalDrive& drive) override;
  Common::shared_ptr<Core::Capability> GetCapabilities(Common::shared_ptr<Core::Device> device) override;

 private:
  Core::OperationReturn Manage(const Common::shared_ptr<Core::Device>& system, uint16_t driveNumber);
  Common::string pNameImpl() const override { return "OPERATION_WRITE_MANAGE_SSP_ACL"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Reread RereadAfter(const Common::shared_ptr<Core::Device>&) const override {
    return Reread{Reread::kTopLevel, false, true};
  }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

// "ATTR_NAME_SSP_STATE": "ATTR_VALUE_SSP_STATE_ENABLED" writes the list back
// with an entry for the first online initiator, which turns the access
// controls on; "ATTR_VALUE_SSP_STATE_DISABLED" turns them off. Any other
// value is refused.
class WriteManageSSPState : public Schema::VisitorStorageSystem,
                            public Core::DeviceOperation,
                            public Core::CapabilityPublisher {
 public:
  WriteManageSSPState() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::StorageSystem& system) override;
  Common::shared_ptr<Core::Capability> GetCapabilities(Common::shared_ptr<Core::Device> device) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_WRITE_MANAGE_SSP_STATE"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Reread RereadAfter(const Common::shared_ptr<Core::Device>&) const override {
    return Reread{Reread::kTopLevel, false, true};
  }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
