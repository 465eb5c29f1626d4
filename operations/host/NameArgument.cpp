/*
 * Supplies a device's text attribute with a fallback, and describes a name argument by its current
 * and fallback texts.
 */
#include "operations/host/NameArgument.h"

Common::string TextOr(const Common::shared_ptr<Core::Device>& device, const char* name,
                      const Common::string& fallback) {
  // The null test has to come first. An attribute that is present but empty yields the empty text,
  // not the fallback.
  return device.Get() != nullptr && device->HasAttribute(name) ? device->GetValueString(name) : fallback;
}

Common::shared_ptr<Core::Capability> NameCapabilities(const char* argument,
                                                      const OperationArguments::TextRule& rule,
                                                      const Common::string& current,
                                                      const Common::string& fallback) {
  Common::shared_ptr<Core::Capability> root(new Core::Capability());
  Common::shared_ptr<Core::Capability> name(new CapabilityClass(
      argument, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_STRING,
      Core::Capability::ATTR_VALUE_CARDINALITY_SINGLE, Core::Capability::ATTR_VALUE_ACTION_ABSOLUTE,
      Core::Capability::ATTR_VALUE_INSTANCE_RANGE_OPEN));
  OperationArguments::DescribeText(*name, rule);
  // Equal names share one instance, so the same text is not offered twice. With current "A" and
  // fallback "B", A is current and B is the default.
  if (fallback == current) {
    name->AddInstance(current, true, true);
  } else {
    name->AddInstance(current, false, true);
    name->AddInstance(fallback, true, false);
  }
  Core::CapabilityPublisher::Publish(*root, name);
  return root;
}
