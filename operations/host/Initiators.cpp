#include "operations/host/Initiators.h"

#include <cctype>

#include "common/Convert.h"
#include "core/DeviceFinder.h"
#include "core/DeviceLookup.h"
#include "operations/host/ConnectionNameTable.h"
#include "schema/ControllerFeatureFilters.h"
#include "schema/NamedFilters.h"
#include "schema/StorageSystem.h"
#include "schema/TypeNames.h"

namespace {

constexpr char kIdArgument[] = "ATTR_NAME_INITIATOR_ID";
using ConnectionNames::kNameArgument;
constexpr char kFibre[] = "ATTR_VALUE_BUS_TYPE_FIBRE";

typedef Common::shared_ptr<Core::Device> DevicePtr;

struct InitiatorIdLengthLimits {
  size_t minimum;
  size_t maximum;
};

Common::string FirstControllerBusType(const DevicePtr& system) {
  if (system.Get() == nullptr) return Common::string();
  Core::DeviceFinder finder(system);
  finder.AddAttribute(Core::Attribute(Schema::ATTR_NAME_TYPE, Schema::ATTR_VALUE_TYPE_ARRAY_CONTROLLER));
  const DevicePtr controller = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
  return controller.Get() != nullptr && controller->HasAttribute("ATTR_NAME_BUS_TYPE")
             ? controller->GetValueString("ATTR_NAME_BUS_TYPE")
             : Common::string();
}

InitiatorIdLengthLimits LimitsOf(const Common::string& busType) {
  return busType == kFibre ? InitiatorIdLengthLimits{16, 16} : InitiatorIdLengthLimits{1, 16};
}

// A table that keeps identifiers as 8 bytes can hold only 16 hexadecimal
// digits: any other text would read back as a different identifier.
bool ValidIdentifier(const Common::string& id, const Common::string& busType, bool byteForm) {
  const InitiatorIdLengthLimits limits = byteForm ? InitiatorIdLengthLimits{16, 16} : LimitsOf(busType);
  if (id.Length() < limits.minimum || id.Length() > limits.maximum) return false;
  const bool fibre = busType == kFibre || byteForm;
  for (size_t i = 0; i < id.Length(); ++i) {
    const unsigned char c = static_cast<unsigned char>(id.CStr()[i]);
    if (fibre ? !std::isxdigit(c) : !std::isalnum(c)) return false;
  }
  return true;
}

class WriteCreateInitiatorFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(DevicePtr device) override {
    Core::FilterReturn result = FilterControllerStatus().Apply(device);
    if (result.IsAvailable()) result = FilterIsSSP2Controller().Apply(device);
    if (result.IsAvailable()) result = FilterConfiguredController().Apply(device);
    if (!result.IsAvailable()) return result;
    Schema::StorageSystem* system = dynamic_cast<Schema::StorageSystem*>(device.Get());
    if (system == nullptr || system->GetPaths().IsEmpty() || !system->GetPaths().Begin()->active) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_REQUIRES_ACTIVE_CONTROLLER");
    }
    return result;
  }
};

Common::shared_ptr<Core::Capability> TextArgument(const char* name, size_t maximum, size_t minimum) {
  Common::shared_ptr<Core::Capability> argument(new CapabilityClass(
      name, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_STRING,
      Core::Capability::ATTR_VALUE_CARDINALITY_SINGLE, Core::Capability::ATTR_VALUE_ACTION_ABSOLUTE,
      Core::Capability::ATTR_VALUE_INSTANCE_RANGE_OPEN));
  Core::AttributePublisher::Publish(*argument, Core::Attribute(Core::Capability::ATTR_NAME_MAXIMUM_VALUE,
                                                               Common::ToString(uint32_t(maximum))));
  Core::AttributePublisher::Publish(*argument, Core::Attribute(Core::Capability::ATTR_NAME_MINIMUM_VALUE,
                                                               Common::ToString(uint32_t(minimum))));
  argument->AddInstance(Common::string(), false, false);
  return argument;
}

}  // namespace

namespace Operations {

Core::OperationReturn WriteCreateInitiator::Visit(Schema::StorageSystem& system) {
  Core::OperationReturn result(Core::OperationReturn::ATTR_VALUE_STATUS_SUCCESS);
  if (!HasArgument(kIdArgument)) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_MISSING, kIdArgument, result);
  }
  if (!HasArgument(kNameArgument)) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_MISSING, kNameArgument, result);
  }
  if (!result.IsSuccess()) return result;
  const DevicePtr self = system.GetSelf();
  const bool byteForm = ConnectionNames::ByteForm(self);
  ConnectionNames::Table names;
  if (!ConnectionNames::Read(system, byteForm, names, result)) return result;

  const Common::string busType = FirstControllerBusType(self);
  const Common::string id = GetArgumentString(kIdArgument).ToUpper();
  const Common::string name = GetArgumentString(kNameArgument);
  if (!ValidIdentifier(id, busType, byteForm)) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID, kIdArgument, result);
    return result;
  }
  if (name.IsEmpty() || name.Length() > ConnectionNames::kMaxNameLength) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID, kNameArgument, result);
    return result;
  }
  names[id] = name;
  ConnectionNames::Entries entries;
  for (ConnectionNames::Table::iterator it = names.Begin(); it != names.End(); ++it) {
    entries.emplace_back(it->first, it->second);
  }
  ConnectionNames::Write(system, byteForm, entries, result);
  return result;
}

Common::shared_ptr<Core::Capability> WriteCreateInitiator::GetCapabilities(DevicePtr device) {
  const InitiatorIdLengthLimits limits = ConnectionNames::ByteForm(device)
                                             ? InitiatorIdLengthLimits{16, 16}
                                             : LimitsOf(FirstControllerBusType(device));
  Common::shared_ptr<Core::Capability> root(new Core::Capability());
  Core::CapabilityPublisher::Publish(*root, TextArgument(kIdArgument, limits.maximum, limits.minimum));
  Core::CapabilityPublisher::Publish(*root, TextArgument(kNameArgument, ConnectionNames::kMaxNameLength, 1));
  return root;
}

Common::shared_ptr<Core::Filter> WriteCreateInitiator::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new WriteCreateInitiatorFilter());
}

}  // namespace Operations
