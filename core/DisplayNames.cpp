/*
 * Builds display texts from device attributes, translated when there is a string mapper.
 * FormatControllerName goes to TranslatedName with a mapper and to EnglishName without one.
 * TranslatedName first lets ResolveNamedController choose the device to name, then picks a
 * catalogue row by family, box or slot. FormatAttributeValue chooses a rule by attribute name and
 * sends sizes and fractions through LocalSize and LocalNumber. The code keeps no state of its own,
 * and a lookup that gives back its own key is treated as a missing translation wherever a fallback
 * exists.
 */
#include "core/DisplayNames.h"

#include "common/Capacity.h"
#include "common/Convert.h"
#include "common/StringMapper.h"
#include "common/TextUtil.h"
#include "core/Device.h"

namespace {

constexpr char kTypeArrayController[] = "ATTR_VALUE_TYPE_ARRAY_CONTROLLER";
constexpr char kTypeFailedArrayController[] = "ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER";
constexpr char kTypeStorageSystem[] = "ATTR_VALUE_TYPE_STORAGE_SYSTEM";
constexpr char kTypeNonTessarController[] = "ATTR_VALUE_TYPE_NON_TESSAR_CONTROLLER";
constexpr char kTypePhysicalDrive[] = "ATTR_VALUE_TYPE_PHYSICAL_DRIVE";
constexpr char kControllerName[] = "ATTR_NAME_CONTROLLER_NAME";
constexpr char kBoxName[] = "ATTR_NAME_BOX_NAME";
constexpr char kMarketingName[] = "ATTR_NAME_MARKETING_NAME";
constexpr char kStorageSystemName[] = "ATTR_NAME_STORAGE_SYSTEM_NAME";
constexpr char kSlot[] = "ATTR_NAME_SLOT";
constexpr char kSlotUnknown[] = "ATTR_VALUE_SLOT_UNKNOWN";
constexpr char kBladeSlot[] = "ATTR_NAME_BLADE_SLOT";
// The order here is the order of the values inside the brackets of LocationSuffix.
constexpr const char* kLocation[] = {"ATTR_NAME_CABINET", "ATTR_NAME_CELL", "ATTR_NAME_IO_CABINET",
                                     "ATTR_NAME_IO_BAY", "ATTR_NAME_IO_CHASSIS"};
constexpr char kUnknownController[] = "Unknown Controller";

typedef Common::shared_ptr<Core::Device> DevicePtr;
typedef Common::shared_ptr<KORVCOMMON::StringMapper> MapperPtr;

bool IsType(Core::Device& device, const char* type) {
  return device.GetValueString(Core::Device::ATTR_NAME_TYPE) == type;
}

// The first present device of the type at or below the device, parents before
// their children: the walk of a downward device finder, written out here.
DevicePtr FindFirstBelow(const DevicePtr& device, const char* type) {
  // An absent device ends the search of its whole branch: its children are not visited even if
  // they are present.
  if (!device->IsPresent()) {
    return DevicePtr();
  }
  if (device->HasAttribute(Core::Device::ATTR_NAME_TYPE) && IsType(*device, type)) {
    return device;
  }
  for (Core::DeviceList::iterator it = device->ChildrenBegin(); it != device->ChildrenEnd(); ++it) {
    DevicePtr found = FindFirstBelow(*it, type);
    if (found.Get() != nullptr) {
      return found;
    }
  }
  return DevicePtr();
}

bool HasLocation(Core::Device& device) {
  // All five attributes must exist, so a partial location is left out instead of showing gaps.
  // Only presence counts; an empty value still passes.
  for (const char* name : kLocation) {
    if (!device.HasAttribute(name)) {
      return false;
    }
  }
  return true;
}

// " (cabinet,cell,io cabinet,io bay,io chassis)", never translated.
Common::string LocationSuffix(Core::Device& device) {
  // Values 1 to 5 in the order of kLocation give " (1,2,3,4,5)". The leading blank lets callers
  // append the suffix directly to a name.
  Common::string suffix(" (");
  for (size_t i = 0; i < sizeof(kLocation) / sizeof(kLocation[0]); ++i) {
    if (i > 0) {
      suffix += ",";
    }
    suffix += device.GetValueString(kLocation[i]);
  }
  suffix += ")";
  return suffix;
}

bool HasBladeSlot(Core::Device& device) {
  // A blade slot of "0" counts as none, so such a controller gets the plain slot texts.
  return device.HasAttribute(kBladeSlot) && device.GetValueString(kBladeSlot) != "0";
}

Common::string OtherFamilyName(Core::Device& device, KORVCOMMON::StringMapper& mapper) {
  const Common::string marketing = device.GetValueString(kMarketingName);
  if (!marketing.IsEmpty()) {
    return mapper.MapStringWithArguments("STR_NON_TESSAR_CONTROLLER_NAME", marketing);
  }
  // Without a marketing name the type value itself serves as the message key.
  return mapper.MapString(kTypeNonTessarController);
}

// Works from the given device's own attributes, without the climb through ResolveNamedController.
// The type decides the form: storage system, other family, and everything else as a controller
// with an optional slot.
Common::string EnglishName(Core::Device& device) {
  Common::string name(kUnknownController);
  if (IsType(device, kTypeStorageSystem)) {
    name = device.GetValueString(kMarketingName);
    if (device.HasAttribute(kBoxName)) {
      name += " in ";
      name += device.GetValueString(kBoxName);
    }
    return name;
  }
  if (IsType(device, kTypeNonTessarController)) {
    name = "Non Tessar Controller";
    const Common::string marketing = device.GetValueString(kMarketingName);
    // Tests for an empty text, so the colon is added only when a name follows it. The controller
    // form below tests for the attribute's presence instead.
    if (!marketing.IsEmpty()) {
      name += ": ";
      name += marketing;
    }
    return name;
  }
  name = device.HasAttribute(kMarketingName) ? device.GetValueString(kMarketingName)
                                             : Common::string("Tessar Controller");
  // The slot has three forms: the unknown marker, "0" for embedded, and a number. Slot "3" without
  // a marketing name gives "Tessar Controller in slot 3". The location is added only when there is
  // a slot attribute.
  if (device.HasAttribute(kSlot)) {
    const Common::string slot = device.GetValueString(kSlot);
    if (slot == kSlotUnknown) {
      name += " in Unknown Slot";
    } else if (slot == "0") {
      name += " in Embedded Slot";
    } else {
      name += " in slot ";
      name += slot;
    }
    if (HasLocation(device)) {
      name += LocationSuffix(device);
    }
  }
  return name;
}

Common::string SlotName(Core::Device& controller, const Common::string& translated,
                        KORVCOMMON::StringMapper& mapper) {
  const Common::string slot = controller.GetValueString(kSlot);
  const Common::string blade = controller.GetValueString(kBladeSlot);
  // Tested first, so an unknown slot hides any blade slot.
  if (slot == kSlotUnknown) {
    return mapper.MapStringWithArguments("STR_CONTROLLER_NAME_UNKNOWN_SLOT", translated);
  }
  // The arguments must keep the order their catalogue row expects, with the name first. For slot
  // "0" and blade "5" the row receives the blade only; for slot "2" and blade "5", the branch
  // below passes 5 and then 2.
  if (slot == "0") {
    return HasBladeSlot(controller)
               ? mapper.MapStringWithArguments("STR_CONTROLLER_NAME_BLADE_EMBEDDED_SLOT", translated, blade)
               : mapper.MapStringWithArguments("STR_CONTROLLER_NAME_EMBEDDED_SLOT", translated, slot);
  }
  return HasBladeSlot(controller)
             ? mapper.MapStringWithArguments("STR_CONTROLLER_NAME_BLADE_SLOT", translated, blade, slot)
             : mapper.MapStringWithArguments("STR_CONTROLLER_NAME_SLOT", translated, slot);
}

Common::string TranslatedName(const DevicePtr& device, KORVCOMMON::StringMapper& mapper) {
  // Checked before the climb, because a device of this family without a controller or box name
  // would be passed over in favour of an ancestor.
  if (IsType(*device, kTypeNonTessarController)) {
    return OtherFamilyName(*device, mapper);
  }
  DevicePtr controller = ResolveNamedController(device);
  // Null means a box was reached that has no present array controller below it.
  if (controller.Get() == nullptr) {
    return kUnknownController;
  }
  // The climb may also end at a controller of the other family, for instance from one of its
  // children.
  if (IsType(*controller, kTypeNonTessarController)) {
    return OtherFamilyName(*controller, mapper);
  }
  // The climb stops at the top of the tree even when no name was found, so the device it ends on
  // may be no controller at all.
  if (!IsType(*controller, kTypeArrayController) && !IsType(*controller, kTypeFailedArrayController)) {
    return kUnknownController;
  }

  // A controller directly inside a named box is shown by the box: the storage system's name is the
  // message key and the box name its argument. The slot is not used here.
  DevicePtr parent = controller->GetParent();
  if (parent.Get() != nullptr && IsType(*parent, kTypeStorageSystem) && parent->HasAttribute(kBoxName)) {
    const Common::string system = parent->GetValueString(kStorageSystemName);
    const Common::string translated = mapper.MapString(system);
    // MapString gives back the key when the catalogue has no row, so an equal text means there is
    // no translation. The result is then the unknown name, without trying the controller's own
    // code name.
    if (translated != system) {
      return mapper.MapStringWithArguments("STR_CONTROLLER_NAME_BOX", translated,
                                           parent->GetValueString(kBoxName));
    }
    return kUnknownController;
  }

  const Common::string codeName = controller->GetValueString(kControllerName);
  // The slot texts need both attributes, so a controller lacking either one is reported as
  // unknown.
  if (!controller->HasAttribute(kControllerName) || !controller->HasAttribute(kSlot)) {
    return kUnknownController;
  }
  const Common::string translated = mapper.MapString(codeName);
  if (translated == codeName) {
    return kUnknownController;
  }
  Common::string name = SlotName(*controller, translated, mapper);
  if (HasLocation(*controller)) {
    name += LocationSuffix(*controller);
  }
  return name;
}

// The English catalogue texts stand in when there is no mapper.
Common::string Map(const MapperPtr& mapper, const char* key, const char* english) {
  return mapper.Get() != nullptr ? mapper->MapString(key) : Common::string(english);
}

// A number text in the mapper's language: its decimal mark (the
// "LANG_DECIMAL_SEPARATOR" row) for the point; unchanged without a mapper or
// the row.
Common::string LocalNumber(const Common::string& text, const MapperPtr& mapper) {
  const size_t point = text.Find('.');
  if (mapper.Get() == nullptr || point == Common::string::npos) return text;
  const Common::string mark = mapper->MapString("LANG_DECIMAL_SEPARATOR");
  // An empty row or the key itself coming back means that no mark is defined, and the point stays.
  if (mark.IsEmpty() || mark == "LANG_DECIMAL_SEPARATOR") return text;
  // The text is copied because Replace works on the string it is called on. Only the first point
  // changes: with the mark ",", "136.7" becomes "136,7".
  return Common::string(text).Replace(point, 1, mark);
}

// The catalogue row of each unit word FormatCapacity writes.
const char* UnitKey(const Common::string& word) {
  if (word == "KiB") return "STR_KB";
  if (word == "MiB") return "STR_MB";
  if (word == "GiB") return "STR_GB";
  if (word == "TiB") return "STR_TB";
  return nullptr;
}

// A size text ("136.7 GiB") in the mapper's language: its decimal mark and
// its unit word (the "STR_GB" row and the like), as the pages write sizes.
// The decimal words of a marketing size ("146 GB") stay as printed on the
// drive.
Common::string LocalSize(const Common::string& text, const MapperPtr& mapper) {
  // Splits at the last blank: "136.7 GiB" gives the number "136.7" and the unit "GiB", which maps
  // through "STR_GB". A text without a blank is returned as it is.
  const size_t blank = text.ReverseFind(' ');
  if (mapper.Get() == nullptr || blank == Common::string::npos) return text;
  const Common::string unit = text.Substring(blank + 1);
  const char* key = UnitKey(unit);
  Common::string word = key != nullptr ? mapper->MapString(key) : unit;
  // Falls back to the original unit when the row is empty or missing, so a message key never shows
  // up next to the number. The number is still localised.
  if (word.IsEmpty() || (key != nullptr && word == key)) word = unit;
  return LocalNumber(text.Substring(0, blank), mapper) + " " + word;
}

// Less than 15 MiB free shows as nothing free.
Common::string FreeSpaceText(const Common::string& value, const MapperPtr& mapper) {
  const uint64_t blocks = ParseBlockCount(value);
  // The limit is 15 * 2048 = 30720 blocks, at 2048 blocks to the MiB: 30719 blocks are formatted
  // as 0, while 30720 are formatted unchanged.
  return LocalSize(FormatCapacity(blocks < 15 * 2048 ? 0 : blocks), mapper);
}

bool IsOneOf(const Common::string& name, std::initializer_list<const char*> names) {
  for (const char* candidate : names) {
    if (name == candidate) {
      return true;
    }
  }
  return false;
}

}  // namespace

