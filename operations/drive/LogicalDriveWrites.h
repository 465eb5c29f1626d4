#pragma once

// Writes to one logical drive that need no planning: bringing a drive that
// its controller took out of service back into use, naming it, and giving it
// another number.

#include "core/Capability.h"
#include "core/DeviceOperation.h"
#include "schema/Visitors.h"

namespace Operations {

// Sends Bypass Volume State (0x52) to a drive whose expansion failed, else
// Accept Media Exchange (0xE0) to one waiting for its media; nothing to any
// other. Available on drives out of service, of an array that is OK (or whose
// spare is too small), not of a split-mirror backup.
class WriteReenableLogicalDrive : public Schema::VisitorLogicalDrive, public Core::DeviceOperation {
 public:
  WriteReenableLogicalDrive() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::LogicalDrive& logicalDrive) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_WRITE_REENABLE_LOGICAL_DRIVE"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Reread RereadAfter(const Common::shared_ptr<Core::Device>&) const override {
    return Reread{Reread::kLogical};
  }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

// "ATTR_NAME_LOGICAL_DRIVE_NAME": reads the volume identifier (0x10), then
// writes the label (0x57): at most 64 bytes, bytes above 0x7F as spaces,
// padded with zeros. An empty name clears it.
class WriteSetLogicalDriveName : public Schema::VisitorLogicalDrive,
                                 public Core::DeviceOperation,
                                 public Core::CapabilityPublisher {
 public:
  WriteSetLogicalDriveName() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::LogicalDrive& logicalDrive) override;
  Common::shared_ptr<Core::Capability> GetCapabilities(Common::shared_ptr<Core::Device> device) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

// "ATTR_NAME_DRIVE_NUMBER": swaps the drive's number with the drive that
// holds the new one, by a whole reorder table (0x56); the drive's own number
// sends the identity table. A number the controller does not have is
// refused.
class WriteRenumberLogicalDrive : public Schema::VisitorLogicalDrive,
                                  public Core::DeviceOperation,
                                  public Core::CapabilityPublisher {
 public:
  WriteRenumberLogicalDrive() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::LogicalDrive& logicalDrive) override;
  Common::shared_ptr<Core::Capability> GetCapabilities(Common::shared_ptr<Core::Device> device) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_WRITE_REORDER_LOGICAL_DRIVE"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
