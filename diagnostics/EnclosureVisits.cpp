/*
 * Builds the diagnostic trees of three kinds of device: a physical drive known by its attributes,
 * an enclosure processor and a storage enclosure. Each visit first takes its root node and its
 * result from DiagnosticResultFrame; later steps only append nodes below that root, so the early
 * returns hand back the same result. The storage enclosure visit walks its port and box list, then
 * finds a processor below it, whose product id chooses between two version reads or none.
 */
#include "diagnostics/EnclosureVisits.h"

#include <cstring>

#include "core/DeviceFinder.h"
#include "core/DeviceOperation.h"
#include "diagnostics/BusParametersDump.h"
#include "diagnostics/DumperFrame.h"
#include "diagnostics/HandBuiltNodes.h"
#include "diagnostics/PhysicalDriveStatusDump.h"
#include "diagnostics/ReadDeviceDiagnosticInfo.h"
#include "diagnostics/SubcomponentVersionsDump.h"
#include "diagnostics/WearGaugeDump.h"
#include "schema/NonTessarDevices.h"
#include "schema/SEP.h"
#include "schema/StorageEnclosure.h"
#include "tables/VendorTables.h"

namespace {

typedef Common::shared_ptr<Core::AttributeComposite> NodePtr;

constexpr char kInterfacePrefix[] = "ATTR_VALUE_INTERFACE_";

// An interface value without the prefix stays as stored.
Common::string InterfaceText(const Common::string& value) {
  const std::size_t prefix = std::strlen(kInterfacePrefix);
  // The prefix must stand at position 0; a value that holds it further on is left whole.
  // "ATTR_VALUE_INTERFACE_SAS_SSD" becomes "SAS_SSD".
  if (value.Find(kInterfacePrefix, 0) != 0) return value;
  return value.Substring(prefix, std::size_t(-1));
}

// The row order is the order of the members in the node. The visit recognizes the "Interface" row
// by its member text, so renaming it here alone would leave the prefix in the shown value.
const struct {
  const char* member;
  const char* attribute;
} kDriveInfoMembers[] = {
    {"Interface", "ATTR_NAME_INTERFACE"},
    {"WWID", "ATTR_NAME_WWID"},
    {"DriveModel", "ATTR_NAME_DRIVE_MODEL"},
    {"SerialNumber", "ATTR_NAME_SERIAL_NUMBER"},
    {"FirmwareRevision", "ATTR_NAME_FIRMWARE_REVISION"},
    {"TotalBlocks", "ATTR_NAME_TOTAL_BLOCKS"},
};

// Exact, case-sensitive comparison of the whole model name.
bool IsVersionBufferModel(const char* modelName) {
  for (const char* model : VendorTables::kVersionBufferEnclosureModels) {
    if (std::strcmp(model, modelName) == 0) return true;
  }
  return false;
}

}  // namespace

// Searches two tables in a fixed order, so an id that matches in both gets kSubcomponentVersions.
// The first table's ids are trimmed like the argument; those of the second are compared as they
// stand.
EnclosureVersionSource EnclosureVersionSourceOf(const Common::string& productId) {
  const Common::string trimmed = productId.Trim();
  for (const VendorTables::EnclosureModelRow& row : VendorTables::kEnclosureModelRows) {
    // A row counts only when its model is also in the version-buffer list; a matching product id
    // under another model lets the search go on.
    if (IsVersionBufferModel(row.modelName) && Common::string(row.productId).Trim() == trimmed) {
      return EnclosureVersionSource::kSubcomponentVersions;
    }
  }
  for (const char* id : VendorTables::kElementDescriptorEnclosures) {
    if (trimmed == id) return EnclosureVersionSource::kEnclosureComponents;
  }
  return EnclosureVersionSource::kNone;
}