DevicePtr ResolveNamedController(const DevicePtr& device) {
  DevicePtr current = device;
  // Stops at the nearest name, so a drive below a named controller resolves to that controller
  // even when a named box lies further up. The device must not be null.
  while (current->HasParent() && !current->HasAttribute(kControllerName) &&
         !current->HasAttribute(kBoxName)) {
    current = current->GetParent();
  }
  // The search starts at the box itself and goes down, so the result can be a controller that is
  // not an ancestor of the given device.
  if (current->HasAttribute(kBoxName)) {
    current = FindFirstBelow(current, kTypeArrayController);
  }
  return current;
}

Common::string FormatControllerName(const DevicePtr& device, const MapperPtr& mapper) {
  // This is the null check for both branches; TranslatedName and EnglishName use the device
  // without testing it.
  if (device.Get() == nullptr) {
    return kUnknownController;
  }
  return mapper.Get() != nullptr ? TranslatedName(device, *mapper) : EnglishName(*device);
}

// Rules are tried from top to bottom and the first matching name returns, so a value handled by a
// rule does not reach the general translation at the end.
Common::string FormatAttributeValue(const Common::string& name, const Common::string& value,
                                    const Common::string& deviceType, const MapperPtr& mapper) {
  // Returned untouched, which keeps a box name that happens to equal a message key from being
  // translated.
  if (IsOneOf(name, {"ATTR_NAME_BOX_NAME", "ATTR_NAME_SECTORS"})) {
    return value;
  }
  if (IsOneOf(name, {"ATTR_NAME_DRIVE_NUMBER", "ATTR_NAME_IO_SLOT", "ATTR_NAME_BUS", "ATTR_NAME_SCSI_BUS",
                     "ATTR_NAME_HBA_PORT"})) {
    return Common::IncrementNumberText(value);
  }
  if (IsOneOf(name, {"ATTR_NAME_USEABLE_BLOCKS", "ATTR_NAME_STRIPE_SIZE", "ATTR_NAME_DISK_EXTENT_SIZE"})) {
    return LocalSize(FormatCapacity(value), mapper);
  }
  if (name == "ATTR_NAME_FREE_BLOCKS") {
    return FreeSpaceText(value, mapper);
  }
  if (name == "ATTR_NAME_TOTAL_BLOCKS") {
    // A drive's size is the one it is sold as, printed on it.
    return deviceType == kTypePhysicalDrive ? LocalSize(FormatCapacity(value, kMarketingForm), mapper) : value;
  }
  if (name == "ATTR_NAME_MNP_DELAY") {
    // Zero reads as the disabled text instead of a duration. Without a mapper "0" gives "Disabled"
    // and "15" gives "15 min".
    if (value == "0") {
      return Map(mapper, "STR_DISABLED", "Disabled");
    }
    return value + " " + Map(mapper, "STR_UNITS_MINUTES", "min");
  }
  if (IsOneOf(name, {"ATTR_NAME_CACHE_SIZE_READ", "ATTR_NAME_CACHE_SIZE_WRITE",
                     "ATTR_NAME_CONTROLLER_MEMORY_SIZE", "ATTR_NAME_CACHE_SIZE_TOTAL",
                     "ATTR_NAME_CACHE_SIZE_TOTAL_BBBWC", "ATTR_NAME_CACHE_SIZE_TOTAL_NON_BBBWC"})) {
    return LocalSize(FormatCapacityFromUnits(value, CapacityUnit::Blocks), mapper);
  }
  if (IsOneOf(name, {"ATTR_NAME_ERASE_PERCENT_COMPLETE", "ATTR_NAME_EXPAND_PERCENT_COMPLETE",
                     "ATTR_NAME_REBUILD_PERCENT_COMPLETE", "ATTR_NAME_PARITY_INITIALIZATION_PERCENTAGE"})) {
    return Common::PercentText(value, 0);
  }
  // The one percentage that goes through LocalNumber, so a point in it becomes the mapper's
  // decimal mark.
  if (name == "ATTR_NAME_PARITY_INITIALIZATION_PERCENTAGE_EXTENDED") {
    return LocalNumber(Common::PercentText(value, 2), mapper);
  }
  return mapper.Get() != nullptr ? mapper->MapString(value) : value;
}
