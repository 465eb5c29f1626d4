#pragma once
// One worker per extension: a thread with its request queue that hands the
// requests, one at a time, to the extension's host process (see
// ExtensionHost.h), starting that process on first use and again after it
// ended: a process that ended between requests is started again for the
// request that finds it gone, which it then serves. Every request gets a
// reply: the extension's, or one that says why there is none (the library
// failed to load, the extension stopped while serving the request, or its
// reply was too large to pass on). A request handed over is never sent
// again: one whose process ended while serving it is answered 502.

#include <sys/types.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "quillon/ExtensionRegistry.h"
#include "quillon/RequestMapping.h"

namespace Quillon {

struct Reply {
  int status = 200;  // HTTP status
  std::string contentType;
  std::string body;
};

class ExtensionWorker {
 public:
  // `hostProgram` is the quillon program, started with "--extension-host".
  ExtensionWorker(Extension extension, std::string hostProgram);
  ~ExtensionWorker();  // Stop()
  ExtensionWorker(const ExtensionWorker&) = delete;
  ExtensionWorker& operator=(const ExtensionWorker&) = delete;

  const Extension& Info() const { return m_extension; }
  // Queues the request; `done` gets its reply on the worker's thread, or at
  // once on the caller's when the worker has stopped. Thread-safe.
  void Submit(RequestFields fields, std::function<void(Reply)> done);
  // Answers what is queued, then ends the host process and the thread.
  // Later requests are answered 503.
  void Stop();

 private:
  struct Job {
    RequestFields fields;
    std::function<void(Reply)> done;
  };

  void Run();
  Reply Serve(const RequestFields& fields);
  bool StartHost(std::string& problem);
  // When the host process ended since it last served (it is reaped and its
  // socket closed), how it ended; empty while it runs or when there is none.
  std::string EndedWhileIdle();
  // Closes the socket and reaps the process; returns how it ended.
  std::string EndHost();

  Extension m_extension;
  std::string m_hostProgram;
  std::mutex m_lock;
  std::condition_variable m_wake;  // the worker: a job or the stop
  std::deque<Job> m_queue;
  bool m_stopping = false;
  // Owned by the worker thread.
  pid_t m_host = -1;
  int m_socket = -1;
  std::thread m_thread;  // last: it starts in the constructor
};

}  // namespace Quillon
