#pragma once

// Whether the arguments given to an operation are ones its capability tree
// takes as given. The given choices steer the walk (the classes below an
// instance apply only when that instance is chosen); a class whose argument
// is not given is walked through every one of its instances, so that an
// argument is refused only when no class it could belong to takes it.
//
// A name that a reached class describes is taken
// - with the kinds its action names: SET for an absolute class or one that
//   only steers (no action), ADD and REMOVE for a relative class, any for a
//   class of both; a class without an action counts as absolute;
// - with as many values as its classes take: any number for a class of a
//   multiple cardinality, a relative action or both, else one per class,
//   classes side by side or below the choices given adding up (of the
//   instances of a choice not given, only one applies);
// - when lists bind, with values that its closed lists offer, whatever the
//   kind they come with; a name of an open class takes any text.
// A name no reached class describes is taken only when it is one of the
// operation's own (DeviceOperation::OwnArgument): with SET, one value, that
// its check accepts; any other is refused, so an operation never reads a
// name that its offer for this device and these choices does not describe.
// An own name the tree also describes is held to both. So an entry an
// operation reads by name (DeviceOperation::GetArgument) is the one checked
// value of that name.

#include <span>

#include "common/SharedPtr.h"
#include "common/String.h"
#include "core/DeviceOperation.h"

namespace Core {

class Capability;

// The failure reasons of a refusal other than an unoffered value.
inline constexpr char kReasonArgumentKindNotTaken[] =
    "ATTR_VALUE_OPERATION_FAILURE_REASON_ARGUMENT_KIND_NOT_TAKEN";
inline constexpr char kReasonArgumentGivenTwice[] =
    "ATTR_VALUE_OPERATION_FAILURE_REASON_ARGUMENT_GIVEN_TWICE";
inline constexpr char kReasonArgumentNotOffered[] =
    "ATTR_VALUE_OPERATION_FAILURE_REASON_ARGUMENT_NOT_OFFERED";

// The first argument not taken as given, in the order the tree describes
// the names (then the order given, for names it does not describe), and
// why: one of the reasons above, or empty for a value that none of the
// closed lists reached under its name offers (checked only when
// `listsBind`) or that its own check refuses. An empty name when every
// argument is taken.
struct ArgumentRefusal {
  Common::string name;
  Common::string reason;
};
ArgumentRefusal RefusedArgument(const Common::shared_ptr<Capability>& root,
                                DeviceOperation::ArgumentList::iterator begin,
                                DeviceOperation::ArgumentList::iterator end, bool listsBind,
                                std::span<const DeviceOperation::OwnArgument> own);

}  // namespace Core
