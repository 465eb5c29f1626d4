#pragma once
// The inputs a write may go ahead with, as a form filled in whole sends
// them: read from the operation's description for a device (its argument
// classes, their choices and the classes each choice opens) and its
// defaults (SetDefaultArguments: a changing form starts from the device's
// current values).

#include <string>
#include <vector>

#include "common/SharedPtr.h"
#include "core/Device.h"
#include "core/DeviceOperation.h"

namespace WebTest {

// The items ("&NAME=value=KIND" each, values form-encoded) of each input:
// as a form shows it at first, and with each value a list it fills offers
// in place of the one shown (the first and the last standing for a long
// list), and for a list of several values as few as it takes, and all it
// offers. Each input once. Under the engine lock; the operation's arguments
// are left cleared.
std::vector<std::string> WholeInputs(Core::DeviceOperation& operation, const Common::shared_ptr<Core::Device>& device);

}  // namespace WebTest
