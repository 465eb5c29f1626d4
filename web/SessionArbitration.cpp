#include "web/SessionArbitration.h"

#include <climits>
#include <cstdio>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>

#include "common/TraceLog.h"
#include "core/DeviceFinder.h"
#include "core/EngineLock.h"
#include "core/EngineState.h"
#include "core/OperationReturn.h"
#include "core/ReenumeratePredicates.h"
#include "discovery/DeviceTree.h"
#include "operations/drive/DeviceBlink.h"
#include "platform/Clock.h"
#include "platform/NamedMutex.h"
#include "platform/Random.h"
#include "web/ActionArguments.h"
#include "web/Options.h"
#include "web/RequestItems.h"
#include "web/ScriptEscape.h"
#include "web/WebLog.h"

namespace ZAVOWEBCORE {

namespace {

constexpr char kKeyName[] = "ZAVO_USER_SESSION_KEY";
constexpr char kPageLoadName[] = "ZAVO_PAGE_LOAD";
constexpr char kOverrideName[] = "GUI_VALUE_OVERRIDE_CONTROLLER_LOCK";
constexpr char kRetryName[] = "GUI_VALUE_RETRY_CONTROLLER_LOCK";
constexpr char kHandOverName[] = "GUI_VALUE_CONTROLLER_LOCK_HAND_OVER";
constexpr char kLockOperation[] = "OPERATION_WRITE_LOCK_STORAGE_SYSTEM";
constexpr char kUnlockOperation[] = "OPERATION_WRITE_UNLOCK_STORAGE_SYSTEM";
constexpr char kControllerMutex[] = "Global\\DRUMMELZAVO_MUTEX";
constexpr char kLockedByAnotherHost[] = "ATTR_VALUE_OPERATION_FAILURE_REASON_LOCKED_BY_ANOTHER_HOST";

using KeyList = std::list<std::string>;

struct Session {
  int64_t lastUseMs = 0;
  int64_t leftAtMs = -1;  // "sessionexit.js" seen and no request since
  bool cameBack = false;  // the key was presented at least once
  KeyList::iterator place;
  // Per top-level id: the lock's count under which this session last held
  // it, or was last refused on it ("CH", or "CL" for another's hold).
  std::map<std::string, uint64_t> handOversKnown;
};

struct LockEntry {
  std::string key;  // the holder's key; empty: free
  int64_t lastUseMs = 0;
  int64_t lastRenewMs = 0;  // the storage system's lock command
  // How often the lock went to a session other than the one that held it
  // last, or a write was sent under it (what a session told of the hold
  // before has not seen), and the last holder (kept once it lets go).
  uint64_t handOvers = 0;
  std::string lastHolder;
};

struct SessionState {
  std::unordered_map<std::string, Session> sessions;
  KeyList neverBack;  // oldest first
  KeyList inUse;      // least recently used first
  std::set<std::string> leaving;
  std::map<std::string, LockEntry> locks;  // top-level unique id -> holder
  std::string reportOwner;
  std::map<std::string, std::unique_ptr<ReportHelper>> reportHelpers;
  std::set<std::string> cancelledReports;  // ended sessions whose job still runs
  Platform::NamedMutexHandle controllerMutex = Platform::kInvalidNamedMutex;
  bool controllerMutexClaimed = false;

