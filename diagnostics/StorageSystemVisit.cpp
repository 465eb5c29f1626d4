/*
 * Builds the diagnostic tree of one external storage system. The result frame supplies the root
 * node, and each command or dumper then adds its own part below it. Facts gathered first steer the
 * rest: the firmware family of the controller found below the system selects dumpers, while its
 * bus type and the SAS flag of IDENTIFY CONTROLLER select how initiators are printed. The helpers
 * add bit meanings to the box structure that has already been dumped, and build the
 * connection-name table by hand.
 */
#include "diagnostics/StorageSystemVisit.h"

#include <cstring>

#include "commands/CommandReport.h"
#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "common/Convert.h"
#include "core/DeviceFinder.h"
#include "diagnostics/AccessControlListDump.h"
#include "diagnostics/CacheConfigStatusDump.h"
#include "diagnostics/ControllerParametersDump.h"
#include "diagnostics/DumperFrame.h"
#include "diagnostics/HandBuiltNodes.h"
#include "diagnostics/HostModeDump.h"
#include "diagnostics/MNPViolationsDump.h"
#include "diagnostics/MaintenanceOperationDump.h"
#include "diagnostics/ReadDeviceDiagnosticInfo.h"
#include "diagnostics/RedundantControllerParametersDump.h"
#include "diagnostics/StructureDump.h"
#include "diagnostics/SurfaceStatusDump.h"
#include "diagnostics/TypeProxy.h"
#include "schema/ControllerFeatureFilters.h"
#include "schema/StorageSystem.h"