Core::OperationReturn VisitNonTessarPhysicalDrive(Operations::ReadDeviceDiagnosticInfo& operation,
                                                  Schema::NonTessarPhysicalDrive& drive) {
  NodePtr root;
  Core::OperationReturn result =
      Operations::DiagnosticResultFrame(drive, "ATTR_VALUE_TYPE_NON_TESSAR_PHYSICAL_DRIVE", root);
  NodePtr info = AddStructureNode(root, "PHYSICAL_DRIVE_INFO");
  for (const auto& row : kDriveInfoMembers) {
    // An attribute the drive lacks leaves its member out, rather than showing it empty.
    if (!drive.HasAttribute(row.attribute)) continue;
    Common::string text = drive.GetValueString(row.attribute);
    if (std::strcmp(row.member, "Interface") == 0) text = InterfaceText(text);
    AddTextMember(info, row.member, text);
  }
  // Compares the stored attribute, which still has its prefix, not the shortened text shown above.
  if (drive.HasAttributeValue("ATTR_NAME_INTERFACE", "ATTR_VALUE_INTERFACE_SAS_SSD") ||
      drive.HasAttributeValue("ATTR_NAME_INTERFACE", "ATTR_VALUE_INTERFACE_SATA_SSD")) {
    DumpMarrowWearGauge(operation, &drive, root);
  }
  return result;
}

Core::OperationReturn VisitSEP(Operations::ReadDeviceDiagnosticInfo& operation, Schema::SEP& sep) {
  NodePtr root;
  Core::OperationReturn result = Operations::DiagnosticResultFrame(sep, "ATTR_VALUE_TYPE_SEP", root);
  const std::uint16_t number = sep.GetDeviceNumber();
  DumpPhysicalDriveStatus(operation, &sep, root, number);
  if (!sep.HasOperation("OPERATION_READ_SEP_INFO")) return result;
  // The revision attribute is looked up only after this operation has succeeded; on failure the
  // drive status dumped above is kept and no revisions node is made.
  const Core::OperationReturn read = sep.Perform(sep.GetOperation("OPERATION_READ_SEP_INFO"));
  if (!read.IsSuccess()) return result;
  NodePtr revisions = AddStructureNode(root, "HARDWARE_REVISIONS");
  if (sep.HasAttribute("ATTR_NAME_ASIC_REVISION")) {
    AddTextMember(revisions, "cASICRevision", sep.GetValueString("ATTR_NAME_ASIC_REVISION"));
  }
  return result;
}

Core::OperationReturn VisitStorageEnclosure(Operations::ReadDeviceDiagnosticInfo& operation,
                                            Schema::StorageEnclosure& enclosure) {
  NodePtr root;
  Core::OperationReturn result =
      Operations::DiagnosticResultFrame(enclosure, "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE", root);
  Common::list<Schema::StorageEnclosure::PortBox>& addresses = enclosure.GetPortBoxList();
  for (auto it = addresses.Begin(); it != addresses.End(); ++it) {
    // The pair is passed in reverse: second comes before first.
    DumpSenseBusParameters(operation, &enclosure, root, (*it).second, (*it).first);
  }
  Core::DeviceFinder finder(enclosure.GetSelf());
  finder.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_SEP"));
  const Common::shared_ptr<Core::Device> sep = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
  if (sep.Get() == nullptr || !sep->HasAttribute("ATTR_NAME_PRODUCT_ID")) return result;
  // The version reads need the SCSI interface of the device found. The raw pointer borrows from
  // sep, which must stay in scope until they are done.
  SCSIDevice* scsi = dynamic_cast<SCSIDevice*>(sep.Get());
  if (scsi == nullptr) return result;
  switch (EnclosureVersionSourceOf(sep->GetValueString("ATTR_NAME_PRODUCT_ID"))) {
    case EnclosureVersionSource::kSubcomponentVersions:
      DumpSubcomponentVersions(operation, scsi, root);
      break;
    case EnclosureVersionSource::kEnclosureComponents:
      DumpEnclosureComponents(operation, scsi, root);
      break;
    case EnclosureVersionSource::kNone:
      break;
  }
  return result;
}
