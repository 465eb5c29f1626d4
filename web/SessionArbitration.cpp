#include "web/SessionArbitration.h"

#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <set>

#include "common/TraceLog.h"
#include "core/DeviceFinder.h"
#include "core/EngineLock.h"
#include "core/OperationReturn.h"
#include "discovery/DeviceTree.h"
#include "platform/NamedMutex.h"
#include "platform/Random.h"
#include "web/FormText.h"
#include "web/Options.h"
#include "web/ScriptEscape.h"
#include "web/WebLog.h"

namespace ZAVOWEBCORE {

namespace {

constexpr char kKeyName[] = "ZAVO_USER_SESSION_KEY";
constexpr char kLockOperation[] = "OPERATION_WRITE_LOCK_STORAGE_SYSTEM";
constexpr char kUnlockOperation[] = "OPERATION_WRITE_UNLOCK_STORAGE_SYSTEM";
constexpr char kControllerMutex[] = "Global\\DRUMMELZAVO_MUTEX";
// Issued keys are remembered up to this many; the oldest is forgotten first,
// so requests without a key cannot grow the table without bound.
constexpr size_t kMaxIssuedKeys = 65536;

struct SessionState {
  std::set<std::string> issued;
  std::deque<std::string> issueOrder;
  std::map<std::string, std::string> locks;  // top-level unique id -> holder's key ("" free)
  std::string reportOwner;
  std::map<std::string, std::unique_ptr<ReportHelper>> reportHelpers;
  Platform::NamedMutexHandle controllerMutex = Platform::kInvalidNamedMutex;
  bool controllerMutexClaimed = false;
};

SessionState& State() {
  static SessionState* state = new SessionState();
  return *state;
}

std::string NewSessionKey() {
  unsigned char bytes[16];
  if (!Platform::RandomBytes(bytes, sizeof bytes)) return std::string();
  char text[33];
  for (size_t i = 0; i < sizeof bytes; ++i) std::snprintf(text + 2 * i, 3, "%02x", bytes[i]);
  std::string key(text, 32);
  SessionState& state = State();
  if (state.issued.size() >= kMaxIssuedKeys) {
    state.issued.erase(state.issueOrder.front());
    state.issueOrder.pop_front();
  }
  state.issued.insert(key);
  state.issueOrder.push_back(key);
  return key;
}

bool IsIssuedKey(const std::string& key) { return !key.empty() && State().issued.count(key) != 0; }

std::string UniqueId(const Common::shared_ptr<Core::Device>& device) {
  const Common::string id = device->GetUniqueId();
  return std::string(id.CStr(), id.Length());
}

bool ClaimControllerMutex() {
  SessionState& state = State();
  if (state.controllerMutexClaimed) return true;
  if (state.controllerMutex != Platform::kInvalidNamedMutex) Platform::CloseNamedMutex(state.controllerMutex);
  Platform::NamedMutexClaim claim = Platform::NamedMutexClaim::Failed;
  state.controllerMutex = Platform::CreateNamedMutex(kControllerMutex, claim);
  state.controllerMutexClaimed = claim == Platform::NamedMutexClaim::Claimed;
  return state.controllerMutexClaimed;
}

// 0 free, 1 held by this session, 2 held by another.
int GetLockState(const std::string& id, const std::string& key) {
  const std::map<std::string, std::string>& locks = State().locks;
  const auto found = locks.find(id);
  if (found == locks.end() || found->second.empty()) return 0;
  return found->second == key ? 1 : 2;
}

void ReleaseControllerLock(const std::string& id) {
  const auto found = State().locks.find(id);
  if (found != State().locks.end()) found->second.clear();
}

bool PerformOn(const Common::shared_ptr<Core::Device>& device, const char* name) {
  if (!device->HasOperation(name)) return false;
  const Core::OperationReturn result = device->Perform(device->GetOperation(name));
  return result.IsSuccess();
}

bool TakeControllerLock(RequestPermission& permission) {
  const WorkingDeviceInfo& device = *permission.device;
  const std::string& key = permission.session->key;
  permission.status.clear();
  const std::string id = UniqueId(device.topLevel);
  const bool hasLockOperation = device.topLevel->HasOperation(kLockOperation);
  switch (GetLockState(id, key)) {
    case 1:
      permission.status = "OK";
      return true;
    case 2:
      permission.status = hasLockOperation ? "EL" : "CL";
      return false;
    default:
      break;
  }
  permission.status = "OK";
  if (!device.isTopLevel) {
    WebLog("ZAVO: Non-controller device attempted lock on controller. Not locked.");
    return false;
  }
  if (hasLockOperation && !PerformOn(device.topLevel, kLockOperation)) return false;
  State().locks[id] = key;
  WebLog("ZAVO: Successful lock on " + id + " by " + KeyForLog(key));
  return true;
}

bool DispatchDeviceRequest(RequestPermission& permission, int requestClass) {
  const SessionKeyInfo& session = *permission.session;
  const WorkingDeviceInfo& device = *permission.device;
  if (!IsOptionSet(kOptionOwnsControllers)) SetOption(kOptionOwnsControllers, ClaimControllerMutex());
  if (!IsOptionSet(kOptionOwnsControllers)) {
    permission.status = "RA";
    permission.allowed = false;
    return false;
  }
  if ((requestClass == kClassAction || !session.keyAbsent) && !session.ownKey) {
    permission.status = "SE";
    permission.allowed = false;
    return false;
  }
  if (!device.idGiven) {
    permission.status = "OK";
    permission.allowed = true;
    return true;
  }
  permission.allowed = false;
  if (!device.topLevelFound) {
    permission.status = "ID";
    return false;
  }
  const std::string id = UniqueId(device.topLevel);
  const std::string key = KeyForLog(session.key);
  const bool hasLockOperation = device.topLevel->HasOperation(kLockOperation);
  if (!permission.blinkStop) {
    if (permission.override) {
      if (!session.ownKey) return false;
      if (!hasLockOperation && GetLockState(id, session.key) == 2) {
        ReleaseControllerLock(id);
        WebLog("ZAVO: Successful lock release on " + id);
      }
      if (TakeControllerLock(permission)) {
        permission.status = "OK";
        permission.allowed = true;
      } else {
        WebLog("ZAVO: Failed lock override on " + id + " by " + key);
      }
    } else if (permission.retry) {
      if (!session.ownKey) return false;
      if (TakeControllerLock(permission)) {
        permission.status = "OK";
        permission.allowed = true;
        WebLog("ZAVO: Successful lock retry on " + id + " by " + key);
      } else {
        WebLog("ZAVO: Failed lock retry on " + id + " by " + key);
      }
    } else if (permission.otherParameters && session.ownKey) {
      if (TakeControllerLock(permission)) {
        permission.status = "OK";
        permission.allowed = true;
      } else {
        WebLog("ZAVO: Failed lock on " + id + " by " + key);
      }
    }
    return permission.allowed;
  }
  if (GetLockState(id, session.key) == 1) {
    ReleaseControllerLock(id);
    if (hasLockOperation) {
      PerformOn(device.topLevel, kUnlockOperation);
      WebLog("ZAVO: Successful unlock on external controller " + id + " by " + key);
    }
    permission.status = "OK";
    permission.allowed = true;
    WebLog("ZAVO: Successful unlock on controller " + id + " by " + key);
  }
  return permission.allowed;
}

}  // namespace

std::string KeyForLog(const std::string& key) { return key.size() <= 8 ? key : key.substr(0, 8) + "..."; }

SessionKeyInfo UpdateSessionKey(std::vector<std::string>& parameters, const std::string& filePath) {
  SessionKeyInfo info;
  bool keyFound = false;
  bool fromPath = false;
  const bool hadParameters = !parameters.empty();
  std::vector<std::string> kept;
  for (std::string& raw : parameters) {
    QueryItem item;
    if (SplitQueryItem(raw, item) && item.name == kKeyName) {
      keyFound = true;
      info.key = item.value;
      info.keyAbsent = item.value.empty();
    } else {
      kept.push_back(std::move(raw));
    }
  }
  parameters.swap(kept);
  if (!keyFound) {
    const size_t at = filePath.find("report-");
    if (filePath.size() > 8 && at != std::string::npos && filePath.ends_with(".zip")) {
      const size_t start = at + 7;
      const size_t end = filePath.size() - 4;
      info.key = end > start ? filePath.substr(start, end - start) : std::string();
      info.keyAbsent = false;
      fromPath = true;
    }
  }
  info.ownKey = IsIssuedKey(info.key);
  if ((hadParameters || fromPath) && (info.keyAbsent || !info.ownKey)) {
    info.key = NewSessionKey();
    WebLog("ZAVO: Assigned new session key: " + KeyForLog(info.key));
  }
  return info;
}

WorkingDeviceInfo SelectWorkingDevice(const std::vector<std::string>& parameters) {
  WorkingDeviceInfo info;
  std::string id;
  for (const std::string& raw : parameters) {
    QueryItem item;
    if (SplitQueryItem(raw, item) &&
        (item.name == "ATTR_NAME_UNIQUE_ID" || item.name == "GUI_NAME_WORKING_DEVICE_ID")) {
      info.idGiven = true;
      id = item.value;
    }
  }
  if (!info.idGiven) return info;
  const Common::shared_ptr<Core::Device> root = GetDeviceTreeRoot();
  if (root.Get() == nullptr) return info;
  Core::DeviceFinder finder(root);
  finder.AddAttribute(Core::Attribute("ATTR_NAME_UNIQUE_ID", Common::string(id.data(), id.size())));
  const Common::shared_ptr<Core::Device> device = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
  if (device.Get() == nullptr) return info;
  info.topLevel = FindTopLevelDevice(device);
  if (info.topLevel.Get() == nullptr) return info;
  info.topLevelFound = true;
  info.isTopLevel = UniqueId(info.topLevel) == id;
  return info;
}

RequestPermission HandleLockOverride(const SessionKeyInfo& session, const WorkingDeviceInfo& device,
                                     std::vector<std::string>& parameters) {
  RequestPermission permission;
  permission.session = &session;
  permission.device = &device;
  bool blinkSeen = false;
  std::vector<std::string> kept;
  for (std::string& raw : parameters) {
    QueryItem item;
    if (!SplitQueryItem(raw, item)) {
      kept.push_back(std::move(raw));
      continue;
    }
    if (item.name == "GUI_VALUE_OVERRIDE_CONTROLLER_LOCK") {
      permission.override = true;
      continue;
    }
    if (item.name == "GUI_VALUE_RETRY_CONTROLLER_LOCK") {
      permission.retry = true;
      continue;
    }
    if (item.name == "GUI_NAME" && item.value == "OPERATION_WRITE_DEVICE_BLINK") {
      blinkSeen = true;
    } else if (blinkSeen && item.name == "ATTR_NAME_BLINK_INTERVAL") {
      if (item.value == "0") permission.blinkStop = true;
    } else if (device.idGiven && device.topLevelFound) {
      permission.otherParameters = true;
    }
    kept.push_back(std::move(raw));
  }
  parameters.swap(kept);
  return permission;
}

bool DispatchSessionRequest(RequestPermission& permission, int requestClass) {
  const SessionKeyInfo& session = *permission.session;
  SessionState& state = State();
  switch (requestClass) {
    case kClassDeviceTree:
    case kClassAction:
      return DispatchDeviceRequest(permission, requestClass);
    case kClassReportStart:
      if (session.keyAbsent || session.ownKey) {
        std::unique_ptr<ReportHelper>& helper = state.reportHelpers[session.key];
        if (helper == nullptr) helper = MakeReportHelper();
        if (state.reportOwner.empty() && helper != nullptr) {
          state.reportOwner = session.key;
          permission.allowed = true;
        } else {
          permission.status = "DB";
          permission.allowed = false;
        }
      } else {
        permission.status = "SE";
        permission.allowed = false;
      }
      return permission.allowed;
    case kClassReportControl:
    case kClassReportPage:
    case kClassReportArchive:
      if (session.ownKey) {
        const auto found = state.reportHelpers.find(session.key);
        permission.allowed = found != state.reportHelpers.end() && found->second != nullptr;
        if (!permission.allowed) permission.status = "DB";
        if (requestClass != kClassReportControl) permission.sendKey = false;
      } else {
        permission.status = "SE";
        permission.allowed = false;
      }
      return permission.allowed;
    default:
      return permission.allowed;
  }
}

std::ostream& WriteSessionStatus(std::ostream& out, const RequestPermission& permission) {
  out << "SIG" << permission.status;
  if (permission.sendKey) {
    out << "g_userSessionKey=\"" << EscapeForScript(permission.session->key, "") << "\";";
  }
  return out;
}

ReportHelper* GetSessionReportHelper(const RequestPermission& permission) {
  const auto& helpers = State().reportHelpers;
  const auto found = helpers.find(permission.session->key);
  return found != helpers.end() ? found->second.get() : nullptr;
}

void ClearReportOwner() {
  Core::EngineLock lock;
  State().reportOwner.clear();
}

}  // namespace ZAVOWEBCORE
