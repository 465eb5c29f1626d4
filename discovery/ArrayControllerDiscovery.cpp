/*
 * Finds array controllers and publishes them as children: local ones from the host iterator under
 * the root, remote ones from a storage system's paths under that system. Both visits build an
 * identity key, create the controller with its limits and feature flags, publish location and
 * name, and discard it if it ends up without a name. The name has to be set before
 * ReadControllerFirmwareRevision runs, because the revision's format depends on it. Publishing the
 * child comes last, when its attributes are complete.
 */
#include "discovery/ArrayControllerDiscovery.h"

#include "commands/CommandReport.h"
#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "common/TraceLog.h"
#include "discovery/CodeNames.h"
#include "discovery/DiscoveryMask.h"
#include "discovery/DiscoveryText.h"
#include "schema/DezOraz.h"
#include "schema/StorageSystem.h"
#include "selk/DeviceIterators.h"
#include "selk/Library.h"
#include "selk/Transports.h"

using Discovery::DecimalText;
using Discovery::PublishText;

namespace {

typedef SenseControllerCommand<IdentifyControllerTrait> IdentifyController;
typedef SenseControllerCommand<SenseSubsystemInformationTrait> SenseSubsystemInformation;

// A field with all bits set counts as not reported and is left out. Domain 0, bus 3, device 0,
// function 1 give "0_3_0_1"; with no field reported the key is empty, which sends the caller on to
// its next rule.
Common::string PciKey(const _SELK_HOST_DEVICE_INFO& info) {
  Common::string key;
  if (info.pciDomain != 0xFFFF) {
    key += DecimalText(info.pciDomain) + "_";
  }
  if (info.pciBus != 0xFF) {
    key += DecimalText(info.pciBus) + "_";
  }
  if (info.pciDevice != 0xFF) {
    key += DecimalText(info.pciDevice) + "_";
  }
  if (info.pciFunction != 0xFF) {
    key += DecimalText(info.pciFunction);
  }
  return key;
}

// The first rule that gives a key: serial numbers, slot, full location, PCI
// location, handle.
Common::string LocalIdentityKey(BMICDevice& device, const _SELK_HOST_DEVICE_INFO& info, SELK_HANDLE handle) {
  SenseSubsystemInformation subsystem(0, 0);
  if (subsystem.Perform(device)) {
    // Trimmed so that a serial number made only of blanks counts as missing and the cache's serial
    // number is tried instead.
    Common::string key = Discovery::FieldText(subsystem.Data()->sControllerSerialNumber).Trim();
    if (key.IsEmpty()) {
      key = Discovery::FieldText(subsystem.Data()->sCacheSerialNumber).Trim();
    }
    if (!key.IsEmpty()) {
      return key;
    }
  }
  const char* suffix = Discovery::IsSlotSuffixSubsystemId(info.pciSubsystemId) ? "b" : "";
  // Gives "slot_3", or "slot_3b" for a subsystem ID that takes the suffix. Kind 1 without a slot
  // number also fails the next test and goes on to the PCI location.
  if (info.locationKind == 1 && info.slot != 0xFF) {
    return Common::string("slot_") + DecimalText(info.slot) + suffix;
  }
  // Here the slot number alone does not identify the place, so the cabinet, cell and I/O chassis
  // numbers are joined to it in a fixed order.
  if (info.locationKind == 0) {
    return Common::string("slot_") + DecimalText(info.slot) + "_" + DecimalText(info.cabinet) + "_" +
           DecimalText(info.cell) + "_" + DecimalText(info.ioCabinet) + "_" + DecimalText(info.ioBay) + "_" +
           DecimalText(info.ioChassis) + suffix;
  }
  Common::string key = PciKey(info);
  // The handle is the last resort, so the key is built even when the controller reports nothing
  // usable.
  return key.IsEmpty() ? Discovery::HandleText(handle) : key;
}

void PublishControllerLocation(Core::Device& controller, const _SELK_HOST_DEVICE_INFO& info) {
  PublishText(controller, "ATTR_NAME_LOCATION", "ATTR_VALUE_LOCATION_LOCAL");
  PublishText(controller, "ATTR_NAME_BUS_TYPE", BusTypeName(info.busType));
  if (info.bladeSlot != 0xFF) {
    PublishText(controller, "ATTR_NAME_BLADE_SLOT", DecimalText(info.bladeSlot));
  }
  Discovery::PublishPciLocation(controller, info);
  Discovery::PublishSlotLocation(controller, info);
  PublishText(controller, "ATTR_NAME_SUBSYSTEM_ID", DecimalText(info.pciSubsystemId));
  Discovery::PublishSlotSuffix(controller, info.pciSubsystemId);
}

}  // namespace

