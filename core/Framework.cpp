/*
 * Holds the process-wide diagnostic switches and the tree dump path, and registers the tree-delta
 * event source at start-up. The switches are atomics read without a lock, while the path has its
 * own mutex and is handed out as a detached copy.
 */
#include "core/Framework.h"

#include <atomic>
#include <mutex>

#include "common/Convert.h"
#include "common/Stream.h"
#include "core/EventSource.h"
#include "core/EventSourceTreeDelta.h"

namespace Core {

namespace {

std::atomic<bool> g_treeDump(false);
std::atomic<bool> g_operationTiming(false);

struct DumpPath {
  std::mutex lock;
  Common::string path;
};

DumpPath& TreeDumpPath() {
  // Made on first use and never deleted, so the mutex and path stay usable by callers that run
  // during static destruction.
  static DumpPath* const path = new DumpPath();
  return *path;
}

}  // namespace

void InitializeFramework(const bool& treeDump, const bool& operationTiming) {
  g_treeDump = treeDump;
  g_operationTiming = operationTiming;
  RegisterEventSource(EventSourceCairnModTreeDelta::NAME,
                      new EventSourceCreator<EventSourceCairnModTreeDelta>());
}

bool IsTreeDumpEnabled() { return g_treeDump; }

bool IsOperationTimingEnabled() { return g_operationTiming; }

void SetTreeDumpPath(const Common::string& path) {
  DumpPath& dump = TreeDumpPath();
  std::lock_guard<std::mutex> hold(dump.lock);
  dump.path = path;
}

Common::string GetTreeDumpPath() {
  DumpPath& dump = TreeDumpPath();
  Common::string path;
  {
    std::lock_guard<std::mutex> hold(dump.lock);
    // A copy with storage of its own: Common strings count their sharers
    // without atomics.
    path = Common::string(dump.path.CStr(), dump.path.Length());
  }
  // Works on the local copy after the lock is released; an empty path with the module at /opt/app
  // gives /opt/app.xml.
  return path.IsEmpty() ? Common::GetModulePath() + ".xml" : path;
}

uint8_t CairnModVersionMajor() { return 6; }

uint8_t CairnModVersionMinor() { return 2; }

uint8_t CairnModVersionBuild() { return 25; }

uint8_t CairnModVersionRevision() { return 0; }

Common::string FormatSeconds(float seconds) { return Common::ToString(static_cast<double>(seconds)); }

}  // namespace Core
