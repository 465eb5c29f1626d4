/*
 * Sends the logged-in-devices command for one port and turns its reply into a node tree: a
 * structure node, two header members, then a list node with one instance per identifier. A failed
 * command leaves a status node under the parent instead, and no structure. Header integers are
 * decoded from big-endian, while identifiers are read straight from the block at 16-byte steps.
 */
#include "diagnostics/LoggedInDevicesDump.h"

#include "common/Convert.h"
#include "diagnostics/DumperFrame.h"
#include "diagnostics/HandBuiltNodes.h"
#include "diagnostics/LoggedInDevices.h"
#include "diagnostics/TypeProxy.h"

namespace {

// The nominal size of the list: the header and 127 identifiers.
constexpr unsigned long long kNominalSize = 2040;

std::uint32_t BigEndian32At(const std::uint8_t* at) {
  return (std::uint32_t(at[0]) << 24) | (std::uint32_t(at[1]) << 16) | (std::uint32_t(at[2]) << 8) |
         std::uint32_t(at[3]);
}

}  // namespace

void DumpLoggedInDevices(Operations::ReadDeviceDiagnosticInfo&, BMICDevice* device,
                         Common::shared_ptr<Core::AttributeComposite> parent, std::uint8_t target,
                         std::uint8_t sas, const Common::string& busType) {
  GetLoggedInDevices command(target, 0);
  if (!command.Perform(device)) {
    DumpCommandStatus(command, "GET_LOGGED_IN_DEVICES", parent);
    return;
  }
  Common::shared_ptr<Core::AttributeComposite> structure =
      AddStructureNode(parent, "LOGGED_IN_DEVICES_BUFFER");
  {
    // The attribute map is taken out, extended and assigned back, so that the size ends up in the
    // node's own value.
    Core::AttributeMap map = structure->second.AsMap();
    map.Insert(Core::Attribute("ATTR_NAME_SIZE", Core::AttributeValue(kNominalSize)));
    structure->second = map;
  }
  const std::uint8_t* data = command.GetData();
  const std::size_t size = command.GetDataSize();
  // The command never answers fewer than the 8 header bytes.
  const std::uint32_t count = BigEndian32At(data);
  AddMemberAt(structure, "dwInitiatorCount", "DWORD", Core::AttributeValue(std::uint8_t(4)),
              Core::AttributeValue(0ull), HexText(static_cast<unsigned int>(count)));
  AddMemberAt(structure, "dwListLength", "DWORD", Core::AttributeValue(std::uint8_t(4)),
              Core::AttributeValue(4ull), HexText(static_cast<unsigned int>(BigEndian32At(data + 4))));
  Common::shared_ptr<Core::AttributeComposite> list =
      AddMemberStructure(structure, "INITIATORID []", "initiatorID");
  {
    // The size of one identifier, not of the list.
    Core::AttributeMap map = list->second.AsMap();
    map.Insert(Core::Attribute("ATTR_NAME_SIZE", Core::AttributeValue(16ull)));
    map.Insert(Core::Attribute("ATTR_NAME_OFFSET", Core::AttributeValue(8ull)));
    list->second = map;
  }
  // The block was sized from the count in the first send, but the count shown comes from the
  // second, so the two can differ. A 56-byte block has room for (56 - 8) / 16 = 3 identifiers; if
  // the count now says 5, 3 are shown and the cut is noted.
  const std::size_t room = (size - GetLoggedInDevices::kHeaderSize) / GetLoggedInDevices::kEntrySize;
  const std::size_t shown = count < room ? count : room;
  if (shown < count) NoteCutAtBlockEnd(structure, "initiatorID", std::uint32_t(shown));
  // Either condition is enough. World-wide names use only the first 8 of the 16 identifier bytes;
  // the text form may use all 16.
  const bool worldWideNames = sas != 0 || busType == "ATTR_VALUE_BUS_TYPE_FIBRE";
  for (std::size_t i = 0; i < shown; ++i) {
    const std::uint8_t* id = data + GetLoggedInDevices::kHeaderSize + GetLoggedInDevices::kEntrySize * i;
    Common::shared_ptr<Core::AttributeComposite> instance =
        AddInstance(list, GetLoggedInDevices::kEntrySize * i);
    // A text without a NUL ends with its 16 bytes.
    const Common::string value = worldWideNames ? Common::BytesToHex(id, 8, Common::string())
                                                : FixedText(id, GetLoggedInDevices::kEntrySize);
    AddMemberAt(instance, "initiatorID", "char []", Core::AttributeValue(32ull),
                Core::AttributeValue(std::uint8_t(0)), value);
  }
}
