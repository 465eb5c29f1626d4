#pragma once

#include <cstdint>

#include "common/String.h"

namespace Core {

// Start-up of the device framework, once, before any request: stores the two
// diagnostic switches (both off until then) and registers the tree-delta event
// source under "EVENT_SOURCE_CAIRNMOD_TREE_DELTA".
void InitializeFramework(const bool& treeDump, const bool& operationTiming);

// Write the XML dump of the whole tree after every re-enumeration.
bool IsTreeDumpEnabled();
// Record "ATTR_NAME_PERFORM_TIME" in results and trace every result.
bool IsOperationTimingEnabled();

// Where the tree dump goes: by default the executable's path followed by
// ".xml". An empty path restores the default.
void SetTreeDumpPath(const Common::string& path);
Common::string GetTreeDumpPath();

// The framework version, published by the root as "6.2.25.0".
uint8_t CairnModVersionMajor();
uint8_t CairnModVersionMinor();
uint8_t CairnModVersionBuild();
uint8_t CairnModVersionRevision();

// Seconds as "%f" (at most 63 characters).
Common::string FormatSeconds(float seconds);

}  // namespace Core
