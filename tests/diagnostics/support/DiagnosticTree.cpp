/*
 * Flattens trees of diagnostic nodes into strings, pairs and vectors that tests can compare, and
 * implements a controller that replies from memory. A node holds its child nodes as attributes and
 * its own named entries in a map, and the small readers look at one or the other. The member
 * searches build on those readers and walk the tree recursively. InitialiseDictionary prepares the
 * global state that dumps rely on.
 */
#include "tests/diagnostics/support/DiagnosticTree.h"

#include <cstdio>
#include <string>

#include "diagnostics/StructureDictionary.h"
#include "diagnostics/TypeProxy.h"

namespace DiagnosticTest {

void InitialiseDictionary() {
  static bool done = false;
  if (done) return;
  done = true;
  // A dictionary that already holds structures is left as it is. The proxies need no such check,
  // because registering a name again changes nothing.
  if (StructureDictionary::Global().StructureCount() == 0) InitializeStructureDictionary(false);
  RegisterTypeProxies();
}

NodePtr StructureNode(const char* structure) {
  Core::AttributeMap map;
  map.Insert(Core::Attribute("ATTR_NAME_NAME", Core::AttributeValue(structure)));
  return NodePtr(new Core::AttributeComposite("ATTR_NAME_STRUCTURE", Core::AttributeValue(map)));
}

std::vector<NodePtr> Children(const NodePtr& node) {
  std::vector<NodePtr> children;
  for (auto it = node->AttributesBegin(); it != node->AttributesEnd(); ++it) children.push_back(*it);
  return children;
}

std::string Kind(const NodePtr& node) { return std::string(node->first.CStr(), node->first.Length()); }

std::string Attr(const NodePtr& node, const char* key) {
  // The local map must live as long as the iterator into it is used.
  const Core::AttributeMap map = node->second.AsMap();
  Core::AttributeMap::const_iterator found = map.Find(key);
  // A missing entry and an empty text give the same result; Has tells them apart.
  if (found == map.End()) return std::string();
  const Common::string text = found->second.ToString();
  return std::string(text.CStr(), text.Length());
}

bool Has(const NodePtr& node, const char* key) {
  const Core::AttributeMap map = node->second.AsMap();
  return map.Find(key) != map.End();
}

std::vector<std::string> Keys(const NodePtr& node) {
  std::vector<std::string> keys;
  const Core::AttributeMap map = node->second.AsMap();
  for (auto it = map.Begin(); it != map.End(); ++it) keys.emplace_back(it->first.CStr());
  return keys;
}

std::vector<std::pair<std::string, std::string>> SubMap(const NodePtr& node, const char* key) {
  std::vector<std::pair<std::string, std::string>> entries;
  const Core::AttributeMap map = node->second.AsMap();
  Core::AttributeMap::const_iterator found = map.Find(key);
  if (found == map.End()) return entries;
  const Core::AttributeMap inner = found->second.AsMap();
  for (auto it = inner.Begin(); it != inner.End(); ++it) {
    // Goes through C strings, so a text with a zero byte ends there, whereas Attr keeps the full
    // length.
    entries.emplace_back(it->first.CStr(), it->second.ToString().CStr());
  }
  return entries;
}

std::vector<std::string> ChildNames(const NodePtr& node) {
  std::vector<std::string> names;
  for (const NodePtr& child : Children(node)) names.push_back(Attr(child, "ATTR_NAME_NAME"));
  return names;
}

NodePtr DiagnosticRoot(const Core::OperationReturn& result) {
  if (!result.HasAttribute("ATTR_NAME_DIAGNOSTIC_DATA")) return NodePtr();
  const Core::AttributeValue value = result.GetValue("ATTR_NAME_DIAGNOSTIC_DATA");
  const NodePtr* node = Common::AnyCast<NodePtr>(value.Box());
  // A value of another type makes the cast return null, and the caller gets the same empty node as
  // for a result without data.
  return node == nullptr ? NodePtr() : *node;
}

}  // namespace DiagnosticTest

#include <algorithm>
#include <cstring>

