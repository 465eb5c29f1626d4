#pragma once

// The completion status that every controller and SCSI command carries, and
// the two process-wide tables that name a status with an "ATTR_VALUE_STATUS_"
// key. The tables are filled on first use and during start-up and only read
// afterwards; they take no lock (the host serialises requests).

#include <cstdint>

#include "commands/DeviceInterfaces.h"

class SCSIStatus {
 public:
  // Low-level statuses of this layer (the library's own space is 0x8000xxxx
  // below 0x80000100): a command that reached no transport (a forwarder
  // without a controller above it, a transport that refused the request), and
  // a reply whose lengths, counts or offsets do not fit its buffer.
  static constexpr int32_t kNotDelivered = static_cast<int32_t>(0x80000101u);
  static constexpr int32_t kInvalidReply = static_cast<int32_t>(0x80000102u);

  // A status-table field of this value matches any value.
  static constexpr uint16_t kAnyCommandStatus = 0xFFFF;
  static constexpr uint8_t kAny = 0xFF;

  virtual ~SCSIStatus();

  int32_t GetLowLevelStatus() const { return m_lowLevelStatus; }
  uint16_t GetCommandStatus() const { return m_commandStatus; }
  uint8_t GetScsiStatus() const { return m_scsiStatus; }
  uint8_t GetSenseKey() const { return m_senseKey; }
  uint8_t GetASC() const { return m_asc; }
  uint8_t GetASCQ() const { return m_ascq; }
  // False when the last request did not reach the device (the low-level
  // status says why).
  bool IsDelivered() const { return m_delivered != 0; }

  // True when a table names the status (always, for an undelivered command).
  bool HasStatusName() const;
  // The first matching name; "ATTR_VALUE_STATUS_FAILURE" (delivered) or
  // "ATTR_VALUE_STATUS_COMMUNICATION_ERROR" (not delivered) when none does.
  const char* GetStatusName() const;

  // Adds a row at the end, after removing a row of the same five values. The
  // name must have static storage.
  static void AddStatusName(const uint16_t& commandStatus, const uint8_t& scsiStatus, const uint8_t& senseKey,
                            const uint8_t& asc, const uint8_t& ascq, const char* name);
  static void AddLowLevelStatusName(const int32_t& lowLevelStatus, const char* name);

 protected:
  void ClearStatus();
  // Records a reply that broke its own bounds: not delivered, kInvalidReply.
  void SetInvalidReply();
  // Stores the outcome of a request whose last Execute returned executed.
  // dataOut: the request sent data (a buffer underrun then counts as
  // success). Returns the command's result.
  template <class Request>
  bool Decide(const Request& request, bool dataOut, bool executed);

  uint8_t m_delivered = 1;
  int32_t m_lowLevelStatus = 0;
  uint16_t m_commandStatus = 0;
  uint8_t m_scsiStatus = 0;
  uint8_t m_senseKey = 0;
  uint8_t m_asc = 0;
  uint8_t m_ascq = 0;
};

// Clears the result fields and the sense buffer of a request before an
// attempt, so that an attempt never reports what an earlier one left.
template <class Request>
void ClearRequestResults(Request& request, uint8_t* senseBuffer, uint32_t senseSize) {
  request.libraryStatus = 0;
  request.commandStatus = 0;
  request.scsiStatus = 0;
  request.senseKey = 0;
  request.asc = 0;
  request.ascq = 0;
  for (uint32_t i = 0; i < senseSize; ++i) senseBuffer[i] = 0;
  request.sense = senseBuffer;
  request.senseLength = senseSize;
}

// Sense key, ASC and ASCQ of a request: the request's own three fields when a
// transport decoded them, else the fixed-format sense buffer when the
// transport returned at least 2 bytes.
struct SenseCodes {
  bool present = false;
  uint8_t key = 0;
  uint8_t asc = 0;
  uint8_t ascq = 0;
};

template <class Request>
SenseCodes ReadSense(const Request& request) {
  SenseCodes codes;
  if (request.senseKey != 0 || request.asc != 0 || request.ascq != 0) {
    codes.present = true;
    codes.key = request.senseKey;
    codes.asc = request.asc;
    codes.ascq = request.ascq;
    return codes;
  }
  const uint32_t length = request.senseLength;
  const uint8_t* sense = static_cast<const uint8_t*>(request.sense);
  if (sense != nullptr && length > 1) {
    codes.present = true;
    codes.key = length > 2 ? (sense[2] & 0x0F) : 0;
    codes.asc = length > 12 ? sense[12] : 0;
    codes.ascq = length > 13 ? sense[13] : 0;
  }
  return codes;
}

template <class Request>
bool SCSIStatus::Decide(const Request& request, bool dataOut, bool executed) {
  const int32_t low = static_cast<int32_t>(request.libraryStatus);
  if (dataOut && low == static_cast<int32_t>(0x8000000Cu)) {
    return true;
  }
  if (low != 0) {
    m_lowLevelStatus = low;
    m_delivered = 0;
    return false;
  }
  if (request.commandStatus == 0 && request.scsiStatus == 0) {
    if (!executed) {
      // Nothing answered: no transport took the request.
      m_lowLevelStatus = kNotDelivered;
      m_delivered = 0;
    }
    return executed;
  }
  m_commandStatus = request.commandStatus;
  m_scsiStatus = request.scsiStatus;
  const SenseCodes codes = ReadSense(request);
  if (codes.present) {
    m_senseKey = codes.key;
    m_asc = codes.asc;
    m_ascq = codes.ascq;
  }
  return m_commandStatus == 2 || m_commandStatus == 3;
}
