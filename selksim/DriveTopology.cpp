// Changes to the drives a test bench makes by hand, beyond failing and
// pulling them: a pulled drive pushed into its bay again.

#include "selksim/Simulator.h"

namespace SelkSim {

bool Simulator::InsertDrive(size_t controllerIndex, uint16_t number) {
  std::lock_guard<std::mutex> lock(m_mutex);
  Controller* controller = LocalController(controllerIndex);
  PhysicalDrive* drive = controller ? controller->config->FindDrive(number) : nullptr;
  if (drive == nullptr || drive->state != DriveState::kRemoved) return false;
  std::optional<Snapshot> before = BeginChange();
  drive->state = DriveState::kOk;
  drive->failureReason = 0;
  // The drive shows in enumerations again, so its handle must be listed.
  Changed(2, drive->objectId, true);
  return EndChange(before);
}

}  // namespace SelkSim
