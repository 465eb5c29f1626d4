#pragma once

// The argument description shared by the settings that offer a closed list
// of texts: one string class of single cardinality and absolute action under
// a fresh root.

#include <cstddef>

#include "core/Capability.h"

namespace ControllerSettings {

// One allowed text of a setting with its marks.
struct Choice {
  const char* value;
  bool isDefault;
  bool isCurrent;
};

// The argument's class with the choices in order.
Common::shared_ptr<Core::Capability> ChoiceClass(const char* argument, const Choice* choices, size_t count);
// A root holding that class.
Common::shared_ptr<Core::Capability> ChoiceRoot(const char* argument, const Choice* choices, size_t count);

template <size_t N>
Common::shared_ptr<Core::Capability> ChoiceClass(const char* argument, const Choice (&choices)[N]) {
  return ChoiceClass(argument, choices, N);
}
template <size_t N>
Common::shared_ptr<Core::Capability> ChoiceRoot(const char* argument, const Choice (&choices)[N]) {
  return ChoiceRoot(argument, choices, N);
}

}  // namespace ControllerSettings
