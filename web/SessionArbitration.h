#pragma once
// Who may do what: session keys, the controller lock of each top-level
// device, the one running report job, and the process's claim of the
// controllers (the named mutex "Global\DRUMMELZAVO_MUTEX", option 5).
//
// Session keys are 128 random bits as 32 lower-case hexadecimal digits; a
// key is the process's own only when it equals one this process issued.
// Logs show a key's first eight digits at most. The state is the running
// engine's (core/EngineState.h): a new engine issued none of the keys
// before it and holds no lock. Everything runs under the engine lock.
//
// Per-session state is bounded. At most kMaxIssuedKeys keys are remembered:
// a key that holds a controller lock or a report is never forgotten; of the
// others, keys that never came back are forgotten before keys in use, each
// group oldest first. A session ends when its page says so
// ("sessionexit.js"): its holds give way at once to any other session that
// asks for them, and unless the page loads again with its key within
// kSessionExitGraceMs (a request carrying "ZAVO_PAGE_LOAD=1", which the
// page's first request does) its locks are released, its report helper freed
// and its key forgotten: from then on the key is refused like one this
// process never issued. Other requests with the key, which a page may have
// sent before it left, are served but do not undo the leave. A page that is
// open speaks up at least every half minute; the holds of a session that has
// sent nothing for kPageSilenceMs (its browser ended without a leave) give
// way to any other session that asks. A
// report helper is also freed once its session has been idle for
// kReportHelperIdleMs, and at most kMaxReportHelpers are kept. Time is the
// platform clock's.
//
// No write lands over a change its session has not seen: each lock counts
// its hand-overs (the times it went to a session other than the one that
// held it last) and the writes (not blinks) sent under it, and each
// session keeps the count under which it last held it or was last told
// who holds it. A
// request of the session on the device that is refused because another
// session holds it ("CL", but for a preview) tells it so, but not what
// that session writes afterwards. A session that another session's hold
// came between unseen (an Override, or a hold it gave way to: leave,
// silence, a storage system's lease), or that was told of a hold under
// which a write was sent since, has its next write on that top-level device
// refused once, "CH", whichever way it holds the lock again; that refusal
// catches the session up. The preview of such a write answers "CH" too and
// catches up nothing. Reads, looks and lock requests it is granted are
// answered as ever and catch up nothing either. A request may name the
// count it was told with "CH" ("GUI_VALUE_CONTROLLER_LOCK_HAND_OVER"):
// while nothing has been counted since, its write (and preview) go ahead.
// A session that neither held the lock nor was refused on it has nothing
// to catch up; the root has no lock, so its writes meet no hand-over.

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "common/SharedPtr.h"
#include "core/Device.h"
#include "web/ReportService.h"
#include "web/RequestItems.h"
#include "web/RootWrites.h"
#include "web/WorkingDevice.h"

namespace ZAVOWEBCORE {

inline constexpr size_t kMaxIssuedKeys = 65536;
inline constexpr size_t kMaxReportHelpers = 16;
// Long enough for a reloaded page to ask again with its key.
inline constexpr int64_t kSessionExitGraceMs = 30 * 1000;
// Many times the pages' keep-alive (30 s, and about a minute in a background
// tab, whose timers browsers run once a minute), so that an open page never
// loses its locks, and short enough that a lock left by a browser that ended
// does not stand in another user's way for long. The pages state it in
// whole minutes.
inline constexpr int64_t kPageSilenceMs = 5 * 60 * 1000;
inline constexpr int64_t kReportHelperIdleMs = 30 * 60 * 1000;
// A storage system's lock that its session has not used for this long has
// lapsed, also while its page is open, as the storage system's own lock does
// when nobody renews it: only work on the system renews that lock, at most
// this often, never a page's keep-alive.
inline constexpr int64_t kStorageLockLeaseMs = 30 * 60 * 1000;
inline constexpr int64_t kStorageLockRenewMs = 5 * 60 * 1000;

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
  Common::shared_ptr<Core::Device> device;  // the working device itself
  Common::shared_ptr<Core::Device> topLevel;
};

struct RequestPermission {
  const SessionKeyInfo* session = nullptr;
  const WorkingDeviceInfo* device = nullptr;
  bool override = false;
  bool retry = false;
  bool blinkStop = false;
  bool otherParameters = false;
  bool preview = false;  // an action's "GUI_NAME_PREVIEW"
  // An action naming an operation other than a read that the working
  // device offers (what a hand-over holds back).
  bool write = false;
  // Such a write that is a blink: it changes nothing a later write could
  // overwrite.
  bool blink = false;
  // "GUI_VALUE_CONTROLLER_LOCK_HAND_OVER": the hand-over count the sender
  // was told with "CH"; -1 when not given.
  int64_t handOverSeen = -1;
  // Refused with "CH": the lock's hand-over count now, which the sender
  // names to go ahead; -1 otherwise.
  int64_t handOverTold = -1;
  RootWriteReach rootWrite;  // an action's write on the root
  std::string status = "OK";
  bool allowed = true;
  bool sendKey = true;  // WriteSessionStatus writes the key
  // A write on the root held back: the device it waits for, and what it
  // would do to the work on it.
  std::string waitsFor;
  Core::DeviceOperation::RootReach waitReason = Core::DeviceOperation::RootReach::kNone;
  // A report start refused while a report runs (rather than one that could
  // not start).
  bool reportRuns = false;
};

