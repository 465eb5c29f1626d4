#pragma once

// Two maintenance writes without arguments: rewriting the configuration of
// an array's logical drives after a drive failure that left its data drives
// intact, and having a controller look at its drives again.

#include "core/DeviceOperation.h"
#include "schema/Visitors.h"

namespace Operations {

// For each logical drive of the array: reads its configuration (0x50) and
// status (0x12) and writes the configuration back unchanged, with Set (0x51)
// when the drive has failed, else with Change (0x54) followed by Bypass
// Volume State (0x52). The first failed command ends the walk.
class WriteRefreshLogicalDrives : public Schema::VisitorArray, public Core::DeviceOperation {
 public:
  WriteRefreshLogicalDrives() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::Array& array) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_WRITE_REFRESH_LOGICAL_DRIVES"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

// Pause Background Activity (0x98), then Resume (0x99) whatever the pause
// gave; either failure is reported.
class WriteRescanPhysicalDrives : public Schema::VisitorArrayController, public Core::DeviceOperation {
 public:
  WriteRescanPhysicalDrives() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::ArrayController& controller) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_WRITE_RESCAN_PHYSICAL_DEVICES"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
