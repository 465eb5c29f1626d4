/*
 * Hands a caller's command object to the device it is performed on. The filters keep the
 * operations off devices without the needed interface, the own-argument tables say which argument
 * holds a command, and each Visit passes its command type, interface and argument name to the one
 * template PerformRaw. PerformRaw checks the argument first, then for writes asks Core::Apply, and
 * only then sends.
 */
#include "commands/RawCommandOperations.h"

#include "commands/BmicCommand.h"
#include "commands/CommandReport.h"
#include "common/Any.h"
#include "core/Device.h"
#include "core/DeviceLookup.h"
#include "core/Filter.h"
#include "core/WriteRun.h"

namespace Operations {

namespace {

// Unavailable, with the reason, on devices that do not implement Interface.
template <class Interface>
class InterfaceFilter : public Core::Filter {
 public:
  explicit InterfaceFilter(const char* reason) : m_reason(reason) {}

 private:
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override {
    // dynamic_cast of a null pointer gives null, so an empty device pointer is also answered with
    // the reason.
    if (dynamic_cast<Interface*>(device.Get()) == nullptr) return Core::FilterReturn(m_reason);
    return Core::FilterReturn();
  }

  // Only the pointer is kept, so the text must outlive the filter; the reasons passed here are
  // static constexpr arrays.
  const char* m_reason;
};

// The two overloads let PerformRaw call Report by one name; the command type picks the BMIC or the
// SCSI path at compile time.
bool Report(BmicCommand& command, BMICDevice& device, Core::OperationReturn& result) {
  return PerformBmicCommandAndReport(command, device, result);
}

bool Report(ScsiCommand& command, SCSIDevice& device, Core::OperationReturn& result) {
  return PerformScsiCommandAndReport(command, device, result);
}

// writes: the operation is a write, whose command is its change.
template <class Command, class Interface>
Core::OperationReturn PerformRaw(const Core::DeviceOperation& operation, Core::Device& device,
                                 const char* argumentName, bool writes) {
  typedef Core::OperationReturn R;
  R result;
  if (!operation.HasArgument(argumentName)) {
    SetArgumentStatus(R::ATTR_VALUE_STATUS_ARGUMENT_MISSING, argumentName, result);
  }
  Interface* target = dynamic_cast<Interface*>(&device);
  // The missing-argument status set above is what stops the flow here, so GetArgument is not asked
  // for an argument that is absent.
  if (result.IsSuccess() && target != nullptr) {
    const Core::AttributeValue argument = operation.GetArgument(argumentName);
    Command* const* held = Common::AnyCast<Command*>(argument.Box());
    // held points at the stored pointer, not at the command: it is null when the box holds another
    // type, and *held is null when the caller stored a null pointer.
    if (held == nullptr || *held == nullptr) {
      // The order matters: a bad argument is refused before Core::Apply is asked, and a read skips
      // Apply altogether. When Apply gives false the command is not sent and result goes back as
      // it stands.
      SetArgumentStatus(R::ATTR_VALUE_STATUS_ARGUMENT_INVALID, argumentName, result);
    } else if (!writes || Core::Apply(result)) {
      Report(**held, *target, result);
    }
  }
  return result;
}

// Makes the same two null tests as PerformRaw, so an argument accepted by this check is one
// PerformRaw can send.
template <class Command>
bool HoldsCommand(const Core::AttributeValue& value) {
  Command* const* held = Common::AnyCast<Command*>(value.Box());
  return held != nullptr && *held != nullptr;
}

// These tables have static storage because pOwnArgumentsImpl returns a span, which refers to the
// array without owning it.
const Core::DeviceOperation::OwnArgument kBmicCommand[] = {
    {RawCommandOperation::ATTR_NAME_BMIC_COMMAND, &HoldsCommand<BmicCommand>}};
const Core::DeviceOperation::OwnArgument kScsiCommand[] = {
    {RawCommandOperation::ATTR_NAME_SCSI_COMMAND, &HoldsCommand<ScsiCommand>}};

}  // namespace

std::span<const Core::DeviceOperation::OwnArgument> ReadBMICCommand::pOwnArgumentsImpl() const {
  return kBmicCommand;
}

std::span<const Core::DeviceOperation::OwnArgument> WriteBMICCommand::pOwnArgumentsImpl() const {
  return kBmicCommand;
}

std::span<const Core::DeviceOperation::OwnArgument> ReadSCSICommand::pOwnArgumentsImpl() const {
  return kScsiCommand;
}

std::span<const Core::DeviceOperation::OwnArgument> WriteSCSICommand::pOwnArgumentsImpl() const {
  return kScsiCommand;
}

Core::OperationReturn ReadBMICCommand::Visit(Core::Device& device) {
  return PerformRaw<BmicCommand, BMICDevice>(*this, device, ATTR_NAME_BMIC_COMMAND, false);
}

Core::OperationReturn WriteBMICCommand::Visit(Core::Device& device) {
  return PerformRaw<BmicCommand, BMICDevice>(*this, device, ATTR_NAME_BMIC_COMMAND, true);
}

Core::OperationReturn ReadSCSICommand::Visit(Core::Device& device) {
  return PerformRaw<ScsiCommand, SCSIDevice>(*this, device, ATTR_NAME_SCSI_COMMAND, false);
}

Core::OperationReturn WriteSCSICommand::Visit(Core::Device& device) {
  return PerformRaw<ScsiCommand, SCSIDevice>(*this, device, ATTR_NAME_SCSI_COMMAND, true);
}

Common::shared_ptr<Core::Filter> ReadBMICCommand::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(
      new InterfaceFilter<BMICDevice>(ATTR_VALUE_UNAVAILABLE_REASON_NOT_A_BMIC_DEVICE));
}

Common::shared_ptr<Core::Filter> WriteBMICCommand::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(
      new InterfaceFilter<BMICDevice>(ATTR_VALUE_UNAVAILABLE_REASON_NOT_A_BMIC_DEVICE));
}

Common::shared_ptr<Core::Filter> ReadSCSICommand::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(
      new InterfaceFilter<SCSIDevice>(ATTR_VALUE_UNAVAILABLE_REASON_NOT_A_SCSI_DEVICE));
}

Common::shared_ptr<Core::Filter> WriteSCSICommand::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(
      new InterfaceFilter<SCSIDevice>(ATTR_VALUE_UNAVAILABLE_REASON_NOT_A_SCSI_DEVICE));
}

}  // namespace Operations
