/*
 * Issues one report command per dump and turns the records it yields into an array of hand-built
 * instances below a structure node. Both dumps run alike: perform the command with an access key,
 * leave only a status node if that fails, otherwise add structure, array, instances and members in
 * that order. Offsets are computed from a fixed record size and a running count, not taken from
 * the reply.
 */
#include "diagnostics/HostModeDump.h"

#include <cstring>

#include "commands/AccessControlCommands.h"
#include "common/Convert.h"
#include "diagnostics/DumperFrame.h"
#include "diagnostics/HandBuiltNodes.h"
#include "diagnostics/TypeProxy.h"

namespace {

// The sizes of one record as the dump presents them (offsets step by them).
constexpr std::uint64_t kAttributeRecordSize = 31;
// The step between instance offsets: the third element is shown at 40.
constexpr std::uint64_t kModeElementSize = 20;

// Joins the bytes one at a time, so neither the host's byte order nor the alignment of the field
// matters. The bytes 01 02 00 00 give 513.
std::uint32_t LittleEndian32(const std::uint8_t* at) {
  return std::uint32_t(at[0]) | (std::uint32_t(at[1]) << 8) | (std::uint32_t(at[2]) << 16) |
         (std::uint32_t(at[3]) << 24);
}

// True for a count of 0 as well.
bool IsZero(const std::uint8_t* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    if (bytes[i] != 0) return false;
  return true;
}

}  // namespace

// The list is handed to the command before it runs and walked only after success. On failure the
// status node stands in place of the structure node.
void DumpHostModeAttributes(Operations::ReadDeviceDiagnosticInfo&, SCSIDevice* device,
                            Common::shared_ptr<Core::AttributeComposite> parent) {
  Common::list<HOST_MODE_ATTRIBUTE> hosts;
  std::uint32_t generation = 0;
  ReportHostAttributes command(hosts, generation);
  if (!PerformWithAccessKey(command, *device)) {
    DumpCommandStatus(command, "HOST_MODE_ATTRIBUTES", parent);
    return;
  }
  Common::shared_ptr<Core::AttributeComposite> structure = AddStructureNode(parent, "HOST_MODE_ATTRIBUTES");
  Common::shared_ptr<Core::AttributeComposite> array =
      AddMemberStructure(structure, "HOST_MODE_ATTRIBUTE []", "array");
  // Counts the hosts listed, not those received, so the offsets stay contiguous: if the second of
  // three hosts is skipped, the third is shown at 31, not 62.
  std::uint64_t shown = 0;
  for (Common::list<HOST_MODE_ATTRIBUTE>::iterator it = hosts.Begin(); it != hosts.End(); ++it) {
    if (IsZero(it->bWWPN, sizeof it->bWWPN)) continue;
    Common::shared_ptr<Core::AttributeComposite> instance = AddInstance(array, kAttributeRecordSize * shown);
    AddMember(instance, "bHostModeNumber", "BYTE", Core::AttributeValue(std::uint8_t(1)),
              HexText(static_cast<unsigned char>(it->bHostModeNumber)));
    AddMember(instance, "bHostStatus", "BYTE", Core::AttributeValue(std::uint8_t(1)),
              HexText(static_cast<unsigned char>(it->bHostStatus)));
    // The size is a fixed 16 here and for the alias, whatever the length of the text shown.
    AddMember(instance, "bWWPN", "char []", Core::AttributeValue(std::uint8_t(16)),
              Common::BytesToHex(it->bWWPN, sizeof it->bWWPN, Common::string()));
    AddMember(instance, "bHostAlias", "char []", Core::AttributeValue(std::uint8_t(16)),
              FormatString(it->bHostAlias, sizeof it->bHostAlias));
    // The field is held as bytes in little-endian order and must be joined before it is shown as
    // one number.
    AddMember(instance, "dwLUNOffset", "DWORD", Core::AttributeValue(std::uint8_t(4)),
              HexText(static_cast<unsigned int>(LittleEndian32(it->dwLUNOffset))));
    ++shown;
  }
}

// Works like the attribute dump, but over a map keyed by mode number, which gives the order and
// one entry per number.
void DumpHostModeElements(Operations::ReadDeviceDiagnosticInfo&, SCSIDevice* device,
                          Common::shared_ptr<Core::AttributeComposite> parent) {
  Common::map<std::uint8_t, Common::string> modes;
  std::uint32_t generation = 0;
  ReportHostModes command(modes, generation);
  if (!PerformWithAccessKey(command, *device)) {
    DumpCommandStatus(command, "HOST_MODE_ELEMENTS", parent);
    return;
  }
  Common::shared_ptr<Core::AttributeComposite> structure = AddStructureNode(parent, "HOST_MODE_ELEMENTS");
  Common::shared_ptr<Core::AttributeComposite> array =
      AddMemberStructure(structure, "HOST_MODE_ELEMENT []", "array");
  std::uint64_t n = 0;
  // No mode is skipped, so n moves with the iterator and the offsets run 0, 20, 40.
  for (Common::map<std::uint8_t, Common::string>::iterator it = modes.Begin(); it != modes.End(); ++it, ++n) {
    Common::shared_ptr<Core::AttributeComposite> instance = AddInstance(array, kModeElementSize * n);
    AddMember(instance, "bHostModeNumber", "BYTE", Core::AttributeValue(std::uint8_t(1)),
              HexText(static_cast<unsigned char>(it->first)));
    AddMember(instance, "bHostModeName", "char []", Core::AttributeValue(std::uint8_t(16)), it->second);
  }
}
