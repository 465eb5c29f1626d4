/*
 * Stores the generator's progress in the job's record under one process-wide mutex, so that a
 * reader holding it sees the figures of one single report, and answers whether the job should go
 * on.
 */
#include "report/ReportProgress.h"

#include "report/StdText.h"

namespace KORVCOMMON {

std::mutex& PellamReportMutex() {
  static std::mutex* mutex = new std::mutex();
  return *mutex;
}

bool PellamReportProgress::UpdateProgress(int32_t topLevelDevices, int32_t controllerDevicesProcessed,
                                          int32_t controllerDevicesTotal,
                                          const Common::string& topLevelDevice, int32_t devicesProcessed,
                                          int32_t devicesTotal, const Common::string& device,
                                          const Common::string& topLevelDeviceId,
                                          const Common::string& deviceId) {
  {
    std::lock_guard<std::mutex> lock(PellamReportMutex());
    numTopLevelDevices = topLevelDevices;
    numControllerDevicesProcessed = controllerDevicesProcessed;
    numControllerDevicesTotal = controllerDevicesTotal;
    currentTopLevelDevice = ToStd(topLevelDevice);
    numDevicesProcessed = devicesProcessed;
    numDevicesTotal = devicesTotal;
    currentDevice = ToStd(device);
    currentTopLevelDeviceId = ToStd(topLevelDeviceId);
    currentDeviceId = ToStd(deviceId);
  }
  // Read after the lock is released: the flag is atomic, so Cancel needs no mutex.
  return m_continue.load();
}

// Takes no lock itself, since std::mutex is not recursive and the caller already holds it. The
// cancel flag is left as it is.
void PellamReportProgress::ClearProgress() {
  numTopLevelDevices = 0;
  numControllerDevicesProcessed = 0;
  numControllerDevicesTotal = 0;
  currentTopLevelDevice.clear();
  numDevicesProcessed = 0;
  numDevicesTotal = 0;
  currentDevice.clear();
  currentTopLevelDeviceId.clear();
  currentDeviceId.clear();
}

}  // namespace KORVCOMMON
