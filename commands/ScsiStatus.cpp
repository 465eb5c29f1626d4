/*
 * Turns the outcome stored in a SCSIStatus into a status name by searching one of two process-wide
 * tables. A delivered command is looked up by its five status values in row order, an undelivered
 * one by its low-level number alone. The tables start with a few seeded rows, and the two Add
 * functions change the same lists that the lookups read. ClearStatus and SetInvalidReply prepare
 * the members that select the table and the row.
 */
#include "commands/ScsiStatus.h"

#include "common/List.h"

namespace {

struct StatusRow {
  uint16_t commandStatus;
  uint8_t scsiStatus;
  uint8_t senseKey;
  uint8_t asc;
  uint8_t ascq;
  const char* name;
};

struct LowLevelRow {
  int32_t status;
  const char* name;
};

Common::list<StatusRow>& StatusTable() {
  static Common::list<StatusRow> table = [] {
    Common::list<StatusRow> rows;
    rows.PushBack(StatusRow{0x0000, 0x00, 0x00, 0x00, 0x00, "ATTR_VALUE_STATUS_SUCCESS"});
    // Decide returns true for command statuses 2 and 3, so both carry the success name whatever
    // the SCSI status and sense values are.
    rows.PushBack(StatusRow{0x0002, 0xFF, 0xFF, 0xFF, 0xFF, "ATTR_VALUE_STATUS_SUCCESS"});
    rows.PushBack(StatusRow{0x0003, 0xFF, 0xFF, 0xFF, 0xFF, "ATTR_VALUE_STATUS_SUCCESS"});
    rows.PushBack(StatusRow{0x0004, 0xFF, 0xFF, 0xFF, 0xFF, "ATTR_VALUE_STATUS_FAILURE"});
    return rows;
  }();
  return table;
}

Common::list<LowLevelRow>& LowLevelTable() {
  static Common::list<LowLevelRow> table = [] {
    Common::list<LowLevelRow> rows;
    rows.PushBack(LowLevelRow{0, "ATTR_VALUE_STATUS_SUCCESS"});
    rows.PushBack(LowLevelRow{SCSIStatus::kNotDelivered, "ATTR_VALUE_STATUS_COMMAND_NOT_DELIVERED"});
    rows.PushBack(LowLevelRow{SCSIStatus::kInvalidReply, "ATTR_VALUE_STATUS_INVALID_REPLY"});
    return rows;
  }();
  return table;
}

bool Matches(const StatusRow& row, const SCSIStatus& status) {
  return (row.commandStatus == SCSIStatus::kAnyCommandStatus ||
          row.commandStatus == status.GetCommandStatus()) &&
         (row.scsiStatus == SCSIStatus::kAny || row.scsiStatus == status.GetScsiStatus()) &&
         (row.senseKey == SCSIStatus::kAny || row.senseKey == status.GetSenseKey()) &&
         (row.asc == SCSIStatus::kAny || row.asc == status.GetASC()) &&
         (row.ascq == SCSIStatus::kAny || row.ascq == status.GetASCQ());
}

const StatusRow* FirstMatch(const SCSIStatus& status) {
  Common::list<StatusRow>& table = StatusTable();
  for (Common::list<StatusRow>::iterator it = table.Begin(); it != table.End(); ++it) {
    // The scan stops at the first fit, so a wildcard row hides later rows that it also covers.
    if (Matches(*it, status)) return &*it;
  }
  return nullptr;
}

}  // namespace

SCSIStatus::~SCSIStatus() {}

// Decide writes just the members its outcome touches, so values left by an earlier command must be
// cleared before it runs.
void SCSIStatus::ClearStatus() {
  m_delivered = 1;
  m_lowLevelStatus = 0;
  m_commandStatus = 0;
  m_scsiStatus = 0;
  m_senseKey = 0;
  m_asc = 0;
  m_ascq = 0;
}

void SCSIStatus::SetInvalidReply() {
  // Has to come first, as it sets m_delivered back to 1 and the low-level status to 0.
  ClearStatus();
  m_delivered = 0;
  m_lowLevelStatus = kInvalidReply;
}

bool SCSIStatus::HasStatusName() const { return m_delivered == 0 || FirstMatch(*this) != nullptr; }

const char* SCSIStatus::GetStatusName() const {
  if (m_delivered != 0) {
    const StatusRow* row = FirstMatch(*this);
    // With the seeded rows, command status 0 with SCSI status 2 fits no row and gets this
    // fallback.
    return row != nullptr ? row->name : "ATTR_VALUE_STATUS_FAILURE";
  }
  Common::list<LowLevelRow>& table = LowLevelTable();
  for (Common::list<LowLevelRow>::iterator it = table.Begin(); it != table.End(); ++it) {
    if (it->status == m_lowLevelStatus) return it->name;
  }
  return "ATTR_VALUE_STATUS_COMMUNICATION_ERROR";
}

void SCSIStatus::AddStatusName(const uint16_t& commandStatus, const uint8_t& scsiStatus,
                               const uint8_t& senseKey, const uint8_t& asc, const uint8_t& ascq,
                               const char* name) {
  Common::list<StatusRow>& table = StatusTable();
  for (Common::list<StatusRow>::iterator it = table.Begin(); it != table.End(); ++it) {
    // Compares literally, unlike Matches: 0xFF equals just 0xFF here, so adding a specific row
    // leaves a wildcard row in place.
    if (it->commandStatus == commandStatus && it->scsiStatus == scsiStatus && it->senseKey == senseKey &&
        it->asc == asc && it->ascq == ascq) {
      table.Erase(it);
      break;
    }
  }
  table.PushBack(StatusRow{commandStatus, scsiStatus, senseKey, asc, ascq, name});
}

// Row order does not affect lookups in this table, since a number appears once: adding
// kInvalidReply again replaces its seeded name.
void SCSIStatus::AddLowLevelStatusName(const int32_t& lowLevelStatus, const char* name) {
  Common::list<LowLevelRow>& table = LowLevelTable();
  for (Common::list<LowLevelRow>::iterator it = table.Begin(); it != table.End(); ++it) {
    if (it->status == lowLevelStatus) {
      table.Erase(it);
      break;
    }
  }
  table.PushBack(LowLevelRow{lowLevelStatus, name});
}
