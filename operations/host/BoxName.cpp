#include "operations/host/BoxName.h"

#include <algorithm>
#include <cstring>

#include "commands/CommandReport.h"
#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "core/DeviceLookup.h"
#include "core/WriteRun.h"
#include "operations/host/NameArgument.h"
#include "operations/read/OperationArguments.h"
#include "schema/NamedFilters.h"
#include "schema/StorageSystem.h"

namespace {

constexpr char kBoxNameArgument[] = "ATTR_NAME_BOX_NAME";
// The name takes at most 20 of the hardware-name field's 32 bytes.
constexpr OperationArguments::TextRule kBoxNameRule{OperationArguments::TextCharacters::kPrintable, 0, 20};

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
  // A name the field cannot hold as typed is refused, never cut or changed.
  Common::string name;
  if (!OperationArguments::ReadText(*this, kBoxNameArgument, kBoxNameRule, name, result)) return result;
  SenseControllerCommand<SenseControllerParametersTrait> read(0, 0);
  if (!PerformBmicCommandAndReport(read, system, result)) return result;
  _CONTROLLER_PARAMETERS parameters = *read.Data();
  std::memset(parameters.sHardwareName, 0, sizeof parameters.sHardwareName);
  std::memcpy(parameters.sHardwareName, name.CStr(), name.Length());
  // The name the box already keeps is not written again.
  if (std::memcmp(parameters.sHardwareName, read.Data()->sHardwareName, sizeof parameters.sHardwareName) == 0)
    return result;
  if (!Core::Apply(result)) return result;
  SetControllerCommand<SetControllerParametersTrait> write(parameters, 0, 0);
  PerformBmicCommandAndReport(write, system, result);
  return result;
}

Common::shared_ptr<Core::Capability> WriteManageBoxName::GetCapabilities(
    Common::shared_ptr<Core::Device> device) {
  // The name the box keeps, from the read the perform makes: the attribute
  // shows the chassis serial in place of an empty name, which sent back
  // would become the name.
  Common::string current = TextOr(device, kBoxNameArgument, Common::string());
  if (Schema::StorageSystem* system = dynamic_cast<Schema::StorageSystem*>(device.Get())) {
    Core::OperationReturn step;
    SenseControllerCommand<SenseControllerParametersTrait> read(0, 0);
    if (PerformBmicCommandAndReport(read, *system, step)) {
      const char* name = read.Data()->sHardwareName;
      current = Common::string(name, strnlen(name, sizeof read.Data()->sHardwareName));
    }
  }
  return NameCapabilities(kBoxNameArgument, kBoxNameRule, current,
                          TextOr(device, "ATTR_NAME_CHASSIS_SERIAL_NUMBER", current));
}

Common::shared_ptr<Core::Filter> WriteManageBoxName::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new WriteManageBoxNameFilter());
}

}  // namespace Operations
