#pragma once

// Whether the arguments given to an operation are ones its capability tree
// takes as given. The classes below an instance apply only where that
// instance stands, by one rule:
// - a class given stands at the instances given (whatever their kind);
// - a choice not given (a class with an action, which the operation reads)
//   stands where the operation then leaves it: at its instances marked
//   current, or where none is, at those marked default, and only where
//   neither is marked at any one of its instances; but an absolute list not
//   given to an operation that reads it empty then (its perform replaces
//   the whole list by the values given: DeviceOperation::ListLeftOut)
//   stands at none;
// - a group not given (a class whose action is none: it only gathers the
//   names below it for a form, such as the drives of each interface, and
//   the operation never reads it) stands at any one of its instances.
// Standing at any one instance, a name is taken under whichever instance
// offers it, so that it is refused only when no instance could hold it.
// So a name offered only below another choice than the one the request
// gives, or than the current (else default) one when it gives none, is
// refused as not offered, and an operation reads each name below a choice
// under the choice that stands.
//
// A name that a reached class describes is taken
// - with the kinds its action names: SET for an absolute class or one that
//   only steers (no action), ADD and REMOVE for a relative class, any for a
//   class of both; a class without an action counts as absolute;
// - with as many values as its classes take: any number for a class of a
//   multiple cardinality, a relative action or both, else one per class,
//   classes side by side or below the instances that stand adding up (of
//   the instances of a choice none of whose instances is marked, only one
//   applies);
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
#include <vector>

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
// `listsBind`; `unoffered`, with the first such value given) or that its
// own check refuses. An empty name when every argument is taken.
struct ArgumentRefusal {
  Common::string name;
  Common::string reason;
  bool unoffered = false;
  Common::string value;
};
ArgumentRefusal RefusedArgument(const Common::shared_ptr<Capability>& root,
                                DeviceOperation::ArgumentList::iterator begin,
                                DeviceOperation::ArgumentList::iterator end, bool listsBind,
                                std::span<const DeviceOperation::OwnArgument> own,
                                DeviceOperation::ListLeftOut leftOut = DeviceOperation::ListLeftOut::kStands);

// A list choice is a class of a multiple cardinality that the operation
// reads (its action absolute, relative or both). A request leaves it out by
// naming none of its values, and empties it by naming it with the one
// entry of the empty list: the kind CLEAR and the empty value (spelt
// "NAME==GUI_VALUE_OP_TYPE_CLEAR" in a request). Beside any other entry of
// its name that entry says two things: RefusedArgument refuses it as given
// twice. Alone it is taken by every list, whatever kinds the list takes
// otherwise, and nothing below the list's instances stands then.
bool IsEmptyListEntry(const DeviceOperation::Argument& argument);

// What a request's list choices stand at, by the rule above: a list left
// out stands where it is. For an absolute list that is its members, the
// instances marked current (none marked: the list is empty, and a write
// that cannot stand on an empty list refuses it as it refuses an empty
// choice), unless the operation reads it empty when left out (`leftOut`:
// then it gets no entry, as one emptied); a relative list (or one of both kinds) left out changes by
// nothing given. A list emptied by its one entry of the empty list loses
// that entry, and a relative list (or one of both kinds) gets a REMOVE of
// each member. Only the lists the walk reaches through the instances that
// stand count, by the one rule above that RefusedArgument's walk reads (so
// of a list left out without members, its instances marked default, else
// any one); an empty-list entry of a name no reached list has is left for
// RefusedArgument to refuse.
struct StandingLists {
  // Entries to add, each once, in the order the tree describes them.
  std::vector<DeviceOperation::Argument> added;
  // The names whose empty-list entry goes.
  std::vector<Common::string> emptied;
};
StandingLists ListsAsTheyStand(const Common::shared_ptr<Capability>& root,
                               DeviceOperation::ArgumentList::iterator begin,
                               DeviceOperation::ArgumentList::iterator end,
                               DeviceOperation::ListLeftOut leftOut = DeviceOperation::ListLeftOut::kStands);

// The operation's entries with its lists as they stand on a device, by its
// offer there (its capability tree for the device) and how it reads a list
// left out (DeviceOperation::ListsLeftOut): the entries above added, each empty-list entry of an emptied list gone, the others kept in
// their order. Called once, where a request's entries become the
// operation's, after RefusedArgument took them as given and before anything
// else reads them (DeviceOperation::TakesArgumentsAsTheyStand). Nothing
// without an offer.
void StandListsLeftOut(DeviceOperation& operation, const Common::shared_ptr<Capability>& offer);

}  // namespace Core
