#pragma once
// How the items of an "action.js" request become the operation it names
// and its arguments: read once here, by one rule, for the handler that runs
// the operation (web/handlers/OpHandler.h) and for the session arbitration,
// which must know before it runs what it would reach (web/RootWrites.h) and
// whether a blink stops. Stateless; called under the engine lock.

#include <string>
#include <string_view>

#include "common/SharedPtr.h"
#include "core/Device.h"
#include "core/DeviceOperation.h"
#include "core/OperationReturn.h"
#include "web/RequestItems.h"

namespace ZAVOWEBCORE {

// The action of an argument's kind ("GUI_VALUE_OP_TYPE_SET", "_ADD",
// "_REMOVE", "_CLEAR"); false for any other kind, which the request's
// reading refuses before (web/RequestItems.h).
bool ActionOf(std::string_view kind, Core::DeviceOperation::EnAction& action);

// Whether the name is one of the action's own items (the working device and
// the volume seen there, the operation's name, the preview and re-read
// flags) rather than an argument.
bool IsActionItemName(std::string_view name);

// The operation the items name ("GUI_NAME", a plain value) that the device
// offers now; null when they name none or one the device does not offer
// (the handler answers that).
Common::shared_ptr<Core::DeviceOperation> NamedOperation(const Common::shared_ptr<Core::Device>& device,
                                                         const RequestItems& items);

// Reads the arguments among the items (items of a kind, not the action's
// own) into the operation's list in their order, each by its kind's action,
// the volume identifier under the unique id's name as the operations read
// it; then the lists the items leave out stand as they are on the device
// (or are read empty, where the write replaces the whole list by the values
// given: Core::DeviceOperation::ListLeftOut), and a list they empty
// ("NAME==GUI_VALUE_OP_TYPE_CLEAR") is read empty (Core::StandListsLeftOut,
// core/OfferedArguments.h); and checks them as
// the operation's perform on the device does, both by the one offer built
// for the device (Core::DeviceOperation::TakesArgumentsAsTheyStand), which
// the perform that follows reads again. True when the perform takes
// them, the list then holding them (the caller empties it); false with the
// perform's refusal in `refusal` ("ATTR_VALUE_STATUS_ARGUMENT_INVALID", the
// argument's name and, but for a value not offered, why; an item whose
// kind is no action is refused so by its name) and the list emptied. So
// whoever asks before the operation runs reads the arguments it would run
// with, and input it refuses is refused alike, whatever its order.
bool ReadActionArguments(const RequestItems& items, Core::DeviceOperation& operation,
                         const Common::shared_ptr<Core::Device>& device, Core::OperationReturn& refusal);

}  // namespace ZAVOWEBCORE
