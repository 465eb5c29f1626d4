/*
 * Reads version texts from an enclosure and lists those that are not empty as members of one
 * structure node. Both dumpers follow the same order: perform the command, on failure add a status
 * node and stop, otherwise parse and then fetch the texts by index. The index also selects the
 * member name from a table here. The second dumper needs two reads, since the bytes of its first
 * page are used to parse the second.
 */
#include "diagnostics/SubcomponentVersionsDump.h"

#include "commands/EnclosureCommands.h"
#include "diagnostics/DumperFrame.h"
#include "diagnostics/HandBuiltNodes.h"

namespace {

constexpr char kSubcomponentVersionsStructure[] = "SUBCOMPONENT_VERSIONS";

// Indexed by the kind number given to GetVersion, so the order must follow that numbering.
// DumpEnclosureComponents also takes entry 0 for the processor's own revision.
const char* const kPartKinds[ReadEnclosureSubcomponentVersions::kKinds] = {
    "SEP",
    "BackplaneModule(BPM)",
    "FanControlModule(FCM)",
    "HealthMonitorModule(HMM)",
    "SevenSegmentLEDDisplay",
    "ISMIC(BladeEnclosureSwitchModule)",
    "PowerSupply",
};

// Only the slots whose versions the element descriptor walk reads ever have
// a text; the others are named for completeness.
const char* const kComponentSlots[ReadEnclosureSubcomponentVersions2::kSlots] = {
    "DriveBay",
    "DriveBayConnector",
    "Enclosure",
    "PowerSupply",
    "FanModule1",
    "FanModule2",
    "PortAEnclosureLinkModule",
    "PortA1 SASExternalConnector",
    "PortA2 SASExternalConnector",
    "PortA SASExpander",
    "PortAAlphanumericDisplay",
    "PortATemperatureSensor",
    "PortBEnclosureLinkModule",
    "PortB1 SASExternalConnector",
    "PortB2 SASExternalConnector",
    "PortB SASExpander",
    "PortBAlphanumericDisplay",
    "PortBTemperatureSensor",
    "MidplaneLogic",
    "LEDControlPSOC",
    "MidplaneTemperatureSensor",
    "PowerConverterBox",
};

void AddVersion(const Common::shared_ptr<Core::AttributeComposite>& structure, const char* name,
                const Common::string& version) {
  // The type and the 1 are the same for every version and do not follow the length of its text.
  AddMember(structure, name, "BYTE", Core::AttributeValue(std::uint8_t(1)), version);
}

}  // namespace

void DumpSubcomponentVersions(Operations::ReadDeviceDiagnosticInfo&, SCSIDevice* device,
                              Common::shared_ptr<Core::AttributeComposite> parent) {
  std::uint8_t buffer[ReadEnclosureSubcomponentVersions::kSize] = {};
  ReadEnclosureSubcomponentVersions command(buffer);
  if (!command.Perform(*device)) {
    DumpCommandStatus(command, kSubcomponentVersionsStructure, parent);
    return;
  }
  // GetVersion is asked only after this call, which in turn needs a successful Perform.
  command.ParseVersions();
  Common::shared_ptr<Core::AttributeComposite> structure =
      AddStructureNode(parent, kSubcomponentVersionsStructure);
  for (int kind = 0; kind < ReadEnclosureSubcomponentVersions::kKinds; ++kind) {
    const Common::string& version = command.GetVersion(kind);
    // A kind without a version leaves no member, so the node may end up with fewer than seven, or
    // none.
    if (!version.IsEmpty()) AddVersion(structure, kPartKinds[kind], version);
  }
}

void DumpEnclosureComponents(Operations::ReadDeviceDiagnosticInfo&, SCSIDevice* device,
                             Common::shared_ptr<Core::AttributeComposite> parent) {
  std::uint8_t configuration[ReadEnclosureConfigurationDiagnosticPage::kSize] = {};
  ReadEnclosureConfigurationDiagnosticPage page(configuration);
  if (!page.Perform(*device)) {
    DumpCommandStatus(page, kSubcomponentVersionsStructure, parent);
    return;
  }
  Common::shared_ptr<Core::AttributeComposite> structure =
      AddStructureNode(parent, kSubcomponentVersionsStructure);
  // The revision is a single text, so the "(1) " numbering is put in front by hand. This member is
  // added without a test for an empty revision, unlike those of the loops.
  Common::string sep("(1) ");
  sep += page.GetProductRevision().CStr();
  AddVersion(structure, kPartKinds[0], sep);

  std::uint8_t descriptors[ReadEnclosureSubcomponentVersions2::kSize] = {};
  ReadEnclosureSubcomponentVersions2 elements(descriptors);
  if (!elements.Perform(*device)) {
    // The status node goes under the parent, because the structure node already exists and keeps
    // its first member.
    DumpCommandStatus(elements, kSubcomponentVersionsStructure, parent);
    return;
  }
  // Takes the configuration page's bytes as well, so that buffer must still hold the first reply
  // here.
  elements.ParseVersions(configuration);
  for (int slot = 0; slot < ReadEnclosureSubcomponentVersions2::kSlots; ++slot) {
    const Common::string& version = elements.GetVersion(slot);
    if (!version.IsEmpty()) AddVersion(structure, kComponentSlots[slot], version);
  }
}
