/*
 * Dumps three kinds of SCSI page as raw bytes. Each dumper performs its command, leaves a
 * command-status node and stops if that fails, and otherwise adds a structure node and fills it
 * with members. Mode pages and identification descriptors vary in number, so they become instances
 * below an array node, at offsets that step by a fixed record size.
 */
#include "diagnostics/ScsiPageDump.h"

#include "commands/ScsiCommands.h"
#include "diagnostics/DumperFrame.h"
#include "diagnostics/HandBuiltNodes.h"
#include "diagnostics/TypeProxy.h"

namespace {

// The record sizes the dump presents (instance offsets step by them).
constexpr std::uint64_t kModePageRecordSize = 257;
constexpr std::uint64_t kIdentifierRecordSize = 128;
// The whole reply including its 4-byte header, which leaves at most 251 characters for the serial
// number.
constexpr std::size_t kVpd80Size = 255;

// The length is passed along with the pointer, so zero bytes inside the data do not end the run.
Common::string ByteRun(const Common::string& bytes) {
  return FormatNumber<unsigned char>(bytes.CStr(), bytes.Length());
}

}  // namespace

void DumpModeSense10(Operations::ReadDeviceDiagnosticInfo&, SCSIDevice* device,
                     Common::shared_ptr<Core::AttributeComposite> parent) {
  ModeSense10 command;
  if (!command.Perform(*device)) {
    DumpCommandStatus(command, "MODE_SENSE_10", parent);
    return;
  }
  Common::shared_ptr<Core::AttributeComposite> structure = AddStructureNode(parent, "MODE_SENSE_10");
  AddMember(structure, "bHeader", "BYTE []", Core::AttributeValue(std::uint8_t(0)),
            ByteRun(command.GetHeader()));
  Common::shared_ptr<Core::AttributeComposite> pages =
      AddMemberStructure(structure, "MODE_SENSE_PAGE []", "ModePage");
  std::uint64_t i = 0;
  for (ModeSense10::iterator it = command.Begin(); it != command.End(); ++it, ++i) {
    // The offset is one of presentation and not a position in the reply: the third page gets 514,
    // however long the pages before it are.
    Common::shared_ptr<Core::AttributeComposite> instance = AddInstance(pages, kModePageRecordSize * i);
    AddMember(instance, "bPageNumber", "BYTE", Core::AttributeValue(std::uint8_t(1)),
              HexText(static_cast<unsigned char>(it->first)));
    AddMember(instance, "bPageData", "BYTE []", Core::AttributeValue(std::uint8_t(0)), ByteRun(it->second));
  }
}

void DumpVPDPage80(Operations::ReadDeviceDiagnosticInfo&, SCSIDevice* device,
                   Common::shared_ptr<Core::AttributeComposite> parent) {
  // Zeroed first, so bytes the device does not deliver read as zero, the length byte included.
  std::uint8_t page[kVpd80Size] = {};
  VPDPage80 command(page);
  if (!command.Perform(*device)) {
    DumpCommandStatus(command, "VPD_PAGE_80", parent);
    return;
  }
  Common::shared_ptr<Core::AttributeComposite> structure = AddStructureNode(parent, "VPD_PAGE_80");
  const std::uint8_t length = page[3];
  // A length of 20 shows 20 characters; a length of 255 is cut to 251, the room behind the header.
  const std::size_t shown = length < kVpd80Size - 4 ? length : kVpd80Size - 4;
  // The size member keeps the length the page states, even when the text was cut.
  AddMember(structure, "bProductSerialNumber", "char []", Core::AttributeValue(length),
            FormatString(page + 4, shown));
}

void DumpVPDPage83(Operations::ReadDeviceDiagnosticInfo&, SCSIDevice* device,
                   Common::shared_ptr<Core::AttributeComposite> parent) {
  VPDPage83 command;
  if (!command.Perform(*device)) {
    DumpCommandStatus(command, "VPD_PAGE_83", parent);
    return;
  }
  Common::shared_ptr<Core::AttributeComposite> structure = AddStructureNode(parent, "VPD_PAGE_83");
  Common::shared_ptr<Core::AttributeComposite> array =
      AddMemberStructure(structure, "DEVICE_IDENTIFICATION []", "array");
  std::uint64_t i = 0;
  for (VPDPage83::iterator it = command.Begin(); it != command.End(); ++it, ++i) {
    // Steps by the fixed record size: the third descriptor gets 256.
    Common::shared_ptr<Core::AttributeComposite> instance = AddInstance(array, kIdentifierRecordSize * i);
    const Core::AttributeValue one(std::uint8_t(1));
    AddMember(instance, "bCodeSet", "BYTE", one, HexText(static_cast<unsigned char>(it->codeSet)));
    AddMember(instance, "bIdentifierType", "BYTE", one,
              HexText(static_cast<unsigned char>(it->designatorType)));
    AddMember(instance, "bAssociation", "BYTE", one, HexText(static_cast<unsigned char>(it->association)));
    AddMember(instance, "bIdentifierLength", "BYTE", one,
              HexText(static_cast<unsigned char>(it->designatorLength)));
    // 124 is what the 128-byte record leaves after its four one-byte members; the bytes printed
    // are as many as the designator really has.
    AddMember(instance, "bIdentifier", "BYTE []", Core::AttributeValue(std::uint8_t(124)),
              ByteRun(it->designator));
  }
}
