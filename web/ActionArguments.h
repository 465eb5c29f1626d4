#pragma once
// How the items of an "action.js" request become the arguments of the
// operation it names: read once here, for the handler that runs the
// operation (web/handlers/OpHandler.h) and the session arbitration, which
// asks the operation what it would reach (web/RootWrites.h) before it runs.
// Stateless; called under the engine lock.

#include <string>
#include <string_view>

#include "core/DeviceOperation.h"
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

// Adds every argument among the items (items of a kind, not the action's
// own) to the operation's list in their order, each by its kind's action,
// the volume identifier under the unique id's name as the operations read
// it. False for an item whose kind is no action, with its name in
// `refused`; the list then holds the arguments before it.
bool AddActionArguments(const RequestItems& items, Core::DeviceOperation& operation, std::string& refused);

}  // namespace ZAVOWEBCORE
