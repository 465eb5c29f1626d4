/*
 * Looks up a board id in the vendor table and lets the generation found there pick the command
 * trait that reads the matching NVRAM block. Both public functions go through the same lookup, so
 * a board without a row gets a null name from one and no command from the other. The read path
 * dumps the structure under the caller's node, then appends the same bytes again as one text
 * member.
 */
#include "diagnostics/LocalNvramRead.h"

#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "diagnostics/DumperFrame.h"
#include "diagnostics/TypeProxy.h"
#include "tables/VendorTables.h"

namespace {

// Takes the first matching row. The output is written only when the result is true, so callers
// must test the result before reading it.
bool FindGeneration(std::uint32_t boardId, VendorTables::NvramGeneration& generation) {
  // The table is keyed by the board id with its halves exchanged.
  const std::uint32_t key = (boardId >> 16) | (boardId << 16);
  // Board id 0x12345678, for example, is searched for as 0x56781234.
  for (const VendorTables::NvramGenerationRow& row : VendorTables::kNvramGenerationRows) {
    if (row.key == key) {
      generation = row.generation;
      return true;
    }
  }
  return false;
}

template <class Trait>
void ReadImage(BMICDevice& transport, const DiagnosticNode& parent, const char* structure) {
  SenseControllerCommand<Trait> command(0, 0);
  DiagnosticNode node = PerformAndDump(command, &transport, structure, parent);
  // Without a structure node there is nothing to attach the raw member to, so the command's data
  // is not touched.
  if (node.Get() == nullptr) return;
  // The trait's structure size is both the reported size and the number of bytes formatted, which
  // keeps the two in agreement.
  const std::uint64_t size = sizeof(typename Trait::Structure);
  Core::AttributeMap member;
  member.Insert(Core::Attribute("ATTR_NAME_TYPE", Core::AttributeValue("BYTE []")));
  member.Insert(Core::Attribute("ATTR_NAME_SIZE", Core::AttributeValue(size)));
  member.Insert(Core::Attribute("ATTR_NAME_OFFSET", Core::AttributeValue(std::uint8_t(0))));
  member.Insert(Core::Attribute("ATTR_NAME_NAME", Core::AttributeValue("bNVRAMRawHexDump")));
  member.Insert(Core::Attribute("ATTR_NAME_VALUE",
                                Core::AttributeValue(FormatNumber<unsigned char>(command.GetData(), size))));
  node->Add(DiagnosticNode(new Core::AttributeComposite("ATTR_NAME_MEMBER", Core::AttributeValue(member))));
}

}  // namespace

const char* LocalNvramStructure(std::uint32_t boardId) {
  VendorTables::NvramGeneration generation;
  if (!FindGeneration(boardId, generation)) return nullptr;
  switch (generation) {
    case VendorTables::NvramGeneration::kDunmore:
      return "DUNMORE_LOCAL_NVRAM";
    case VendorTables::NvramGeneration::kQuorn:
      return "QUORN_LOCAL_NVRAM";
    case VendorTables::NvramGeneration::kTarrow:
      return "TARROW_LOCAL_NVRAM";
    case VendorTables::NvramGeneration::kMirefold:
      return "MIREFOLD_LOCAL_NVRAM";
  }
  return nullptr;
}

void ReadLocalNvram(BMICDevice& transport, const DiagnosticNode& parent, std::uint32_t boardId) {
  VendorTables::NvramGeneration generation;
  if (!FindGeneration(boardId, generation)) return;
  // The names passed here match those LocalNvramStructure returns; a new generation needs a case
  // in both switches.
  switch (generation) {
    case VendorTables::NvramGeneration::kDunmore:
      ReadImage<DunmoreLocalNVRAMTrait>(transport, parent, "DUNMORE_LOCAL_NVRAM");
      break;
    case VendorTables::NvramGeneration::kQuorn:
      ReadImage<QuornLocalNVRAMTrait>(transport, parent, "QUORN_LOCAL_NVRAM");
      break;
    case VendorTables::NvramGeneration::kTarrow:
      ReadImage<TarrowLocalNVRAMTrait>(transport, parent, "TARROW_LOCAL_NVRAM");
      break;
    case VendorTables::NvramGeneration::kMirefold:
      ReadImage<MirefoldLocalNVRAMTrait>(transport, parent, "MIREFOLD_LOCAL_NVRAM");
      break;
  }
}
