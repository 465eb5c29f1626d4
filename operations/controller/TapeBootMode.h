#pragma once

// Tape boot mode of a tape drive: the maker's mode page 0x3E, sent with
// MODE SELECT (6) straight to the drive. At most one drive of the tree is
// left in the mode. Both operations are catalogued but enabled on no class.

#include "core/DeviceOperation.h"
#include "schema/Visitors.h"

namespace Operations {

// Performs the disable operation on every device of the tree that offers it
// now (depth first), stopping at the first failure, whose result it
// answers; then switches this drive's mode on.
class WriteEnableTapebootMode : public Schema::VisitorTapeDrive, public Core::DeviceOperation {
 public:
  WriteEnableTapebootMode() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::TapeDrive& tape) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_WRITE_ENABLE_TAPEBOOT_MODE"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

class WriteDisableTapebootMode : public Schema::VisitorTapeDrive, public Core::DeviceOperation {
 public:
  WriteDisableTapebootMode() : Core::DeviceOperation(7) {}
  Core::OperationReturn Visit(Schema::TapeDrive& tape) override;

 private:
  Common::string pNameImpl() const override { return "OPERATION_WRITE_DISABLE_TAPEBOOT_MODE"; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
