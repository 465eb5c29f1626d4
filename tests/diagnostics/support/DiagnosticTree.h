#pragma once

// Reading diagnostic data trees in tests: a node's children, the texts of its
// attribute map, and the start-up that dumps need (dictionary and proxies).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "commands/DeviceInterfaces.h"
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

// The value text of the first member named `name` under the node (depth
// first), without trailing blanks and zero bytes; "" when there is none.
std::string MemberValue(const NodePtr& node, const char* name);
// The child structure node named `name`; empty when there is none.
NodePtr Structure(const NodePtr& root, const char* name);
// The values of every member named `name` under the node, depth first.
std::vector<std::string> MemberValues(const NodePtr& node, const char* name);

// A decimal attribute text as a byte member shows it ("13" -> "0x0D").
std::string ByteHex(const std::string& decimal);
// Without trailing blanks and zero bytes (character members keep both).
std::string TrimmedRight(std::string text);

// The root node a result holds under "ATTR_NAME_DIAGNOSTIC_DATA"; empty when
// it holds none.
NodePtr DiagnosticRoot(const Core::OperationReturn& result);

}  // namespace DiagnosticTest

namespace DiagnosticTest {

// A controller transport that answers every data-in request with a copy of
// its reply (cut or zero-padded to the request's length), or fails each one
// with CHECK CONDITION when failing is set.
class ReplyController : public BMICDevice {
 public:
  explicit ReplyController(std::vector<uint8_t> reply) : reply(std::move(reply)) {}
  uint8_t GetFlag() override { return 0; }
  uint16_t GetMaxLogicalDrives() override { return maxLogical; }
  uint16_t GetMaxPhysicalDrives() override { return maxPhysical; }
  uint32_t GetTransferSize(const uint8_t&) override { return 0; }
  void SetTransferSize(const uint8_t&, const uint32_t&) override {}
  bool Send(BmicRequest& request) override;

  std::vector<uint8_t> reply;
  bool failing = false;
  uint16_t maxLogical = 32;
  uint16_t maxPhysical = 128;
  std::vector<BmicRequest> requests;
};

// The meta value of a node as (meta name, value text); empty when absent.
std::pair<std::string, std::string> Meta(const NodePtr& node);

// The bit-position or index nodes under a node as "value:meta text[:status]".
std::vector<std::string> Positions(const NodePtr& node);

}  // namespace DiagnosticTest
