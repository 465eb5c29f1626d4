#pragma once
// The simulated default estate as the report generator meets it: loaded with
// a secret in the first controller's option-ROM password, discovered once by
// the engine, and read through the device tree snapshot. Also a progress
// reporter that records every call and can cancel.

#include <string>
#include <vector>

#include "common/SharedPtr.h"
#include "common/String.h"
#include "core/Device.h"
#include "report/ReportGenerator.h"

namespace ReportEstate {

typedef Common::shared_ptr<Core::Device> DevicePtr;

// The password the first controller of the estate carries (4 bytes).
inline constexpr char kControllerPassword[] = "QZ7X";

// Loads the estate and discovers it, the first time only (the snapshot is
// the process's); answers the snapshot root. Fails the test on error.
DevicePtr Snapshot();

// Every device below the root, each before its children, in child order.
std::vector<DevicePtr> Descendants(const DevicePtr& root);
std::string Text(const DevicePtr& device, const char* name);
std::string Type(const DevicePtr& device);
std::string Id(const DevicePtr& device);
// The direct children of the type ("ATTR_VALUE_TYPE_" + suffix).
std::vector<DevicePtr> ChildrenOfType(const DevicePtr& device, const std::string& suffix);

// One UpdateProgress call.
struct Progress {
  int topLevel = 0;
  int controllerProcessed = 0;
  int controllerTotal = 0;
  std::string topLevelName;
  int processed = 0;
  int total = 0;
  std::string device;
  std::string topLevelId;
  std::string deviceId;
};

// Records every call; answers false from call number cancelAt on (0: never).
class RecordingReporter : public KORVCOMMON::PellamStateReporter {
 public:
  explicit RecordingReporter(size_t cancelAt = 0) : m_cancelAt(cancelAt) {}
  bool UpdateProgress(int32_t numTopLevelDevices, int32_t numControllerDevicesProcessed,
                      int32_t numControllerDevicesTotal, const Common::string& currentTopLevelDevice,
                      int32_t numDevicesProcessed, int32_t numDevicesTotal,
                      const Common::string& currentDevice, const Common::string& currentTopLevelDeviceId,
                      const Common::string& currentDeviceId) override;
  std::vector<Progress> calls;

 private:
  size_t m_cancelAt;
};

// Generates a report on a new generator labelled "Zavo Version" "9.9.9".
std::string Generate(KORVCOMMON::PellamReportKind kind, bool reuse, const std::string& idList = "",
                     KORVCOMMON::PellamStateReporter* reporter = nullptr);

}  // namespace ReportEstate
