/*
 * Performs one access-list command up to twice, first with the probe key and then through
 * PerformWithAccessKey, and turns the entries it filled in into diagnostic nodes. The command
 * works on the local entry list, so that list must outlive it and is read after the second attempt
 * succeeds. A failure there leaves a command-status node under the parent instead of the
 * structure.
 */
#include "diagnostics/AccessControlListDump.h"

#include <vector>

#include "commands/AccessControlCommands.h"
#include "commands/AccessKeys.h"
#include "common/Convert.h"
#include "diagnostics/DumperFrame.h"
#include "diagnostics/HandBuiltNodes.h"
#include "diagnostics/TypeProxy.h"

namespace {

// The size of one entry as the dump presents it (offsets step by it).
constexpr std::uint64_t kEntrySize = 36;

Common::string IdentifierText(const SSP2_ACLENTRY& entry) {
  // Type 1 identifiers are eight raw bytes and are shown as hex; other types are formatted as text
  // over the whole field.
  if (entry.bIdentifierType == 1) return Common::BytesToHex(entry.initiatorID, 8, Common::string());
  return FormatString(entry.initiatorID, sizeof entry.initiatorID);
}

}  // namespace

void DumpAccessControlList(Operations::ReadDeviceDiagnosticInfo&, SCSIDevice* device,
                           Common::shared_ptr<Core::AttributeComposite> parent) {
  Common::list<SSP2_ACLENTRY> entries;
  std::uint32_t generation = 0;
  SSP2ReportACL command(entries, generation);
  command.SetAccessKey(AccessKeys::GetProbeKey());
  // Success ends the dump here with the parent untouched; a failure is the expected way on to the
  // keyed attempt.
  if (command.Perform(*device)) return;
  if (!PerformWithAccessKey(command, *device)) {
    DumpCommandStatus(command, "SSP2_ACLENTRIES", parent);
    return;
  }
  Common::shared_ptr<Core::AttributeComposite> structure = AddStructureNode(parent, "SSP2_ACLENTRIES");
  Common::shared_ptr<Core::AttributeComposite> array =
      AddMemberStructure(structure, "SSP2_ACLENTRY []", "array");
  std::uint64_t i = 0;
  for (Common::list<SSP2_ACLENTRY>::iterator it = entries.Begin(); it != entries.End(); ++it, ++i) {
    // Offsets follow the presented entry size, not sizeof the in-memory type: the third entry (i =
    // 2) sits at 72.
    Common::shared_ptr<Core::AttributeComposite> instance = AddInstance(array, kEntrySize * i);
    AddMember(instance, "bIdentifierType", "BYTE", Core::AttributeValue(std::uint8_t(1)),
              HexText(static_cast<unsigned char>(it->bIdentifierType)));
    AddMember(instance, "initiatorID", "char []", Core::AttributeValue(16ull), IdentifierText(*it));
    AddMember(instance, "isGrantAll", "BYTE", Core::AttributeValue(std::uint8_t(1)),
              HexText(static_cast<unsigned char>(it->isGrantAll)));
    // The numbers are copied out of the linked list because FormatNumber takes one contiguous
    // block. Its length and the member's size are in bytes, so three drives give 6.
    std::vector<std::uint16_t> luns;
    for (Common::list<std::uint16_t>::iterator lun = it->wLogicalDriveList.Begin();
         lun != it->wLogicalDriveList.End(); ++lun)
      luns.push_back(*lun);
    AddMember(instance, "wLogicalDriveList", "WORD []",
              Core::AttributeValue(static_cast<unsigned long long>(2 * luns.size())),
              FormatNumber<unsigned short>(luns.data(), 2 * luns.size()));
  }
}
