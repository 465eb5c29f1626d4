/*
 * Turns controllers into display properties: status messages, icons, marks and labels, all written
 * into the property map that the base presenter has already filled with defaults. For an array
 * controller the constructor first gathers the status, then picks icons, label, cache backup text
 * and the topology flag. The status step adds a few conditions coded by hand to a table of rules
 * that each test one attribute for one text, which the base class applies. Two such tables are
 * filled on first use and shared by all presenters: one for controllers of a storage system, the
 * other, with the no-drives row added, for the rest. The working and the failed array controller
 * share the label code, while a controller of another family takes the plain name.
 */
#include "presenters/ControllerPresenters.h"

#include <cstdint>

#include "common/Convert.h"
#include "core/DisplayNames.h"
#include "core/EngineOptions.h"
#include "presenters/PropertyKeys.h"

namespace ZAVOWEBCORE {

namespace {

// Applied per attribute name in byte order, then in this order.
const StatusRuleRow kControllerRules[] = {
    {"ATTR_NAME_BATTERY_STATUS", "ATTR_VALUE_BATTERY_STATUS_FAILED", "STR_MSG_BATTERY_FAILED", 2, 263},
    {"ATTR_NAME_BATTERY_STATUS", "ATTR_VALUE_BATTERY_STATUS_NOT_FULLY_CHARGED", "STR_MSG_BATTERY_RECHARGING",
     2, 772},
    {"ATTR_NAME_CACHE_STATE", "ATTR_VALUE_CACHE_STATE_DISABLED_CACHE_SIZE_MISMATCH",
     "STR_MSG_CACHE_DISABLED_CACHE_SIZE_MISMATCH", 2, 784},
    {"ATTR_NAME_CACHE_STATE", "ATTR_VALUE_CACHE_STATE_DISABLED_EXPAND_IN_PROGRESS",
     "STR_MSG_CACHE_DISABLED_EXPAND_IN_PROGRESS", 2, 303},
    {"ATTR_NAME_CACHE_STATE", "ATTR_VALUE_CACHE_STATE_DISABLED_DIRTY_CORRIN_CACHE",
     "STR_MSG_CACHE_DISABLED_DIRTY_CORRIN_CACHE", 3, 305},
    {"ATTR_NAME_CACHE_STATE", "ATTR_VALUE_CACHE_STATE_DISABLED_LOW_RESOURCES",
     "STR_MSG_CACHE_DISABLED_LOW_RESOURCES", 2, 774},
    {"ATTR_NAME_CACHE_STATE", "ATTR_VALUE_CACHE_STATE_DISABLED_READ_ERROR",
     "STR_MSG_CACHE_DISABLED_READ_ERROR", 2, 261},
    {"ATTR_NAME_CACHE_STATE", "ATTR_VALUE_CACHE_STATE_DISABLED_REQUIRES_REBOOT",
     "STR_MSG_CACHE_DISABLED_REQUIRES_REBOOT", 2, 323},
    {"ATTR_NAME_CACHE_STATE", "ATTR_VALUE_CACHE_STATE_DISABLED_RUN_PELLAM",
     "STR_MSG_CACHE_DISABLED_RUN_PELLAM", 2, 324},
    {"ATTR_NAME_CACHE_STATE", "ATTR_VALUE_CACHE_STATE_DISABLED_SNAPSHOT_IN_PROGRESS",
     "STR_MSG_CACHE_DISABLED_SNAPSHOT_IN_PROGRESS", 2, 325},
    {"ATTR_NAME_CACHE_STATE", "ATTR_VALUE_CACHE_STATE_DISABLED_WRITE_ERROR",
     "STR_MSG_CACHE_DISABLED_WRITE_ERROR", 2, 262},
    {"ATTR_NAME_CACHE_STATE", "ATTR_VALUE_CACHE_STATE_DISABLED_WRONG_BOARD",
     "STR_MSG_CACHE_DISABLED_WRONG_BOARD", 2, 346},
    {"ATTR_NAME_CACHE_STATE", "ATTR_VALUE_CACHE_STATE_VALID_DATA_FOUND_IN_CACHE",
     "STR_MSG_CACHE_DISABLED_VALID_DATA", 2, 771},
    {"ATTR_NAME_CACHE_STATE", "ATTR_VALUE_CACHE_STATE_DISABLED_MODULE_NOT_SUPPORTED_BY_FIRMWARE",
     "STR_MSG_CACHE_DISABLED_MODULE_NOT_SUPPORTED", 2, 773},
    {"ATTR_NAME_CACHE_STATE", "ATTR_VALUE_CACHE_STATE_DISABLED_EXCESSIVE_ECC_ERRORS",
     "STR_MSG_CACHE_DISABLED_EXCESSIVE_ECC_ERRORS", 2, 789},
    {"ATTR_NAME_CACHE_STATE", "ATTR_VALUE_CACHE_STATE_DISABLED_EXCESSIVE_ECC_ERRORS_AT_POST",
     "STR_MSG_CACHE_DISABLED_EXCESSIVE_ECC_ERRORS_AT_POST", 2, 790},
    {"ATTR_NAME_CACHE_STATE", "ATTR_VALUE_CACHE_STATE_DISABLED_ACCEL_BOARD_NOT_ATTACHED",
     "STR_MSG_CACHE_DISABLED_ACCEL_BOARD_NOT_ATTACHED", 2, 791},
    {"ATTR_NAME_CACHE_STATE", "ATTR_VALUE_CACHE_STATE_DISABLED_UNSUPPORTED_BATTERIES",
     "STR_MSG_CACHE_DISABLED_UNSUPPORTED_BATTERIES", 2, 792},
    {"ATTR_NAME_CACHE_STATE", "ATTR_VALUE_CACHE_STATE_DISABLED_NOT_ENOUGH_BATTERIES",
     "STR_MSG_CACHE_DISABLED_NOT_ENOUGH_BATTERIES", 2, 793},
    {"ATTR_NAME_CACHE_STATE", "ATTR_VALUE_CACHE_STATE_DEGRADED_MODULE_RUNNING_AT_FAILSAFE_SPEED",
     "STR_MSG_CACHE_DEGRADED_MODULE_RUNNING_AT_FAILSAFE_SPEED", 2, 851},
    {"ATTR_NAME_CACHE_STATUS", "ATTR_VALUE_CACHE_STATUS_NOT_CONFIGURED", "STR_MSG_CACHE_NOT_CONFIGURED", 2,
     347},
    {"ATTR_NAME_CONTROLLER_DISABLED_CONFIG_STATUS",
     "ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_HAS_UNSUPPORTED_CONFIG",
     "STR_MSG_CONTROLLER_DISABLED_CONFIG_STATUS_HAS_UNSUPPORTED_CONFIG", 3, 720},
    {"ATTR_NAME_CONTROLLER_DISABLED_CONFIG_STATUS",
     "ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_MAX_VOLUMES_REACHED",
     "STR_MSG_CONTROLLER_DISABLED_CONFIG_MAX_VOLUMES_REACHED", 3, 721},
    {"ATTR_NAME_CONTROLLER_DISABLED_CONFIG_STATUS",
     "ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_MAX_PDRIVES_REACHED",
     "STR_MSG_CONTROLLER_DISABLED_CONFIG_MAX_PDRIVES_REACHED", 3, 722},
    {"ATTR_NAME_CONTROLLER_DISABLED_CONFIG_STATUS",
     "ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_NOT_BACKWARDS_COMPATIBLE",
     "STR_MSG_CONTROLLER_DISABLED_CONFIG_NOT_BACKWARDS_COMPATIBLE", 3, 723},
    {"ATTR_NAME_CONTROLLER_DISABLED_CONFIG_STATUS",
     "ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_HAS_UNSUPPORTED_PARITY_RAID",
     "STR_MSG_CONTROLLER_DISABLED_CONFIG_STATUS_HAS_UNSUPPORTED_PARITY_RAID", 3, 724},
    {"ATTR_NAME_CONTROLLER_DISABLED_CONFIG_STATUS",
     "ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_EXPANDER_FOUND_ON_WLT",
     "STR_MSG_CONTROLLER_DISABLED_CONFIG_EXPANDER_FOUND_ON_WLT", 3, 725},
    {"ATTR_NAME_CONTROLLER_DISABLED_CONFIG_STATUS",
     "ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_HAS_EXCEEDED_WLT_MAX_VOLUMES",
     "STR_MSG_CONTROLLER_DISABLED_CONFIG_STATUS_HAS_EXCEEDED_WLT_MAX_VOLUMES", 3, 726},
    {"ATTR_NAME_CONTROLLER_DISABLED_CONFIG_STATUS",
     "ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_BAD_VOLUME_POS_ON_WLT",
     "STR_MSG_CONTROLLER_DISABLED_CONFIG_BAD_VOLUME_POS_ON_WLT", 3, 727},
    {"ATTR_NAME_CONTROLLER_DISABLED_CONFIG_STATUS",
     "ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_HAS_UNSUPPORTED_WLT_RAID",
     "STR_MSG_CONTROLLER_DISABLED_CONFIG_STATUS_HAS_UNSUPPORTED_WLT_RAID", 3, 728},
    {"ATTR_NAME_CONTROLLER_DISABLED_CONFIG_STATUS",
     "ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_BAD_DRIVE_INDEX_ON_WLT",
     "STR_MSG_CONTROLLER_DISABLED_CONFIG_BAD_DRIVE_INDEX_ON_WLT", 3, 729},
    {"ATTR_NAME_CONTROLLER_DISABLED_CONFIG_STATUS",
     "ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_REDUNDANT_PATHS_NOT_SUPPORTED",
     "STR_MSG_CONTROLLER_DISABLED_CONFIG_STATUS_REDUNDANT_PATHS_NOT_SUPPORTED", 3, 731},
    {"ATTR_NAME_CONTROLLER_HAS_R5_WITHOUT_CACHE", "ATTR_VALUE_CONTROLLER_HAS_R5_WITHOUT_CACHE_TRUE",
     "STR_MSG_CONTROLLER_HAS_R5_WITHOUT_CACHE", 2, 733},
    {"ATTR_NAME_CONTROLLER_STATE", "ATTR_VALUE_CONTROLLER_STATE_UNSUPPORTED_WLT_MODE",
     "STR_MSG_UNSUPPORTED_WLT_MODE", 4, 283},
    {"ATTR_NAME_CONTROLLER_STATE", "ATTR_VALUE_CONTROLLER_STATE_NEED_UPDATED_STORAGEMOD_VERSION",
     "STR_MSG_CONTROLLER_NEED_UPDATED_STORAGEMOD_VERSION", 4, 275},
    {"ATTR_NAME_CONTROLLER_STATE", "ATTR_VALUE_CONTROLLER_STATE_CONTROLLER_COMMUNICATION_ERROR",
     "STR_MSG_CONTROLLER_COMMUNICATION_ERROR", 4, 290},
    {"ATTR_NAME_CONTROLLER_STATE", "ATTR_VALUE_CONTROLLER_STATE_CONTROLLER_NOT_PRESENT",
     "STR_MSG_CONTROLLER_NOT_PRESENT", 4, 330},
    {"ATTR_NAME_CONTROLLER_STATE", "ATTR_VALUE_CONTROLLER_STATE_VANTREL_204_FIRMWARE_NEEDS_UPGRADE",
     "STR_MSG_CONTROLLER_VANTREL_204_FIRMWARE_NEEDS_UPGRADE", 4, 345},
    {"ATTR_NAME_CONTROLLER_STATE", "ATTR_VALUE_CONTROLLER_STATE_INCOMPATIBLE_CACHE_MODULE_ATTACHED",
     "STR_MSG_DISABLED_INCOMPATIBLE_CACHE_MODULE", 4, 852},
    {"ATTR_NAME_FAN_STATUS", "ATTR_VALUE_FAN_STATUS_DEGRADED", "STR_MSG_FAN_DEGRADED", 2, 331},
    {"ATTR_NAME_FAN_STATUS", "ATTR_VALUE_FAN_STATUS_FAILURE", "STR_MSG_FAN_FAILURE", 3, 332},
    {"ATTR_NAME_FLASH_MEMORY_DETACHED", "ATTR_VALUE_FLASH_MEMORY_DETACHED_TRUE",
     "STR_MSG_FLASH_MEMORY_DETACHED", 2, 794},
    {"ATTR_NAME_NVRAM_CHECKSUM_STATUS", "ATTR_VALUE_NVRAM_CHECKSUM_STATUS_NO_BOARD_ID",
     "STR_MSG_NVRAM_CHECKSUM_STATUS_NO_BOARD_ID", 3, 250},
    {"ATTR_NAME_NVRAM_CHECKSUM_STATUS", "ATTR_VALUE_NVRAM_CHECKSUM_STATUS_USING_BACKUP",
     "STR_MSG_NVRAM_CHECKSUM_STATUS_USING_BACKUP", 2, 251},
    {"ATTR_NAME_NVRAM_CHECKSUM_STATUS", "ATTR_VALUE_NVRAM_CHECKSUM_STATUS_FAILED",
     "STR_MSG_NVRAM_CHECKSUM_STATUS_FAILED", 3, 252},
    {"ATTR_NAME_POWER_SUPPLY_STATUS", "ATTR_VALUE_POWER_SUPPLY_STATUS_REDUNDANT_DEGRADED",
     "STR_MSG_POWER_SUPPLY_DEGRADED", 2, 333},
    {"ATTR_NAME_REDUNDANCY_STATE", "ATTR_VALUE_REDUNDANCY_STATE_FAIL_CACHE_FAILURE",
     "STR_MSG_REDUNDANCY_FAIL_CACHE_FAILURE", 2, 296},
    {"ATTR_NAME_REDUNDANCY_STATE", "ATTR_VALUE_REDUNDANCY_STATE_FAIL_CACHE_SIZE_MISMATCH",
     "STR_MSG_REDUNDANCY_FAIL_CACHE_SIZE_MISMATCH", 2, 295},
    {"ATTR_NAME_REDUNDANCY_STATE", "ATTR_VALUE_REDUNDANCY_STATE_FAIL_DRIVE_DISPARITY",
     "STR_MSG_REDUNDANCY_FAIL_DRIVE_DISPARITY", 2, 297},
    {"ATTR_NAME_REDUNDANCY_STATE", "ATTR_VALUE_REDUNDANCY_STATE_FAIL_EXPANSION_IN_PROGRESS",
     "STR_MSG_REDUNDANCY_FAIL_EXPANSION_IN_PROGRESS", 2, 334},
    {"ATTR_NAME_REDUNDANCY_STATE", "ATTR_VALUE_REDUNDANCY_STATE_FAIL_FIRMWARE_MISMATCH",
     "STR_MSG_REDUNDANCY_FAIL_FIRMWARE_MISMATCH", 2, 294},
    {"ATTR_NAME_REDUNDANCY_STATE", "ATTR_VALUE_REDUNDANCY_STATE_FAIL_ICL_NOT_ESTABLISHED",
     "STR_MSG_REDUNDANCY_FAIL_ICL_NOT_ESTABLISHED", 2, 293},
    {"ATTR_NAME_REDUNDANCY_STATE", "ATTR_VALUE_REDUNDANCY_STATE_FAIL_INVALID_DRIVE_FOR_REDUNDANCY",
     "STR_MSG_REDUNDANCY_FAIL_INVALID_DRIVE_FOR_REDUNDANCY", 2, 302},
    {"ATTR_NAME_REDUNDANCY_STATE", "ATTR_VALUE_REDUNDANCY_STATE_FAIL_MODEL_MISMATCH",
     "STR_MSG_REDUNDANCY_FAIL_MODEL_MISMATCH", 2, 292},
    {"ATTR_NAME_REDUNDANCY_STATE", "ATTR_VALUE_REDUNDANCY_STATE_FAIL_NOT_INSTALLED",
     "STR_MSG_REDUNDANCY_FAIL_NOT_INSTALLED", 2, 291},
    {"ATTR_NAME_REDUNDANCY_STATE", "ATTR_VALUE_REDUNDANCY_STATE_FAIL_UNKNOWN_REASON",
     "STR_MSG_REDUNDANCY_FAIL_UNKNOWN_REASON", 2, 304},
    {"ATTR_NAME_SPLITCACHE_READ_ALLOCATION_ERROR", "ATTR_VALUE_SPLITCACHE_READ_ALLOCATION_ERROR_TRUE",
     "STR_WARNING_SPLITCACHE_READ_ALLOCATION_FAILED", 2, 809},
    {"ATTR_NAME_SURFACE_ANALYSIS_REQUIRES_FW_UPDATE", "ATTR_VALUE_SURFACE_ANALYSIS_REQUIRES_FW_UPDATE_TRUE",
     "STR_MSG_SURFACE_ANALYSIS_FW_UPDATE", 2, 732},
    {"ATTR_NAME_TEMPERATURE_STATUS", "ATTR_VALUE_TEMPERATURE_STATUS_CRITICAL_CONDITION",
     "STR_MSG_TEMPERATURE_CRITICAL", 2, 335},
    {"ATTR_NAME_TEMPERATURE_STATUS", "ATTR_VALUE_TEMPERATURE_STATUS_WARNING_CONDITION",
     "STR_MSG_TEMPERATURE_WARNING", 2, 336},
};

// The no-drives row holds only for a controller outside a storage system, so
// it lives in a table of its own, which the one with the other rows is
// merged with per controller.
const StatusRuleRow kNoDrivesRule = {"ATTR_NAME_PHYSICAL_DRIVE_COUNT", "0", "STR_ERR_NO_DRIVES", 2, 267};

// Starts empty and is filled by SetStatus, so code that applied it before the filling step there
// would find no rules. It is returned by reference because that step adds the rows through it.
StatusRuleTable& ControllerStatusRules() {
  static StatusRuleTable table;
  return table;
}

// Holds the same rows as ControllerStatusRules and the no-drives row besides. SetStatus tests only
// the other table for emptiness, so the two must be filled in the same step.
StatusRuleTable& LocalControllerStatusRules() {
  static StatusRuleTable table;
  return table;
}

// Makes a rule for a condition that the caller has already tested. The rule's value stays at its
// default, so the result is meant for AddStatus, which does not read it; in a rule table it would
// be compared with an attribute's text.
StatusRule Rule(const char* messageId, int32_t severity, int32_t code) {
  StatusRule rule;
  rule.messageId = messageId;
  rule.severity = severity;
  rule.messageCode = code;
  return rule;
}

// Another controller row of the controller's storage system has its serial
// number: the one controller is reached over two ports of the host.
bool SerialShared(Core::Device& controller, const Common::string& serial) {
  // The parent is used without a null test. ControllerLabel calls this only after ParentType has
  // returned the storage system type, which it cannot do without a parent.
  const Common::shared_ptr<Core::Device> system = controller.GetParent();
  for (Core::DeviceList::iterator it = system->ChildrenBegin(); it != system->ChildrenEnd(); ++it) {
    // Only the direct children of the storage system are compared, and the first match settles the
    // answer.
    Core::Device& sibling = *it->Get();
    // The address test leaves out the controller's own row, whose serial number would otherwise
    // match and make each controller look shared.
    if (&sibling != &controller && sibling.HasAttributeValue("ATTR_NAME_CONTROLLER_SERIAL_NUMBER", serial))
      return true;
  }
  // Reached when no other child has the serial number; ControllerLabel then leaves the port out of
  // the name.
  return false;
}

// The name of a controller as its row reads. A controller of a storage
// system would read as the box does, and as the box's other controller:
// its serial number tells it apart, and where two rows are the one
// controller on two ports, the port.
Common::string ControllerLabel(const Common::shared_ptr<Core::Device>& device,
                               const Common::shared_ptr<KORVCOMMON::StringMapper>& mapper) {
  // Works down from the most telling name to the plainest: name with serial number and port, name
  // with serial number, then FormatControllerName. The last one also serves when the attributes
  // needed for the others are empty.
  Core::Device& controller = *device.Get();
  const Common::string serial = AttributeText(controller, "ATTR_NAME_CONTROLLER_SERIAL_NUMBER");
  // Outside a storage system, or without a serial number to show, the ordinary name is used. The
  // test for an empty serial also keeps SerialShared from being asked about an empty text, which
  // would tell nothing about two rows.
  if (ParentType(controller) != "ATTR_VALUE_TYPE_STORAGE_SYSTEM" || serial.IsEmpty()) {
    return FormatControllerName(device, mapper);
  }
  // The attribute holds a code to be mapped, not a text to be shown. Without a mapper the code
  // stands for itself and is then treated below as untranslated.
  const Common::string code = AttributeText(controller, "ATTR_NAME_CONTROLLER_NAME");
  Common::string name = mapper.Get() != nullptr ? mapper->MapString(code) : code;
  // A name equal to its code has not been translated, and showing it would put a raw key in the
  // label. The marketing name replaces it, as it does for a missing code.
  if (code.IsEmpty() || name == code) name = AttributeText(controller, "ATTR_NAME_MARKETING_NAME");
  // Neither source gave a name, and a label made of a serial number alone would not say what the
  // device is.
  if (name.IsEmpty()) return FormatControllerName(device, mapper);
  const Common::string port = AttributeText(controller, "ATTR_NAME_HBA_PORT");
  // The port is added only if a sibling has the same serial number; otherwise the serial number is
  // enough to tell the rows apart. The cheap test for a port comes first and saves the walk over
  // the siblings.
  if (!port.IsEmpty() && SerialShared(controller, serial)) {
    // The port is formatted together with the device type, since FormatAttributeValue takes the
    // type as an input of its own.
    const Common::string shown = FormatAttributeValue("ATTR_NAME_HBA_PORT", port,
                                                      AttributeText(controller, "ATTR_NAME_TYPE"), mapper);
    // Without a mapper the text is put together here. With name "X", serial "S1" and a shown port
    // of "1" it reads "X (SN: S1) at Port 1", and in the branch without a port "X (SN: S1)".
    return mapper.Get() != nullptr
               ? mapper->MapStringWithArguments("STR_CONTROLLER_NAME_SERIAL_PORT", name, serial, shown)
               : name + " (SN: " + serial + ") at Port " + shown;
  }
  return mapper.Get() != nullptr ? mapper->MapStringWithArguments("STR_CONTROLLER_NAME_SERIAL", name, serial)
                                 : name + " (SN: " + serial + ")";
}

}  // namespace

// Builds the properties by overwriting: general values are set first, and a later SetProperty for
// the same key replaces them in special cases. Moving the general icons below the special ones
// would therefore hide the special ones.
CArrayControllerPresenter::CArrayControllerPresenter(const DevicePtr& device, const MapperPtr& mapper)
    : CDevicePresenter(device, mapper) {
  Core::Device& controller = GetDevice();
  // Writes only the status type, its two icons and the message list. The steps below use other
  // keys, so they neither depend on its result nor disturb it.
  SetStatus();

  // These icons remain when none of the cases below applies, that is, for an active controller
  // that is neither on fibre nor embedded.
  SetProperty(kGuiIconLarge, "images/ctrl60.png");
  SetProperty(kGuiIconSmall, "images/ctrl20.png");
  // The boot mark needs both the offline option and the attribute. With the option unset a boot
  // controller keeps the empty overlay entries from the defaults.
  if (Core::IsOptionSet(Core::kOptionOffline) &&
      AttributeIs(controller, "ATTR_NAME_IS_BOOT_CONTROLLER", "ATTR_VALUE_IS_BOOT_CONTROLLER_TRUE")) {
    SetProperty(kGuiOverlayTlIconSmall, "images/boot12.png");
    SetProperty(kGuiOverlayTlIconLarge, "images/boot36.png");
  }
  // The two flags are read apart because all four combinations occur below: both, standby alone,
  // fibre alone and neither.
  const bool standby =
      AttributeIs(controller, "ATTR_NAME_REDUNDANT_STATE", "ATTR_VALUE_REDUNDANT_STATE_STANDBY");
  const bool fibre = AttributeIs(controller, "ATTR_NAME_BUS_TYPE", "ATTR_VALUE_BUS_TYPE_FIBRE");
  // The order of the cases is a ranking. The combined case must come before the single ones, which
  // would otherwise catch it, and the embedded icons come last, so an embedded controller that is
  // standby or on fibre shows that state instead.
  if (standby && fibre) {
    SetProperty(kGuiIconLarge, "images/ctrlfibrestndby60.png");
    SetProperty(kGuiIconSmall, "images/ctrlfibrestndby20.png");
  } else if (standby) {
    SetProperty(kGuiIconLarge, "images/ctrlstndby60.png");
    SetProperty(kGuiIconSmall, "images/ctrlstndby20.png");
  } else if (fibre) {
    SetProperty(kGuiIconLarge, "images/ctrlfibre60.png");
    SetProperty(kGuiIconSmall, "images/ctrlfibre20.png");
  } else if (AttributeIs(controller, "ATTR_NAME_SLOT", "ATTR_VALUE_SLOT_EMBEDDED") ||
             AttributeIs(controller, "ATTR_NAME_SLOT", "0")) {
    // An embedded controller is known either by the named slot value or by the slot text "0"; both
    // lead to the same icons.
    SetProperty(kGuiIconLarge, "images/embed60.png");
    SetProperty(kGuiIconSmall, "images/embed20.png");
  }

  // The label is built up in a local variable and stored only when the redundancy suffix has been
  // settled, so both label properties receive the finished text.
  Common::string label = ControllerLabel(GetDevicePtr(), GetMapper());
  // Only the standby and active states add a suffix; another value or a missing one leaves the
  // label as it is. With a label of "X" and a mapped state of "Standby" the result is "X
  // (Standby)".
  const Common::string redundantState = AttributeText(controller, "ATTR_NAME_REDUNDANT_STATE");
  if (redundantState == "ATTR_VALUE_REDUNDANT_STATE_STANDBY" ||
      redundantState == "ATTR_VALUE_REDUNDANT_STATE_ACTIVE") {
    label += " (";
    label += MapString(redundantState);
    label += ")";
  }
  SetProperty(kGuiLabel, label);
  // There is no shorter form for an array controller, so the short label repeats the full one,
  // suffix included.
  SetProperty(kGuiLabelShort, label);

  // The attribute must be present before its text is compared with "0": a missing count reads as
  // an empty text, which differs from "0" and would pass as if there were packs. When any of the
  // three conditions fails the property is not set.
  if (AttributeIs(controller, "ATTR_NAME_CACHE_BOARD_PRESENT", "ATTR_VALUE_CACHE_BOARD_PRESENT_TRUE") &&
      controller.HasAttribute("ATTR_NAME_BATTERY_PACK_COUNT") &&
      controller.GetValueString("ATTR_NAME_BATTERY_PACK_COUNT") != "0") {
    // The capacitor text needs the explicit true value; a false or missing attribute gives the
    // battery text.
    SetProperty(kGuiCacheBackupType, MapString(AttributeIs(controller, "ATTR_NAME_LUMERAL_INSTALLED",
                                                           "ATTR_VALUE_LUMERAL_INSTALLED_TRUE")
                                                   ? "GUI_ATTR_VALUE_CACHE_BACKUP_TYPE_CAPACITOR"
                                                   : "GUI_ATTR_VALUE_CACHE_BACKUP_TYPE_BATTERY"));
  }

  // Only direct children are examined. One physical drive among them is enough, so the loop stops
  // at the first.
  for (Core::DeviceList::iterator it = controller.ChildrenBegin(); it != controller.ChildrenEnd(); ++it) {
    if (AttributeIs(*it->Get(), "ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE")) {
      // The property is either "1" or not set here at all; no "0" is written for a controller
      // without such a drive.
      SetProperty(kGuiDisableTopologyView, "1");
      break;
    }
  }
}

// Adds messages in the order they will be listed: the conditions on two attributes, the table's
// rules, then the note on cache arrays. The order shapes only the list, because AddStatus keeps
// the highest severity whatever the sequence.
void CArrayControllerPresenter::SetStatus() {
  Core::Device& controller = GetDevice();
  // The id becomes the last field of each message added by hand below, which ties a message to its
  // device once lists are rolled up. ApplyStatusRules reads it for itself.
  const Common::string uniqueId = controller.GetValueString(Core::Device::ATTR_NAME_UNIQUE_ID);
  if (AttributeIs(controller, "ATTR_NAME_CORRIN_CACHE_SUPPORTED", "ATTR_VALUE_CORRIN_CACHE_SUPPORTED_TRUE") &&
      AttributeIs(controller, "ATTR_NAME_CORRIN_CACHE_INSTALLED",
                  "ATTR_VALUE_CORRIN_CACHE_INSTALLED_FALSE")) {
    AddStatus(Rule("STR_MSG_CACHE_SUPPORTED_NOT_INSTALLED", kSeverityWarning, 306), uniqueId);
  }
  // The dirty-cache state is left out because the table has its own row for it, with code 305 and
  // severity 3. Without the exception such a controller would carry the general message 351 too
  // and be raised to the fatal type.
  if (AttributeIs(controller, "ATTR_NAME_CONTROLLER_STATE", "ATTR_VALUE_CONTROLLER_STATE_CACHE_PROBLEM") &&
      !AttributeIs(controller, "ATTR_NAME_CACHE_STATE",
                   "ATTR_VALUE_CACHE_STATE_DISABLED_DIRTY_CORRIN_CACHE")) {
    AddStatus(Rule("STR_MSG_CONTROLLER_CACHE_STATUS_PROBLEM", kSeverityFatal, 351), uniqueId);
  }

  // References, not copies: what is added through them stays for the presenters made later.
  StatusRuleTable& common = ControllerStatusRules();
  StatusRuleTable& local = LocalControllerStatusRules();
  // Filled by the first array controller presented; after that the first table has rows and the
  // step is skipped. One emptiness test stands for both tables, which is why both are filled
  // inside this block.
  if (common.IsEmpty()) {
    for (const StatusRuleRow& row : kControllerRules) {
      AddStatusRule(common, row);
      AddStatusRule(local, row);
    }
    // Added last, yet not applied last: the table groups its rules by attribute name, so this row
    // takes its place among the names and not after them.
    AddStatusRule(local, kNoDrivesRule);
  }
  // Exactly one table is applied, so the shared rows are not tested twice. A controller without a
  // parent has an empty parent type and gets the table with the no-drives row.
  ApplyStatusRules(controller, ParentType(controller) == "ATTR_VALUE_TYPE_STORAGE_SYSTEM" ? common : local);

  // The presence test comes first so that a missing count is not handed to the number parser. The
  // value is compared as a number here, unlike the battery pack count, which is compared as text.
  if (controller.HasAttribute("ATTR_NAME_CACHE_ARRAY_COUNT") &&
      Common::ParseUInt16(controller.GetValueString("ATTR_NAME_CACHE_ARRAY_COUNT")) != 0) {
    // An informational message: it lifts a status of OK to the info type but leaves a warning or
    // worse in place.
    AddStatus(Rule("STR_MSG_CONTROLLER_ENABLED_FOR_VIREO", kSeverityInfo, 813), uniqueId);
  }
}

// Chooses between two sets of lock-up icons by the slot alone; standby and fibre, which matter for
// a working controller, play no part.
CFailedArrayControllerPresenter::CFailedArrayControllerPresenter(const DevicePtr& device,
                                                                 const MapperPtr& mapper)
    : CDevicePresenter(device, mapper) {
  Core::Device& controller = GetDevice();
  if (AttributeIs(controller, "ATTR_NAME_SLOT", "ATTR_VALUE_SLOT_EMBEDDED") ||
      AttributeIs(controller, "ATTR_NAME_SLOT", "0")) {
    SetProperty(kGuiIconLarge, "images/embedlockup60.png");
    SetProperty(kGuiIconSmall, "images/embedlockup20.png");
    // This picture has a key of its own beside the small and large icons, and both branches set
    // it, so a failed controller has it whatever its slot.
    SetProperty(kGuiIconLockup, "images/embedlargelockup300.png");
  } else {
    SetProperty(kGuiIconLarge, "images/ctrllockup60.png");
    SetProperty(kGuiIconSmall, "images/ctrllockup20.png");
    SetProperty(kGuiIconLockup, "images/ctrllargelockup300.png");
  }
  // Uses the same naming as the working controller, so a controller keeps its serial number and
  // port in the label when it fails. The redundancy suffix is not added.
  SetProperty(kGuiLabel, ControllerLabel(GetDevicePtr(), GetMapper()));
  // Read back from the property just stored, which keeps the two labels equal and avoids a second
  // walk over the siblings; the full label must be set first.
  SetProperty(kGuiLabelShort, GetProperty(kGuiLabel));
}

// A controller of another family is shown as a working controller: the
// lock-up icon with its red cross said it had failed while its status was OK.
CNonTessarControllerPresenter::CNonTessarControllerPresenter(const DevicePtr& device, const MapperPtr& mapper)
    : CDevicePresenter(device, mapper) {
  SetProperty(kGuiIconLarge, "images/ctrlother60.png");
  SetProperty(kGuiIconSmall, "images/ctrlother20.png");
  // Calls FormatControllerName directly, without the serial number and port steps that
  // ControllerLabel adds for array controllers in a storage system.
  SetProperty(kGuiLabel, FormatControllerName(GetDevicePtr(), GetMapper()));
  SetProperty(kGuiLabelShort, GetProperty(kGuiLabel));
}

}  // namespace ZAVOWEBCORE