#include "common/Any.h"

namespace DiagnosticTest {

bool ReplyController::Send(BmicRequest& request) {
  // The copy is taken before the failure status is written, so it shows what the caller sent.
  requests.push_back(request);
  if (failing) {
    request.commandStatus = 1;
    request.scsiStatus = 2;
    return false;
  }
  if (request.data != nullptr && request.length > 0) {
    // Clearing first supplies the padding: a 4-byte reply to a 16-byte request leaves 12 zeros,
    // and a 20-byte reply is cut to 16. On success the status fields keep the values the caller
    // gave them.
    std::memset(request.data, 0, request.length);
    std::memcpy(request.data, reply.data(), std::min<size_t>(reply.size(), request.length));
  }
  return true;
}

namespace {

void CollectMembers(const NodePtr& node, const char* name, std::vector<std::string>& out) {
  for (const NodePtr& child : Children(node)) {
    if (Kind(child) == "ATTR_NAME_MEMBER" && Attr(child, "ATTR_NAME_NAME") == name) {
      out.push_back(TrimmedRight(Attr(child, "ATTR_NAME_VALUE")));
    }
    // Descends into every child, members included, after testing the child itself, so an outer
    // match comes before those nested in it. The starting node is not tested.
    CollectMembers(child, name, out);
  }
}

}  // namespace

std::vector<std::string> MemberValues(const NodePtr& node, const char* name) {
  std::vector<std::string> values;
  // An empty node is accepted here and gives no values, which lets the result of a failed
  // Structure lookup be passed straight in.
  if (node.Get() != nullptr) CollectMembers(node, name, values);
  return values;
}

std::string MemberValue(const NodePtr& node, const char* name) {
  const std::vector<std::string> values = MemberValues(node, name);
  return values.empty() ? std::string() : values.front();
}

// Looks at direct children only, unlike the member searches, so a nested structure has to be
// reached one level at a time.
NodePtr Structure(const NodePtr& root, const char* name) {
  for (const NodePtr& child : Children(root))
    if (Kind(child) == "ATTR_NAME_STRUCTURE" && Attr(child, "ATTR_NAME_NAME") == name) return child;
  return NodePtr();
}

// Two digits are a minimum: "256" gives "0x100". The buffer has room for five hex digits, and text
// that does not start with a number makes stoul throw.
std::string ByteHex(const std::string& decimal) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", unsigned(std::stoul(decimal)));
  return text;
}

std::string TrimmedRight(std::string text) {
  // The explicit length 2 keeps the zero byte in the set, which a plain literal would lose. For
  // text made only of blanks and zeros the search returns npos, and npos + 1 wraps to 0, so
  // everything is erased.
  text.erase(text.find_last_not_of(std::string(" \0", 2)) + 1);
  return text;
}

std::pair<std::string, std::string> Meta(const NodePtr& node) {
  const Core::AttributeMap map = node->second.AsMap();
  Core::AttributeMap::const_iterator found = map.Find("ATTR_NAME_META_VALUE");
  if (found == map.End()) return {};
  const Core::Attribute* pair = Common::AnyCast<Core::Attribute>(found->second.Box());
  // The question marks separate an entry of an unexpected type from an absent one, which gives two
  // empty strings.
  if (pair == nullptr) return {"?", "?"};
  const Common::string text = pair->second.ToString();
  return {pair->first.CStr(), std::string(text.CStr(), text.Length())};
}

std::vector<std::string> Positions(const NodePtr& node) {
  std::vector<std::string> positions;
  for (const NodePtr& child : Children(node)) {
    // Value "3" with meta text "Ready" and status "OK" gives "3:Ready:OK". Without a meta value
    // the colon stays, as in "3:".
    std::string text = Attr(child, "ATTR_NAME_VALUE") + ":" + Meta(child).second;
    if (Has(child, "ATTR_NAME_STATUS")) text += ":" + Attr(child, "ATTR_NAME_STATUS");
    positions.push_back(text);
  }
  return positions;
}

}  // namespace DiagnosticTest