namespace {

typedef Common::shared_ptr<Core::AttributeComposite> NodePtr;

constexpr char kExternalBox[] = "EXTERNAL_BOX_PARAMETERS";
constexpr char kConnectionNames[] = "CONNECTION_NAME_INTIATORID_ENTRIES";

// One status array of the external box parameters: where its eight entries
// lie, their width, the bit of the alarm flag (installed and fault follow it)
// and the keys of its meanings.
struct StatusArray {
  // Name of the structure member that the index nodes refer to.
  const char* member;
  // Byte offset of the first entry in the reply.
  std::size_t offset;
  // Bytes per entry, 1 or 2; it is also the step from one entry to the next.
  std::size_t width;
  // Counted over the whole entry, so 13 in a two-byte entry is bit 5 of its high byte.
  std::uint8_t alarmBit;
  const char* metaName;
};

// The row order is tied to kStatusValueKeys, which holds three rows for each array in this same
// order. A new array needs its three key rows at the matching place.
const StatusArray kStatusArrays[] = {
    {"bFanStatus", 0, 1, 5, "ATTR_NAME_FAN_STATUS"},
    {"bPowerSupplyStatus", 8, 1, 5, "ATTR_NAME_POWER_SUPPLY_STATUS"},
    {"bVoltageRegulatorModuleStatus", 16, 1, 5, "ATTR_NAME_VOLTAGE_REGULATOR_MODULE_STATUS"},
    {"wTemperatureSensorStatus", 28, 2, 13, "ATTR_NAME_TEMPERATURE_SENSOR_STATUS"},
};

// The bits of an entry from its alarm bit on: alarm, installed, fault, and
// the state of each that is a warning.
struct StatusEntryBit {
  // Distance from the array's alarm bit, not a position in the entry.
  std::uint8_t offset;
  bool warnWhenSet;
  bool warnWhenClear;
};

// A disabled alarm and a present fault are warnings; whether the part is installed is information
// only.
const StatusEntryBit kStatusEntryBits[] = {{0, false, true}, {1, false, false}, {2, true, false}};

// The value keys per array and bit: {when set, when clear}.
const char* const kStatusValueKeys[][2] = {
    {"ATTR_VALUE_FAN_STATUS_ALARMS_ENABLED", "ATTR_VALUE_FAN_STATUS_ALARMS_DISABLED"},
    {"ATTR_VALUE_FAN_STATUS_INSTALLED", "ATTR_VALUE_FAN_STATUS_NOT_INSTALLED"},
    {"ATTR_VALUE_FAN_STATUS_FAULT", "ATTR_VALUE_FAN_STATUS_NO_FAULT"},
    {"ATTR_VALUE_POWER_SUPPLY_STATUS_ALARMS_ENABLED", "ATTR_VALUE_POWER_SUPPLY_STATUS_ALARMS_DISABLED"},
    {"ATTR_VALUE_POWER_SUPPLY_STATUS_INSTALLED", "ATTR_VALUE_POWER_SUPPLY_STATUS_NOT_INSTALLED"},
    {"ATTR_VALUE_POWER_SUPPLY_STATUS_FAULT", "ATTR_VALUE_POWER_SUPPLY_STATUS_NO_FAULT"},
    {"ATTR_VALUE_VOLTAGE_REGULATOR_MODULE_STATUS_ALARMS_ENABLED",
     "ATTR_VALUE_VOLTAGE_REGULATOR_MODULE_STATUS_ALARMS_DISABLED"},
    {"ATTR_VALUE_VOLTAGE_REGULATOR_MODULE_STATUS_INSTALLED",
     "ATTR_VALUE_VOLTAGE_REGULATOR_MODULE_STATUS_NOT_INSTALLED"},
    {"ATTR_VALUE_VOLTAGE_REGULATOR_MODULE_STATUS_FAULT",
     "ATTR_VALUE_VOLTAGE_REGULATOR_MODULE_STATUS_NO_FAULT"},
    {"ATTR_VALUE_TEMPERATURE_SENSOR_STATUS_ALARMS_ENABLED",
     "ATTR_VALUE_TEMPERATURE_SENSOR_STATUS_ALARMS_DISABLED"},
    {"ATTR_VALUE_TEMPERATURE_SENSOR_STATUS_INSTALLED", "ATTR_VALUE_TEMPERATURE_SENSOR_STATUS_NOT_INSTALLED"},
    {"ATTR_VALUE_TEMPERATURE_SENSOR_STATUS_FAULT", "ATTR_VALUE_TEMPERATURE_SENSOR_STATUS_NO_FAULT"},
};

// Adds one index node per non-zero entry, with a child for each of its three bits. The fan entry
// 0x40 has bit 5 clear, bit 6 set and bit 7 clear: alarms disabled, which is a warning, installed,
// and no fault.
void AddStatusBits(const NodePtr& structure, const std::uint8_t* data) {
  for (std::size_t array = 0; array < std::size(kStatusArrays); ++array) {
    const StatusArray& a = kStatusArrays[array];
    for (std::uint16_t i = 0; i < 8; ++i) {
      const std::uint8_t* at = data + a.offset + a.width * i;
      // Two-byte entries are put together low byte first, which works at any alignment and on any
      // host.
      const std::uint16_t entry = a.width == 2 ? std::uint16_t(at[0] | (at[1] << 8)) : at[0];
      // An entry of zero is left out entirely; its clear alarm bit would otherwise raise a
      // warning.
      if (entry == 0) continue;
      NodePtr index = AddIndex(structure, a.member, i, Core::AttributeMap());
      for (std::size_t b = 0; b < std::size(kStatusEntryBits); ++b) {
        const StatusEntryBit& bit = kStatusEntryBits[b];
        // The fault bit ends up as the entry's highest: 5 + 2 = 7 in a byte, 13 + 2 = 15 in a
        // word.
        const std::uint8_t position = std::uint8_t(a.alarmBit + bit.offset);
        const bool set = (entry >> position) & 1;
        Core::AttributeMap map;
        map.Insert(Core::Attribute("ATTR_NAME_VALUE", Core::AttributeValue(position)));
        // The key row is three per array plus the bit: a power supply fault is 1 * 3 + 2 = row 5.
        // Column 0 holds the key for a set bit.
        map.Insert(Core::Attribute(
            "ATTR_NAME_META_VALUE",
            MetaValue(a.metaName, Core::AttributeValue(kStatusValueKeys[array * 3 + b][set ? 0 : 1]))));
        if (set ? bit.warnWhenSet : bit.warnWhenClear) {
          map.Insert(Core::Attribute("ATTR_NAME_STATUS", Core::AttributeValue(ATTR_VALUE_STATUS_WARNING)));
        }
        index->Add(
            NodePtr(new Core::AttributeComposite("ATTR_NAME_BIT_POSITION", Core::AttributeValue(map))));
      }
    }
  }
}

// A 16-byte text field of a connection-name entry.
void AddEntryText(const NodePtr& parent, std::uint64_t offset, const char* name, const Common::string& text) {
  AddMemberAt(parent, name, "char []", Core::AttributeValue(std::uint64_t(16)), Core::AttributeValue(offset),
              text);
}

// The connection-name block has no dictionary layout: its nodes are built
// here in the dump's shapes. Only entries that lie wholly inside the block
// are shown; a larger count marks the pair array as cut.
void AddConnectionNames(const NodePtr& root, const std::uint8_t* data, std::size_t size, bool wwnInitiators) {
  // Two 16-byte fields: the connection name, then the initiator.
  constexpr std::size_t kEntry = 32;
  Core::AttributeMap structureMap;
  structureMap.Insert(Core::Attribute("ATTR_NAME_NAME", Core::AttributeValue(kConnectionNames)));
  structureMap.Insert(Core::Attribute("ATTR_NAME_SIZE", Core::AttributeValue(std::uint64_t(2048))));
  NodePtr structure = AppendNode(root, "ATTR_NAME_STRUCTURE", structureMap);

  // The block must hold at least these two bytes; the subtraction that counts whole entries below
  // relies on it too. Copying avoids an unaligned read.
  std::uint16_t count = 0;
  std::memcpy(&count, data, sizeof(count));
  AddMemberAt(structure, "wNumberEntries", "WORD", Core::AttributeValue(std::uint64_t(2)),
              Core::AttributeValue(std::uint64_t(0)), HexText(count));

  Core::AttributeMap pairsMap;
  pairsMap.Insert(
      Core::Attribute("ATTR_NAME_TYPE", Core::AttributeValue("CONNECTION_NAME_INITIATORID_PAIR []")));
  // The size given is that of one pair, while the offset is where the array starts, just behind
  // the count.
  pairsMap.Insert(Core::Attribute("ATTR_NAME_SIZE", Core::AttributeValue(std::uint64_t(kEntry))));
  pairsMap.Insert(Core::Attribute("ATTR_NAME_OFFSET", Core::AttributeValue(std::uint64_t(2))));
  pairsMap.Insert(Core::Attribute("ATTR_NAME_NAME", Core::AttributeValue("connectionNameWWNPair")));
  NodePtr pairs = AppendNode(structure, "ATTR_NAME_MEMBER_STRUCTURE", pairsMap);
  // A 2048-byte block holds (2048 - 2) / 32 = 63 whole entries, so a count of 70 shows 63 and adds
  // the cut note.
  const std::size_t whole = (size - 2) / kEntry;
  const std::size_t shown = count < whole ? count : whole;
  // The note carries the number of entries shown, not the number missing.
  if (shown < count) NoteCutAtBlockEnd(structure, "connectionNameWWNPair", std::uint32_t(shown));
  for (std::size_t m = 0; m < shown; ++m) {
    const std::uint8_t* entry = data + 2 + kEntry * m;
    Core::AttributeMap instanceMap;
    // Instance offsets are relative to the pair array: entry 3 is given 96, though its bytes start
    // at 98 in the block.
    instanceMap.Insert(Core::Attribute("ATTR_NAME_OFFSET", Core::AttributeValue(std::uint64_t(kEntry * m))));
    NodePtr instance = AppendNode(pairs, "ATTR_NAME_MEMBER_STRUCTURE_INSTANCE", instanceMap);
    AddEntryText(instance, 0, "bConnectionName", FormatString(entry, 16));
    // A world wide name is 8 binary bytes and prints as 16 hex digits without separators; any
    // other initiator is text that may fill all 16 bytes.
    AddEntryText(instance, 16, "initiatorID",
                 wwnInitiators ? Common::BytesToHex(entry + 16, 8, "") : FormatString(entry + 16, 16));
  }
}

}  // namespace

