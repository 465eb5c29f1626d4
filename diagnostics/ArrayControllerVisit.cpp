/*
 * Gathers one controller's diagnostics by running a sequence of dumpers that hang their nodes
 * under a shared root. The result frame comes first because it supplies that root, and the
 * identify command follows because the facts drawn from its reply steer later reads. Location and
 * firmware family then choose the branch, and the VPD pages are read in either case. The dumpers'
 * outcomes are not checked here, so one failed read does not stop the next.
 */
#include "diagnostics/ArrayControllerVisit.h"

#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "common/StringList.h"
#include "core/DeviceLookup.h"
#include "diagnostics/AccessControlListDump.h"
#include "diagnostics/CacheConfigStatusDump.h"
#include "diagnostics/ControllerParametersDump.h"
#include "diagnostics/DumperFrame.h"
#include "diagnostics/ExpansionEraseReads.h"
#include "diagnostics/HostModeDump.h"
#include "diagnostics/IdentifyControllerInterpretation.h"
#include "diagnostics/LocalNvramRead.h"
#include "diagnostics/LoggedInDevicesDump.h"
#include "diagnostics/MNPViolationsDump.h"
#include "diagnostics/MaintenanceOperationDump.h"
#include "diagnostics/ReadDeviceDiagnosticInfo.h"
#include "diagnostics/RedundantControllerParametersDump.h"
#include "diagnostics/ScsiPageDump.h"
#include "diagnostics/SurfaceStatusDump.h"
#include "schema/ArrayController.h"

namespace {

constexpr const char* kKelpiePyrewick = "ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_KELPIE_PYREWICK";

// The drive numbers of every logical drive the controller's controlling
// device holds (a whole storage system for one of its controllers), once
// each.
Common::StringList LogicalDriveNumbers(Schema::ArrayController& controller) {
  Common::StringList numbers(false);
  Common::shared_ptr<Core::Device> controlling = FindControllingDevice(controller.GetSelf());
  Core::DeviceList drives = FindLogicalDrives(controlling);
  for (Core::DeviceList::iterator it = drives.Begin(); it != drives.End(); ++it) {
    // Drives without a number are left out, so the list can be shorter than the set of drives
    // found.
    if ((*it)->HasAttribute("ATTR_NAME_DRIVE_NUMBER"))
      numbers.Add((*it)->GetValueString("ATTR_NAME_DRIVE_NUMBER"));
  }
  return numbers;
}

// An attribute read as text; empty when the device lacks it.
Common::string PrivateText(Schema::ArrayController& controller, const char* name) {
  // The presence test comes first so that a missing attribute compares as unequal to the values
  // tested below, which puts the controller on the default path.
  if (!controller.HasPrivateAttribute(name)) return Common::string();
  return controller.GetPrivateAttribute(name).ToString();
}

}  // namespace

Core::OperationReturn VisitArrayControllerDiagnostics(Operations::ReadDeviceDiagnosticInfo& operation,
                                                      Schema::ArrayController& controller) {
  DiagnosticNode root;
  // The root filled in here is the parent of the nodes added below, while the result itself is
  // returned unchanged at the end.
  Core::OperationReturn result =
      Operations::DiagnosticResultFrame(controller, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER", root);
  // The same controller object is used through two interfaces: the dumpers take either the BMIC or
  // the SCSI view, depending on the commands they send.
  BMICDevice& bmic = controller;
  SCSIDevice& scsi = controller;
  // Collected once before the reads start; ReadExpansionAbility is its one user, on the local
  // path.
  const Common::StringList logicalDrives = LogicalDriveNumbers(controller);

  // These facts keep their initial values if the identify command fails, and sasSupported and
  // boardId are still read further down. Their defaults therefore have to be usable without a
  // reply.
  IdentifyControllerFacts facts;
  SenseControllerCommand<IdentifyControllerTrait> identify(0, 0);
  DiagnosticNode structure = PerformAndDump(identify, &bmic, "IDENTIFY_CONTROLLER", root);
  // A null node means the command failed, so there is no reply data to interpret.
  if (structure.Get() != nullptr) {
    facts = InterpretIdentifyController(structure, identify.GetData(), identify.GetDataSize(),
                                        controller.GetSelf(), bmic);
  }

  const bool local = controller.HasAttributeValue("ATTR_NAME_LOCATION", "ATTR_VALUE_LOCATION_LOCAL");
  // A controller whose information read set no family reads as any other
  // family.
  const bool kelpie = PrivateText(controller, "ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY") == kKelpiePyrewick;
  if (local) {
    DumpCacheConfigStatus(operation, &bmic, root);
    DumpControllerParameters(operation, &bmic, root);
    DumpMaintenanceOperation(operation, &bmic, root);
    // The two MNP reads are left out for the kelpie family, which gets the redundancy, host-mode
    // and logged-in-device reads further down instead.
    if (!kelpie) {
      DumpMNPStatus(operation, &bmic, root);
      DumpSenseMNPViolations(operation, &bmic, root);
    }
    DumpSubsystemParameters(operation, &bmic, root);
    DumpSurfaceStatus(operation, &bmic, root);
    ReadExpansionAbility(bmic, root, logicalDrives);
    if (kelpie) {
      DumpRedundantControllerParameters(operation, &bmic, root);
      DumpHostModeAttributes(operation, &scsi, root);
      DumpHostModeElements(operation, &scsi, root);
      // The access list needs three conditions at once: a local controller, the kelpie family and
      // this controller name.
      if (controller.HasAttributeValue("ATTR_NAME_CONTROLLER_NAME",
                                       "ATTR_VALUE_CONTROLLER_NAME_TALLIS_SAS")) {
        DumpAccessControlList(operation, &scsi, root);
      }
      DumpLoggedInDevices(operation, &bmic, root, 0, 1, "ATTR_VALUE_BUS_TYPE_SCSI");
    }
  } else {
    // A controller that is not local gets the redundancy and logged-in-device reads whatever its
    // family, and none of the cache, parameter or surface reads above.
    DumpRedundantControllerParameters(operation, &bmic, root);
    // A controller whose information read set no bus type reads as one of
    // no known bus.
    const Common::string busType = controller.HasAttribute("ATTR_NAME_BUS_TYPE")
                                       ? controller.GetValueString("ATTR_NAME_BUS_TYPE")
                                       : Common::string();
    // The sixth argument follows the identify reply here, 1 with SAS support and 0 without, where
    // the local call passes a fixed 1 and a fixed bus type.
    DumpLoggedInDevices(operation, &bmic, root, 0, facts.sasSupported ? 1 : 0, busType);
  }
  if (PrivateText(controller, "ATTR_NAME_DRIVE_ERASE_SUPPORTED") == "ATTR_VALUE_DRIVE_ERASE_SUPPORTED_TRUE") {
    ReadEraseState(bmic, root);
  }
  DumpVPDPage80(operation, &scsi, root);
  DumpVPDPage83(operation, &scsi, root);
  // Depends on the board id from the identify reply, so it cannot be moved ahead of that command.
  if (local && !kelpie) ReadLocalNvram(bmic, root, facts.boardId);
  return result;
}