  SessionState() = default;
  SessionState(const SessionState&) = delete;
  SessionState& operator=(const SessionState&) = delete;
  // An engine that ends gives the controllers back to the next.
  ~SessionState() {
    if (controllerMutex != Platform::kInvalidNamedMutex) Platform::CloseNamedMutex(controllerMutex);
  }
};

const Core::EngineState::PartKind kSessionState;

// The running engine's (core/EngineState.h).
SessionState& State() { return Core::EngineState::Current().Part<SessionState>(kSessionState); }

int64_t Now() { return Platform::GetClock().MillisecondsSinceStart(); }

bool HoldsLock(const std::string& key) {
  for (const auto& [id, entry] : State().locks) {
    if (entry.key == key) return true;
  }
  return false;
}

// Keys that must outlive any flood: they stand for a lock or a report.
bool IsProtected(const std::string& key) {
  const SessionState& state = State();
  return state.reportOwner == key || state.reportHelpers.count(key) != 0 || HoldsLock(key);
}

void Forget(const std::string& key) {
  SessionState& state = State();
  const auto found = state.sessions.find(key);
  if (found == state.sessions.end()) return;
  (found->second.cameBack ? state.inUse : state.neverBack).erase(found->second.place);
  state.sessions.erase(found);
  state.leaving.erase(key);
}

// Makes room for one key: keys that never came back go first, then keys in
// use, each oldest first; protected keys stay. The protected keys are few
// (one per lock and report helper), so the walk is short.
void ForgetOneKey() {
  SessionState& state = State();
  for (KeyList* list : {&state.neverBack, &state.inUse}) {
    for (const std::string& key : *list) {
      if (!IsProtected(key)) {
        Forget(std::string(key));
        return;
      }
    }
  }
}

std::string NewSessionKey() {
  unsigned char bytes[16];
  if (!Platform::RandomBytes(bytes, sizeof bytes)) return std::string();
  char text[33];
  for (size_t i = 0; i < sizeof bytes; ++i) std::snprintf(text + 2 * i, 3, "%02x", bytes[i]);
  std::string key(text, 32);
  SessionState& state = State();
  if (state.sessions.size() >= kMaxIssuedKeys) ForgetOneKey();
  Session& session = state.sessions[key];
  session.lastUseMs = Now();
  session.place = state.neverBack.insert(state.neverBack.end(), key);
  return key;
}

bool IsIssuedKey(const std::string& key) { return !key.empty() && State().sessions.count(key) != 0; }

// A request came with the key: the session is in use. A leave stands
// unless the page loaded again: requests it sent before it left may still
// arrive after its leave.
void Touch(const std::string& key, bool pageLoad) {
  SessionState& state = State();
  const auto found = state.sessions.find(key);
  if (found == state.sessions.end()) return;
  Session& session = found->second;
  session.lastUseMs = Now();
  if (session.leftAtMs >= 0 && pageLoad) {
    session.leftAtMs = -1;
    state.leaving.erase(key);
    WebLog("ZAVO: Session " + KeyForLog(key) + " came back");
  }
  KeyList& from = session.cameBack ? state.inUse : state.neverBack;
  state.inUse.splice(state.inUse.end(), from, session.place);
  session.cameBack = true;
}

std::string UniqueId(const Common::shared_ptr<Core::Device>& device) {
  const Common::string id = device->GetUniqueId();
  return std::string(id.CStr(), id.Length());
}

Common::shared_ptr<Core::Device> FindDevice(const std::string& id) {
  const Common::shared_ptr<Core::Device> root = GetDeviceTreeRoot();
  if (root.Get() == nullptr) return root;
  Core::DeviceFinder finder(root);
  finder.AddAttribute(Core::Attribute("ATTR_NAME_UNIQUE_ID", Common::string(id.data(), id.size())));
  return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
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
  const std::map<std::string, LockEntry>& locks = State().locks;
  const auto found = locks.find(id);
  if (found == locks.end() || found->second.key.empty()) return 0;
  return found->second.key == key ? 1 : 2;
}

void ReleaseControllerLock(const std::string& id) {
  const auto found = State().locks.find(id);
  if (found != State().locks.end()) found->second.key.clear();
}

// The one rule of hand-overs: whether another session held the lock of `id`
// since the session last held it or was told who held it (a refusal, "CL"
// or "CH") and what that session wrote since, as the request meets it
// before it takes anything. Never for a session that neither held it nor
// was refused on it; not when the request names the count it was told
// (`seen`) and nothing has been counted since.
bool HeldByAnotherSince(const std::string& key, const std::string& id, int64_t seen) {
  const auto session = State().sessions.find(key);
  if (session == State().sessions.end()) return false;
  const auto known = session->second.handOversKnown.find(id);
  if (known == session->second.handOversKnown.end()) return false;
  const auto lock = State().locks.find(id);
  const uint64_t now = lock != State().locks.end() ? lock->second.handOvers : 0;
  return known->second != now && !(seen >= 0 && static_cast<uint64_t>(seen) == now);
}

// The session has caught up with every hand-over of the lock so far (it
// holds the lock, or was told who holds it: what that session writes
// afterwards it has not seen).
void CatchUp(const std::string& key, const std::string& id) {
  const auto session = State().sessions.find(key);
  if (session == State().sessions.end()) return;
  session->second.handOversKnown[id] = State().locks[id].handOvers;
}

// The session takes the lock; a hand-over when another held it last.
void Hold(LockEntry& entry, const std::string& key) {
  if (entry.lastHolder != key) {
    ++entry.handOvers;
    entry.lastHolder = key;
  }
  entry.key = key;
}

Core::OperationReturn PerformOn(const Common::shared_ptr<Core::Device>& device, const char* name) {
  if (!device->HasOperation(name)) {
    Core::OperationReturn refused(Core::OperationReturn::ATTR_VALUE_STATUS_FAILURE);
    return refused;
  }
  return device->Perform(device->GetOperation(name));
}

bool RefusedForAnotherHost(const Core::OperationReturn& result) {
  return result.HasAttributeValue(Core::OperationReturn::ATTR_NAME_OPERATION_FAILURE_REASON,
                                  kLockedByAnotherHost);
}

// The other session's hold gives way: its page has left or has been silent
// too long, or (on a storage system) it has not used the lock for the lease.
bool HoldGivesWay(const LockEntry& entry, bool hasLockOperation) {
  const auto holder = State().sessions.find(entry.key);
  if (holder == State().sessions.end() || holder->second.leftAtMs >= 0) return true;
  const int64_t now = Now();
  if (now - holder->second.lastUseMs >= kPageSilenceMs) return true;
  return hasLockOperation && now - entry.lastUseMs >= kStorageLockLeaseMs;
}

// Takes the lock of the request's top-level device for the session, or
// renews the session's own, and answers whether the session holds it now.
// overriding: another session's hold on it goes (an Override on a
// controller). With change false (a preview) nothing is taken, released or
// sent: the answer is whether the write would hold it; the session's own
// hold is renewed all the same, as any request of it renews it.
bool TakeControllerLock(RequestPermission& permission, bool overriding, bool change) {
  const WorkingDeviceInfo& device = *permission.device;
  const std::string& key = permission.session->key;
  permission.status.clear();
  const std::string id = UniqueId(device.topLevel);
  const bool hasLockOperation = device.topLevel->HasOperation(kLockOperation);
  int lockState = GetLockState(id, key);
  if (lockState == 2) {
    const bool givesWay = HoldGivesWay(State().locks[id], hasLockOperation);
    if (givesWay || overriding) {
      if (change) {
        WebLog(givesWay ? "ZAVO: The lock on " + id + " of " + KeyForLog(State().locks[id].key) + " gives way"
                        : "ZAVO: Successful lock release on " + id);
        ReleaseControllerLock(id);
      }
      lockState = 0;
    }
  }
  switch (lockState) {
    case 1: {
      LockEntry& entry = State().locks[id];
      entry.lastUseMs = Now();
      permission.status = "OK";
      if (!hasLockOperation || entry.lastUseMs - entry.lastRenewMs < kStorageLockRenewMs) return true;
      // The storage system's own lock lapses unless it is renewed.
      const Core::OperationReturn renewed = PerformOn(device.topLevel, kLockOperation);
      if (renewed.IsSuccess()) {
        entry.lastRenewMs = entry.lastUseMs;
      } else if (RefusedForAnotherHost(renewed)) {
        ReleaseControllerLock(id);
        WebLog("ZAVO: Lost the lock on " + id + " to another host");
        permission.status = "EL";
        return false;
      }
      return true;
    }
    case 2:
      // Another session of this engine, also on a storage system: its own
      // lock is this host's, and "EL" would tell the user of another host.
      permission.status = "CL";
      return false;
    default:
      break;
  }
  permission.status = "OK";
  if (!device.isTopLevel) {
    WebLog("ZAVO: Non-controller device attempted lock on controller. Not locked.");
    return false;
  }
  // The write could take it: whether a storage system grants its own lock
  // only the write asks it.
  if (!change) return true;
  if (hasLockOperation) {
    const Core::OperationReturn taken = PerformOn(device.topLevel, kLockOperation);
    if (!taken.IsSuccess()) {
      // Told as the lock of another program, which lapses by itself.
      if (RefusedForAnotherHost(taken)) permission.status = "EL";
      return false;
    }
  }
  LockEntry& entry = State().locks[id];
  Hold(entry, key);
  entry.lastUseMs = entry.lastRenewMs = Now();
  WebLog("ZAVO: Successful lock on " + id + " by " + KeyForLog(key));
  return true;
}

// A write on the root goes ahead only when it leaves alone the work on every
// top-level device another session holds; refused, it takes nothing, and
// says which device it waits for and why. A hold that gives way is released
// (with change false, a preview, only passed over).
bool RootWriteLeavesOthersAlone(RequestPermission& permission, bool change) {
  if (!permission.rootWrite.IsRootWrite()) return true;
  const std::string& key = permission.session->key;
  for (auto& [heldId, entry] : State().locks) {
    if (entry.key.empty() || entry.key == key) continue;
    const Common::shared_ptr<Core::Device> held = FindDevice(heldId);
    if (held.Get() == nullptr) continue;
    const Core::DeviceOperation::RootReach reach = permission.rootWrite.Reaches(*held);
    if (reach == Core::DeviceOperation::RootReach::kNone) continue;
    if (HoldGivesWay(entry, held->HasOperation(kLockOperation))) {
      if (!change) continue;
      WebLog("ZAVO: The lock on " + heldId + " of " + KeyForLog(entry.key) + " gives way");
      entry.key.clear();
      continue;
    }
    // As a request on that device is told (TakeControllerLock).
    permission.status = "CL";
    permission.allowed = false;
    permission.waitsFor = heldId;
    permission.waitReason = reach;
    WebLog("ZAVO: Root write by " + KeyForLog(key) + " refused: it reaches " + heldId + " of " +
           KeyForLog(entry.key));
    return false;
  }
  return true;
}

// A request of a session that holds the lock, or whose write could take it
// (a preview): a write that another session's hold came between unseen is
// refused "CH", keeping the lock; that refusal, not its preview, catches the
// session up. Any other request of a holder catches it up only when no hold
// came between: a lock request or a read leaves a missed hand-over for the
// write to meet.
bool MeetsHandOvers(RequestPermission& permission, int requestClass, bool change, bool heldByAnother,
                    const std::string& id) {
  const std::string& key = permission.session->key;
  if (heldByAnother && requestClass == kClassAction && permission.write) {
    permission.status = "CH";
    permission.allowed = false;
    if (change) CatchUp(key, id);
    permission.handOverTold = static_cast<int64_t>(State().locks[id].handOvers);
    WebLog("ZAVO: Write by " + KeyForLog(key) + " on " + id + " refused: another session held it since" +
           (change ? "" : " (preview)"));
    return false;
  }
  if (change && !heldByAnother && GetLockState(id, key) == 1) {
    // A write under the lock (not a blink, which changes nothing stored) is
    // news to a session told of this hold before.
    if (requestClass == kClassAction && permission.write && !permission.blink) ++State().locks[id].handOvers;
    CatchUp(key, id);
  }
  return true;
}

bool DispatchDeviceRequest(RequestPermission& permission, int requestClass) {
  const SessionKeyInfo& session = *permission.session;
  const WorkingDeviceInfo& device = *permission.device;
  // The key before anything else: an unknown one claims nothing.
  if (!KeyAdmits(session, requestClass)) {
    permission.status = "SE";
    permission.allowed = false;
    return false;
  }
  if (!IsOptionSet(kOptionOwnsControllers)) SetOption(kOptionOwnsControllers, ClaimControllerMutex());
  if (!IsOptionSet(kOptionOwnsControllers)) {
    permission.status = "RA";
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
  // A preview answers as its write would and changes nothing: it takes,
  // releases and sends nothing for a lock (but renews the session's own).
  const bool change = !(requestClass == kClassAction && permission.preview);
  const std::string id = UniqueId(device.topLevel);
  const std::string key = KeyForLog(session.key);
  const bool hasLockOperation = device.topLevel->HasOperation(kLockOperation);
  if (requestClass == kClassAction && !RootWriteLeavesOthersAlone(permission, change)) return false;
  const bool asks = permission.override || permission.retry || permission.otherParameters;
  if (!device.topLevel->HasParent()) {
    // The root is no device anyone works on: its writes are held back by
    // what they reach alone (above), and nothing on it takes a lock.
    permission.status = "OK";
    permission.allowed = asks && session.ownKey;
    return permission.allowed;
  }
  // Before anything is taken: the session's own take is no hand-over it
  // missed.
  const bool heldByAnother = HeldByAnotherSince(session.key, id, permission.handOverSeen);
  if (!permission.blinkStop) {
    if (asks && session.ownKey) {
      // Only the top-level device itself is overridden: a device below it
      // cannot take the lock, so releasing the holder's would leave the
      // controller to whoever asks next.
      const bool overriding = permission.override && device.isTopLevel && !hasLockOperation;
      if (TakeControllerLock(permission, overriding, change)) {
        if (!MeetsHandOvers(permission, requestClass, change, heldByAnother, id)) return false;
        permission.status = "OK";
        permission.allowed = true;
        if (permission.retry && !permission.override)
          WebLog("ZAVO: Successful lock retry on " + id + " by " + key);
      } else {
        // Refused because another session holds it: the session has learnt
        // of that hold (a preview, which changes nothing, catches nothing
        // up).
        if (change && permission.status == "CL") CatchUp(session.key, id);
        WebLog(std::string("ZAVO: Failed lock ") +
               (permission.override ? "override on "
                : permission.retry  ? "retry on "
                                    : "on ") +
               id + " by " + key);
      }
    }
    return permission.allowed;
  }
  if (GetLockState(id, session.key) == 1) {
    if (!MeetsHandOvers(permission, requestClass, change, heldByAnother, id)) return false;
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

// A helper is in a job's hands while its session owns the running report.
bool FreeReportHelper(const std::string& key) {
  SessionState& state = State();
  if (state.reportOwner == key) return false;
  state.reportHelpers.erase(key);
  state.cancelledReports.erase(key);
  return true;
}

// The session's locks are released (a storage system's own lock given
// back) and its report helper freed; a running job of it is cancelled and
// its helper freed once the job has ended.
void EndSession(const std::string& key) {
  SessionState& state = State();
  for (auto& [id, entry] : state.locks) {
    if (entry.key != key) continue;
    entry.key.clear();
    const Common::shared_ptr<Core::Device> device = FindDevice(id);
    if (device.Get() != nullptr && device->HasOperation(kLockOperation)) {
      // The unlock is offered once the device was read since it was locked.
      if (!device->HasOperation(kUnlockOperation)) {
        TopLevelReenumeratePredicate predicate(device);
        ReenumerateDevice(device, false, predicate);
      }
      PerformOn(device, kUnlockOperation);
    }
    WebLog("ZAVO: Released the lock on " + id + " of ended session " + KeyForLog(key));
  }
  const auto helper = state.reportHelpers.find(key);
  if (helper == state.reportHelpers.end()) return;
  if (!FreeReportHelper(key) && state.cancelledReports.insert(key).second) helper->second->Cancel();
}

void EndSessionsWhoseTimeIsUp() {
  SessionState& state = State();
  const int64_t now = Now();
  std::vector<std::string> ended;
  for (const std::string& key : state.leaving) {
    const auto session = state.sessions.find(key);
    if (session == state.sessions.end() || now - session->second.leftAtMs >= kSessionExitGraceMs)
      ended.push_back(key);
  }
  for (const std::string& key : ended) {
    state.leaving.erase(key);
    EndSession(key);
    // A request with the key that comes later (one the page sent before it
    // left) must not take back what the session gave up.
    Forget(key);
    WebLog("ZAVO: Session " + KeyForLog(key) + " ended");
  }
  std::vector<std::string> done;
  for (const auto& [key, helper] : state.reportHelpers) {
    const auto session = state.sessions.find(key);
    if (state.cancelledReports.count(key) != 0 || session == state.sessions.end() ||
        now - session->second.lastUseMs >= kReportHelperIdleMs) {
      done.push_back(key);
    }
  }
  for (const std::string& key : done) FreeReportHelper(key);
}

// Room for one more helper: the least recently used one whose job is not
// running goes.
void MakeRoomForReportHelper() {
  SessionState& state = State();
  if (state.reportHelpers.size() < kMaxReportHelpers) return;
  std::string oldest;
  int64_t oldestUse = 0;
  for (const auto& [key, helper] : state.reportHelpers) {
    if (key == state.reportOwner) continue;
    const auto session = state.sessions.find(key);
    const int64_t use = session != state.sessions.end() ? session->second.lastUseMs : INT64_MIN;
    if (oldest.empty() || use < oldestUse) {
      oldest = key;
      oldestUse = use;
    }
  }
  if (!oldest.empty()) FreeReportHelper(oldest);
}

// Requests that run for anyone (settings, slot logs, the leave) still tell
// a key this process does not know, one whose session ended or of an
// earlier process: the page learns that its session and locks are gone,
// where an "OK" with a new key would switch it to another session unseen.
void TellUnknownKey(RequestPermission& permission) {
  if (!permission.session->keyAbsent && !permission.session->ownKey) permission.status = "SE";
}

// Whether the request runs the blink and stops it: an action (a tree read
// names no operation) that is no preview (which runs nothing), naming the
// blink that the device offers with arguments the blink takes, read as the
// blink reads them (web/ActionArguments.h), its interval one that the blink
// itself reads as 0, in whatever order and spelling the blink takes.
bool StopsBlink(const Common::shared_ptr<Core::Device>& device, const RequestItems& items) {
  if (FindRequestItem(items, "GUI_NAME_PREVIEW") != nullptr) return false;
  const Common::shared_ptr<Core::DeviceOperation> operation = NamedOperation(device, items);
  if (operation.Get() == nullptr || operation->Name() != Operations::kBlinkOperation) return false;
  Core::OperationReturn refusal;
  if (!ReadActionArguments(items, *operation, device, refusal)) return false;
  const bool given = operation->HasArgument(Operations::kBlinkInterval);
  const Common::string interval = operation->GetArgumentString(Operations::kBlinkInterval);
  operation->ClearArguments();
  uint32_t seconds = 0;
  return given && Operations::ReadBlinkInterval(interval, seconds) && seconds == 0;
}

}  // namespace

std::string KeyForLog(const std::string& key) { return key.size() <= 8 ? key : key.substr(0, 8) + "..."; }

SessionKeyInfo UpdateSessionKey(const RequestItems& items, const std::string& filePath) {
  EndSessionsWhoseTimeIsUp();
  SessionKeyInfo info;
  const RequestItem* key = FindRequestItem(items, kKeyName);
  const bool pageLoad = FindRequestItem(items, kPageLoadName) != nullptr;
  bool fromPath = false;
  bool hadParameters = false;
  for (const RequestItem& item : items) {
    // Beside what the dispatcher takes for itself.
    if (!IsDispatcherName(item.name) || item.name == kKeyName || item.name == kPageLoadName ||
        item.name == kOverrideName || item.name == kRetryName || item.name == kHandOverName) {
      hadParameters = true;
      break;
    }
  }
  if (key != nullptr) {
    info.key = key->value;
    info.keyAbsent = key->value.empty();
  } else {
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
  if (info.ownKey) Touch(info.key, pageLoad);
  if ((hadParameters || fromPath) && (info.keyAbsent || !info.ownKey)) {
    info.key = NewSessionKey();
    WebLog("ZAVO: Assigned new session key: " + KeyForLog(info.key));
  }
  return info;
}

WorkingDeviceInfo SelectWorkingDevice(const RequestItems& items) {
  WorkingDeviceInfo info;
  const RequestItem* named = FindRequestItem(items, kWorkingDeviceName);
  if (named == nullptr) return info;
  info.idGiven = true;
  const std::string& id = named->value;
  const RequestItem* seen = FindRequestItem(items, kWorkingVolumeName);
  const Common::shared_ptr<Core::Device> device =
      FindWorkingDevice(GetDeviceTreeRoot(), id, seen != nullptr ? &seen->value : nullptr);
  if (device.Get() == nullptr) return info;
  info.device = device;
  info.topLevel = FindTopLevelDevice(device);
  if (info.topLevel.Get() == nullptr) return info;
  info.topLevelFound = true;
  info.isTopLevel = UniqueId(info.topLevel) == id;
  return info;
}

RequestPermission HandleLockOverride(const SessionKeyInfo& session, const WorkingDeviceInfo& device,
                                     const RequestItems& items) {
  RequestPermission permission;
  permission.session = &session;
  permission.device = &device;
  permission.override = FindRequestItem(items, kOverrideName) != nullptr;
  permission.retry = FindRequestItem(items, kRetryName) != nullptr;
  permission.blinkStop = device.topLevelFound && StopsBlink(device.device, items);
  permission.preview = FindRequestItem(items, "GUI_NAME_PREVIEW") != nullptr;
  if (device.topLevelFound) {
    const Common::shared_ptr<Core::DeviceOperation> operation = NamedOperation(device.device, items);
    permission.write = operation.Get() != nullptr && operation->Type() != Core::DeviceOperation::TYPE_READ;
    permission.blink = permission.write && operation->Name() == Operations::kBlinkOperation;
  }
  // Read strictly before (web/RequestItems.h): decimal digits that fit.
  if (const RequestItem* seen = FindRequestItem(items, kHandOverName))
    permission.handOverSeen = std::stoll(seen->value);
  if (device.topLevelFound && device.isTopLevel)
    permission.rootWrite = RootWriteReach::Of(device.topLevel, items);
  for (const RequestItem& item : items) {
    if (!IsDispatcherName(item.name) && device.idGiven && device.topLevelFound)
      permission.otherParameters = true;
  }
  return permission;
}

bool KeyAdmits(const SessionKeyInfo& session, int requestClass) {
  switch (requestClass) {
    case kClassDeviceTree:
      return session.keyAbsent || session.ownKey;
    case kClassAction:
    case kClassReportControl:
    case kClassReportPage:
    case kClassReportArchive:
      return session.ownKey;
    case kClassReportStart:
      return !session.key.empty() && (session.keyAbsent || session.ownKey);
    default:
      return true;
  }
}

bool DispatchSessionRequest(RequestPermission& permission, int requestClass) {
  const SessionKeyInfo& session = *permission.session;
  SessionState& state = State();
  switch (requestClass) {
    case kClassDeviceTree:
    case kClassAction:
      return DispatchDeviceRequest(permission, requestClass);
    case kClassReportStart:
      // A report belongs to a session: without a key nobody could ask for
      // it. The helper is made only for a start that may run.
      if (KeyAdmits(session, requestClass)) {
        if (state.reportOwner.empty() && state.reportHelpers.count(session.key) == 0) {
          MakeRoomForReportHelper();
          std::unique_ptr<ReportHelper> made = MakeReportHelper();
          if (made != nullptr) state.reportHelpers[session.key] = std::move(made);
        }
        if (state.reportOwner.empty() && state.reportHelpers.count(session.key) != 0) {
          state.reportOwner = session.key;
          permission.allowed = true;
        } else {
          permission.status = "DB";
          permission.allowed = false;
          permission.reportRuns = !state.reportOwner.empty();
        }
      } else {
        permission.status = "SE";
        permission.allowed = false;
      }
      return permission.allowed;
    case kClassReportControl:
    case kClassReportPage:
    case kClassReportArchive:
      if (KeyAdmits(session, requestClass)) {
        const auto found = state.reportHelpers.find(session.key);
        permission.allowed = found != state.reportHelpers.end() && found->second != nullptr;
        if (!permission.allowed) permission.status = "DB";
        if (requestClass != kClassReportControl) permission.sendKey = false;
      } else {
        permission.status = "SE";
        permission.allowed = false;
      }
      return permission.allowed;
    case kClassSessionExit:
      if (session.ownKey && state.sessions.count(session.key) != 0) {
        state.sessions[session.key].leftAtMs = Now();
        state.leaving.insert(session.key);
        WebLog("ZAVO: Session " + KeyForLog(session.key) + " left");
      }
      TellUnknownKey(permission);
      return permission.allowed;
    default:
      TellUnknownKey(permission);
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

std::ostream& WriteRefusal(std::ostream& out, const RequestPermission& permission) {
  if (permission.reportRuns) return out << "var d1=new Object();d1.isPellamReportRunning=true;";
  if (permission.handOverTold >= 0)
    return out << "var d1=new Object();d1.handOver=\"" << permission.handOverTold << "\";";
  if (permission.waitsFor.empty()) return out << "var d1=\"\";";
  const char* reason = "hides";
  if (permission.waitReason == Core::DeviceOperation::RootReach::kKeepsWrites) reason = "keepsWrites";
  if (permission.waitReason == Core::DeviceOperation::RootReach::kChangesOffers) reason = "changesOffers";
  return out << "var d1=new Object();d1.waitsFor=\"" << EscapeForScript(permission.waitsFor, "")
             << "\";d1.waitReason=\"" << reason << "\";";
}

ReportHelper* GetSessionReportHelper(const RequestPermission& permission) {
  const auto& helpers = State().reportHelpers;
  const auto found = helpers.find(permission.session->key);
  return found != helpers.end() ? found->second.get() : nullptr;
}

std::string LockStateOf(const SessionKeyInfo& session, const std::string& deviceId) {
  if (!session.ownKey) return std::string();
  const Common::shared_ptr<Core::Device> device = FindDevice(deviceId);
  if (device.Get() == nullptr) return std::string();
  const Common::shared_ptr<Core::Device> top = FindTopLevelDevice(device);
  const std::string id = UniqueId(top);
  switch (GetLockState(id, session.key)) {
    case 1:
      return "OK";
    case 2:
      return HoldGivesWay(State().locks[id], top->HasOperation(kLockOperation)) ? std::string() : "CL";
    default:
      return std::string();
  }
}

SessionStateCounts CountSessionState() {
  const SessionState& state = State();
  SessionStateCounts counts;
  counts.keys = state.sessions.size();
  counts.reportHelpers = state.reportHelpers.size();
  for (const auto& [id, entry] : state.locks) {
    if (entry.key.empty()) continue;
    ++counts.heldLocks;
    if (state.sessions.count(entry.key) == 0) ++counts.locksOfForgottenKeys;
  }
  return counts;
}

void ClearReportOwner() {
  Core::EngineLock lock;
  State().reportOwner.clear();
}

}  // namespace ZAVOWEBCORE
