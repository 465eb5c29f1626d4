/*
 * Turns controller and storage system identifiers into code names and firmware families, and raw
 * library fields into text. The name tables are filled from the compiled vendor rows on first use
 * and then kept, so lookups go through the functions that build them. A key without a row gives an
 * empty string, except that a controller gets the generic name while the generic-controller switch
 * is on.
 */
#include "discovery/CodeNames.h"

#include <cstdio>
#include <cstring>

#include "discovery/CapabilityMask.h"
#include "tables/VendorTables.h"

namespace Discovery {

namespace {

constexpr char kGenericName[] = "ATTR_VALUE_CONTROLLER_NAME_GENERIC";
constexpr char kUnknownFamily[] = "ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_UNKNOWN";

CodeNameTable& NameTable() {
  static CodeNameTable table;
  return table;
}

CodeNameTable& FamilyTable() {
  static CodeNameTable table;
  return table;
}

void BuildControllerTables() {
  CodeNameTable& names = NameTable();
  // A filled name table stands for both tables, so the two must be filled in the same pass.
  if (!names.IsEmpty()) {
    return;
  }
  CodeNameTable& families = FamilyTable();
  families.Clear();
  for (const VendorTables::ControllerModelRow& row : VendorTables::kControllerModelRows) {
    names.Insert(CodeNameTable::value_type(row.key, row.codeName));
    // Where rows share a code name, the family of the last one stays.
    families[row.codeName] = row.firmwareFamily;
  }
  families[kGenericName] = kUnknownFamily;
}

}  // namespace

Common::string ControllerNameFromSubsystemId(const Common::string& key) {
  BuildControllerTables();
  const CodeNameTable& names = NameTable();
  CodeNameTable::const_iterator found = names.Find(key);
  if (found != names.End()) {
    return found->second;
  }
  // The switch is asked at each miss and its answer is not stored, so turning it takes effect at
  // the next lookup.
  return IsGenericControllerCapabilityEnabled() ? Common::string(kGenericName) : Common::string();
}

// Leaves the generic switch out, so FollowsGenericSwitch can tell whether a name depends on it.
bool ControllerTableNames(const Common::string& key) {
  BuildControllerTables();
  return NameTable().Find(key) != NameTable().End();
}

Common::string FirmwareFamilyFromControllerName(const Common::string& name) {
  // Called only to get the tables built; the name it returns is dropped.
  ControllerNameFromSubsystemId(Common::string());
  const CodeNameTable& families = FamilyTable();
  CodeNameTable::const_iterator found = families.Find(name);
  return found != families.End() ? found->second : Common::string();
}

const CodeNameTable& ControllerNameTable() {
  BuildControllerTables();
  return NameTable();
}

const CodeNameTable& StorageSystemNameTable() {
  static CodeNameTable table;
  if (table.IsEmpty()) {
    for (const VendorTables::StorageSystemModelRow& row : VendorTables::kStorageSystemModelRows) {
      table.Insert(CodeNameTable::value_type(row.productId, row.codeName));
    }
  }
  return table;
}

Common::string StorageSystemNameFromProductId(const Common::string& productId) {
  const CodeNameTable& table = StorageSystemNameTable();
  CodeNameTable::const_iterator found = table.Find(productId);
  return found != table.End() ? found->second : Common::string();
}

Common::string FixedFieldText(const void* field, size_t size) {
  if (field == nullptr || size == 0) {
    return Common::string();
  }
  const char* text = static_cast<const char*>(field);
  // The search stops at size, so the field needs no terminator: "AB", nul, "X" gives "AB", while
  // four bytes "ABCD" give all four.
  const void* nul = std::memchr(text, 0, size);
  const size_t length = nul != nullptr ? size_t(static_cast<const char*>(nul) - text) : size;
  return Common::string(text, length);
}

Common::string HandleText(SELK_HANDLE handle) {
  // Keeps the low 32 bits: a 64-bit handle of 0x100000005 gives "5".
  return DecimalText(uint32_t(reinterpret_cast<uintptr_t>(handle)));
}

Common::string DecimalText(uint32_t value) {
  char buffer[20];
  std::snprintf(buffer, sizeof buffer, "%u", value);
  return Common::string(buffer);
}

Common::string HexText(const uint8_t* bytes, size_t count) {
  static const char kDigits[] = "0123456789ABCDEF";
  Common::string text;
  for (size_t i = 0; i < count; ++i) {
    // High half first, so 0x3F gives "3F"; the pair has no terminator, hence the explicit length.
    const char pair[2] = {kDigits[bytes[i] >> 4], kDigits[bytes[i] & 0x0F]};
    text.Append(Common::string(pair, 2));
  }
  return text;
}

bool IsSlotSuffixSubsystemId(uint32_t subsystemId) {
  return subsystemId == VendorTables::kSlotSuffixSubsystemId;
}

}  // namespace Discovery
