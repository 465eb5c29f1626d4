/*
 * Gathers one physical drive's diagnostics as nodes under a single root. DiagnosticResultFrame
 * supplies the result and the root, so it has to run before any dump. The controlling device,
 * looked up next, settles the index put into the controller commands, which MNP blocks and which
 * error log are asked for, and whether the drive's SCSI pages are read at the end. MnpRead is the
 * common path of the MNP reads and turns a failed, cached or successful command into nodes. No
 * later step assigns the result, so a failed read shows only in the tree.
 */
#include "diagnostics/PhysicalDriveVisit.h"

#include "commands/MnpStatisticsCommands.h"
#include "core/DeviceLookup.h"
#include "diagnostics/CommandStatusDump.h"
#include "diagnostics/DumperFrame.h"
#include "diagnostics/MNPViolationsDump.h"
#include "diagnostics/PhysicalDriveStatusDump.h"
#include "diagnostics/ReadDeviceDiagnosticInfo.h"
#include "diagnostics/ScsiPageDump.h"
#include "diagnostics/StructureDump.h"
#include "diagnostics/WearGaugeDump.h"
#include "schema/ControllerFeatureFilters.h"
#include "schema/PhysicalDrive.h"

namespace {

typedef Common::shared_ptr<Core::AttributeComposite> NodePtr;

constexpr char kMnpStatistics[] = "SENSE_MNP_STATISTICS";
constexpr char kMnpParameterControl[] = "MNP_PARAMETER_CONTROL";

bool PassesSasFeatures(const Common::shared_ptr<Core::Device>& controlling) {
  return FilterSASControllerFeatures().Apply(controlling).IsAvailable();
}

// The controller could not reach the drive's reserved sectors and answered
// from its cached copy: CHECK CONDITION, ILLEGAL REQUEST, medium not present.
bool IsCachedRead(const SCSIStatus& command) {
  return command.GetScsiStatus() == 2 && command.GetSenseKey() == 5 && command.GetASC() == 0x3A &&
         command.GetASCQ() == 0;
}

// One MNP block read. A failure leaves its status node (statusVariation, may
// be null); a success or a cached read then adds the data node. A data node
// whose variation is given ends with just its name and that variation; a
// success without one keeps what the dump wrote.
template <class Command>
void MnpRead(Command& command, BMICDevice* device, const char* structure, const NodePtr& root,
             const char* statusVariation, const char* successVariation, const char* cachedVariation) {
  // A cached read still counts as not done, so it leaves two nodes: the status node first, then
  // the data node with the cached copy. Any other failure stops after the status node.
  const bool done = command.Perform(device);
  if (!done) DumpCommandStatus(command, structure, root, statusVariation);
  const bool cached = !done && IsCachedRead(command);
  if (!done && !cached) return;
  NodePtr node = AddStructureNode(root, structure);
  DumpStructure(structure, command.GetData(), command.GetDataSize(), node);
  const char* variation = done ? successVariation : cachedVariation;
  if (variation == nullptr) return;
  Core::AttributeMap map;
  map.Insert(Core::Attribute("ATTR_NAME_NAME", Core::AttributeValue(structure)));
  map.Insert(Core::Attribute("ATTR_NAME_VARIATION", Core::AttributeValue(variation)));
  // This assignment replaces the node's whole attribute map, so it has to come after
  // DumpStructure; the name is put in again because the old map is dropped.
  node->second = map;
}

void ReadMnpStatistics(BMICDevice* device, std::uint16_t index, std::uint8_t set, const NodePtr& root,
                       const char* variation, const char* cachedVariation) {
  SenseMNPStatistics command(index, set, 2);
  // The variation is passed twice, for the status node and for the data node of a success. After a
  // cached read the status node carries the plain variation and the data node the cached one.
  MnpRead(command, device, kMnpStatistics, root, variation, variation, cachedVariation);
}

}  // namespace

