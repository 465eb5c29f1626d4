#pragma once

// Readers of the operation catalogue and the registration and enabling lists
// for the registry tests.

#include <string>
#include <vector>

#include "registry/CatalogueRows.h"

namespace RegistryTest {

struct Pair {
  std::string type;
  std::string operation;
  bool operator==(const Pair& other) const { return type == other.type && operation == other.operation; }
  bool operator<(const Pair& other) const {
    return type != other.type ? type < other.type : operation < other.operation;
  }
};

std::vector<Pair> PairsOf(const CatalogueRow* rows, std::size_t count);
std::vector<Pair> PairsOf(const EnablePair* pairs, std::size_t count);
// The pairs of a device type, in list order.
std::vector<std::string> OperationsOf(const std::vector<Pair>& pairs, const std::string& type);

// The names in the class list registered for the type (empty when none).
std::vector<std::string> ClassListNames(const std::string& type);

// What a start without read-only and without offline mode enables for the
// type, in order, as far as it is catalogued: reads and discovery, writes,
// diagnostics.
std::vector<std::string> ExpectedStartupList(const std::string& type);
// The offline pairs of the type that are catalogued, in order.
std::vector<std::string> ExpectedOfflineList(const std::string& type);

// Every device type in the device class table.
std::vector<std::string> RegisteredTypes();

}  // namespace RegistryTest
