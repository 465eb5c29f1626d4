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
