#pragma once
// Script replies evaluated in node, with a shim of the browser's classes.

#include <string>

#include "tests/support/TempDir.h"

namespace WebTest {

// Device, Operation, Capability and CapClass as the interface's scripts use
// them, recording what the reply sets: a device {attrs, ops, children}, an
// operation {name, cap}, a capability {attrs, meta, children, isClass}.
extern const char kDeviceShim[];

// Runs node over the reply after the prelude; answers what the epilogue
// prints, or "node failed (...)" and the output. The reply's bytes are
// decoded as a browser decodes the charset of that label (TextDecoder).
std::string EvaluateInNode(const ZavoTest::TempDir& dir, const std::string& prelude, const std::string& reply,
                           const std::string& epilogue, const std::string& charset = "utf-8");

// The result attributes of an "action.js" answer as node sees them, as JSON
// text (or node's failure).
std::string OperationResultOf(const ZavoTest::TempDir& dir, const std::string& answer);

}  // namespace WebTest
