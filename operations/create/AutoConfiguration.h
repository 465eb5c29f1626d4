#pragma once

// Automatic configuration: filling an array's free space with logical drives
// of one RAID level, and configuring a whole controller from a RAID level
// and a spare choice by running the controller's own creation operations.

#include "core/Capability.h"
#include "core/DeviceOperation.h"
#include "core/Filter.h"
#include "schema/Visitors.h"

// Unassigned drives can still form an array on the device's controlling
// device (never on a remote controller).
class FilterConfigureUnassignedPhysicalDrive : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override;
};

// Some array at or below the device has room for a logical drive.
class FilterConfigureUnusedSpace : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override;
};

namespace Operations {

// Runs the array's logical-drive creation with the default stripe size and
// geometry and the largest size offered until creation is no longer
// available; the RAID level falls back to the default one when the array
// does not offer the chosen one ("Any" included).
class WriteConfigureUnusedSpace : public Schema::VisitorArray,
                                  public Core::DeviceOperation,
                                  public Core::CapabilityPublisher {
 public:
  WriteConfigureUnusedSpace() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::Array& array) override;
  Common::shared_ptr<Core::Capability> GetCapabilities(Common::shared_ptr<Core::Device> device) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_WRITE_CONFIGURE_UNUSED_SPACE"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
  // A level of the controller that the array does not offer falls back to
  // the default one, as the automatic configuration asks for it.
  bool pListsBindImpl() const override { return false; }
};

// Unassigned drives into arrays first (when the device offers that), then
// the free space of every array, re-enumerating after each step.
class WriteAutoConfigureStorage : public Schema::VisitorStorageSystem,
                                  public Schema::VisitorArrayController,
                                  public Core::DeviceOperation,
                                  public Core::CapabilityPublisher {
 public:
  WriteAutoConfigureStorage() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Core::Device& device) override;
  // Not reached: the perform above replaces the dispatch.
  Core::OperationReturn Visit(Schema::StorageSystem& device) override;
  Core::OperationReturn Visit(Schema::ArrayController& device) override;
  Common::shared_ptr<Core::Capability> GetCapabilities(Common::shared_ptr<Core::Device> device) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_WRITE_AUTO_CONFIGURE_STORAGE"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