// Can be called again on the same root: the notice is either refreshed or removed, so an outdated
// one does not linger.
void PublishLibraryVersion(Core::Device& root) {
  char version[32] = {};
  // Success is a nonzero return here, but zero for GetObjectInfo below.
  if (Selk::TheLibrary().GetVersion(version, sizeof version) != 0) {
    PublishText(root, "ATTR_NAME_SELK_VERSION", Discovery::FixedFieldText(version, sizeof version));
  }
  _SELK_LIBRARY_NOTICE notice{};
  uint32_t length = sizeof notice;
  // The length goes in as the buffer's size and must come back unchanged; a shorter answer would
  // leave notice.kind or notice.text only partly filled.
  if (Selk::TheLibrary().GetObjectInfo(nullptr, SELK_INFO_LIBRARY_NOTICE, 0, &notice, &length) == 0 &&
      length == sizeof notice && notice.kind == SELK_LIBRARY_NOTICE_STATE_SET_ASIDE) {
    PublishText(root, "ATTR_NAME_SELK_NOTICE", Discovery::FixedFieldText(notice.text, sizeof notice.text));
  } else if (root.HasAttribute("ATTR_NAME_SELK_NOTICE")) {
    root.RemoveAttribute("ATTR_NAME_SELK_NOTICE");
  }
}

// Requires the controller's name attribute to be published already, since the firmware family is
// derived from it. If the identify command fails, its status is returned and no version is
// published.
Core::OperationReturn ReadControllerFirmwareRevision(Schema::ArrayController& controller) {
  Core::OperationReturn result;
  IdentifyController identify(0, 0);
  if (!PerformBmicCommandAndReport(identify, controller, result)) {
    return result;
  }
  // Built with an explicit length because the field has a fixed size and need not end in NUL.
  Common::string revision(identify.Data()->sRAMFirmwareRev, sizeof identify.Data()->sRAMFirmwareRev);
  const Common::string family =
      Discovery::FirmwareFamilyFromControllerName(controller.GetValueString("ATTR_NAME_CONTROLLER_NAME"));
  if (family == "ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_KELPIE_PYREWICK") {
    const Common::string trimmed = revision.Trim();
    // Four characters are read as two of major and two of minor version, without a leading zero:
    // "0123" becomes "1.23" and "1234" becomes "12.34". Any other length is published as it was
    // read.
    if (trimmed.Length() == 4) {
      const char* c = trimmed.CStr();
      revision = (c[0] == '0' ? Common::string() : Common::string(c, 1)) + Common::string(c + 1, 1) + "." +
                 Common::string(c + 2, 2);
    }
  }
  PublishText(controller, "ATTR_NAME_FIRMWARE_VERSION", revision);
  return result;
}

