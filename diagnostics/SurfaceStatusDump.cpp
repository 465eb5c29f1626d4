/*
 * Dumps the surface status block through the dictionary and then ties its array entries to the
 * drives they belong to. The presence sets gathered at the start decide which entries get an index
 * node. Index nodes for the fixed arrays come first, then the current volume's association, and
 * last the extended arrays, which are found through offset fields inside the block itself. The
 * tables hold what differs between arrays, so the loops stay the same for each of them.
 */
#include "diagnostics/SurfaceStatusDump.h"

#include "commands/ByteOrder.h"
#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "diagnostics/AssociationKeys.h"
#include "diagnostics/DrivemapFilters.h"
#include "diagnostics/DumperFrame.h"
#include "diagnostics/DumperTables.h"
#include "diagnostics/TypeProxy.h"

using namespace DumperTables;

namespace {

constexpr char kSurfaceStatusStructure[] = "SURFACE_STATUS";

// The fixed per-logical-drive arrays: member and entry count.
struct LogicalArray {
  const char* member;
  std::uint16_t entries;
};
// The entry counts bound the index loop: the first array has only 8 entries, so logical drives
// from 8 up get no index node there.
const LogicalArray kFixedLogicalArrays[] = {
    {"pdwInconsistentBlock", 8}, {"pdwSurfaceAnalysisPassTime", 32}, {"pdwSurfaceAnalysisPassCount", 32},
    {"pwControllerResets", 32},  {"pdwBlocksReassigned", 32},
};

// The arrays behind the fixed part: member, type, offset field, entry width,
// per physical drive (else per logical drive), with index nodes.
struct ExtendedArray {
  const char* member;
  const char* type;
  std::size_t offsetField;
  std::size_t width;
  bool physical;
  bool indexed;
};
// Each offsetField is the byte position in the block of a 4-byte field that tells where the array
// starts, not the start itself. The width must agree with the type text, as it sets both the byte
// count and the number format.
const ExtendedArray kExtendedArrays[] = {
    {"wExtendedSurfaceAnalysisStatus", "WORD []", 1394, 2, false, false},
    {"dwExtendedSurfaceAnalysisPassTime", "DWORD []", 1398, 4, false, true},
    {"dwExtendedSurfaceAnalysisPassCount", "DWORD []", 1402, 4, false, true},
    {"wExtendedControllerResets", "WORD []", 1406, 2, false, true},
    {"dwExtendedBlocksReassigned", "DWORD []", 1410, 4, false, true},
    {"qwExtendedInconsistentBlock", "QWORD []", 1414, 8, false, true},
    {"qwExtendedCurrentBlock", "QWORD []", 1418, 8, true, true},
};

Core::AttributeMap Association(const Core::AttributeMap& key) {
  Core::AttributeMap map;
  map.Insert(Core::Attribute("ATTR_NAME_ASSOCIATION", Core::AttributeValue(key)));
  return map;
}

// The width picks the number type: 2 and 4 have their own cases, and the remaining width in the
// table, 8, takes the default.
Common::string EntriesText(const ExtendedArray& array, const std::uint8_t* bytes, std::size_t length) {
  switch (array.width) {
    case 2:
      return FormatNumber<unsigned short>(bytes, length);
    case 4:
      return FormatNumber<unsigned int>(bytes, length);
    default:
      return FormatNumber<unsigned long long>(bytes, length);
  }
}

// Adds one extended array as a member with its count, offset and values, then index nodes for its
// present drives. The count given is the full number of entries, even when the block ends earlier
// and fewer values are shown.
void AddExtendedArray(const Common::shared_ptr<Core::AttributeComposite>& node, const std::uint8_t* data,
                      std::size_t length, const ExtendedArray& array, std::uint16_t entries,
                      const PresentDrives& present) {
  const BlockPiece piece =
      LocatePiece(data, length, array.offsetField, 4, std::size_t(entries) * array.width);
  // Division drops a partial entry at the end: 30 bytes at width 8 show 3 entries, and the text is
  // made from 24 bytes.
  const std::size_t shown = piece.shown / array.width;
  const Core::AttributeValue offset(std::uint32_t(piece.offset));
  AddHandMember(node, array.type, Core::AttributeValue(std::uint64_t(entries)), &offset, array.member,
                EntriesText(array, piece.bytes, shown * array.width));
  if (piece.Cut()) NoteCutAtBlockEnd(node, array.member, std::uint32_t(shown));
  if (!array.indexed) return;
  // Running to the shown count keeps index nodes from pointing at entries that the text lacks.
  for (std::size_t i = 0; i < shown; ++i) {
    if (!present.Has(std::uint32_t(i))) continue;
    const std::uint16_t index = std::uint16_t(i);
    AddIndex(node, array.member, index,
             Association(array.physical ? MakeDeviceNumberKey(index) : MakeLogicalDriveKey(index)));
  }
}

}  // namespace

