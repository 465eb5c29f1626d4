/*
 * Puts a set of free functions in front of the one simulator that Simulator::Instance() returns.
 * Nearly all of them pass their arguments straight on and hand its answer back, so they keep no
 * state, and the checks on handles, indexes and drive numbers are left to the simulator. SenseData
 * needs no simulator, and WriteFirmwareTable does its own file output from an image the simulator
 * builds.
 */
#include "selksim/Control.h"

#include <cstdio>

#include "selksim/Simulator.h"

namespace SelkSim::Control {

namespace {
Simulator& Sim() { return Simulator::Instance(); }
}  // namespace

bool LoadScenarioText(const std::string& json, std::string* error) {
  // The fixed label stands where a file load has its path: as the source that error messages begin
  // with.
  return Sim().LoadText(json, "(scenario text)", error);
}

bool LoadScenarioFile(const std::string& path, std::string* error) { return Sim().LoadFile(path, error); }

void SetStateFile(const std::string& path) { Sim().SetStateFile(path); }

bool Restart(std::string* error) { return Sim().Restart(error); }

std::string StartupMessage() { return Sim().StartupMessage(); }

void AdvanceClock(int64_t milliseconds) { Sim().AdvanceClock(milliseconds); }

int64_t ClockMilliseconds() { return Sim().ClockMs(); }

void WaitForNotices() { Sim().WaitForNotices(); }

bool FailNextCommands(void* handle, uint32_t count, const Fault& fault) {
  PendingFault pending;
  // With a count of 2 and a passFirst of 1, the first matching request goes through and the next
  // two fail.
  pending.remaining = count;
  pending.libraryStatus = fault.libraryStatus;
  pending.scsiStatus = fault.scsiStatus;
  pending.commandStatus = fault.commandStatus;
  pending.sense = fault.sense;
  pending.bmicOpcode = fault.bmicOpcode;
  pending.passFirst = fault.passFirst;
  return Sim().QueueFault(handle, pending);
}

bool AdvanceClockBeforeCommand(void* handle, uint8_t bmicOpcode, uint32_t passFirst, int64_t milliseconds) {
  return Sim().QueueClockStep(handle, PendingClockStep{bmicOpcode, passFirst, milliseconds});
}

std::vector<uint8_t> SenseData(uint8_t key, uint8_t asc, uint8_t ascq) {
  // Builds a whole check condition and keeps just its sense bytes.
  return Completion::Check(key, asc, ascq).sense;
}

bool FailDrive(size_t controller, uint16_t drive, uint8_t failureReason) {
  return Sim().FailDrive(controller, drive, failureReason);
}

bool RemoveDrive(size_t controller, uint16_t drive) { return Sim().RemoveDrive(controller, drive); }

bool InsertDrive(size_t controller, uint16_t drive) { return Sim().InsertDrive(controller, drive); }

bool LockUpController(size_t controller, uint16_t lockupCode) {
  return Sim().LockUpController(controller, lockupCode);
}

bool WriteFirmwareTable(const std::string& path) {
  const std::vector<uint8_t> image = Sim().FirmwareImage();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(image.data(), 1, image.size(), file) == image.size();
  // Closing comes first in the condition so that the file is closed even after a short write. Its
  // result counts because buffered bytes may reach the disk, and fail, only then.
  return std::fclose(file) == 0 && written;
}

bool OtherHostLock(size_t storageSystem, bool held) { return Sim().OtherHostLock(storageSystem, held); }

std::string ModelJson() { return Sim().ModelJson(); }

std::string LastRefusal() { return Sim().LastRefusal(); }

uint32_t BusRescanCount() { return Sim().BusRescans(); }

}  // namespace SelkSim::Control
