#pragma once
// The device tree of a "device.js" answer as the page builds it, rebuilt in
// node into JSON, and what tests look for in it. A device is
// {attrs, ops: [{name, cap}], children} (see kDeviceShim).

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace WebTest {

// d1 of the answer (the reply after its session prefix). When node fails or
// prints no device, the test fails with node's output and an empty device
// comes back.
nlohmann::json TreeOf(const ZavoTest::TempDir& dir, const std::string& answer);

// The device of the id in d1 of the answer, as TreeOf's tree holds it,
// picked in node: only it is parsed here, which is what makes a test that
// reads one controller after every step over a large estate cheap. An
// empty device when the tree has none of the id; when node fails or prints
// no tree, the test fails as with TreeOf.
nlohmann::json DeviceOf(const ZavoTest::TempDir& dir, const std::string& answer, const std::string& id);

// A device with no attributes, operations or children.
nlohmann::json EmptyDevice();

// ATTR_NAME_TYPE and ATTR_NAME_UNIQUE_ID ("" when absent).
std::string TypeOf(const nlohmann::json& device);
std::string IdOf(const nlohmann::json& device);

// The device of the id in the tree (pointing into it), or nullptr.
const nlohmann::json* FindById(const nlohmann::json& tree, const std::string& id);
// Copies of the devices of the type, in the order the tree lists them
// (each before its children).
std::vector<nlohmann::json> DevicesOf(const nlohmann::json& tree, const std::string& type);
// The first device of the type whose GUI_NAME_LABEL (the row's text) or,
// for an array, whose letter is the label; nullptr when none.
const nlohmann::json* FindByLabel(const nlohmann::json& tree, const std::string& type,
                                  const std::string& label);
// Each device's parent's id by its id (the top's parent is "").
std::map<std::string, std::string> ParentIds(const nlohmann::json& tree);

// A controller's arrays as "letter:data drives:logical drives", in the order
// the tree lists them (an array being transformed lists the drives it moves
// from too).
std::vector<std::string> ArraysOf(const nlohmann::json& controller);

}  // namespace WebTest