void DumpSurfaceStatus(Operations::ReadDeviceDiagnosticInfo&, BMICDevice* device,
                       Common::shared_ptr<Core::AttributeComposite> parent) {
  const Common::shared_ptr<Core::Device> controlling = ControllingDeviceOf(device);
  const PresentDrives logical(device, PresentDrives::kLogical);
  const PresentDrives physical(device, PresentDrives::kPhysical);
  SenseControllerCommand<SenseSurfaceStatusTrait> command(0, 0);
  Common::shared_ptr<Core::AttributeComposite> node =
      PerformAndDump(command, device, kSurfaceStatusStructure, parent);
  // Without a node there is nothing to annotate, and the data below is not looked at.
  if (node.Get() == nullptr) return;
  // The block is never smaller than the structure's 1,536 bytes.
  const std::uint8_t* data = command.GetData();

  for (std::uint16_t i = 0; i < 32; ++i) {
    // This array is ordered by drive index, so the index is translated to a device number for the
    // presence test and the key, while the node keeps the array position i.
    const std::uint16_t number = DriveIndexToDeviceNumber(i, controlling);
    if (!physical.Has(number)) continue;
    AddIndex(node, "pdwCurrentBlock", i, Association(MakeDeviceNumberKey(number)));
  }
  for (const LogicalArray& array : kFixedLogicalArrays) {
    for (std::uint16_t i = 0; i < array.entries; ++i) {
      if (logical.Has(i)) AddIndex(node, array.member, i, Association(MakeLogicalDriveKey(i)));
    }
  }
  // Here the position is itself the device number, so no translation takes place.
  for (std::uint16_t i = 0; i < 128; ++i) {
    if (physical.Has(i)) AddIndex(node, "pdwBigCurrentBlock", i, Association(MakeDeviceNumberKey(i)));
  }
  for (std::uint16_t i = 0; i < 32; ++i) {
    if (logical.Has(i)) AddIndex(node, "pdwBigInconsistentBlock", i, Association(MakeLogicalDriveKey(i)));
  }

  // The null test must come first, as the filter is applied to the device.
  if (controlling.Get() != nullptr && FilterExtendedDrivemapController().Apply(controlling).IsAvailable()) {
    // If the member is not found this is a detached empty node, so the assignment below changes
    // nothing in the tree.
    Common::shared_ptr<Core::AttributeComposite> volume = FindMemberByName(node, "wCurrentVolume");
    Core::AttributeMap map = volume->second.AsMap();
    // The volume number is read from the block in little-endian order: bytes 05 00 at 1390 give
    // logical drive 5.
    map.Insert(Core::Attribute("ATTR_NAME_ASSOCIATION", Core::AttributeValue(MakeLogicalDriveKey(
                                                            ByteOrder::ReadLittle16(data + 1390)))));
    volume->second = map;
  }

  const std::size_t length = command.GetDataSize();
  for (const ExtendedArray& array : kExtendedArrays) {
    const std::uint16_t entries =
        array.physical ? device->GetMaxPhysicalDrives() : device->GetMaxLogicalDrives();
    // Up to these limits the fixed arrays have room for every drive. With 32 logical drives no
    // logical array is added; with 64, all six are, each with 64 entries.
    if (entries <= (array.physical ? 128 : 32)) continue;
    AddExtendedArray(node, data, length, array, entries, array.physical ? physical : logical);
  }
}
