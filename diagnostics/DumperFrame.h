#pragma once

// The frame that the interpreting dumpers share: perform the command, record
// a failure in place of the structure or add the structure node and dump the
// reply into it, then attach meanings ("ATTR_NAME_META_VALUE": a pair of a
// meta name and a value; "ATTR_NAME_STATUS": one of the three status keys)
// to chosen members. And the two dumpers that need nothing more.
//
// Dumpers keep no state and return nothing: a failed command leaves its
// status node and the visit goes on. They build the tree on the visiting
// thread without a lock.

#include <cstddef>
#include <cstdint>

#include "commands/BmicCommand.h"
#include "common/SharedPtr.h"
#include "core/AttributeComposite.h"
#include "core/AttributeValue.h"
#include "diagnostics/CommandStatusDump.h"
#include "diagnostics/StructureDump.h"

namespace Operations {
class ReadDeviceDiagnosticInfo;
}

constexpr char ATTR_VALUE_STATUS_INFORMATIONAL[] = "ATTR_VALUE_STATUS_INFORMATIONAL";
constexpr char ATTR_VALUE_STATUS_WARNING[] = "ATTR_VALUE_STATUS_WARNING";
constexpr char ATTR_VALUE_STATUS_CRITICAL[] = "ATTR_VALUE_STATUS_CRITICAL";

// A new "ATTR_NAME_STRUCTURE" node {"ATTR_NAME_NAME": structure} appended to
// parent.
Common::shared_ptr<Core::AttributeComposite> AddStructureNode(
    const Common::shared_ptr<Core::AttributeComposite>& parent, const char* structure);

// Performs the controller command on device. On failure records its status
// under parent (DumpCommandStatus) and answers an empty node; on success adds
// the structure node, dumps the command's data block into it (a block
// shorter than the structure is read as if padded with zeros) and answers
// the node.
template <class Command>
Common::shared_ptr<Core::AttributeComposite> PerformAndDump(
    Command& command, BMICDevice* device, const char* structure,
    const Common::shared_ptr<Core::AttributeComposite>& parent) {
  if (!command.Perform(device)) {
    DumpCommandStatus(command, structure, parent);
    return Common::shared_ptr<Core::AttributeComposite>();
  }
  Common::shared_ptr<Core::AttributeComposite> node = AddStructureNode(parent, structure);
  DumpStructure(structure, command.GetData(), command.GetDataSize(), node);
  return node;
}

// Sets "ATTR_NAME_META_VALUE" = (metaName, value) in the member node's map,
// and "ATTR_NAME_STATUS" = status unless status is null. A member the node
// lacks takes nothing (FindMemberByName's detached node).
void SetMemberMeta(const Common::shared_ptr<Core::AttributeComposite>& structure, const char* member,
                   const char* metaName, const Core::AttributeValue& value, const char* status = nullptr);

// Appends an "ATTR_NAME_BIT_POSITION" node {"ATTR_NAME_VALUE": bit (8-bit),
// "ATTR_NAME_META_VALUE": (metaName, text), "ATTR_NAME_STATUS": status
// unless null} under the member node.
void AddBitPosition(const Common::shared_ptr<Core::AttributeComposite>& structure, const char* member,
                    std::uint8_t bit, const char* metaName, const char* text, const char* status = nullptr);

// Appends an "ATTR_NAME_INDEX" node {"ATTR_NAME_VALUE": index (16-bit)} plus
// the given entries under the member node, and answers it.
Common::shared_ptr<Core::AttributeComposite> AddIndex(
    const Common::shared_ptr<Core::AttributeComposite>& structure, const char* member, std::uint16_t index,
    const Core::AttributeMap& entries);

// A meta value as an attribute value: the pair (metaName, value).
Core::AttributeValue MetaValue(const char* metaName, const Core::AttributeValue& value);

// Marks a member whose entries a reply's count carries past the end of the
// array or block: "ATTR_NAME_CUT_AT_BLOCK_END" = the number of entries shown
// (32-bit). Not an error node: the command succeeded.
void NoteCutAtBlockEnd(const Common::shared_ptr<Core::AttributeComposite>& structure, const char* member,
                       std::uint32_t shown);

// The characters of a fixed field up to its first zero byte (all of them
// when there is none).
Common::string FixedText(const std::uint8_t* field, std::size_t width);

// SENSE MNP STATUS as "MNP_STATUS", uninterpreted.
void DumpMNPStatus(Operations::ReadDeviceDiagnosticInfo& operation, BMICDevice* device,
                   Common::shared_ptr<Core::AttributeComposite> parent);

// SENSE SUBSYSTEM INFORMATION as "SUBSYSTEM_PARAMETERS", with the firmware
// revision and option ROM revision of the controller's host-bus-adapter mode
// as texts ("ATTR_NAME_CORRIN_HBA_FIRMWARE_REV",
// "ATTR_NAME_CORRIN_HBA_MODE_OPTION_ROM_REV"), without a status.
void DumpSubsystemParameters(Operations::ReadDeviceDiagnosticInfo& operation, BMICDevice* device,
                             Common::shared_ptr<Core::AttributeComposite> parent);
