#pragma once
// The simulated library's call log and call faults, part of its control API:
// what a bus analyser and a fault injector would give a test bench. Every
// Selk call (but SelkInitStatus, SelkCloseObject, SelkGetVersion and
// SelkSupportsEVs) is logged before the simulator sees it; a fault set here
// answers a call in place of the simulator. Thread-safe.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace SelkSim::Control {

enum class CallKind { Open, Enum, GetInfo, SetInfo, Control, Option };

struct LibraryCall {
  CallKind kind = CallKind::Open;
  void* handle = nullptr;  // the parent for Open and Enum
  uint32_t code = 0;       // object kind, information class, control code or option
  uint32_t index = 0;      // Enum: the index; Option: the set flag
  uint32_t direction = 0;  // Control
  // Control 0x8001: the block's fields.
  uint8_t opcode = 0;
  uint32_t blockNumber = 0;
  uint16_t address = 0;
  uint32_t extraParameter = 0;
  uint32_t dataLength = 0;
  uint32_t senseLength = 0;
  // Bytes sent: the data of a controller or SCSI write (directions 2 and
  // 0x52), the block of SetInfo, the value of an Option set.
  std::vector<uint8_t> data;
  // Control 0x8002 and 0x8005: the CDB; 0x8005: the LUN address.
  std::vector<uint8_t> cdb;
  std::vector<uint8_t> lunAddress;
};

// The calls since the last clear, oldest first: the newest ones that the
// log's capacity holds. The capacity is SELKSIM_CALL_LOG_ENTRIES when set (0
// keeps no log), else kDefaultCallLogEntries; the log takes its entries when
// the capacity is set, so that its memory does not grow as calls come.
inline constexpr size_t kDefaultCallLogEntries = 16384;
inline constexpr size_t kMaxCallLogEntries = size_t(1) << 24;
std::vector<LibraryCall> CallLog();
void ClearCallLog();
// Sets the capacity, keeping the newest calls that fit; false (nothing
// changed) above kMaxCallLogEntries.
bool SetCallLogEntries(size_t entries);
size_t CallLogEntries();
// The bytes the log takes: its entries, and the buffers of the kept calls'
// data, CDB and LUN address (what they hold, used or not).
size_t CallLogHeldBytes();

// Reads of the class from the handle answer these bytes (when the caller's
// length equals their count; else SELK_STATUS_BAD_LENGTH) until cleared.
void OverrideInfo(void* handle, uint32_t infoClass, const std::vector<uint8_t>& bytes);
// Reads of the class from the handle fail with status until cleared.
void FailInfo(void* handle, uint32_t infoClass, uint32_t status);
// Enumerating the kind under parent at index answers status until cleared
// (every index when index is 0xFFFFFFFF).
void FailEnum(void* parent, uint32_t kind, uint32_t index, uint32_t status);
// Opening the root kind (exactly as passed) answers status until cleared.
void FailOpen(uint32_t kind, uint32_t status);
// Controller requests (0x8001) of the opcode to the handle answer status
// (nonzero) until cleared.
void FailControlOpcode(void* handle, uint8_t opcode, uint32_t status);
// Removes every override and fault set above.
void ClearCallFaults();

}  // namespace SelkSim::Control

namespace SelkSim {
// For the exported calls: logs the call; true when a fault answers it, with
// its status in *status (and, for an info override, the record in buffer).
bool InterceptCall(const Control::LibraryCall& call, void* buffer, uint32_t* length, uint32_t* status);
// The log entry of a control call (reads only what the block's lengths cover).
Control::LibraryCall DescribeControl(void* handle, uint32_t code, uint32_t direction, const void* block,
                                     const uint32_t* length);
}  // namespace SelkSim
