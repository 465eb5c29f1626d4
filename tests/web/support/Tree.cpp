/*
 * Turns the device tree of a reply into JSON and answers questions about it. Node evaluates the
 * reply with the device shim and prints d1, which is parsed here either whole or cut down to one
 * device. The searches then walk that JSON recursively, each device before its children, and rely
 * on every device having "attrs" and "children", since at() throws when a key is missing.
 */
#include "tests/web/support/Tree.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/web/support/Node.h"

using nlohmann::json;

namespace WebTest {

namespace {

void Collect(const json& device, const std::string& type, std::vector<json>& found) {
  if (TypeOf(device) == type) found.push_back(device);
  for (const json& child : device.at("children")) Collect(child, type, found);
}

void IndexParents(const json& device, const std::string& parent, std::map<std::string, std::string>& out) {
  const std::string id = IdOf(device);
  // With an id that occurs twice the later device's parent wins, and devices without an id share
  // the entry "".
  out[id] = parent;
  for (const json& child : device.at("children")) IndexParents(child, id, out);
}

// The result points into the tree passed in, so it holds only while that tree lives unchanged; a
// temporary tree would leave it dangling.
const json* FindIf(const json& device, const std::function<bool(const json&)>& wanted) {
  if (wanted(device)) return &device;
  for (const json& child : device.at("children"))
    if (const json* found = FindIf(child, wanted)) return found;
  return nullptr;
}

}  // namespace

json EmptyDevice() {
  return json{{"attrs", json::object()}, {"ops", json::array()}, {"children", json::array()}};
}

json TreeOf(const ZavoTest::TempDir& dir, const std::string& answer) {
  const std::string out = EvaluateInNode(dir, kDeviceShim, answer, "console.log(JSON.stringify(d1));");
  // Parsed over a pointer range, an instantiation of the parser that only
  // this (optimised) file makes: a test's own unoptimised copy of the
  // string overload would otherwise be the one linked, and a whole tree
  // parsed unoptimised under the sanitizers took most of a test's time.
  json tree = json::parse(out.data(), out.data() + out.size(), nullptr, false);
  // The parser is told not to throw: bad text gives a discarded value, which is no object, and so
  // ends in the failure below along with node's output.
  if (tree.is_object() && tree.contains("attrs") && tree.contains("children")) return tree;
  ADD_FAILURE() << "no device tree: " << out;
  return EmptyDevice();
}

json DeviceOf(const ZavoTest::TempDir& dir, const std::string& answer, const std::string& id) {
  // Found as FindById finds it: the first in the tree's order, each device
  // before its children. Printed as [device] ([null] when none), anything
  // else when d1 is no tree.
  const std::string out = EvaluateInNode(
      dir, kDeviceShim, answer,
      "function find(d, id) {\n"
      "  if (d.attrs && d.attrs.ATTR_NAME_UNIQUE_ID === id) return d;\n"
      "  for (const c of d.children) { const f = find(c, id); if (f) return f; }\n"
      "  return null;\n"
      "}\n"
      "const tree = typeof d1 === 'object' && d1 !== null && d1.attrs && Array.isArray(d1.children);\n"
      "console.log(tree ? JSON.stringify([find(d1, " + json(id).dump() + ")]) : 'no tree');");
  json found = json::parse(out.data(), out.data() + out.size(), nullptr, false);
  // A device that is not found still arrives as an array of one, [null], and passes this check;
  // "no tree" or node's failure text does not parse and is reported.
  if (!found.is_array() || found.size() != 1) {
    ADD_FAILURE() << "no device tree: " << out;
    return EmptyDevice();
  }
  if (found[0].is_null()) return EmptyDevice();
  return found[0];
}

std::string TypeOf(const json& device) { return device.at("attrs").value("ATTR_NAME_TYPE", ""); }

std::string IdOf(const json& device) { return device.at("attrs").value("ATTR_NAME_UNIQUE_ID", ""); }

// An empty id matches the first device that has none.
const json* FindById(const json& tree, const std::string& id) {
  return FindIf(tree, [&](const json& device) { return IdOf(device) == id; });
}

std::vector<json> DevicesOf(const json& tree, const std::string& type) {
  std::vector<json> found;
  Collect(tree, type, found);
  return found;
}

const json* FindByLabel(const json& tree, const std::string& type, const std::string& label) {
  return FindIf(tree, [&](const json& device) {
    const json& attrs = device.at("attrs");
    // The array letter is compared only when arrays are asked for; other types match by their row
    // text alone.
    return TypeOf(device) == type &&
           (attrs.value("GUI_NAME_LABEL", "") == label ||
            (type == "ATTR_VALUE_TYPE_ARRAY" && attrs.value("ATTR_NAME_ARRAY_LABEL", "") == label));
  });
}

std::map<std::string, std::string> ParentIds(const json& tree) {
  std::map<std::string, std::string> parents;
  IndexParents(tree, "", parents);
  return parents;
}

// An array "A" holding drives whose ids end in ":0" and ":1" and logical drive "1" gives
// "A:0,1:1". An array with no drives listed keeps its colons, as in "A::".
std::vector<std::string> ArraysOf(const json& controller) {
  std::vector<std::string> arrays;
  for (const json& array : controller.at("children")) {
    if (TypeOf(array) != "ATTR_VALUE_TYPE_ARRAY") continue;
    std::string drives, logical;
    for (const json& child : array.at("children")) {
      const std::string type = TypeOf(child);
      if (type == "ATTR_VALUE_TYPE_PHYSICAL_DRIVE") {
        const std::string id = IdOf(child);
        // Keeps what follows the last ':' of the id. Without a colon rfind gives npos, and npos +
        // 1 wraps to 0, so the whole id is kept.
        drives += (drives.empty() ? "" : ",") + id.substr(id.rfind(':') + 1);
      }
      if (type == "ATTR_VALUE_TYPE_LOGICAL_DRIVE")
        logical += (logical.empty() ? "" : ",") + child.at("attrs").value("ATTR_NAME_DRIVE_NUMBER", "?");
    }
    arrays.push_back(array.at("attrs").value("ATTR_NAME_ARRAY_LABEL", "?") + ":" + drives + ":" + logical);
  }
  return arrays;
}

}  // namespace WebTest