std::uint16_t DiagnosticDriveIndex(const Common::shared_ptr<Core::Device>& controlling,
                                   std::uint16_t number) {
  // Without SAS features, number 5 becomes index 133. The cast keeps 16 bits, so 65500 + 128 =
  // 65628 wraps to 92.
  return PassesSasFeatures(controlling) ? number : std::uint16_t(number + 128);
}

bool ReadsDriveScsiPages(const Common::shared_ptr<Core::Device>& controlling) {
  if (controlling.Get() == nullptr) return true;
  // A storage-system name decides alone: when one is present, the firmware family below is not
  // looked at.
  if (controlling->HasAttribute("ATTR_NAME_STORAGE_SYSTEM_NAME")) {
    const Common::string name = controlling->GetValueString("ATTR_NAME_STORAGE_SYSTEM_NAME");
    return name != "ATTR_VALUE_STORAGE_SYSTEM_NAME_TALLIS_SAS_LFF" &&
           name != "ATTR_VALUE_STORAGE_SYSTEM_NAME_TALLIS_SAS_SFF";
  }
  return !(controlling->HasPrivateAttribute("ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY") &&
           controlling->GetPrivateAttribute("ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY").ToString() ==
               "ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_KELPIE_PYREWICK");
}

Core::OperationReturn VisitPhysicalDrive(Operations::ReadDeviceDiagnosticInfo& operation,
                                         Schema::PhysicalDrive& drive) {
  NodePtr root;
  Core::OperationReturn result =
      Operations::DiagnosticResultFrame(drive, "ATTR_VALUE_TYPE_PHYSICAL_DRIVE", root);
  const Common::shared_ptr<Core::Device> controlling = FindControllingDevice(drive.GetParent());
  BMICDevice* bmic = &drive;
  const std::uint16_t index = DiagnosticDriveIndex(controlling, drive.GetDeviceNumber());

  DumpPhysicalDriveStatus(operation, bmic, root, index);
  if (drive.HasAttributeValue("ATTR_NAME_INTERFACE", "ATTR_VALUE_INTERFACE_SAS_SSD") ||
      drive.HasAttributeValue("ATTR_NAME_INTERFACE", "ATTR_VALUE_INTERFACE_SATA_SSD")) {
    DumpMarrowWearGauge(operation, &drive, root);
  }
  ReadMnpStatistics(bmic, index, 0, root, "ATTR_VALUE_VARIATION_MNP_SINCE_FACTORY",
                    "ATTR_VALUE_VARIATION_MNP_SINCE_FACTORY_CACHED");
  ReadMnpStatistics(bmic, index, 1, root, "ATTR_VALUE_VARIATION_MNP_SINCE_RESET",
                    "ATTR_VALUE_VARIATION_MNP_SINCE_RESET_CACHED");
  if (!PassesSasFeatures(controlling)) {
    DumpSenseMNPViolations(operation, bmic, root);
    MNPParameterControl control(index, 0, 0);
    // Both null variations matter: a success keeps the attributes DumpStructure wrote, and only a
    // cached read has them replaced by a name and variation.
    MnpRead(control, bmic, kMnpParameterControl, root, nullptr, nullptr,
            "ATTR_VALUE_VARIATION_MNP_PARAMETER_CONTROL_CACHED");
  }
  if (PassesSasFeatures(controlling)) {
    SensePhysicalDriveCommand<GetSerialSCSIPhysicalDriveErrorLogTrait, 0> log(index, 0);
    PerformAndDump(log, bmic, "SERIAL_SCSI_PHYSICAL_DRIVE_ERROR_LOG", root);
  } else {
    SensePhysicalDriveCommand<GetParallelSCSIPhysicalDriveErrorLogTrait, 0> log(index, 0);
    PerformAndDump(log, bmic, "PARALLEL_SCSI_PHYSICAL_DRIVE_ERROR_LOG", root);
  }
  if (ReadsDriveScsiPages(controlling)) {
    SCSIDevice* scsi = &drive;
    DumpModeSense10(operation, scsi, root);
    DumpVPDPage80(operation, scsi, root);
    DumpVPDPage83(operation, scsi, root);
  }
  return result;
}
