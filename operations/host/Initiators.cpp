/*
 * Adds an initiator to a storage system by editing its connection-name table as a whole: read the
 * table, set one entry, check that the result fits, pass Core::Apply, write everything back. The
 * form of the table, bytes or text, is decided by ConnectionNames::ByteForm and has to be the same
 * for the identifier's rule, the read and the write. GetCapabilities describes the arguments with
 * the rules that Visit enforces.
 */
#include "operations/host/Initiators.h"

#include "core/DeviceFinder.h"
#include "core/DeviceLookup.h"
#include "core/WritePlan.h"
#include "core/WriteRun.h"
#include "operations/host/ConnectionNameTable.h"
#include "operations/read/OperationArguments.h"
#include "schema/ControllerFeatureFilters.h"
#include "schema/NamedFilters.h"
#include "schema/StorageSystem.h"
#include "schema/TypeNames.h"

namespace {

constexpr char kIdArgument[] = "ATTR_NAME_INITIATOR_ID";
using ConnectionNames::kNameArgument;

typedef Common::shared_ptr<Core::Device> DevicePtr;

// A table that keeps identifiers as 8 bytes (a box on fibre, or with SAS
// features) holds 16 hexadecimal digits: any other text would read back as
// a different identifier. A table of texts holds 1 to 16 letters or digits.
OperationArguments::TextRule IdentifierRule(const DevicePtr& system) {
  // The digit count is fixed because two digits make one byte: 8 bytes need exactly 16, and a
  // shorter text would leave bytes undefined.
  if (ConnectionNames::ByteForm(system))
    return {OperationArguments::TextCharacters::kHexadecimalDigits, 16, 16};
  return {OperationArguments::TextCharacters::kLettersAndDigits, 1, 16};
}

// The device has to pass the three controller filters and also be a storage system itself, as the
// paths are read from that type.
class WriteCreateInitiatorFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(DevicePtr device) override {
    Core::FilterReturn result = FilterControllerStatus().Apply(device);
    if (result.IsAvailable()) result = FilterIsSSP2Controller().Apply(device);
    if (result.IsAvailable()) result = FilterConfiguredController().Apply(device);
    if (!result.IsAvailable()) return result;
    Schema::StorageSystem* system = dynamic_cast<Schema::StorageSystem*>(device.Get());
    // Judges by the first path alone. The order of the tests matters: the cast and the empty list
    // are ruled out before Begin() is dereferenced.
    if (system == nullptr || system->GetPaths().IsEmpty() || !system->GetPaths().Begin()->active) {
      result.SetUnavailable("ATTR_VALUE_UNAVAILABLE_REASON_REQUIRES_ACTIVE_CONTROLLER");
    }
    return result;
  }
};

// An open range means the caller may supply a text that is not listed. The one instance is an
// empty text, marked neither default nor current.
Common::shared_ptr<Core::Capability> TextArgument(const char* name,
                                                  const OperationArguments::TextRule& rule) {
  Common::shared_ptr<Core::Capability> argument(new CapabilityClass(
      name, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_STRING,
      Core::Capability::ATTR_VALUE_CARDINALITY_SINGLE, Core::Capability::ATTR_VALUE_ACTION_ABSOLUTE,
      Core::Capability::ATTR_VALUE_INSTANCE_RANGE_OPEN));
  OperationArguments::DescribeText(*argument, rule);
  argument->AddInstance(Common::string(), false, false);
  return argument;
}

}  // namespace

namespace Operations {

Core::OperationReturn WriteCreateInitiator::Visit(Schema::StorageSystem& system) {
  Core::OperationReturn result(Core::OperationReturn::ATTR_VALUE_STATUS_SUCCESS);
  // Both arguments are tested before returning, so a request that lacks both has each of them
  // marked in one result.
  if (!HasArgument(kIdArgument)) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_MISSING, kIdArgument, result);
  }
  if (!HasArgument(kNameArgument)) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_MISSING, kNameArgument, result);
  }
  if (!result.IsSuccess()) return result;
  const DevicePtr self = system.GetSelf();
  // The arguments are checked before anything is sent; the identifier is
  // kept in upper case, as its description says.
  Common::string id;
  Common::string name;
  if (!OperationArguments::ReadText(*this, kIdArgument, IdentifierRule(self), id, result) ||
      !OperationArguments::ReadText(*this, kNameArgument, ConnectionNames::kNewNameRule, name, result))
    return result;
  // Must happen before the text is used as a key: "host1a" and "HOST1A" then address the same
  // entry instead of making two.
  id = id.ToUpper();
  const bool byteForm = ConnectionNames::ByteForm(self);
  ConnectionNames::Table names;
  // The existing names are needed because the table is written whole. Going on after a failed read
  // would drop them.
  if (!ConnectionNames::Read(system, byteForm, names, result)) return result;
  names[id] = name;
  // The full table in the form the write takes. With three names stored, a new identifier gives
  // four entries and a known one still gives three.
  ConnectionNames::Entries entries;
  for (ConnectionNames::Table::iterator it = names.Begin(); it != names.End(); ++it) {
    entries.emplace_back(it->first, it->second);
  }
  // Checked after the merge, since the size depends on whether the identifier was new, and before
  // Core::Apply, so that a refusal writes nothing.
  if (!ConnectionNames::Fits(entries, result)) return result;
  // The initiator comes on the system's list, named as the tree names it.
  Core::PlanComes(system, "ATTR_VALUE_TYPE_INITIATOR", "", name.IsEmpty() ? id : id + " (" + name + ")");
  if (!Core::Apply(result)) return result;
  ConnectionNames::Write(system, byteForm, entries, result);
  return result;
}

// The identifier's rule depends on the device, so two storage systems can describe this argument
// differently. The name's rule is the same for both forms.
Common::shared_ptr<Core::Capability> WriteCreateInitiator::GetCapabilities(DevicePtr device) {
  Common::shared_ptr<Core::Capability> root(new Core::Capability());
  Core::CapabilityPublisher::Publish(*root, TextArgument(kIdArgument, IdentifierRule(device)));
  Core::CapabilityPublisher::Publish(*root, TextArgument(kNameArgument, ConnectionNames::kNewNameRule));
  return root;
}

Common::shared_ptr<Core::Filter> WriteCreateInitiator::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new WriteCreateInitiatorFilter());
}

}  // namespace Operations
