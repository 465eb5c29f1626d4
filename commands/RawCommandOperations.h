#pragma once

// Four operations that perform a command object handed in by the caller on
// any device that takes such commands, and report its outcome the way every
// operation reports a failed command (PerformBmicCommandAndReport).
//
// The argument ("ATTR_NAME_BMIC_COMMAND" or "ATTR_NAME_SCSI_COMMAND") is a
// Core::AttributeValue made from a Common::Any that holds a BmicCommand* or
// ScsiCommand* (the base pointer type): the operation's own, which no page
// can give, since a perform takes it only when it holds such a pointer. The
// operation neither copies nor frees the command: the caller owns it, keeps
// it alive across the perform and reads its data and status afterwards.

#include "core/DeviceOperation.h"

namespace Operations {

// What the four share; Interface is BMICDevice or SCSIDevice.
class RawCommandOperation : public Core::DeviceOperation {
 public:
  static constexpr char ATTR_NAME_BMIC_COMMAND[] = "ATTR_NAME_BMIC_COMMAND";
  static constexpr char ATTR_NAME_SCSI_COMMAND[] = "ATTR_NAME_SCSI_COMMAND";
  static constexpr char ATTR_VALUE_UNAVAILABLE_REASON_NOT_A_BMIC_DEVICE[] =
      "ATTR_VALUE_UNAVAILABLE_REASON_NOT_A_BMIC_DEVICE";
  static constexpr char ATTR_VALUE_UNAVAILABLE_REASON_NOT_A_SCSI_DEVICE[] =
      "ATTR_VALUE_UNAVAILABLE_REASON_NOT_A_SCSI_DEVICE";

  // Visits any device directly (no class dispatch). A missing argument gives
  // "ATTR_VALUE_STATUS_ARGUMENT_MISSING", one that holds no command pointer
  // (or a null one) "ATTR_VALUE_STATUS_ARGUMENT_INVALID", each with
  // "ATTR_NAME_ARGUMENT_NAME". A device without the interface gets the plain
  // success result (the filter keeps the operation away from it).
  Core::OperationReturn Visit(Core::Device& device) override = 0;

 protected:
  explicit RawCommandOperation(int32_t passFlags) : Core::DeviceOperation(passFlags) {}
};

class ReadBMICCommand : public RawCommandOperation {
 public:
  static constexpr char OPERATION_READ_BMIC_COMMAND[] = "OPERATION_READ_BMIC_COMMAND";
  ReadBMICCommand() : RawCommandOperation(0) {}
  Core::OperationReturn Visit(Core::Device& device) override;

 private:
  Common::string pNameImpl() const override { return OPERATION_READ_BMIC_COMMAND; }
  int32_t pTypeImpl() const override { return TYPE_READ; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
  std::span<const OwnArgument> pOwnArgumentsImpl() const override;
};

class WriteBMICCommand : public RawCommandOperation {
 public:
  static constexpr char OPERATION_WRITE_BMIC_COMMAND[] = "OPERATION_WRITE_BMIC_COMMAND";
  WriteBMICCommand() : RawCommandOperation(7) {}
  Core::OperationReturn Visit(Core::Device& device) override;

 private:
  Common::string pNameImpl() const override { return OPERATION_WRITE_BMIC_COMMAND; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
  std::span<const OwnArgument> pOwnArgumentsImpl() const override;
};

class ReadSCSICommand : public RawCommandOperation {
 public:
  static constexpr char OPERATION_READ_SCSI_COMMAND[] = "OPERATION_READ_SCSI_COMMAND";
  ReadSCSICommand() : RawCommandOperation(0) {}
  Core::OperationReturn Visit(Core::Device& device) override;

 private:
  Common::string pNameImpl() const override { return OPERATION_READ_SCSI_COMMAND; }
  int32_t pTypeImpl() const override { return TYPE_READ; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
  std::span<const OwnArgument> pOwnArgumentsImpl() const override;
};

class WriteSCSICommand : public RawCommandOperation {
 public:
  static constexpr char OPERATION_WRITE_SCSI_COMMAND[] = "OPERATION_WRITE_SCSI_COMMAND";
  WriteSCSICommand() : RawCommandOperation(7) {}
  Core::OperationReturn Visit(Core::Device& device) override;

 private:
  Common::string pNameImpl() const override { return OPERATION_WRITE_SCSI_COMMAND; }
  int32_t pTypeImpl() const override { return TYPE_WRITE; }
  Common::shared_ptr<Core::Filter> pFilterImpl() const override;
  std::span<const OwnArgument> pOwnArgumentsImpl() const override;
};

}  // namespace Operations