Core::OperationReturn VisitStorageSystem(Operations::ReadDeviceDiagnosticInfo& operation,
                                         Schema::StorageSystem& system) {
  NodePtr root;
  Core::OperationReturn result =
      Operations::DiagnosticResultFrame(system, "ATTR_VALUE_TYPE_STORAGE_SYSTEM", root);
  const Common::shared_ptr<Core::Device> self = system.GetSelf();
  Core::DeviceFinder finder(self);
  finder.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER"));
  // Bus type and firmware family are read from this controller, the first one found below the
  // system, and not from the system itself.
  const Common::shared_ptr<Core::Device> controller = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
  // A system whose controller is not discovered reads as neither fibre nor of
  // the Kelpie-Pyrewick family.
  Common::string busType;
  Common::string family;
  if (controller.Get() != nullptr) {
    busType = controller->GetValueString("ATTR_NAME_BUS_TYPE");
    // The family is optional, so its presence is tested before it is fetched.
    if (controller->HasPrivateAttribute("ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY")) {
      family = controller->GetPrivateAttribute("ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY").ToString();
    }
  }
  BMICDevice* bmic = &system;

  SenseControllerCommand<IdentifyControllerTrait> identify(0, 0);
  PerformBmicCommandAndReport(identify, *bmic, result);
  // Bit 5 of byte 145, used further down together with the bus type.
  const bool sas = (identify.GetData()[145] & 0x20) != 0;

  DumpCacheConfigStatus(operation, bmic, root);
  DumpControllerParameters(operation, bmic, root);
  DumpMaintenanceOperation(operation, bmic, root);
  // The two MNP dumps are left out for this one family. An undiscovered controller does not match
  // it, so they run then.
  if (family != "ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_KELPIE_PYREWICK") {
    DumpMNPStatus(operation, bmic, root);
    DumpSenseMNPViolations(operation, bmic, root);
  }
  DumpRedundantControllerParameters(operation, bmic, root);
  DumpSubsystemParameters(operation, bmic, root);
  DumpSurfaceStatus(operation, bmic, root);

  SenseControllerCommand<SenseExternalBoxParametersTrait> box(0, 0);
  NodePtr boxNode = PerformAndDump(box, bmic, kExternalBox, root);
  // Meanings are added only when the command produced a node. The four arrays reach up to byte 44
  // of the reply (28 + 8 * 2).
  if (boxNode.Get() != nullptr) AddStatusBits(boxNode, box.GetData());

  SenseControllerCommand<ReadServerNameTrait> names(0, 0);
  if (names.Perform(bmic)) {
    // Either sign, the SAS flag or a fibre bus, is enough to have initiators printed as world wide
    // names.
    AddConnectionNames(root, names.GetData(), names.GetDataSize(),
                       sas || busType == "ATTR_VALUE_BUS_TYPE_FIBRE");
  } else {
    DumpCommandStatus(names, kConnectionNames, root);
  }

  SCSIDevice* scsi = &system;
  // Both filters are applied to the system itself, not to the controller found above; the SCSI
  // dumps run only where they report availability.
  if (FilterIsHostModeController().Apply(self).IsAvailable()) {
    DumpHostModeAttributes(operation, scsi, root);
    DumpHostModeElements(operation, scsi, root);
  }
  if (FilterIsSSP2Controller().Apply(self).IsAvailable()) DumpAccessControlList(operation, scsi, root);
  return result;
}
