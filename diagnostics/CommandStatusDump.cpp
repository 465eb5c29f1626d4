/*
 * Turns a command's completion status into tree nodes. DumpCommandStatus first hangs one structure
 * node under the parent, then AddError puts a child under it for each status value shown. Which
 * values appear depends on the low-level status, so a reader sees either that one or the five
 * others.
 */
#include "diagnostics/CommandStatusDump.h"

#include "core/AttributeValue.h"
#include "diagnostics/TypeProxy.h"

namespace {

using Core::AttributeComposite;
using Core::AttributeMap;
using Core::AttributeValue;

void AddError(const Common::shared_ptr<AttributeComposite>& structure, const char* type, const char* name,
              const Common::string& value) {
  AttributeMap map;
  map.Insert(Core::Attribute("ATTR_NAME_TYPE", AttributeValue(type)));
  map.Insert(Core::Attribute("ATTR_NAME_NAME", AttributeValue(name)));
  map.Insert(Core::Attribute("ATTR_NAME_VALUE", AttributeValue(value)));
  structure->Add(Common::shared_ptr<AttributeComposite>(new AttributeComposite("ATTR_NAME_ERROR", map)));
}

}  // namespace

void DumpCommandStatus(const SCSIStatus& command, const char* structure,
                       Common::shared_ptr<Core::AttributeComposite> parent, const char* variation) {
  AttributeMap map;
  map.Insert(Core::Attribute("ATTR_NAME_NAME", AttributeValue(structure)));
  if (variation != nullptr) map.Insert(Core::Attribute("ATTR_NAME_VARIATION", AttributeValue(variation)));
  Common::shared_ptr<AttributeComposite> node(new AttributeComposite("ATTR_NAME_STRUCTURE", map));
  parent->Add(node);

  // A nonzero low-level status ends the record here; the command status, SCSI status and sense
  // values then get no nodes.
  if (command.GetLowLevelStatus() != 0) {
    AddError(node, "INT32", "i32LowLevelStatus", HexText(int(command.GetLowLevelStatus())));
    return;
  }
  // Each value is cast to the width named by its type text before HexText sees it, so the two must
  // change together.
  AddError(node, "WORD", "wCommandStatus", HexText(static_cast<unsigned short>(command.GetCommandStatus())));
  AddError(node, "BYTE", "bScsiStatus", HexText(static_cast<unsigned char>(command.GetScsiStatus())));
  AddError(node, "BYTE", "bSenseKey", HexText(static_cast<unsigned char>(command.GetSenseKey())));
  AddError(node, "BYTE", "bASC", HexText(static_cast<unsigned char>(command.GetASC())));
  AddError(node, "BYTE", "bASCQ", HexText(static_cast<unsigned char>(command.GetASCQ())));
}
