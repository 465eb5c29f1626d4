#pragma once
// A report's progress: the interface through which the generator reports it,
// and the record of it that a report job keeps for the page that polls it,
// with the job's cancel request.
//
// Threads: the record is written on the job's thread and read from any,
// under the report mutex; the cancel request may come from any thread.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "common/String.h"

namespace KORVCOMMON {

// Receives the generator's progress. False asks the generator to stop: the
// report has been cancelled. The devices come with their report names (in
// English) and their unique ids (empty: none), by which a reader names them
// in its own language.
class PellamStateReporter {
 public:
  virtual ~PellamStateReporter() = default;
  virtual bool UpdateProgress(int32_t numTopLevelDevices, int32_t numControllerDevicesProcessed,
                              int32_t numControllerDevicesTotal, const Common::string& currentTopLevelDevice,
                              int32_t numDevicesProcessed, int32_t numDevicesTotal,
                              const Common::string& currentDevice,
                              const Common::string& currentTopLevelDeviceId,
                              const Common::string& currentDeviceId) = 0;
};

// The report mutex: guards every job's progress record and published
// results. Never destroyed: a job thread may outlive static destruction.
std::mutex& PellamReportMutex();

class PellamReportProgress : public PellamStateReporter {
 public:
  // Stores the progress under the report mutex; false once the job has been
  // cancelled.
  bool UpdateProgress(int32_t numTopLevelDevices, int32_t numControllerDevicesProcessed,
                      int32_t numControllerDevicesTotal, const Common::string& currentTopLevelDevice,
                      int32_t numDevicesProcessed, int32_t numDevicesTotal,
                      const Common::string& currentDevice, const Common::string& currentTopLevelDeviceId,
                      const Common::string& currentDeviceId) override;
  // Asks the running job to stop at its next progress report.
  void Cancel() { m_continue.store(false); }

 protected:
  // The record of a job that has read nothing yet. The caller holds the
  // report mutex.
  void ClearProgress();

  // The record (under the report mutex).
  int32_t numTopLevelDevices = 0;
  int32_t numControllerDevicesProcessed = 0;
  int32_t numControllerDevicesTotal = 0;
  std::string currentTopLevelDevice;
  int32_t numDevicesProcessed = 0;
  int32_t numDevicesTotal = 0;
  std::string currentDevice;
  std::string currentTopLevelDeviceId;
  std::string currentDeviceId;

  // False once cancelled, until the next job starts.
  std::atomic<bool> m_continue{true};
};

}  // namespace KORVCOMMON
