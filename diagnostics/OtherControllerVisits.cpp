/*
 * Builds the diagnostic result for five kinds of device. Each visit passes an empty root to
 * DiagnosticResultFrame along with the device's type key, then lets dumpers or
 * AddAttributeStructure add their nodes under that root. The frame therefore has to come before
 * the other steps. The result is returned as the frame made it, because no visit assigns a
 * dumper's outcome to it.
 */
#include "diagnostics/OtherControllerVisits.h"

#include <cstddef>
#include <cstdint>

#include "diagnostics/BusParametersDump.h"
#include "diagnostics/DumperFrame.h"
#include "diagnostics/PhysicalDriveStatusDump.h"
#include "diagnostics/ReadDeviceDiagnosticInfo.h"
#include "diagnostics/ScsiPageDump.h"
#include "schema/DriveCage.h"
#include "schema/ExternalArrayController.h"
#include "schema/HostBusAdapter.h"
#include "schema/NonTessarDevices.h"
#include "schema/SEP.h"

namespace {

// Pairs the member name shown in the dump with the key of the device attribute that supplies its
// text.
struct AttributeMember {
  const char* member;
  const char* attribute;
};

// The order of the rows is the order of the members in the dump, here and in the table below.
const AttributeMember kNonTessarControllerInfo[] = {
    {"ControllerDescription", "ATTR_NAME_CONTROLLER_DESCRIPTION"},
    {"DeviceName", "ATTR_NAME_CONTROLLER_DEVICE_NAME"},
    {"PCIBus", "ATTR_NAME_PCI_BUS"},
    {"PCIDevice", "ATTR_NAME_PCI_DEVICE"},
    {"PCIFunction", "ATTR_NAME_PCI_FUNCTION"},
    {"PCISubsystemID", "ATTR_NAME_SUBSYSTEM_ID"},
};

const AttributeMember kExternalControllerInfo[] = {
    {"VendorID", "ATTR_NAME_VENDOR_ID"},
    {"ProductID", "ATTR_NAME_PRODUCT_ID"},
    {"FirmwareRevision", "ATTR_NAME_FIRMWARE_REVISION"},
    {"ControllerPort", "ATTR_NAME_CONTROLLER_PORT"},
    {"WWID", "ATTR_NAME_WWID"},
    {"ActivePort", "ATTR_NAME_ACTIVE_PORT"},
    {"TBMAddress", "ATTR_NAME_TBM_ADDRESS"},
    {"EnclosureAddress", "ATTR_NAME_ENCLOSURE_ADDRESS"},
};

// A structure of the device's own attributes: one "char []" member per
// attribute it has, in the table's order; the node is added even when none
// is there.
template <std::size_t N>
void AddAttributeStructure(Core::Device& device, const Common::shared_ptr<Core::AttributeComposite>& root,
                           const char* structure, const AttributeMember (&rows)[N]) {
  // The table's length is deduced from the array, so a new row needs no count changed elsewhere.
  Common::shared_ptr<Core::AttributeComposite> node = AddStructureNode(root, structure);
  for (const AttributeMember& row : rows) {
    // An attribute the device does not have leaves no member at all, which keeps it distinct from
    // one that is present with empty text, shown with size 0.
    if (!device.HasAttribute(row.attribute)) continue;
    const Common::string text = device.GetValueString(row.attribute);
    Core::AttributeMap map;
    map.Insert(Core::Attribute("ATTR_NAME_TYPE", Core::AttributeValue("char []")));
    // The size is the length of the text itself, without a terminator: "1.20" gives 4.
    map.Insert(Core::Attribute("ATTR_NAME_SIZE", Core::AttributeValue(std::uint64_t(text.Length()))));
    map.Insert(Core::Attribute("ATTR_NAME_NAME", Core::AttributeValue(row.member)));
    map.Insert(Core::Attribute("ATTR_NAME_VALUE", Core::AttributeValue(text)));
    node->Add(Common::shared_ptr<Core::AttributeComposite>(
        new Core::AttributeComposite("ATTR_NAME_MEMBER", Core::AttributeValue(map))));
  }
}

}  // namespace

// The operation parameter is unnamed because this visit reads only attributes the device already
// holds and has no dumper to pass it to.
Core::OperationReturn VisitNonTessarControllerDiagnostics(Operations::ReadDeviceDiagnosticInfo&,
                                                          Schema::NonTessarController& device) {
  Common::shared_ptr<Core::AttributeComposite> root;
  Core::OperationReturn result =
      Operations::DiagnosticResultFrame(device, "ATTR_VALUE_TYPE_NON_TESSAR_CONTROLLER", root);
  AddAttributeStructure(device, root, "NON_TESSAR_CONTROLLER_INFO", kNonTessarControllerInfo);
  return result;
}

Core::OperationReturn VisitExternalArrayControllerDiagnostics(Operations::ReadDeviceDiagnosticInfo& operation,
                                                              Schema::ExternalArrayController& device) {
  Common::shared_ptr<Core::AttributeComposite> root;
  Core::OperationReturn result =
      Operations::DiagnosticResultFrame(device, "ATTR_VALUE_TYPE_EXTERNAL_ARRAY_CONTROLLER", root);
  // The status read is addressed by the controller's own device number, as for a physical drive.
  // Its outcome is not tested, so the attribute structure follows in either case.
  DumpPhysicalDriveStatus(operation, &device, root, device.GetDeviceNumber());
  AddAttributeStructure(device, root, "DEVICE_INFO", kExternalControllerInfo);
  return result;
}

Core::OperationReturn VisitDriveCageDiagnostics(Operations::ReadDeviceDiagnosticInfo& operation,
                                                Schema::DriveCage& device) {
  Common::shared_ptr<Core::AttributeComposite> root;
  Core::OperationReturn result =
      Operations::DiagnosticResultFrame(device, "ATTR_VALUE_TYPE_DRIVE_CAGE", root);
  // The box number goes before the port number. Both come from the cage itself, so the parameters
  // belong to the place where this cage sits.
  DumpSenseBusParameters(operation, &device, root, device.GetBoxNumber(), device.GetPortNumber());
  return result;
}

Core::OperationReturn VisitExpanderDiagnostics(Operations::ReadDeviceDiagnosticInfo& operation,
                                               Schema::Expander& device) {
  Common::shared_ptr<Core::AttributeComposite> root;
  Core::OperationReturn result = Operations::DiagnosticResultFrame(device, "ATTR_VALUE_TYPE_EXPANDER", root);
  // An expander is read through the same status dumper as an external array controller, again
  // under its own device number.
  DumpPhysicalDriveStatus(operation, &device, root, device.GetDeviceNumber());
  return result;
}

Core::OperationReturn VisitHostBusAdapterDiagnostics(Operations::ReadDeviceDiagnosticInfo& operation,
                                                     Schema::HostBusAdapter& device) {
  Common::shared_ptr<Core::AttributeComposite> root;
  Core::OperationReturn result = Operations::DiagnosticResultFrame(device, "ATTR_VALUE_TYPE_HBA", root);
  // Page 0x83 is read whether or not page 0x80 was.
  DumpVPDPage80(operation, &device, root);
  // The root is shared by both pages, so their nodes end up side by side, page 0x80 first.
  DumpVPDPage83(operation, &device, root);
  return result;
}
