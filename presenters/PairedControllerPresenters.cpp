/*
 * Gives the partner controller of a pair and a host initiator their icons, labels and status
 * messages, all set while the presenter is constructed. The controller's messages come from a rule
 * table that is filled from a row array on first use and then applied to each device, while the
 * initiator raises its one message directly. In both, the short label copies the finished label
 * and so has to be set after it.
 */
#include "presenters/PairedControllerPresenters.h"

#include "presenters/PropertyKeys.h"

namespace ZAVOWEBCORE {

namespace {

// Has no attribute column: every row tests ATTR_NAME_PAIRING_STATUS, which SetStatus supplies.
struct PairingRuleRow {
  const char* value;
  const char* messageId;
  int32_t severity;
  int32_t code;
};

const PairingRuleRow kPairingRules[] = {
    {"ATTR_VALUE_PAIRING_STATUS_FAIL_NOT_INSTALLED", "STR_MSG_PAIRING_STATUS_FAIL_NOT_INSTALLED", 2, 349},
    {"ATTR_VALUE_PAIRING_STATUS_FAIL_MODEL_MISMATCH", "STR_MSG_PAIRING_STATUS_FAIL_MODEL_MISMATCH", 3, 350},
    {"ATTR_VALUE_PAIRING_STATUS_FAIL_ICL_NOT_ESTABLISHED", "STR_MSG_PAIRING_STATUS_FAIL_ICL_NOT_ESTABLISHED",
     3, 350},
    {"ATTR_VALUE_PAIRING_STATUS_FAIL_FIRMWARE_MISMATCH", "STR_MSG_PAIRING_STATUS_FAIL_FIRMWARE_MISMATCH", 3,
     350},
    {"ATTR_VALUE_PAIRING_STATUS_FAIL_UNKNOWN_REASON", "STR_MSG_PAIRING_STATUS_FAIL_UNKNOWN_REASON", 3, 350},
};

StatusRuleTable& PairingStatusRules() {
  static StatusRuleTable table;
  return table;
}

}  // namespace

CPairedControllerPresenter::CPairedControllerPresenter(const DevicePtr& device, const MapperPtr& mapper)
    : CDevicePresenter(device, mapper) {
  SetStatus();
  SetProperty(kGuiIconSmall, "images/ctrl20.png");
  SetProperty(kGuiIconLarge, "images/ctrl60.png");
  // Only the paired value gives STR_PAIRED; each failure listed in kPairingRules reads as not
  // paired here, and the message tells them apart.
  const Common::string word =
      MapString(AttributeIs(GetDevice(), "ATTR_NAME_PAIRING_STATUS", "ATTR_VALUE_PAIRING_STATUS_PAIRED")
                    ? "STR_PAIRED"
                    : "STR_NOT_PAIRED");
  SetProperty(kGuiLabel, MapWithArguments("STR_PAIRED_CONTROLLER_NAME", word));
  SetProperty(kGuiLabelShort, GetProperty(kGuiLabel));
}

void CPairedControllerPresenter::SetStatus() {
  StatusRuleTable& table = PairingStatusRules();
  // The table is shared by all presenters of this class, so the rows go in only while it is empty;
  // otherwise each new presenter would add them again.
  if (table.IsEmpty()) {
    for (const PairingRuleRow& row : kPairingRules) {
      AddStatusRule(table, "ATTR_NAME_PAIRING_STATUS", row.value, row.messageId, row.severity, row.code);
    }
  }
  ApplyStatusRules(GetDevice(), table);
}

CInitiatorPresenter::CInitiatorPresenter(const DevicePtr& device, const MapperPtr& mapper)
    : CDevicePresenter(device, mapper) {
  Core::Device& initiator = GetDevice();
  SetProperty(kGuiIconSmall, "images/ctrlinitiator20.png");
  SetProperty(kGuiIconLarge, "images/ctrlinitiator60.png");
  if (initiator.HasAttribute("ATTR_NAME_INITIATOR_ID")) {
    SetProperty(kGuiLabel, initiator.GetValueString("ATTR_NAME_INITIATOR_ID"));
  }
  const Common::string connection = AttributeText(initiator, "ATTR_NAME_CONNECTION_NAME");
  // Appends to the label set above: id "X" with connection "Y" gives "X (Y)".
  if (!connection.IsEmpty()) SetProperty(kGuiLabel, GetProperty(kGuiLabel) + " (" + connection + ")");
  SetProperty(kGuiLabelShort, GetProperty(kGuiLabel));
  // The header's status agrees with the properties' "Offline".
  if (AttributeIs(initiator, "ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OFFLINE")) {
    StatusRule rule;
    rule.messageId = "STR_MSG_INITIATOR_OFFLINE";
    rule.severity = kSeverityInfo;
    rule.messageCode = 1002;
    AddStatus(rule, initiator.GetValueString(Core::Device::ATTR_NAME_UNIQUE_ID));
  }
}

}  // namespace ZAVOWEBCORE
