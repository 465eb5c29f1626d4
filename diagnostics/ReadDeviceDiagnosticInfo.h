#pragma once

// "OPERATION_READ_DEVICE_DIAGNOSTIC_INFO": performed on one device, answers
// "ATTR_VALUE_STATUS_SUCCESS" with "ATTR_NAME_DIAGNOSTIC_DATA" holding the
// root node of the device's diagnostic data ("ATTR_NAME_DIAGNOSTIC_DATA",
// map {"ATTR_NAME_ASSOCIATION": MakeUniqueIdKey(device), "ATTR_NAME_TYPE":
// the class's type key}). What a visit collects hangs below the root; a
// command that fails during collection is recorded in the tree
// (DumpCommandStatus) and the status stays a success.
//
// Pass flags 0: never run by a re-enumeration, only when performed. Holds no
// per-call state, so one instance serves every device; the tree is built on
// the performing thread without a lock. The first construction in the
// process registers the type proxies (the catalogue constructs the first
// instance at start-up, before any request).

#include "core/AttributeComposite.h"
#include "core/DeviceOperation.h"
#include "core/OperationReturn.h"
#include "schema/Visitors.h"

namespace Operations {

class ReadDeviceDiagnosticInfo : public Schema::VisitorArray,
                                 public Schema::VisitorArrayController,
                                 public Schema::VisitorNonTessarController,
                                 public Schema::VisitorExternalArrayController,
                                 public Schema::VisitorDriveCage,
                                 public Schema::VisitorExpander,
                                 public Schema::VisitorHostBusAdapter,
                                 public Schema::VisitorInitiator,
                                 public Schema::VisitorLogicalDrive,
                                 public Schema::VisitorPhysicalDrive,
                                 public Schema::VisitorNonTessarPhysicalDrive,
                                 public Schema::VisitorSEP,
                                 public Schema::VisitorStorageEnclosure,
                                 public Schema::VisitorStorageSystem,
                                 public Schema::VisitorTapeDrive,
                                 public Core::DeviceOperation,
                                 public Core::AttributeCompositePublisher {
 public:
  ReadDeviceDiagnosticInfo();
  ~ReadDeviceDiagnosticInfo() override;

  Core::OperationReturn Visit(Schema::Array& device) override;
  Core::OperationReturn Visit(Schema::ArrayController& device) override;
  Core::OperationReturn Visit(Schema::NonTessarController& device) override;
  Core::OperationReturn Visit(Schema::ExternalArrayController& device) override;
  Core::OperationReturn Visit(Schema::DriveCage& device) override;
  Core::OperationReturn Visit(Schema::Expander& device) override;
  Core::OperationReturn Visit(Schema::HostBusAdapter& device) override;
  Core::OperationReturn Visit(Schema::Initiator& device) override;
  Core::OperationReturn Visit(Schema::LogicalDrive& device) override;
  Core::OperationReturn Visit(Schema::PhysicalDrive& device) override;
  Core::OperationReturn Visit(Schema::NonTessarPhysicalDrive& device) override;
  Core::OperationReturn Visit(Schema::SEP& device) override;
  Core::OperationReturn Visit(Schema::StorageEnclosure& device) override;
  Core::OperationReturn Visit(Schema::StorageSystem& device) override;
  Core::OperationReturn Visit(Schema::TapeDrive& device) override;
  using Core::DeviceOperation::Visit;

 private:
  Common::string pNameImpl() const override { return "OPERATION_READ_DEVICE_DIAGNOSTIC_INFO"; }
  int32_t pTypeImpl() const override { return TYPE_READ; }
};

// The result frame every visit answers: a success whose
// "ATTR_NAME_DIAGNOSTIC_DATA" holds a new root for the device; root receives
// that node so the caller can add below it (the result shares it).
Core::OperationReturn DiagnosticResultFrame(Core::Device& device, const char* typeKey,
                                            Common::shared_ptr<Core::AttributeComposite>& root);

}  // namespace Operations
