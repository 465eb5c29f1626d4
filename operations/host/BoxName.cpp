#include "operations/host/BoxName.h"

#include <algorithm>
#include <cstring>

#include "commands/CommandReport.h"
#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "core/DeviceLookup.h"
#include "operations/host/NameArgument.h"
#include "schema/NamedFilters.h"
#include "schema/StorageSystem.h"

namespace {

constexpr char kBoxNameArgument[] = "ATTR_NAME_BOX_NAME";
constexpr size_t kMaxNameLength = 20;

class WriteManageBoxNameFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(Common::shared_ptr<Core::Device> device) override {
    Core::FilterReturn result = FilterControllerStatus().Apply(device);
    if (result.IsAvailable()) result = FilterConfiguredController().Apply(device);
    return result;
  }
};

}  // namespace

namespace Operations {

Core::OperationReturn WriteManageBoxName::Visit(Schema::StorageSystem& system) {
  Core::OperationReturn result(Core::OperationReturn::ATTR_VALUE_STATUS_SUCCESS);
  if (!HasArgument(kBoxNameArgument)) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_MISSING, kBoxNameArgument, result);
    return result;
  }
  SenseControllerCommand<SenseControllerParametersTrait> read(0, 0);
  if (!PerformBmicCommandAndReport(read, system, result)) return result;
  _CONTROLLER_PARAMETERS parameters = *read.Data();
  const Common::string name = GetArgumentString(kBoxNameArgument);
  std::memset(parameters.sHardwareName, 0, sizeof parameters.sHardwareName);
  std::memcpy(parameters.sHardwareName, name.CStr(), std::min(name.Length(), kMaxNameLength));
  SetControllerCommand<SetControllerParametersTrait> write(parameters, 0, 0);
  PerformBmicCommandAndReport(write, system, result);
  return result;
}

Common::shared_ptr<Core::Capability> WriteManageBoxName::GetCapabilities(
    Common::shared_ptr<Core::Device> device) {
  const Common::string current = TextOr(device, kBoxNameArgument, Common::string());
  return NameCapabilities(kBoxNameArgument, "20", current,
                          TextOr(device, "ATTR_NAME_CHASSIS_SERIAL_NUMBER", current));
}

Common::shared_ptr<Core::Filter> WriteManageBoxName::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new WriteManageBoxNameFilter());
}

}  // namespace Operations
