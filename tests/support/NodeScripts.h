#pragma once
// Node scripts of the tests (script replies read as a browser reads them),
// run by one node process that a test process starts at its first script
// and that ends with it: starting node for every script cost more than most
// tests that read replies spent on anything else.

#include <string>
#include <vector>

namespace ZavoTest {

// What a script wrote, its standard output and error in the order written,
// and how it ended: status 0 once it ran to its end, otherwise not 0 with
// the error (or node's own failure) at the end of the output.
struct NodeRun {
  int status = 0;
  std::string output;
};

// Runs the script file as `node SCRIPT ARGUMENTS...` runs it, in a global
// scope of its own: what one script declares no other sees. It has node's
// `require`, `Buffer`, text codecs and URL classes, and `process` with argv
// [node, SCRIPT, ARGUMENTS...], whose stdout and stderr, like `console`,
// write into the output, and whose exit ends the script. A script whose
// last statement is a promise (a dynamic import's `then`) has run once the
// promise settles; the modules it imports are loaded once per test process.
// One script runs at a time, whichever thread asks.
NodeRun RunNodeScript(const std::string& script, const std::vector<std::string>& arguments);

}  // namespace ZavoTest