// These read the request's items as web/RequestItems.h read them once, and
// only the names the arbitration reads; each such name is given once, in
// its one form.
// The request's key ("ZAVO_USER_SESSION_KEY"; for a report archive, the key
// in its file name "report-<key>.zip") and the page-load mark
// "ZAVO_PAGE_LOAD"; issues a new key to a request that has items beside
// those the dispatcher takes for itself but no key of this process. A key
// of this process counts as in use again. First ends the sessions whose
// time is up (see above).
SessionKeyInfo UpdateSessionKey(const RequestItems& items, const std::string& filePath);
// The working device: the device "GUI_NAME_WORKING_DEVICE_ID" names, the one
// an operation acts on (never an argument's "ATTR_NAME_UNIQUE_ID"), and its
// top-level device, from the device tree (FindWorkingDevice: not found when
// it is no longer the volume the request says its sender saw).
WorkingDeviceInfo SelectWorkingDevice(const RequestItems& items);
// The lock options and the hand-over the request says it was told, whether
// an action is a write, a blink that stops (an action, not previewed, of the
// blink operation with arguments it takes, whose interval the blink reads
// as 0), whether there are
// other items, whether an action is a preview, and what a write on the root
// would reach.
RequestPermission HandleLockOverride(const SessionKeyInfo& session, const WorkingDeviceInfo& device,
                                     const RequestItems& items);
// Whether the request's key lets a request of the class run at all: a tree
// request without a key or with one of this process's, an action or a
// report's control, page or archive only with one of this process's, a
// report start with either (a new key given to one without); the settings,
// slot logs and the leave run for anyone. The dispatcher asks it before
// anything of the tree is read or looked up, and DispatchSessionRequest
// answers "SE" where it says no.
bool KeyAdmits(const SessionKeyInfo& session, int requestClass);
// Whether the request may run; updates status, allowed and sendKey. May take
// or release locks, claim the controller mutex, make the session's report
// helper and set the report owner. A preview of an action answers as its
// write would (also "CL" while another session holds the device) but takes,
// releases and sends nothing for a lock; only the session's own hold is
// renewed, as by any request of it. A write on the root (previewed too) that
// would change the work on a top-level device another session holds
// (web/RootWrites.h) is refused with the status a request on that device
// gets ("CL"), naming the device in waitsFor, and takes nothing; a hold that
// gives way is released instead (passed over by a preview). The root itself
// is no device anyone works on: a request on it takes no lock.
// An override takes a lock only when it names the top-level device itself;
// one that names a device below it changes nothing and is answered as a
// plain request ("CL" while another session holds the lock). A lock another
// session holds is "CL" on every device, a storage system included, whose
// override does not take it; "EL" is only a storage system that refuses its
// lock because another host holds it. "CH" is a write (class 1, a blink's
// stop included) of a session that another session's hold came between (see
// above): refused, with the lock kept, and for a write that is no preview
// the session caught up. "sessionexit.js" (class 9) with the
// session's own key ends the session as described above. A key given that
// this process does not know is answered "SE" in every class; the classes
// that run for anyone (settings, slot logs, the leave) still run.
bool DispatchSessionRequest(RequestPermission& permission, int requestClass);
// "SIG" + status, then (when sendKey) g_userSessionKey="<key>"; escaped.
std::ostream& WriteSessionStatus(std::ostream& out, const RequestPermission& permission);
// The answer of a request that may not run, after its status: var d1="";
// or, for a write on the root held back, d1.waitsFor (the unique id of the
// device it waits for) and d1.waitReason ("hides": discovery would leave it
// out or show it otherwise; "keepsWrites": its writes would be kept in the
// engine instead of sent, or those kept dropped; "changesOffers": what its
// tasks offer and plan would change); for a report start refused
// while a report runs, d1.isPellamReportRunning=true; for "CH",
// d1.handOver (the count to name to go ahead, in decimal digits).
std::ostream& WriteRefusal(std::ostream& out, const RequestPermission& permission);
// The report helper of the request's session, or null.
ReportHelper* GetSessionReportHelper(const RequestPermission& permission);
// Ends the report ownership; any thread (takes the engine lock).
void ClearReportOwner();

// Who holds the lock of the top-level device at or above the device the id
// names, as the session would meet it, without taking or renewing it: "OK"
// the session itself, "CL" another session whose hold stands, "" nobody (or
// a hold that gives way to the next session that asks, or no such device).
std::string LockStateOf(const SessionKeyInfo& session, const std::string& deviceId);

// What the arbitration keeps, for tests.
struct SessionStateCounts {
  size_t keys = 0;
  size_t reportHelpers = 0;
  size_t heldLocks = 0;
  // Locks held by a key that is no longer remembered (always 0).
  size_t locksOfForgottenKeys = 0;
};
SessionStateCounts CountSessionState();

// The first eight characters of a key and "...", for logs.
std::string KeyForLog(const std::string& key);

}  // namespace ZAVOWEBCORE
