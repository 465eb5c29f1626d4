#pragma once

// Controller-run drive erase: starting it on a physical or logical drive with
// a pattern, stopping it, and returning an erased drive to use. The
// controller does the work; the operations hand it requests through the
// erase-state block (Sense Drive Erase Progress 0xE5, Erase Drive 0xE4), one
// 16-bit word per drive: 1 erase, 2 end the erase.

#include "commands/DeviceInterfaces.h"
#include "core/Capability.h"
#include "core/DeviceOperation.h"
#include "schema/Visitors.h"

// Sends the drive's end-of-erase request and, for a logical drive, clears the
// erase mark in its configuration (emptying the spare maps when its array
// holds other logical drives). Fails without sending when the controller
// keeps no erase word for the drive or its erase state cannot be read; a
// failure of the configuration step is reported too. `question`: the
// catalogue key the plan asks before it is sent.
Core::OperationReturn EndDriveErase(Core::Device& drive, BMICDevice& bmic, const char* question);

// The erase-state word bits 3-7 of an "ATTR_NAME_ERASE_PATTERN" value; any
// text not listed gives pattern 2 (0x20).
uint16_t ErasePatternCode(const Common::string& pattern);

namespace Operations {

// "ATTR_NAME_ERASE_PATTERN": patterns 2 (default), 3 and 4, and the sanitize
// methods the physical drive supports, are offered; pattern 1 is taken too,
// though never offered, and anything else is refused by the operation
// ("ATTR_VALUE_STATUS_ARGUMENT_INVALID") before it sends anything. A logical
// drive is erased only as the last deletable one of its array; its
// configuration is marked and its spares released first. A drive that holds
// data of a logical drive is not offered.
class WriteEraseDrive : public Schema::VisitorLogicalDrive,
                        public Schema::VisitorPhysicalDrive,
                        public Core::DeviceOperation,
                        public Core::CapabilityPublisher {
 public:
  WriteEraseDrive() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::LogicalDrive& drive) override;
  Core::OperationReturn Visit(Schema::PhysicalDrive& drive) override;
  Common::shared_ptr<Core::Capability> GetCapabilities(Common::shared_ptr<Core::Device> device) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_WRITE_ERASE_DRIVE"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
  // Pattern 1 lies outside the offered list: the perform judges the pattern.
  bool pListsBindImpl() const override { return false; }
};

// Returns a drive whose erase completed to use.
class WriteEnableErasedDrive : public Schema::VisitorLogicalDrive,
                               public Schema::VisitorPhysicalDrive,
                               public Core::DeviceOperation {
 public:
  WriteEnableErasedDrive() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::LogicalDrive& drive) override;
  Core::OperationReturn Visit(Schema::PhysicalDrive& drive) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_WRITE_ENABLE_ERASED_DRIVE"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

// Stops an erase that is queued or running (not a sanitize erase of a
// physical drive) with one end request (EndDriveErase), which returns the
// drive to use. An aborted or failed erase is ended likewise.
class WriteStopDriveErase : public Schema::VisitorLogicalDrive,
                            public Schema::VisitorPhysicalDrive,
                            public Core::DeviceOperation {
 public:
  WriteStopDriveErase() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::LogicalDrive& drive) override;
  Core::OperationReturn Visit(Schema::PhysicalDrive& drive) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_WRITE_STOP_DRIVE_ERASE"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
