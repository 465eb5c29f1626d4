/*
 * Writes a drive's wear attributes as text members of one structure node, using only values the
 * device already holds. DumpMarrowWearGauge adds the node, then the status, then the supported
 * flag, and that flag decides whether the rows of kWearRows follow. Values are fetched through
 * RowValue, which reports a missing attribute and strips the key prefix.
 */
#include "diagnostics/WearGaugeDump.h"

#include <cstring>

#include "diagnostics/DumperFrame.h"
#include "diagnostics/HandBuiltNodes.h"

namespace {

// Ties a device attribute to the member name it is shown under.
struct WearRow {
  const char* attribute;
  // Dropped from the front of the value when it starts with it; null: none.
  const char* prefix;
  const char* member;
};

const WearRow kStatus = {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_", "Status"};
const WearRow kSupported = {"ATTR_NAME_EXINFO_SUPPORTED", "ATTR_VALUE_EXINFO_SUPPORTED_", "Supported"};
// Table order is output order.
const WearRow kWearRows[] = {
    {"ATTR_NAME_EXINFO_LOG_FULL", "ATTR_VALUE_EXINFO_LOG_FULL_", "LogFull"},
    {"ATTR_NAME_EXINFO_SSD_UTILIZATION", nullptr, "Utilization"},
    {"ATTR_NAME_EXINFO_SSD_REMAINING_DAYS_UNTIL_WEAROUT", nullptr, "RemainingDaysUntilWearout"},
    {"ATTR_NAME_EXINFO_POWER_ON_HOURS", nullptr, "PowerOnHours"},
    {"ATTR_NAME_EXINFO_POWER_CYCLES", nullptr, "PowerCycles"},
    {"ATTR_NAME_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT", "ATTR_VALUE_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT_",
     "HasSmartTripSSDWearout"},
    {"ATTR_NAME_EXINFO_HAS_56DAY_WARNING", "ATTR_VALUE_EXINFO_HAS_56DAY_WARNING_", "Has56DayWarning"},
    {"ATTR_NAME_EXINFO_HAS_UTILIZATION_WARNING", "ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_",
     "HasUtilizationWarning"},
};

// The row's value without its prefix; a value that does not start with the
// prefix is kept whole. False when the drive lacks the attribute.
bool RowValue(Core::Device& device, const WearRow& row, Common::string& value) {
  const Common::string name(row.attribute);
  if (!device.HasAttribute(name)) return false;
  value = device.GetValueString(name);
  if (row.prefix != nullptr) {
    const std::size_t length = std::strlen(row.prefix);
    // The length test keeps Substring within the value. "ATTR_VALUE_STATUS_OK" loses the 18
    // characters of its prefix and becomes "OK".
    if (value.Length() >= length && std::strncmp(value.CStr(), row.prefix, length) == 0) {
      value = value.Substring(length, Common::string::npos);
    }
  }
  return true;
}

}  // namespace

void DumpMarrowWearGauge(Operations::ReadDeviceDiagnosticInfo&, Core::Device* device,
                         Common::shared_ptr<Core::AttributeComposite> parent) {
  Common::shared_ptr<Core::AttributeComposite> structure = AddStructureNode(parent, "MARROW_WEAR_GAUGE");
  // Checked after the node is added, so a null device still leaves an empty structure in the
  // output.
  if (device == nullptr) return;
  Common::string value;
  if (RowValue(*device, kStatus, value)) AddTextMember(structure, kStatus.member, value);
  // A drive without the attribute is shown as an explicit "FALSE", so the member is present for
  // any non-null device.
  if (!RowValue(*device, kSupported, value)) {
    AddTextMember(structure, kSupported.member, "FALSE");
    return;
  }
  AddTextMember(structure, kSupported.member, value);
  // Compared after RowValue has dropped the prefix, hence the bare word.
  if (value != "TRUE") return;
  for (const WearRow& row : kWearRows) {
    if (RowValue(*device, row, value)) AddTextMember(structure, row.member, value);
  }
}
