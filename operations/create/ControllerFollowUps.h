#pragma once

// The controller settings that follow a configuration becoming empty or
// non-empty, re-applied by running the controller's own write operations.

#include "common/SharedPtr.h"
#include "core/Device.h"
#include "core/OperationReturn.h"

// Performs on the controller (a storage system or array controller), in
// order and while every one succeeds, each of these it offers as available:
// the asymmetrical active-active submode (defaults), drive write cache
// disabled, selective storage presentation disabled, controller parameters
// (defaults), advanced controller parameters (defaults); then the spare mode
// (defaults), whose result is not kept. Answers success, or the first failing
// operation's result.
Core::OperationReturn ApplyControllerFollowUps(Common::shared_ptr<Core::Device> controller);

// The plan (core/WritePlan.h) of those follow-ups, recorded in the checking
// phase of the write that will apply them: each setting of the controller
// they change, from what it holds now to what they set (a value given, or
// the operation's default).
void PlanControllerFollowUps(const Common::shared_ptr<Core::Device>& controller);

// The plan of a controlling device (a storage system or array controller)
// left without logical drives: its controllers' cache is no longer
// configured, a storage system shows no access control state, and the
// initiators it lists go.
void PlanControllerEmptied(const Common::shared_ptr<Core::Device>& controlling);
