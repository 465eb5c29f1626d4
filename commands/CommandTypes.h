#pragma once

// The controller command layer as its users include it: the command bases,
// the controller command templates with their traits, the cache commands and
// the outcome report.

#include "commands/BmicCommand.h"
#include "commands/CacheCommands.h"
#include "commands/CommandReport.h"
#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
