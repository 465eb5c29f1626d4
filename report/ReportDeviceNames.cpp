/*
 * Picks a name builder by the device's type text and lets it join fixed English words with
 * attribute values. GetReportDeviceName is the entry, and the helpers above it take a device
 * already known to be non-null. Values that need display rules go through Shown, while marketing
 * names and serial numbers are used as the device gives them. An optional piece usually carries
 * its own space or colon, so leaving it out leaves no stray separator. Nothing is kept between
 * calls, so a name reflects the attributes at the moment of the call.
 */
#include "report/ReportDeviceNames.h"

#include "common/Capacity.h"
#include "common/StringMapper.h"
#include "core/Device.h"
#include "core/DisplayNames.h"

namespace KORVCOMMON {
namespace {

typedef Common::shared_ptr<Core::Device> DevicePtr;

constexpr char kType[] = "ATTR_NAME_TYPE";
constexpr char kInterface[] = "ATTR_NAME_INTERFACE";
constexpr char kMarketingName[] = "ATTR_NAME_MARKETING_NAME";
constexpr char kPort[] = "ATTR_NAME_PORT";
constexpr char kBox[] = "ATTR_NAME_BOX";
constexpr char kBay[] = "ATTR_NAME_BAY";
constexpr char kTypeStorageSystem[] = "ATTR_VALUE_TYPE_STORAGE_SYSTEM";
constexpr char kTypeStorageEnclosure[] = "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE";

// The interface words of a drive (capacity first, so "Solid State SAS") and
// of an array ("SAS Solid State").
struct ReportInterfaceRow {
  const char* value;
  const char* driveText;
  const char* arrayText;
};

// Rows are matched on the whole key, so their order does not matter. A new interface needs both
// texts, because the drive and array builders each read their own column.
const ReportInterfaceRow kReportInterfaceRows[] = {
    {"ATTR_VALUE_INTERFACE_SAS_SSD", "Solid State SAS", "SAS Solid State"},
    {"ATTR_VALUE_INTERFACE_SATA_SSD", "Solid State SATA", "SATA Solid State"},
    {"ATTR_VALUE_INTERFACE_SAS", "SAS", "SAS"},
    {"ATTR_VALUE_INTERFACE_SATA", "SATA", "SATA"},
    {"ATTR_VALUE_INTERFACE_SAS_LOGICAL", "SAS Logical", "SAS Logical"},
    {"ATTR_VALUE_INTERFACE_SATA_LOGICAL", "SATA Logical", "SATA Logical"},
    {"ATTR_VALUE_INTERFACE_PARALLEL", "Parallel SCSI", "Parallel SCSI"},
    {"ATTR_VALUE_INTERFACE_UNKNOWN", "Unknown", "Unknown"},
};

// Returns a pointer into the constant table, valid for the whole run, or null for a key it does
// not list. Callers must handle null: a drive adds no interface word, an array says "Unknown".
const ReportInterfaceRow* FindInterface(const Common::string& value) {
  for (const ReportInterfaceRow& row : kReportInterfaceRows) {
    if (value == row.value) return &row;
  }
  return nullptr;
}

// Every device attribute text passes the attribute display rules in English:
// 0-based numbers come out 1-based, the location texts unchanged.
Common::string Shown(Core::Device& device, const char* name, const char* shownAs = nullptr) {
  return FormatAttributeValue(shownAs != nullptr ? shownAs : name, device.GetValueString(name),
                              device.GetValueString(kType), Common::shared_ptr<StringMapper>());
}

// The attribute's shown text, or "Unknown" for its unknown-value key.
Common::string ShownOrUnknown(Core::Device& device, const char* name, const char* unknownValue) {
  return device.HasAttributeValue(name, unknownValue) ? Common::string("Unknown") : Shown(device, name);
}

// A device without a parent answers false, so callers can ask about any device, a root included.
// The local pointer holds the parent while its type is compared.
bool ParentIs(Core::Device& device, const char* type) {
  const DevicePtr parent = device.GetParent();
  return parent.Get() != nullptr && parent->HasAttributeValue(kType, type);
}

// The redundancy suffix is added only for the two states tested; with any other state, or none,
// the formatted controller name stands alone.
Common::string ControllerName(const DevicePtr& device) {
  Common::string name = FormatControllerName(device, Common::shared_ptr<StringMapper>());
  if (device->HasAttributeValue("ATTR_NAME_REDUNDANT_STATE", "ATTR_VALUE_REDUNDANT_STATE_STANDBY")) {
    name += " (Standby)";
  } else if (device->HasAttributeValue("ATTR_NAME_REDUNDANT_STATE", "ATTR_VALUE_REDUNDANT_STATE_ACTIVE")) {
    name += " (Active)";
  }
  return name;
}

// Gives "Non Tessar Controller: X" for marketing name X, and the bare words when that name is
// empty, so no colon is left hanging.
Common::string OtherFamilyControllerName(Core::Device& device) {
  Common::string name("Non Tessar Controller");
  const Common::string marketing = device.GetValueString(kMarketingName);
  if (!marketing.IsEmpty()) name += Common::string(": ") + marketing;
  return name;
}

// "1I:1:3": port, box (left out when 0) and bay; without a box, the SCSI
// bus (1-based) and id. Empty when the drive has neither.
Common::string DriveLocation(Core::Device& device) {
  Common::string location;
  // The presence of a box attribute alone chooses the port:box:bay form. A drive with a port but
  // no box goes on to the SCSI form below, and its port is not shown.
  if (device.HasAttribute(kBox)) {
    // Starts empty and becomes ":" once a part has been written, so the first part present has no
    // leading colon. Port "1I", box "1", bay "3" give "1I:1:3"; without a port the same drive is
    // "1:3".
    Common::string separator;
    if (device.HasAttribute(kPort)) {
      location += ShownOrUnknown(device, kPort, "ATTR_VALUE_PORT_UNKNOWN");
      separator = ":";
    }
    const Common::string box = ShownOrUnknown(device, kBox, "ATTR_VALUE_BOX_UNKNOWN");
    // Compared after formatting, so an unknown box, shown as "Unknown", is kept. With port "1I",
    // box "0" and bay "3" the result is "1I:3".
    if (box != "0") {
      location += separator + box;
      separator = ":";
    }
    if (device.HasAttribute(kBay))
      location += separator + ShownOrUnknown(device, kBay, "ATTR_VALUE_BAY_UNKNOWN");
    return location;
  }
  // Both halves are required, since a bus or an id alone does not locate the drive.
  if (device.HasAttribute("ATTR_NAME_SCSI_BUS") && device.HasAttribute("ATTR_NAME_SCSI_ID")) {
    location = Shown(device, "ATTR_NAME_SCSI_BUS") + ":" + Shown(device, "ATTR_NAME_SCSI_ID");
  }
  return location;
}

// Builds the head with a trailing space, then appends the location. Capacity "146 GB", interface
// SAS and location "1I:1:3" give "Physical Drive (146 GB SAS) 1I:1:3". Tape drives skip the
// bracketed detail.
Common::string DriveName(Core::Device& device, bool tape) {
  Common::string head;
  if (tape) {
    head = "Tape Drive ";
  } else {
    Common::string detail;
    if (device.HasAttribute("ATTR_NAME_TOTAL_BLOCKS")) {
      detail = FormatCapacity(device.GetValueString("ATTR_NAME_TOTAL_BLOCKS"), kMarketingForm);
    }
    if (device.HasAttribute(kInterface)) {
      if (!detail.IsEmpty()) detail += " ";
      const ReportInterfaceRow* row = FindInterface(device.GetValueString(kInterface));
      if (row != nullptr) detail += row->driveText;
    }
    // A capacity without an interface is bracketed too, so it never runs
    // into the location.
    if (!detail.IsEmpty()) detail = Common::string("(") + detail + ") ";
    head = Common::string("Physical Drive ") + detail;
  }
  const Common::string location = DriveLocation(device);
  // The head ends in a space meant for the location, so that space is trimmed when no location
  // follows.
  return location.IsEmpty() ? head.TrimRight() : head + location;
}

// Settles the base name in steps, later ones overriding earlier ones: the generic words, a
// specific marketing name or else the product id, then the internal cage name. Port and box are
// appended last.
Common::string StorageEnclosureName(Core::Device& device) {
  Common::string base("Storage Enclosure");
  bool usedMarketing = false;
  Common::string marketing;
  const bool underStorageSystem = ParentIs(device, kTypeStorageSystem);
  if (device.HasAttribute(kMarketingName)) {
    marketing = device.GetValueString(kMarketingName);
    // A marketing name equal to the generic words tells nothing more, so it is cleared, which lets
    // the product id step below run.
    if (marketing != "Storage Enclosure") {
      base = marketing;
      usedMarketing = true;
    } else {
      marketing.Clear();
    }
  }
  if (marketing.IsEmpty() && device.HasAttribute("ATTR_NAME_PRODUCT_ID")) {
    base = Shown(device, "ATTR_NAME_PRODUCT_ID");
  }
  const bool serialKnown = !device.GetValueString("ATTR_NAME_SERIAL_NUMBER").IsEmpty();
  // An internal enclosure is called a drive cage unless three things hold together: its parent is
  // not a storage system, the marketing name was used, and a serial number is known. An internal
  // one named "X" with a serial, below a controller, stays "X"; without the serial it becomes
  // "Internal Drive Cage".
  if (device.HasAttributeValue("ATTR_NAME_LOCATION", "ATTR_VALUE_LOCATION_INTERNAL") &&
      !(!underStorageSystem && usedMarketing && serialKnown)) {
    base = "Internal Drive Cage";
  }
  const Common::string port = device.HasAttribute(kPort) ? Shown(device, kPort) : Common::string();
  const Common::string box = device.HasAttribute(kBox) ? Shown(device, kBox) : Common::string();
  // Four cases, so that each name carries only the parts that exist: the base alone, "at Box 1",
  // "at Port 1I", or "at Port 1I : Box 1".
  if (port.IsEmpty() && box.IsEmpty()) return base;
  if (port.IsEmpty()) return base + " at Box " + box;
  if (box.IsEmpty()) return base + " at Port " + port;
  return base + " at Port " + port + " : Box " + box;
}

Common::string DriveCageName(Core::Device& device) {
  // The duplex location wins over the port: a cage that has both is named by its position only. A
  // position that is neither top nor bottom reads "Unknown".
  if (device.HasAttribute("ATTR_NAME_DUPLEX_LOCATION")) {
    const char* where = "Unknown";
    if (device.HasAttributeValue("ATTR_NAME_DUPLEX_LOCATION", "ATTR_VALUE_DUPLEX_LOCATION_BOTTOM")) {
      where = "Bottom";
    } else if (device.HasAttributeValue("ATTR_NAME_DUPLEX_LOCATION", "ATTR_VALUE_DUPLEX_LOCATION_TOP")) {
      where = "Top";
    }
    return Common::string("Drive Cage (") + where + ")";
  }
  if (device.HasAttribute(kPort)) return Common::string("Drive Cage on Port ") + Shown(device, kPort);
  return "Drive Cage";
}

// Without a drive number the name stops at the bare words, even for a cache drive. A cache drive
// shown as 2 that serves drive 1 becomes "Logical Drive 2 (Vireo for Logical Drive 1)".
Common::string LogicalDriveName(Core::Device& device) {
  if (!device.HasAttribute("ATTR_NAME_DRIVE_NUMBER")) return "Logical Drive";
  Common::string name = Common::string("Logical Drive ") + Shown(device, "ATTR_NAME_DRIVE_NUMBER");
  if (device.HasAttributeValue("ATTR_NAME_LOGICAL_DRIVE_TYPE", "ATTR_VALUE_LOGICAL_DRIVE_TYPE_CACHE") &&
      device.HasAttribute("ATTR_NAME_PRIMARY_LUN")) {
    // The primary LUN is a logical drive number, shown 1-based as one.
    name += Common::string(" (Vireo for Logical Drive ") +
            Shown(device, "ATTR_NAME_PRIMARY_LUN", "ATTR_NAME_DRIVE_NUMBER") + ")";
  }
  return name;
}

// Unlike a drive, an array starts its name with the interface, so an unlisted one needs the word
// "Unknown". A SAS solid state cache array reads "SAS Solid State Vireo Array", followed by its
// label if it has one.
Common::string ArrayName(Core::Device& device) {
  const ReportInterfaceRow* row = FindInterface(device.GetValueString(kInterface));
  Common::string name(row != nullptr ? row->arrayText : "Unknown");
  name += device.HasAttributeValue("ATTR_NAME_ARRAY_TYPE", "ATTR_VALUE_ARRAY_TYPE_CACHE") ? " Vireo Array"
                                                                                          : " Array";
  if (device.HasAttribute("ATTR_NAME_ARRAY_LABEL")) {
    // The label is formatted by the array number's rules, not by rules of its own.
    name += Common::string(" ") + Shown(device, "ATTR_NAME_ARRAY_LABEL", "ATTR_NAME_ARRAY_NUMBER");
  }
  return name;
}

Common::string EnclosureProcessorName(Core::Device& device) {
  Common::string name =
      device.HasAttribute(kMarketingName) ? device.GetValueString(kMarketingName) : Common::string("SEP");
  // Any marketing name other than "SEP" is taken as complete and returned without vendor or
  // product. A missing name was set to "SEP" above, so both cases build the longer form.
  if (name != "SEP") return name;
  if (ParentIs(device, kTypeStorageEnclosure)) name = "Enclosure SEP";
  const Common::string product = device.HasAttribute("ATTR_NAME_PRODUCT_ID")
                                     ? Shown(device, "ATTR_NAME_PRODUCT_ID").Trim()
                                     : Common::string();
  // The vendor is trimmed and then given exactly one space, so padding in the id cannot widen the
  // gap before the product.
  const Common::string vendor = device.HasAttribute("ATTR_NAME_VENDOR_ID")
                                    ? Shown(device, "ATTR_NAME_VENDOR_ID").Trim() + " "
                                    : Common::string();
  return name + " (" + vendor + product + ")";
}

// Joins optional pieces that bring their own spaces: "146 GB Non Tessar Solid State SAS Drive (SN:
// X)" with everything present, "Non Tessar Drive" with nothing. Only the two solid state
// interfaces add a word.
Common::string OtherFamilyDriveName(Core::Device& device) {
  const char* kind = "";
  if (device.HasAttributeValue(kInterface, "ATTR_VALUE_INTERFACE_SAS_SSD")) {
    kind = "Solid State SAS ";
  } else if (device.HasAttributeValue(kInterface, "ATTR_VALUE_INTERFACE_SATA_SSD")) {
    kind = "Solid State SATA ";
  }
  const Common::string serial =
      device.HasAttribute("ATTR_NAME_SERIAL_NUMBER")
          ? Common::string(" (SN: ") + device.GetValueString("ATTR_NAME_SERIAL_NUMBER") + ")"
          : Common::string();
  const Common::string capacity =
      device.HasAttribute("ATTR_NAME_TOTAL_BLOCKS")
          ? FormatCapacity(device.GetValueString("ATTR_NAME_TOTAL_BLOCKS"), kMarketingForm) + " "
          : Common::string();
  return capacity + "Non Tessar " + kind + "Drive" + serial;
}

}  // namespace

Common::string GetReportDeviceName(const DevicePtr& device) {
  if (device.Get() == nullptr) return Common::string();
  Core::Device& d = *device;
  const Common::string type = d.GetValueString(kType);
  // Storage systems share the controller builder, which takes the shared pointer itself because
  // FormatControllerName does; the other builders need only the reference.
  if (type == "ATTR_VALUE_TYPE_ARRAY_CONTROLLER" || type == "ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER" ||
      type == kTypeStorageSystem) {
    return ControllerName(device);
  }
  if (type == "ATTR_VALUE_TYPE_NON_TESSAR_CONTROLLER") return OtherFamilyControllerName(d);
  if (type == "ATTR_VALUE_TYPE_PHYSICAL_DRIVE") return DriveName(d, false);
  if (type == "ATTR_VALUE_TYPE_TAPE_DRIVE") return DriveName(d, true);
  if (type == kTypeStorageEnclosure) return StorageEnclosureName(d);
  if (type == "ATTR_VALUE_TYPE_DRIVE_CAGE") return DriveCageName(d);
  if (type == "ATTR_VALUE_TYPE_LOGICAL_DRIVE") return LogicalDriveName(d);
  if (type == "ATTR_VALUE_TYPE_ARRAY") return ArrayName(d);
  if (type == "ATTR_VALUE_TYPE_SEP") return EnclosureProcessorName(d);
  if (type == "ATTR_VALUE_TYPE_EXPANDER") {
    // An expander has no attributes in its name; only the parent's type tells the two texts apart.
    return ParentIs(d, kTypeStorageEnclosure) ? "Enclosure Expander" : "Expander";
  }
  if (type == "ATTR_VALUE_TYPE_NON_TESSAR_PHYSICAL_DRIVE") return OtherFamilyDriveName(d);
  return Common::string();
}

}  // namespace KORVCOMMON
