/*
 * Offers the names in the system ROM's current boot order as choices for the first boot device and
 * moves the chosen one to the front. The filter decides availability, GetCapabilities lists the
 * choices, and Visit fetches the order again and checks the name against it. No list is kept
 * between these calls, so a name offered earlier is refused if it has since left the order.
 */
#include "operations/host/BootDevice.h"

#include "core/DeviceLookup.h"
#include "core/WriteRun.h"
#include "operations/controller/SystemRom.h"
#include "operations/read/OperationArguments.h"
#include "selk/RomVariables.h"

namespace {

constexpr char kBootOrderArgument[] = "ATTR_NAME_BOOT_DEVICE_ORDER";

class WriteSetBootDeviceFilter : public Core::Filter {
  // Missing EVs support and a cleared experimental mask give the same reason, so the caller cannot
  // tell which one applied.
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device>) override {
    if (!EVsSupported() || !GetCapabilityMaskExperimental()) {
      return Core::FilterReturn("ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED");
    }
    return Core::FilterReturn();
  }
};

}  // namespace

namespace Operations {

Core::OperationReturn WriteSetBootDevice::Visit(Schema::DezOraz&) {
  if (!EVsSupported()) return Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
  Core::OperationReturn result;
  if (!HasArgument(kBootOrderArgument)) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_MISSING, kBootOrderArgument, result);
    return result;
  }
  // Only a device of the boot order can come first in it.
  const Common::string wanted = GetArgumentString(kBootOrderArgument);
  bool listed = false;
  // An empty order lists nothing, so any name is then refused.
  Common::list<Common::string> order = GetBootDeviceOrder();
  for (Common::list<Common::string>::iterator it = order.Begin(); it != order.End(); ++it)
    listed = listed || *it == wanted;
  if (!listed) {
    OperationArguments::Refuse(kBootOrderArgument, result);
    return result;
  }
  // The name is settled before this step; a false answer here leaves the ROM's order as it was.
  if (!Core::Apply(result)) return result;
  if (SetFirstInBootDeviceOrder(wanted)) return result;
  // The system ROM did not take the order.
  Core::NoteDeviceFailure();
  return Core::OperationReturn(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
}

Common::shared_ptr<Core::Capability> WriteSetBootDevice::GetCapabilities(Common::shared_ptr<Core::Device>) {
  Common::shared_ptr<Core::Capability> argument(new CapabilityClass(
      kBootOrderArgument, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_STRING,
      Core::Capability::ATTR_VALUE_CARDINALITY_SINGLE, Core::Capability::ATTR_VALUE_ACTION_ABSOLUTE,
      Core::Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED));
  // The flag marks the head of the order: for A, B, C the instances get true, false, false.
  bool first = true;
  Common::list<Common::string> order = GetBootDeviceOrder();
  for (Common::list<Common::string>::iterator name = order.Begin(); name != order.End(); ++name) {
    argument->AddInstance(*name, false, first);
    first = false;
  }
  Common::shared_ptr<Core::Capability> root(new Core::Capability());
  Core::CapabilityPublisher::Publish(*root, argument);
  return root;
}

Common::shared_ptr<Core::Filter> WriteSetBootDevice::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new WriteSetBootDeviceFilter());
}

}  // namespace Operations
