#pragma once

// Reading diagnostic data trees in tests: a node's children, the texts of its
// attribute map, and the start-up that dumps need (dictionary and proxies).

#include <string>
#include <vector>

#include "common/SharedPtr.h"
#include "core/AttributeComposite.h"
#include "core/AttributeValue.h"
#include "core/OperationReturn.h"

namespace DiagnosticTest {

typedef Common::shared_ptr<Core::AttributeComposite> NodePtr;

// Fills the structure dictionary and registers the type proxies, once.
void InitialiseDictionary();

// A new "ATTR_NAME_STRUCTURE" node named after the structure.
NodePtr StructureNode(const char* structure);

std::vector<NodePtr> Children(const NodePtr& node);
std::string Kind(const NodePtr& node);
// The text of the map entry; "" when it is missing.
std::string Attr(const NodePtr& node, const char* key);
bool Has(const NodePtr& node, const char* key);
// The map's keys in its order.
std::vector<std::string> Keys(const NodePtr& node);
// The map held under the key, as (key, text) pairs in order.
std::vector<std::pair<std::string, std::string>> SubMap(const NodePtr& node, const char* key);
// "ATTR_NAME_NAME" of each child, in order.
std::vector<std::string> ChildNames(const NodePtr& node);

// The root node a result holds under "ATTR_NAME_DIAGNOSTIC_DATA"; empty when
// it holds none.
NodePtr DiagnosticRoot(const Core::OperationReturn& result);

}  // namespace DiagnosticTest
