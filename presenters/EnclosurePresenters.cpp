/*
 * Fills the display properties of storage enclosures, drive cages and tape drives. Each
 * constructor lets the base place its default entries and then sets icons and labels over them;
 * the enclosure and the tape drive also run their SetStatus first. The status rules sit in
 * function-local static tables, filled by the first presenter of the kind and only read after
 * that. The enclosure looks further than its own attributes: it searches the devices below it for
 * drive cages, to add up bays, and for a processor, to copy versions.
 */
#include "presenters/EnclosurePresenters.h"

#include <cstdint>

#include "common/Convert.h"
#include "core/DeviceLookup.h"
#include "presenters/PropertyKeys.h"

namespace ZAVOWEBCORE {

namespace {

// The columns are attribute, value, message id, severity and message code. A degraded fan raises a
// warning (2) and a failed one an error (3). Row order matters only among rows of one attribute,
// since the table itself is sorted by attribute name.
const StatusRuleRow kEnclosureRules[] = {
    {"ATTR_NAME_FAN_STATUS", "ATTR_VALUE_FAN_STATUS_DEGRADED", "STR_MSG_FAN_DEGRADED", 2, 331},
    {"ATTR_NAME_FAN_STATUS", "ATTR_VALUE_FAN_STATUS_FAILURE", "STR_MSG_FAN_FAILURE", 3, 332},
    {"ATTR_NAME_POWER_SUPPLY_STATUS", "ATTR_VALUE_POWER_SUPPLY_STATUS_REDUNDANT_DEGRADED",
     "STR_WARN_STORAGE_ENCLOSURE_PS_REDUNDANT_DEGRADED", 2, 850},
    {"ATTR_NAME_MULTI_DOMAIN_STATUS", "ATTR_VALUE_MULTI_DOMAIN_STATUS_CABLING_NOT_RECOMMENDED",
     "STR_WARN_NOT_RECOMMENDED_REDUNDANT_CABLING", 2, 797},
};

// These names serve both as the attribute read from the processor and as the key written to the
// enclosure's map, so an entry added here is shown under the same name.
const char* const kProcessorVersions[] = {
    "ATTR_NAME_SEP_VERSION",
    "ATTR_NAME_BPM_VERSION",
    "ATTR_NAME_FCM_VERSION",
    "ATTR_NAME_HMM_VERSION",
    "ATTR_NAME_7_SEGMENT_LED_DISPLAY_VERSION",
    "ATTR_NAME_ISMIC_VERSION",
    "ATTR_NAME_POWER_SUPPLY_VERSION",
    "ATTR_NAME_DRIVE_BAY_VERSION",
    "ATTR_NAME_DRIVE_BAY_CONNECTOR_VERSION",
    "ATTR_NAME_ENCLOSURE_VERSION",
    "ATTR_NAME_FAN_MODULE_1_VERSION",
    "ATTR_NAME_FAN_MODULE_2_VERSION",
    "ATTR_NAME_PORT_A_ENCLOSURE_LINK_MODULE_VERSION",
    "ATTR_NAME_PORT_A1_SAS_EXTERNAL_CONNECTOR_VERSION",
    "ATTR_NAME_PORT_A2_SAS_EXTERNAL_CONNECTOR_VERSION",
    "ATTR_NAME_PORT_A_SAS_EXPANDER_VERSION",
    "ATTR_NAME_PORT_A_ALPHANUMERIC_DISPLAY_VERSION",
    "ATTR_NAME_PORT_A_TEMPERATURE_SENSOR_VERSION",
    "ATTR_NAME_PORT_B_ENCLOSURE_LINK_MODULE_VERSION",
    "ATTR_NAME_PORT_B1_SAS_EXTERNAL_CONNECTOR_VERSION",
    "ATTR_NAME_PORT_B2_SAS_EXTERNAL_CONNECTOR_VERSION",
    "ATTR_NAME_PORT_B_SAS_EXPANDER_VERSION",
    "ATTR_NAME_PORT_B_ALPHANUMERIC_DISPLAY_VERSION",
    "ATTR_NAME_PORT_B_TEMPERATURE_SENSOR_VERSION",
    "ATTR_NAME_MIDPLANE_LOGIC_VERSION",
    "ATTR_NAME_LED_CONTROL_PSOC_VERSION",
    "ATTR_NAME_MIDPLANE_TEMPERATURE_SENSOR_VERSION",
    "ATTR_NAME_POWER_CONVERTER_BOX_VERSION",
};

// A marketing name with exactly this text counts as no name, so the constructor goes on to the
// product id.
constexpr char kGenericEnclosureName[] = "Storage Enclosure";

// Constructed on the first call and shared by all enclosure presenters; SetStatus fills it while
// it is empty.
StatusRuleTable& EnclosureStatusRules() {
  static StatusRuleTable table;
  return table;
}

// Kept apart from the enclosure's table because ApplyStatusRules fires every matching rule of the
// table it is given.
StatusRuleTable& TapeDriveStatusRules() {
  static StatusRuleTable table;
  return table;
}

}  // namespace

CStorageEnclosurePresenter::CStorageEnclosurePresenter(const DevicePtr& device, const MapperPtr& mapper)
    : CDevicePresenter(device, mapper) {
  Core::Device& enclosure = GetDevice();
  SetStatus();
  SetProperty(kGuiIconLarge, "images/storenclosure60.png");
  SetProperty(kGuiIconSmall, "images/storenclosure20.png");

  // The translated type name is only the fallback. The flag stays false with it, and the drive
  // cage test below relies on that.
  Common::string name = MapString("ATTR_VALUE_TYPE_STORAGE_ENCLOSURE");
  bool named = false;
  const Common::string marketing = AttributeText(enclosure, "ATTR_NAME_MARKETING_NAME");
  if (!marketing.IsEmpty() && marketing != kGenericEnclosureName) {
    name = marketing;
    named = true;
  } else if (enclosure.HasAttribute("ATTR_NAME_PRODUCT_ID")) {
    name = enclosure.GetValueString("ATTR_NAME_PRODUCT_ID");
    named = true;
  }
  // A serial number that is present but empty counts as missing.
  const bool hasSerial = !AttributeText(enclosure, "ATTR_NAME_SERIAL_NUMBER").IsEmpty();
  const bool underStorageSystem = ParentType(enclosure) == "ATTR_VALUE_TYPE_STORAGE_SYSTEM";
  // An enclosure that lacks its location counts as not internal.
  if (AttributeIs(enclosure, "ATTR_NAME_LOCATION", "ATTR_VALUE_LOCATION_INTERNAL") &&
      (underStorageSystem || !named || !hasSerial)) {
    // An internal enclosure is shown as a drive cage when it sits directly under a storage system,
    // or when it lacks a name or a serial number of its own. With both, and under another kind of
    // parent, it keeps its name and icons. This replaces values set above, so it has to follow
    // them.
    name = MapString("STR_INTERNAL_DRIVE_CAGE");
    SetProperty(kGuiIconLarge, "images/drivecage60.png");
    SetProperty(kGuiIconSmall, "images/drivecage20.png");
  }

  const Common::string port = AttributeText(enclosure, "ATTR_NAME_PORT");
  const Common::string box = AttributeText(enclosure, "ATTR_NAME_BOX");
  // The text key depends on which of port and box are known. With no port and box 2, the box-only
  // text gets the name and the formatted 2; with neither, the bare name is the label.
  Common::string label;
  if (port.IsEmpty() && box.IsEmpty()) {
    label = name;
  } else if (port.IsEmpty()) {
    label = MapWithArguments("STR_STORAGE_ENCLOSURE_BOX", name, FormatValue("ATTR_NAME_BOX", box));
  } else if (box.IsEmpty()) {
    label = MapWithArguments("STR_STORAGE_ENCLOSURE_PORT", name, FormatValue("ATTR_NAME_PORT", port));
  } else {
    label = MapWithArguments("STR_STORAGE_ENCLOSURE_PORT_BOX", name, FormatValue("ATTR_NAME_PORT", port),
                             FormatValue("ATTR_NAME_BOX", box));
  }
  SetProperty(kGuiLabel, label);

  // The enclosure's own count wins. Otherwise the cages are summed and those stating no count are
  // skipped: two cages with 4 bays each and a third without a count give 8.
  if (!enclosure.HasAttribute("ATTR_NAME_DRIVE_BAYS")) {
    Core::DeviceList cages =
        FindDescendants(GetDevicePtr(), Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_DRIVE_CAGE"));
    uint32_t bays = 0;
    for (Core::DeviceList::iterator it = cages.Begin(); it != cages.End(); ++it) {
      if (!(*it)->HasAttribute("ATTR_NAME_DRIVE_BAYS")) continue;
      uint64_t count = 0;
      Common::StringToUInt64(count, (*it)->GetValueString("ATTR_NAME_DRIVE_BAYS"));
      bays += static_cast<uint32_t>(count);
    }
    // A sum of zero means that no cage gave a usable count, so no entry is written rather than a
    // misleading 0.
    if (bays != 0) SetProperty("ATTR_NAME_DRIVE_BAYS", Common::ToString(bays));
  }
  SetProperty(kGuiLabelShort, label);

  Core::DeviceList processors =
      FindDescendants(GetDevicePtr(), Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_SEP"));
  if (processors.Size() > 0) {
    // Only the first processor found is read, and the size test above keeps Begin from being
    // dereferenced on an empty list.
    Core::Device& processor = *processors.Begin()->Get();
    for (const char* version : kProcessorVersions) {
      if (processor.HasAttribute(version)) SetProperty(version, processor.GetValueString(version));
    }
  }
}

// Filling depends on the table being empty because AddStatusRule appends: a second filling would
// hold each rule twice.
void CStorageEnclosurePresenter::SetStatus() {
  StatusRuleTable& table = EnclosureStatusRules();
  if (table.IsEmpty()) {
    for (const StatusRuleRow& row : kEnclosureRules) {
      AddStatusRule(table, row);
    }
  }
  ApplyStatusRules(GetDevice(), table);
}

// Applies no status rules, so a cage shows the base's status until a child's is rolled up into it.
CDriveCagePresenter::CDriveCagePresenter(const DevicePtr& device, const MapperPtr& mapper)
    : CDevicePresenter(device, mapper) {
  Core::Device& cage = GetDevice();
  SetProperty(kGuiIconSmall, "drvcagegSm.png");
  SetProperty(kGuiIconLarge, "drvcagegLg.png");
  if (cage.HasAttribute("ATTR_NAME_DUPLEX_LOCATION")) {
    SetProperty(kGuiLabel, MapWithArguments("STR_DRIVE_CAGE_NAME",
                                            FormatValue("ATTR_NAME_DUPLEX_LOCATION",
                                                        cage.GetValueString("ATTR_NAME_DUPLEX_LOCATION"))));
  } else {
    SetProperty(kGuiLabel, MapString("STR_DRIVE_CAGE"));
  }
  // GetProperty returns a copy, so the text stays valid even if adding the short label moves the
  // map's entries.
  SetProperty(kGuiLabelShort, GetProperty(kGuiLabel));
}

CTapeDrivePresenter::CTapeDrivePresenter(const DevicePtr& device, const MapperPtr& mapper)
    : CDevicePresenter(device, mapper) {
  SetStatus();
  SetProperty(kGuiIconSmall, "images/tapedrive20.png");
  SetProperty(kGuiIconLarge, "images/tapedrive60.png");
  SetProperty(kGuiLabel, MapWithArguments("STR_TDRIVE_NAME", GetLocationText()));
  SetProperty(kGuiLabelShort, GetProperty(kGuiLabel));
}

// Fills the one-rule table on first use, then applies it to this drive.
void CTapeDrivePresenter::SetStatus() {
  StatusRuleTable& table = TapeDriveStatusRules();
  if (table.IsEmpty()) {
    AddStatusRule(table, "ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK_TAPEBOOT_MODE",
                  "STR_MSG_TDRIVE_TAPEBOOT_MODE", kSeverityInfo, 344);
  }
  ApplyStatusRules(GetDevice(), table);
}

}  // namespace ZAVOWEBCORE
