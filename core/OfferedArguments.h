#pragma once

// Whether the values given to an operation are ones its capability tree
// offers. A class whose instance range is closed is a list: a value given
// for it must be one of its instances. The given choices steer the walk (the
// classes below an instance apply only when that instance is chosen); a class
// whose argument is not given is walked through every one of its instances,
// so that a value is refused only when no list it could belong to holds it.
// Open classes, and arguments the tree does not describe, are the
// operation's own to check.

#include "common/SharedPtr.h"
#include "common/String.h"
#include "core/DeviceOperation.h"

namespace Core {

class Capability;

// The name of the first argument, in the order the tree describes them,
// given a value (SET, ADD or REMOVE) that none of the closed lists reached
// under its name offers; "" when there is none.
Common::string UnofferedArgument(const Common::shared_ptr<Capability>& root,
                                 DeviceOperation::ArgumentList::iterator begin,
                                 DeviceOperation::ArgumentList::iterator end);

}  // namespace Core