namespace Operations {

Core::OperationReturn DiscoverArrayController::Visit(Schema::DezOraz& root) {
  Core::OperationReturn result;
  HostControllerIterator controllers;
  PublishLibraryVersion(root);
  for (HostControllerIterator::const_iterator it = controllers.Begin(); it != controllers.End(); ++it) {
    const SELK_HANDLE handle = *it;
    const _SELK_HOST_DEVICE_INFO info = controllers.GetHostInfo(handle);
    // A temporary transport on the same handle: the key and the drive limits have to be known
    // before the controller object can be constructed.
    ConcreteBMICDevice probe(handle, 0, 32, 128);
    const Common::string key = LocalIdentityKey(probe, info, handle);
    IdentifyController identify(0, 0);
    identify.Perform(probe);
    Schema::ArrayController* controller = new Schema::ArrayController(
        handle, 0, MaxLogicalDrives(*identify.Data()), MaxPhysicalDrives(*identify.Data()), key);
    controller->SetFeatureFlags(*identify.Data());
    PublishControllerLocation(*controller, info);
    const Common::string name = Discovery::ControllerNameFromSubsystemId(DecimalText(info.pciSubsystemId));
    if (!name.IsEmpty() && IsControllerNameAllowed(name)) {
      PublishText(*controller, "ATTR_NAME_CONTROLLER_NAME", name);
    }
    // An unknown or disallowed name was not published above, so this one test covers both cases.
    // The controller has no parent yet, so it must be deleted here.
    if (!controller->HasAttribute("ATTR_NAME_CONTROLLER_NAME")) {
      delete controller;
      continue;
    }
    // A failed revision read does not hold the controller back; it is still published, just
    // without a firmware version.
    result = ReadControllerFirmwareRevision(*controller);
    Discovery::PublishChild(root, controller);
  }
  return result;
}

Core::OperationReturn DiscoverArrayController::Visit(Schema::StorageSystem& system) {
  Core::OperationReturn result;
  // Taken from the system's product ID once, so all its controllers share the same name.
  const Common::string name = Discovery::ControllerNameFromSubsystemId(system.GetProductId());
  for (Common::list<StorageSystemPath>::iterator path = system.GetPaths().Begin();
       path != system.GetPaths().End(); ++path) {
    if (path->controllerSerialNumber.IsEmpty()) {
      // Controllers without a serial number would all share one identity.
      Common::Trace("Storage system controller %s skipped: it reports no serial number",
                    Discovery::HandleText(path->remoteHandle).CStr());
      continue;
    }
    IdentifyController identify(0, 0);
    identify.Perform(system);
    Common::string key = path->controllerSerialNumber;
    // Separates paths that report the same serial number on different targets: serial "S1" on
    // target 2 gives "S1_P2". Without a target the serial number stands alone.
    if (path->target != 0xFF) {
      key += Common::string("_P") + DecimalText(path->target);
    }
    // The drive limits come from the storage system here, not from the identify data as they do
    // for a local controller.
    Schema::ArrayController* controller = new Schema::ArrayController(
        path->remoteHandle, 1, system.GetMaxLogicalDrives(), system.GetMaxPhysicalDrives(), key);
    controller->SetFeatureFlags(*identify.Data());
    PublishText(*controller, "ATTR_NAME_LOCATION", "ATTR_VALUE_LOCATION_REMOTE");
    PublishText(*controller, "ATTR_NAME_BUS_TYPE", system.GetBusType());
    // What tells the box's controllers apart, where they are shown and named.
    PublishText(*controller, "ATTR_NAME_CONTROLLER_SERIAL_NUMBER", path->controllerSerialNumber);
    if (IsControllerNameAllowed(name)) {
      PublishText(*controller, "ATTR_NAME_CONTROLLER_NAME", name);
    }
    if (!controller->HasAttribute("ATTR_NAME_CONTROLLER_NAME")) {
      delete controller;
      continue;
    }
    result = ReadControllerFirmwareRevision(*controller);
    // The same target number that went into the key, shown only when the path has one.
    if (path->target != 0xFF) {
      PublishText(*controller, "ATTR_NAME_HBA_PORT", DecimalText(path->target));
    }
    Discovery::PublishChild(system, controller);
  }
  return result;
}

}  // namespace Operations
