#pragma once
// Who may do what: session keys, the controller lock of each top-level
// device, the one running report job, and the process's claim of the
// controllers (the named mutex "Global\DRUMMELZAVO_MUTEX", option 5).
//
// Session keys are 128 random bits as 32 lower-case hexadecimal digits; a
// key is the process's own only when it equals one this process issued.
// Logs show a key's first eight digits at most. Process-wide state lives
// until the library unloads; everything runs under the engine lock.

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "common/SharedPtr.h"
#include "core/Device.h"
#include "web/ReportService.h"

namespace ZAVOWEBCORE {

// The request kinds the arbitration tells apart.
enum RequestClass {
  kClassDeviceTree = 0,
  kClassAction = 1,
  kClassPersist = 2,
  kClassReportStart = 3,
  kClassReportControl = 4,  // cancel and status
  kClassReportPage = 5,
  kClassReportArchive = 6,
  kClassSlotLogs = 8,
  kClassSessionExit = 9,
};

struct SessionKeyInfo {
  std::string key;        // the request's own key, or a new one, or empty
  bool keyAbsent = true;  // the request gave no key or an empty one
  bool ownKey = false;    // the given key is one this process issued
};

struct WorkingDeviceInfo {
  bool idGiven = false;
  bool topLevelFound = false;
  bool isTopLevel = false;
  Common::shared_ptr<Core::Device> topLevel;
};

struct RequestPermission {
  const SessionKeyInfo* session = nullptr;
  const WorkingDeviceInfo* device = nullptr;
  bool override = false;
  bool retry = false;
  bool blinkStop = false;
  bool otherParameters = false;
  std::string status = "OK";
  bool allowed = true;
  bool sendKey = true;  // WriteSessionStatus writes the key
};

// The parameter list holds undecoded query items ("name=value").
// Takes the request's key out of the list ("ZAVO_USER_SESSION_KEY"; for a
// report archive, the key in its file name "report-<key>.zip") and issues a
// new key to a request that has parameters but no key of this process.
SessionKeyInfo UpdateSessionKey(std::vector<std::string>& parameters, const std::string& filePath);
// The working device ("ATTR_NAME_UNIQUE_ID" or "GUI_NAME_WORKING_DEVICE_ID",
// the last wins) and its top-level device, from the device tree.
WorkingDeviceInfo SelectWorkingDevice(const std::vector<std::string>& parameters);
// Reads the lock options out of the list and notes blink-stop and other
// parameters.
RequestPermission HandleLockOverride(const SessionKeyInfo& session, const WorkingDeviceInfo& device,
                                     std::vector<std::string>& parameters);
// Whether the request may run; updates status, allowed and sendKey. May take
// or release locks, claim the controller mutex, make the session's report
// helper and set the report owner.
bool DispatchSessionRequest(RequestPermission& permission, int requestClass);
// "SIG" + status, then (when sendKey) g_userSessionKey="<key>"; escaped.
std::ostream& WriteSessionStatus(std::ostream& out, const RequestPermission& permission);
// The report helper of the request's session, or null.
ReportHelper* GetSessionReportHelper(const RequestPermission& permission);
// Ends the report ownership; any thread (takes the engine lock).
void ClearReportOwner();

// The first eight characters of a key and "...", for logs.
std::string KeyForLog(const std::string& key);

}  // namespace ZAVOWEBCORE
