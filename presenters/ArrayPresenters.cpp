/*
 * Fills in the display properties of arrays and remote volumes: icons, counts, labels and a boot
 * overlay. The work happens in the constructors, which read attributes and associations from the
 * device and store the results with SetProperty. Array status takes another path: a table of
 * rules, shared by the array presenters and filled on first use, is applied to each device.
 */
#include "presenters/ArrayPresenters.h"

#include <cstdint>

#include "common/Convert.h"
#include "core/DeviceAssociation.h"
#include "core/DeviceLookup.h"
#include "presenters/PropertyKeys.h"

namespace ZAVOWEBCORE {

namespace {

// Rows are added to the table in this order. The last number is not a unique key: the primary and
// backup split mirror rows both carry 804.
const StatusRuleRow kArrayRules[] = {
    {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED", "STR_MSG_ARRAY_FAILED", 3, 299},
    {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_HAS_FAILED_PHYSICAL_DRIVE",
     "STR_MSG_ARRAY_HAS_FAILED_PHYSICAL_DRIVE", 3, 298},
    {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_HAS_ERASING_DRIVE", "STR_MSG_ARRAY_HAS_ACTIVE_ERASE", 2, 801},
    {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_SPARE_DRIVE_SIZE_TOO_SMALL",
     "STR_WARN_ARRAY_SPARE_DRIVE_SIZE_TOO_SMALL", 2, 802},
    {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_LOGICAL_DRIVES_NOT_CONTIGUOUS", "STR_MSG_ARRAY_GAPS", 2, 803},
    {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_HAS_INITIALIZING_LOGICAL_DRIVE", "STR_MSG_ARRAY_PARITY_RPI", 2,
     808},
    {"ATTR_NAME_ARRAY_TYPE", "ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_PRIMARY",
     "STR_MSG_ARRAY_IS_SPLIT_MIRROR_PRIMARY", 1, 804},
    {"ATTR_NAME_ARRAY_TYPE", "ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP",
     "STR_MSG_ARRAY_IS_SPLIT_MIRROR_BACKUP", 1, 804},
    {"ATTR_NAME_ARRAY_TYPE", "ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN",
     "STR_MSG_ARRAY_IS_SPLIT_MIRROR_BACKUP_ORPHAN", 2, 805},
};

// The table is constructed empty on the first call, so it does not depend on the order in which
// static objects of different source files are initialized.
StatusRuleTable& ArrayStatusRules() {
  static StatusRuleTable table;
  return table;
}

}  // namespace

// The word is the middle of an icon file name: ATTR_VALUE_INTERFACE_SATA_SSD leads to
// images/arraysatassd60.png. An empty or unlisted value falls through to scsi, so an array without
// an interface still gets an icon.
const char* InterfaceIconWord(const Common::string& value) {
  if (value == "ATTR_VALUE_INTERFACE_SAS" || value == "ATTR_VALUE_INTERFACE_SAS_LOGICAL") return "sas";
  if (value == "ATTR_VALUE_INTERFACE_SAS_SSD") return "sasssd";
  if (value == "ATTR_VALUE_INTERFACE_SATA" || value == "ATTR_VALUE_INTERFACE_SATA_LOGICAL") return "sata";
  if (value == "ATTR_VALUE_INTERFACE_SATA_SSD") return "satassd";
  return "scsi";
}

CArrayPresenter::CArrayPresenter(const DevicePtr& device, const MapperPtr& mapper)
    : CDevicePresenter(device, mapper) {
  Core::Device& array = GetDevice();
  SetStatus();

  // An array that lacks its interface, letter or data drives shows them empty.
  const Common::string interfaceValue = AttributeText(array, "ATTR_NAME_INTERFACE");
  const Common::string word = InterfaceIconWord(interfaceValue);
  SetProperty(kGuiIconLarge, "images/array" + word + "60.png");
  SetProperty(kGuiIconSmall, "images/array" + word + "20.png");

  Core::DeviceList logicalDrives =
      FindDescendants(GetDevicePtr(), Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_LOGICAL_DRIVE"));
  // Not stored as a property of its own; it only becomes the last argument of the label.
  const uint64_t logicalDriveCount = logicalDrives.Size();

  // Stays 0, and is shown as "0", when the association is absent or null.
  uint16_t dataDrives = 0;
  if (array.HasAssociation("ASSOCIATION_DATA_DRIVE")) {
    Common::shared_ptr<Core::DeviceAssociation> association = array.GetAssociation("ASSOCIATION_DATA_DRIVE");
    if (association.Get() != nullptr) {
      for (Core::DeviceList::iterator it = association->DevicesBegin(); it != association->DevicesEnd();
           ++it) {
        ++dataDrives;
      }
    }
  }
  SetProperty(kGuiNumDataDrives, Common::ToString(dataDrives));

  // Set to empty first, so the property exists even when the attribute is absent or the number is
  // too small.
  SetProperty(kGuiFreeBlocks, Common::string());
  if (array.HasAttribute("ATTR_NAME_FREE_BLOCKS")) {
    const Common::string text = array.GetValueString("ATTR_NAME_FREE_BLOCKS");
    uint64_t blocks = 0;
    Common::StringToUInt64(blocks, text);
    // The bound is inclusive: 32129 leaves the property empty, while 32130 is shown, as the
    // device's own text rather than a reformatted number.
    if (blocks >= 32130) SetProperty(kGuiFreeBlocks, text);
  }

  // The order decides when several cases fit: a backup or cache array that also has spare drives
  // keeps its backup or cache name, and the spare name is used only when neither applies.
  const char* nameId = "STR_ARRAY_NAME";
  if (AttributeIs(array, "ATTR_NAME_ARRAY_TYPE", "ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP") ||
      AttributeIs(array, "ATTR_NAME_ARRAY_TYPE", "ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN")) {
    nameId = "STR_SPLIT_MIRROR_SET_BACKUP_ARRAY_NAME";
  } else if (AttributeIs(array, "ATTR_NAME_ARRAY_TYPE", "ATTR_VALUE_ARRAY_TYPE_CACHE")) {
    nameId = "STR_CACHE_ARRAY_NAME";
  } else if (array.HasAssociation("ASSOCIATION_SPARE_DRIVE")) {
    nameId = "STR_ARRAY_NAME_WITH_SPARE";
  }
  // All four names receive the same three arguments in the same order: interface, array label,
  // logical drive count. A new name string has to fit that order.
  SetProperty(kGuiLabel, MapWithArguments(nameId, FormatValue("ATTR_NAME_INTERFACE", interfaceValue),
                                          FormatValue("ATTR_NAME_ARRAY_NUMBER",
                                                      AttributeText(array, "ATTR_NAME_ARRAY_LABEL")),
                                          Common::ToString(logicalDriveCount)));
  // Copies the finished label, so it must come after the line that sets it.
  SetProperty(kGuiLabelShort, GetProperty(kGuiLabel));
}

void CArrayPresenter::SetStatus() {
  StatusRuleTable& table = ArrayStatusRules();
  // The first array presenter fills the shared table. Later ones find it filled and skip the loop,
  // which would otherwise add every rule again.
  if (table.IsEmpty()) {
    for (const StatusRuleRow& row : kArrayRules) {
      AddStatusRule(table, row);
    }
  }
  ApplyStatusRules(GetDevice(), table);
}

CRemoteVolumePresenter::CRemoteVolumePresenter(const DevicePtr& device, const MapperPtr& mapper)
    : CDevicePresenter(device, mapper) {
  Core::Device& volume = GetDevice();
  // Holding the shared pointer for the whole constructor keeps the controller reference below
  // valid.
  const Common::shared_ptr<Core::Device> parent = volume.GetParent();
  if (parent.Get() != nullptr &&
      AttributeIs(*parent.Get(), "ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER") &&
      volume.HasAttribute("ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER")) {
    // A volume without its identifier is no boot volume.
    const Common::string id = volume.GetValueString("ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER");
    Core::Device& controller = *parent.Get();
    // Either boot setting is enough: if the primary names another volume but the secondary equals
    // this identifier, the volume is marked. Each attribute is checked for presence before its
    // value is read.
    const bool boot = (controller.HasAttribute("ATTR_NAME_BOOT_VOLUME_PRIMARY") &&
                       controller.GetValueString("ATTR_NAME_BOOT_VOLUME_PRIMARY") == id) ||
                      (controller.HasAttribute("ATTR_NAME_BOOT_VOLUME_SECONDARY") &&
                       controller.GetValueString("ATTR_NAME_BOOT_VOLUME_SECONDARY") == id);
    if (boot) SetProperty(kGuiOverlayTlIconSmall, "images/boot12.png");
  }
  // Set for every remote volume, whatever its parent; only the overlay depends on the checks
  // above.
  SetProperty(kGuiIconSmall, "images/remvol20.png");
}

}  // namespace ZAVOWEBCORE
