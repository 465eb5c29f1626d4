/*
 * Turns payload bytes into attribute nodes by walking the dictionary's layout of the named
 * structure. The DumpStructure without a length does the work and calls itself for each element of
 * a nested structure, with the payload pointer moved to that element. The overload with a length
 * hands it either the block itself or a zero-padded copy. FindMemberByName picks a finished member
 * node out of the result so that a caller can add to it, and the two status functions map a byte
 * to a key.
 */
#include "diagnostics/StructureDump.h"

#include <cstring>
#include <vector>

#include "core/AttributeValue.h"
#include "diagnostics/HandBuiltNodes.h"
#include "diagnostics/StructureDictionary.h"

namespace {

using Core::AttributeComposite;
using Core::AttributeMap;
using Core::AttributeValue;

bool IsReserved(const Common::string& type) { return type == "RESERVED" || type == "RESERVED []"; }

// The type text without its array mark: "ITEM []" gives "ITEM", and a text without the mark comes
// back unchanged. The cut takes the last three characters, so it relies on the mark standing at
// the end.
Common::string ElementType(const Common::string& type) {
  if (type.Find(" []") == Common::string::npos) return type;
  return type.Substring(0, type.Length() - 3);
}

// Members that hold a secret (the option-ROM password of the controller
// parameters): whatever dumps them shows the mask, never the bytes.
bool IsSecret(const char* structure, const char* member) {
  // Inside a nested structure the first name is that of the element, because DumpStructure passes
  // that name down.
  return std::strcmp(structure, "CONTROLLER_PARAMETERS") == 0 && std::strcmp(member, "sKRILPassword") == 0;
}

}  // namespace

void DumpStructure(const char* name, const unsigned char* payload,
                   Common::shared_ptr<Core::AttributeComposite> parent) {
  // The layout only reads through its buffer; the view takes a writable one.
  StructureLayout layout(name, const_cast<unsigned char*>(payload));
  // The map is edited as a separate object, so the size reaches the node only by the assignment
  // back.
  AttributeMap own = parent->second.AsMap();
  own.Insert(Core::Attribute("ATTR_NAME_SIZE", AttributeValue(uint64_t(layout.Size()))));
  parent->second = own;

  Common::list<const char*> members = layout.MemberNames();
  for (auto it = members.Begin(); it != members.End(); ++it) {
    const char* member = *it;
    Common::string type;
    uint64_t size = 0;
    uint64_t offset = 0;
    bool isStructure = false;
    layout.GetMemberInfo(member, type, size, offset, isStructure);
    if (!isStructure && IsReserved(type)) continue;

    AttributeMap map;
    map.Insert(Core::Attribute("ATTR_NAME_TYPE", AttributeValue(type)));
    map.Insert(Core::Attribute("ATTR_NAME_SIZE", AttributeValue(size)));
    map.Insert(Core::Attribute("ATTR_NAME_OFFSET", AttributeValue(offset)));
    map.Insert(Core::Attribute("ATTR_NAME_NAME", AttributeValue(member)));
    if (!isStructure) {
      map.Insert(Core::Attribute("ATTR_NAME_VALUE", IsSecret(name, member)
                                                        ? AttributeValue(kMaskedMemberValue)
                                                        : AttributeValue(layout.MemberText(member))));
      AppendNode(parent, "ATTR_NAME_MEMBER", map);
      continue;
    }

    Common::shared_ptr<AttributeComposite> nested = AppendNode(parent, "ATTR_NAME_MEMBER_STRUCTURE", map);
    const Common::string element = ElementType(type);
    // Only the size is wanted, so no buffer is needed. A 48-byte member with 16-byte elements gets
    // three instances, at 0, 16 and 32; an element size of 0 gives none instead of a division by
    // zero.
    const uint64_t elementSize = StructureLayout(element.CStr(), nullptr).Size();
    const uint64_t count = elementSize == 0 ? 0 : size / elementSize;
    for (uint64_t i = 0; i < count; ++i) {
      AttributeMap instanceMap;
      instanceMap.Insert(Core::Attribute("ATTR_NAME_OFFSET", AttributeValue(uint64_t(i * elementSize))));
      Common::shared_ptr<AttributeComposite> instance =
          AppendNode(nested, "ATTR_NAME_MEMBER_STRUCTURE_INSTANCE", instanceMap);
      // The recursion adds the instance's size and members. A null payload is passed on as null,
      // never with an offset added, so the values below stay empty.
      DumpStructure(element.CStr(), payload == nullptr ? nullptr : payload + offset + i * elementSize,
                    instance);
    }
  }
}

bool DumpStructure(const char* name, const unsigned char* payload, std::uint64_t length,
                   Common::shared_ptr<Core::AttributeComposite> parent) {
  const uint64_t size = StructureLayout(name, nullptr).Size();
  if (payload != nullptr && length >= size) {
    DumpStructure(name, payload, parent);
    return true;
  }
  // Here the payload is null or shorter than the structure, so the copy always fits: 10 bytes of a
  // 16-byte structure leave six zeros at the end. A null payload is dumped as all zeros.
  std::vector<unsigned char> padded(size, 0);
  if (payload != nullptr && length > 0) std::memcpy(padded.data(), payload, length);
  DumpStructure(name, padded.data(), parent);
  return false;
}

Common::shared_ptr<Core::AttributeComposite> FindMemberByName(
    Common::shared_ptr<Core::AttributeComposite> node, const char* name) {
  const Common::string wanted(name);
  for (auto it = node->AttributesBegin(); it != node->AttributesEnd(); ++it) {
    const AttributeMap map = (*it)->second.AsMap();
    AttributeMap::const_iterator found = map.Find("ATTR_NAME_NAME");
    // A child without a name entry is compared as an empty text.
    const Common::string text = found == map.End() ? Common::string() : found->second.ToString();
    if (text == wanted) return *it;
  }
  return Common::shared_ptr<AttributeComposite>(new AttributeComposite());
}

const char* DumpFanModuleStatus(std::uint8_t status) {
  static const char* const kKeys[] = {
      "ATTR_VALUE_FAN_MODULE_STATUS_OK", "ATTR_VALUE_FAN_MODULE_STATUS_DEGRADED",
      "ATTR_VALUE_FAN_MODULE_STATUS_FAILED", "ATTR_VALUE_FAN_MODULE_STATUS_MISSING"};
  // The mask keeps the index within the four keys: 0x06 gives 2, the FAILED key.
  return kKeys[status & 0x03];
}

const char* DumpPowerSupplyModuleStatus(std::uint8_t status) {
  static const char* const kKeys[] = {
      "ATTR_VALUE_POWER_SUPPLY_MODULE_STATUS_OK", "ATTR_VALUE_POWER_SUPPLY_MODULE_STATUS_DEGRADED",
      "ATTR_VALUE_POWER_SUPPLY_MODULE_STATUS_FAILED", "ATTR_VALUE_POWER_SUPPLY_MODULE_STATUS_MISSING"};
  return kKeys[status & 0x03];
}
