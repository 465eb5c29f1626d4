/*
 * Turns the enabling lists, the catalogue and the live class lists into plain vectors of names
 * that tests can compare. The expected side picks the pairs of one type and drops those that are
 * not catalogued. The actual side reads the list registered for that type. Both keep order and
 * duplicates, so a comparison also catches a wrong sequence or a repeated entry.
 */
#include "tests/registry/support/Catalogue.h"

#include "core/OperationTables.h"
#include "registry/EnableLists.h"

namespace RegistryTest {

std::vector<Pair> PairsOf(const CatalogueRow* rows, std::size_t count) {
  std::vector<Pair> pairs;
  for (std::size_t i = 0; i < count; ++i) pairs.push_back({rows[i].deviceType, rows[i].operationName});
  return pairs;
}

std::vector<Pair> PairsOf(const EnablePair* pairs, std::size_t count) {
  std::vector<Pair> out;
  for (std::size_t i = 0; i < count; ++i) out.push_back({pairs[i].deviceType, pairs[i].operationName});
  return out;
}

std::vector<std::string> OperationsOf(const std::vector<Pair>& pairs, const std::string& type) {
  std::vector<std::string> operations;
  for (const Pair& pair : pairs) {
    if (pair.type == type) operations.push_back(pair.operation);
  }
  return operations;
}

std::vector<std::string> ClassListNames(const std::string& type) {
  std::vector<std::string> names;
  const Core::OperationList* list = FindDeviceClassOperations(type.c_str());
  // An unregistered type and a registered one with no operations both give an empty vector.
  if (list == nullptr) return names;
  for (auto it = list->Begin(); it != list->End(); ++it) names.push_back((*it)->Name().CStr());
  return names;
}

namespace {

// Appends to what is already there, so successive calls lay several enabling lists end to end.
void AppendCatalogued(std::vector<std::string>& out, const EnablePair* pairs, std::size_t count,
                      const std::string& type) {
  for (const std::string& operation : OperationsOf(PairsOf(pairs, count), type)) {
    if (IsOperationCatalogued(type.c_str(), operation.c_str())) out.push_back(operation);
  }
}

}  // namespace

std::vector<std::string> ExpectedStartupList(const std::string& type) {
  std::vector<std::string> out;
  // The three calls must follow the order in which the start enables its lists, since callers
  // compare the whole sequence.
  AppendCatalogued(out, kStartupReads, kStartupReadsSize, type);
  AppendCatalogued(out, kStartupWrites, kStartupWritesSize, type);
  AppendCatalogued(out, kStartupDiagnostics, kStartupDiagnosticsSize, type);
  return out;
}

std::vector<std::string> ExpectedOfflineList(const std::string& type) {
  std::vector<std::string> out;
  AppendCatalogued(out, kOfflinePairs, kOfflinePairsSize, type);
  return out;
}

std::vector<std::string> RegisteredTypes() {
  std::vector<std::string> types;
  const DeviceClassTable& table = GetDeviceClassTable();
  for (uint32_t i = 0; i < table.count; ++i) types.push_back(table.entries[i].deviceTypeName);
  return types;
}

}  // namespace RegistryTest
