/*
 * Builds and edits the attribute tree nodes that dumpers share, and holds two small dumpers. A
 * dump first creates a structure node with its members; the helpers then look a member up by name
 * and either rewrite its attribute map or append child nodes. Those helpers therefore take effect
 * only after the structure has been dumped.
 */
#include "diagnostics/DumperFrame.h"

#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"

Common::shared_ptr<Core::AttributeComposite> AddStructureNode(
    const Common::shared_ptr<Core::AttributeComposite>& parent, const char* structure) {
  Core::AttributeMap map;
  map.Insert(Core::Attribute("ATTR_NAME_NAME", Core::AttributeValue(structure)));
  Common::shared_ptr<Core::AttributeComposite> node(
      new Core::AttributeComposite("ATTR_NAME_STRUCTURE", Core::AttributeValue(map)));
  parent->Add(node);
  return node;
}

void SetMemberMeta(const Common::shared_ptr<Core::AttributeComposite>& structure, const char* member,
                   const char* metaName, const Core::AttributeValue& value, const char* status) {
  Common::shared_ptr<Core::AttributeComposite> node = FindMemberByName(structure, member);
  // The map is edited as a copy and assigned back below, which keeps the member's other
  // attributes.
  Core::AttributeMap map = node->second.AsMap();
  map.Insert(Core::Attribute("ATTR_NAME_META_VALUE", MetaValue(metaName, value)));
  if (status != nullptr) map.Insert(Core::Attribute("ATTR_NAME_STATUS", Core::AttributeValue(status)));
  node->second = map;
}

// Wraps the pair in a value so that it can itself be stored under a single attribute key.
Core::AttributeValue MetaValue(const char* metaName, const Core::AttributeValue& value) {
  Core::AttributeValue meta;
  meta = Core::Attribute(metaName, value);
  return meta;
}

void AddBitPosition(const Common::shared_ptr<Core::AttributeComposite>& structure, const char* member,
                    std::uint8_t bit, const char* metaName, const char* text, const char* status) {
  Core::AttributeMap map;
  map.Insert(Core::Attribute("ATTR_NAME_VALUE", Core::AttributeValue(bit)));
  map.Insert(Core::Attribute("ATTR_NAME_META_VALUE", MetaValue(metaName, Core::AttributeValue(text))));
  if (status != nullptr) map.Insert(Core::Attribute("ATTR_NAME_STATUS", Core::AttributeValue(status)));
  // When the member is missing, the new node goes under a detached node and never reaches the
  // tree.
  FindMemberByName(structure, member)
      ->Add(Common::shared_ptr<Core::AttributeComposite>(
          new Core::AttributeComposite("ATTR_NAME_BIT_POSITION", Core::AttributeValue(map))));
}

Common::shared_ptr<Core::AttributeComposite> AddIndex(
    const Common::shared_ptr<Core::AttributeComposite>& structure, const char* member, std::uint16_t index,
    const Core::AttributeMap& entries) {
  // Works on a copy, so the caller can reuse its entries for the next index.
  Core::AttributeMap map = entries;
  map.Insert(Core::Attribute("ATTR_NAME_VALUE", Core::AttributeValue(index)));
  Common::shared_ptr<Core::AttributeComposite> node(
      new Core::AttributeComposite("ATTR_NAME_INDEX", Core::AttributeValue(map)));
  FindMemberByName(structure, member)->Add(node);
  return node;
}

void NoteCutAtBlockEnd(const Common::shared_ptr<Core::AttributeComposite>& structure, const char* member,
                       std::uint32_t shown) {
  // Annotates the member itself rather than adding a child, so the entries already listed under it
  // stay as they are.
  Common::shared_ptr<Core::AttributeComposite> node = FindMemberByName(structure, member);
  Core::AttributeMap map = node->second.AsMap();
  map.Insert(Core::Attribute("ATTR_NAME_CUT_AT_BLOCK_END", Core::AttributeValue(shown)));
  node->second = map;
}

Common::string FixedText(const std::uint8_t* field, std::size_t width) {
  std::size_t length = 0;
  while (length < width && field[length] != 0) ++length;
  // The length is passed explicitly because a full field has no terminating zero; a 16-byte field
  // holding 4 characters and then a zero gives 4.
  return Common::string(reinterpret_cast<const char*>(field), length);
}

void DumpMNPStatus(Operations::ReadDeviceDiagnosticInfo&, BMICDevice* device,
                   Common::shared_ptr<Core::AttributeComposite> parent) {
  SenseControllerCommand<SenseMNPStatusTrait> command(0, 0);
  // The answered node is ignored, since no member gets a meaning here; a failure is already
  // recorded by PerformAndDump.
  PerformAndDump(command, device, "MNP_STATUS", parent);
}

void DumpSubsystemParameters(Operations::ReadDeviceDiagnosticInfo&, BMICDevice* device,
                             Common::shared_ptr<Core::AttributeComposite> parent) {
  SenseControllerCommand<SenseSubsystemInformationTrait> command(0, 0);
  Common::shared_ptr<Core::AttributeComposite> node =
      PerformAndDump(command, device, "SUBSYSTEM_PARAMETERS", parent);
  if (node.Get() == nullptr) return;
  // The block is never smaller than the structure (1,600 bytes).
  const std::uint8_t* data = command.GetData();
  // The two 16-byte texts lie side by side: 1224 + 16 = 1240, where the second starts.
  SetMemberMeta(node, "sHBAFirmwareRev", "ATTR_NAME_CORRIN_HBA_FIRMWARE_REV",
                Core::AttributeValue(FixedText(data + 1224, 16)));
  SetMemberMeta(node, "sHBAModeOptionROMRev", "ATTR_NAME_CORRIN_HBA_MODE_OPTION_ROM_REV",
                Core::AttributeValue(FixedText(data + 1240, 16)));
}
