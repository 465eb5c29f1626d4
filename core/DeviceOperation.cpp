/*
 * Holds the argument list of one device operation, checks that list against the capability tree
 * built for a device, and fills in defaults from the same tree. The list keeps the order of
 * adding, and a text-keyed index of iterators into it finds identical entries, so the two must
 * change together. A successful check records the device and the offer it used; a later check on
 * that device or a reader of the offer then reuses them. Adding an argument or clearing the list
 * drops that record.
 */
#include "core/DeviceOperation.h"

#include "core/Capability.h"
#include "core/Device.h"
#include "core/DeviceLookup.h"
#include "core/OfferedArguments.h"

namespace Core {

VisitorDevice::~VisitorDevice() {}

OperationReturn VisitorDevice::Visit(Device& device) { return device.Accept(*this); }

DeviceOperation::DeviceOperation(int32_t passFlags) : m_passFlags(passFlags) {}

DeviceOperation::~DeviceOperation() {}

Common::shared_ptr<Capability> DeviceOperation::GetCapabilities(Common::shared_ptr<Device>) {
  return Common::shared_ptr<Capability>(new Capability());
}

DeviceOperation::Reread DeviceOperation::RereadAfter(const Common::shared_ptr<Device>&) const {
  return Reread();
}

Common::shared_ptr<Core::Filter> DeviceOperation::pFilterImpl() const {
  return Common::shared_ptr<Core::Filter>(new NullFilter());
}

namespace {

// Identical entries share a key: the action, the name and the value's text
// form, but for lists, which are equal whatever their order and share one
// text. A value whose box's type makes equal values of different texts
// (none that operations take) would be kept twice.
std::string IndexKey(const DeviceOperation::Argument& argument) {
  // The key joins action, name and value with NUL separators: SET (8), name N and held text 5 give
  // "8", NUL, "N", NUL, "t5". The letter before the value keeps held texts, non-empty lists and
  // other values apart.
  const Common::string& name = argument.second.first;
  const AttributeValue& value = argument.second.second;
  std::string key = std::to_string(argument.first);
  key += '\0';
  key.append(name.CStr(), name.Length());
  key += '\0';
  if (const Common::string* text = value.HeldText()) {
    key += 't';
    key.append(text->CStr(), text->Length());
  } else if (!value.AsList().IsEmpty()) {
    // Every non-empty list under one action and name gets this same key, so the key alone does not
    // prove equality; AddArgument still compares the values.
    key += 'l';
  } else {
    const Common::string form = value.ToString();
    key += 'o';
    key.append(form.CStr(), form.Length());
  }
  return key;
}

}  // namespace

void DeviceOperation::AddArgument(const Argument& argument) {
  // The record vouches for the list exactly as it stood, so it goes even when the entry added is
  // identical to a held one.
  m_takenOn = nullptr;
  m_takenBy = Common::shared_ptr<Capability>();
  std::string key = IndexKey(argument);
  const auto [first, last] = m_argumentIndex.equal_range(key);
  for (auto held = first; held != last; ++held) {
    if (held->second->second.second == argument.second.second) {
      // The list entry goes first because its iterator is read from the index entry, which the
      // next line destroys. One removal is enough, since identical entries never coexist. Adding
      // A, B, A therefore leaves B, A.
      m_arguments.Erase(held->second);
      m_argumentIndex.erase(held);
      break;
    }
  }
  m_arguments.PushBack(argument);
  // The iterator can be taken only after the append, when the last element is the new entry.
  m_argumentIndex.emplace(std::move(key), --m_arguments.End());
}

void DeviceOperation::ClearArguments() {
  m_takenOn = nullptr;
  m_takenBy = Common::shared_ptr<Capability>();
  m_arguments.Clear();
  // The index has to be emptied with the list, or its iterators would point at destroyed entries.
  m_argumentIndex.clear();
}

bool DeviceOperation::HasArgument(const Common::string& name) const {
  for (ArgumentList::const_iterator it = m_arguments.Begin(); it != m_arguments.End(); ++it) {
    if (it->second.first == name) {
      return true;
    }
  }
  return false;
}

AttributeValue DeviceOperation::GetArgument(const Common::string& name) const {
  for (ArgumentList::const_iterator it = m_arguments.Begin(); it != m_arguments.End(); ++it) {
    if (it->second.first == name) {
      return it->second.second;
    }
  }
  return AttributeValue();
}

Common::string DeviceOperation::GetArgumentString(const Common::string& name) const {
  return GetArgument(name).ToString();
}

bool DeviceOperation::HasArgumentValue(const Common::string& name, const Common::string& text) const {
  // Presence is tested first because an absent name also reads as empty text, which would
  // otherwise match an empty wanted text.
  return HasArgument(name) && GetArgumentString(name) == text;
}

bool DeviceOperation::TakesGivenArguments(const Common::shared_ptr<Device>& device, OperationReturn& result) {
  // The device is recognised by its address, and on this way out the result stays untouched.
  if (m_arguments.IsEmpty() || device.Get() == nullptr || m_takenOn == device.Get()) return true;
  return Takes(device, GetCapabilities(device), result);
}

bool DeviceOperation::TakesArgumentsAsTheyStand(const Common::shared_ptr<Device>& device,
                                                OperationReturn& result) {
  if (device.Get() == nullptr) return true;
  // The offer is built even for an empty argument list, because lists the request leaves out may
  // still have to be completed from it.
  const Common::shared_ptr<Capability> offer = GetCapabilities(device);
  // Checked as given: a list emptied is empty to the check as it is to the
  // perform, and nothing offered below its members is taken.
  if (!Takes(device, offer, result)) return false;
  StandListsLeftOut(*this, offer);
  // The lists completed by the offer they were checked by are taken by it.
  m_takenOn = device.Get();
  m_takenBy = offer;
  return true;
}

Common::shared_ptr<Capability> DeviceOperation::CheckedOffer(const Common::shared_ptr<Device>& device) {
  // A check that passed with a null offer leaves nothing to hand out, so the capabilities are then
  // asked for again.
  if (device.Get() != nullptr && m_takenOn == device.Get() && m_takenBy.Get() != nullptr) return m_takenBy;
  return GetCapabilities(device);
}

bool DeviceOperation::Takes(const Common::shared_ptr<Device>& device,
                            const Common::shared_ptr<Capability>& offer, OperationReturn& result) {
  const ArgumentRefusal refused =
      RefusedArgument(offer, m_arguments.Begin(), m_arguments.End(), pListsBindImpl(), pOwnArgumentsImpl(),
                      pListLeftOutImpl());
  // An empty name means nothing was refused. After a refusal the record is left as it was, since
  // the list itself has not changed.
  if (refused.name.IsEmpty()) {
    m_takenOn = device.Get();
    m_takenBy = offer;
    return true;
  }
  SetArgumentStatus(OperationReturn::ATTR_VALUE_STATUS_ARGUMENT_INVALID, refused.name, result);
  Unoffered why;
  // The operation is asked for its own explanation only when the check gave no reason and the
  // value was one the tree does not offer; otherwise no refused device is published.
  if (refused.reason.IsEmpty() && refused.unoffered)
    why = pUnofferedImpl(device, refused.name, refused.value);
  const Common::string& reason = refused.reason.IsEmpty() ? why.reason : refused.reason;
  if (!reason.IsEmpty())
    AttributePublisher::Publish(result,
                                Attribute(OperationReturn::ATTR_NAME_OPERATION_FAILURE_REASON, reason));
  if (!why.device.IsEmpty())
    AttributePublisher::Publish(result, Attribute(OperationReturn::ATTR_NAME_REFUSED_DEVICE, why.device));
  return false;
}

DeviceOperation::Unoffered DeviceOperation::pUnofferedImpl(const Common::shared_ptr<Device>&,
                                                           const Common::string&, const Common::string&) {
  return Unoffered();
}

int32_t DeviceOperation::SetDefaultArguments(Common::shared_ptr<Device> device) {
  int32_t result = 0;
  // A null root counts as complete and gives 0. Each default added on the walk drops the record of
  // an earlier check.
  Common::shared_ptr<Capability> root = GetCapabilities(device);
  if (root.Get() != nullptr) {
    WalkDefaults(root, result);
  }
  return result;
}

namespace {

bool IsDefaultInstance(Capability& instance) {
  return instance.HasAttributeValue(Capability::ATTR_NAME_DEFAULT_VALUE,
                                    Capability::ATTR_VALUE_DEFAULT_VALUE_TRUE);
}

}  // namespace

// The tree alternates two levels: the children of a node are argument classes, and the children of
// a class are its possible values. A value may carry further classes that matter only once it is
// chosen, hence the recursion.
void DeviceOperation::WalkDefaults(const Common::shared_ptr<Capability>& node, int32_t& result) {
  // Walks copies of the child lists (finders with no wanted attribute).
  CapabilityList classes;
  CapabilityFinder(node).FindChildren(classes);
  for (CapabilityList::iterator c = classes.Begin(); c != classes.End(); ++c) {
    Capability& argumentClass = **c;
    const Common::string name = argumentClass.GetValueString(Capability::ATTR_NAME_ATTRIBUTE_NAME);
    const Common::string action = argumentClass.GetValueString(Capability::ATTR_NAME_ACTION);
    CapabilityList instances;
    CapabilityFinder(*c).FindChildren(instances);

    // Arguments added earlier in this same walk count as given here too, so a class met again
    // under the same name follows the values already set.
    if (HasArgument(name)) {
      // The given values only steer the walk into the chosen instances.
      Common::list<Common::string> given;
      // The texts are copied out first because the recursion below can add and erase entries of
      // the argument list while the values are being walked.
      for (ArgumentList::iterator it = m_arguments.Begin(); it != m_arguments.End(); ++it) {
        if (it->second.first == name) {
          given.PushBack(it->second.second.ToString());
        }
      }
      for (Common::list<Common::string>::iterator value = given.Begin(); value != given.End(); ++value) {
        CapabilityFinder finder(*c);
        finder.AddAttribute(Attribute(name, *value));
        Common::shared_ptr<Capability> chosen = finder.FindFirst();
        if (chosen.Get() != nullptr) {
          WalkDefaults(chosen, result);
        } else {
          // This replaces a 1 set earlier, and the walk still goes on with the remaining values
          // and classes.
          result = 2;
        }
      }
    } else if (action == Capability::ATTR_VALUE_ACTION_ABSOLUTE ||
               action == Capability::ATTR_VALUE_ACTION_BOTH) {
      bool anyDefault = false;
      for (CapabilityList::iterator i = instances.Begin(); i != instances.End(); ++i) {
        if (IsDefaultInstance(**i)) {
          anyDefault = true;
          // Several values marked as default each get their own SET entry, and the classes below
          // each are walked.
          AddArgument(Argument(SET, Attribute(name, (*i)->GetValueString(name))));
          WalkDefaults(*i, result);
        }
      }
      // The test for 0 keeps a 2 found earlier from being lowered to 1. A class without any values
      // also ends here.
      if (!anyDefault && result == 0) {
        result = 1;
      }
    } else if (action == Capability::ATTR_VALUE_ACTION_RELATIVE) {
      for (CapabilityList::iterator i = instances.Begin(); i != instances.End(); ++i) {
        // Every value gets an entry: with a marked as default and b not, the list gains ADD a and
        // REMOVE b. Classes below removed values are walked as well, and a class without defaults
        // does not count as incomplete.
        const EnAction how = IsDefaultInstance(**i) ? ADD : REMOVE;
        AddArgument(Argument(how, Attribute(name, (*i)->GetValueString(name))));
        WalkDefaults(*i, result);
      }
    } else {
      // For any other action no argument is added for the class itself and a missing default is
      // not reported; only the classes below default values are completed.
      for (CapabilityList::iterator i = instances.Begin(); i != instances.End(); ++i) {
        if (IsDefaultInstance(**i)) {
          WalkDefaults(*i, result);
        }
      }
    }
  }
}

}  // namespace Core
