/*
 * Changes one initiator's connection name by writing the table for the whole storage system. Visit
 * collects the names from the attributes of the initiators below the controlling system, puts the
 * new name in for the visited one, and passes the list to ConnectionNames::Write. The attributes
 * are thus the source for the other entries, and the table is not read back here. This is why the
 * visited initiator's attribute must be brought up to date after a successful write: the next
 * change to a neighbour copies it.
 */
#include "operations/host/ConnectionNames.h"

#include "core/DeviceFinder.h"
#include "core/DeviceLookup.h"
#include "core/WritePlan.h"
#include "core/WriteRun.h"
#include "operations/host/ConnectionNameTable.h"
#include "operations/host/HostLookups.h"
#include "operations/host/NameArgument.h"
#include "operations/read/OperationArguments.h"
#include "schema/ControllerFeatureFilters.h"
#include "schema/Initiator.h"
#include "schema/NamedFilters.h"
#include "schema/TypeNames.h"

namespace {

using ConnectionNames::kNameArgument;
constexpr char kIdAttribute[] = "ATTR_NAME_INITIATOR_ID";

typedef Common::shared_ptr<Core::Device> DevicePtr;

class WriteManageConnectionNameFilter : public Core::Filter {
  Core::FilterReturn pApplyImpl(DevicePtr device) override {
    // The status is checked on the controlling system but the controller kind on its first array
    // controller. The second check runs only if the first passes, so the first refusal is the
    // reason given.
    const DevicePtr system = FindControllingDevice(device);
    Core::FilterReturn result = FilterControllerStatus().Apply(system);
    if (result.IsAvailable()) result = FilterIsSSP2Controller().Apply(FirstArrayController(system));
    return result;
  }
};

}  // namespace

namespace Operations {

Core::OperationReturn WriteManageConnectionName::Visit(Schema::Initiator& initiator) {
  Core::OperationReturn result(Core::OperationReturn::ATTR_VALUE_STATUS_SUCCESS);
  if (!HasArgument(kNameArgument)) {
    SetArgumentStatus(Core::OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_MISSING, kNameArgument, result);
    return result;
  }
  const DevicePtr self = initiator.GetSelf();
  const DevicePtr system = FindControllingDevice(self);
  const bool byteForm = ConnectionNames::ByteForm(system);
  // A name the table's field cannot hold as typed is refused, never cut or
  // changed.
  Common::string name;
  if (!OperationArguments::ReadText(*this, kNameArgument, ConnectionNames::kNameRule, name, result))
    return result;

  Core::DeviceList initiators;
  if (system.Get() != nullptr) {
    Core::DeviceFinder finder(system);
    finder.AddAttribute(Core::Attribute(Schema::ATTR_NAME_TYPE, Schema::ATTR_VALUE_TYPE_INITIATOR));
    finder.Find(initiators, Core::DeviceFinder::DIRECTION_DOWN);
  }
  ConnectionNames::Entries entries;
  for (Core::DeviceList::iterator it = initiators.Begin(); it != initiators.End(); ++it) {
    const DevicePtr& other = *it;
    // The visited initiator is recognised by object identity, not by its identifier text; it takes
    // the new name while the others keep the one they show.
    const Common::string otherName =
        other.Get() == self.Get() ? name : TextOr(other, kNameArgument, Common::string());
    // Leaving an entry out is how a name is cleared. With three named initiators and an empty new
    // name for one, two entries are written.
    if (otherName.IsEmpty()) continue;
    entries.emplace_back(TextOr(other, kIdAttribute, Common::string()), otherName);
  }
  // Checked before the question and the apply step, so a list that is too long ends the operation
  // before either.
  if (!ConnectionNames::Fits(entries, result)) return result;
  // An initiator of another host that is not logged in is known by its
  // connection name alone: without it, it leaves the list.
  if (name.IsEmpty() && initiator.HasAttributeValue("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OFFLINE") &&
      !initiator.HasAttributeValue("ATTR_NAME_LOCATION", "ATTR_VALUE_LOCATION_LOCAL"))
    Core::PlanAsk("STR_WARNING_CLEAR_CONNECTION_NAME", &initiator);
  if (!Core::Apply(result)) return result;
  // The attribute follows the controller: it changes only once the table is
  // written.
  if (ConnectionNames::Write(initiator, byteForm, entries, result)) {
    Core::AttributePublisher::Publish(initiator, Core::Attribute(kNameArgument, name), true);
  }
  return result;
}

Common::shared_ptr<Core::Capability> WriteManageConnectionName::GetCapabilities(DevicePtr device) {
  const Common::string name = TextOr(device, kNameArgument, Common::string());
  // The initiator's identifier goes in as the last argument; without one, the current name takes
  // its place.
  return NameCapabilities(kNameArgument, ConnectionNames::kNameRule, name,
                          TextOr(device, kIdAttribute, name));
}

Common::shared_ptr<Core::Filter> WriteManageConnectionName::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new WriteManageConnectionNameFilter());
}

}  // namespace Operations
