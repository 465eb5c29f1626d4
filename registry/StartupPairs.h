#pragma once

// The start-up enable list (group A: discovery, association, information
// and presentation reads, start-up settings). The operations of each device
// type are listed in the order its class list must hold them, because the
// device model runs a class's discover and read operations in list order.

#include <cstddef>

struct StartupPair {
  const char* deviceType;     // "ATTR_VALUE_TYPE_..."
  const char* operationName;  // "OPERATION_..."
};

extern const StartupPair kStartupPairs[];
extern const std::size_t kStartupPairCount;

// Enables every pair of the list in order through EnableOperation; pairs
// that are not catalogued (their subsystem not registered yet) are skipped.
// Once per process: later calls do nothing, so register every subsystem's
// operations before the first call. Not locked (start-up).
void EnableStartupOperationPairs();
