/*
 * Builds the capability description of a closed list of texts: ChoiceClass makes the argument's
 * class with its choices, and ChoiceRoot publishes that class under a new root.
 */
#include "operations/controller/SettingChoices.h"

namespace ControllerSettings {

Common::shared_ptr<Core::Capability> ChoiceClass(const char* argument, const Choice* choices, size_t count) {
  Common::shared_ptr<Core::Capability> setting(new CapabilityClass(
      argument, Core::Capability::ATTR_VALUE_INSTANCE_TYPE_STRING,
      Core::Capability::ATTR_VALUE_CARDINALITY_SINGLE, Core::Capability::ATTR_VALUE_ACTION_ABSOLUTE,
      Core::Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED));
  for (size_t i = 0; i < count; ++i) {
    // Both marks are passed on as given, so it is up to the caller to mark one default and one
    // current choice.
    setting->AddInstance(choices[i].value, choices[i].isDefault, choices[i].isCurrent);
  }
  return setting;
}

Common::shared_ptr<Core::Capability> ChoiceRoot(const char* argument, const Choice* choices, size_t count) {
  Common::shared_ptr<Core::Capability> root(new Core::Capability());
  Core::CapabilityPublisher::Publish(*root, ChoiceClass(argument, choices, count));
  return root;
}

}  // namespace ControllerSettings
