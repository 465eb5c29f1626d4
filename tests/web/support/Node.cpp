/*
 * Runs a script reply in node and returns what it prints, so that tests see the objects a reply
 * builds and not only its text. Prelude, reply and a small driver script go into files in the
 * caller's temporary folder; the driver evaluates the first two in that order and then runs the
 * epilogue, which prints the result. The file names are fixed, so each call overwrites those of
 * the call before in the same folder.
 */
#include "tests/web/support/Node.h"

#include <fstream>

#include "tests/support/NodeScripts.h"

namespace WebTest {

// A throw in here ends node with a non-zero status, which turns a malformed reply into "node
// failed". AO copies the operation's fields when it is called, so a name or cap set afterwards is
// not recorded.
const char kDeviceShim[] = R"(
function Device() { this.attrs = {}; this.ops = []; this.children = []; }
Device.prototype.SAS = function() {
  if (arguments.length % 2 != 0) throw new Error('odd SAS');
  for (var i = 0; i < arguments.length; i += 2) this.attrs[arguments[i]] = arguments[i + 1];
};
Device.prototype.AC = function(child) {
  if (!(child instanceof Device)) throw new Error('AC of a non-device');
  this.children.push(child);
};
Device.prototype.AO = function(o) {
  this.ops.push({name: o.attrs.GUI_NAME, cap: o.cap, plan: o.attrs.GUI_NAME_HAS_PLAN || ''});
};
function Operation() { this.attrs = {}; this.cap = null; }
Operation.prototype.SA = function(n, v) { this.attrs[n] = v; };
Operation.prototype.SC = function(c) { this.cap = c; };
function Capability() { this.attrs = {}; this.meta = {}; this.children = []; this.isClass = false; }
Capability.prototype.SA = function(n, v) { this.attrs[n] = v; };
Capability.prototype.SMA = function(n, v) { this.meta[n] = v; };
Capability.prototype.SAS = Device.prototype.SAS;
Capability.prototype.AC = function(c) { this.children.push(c); };
function CapClass(action, name, cardinality, type) {
  Capability.call(this);
  this.isClass = true;
  this.meta = {ATTR_NAME_ACTION: action, ATTR_NAME_ATTRIBUTE_NAME: name, ATTR_NAME_CARDINALITY: cardinality,
               ATTR_NAME_INSTANCE_TYPE: type};
}
CapClass.prototype = Object.create(Capability.prototype);
)";

std::string EvaluateInNode(const ZavoTest::TempDir& dir, const std::string& prelude, const std::string& reply,
                           const std::string& epilogue, const std::string& charset) {
  // Prelude and reply run as global code, as script elements of a page do.
  std::ofstream(dir.Path() + "/reply.js", std::ios::binary) << reply;
  std::ofstream(dir.Path() + "/prelude.js", std::ios::binary) << prelude;
  // The indirect eval, (0, eval), runs in the global scope, so a var of the reply such as d1 is
  // still visible to the epilogue.
  std::ofstream(dir.Path() + "/run.js")
      << "var fs = require('fs');\n"
      << "(0, eval)(fs.readFileSync(process.argv[3], 'utf8'));\n"
      << "(0, eval)(new TextDecoder(process.argv[4]).decode(fs.readFileSync(process.argv[2])));\n"
      << epilogue << "\n";
  const ZavoTest::NodeRun run =
      ZavoTest::RunNodeScript(dir.Path() + "/run.js", {dir.Path() + "/reply.js", dir.Path() + "/prelude.js", charset});
  // The failure text is not valid JSON, so a caller that parses the output notices it.
  return run.status == 0 ? run.output : "node failed (" + std::to_string(run.status) + "): " + run.output;
}

std::string OperationResultOf(const ZavoTest::TempDir& dir, const std::string& answer) {
  return EvaluateInNode(dir, "", answer,
                        "console.log(JSON.stringify(Object.assign({}, d1.opReturnAttributes)));");
}

}  // namespace WebTest
