#pragma once
// The simulated library's control API, for tests and tools: what a test bench
// would do to real hardware. Exported by libselk.so beside the Selk calls.
// Every call is thread-safe. Controllers are named by their index in the
// scenario's "controllers" list, drives by their drive number.

#include <cstdint>
#include <string>
#include <vector>

namespace SelkSim::Control {

// Replaces the estate with the scenario (see selksim/Scenario.h for the
// format) and switches the simulator's clock to manual time, which only
// AdvanceClock moves. Handles of the old estate become invalid; the new
// objects get handles that no earlier object had. On failure returns false,
// sets *error (when given) to "<source>: <JSON path>: <what>" and leaves the
// library not ready (SelkInitStatus nonzero).
bool LoadScenarioText(const std::string& json, std::string* error = nullptr);
bool LoadScenarioFile(const std::string& path, std::string* error = nullptr);

// The state file, in place of SELKSIM_STATE ("" for none): written after
// every change, read by Restart when it exists. A change whose state cannot
// be written is undone, and the call that made it fails: a request that
// reached its target completes with CHECK CONDITION as a controller whose
// configuration store failed (DATA PROTECT, ASC 0x27 ASCQ 0x07 when the disk
// is full; DATA PROTECT, 0x27 when it cannot be written to; MEDIUM ERROR,
// 0x0C otherwise), other Selk calls with SELK_STATUS_FAILURE, the calls below
// with false; the file keeps the state before it.
void SetStateFile(const std::string& path);

// Starts afresh as a new process would, from the last scenario loaded (or
// SELKSIM_SCENARIO, or the bundled default), or from the state file when
// one exists that was written for that scenario. A state file that cannot be
// read or belongs to another scenario is moved aside (renamed
// "<file>.refused", or "<file>.refused.N" from 2 up when that exists) and the
// start goes on from the scenario; StartupMessage says so. False, with *error set, only when the scenario cannot be read.
bool Restart(std::string* error = nullptr);
// What the last start said about the state file: empty when it was used or
// there was none, else why it was set aside and where it was kept. Also
// written to stderr.
std::string StartupMessage();

// The simulator's clock in milliseconds; AdvanceClock switches it to manual
// time and moves it forward (rebuilds progress, notices fall due).
void AdvanceClock(int64_t milliseconds);
int64_t ClockMilliseconds();

// Blocks until every change notice that is due has been delivered and no
// callback runs.
void WaitForNotices();

// The next count requests (control codes 0x8001, 0x8002, 0x8005) to the
// handle fail: with libraryStatus as the call's result when it is nonzero,
// else completed with the SCSI status, command status and sense data given.
// Replaces an earlier fault of the handle. False for an unknown handle or a
// count of 0.
struct Fault {
  uint32_t libraryStatus = 0;
  uint8_t scsiStatus = 2;
  uint16_t commandStatus = 1;
  std::vector<uint8_t> sense;
  // Only controller commands (0x8001) of this opcode count, and the first
  // passFirst of them go through: the failure of one step in the middle of
  // a sequence. -1: every request counts.
  int16_t bmicOpcode = -1;
  uint32_t passFirst = 0;
};
bool FailNextCommands(void* handle, uint32_t count, const Fault& fault);
// Time passing between two commands of a reading: before the handle answers
// its next controller command (0x8001) of the opcode, after passFirst of them
// went through, the clock moves forward by milliseconds, so work that ends
// meanwhile has ended when it answers. Replaces an earlier step of the
// handle. False for an unknown handle or a step that is not forward.
bool AdvanceClockBeforeCommand(void* handle, uint8_t bmicOpcode, uint32_t passFirst, int64_t milliseconds);
// Fixed-format sense data for a sense key, ASC and ASCQ.
std::vector<uint8_t> SenseData(uint8_t key, uint8_t asc, uint8_t ascq = 0);

// Fails a drive (it stays present and reports the failure reason) or pulls it
// (it disappears). Spares take over and rebuild on the simulator's clock.
// False when there is no such drive or it is already in that state.
bool FailDrive(size_t controller, uint16_t drive, uint8_t failureReason = 0x0B);
bool RemoveDrive(size_t controller, uint16_t drive);
// Pushes a pulled drive (scenario state "removed", or RemoveDrive) into its
// bay: it is present and healthy again and keeps the role the configuration
// gives it. False when there is no such drive or it is not pulled.
bool InsertDrive(size_t controller, uint16_t drive);

// Locks a controller up: it is listed as a failed controller with the code
// and answers no request. False when it is already locked up or code is 0.
bool LockUpController(size_t controller, uint16_t lockupCode);

// Writes the estate's legacy BIOS area (128 KiB: 0xE0000 to 0xFFFFF, with the
// "$IPL" table of its IPL devices) to the file, as the platform's firmware
// table reads it. False when the file cannot be written.
bool WriteFirmwareTable(const std::string& path);

// A storage system's management lock lapses when its holder (this host or
// another) has not asked for it for this long on the simulator's clock; a
// lock the holder asks for again is renewed. A lock read from a state file
// starts its lease afresh.
inline constexpr int64_t kManagementLockLeaseMs = 30 * 60 * 1000;

// Another host that manages the storage system (its index in the scenario's
// "storageSystems" list) takes its management lock (held true) or gives it
// back (false). Taking fails while this host holds the lock, giving back
// while the other host does not; both fail for an unknown storage system.
bool OtherHostLock(size_t storageSystem, bool held);

// The estate as the state file would hold it (JSON), empty when nothing is
// loaded.
std::string ModelJson();

// Why the last configuration write was refused ("" when none was).
std::string LastRefusal();

// Bus rescans asked for (information class 0x6001 and the scan command).
uint32_t BusRescanCount();

}  // namespace SelkSim::Control
