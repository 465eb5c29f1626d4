#include "diagnostics/ArrayControllerVisit.h"

#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "common/StringList.h"
#include "core/DeviceLookup.h"
#include "diagnostics/CacheConfigStatusDump.h"
#include "diagnostics/ControllerParametersDump.h"
#include "diagnostics/DumperFrame.h"
#include "diagnostics/ExpansionEraseReads.h"
#include "diagnostics/IdentifyControllerInterpretation.h"
#include "diagnostics/LocalNvramRead.h"
#include "diagnostics/ReadDeviceDiagnosticInfo.h"
#include "diagnostics/RedundantControllerParametersDump.h"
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
    if ((*it)->HasAttribute("ATTR_NAME_DRIVE_NUMBER"))
      numbers.Add((*it)->GetValueString("ATTR_NAME_DRIVE_NUMBER"));
  }
  return numbers;
}

// An attribute read as text; empty when the device lacks it.
Common::string PrivateText(Schema::ArrayController& controller, const char* name) {
  if (!controller.HasPrivateAttribute(name)) return Common::string();
  return controller.GetPrivateAttribute(name).ToString();
}

}  // namespace

Core::OperationReturn VisitArrayControllerDiagnostics(Operations::ReadDeviceDiagnosticInfo& operation,
                                                      Schema::ArrayController& controller) {
  DiagnosticNode root;
  Core::OperationReturn result =
      Operations::DiagnosticResultFrame(controller, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER", root);
  BMICDevice& bmic = controller;
  const Common::StringList logicalDrives = LogicalDriveNumbers(controller);

  IdentifyControllerFacts facts;
  SenseControllerCommand<IdentifyControllerTrait> identify(0, 0);
  DiagnosticNode structure = PerformAndDump(identify, &bmic, "IDENTIFY_CONTROLLER", root);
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
    // Interim: calls DumpMaintenanceOperation once it lands
    if (!kelpie) {
      DumpMNPStatus(operation, &bmic, root);
      // Interim: calls DumpSenseMNPViolations once it lands
    }
    DumpSubsystemParameters(operation, &bmic, root);
    // Interim: calls DumpSurfaceStatus once it lands
    ReadExpansionAbility(bmic, root, logicalDrives);
    if (kelpie) {
      DumpRedundantControllerParameters(operation, &bmic, root);
      // Interim: calls DumpHostModeAttributes once it lands
      // Interim: calls DumpHostModeElements once it lands
      if (controller.HasAttributeValue("ATTR_NAME_CONTROLLER_NAME",
                                       "ATTR_VALUE_CONTROLLER_NAME_TALLIS_SAS")) {
        // Interim: calls DumpAccessControlList once it lands
      }
      // Interim: calls DumpLoggedInDevices once it lands (target 0, identifiers as hexadecimal,
      // bus type "ATTR_VALUE_BUS_TYPE_SCSI")
    }
  } else {
    DumpRedundantControllerParameters(operation, &bmic, root);
    // Interim: calls DumpLoggedInDevices once it lands (target 0, identifiers as hexadecimal when
    // facts.sasSupported, bus type: the controller's "ATTR_NAME_BUS_TYPE" text, empty when missing)
  }
  if (PrivateText(controller, "ATTR_NAME_DRIVE_ERASE_SUPPORTED") == "ATTR_VALUE_DRIVE_ERASE_SUPPORTED_TRUE") {
    ReadEraseState(bmic, root);
  }
  // Interim: calls DumpVPDPage80 once it lands
  // Interim: calls DumpVPDPage83 once it lands
  if (local && !kelpie) ReadLocalNvram(bmic, root, facts.boardId);
  return result;
}
