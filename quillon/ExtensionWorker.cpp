/*
 * Passes one extension's requests, in the order they were queued, over a socket to a separate
 * process, and turns what comes back into replies. Submit fills the queue under m_lock; Run
 * empties it on the worker's thread and calls Serve with the lock released. Serve hands a request
 * over in two steps: the process first confirms that it took it, then sends the result. A failure
 * before the confirmation may be tried again on a new process, one after it may not. StartHost
 * sets m_host and m_socket together, and EndHost and EndedWhileIdle clear them together, so m_host
 * > 0 means there is a process to reap.
 */
#include "quillon/ExtensionWorker.h"

#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "quillon/ExtensionHost.h"
#include "quillon/Wire.h"

extern char** environ;

namespace Quillon {
namespace {

// The first number after the standard streams: StartHost leaves 0 to 2 as inherited and closes
// everything above this one.
constexpr int kHostSocket = 3;  // the host's end of the socket, in the host

Reply TextReply(int status, const std::string& text) {
  return {status, "text/plain; charset=utf-8", text + "\n"};
}

// Turns a waitpid status into words that follow "its process": an exit with 1 gives "exited with
// status 1". The result is never empty, which lets EndedWhileIdle use an empty string for "still
// running".
std::string DescribeEnd(int status) {
  if (WIFSIGNALED(status)) {
    int number = WTERMSIG(status);
    const char* name = strsignal(number);
    return "was ended by signal " + std::to_string(number) + (name ? std::string(" (") + name + ")" : "");
  }
  if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
  return "ended";
}

}  // namespace

ExtensionWorker::ExtensionWorker(Extension extension, std::string hostProgram)
    : m_extension(std::move(extension)), m_hostProgram(std::move(hostProgram)), m_thread([this] { Run(); }) {}

ExtensionWorker::~ExtensionWorker() { Stop(); }

void ExtensionWorker::Submit(RequestFields fields, std::function<void(Reply)> done) {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_stopping) {
      m_queue.push_back({std::move(fields), std::move(done)});
      m_wake.notify_one();
      return;
    }
  }
  // Called after the guard is gone, so a `done` that uses this worker again does not block on
  // m_lock.
  done(TextReply(503, "quillon is stopping."));
}

// Must not be called from a `done` that runs on the worker's thread, which would then join itself.
void ExtensionWorker::Stop() {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_stopping = true;
    m_wake.notify_one();
  }
  // After an explicit Stop the destructor comes here again; the thread is then no longer joinable,
  // and the join is skipped.
  if (m_thread.joinable()) m_thread.join();
}

void ExtensionWorker::Run() {
  std::unique_lock<std::mutex> guard(m_lock);
  for (;;) {
    m_wake.wait(guard, [&] { return m_stopping || !m_queue.empty(); });
    if (m_queue.empty()) break;  // stopping, and everything is answered
    Job job = std::move(m_queue.front());
    m_queue.pop_front();
    // Serving lasts as long as the extension takes; with the lock released, Submit can go on
    // queueing meanwhile.
    guard.unlock();
    job.done(Serve(job.fields));
    guard.lock();
  }
  guard.unlock();
  if (m_host > 0) EndHost();
}

std::string ExtensionWorker::EndedWhileIdle() {
  if (m_host <= 0) return std::string();
  int status = 0;
  pid_t reaped;
  do {
    // WNOHANG makes this a question, not a wait: 0 means the process still runs, its pid that it
    // ended and is now reaped, negative that its status cannot be had.
    reaped = waitpid(m_host, &status, WNOHANG);
  } while (reaped < 0 && errno == EINTR);
  if (reaped == 0) return std::string();
  close(m_socket);
  m_socket = -1;
  // Once reaped, the pid may be given to another process, so it must not be waited for again.
  m_host = -1;
  return reaped < 0 ? "ended" : DescribeEnd(status);
}

Reply ExtensionWorker::Serve(const RequestFields& fields) {
  const std::string& name = m_extension.name;
  // Sent as strings without names: only this order tells the host which is which.
  const std::vector<std::string> request = {fields.fullUrl, fields.urlPath, fields.urlBase,
                                            fields.method,  fields.query,   fields.contentType};
  // A host that ended between requests has none of this one: it is started
  // again and serves it. So is one that ends before it took all of it (it
  // says so before it acts): one killed while idle may still be ending,
  // its socket open, when the request is written to it.
  std::string idleEnd = EndedWhileIdle();
  if (!idleEnd.empty())
    std::fprintf(stderr, "quillon: the process of the extension %s %s while idle; it is started again\n",
                 name.c_str(), idleEnd.c_str());
  bool sent = false;
  // The second round is for a process that was dying when the first wrote to it. EndHost has
  // cleared m_host by then, so the round starts a new process; if that one fails too, the request
  // is answered 503.
  for (int attempt = 0; attempt < 2 && !sent; ++attempt) {
    if (m_host <= 0) {
      std::string problem;
      if (!StartHost(problem)) {
        return TextReply(503, "The extension " + name + " could not be loaded: " + problem +
                                  (idleEnd.empty() ? "" : " (its process " + idleEnd + " while idle)"));
      }
    }
    std::vector<std::string> taken;
    // A successful write only shows that the bytes reached the socket's buffer. Only the host's
    // confirmation shows that the request arrived.
    sent = WriteMessage(m_socket, request) && ReadMessage(m_socket, taken) && taken.size() == 1 &&
           taken[0] == kRequestTaken;
    if (!sent) {
      idleEnd = EndHost();
      std::fprintf(stderr, "quillon: the process of the extension %s %s before it took a request; it is "
                   "started again\n", name.c_str(), idleEnd.c_str());
    }
  }
  if (!sent) {
    return TextReply(503, "The extension " + name + " could not be handed this request: its process " +
                              idleEnd + " before it had it. Nothing of the request was done.");
  }
  std::vector<std::string> reply;
  const bool read = ReadMessage(m_socket, reply);
  if (read && reply.size() == 2 && reply[0] == kReplyTooLarge)
    return TextReply(500, "The extension " + name + " answered this request with " + reply[1] +
                              " bytes, more than the " + std::to_string(kMaxMessageBytes) +
                              " bytes quillon can pass on; the reply was dropped.");
  if (!read || reply.size() != 3) {
    std::string end = EndHost();
    // Not the extension's answer but its process's end: a gateway's failure,
    // which a page tells apart from an error the engine answered itself.
    // Handed over, it may have been done in part or whole: never sent again.
    return TextReply(502,
                     "The extension " + name + " stopped while serving this request: its process " + end +
                         ". Whether the request was carried out is not known; it is not sent again. The " +
                         "extension is started again for the next request.");
  }
  const std::string failed = "The extension " + name + " failed this request (result " + reply[0] + ").";
  // The refusals and the failure the extension may give come with its own
  // text, which says why (in the user's language).
  if (reply[0] == "400" || reply[0] == "404" || reply[0] == "413" || reply[0] == "500") {
    // Cannot throw, as the text is one of the four numbers just compared.
    const int status = std::stoi(reply[0]);
    if (reply[1].empty())
      return TextReply(status, status == 400   ? "The request was refused."
                               : status == 404 ? "Not found."
                               : status == 413 ? "The request is too large."
                                               : failed);
    // The message carries the body before the content type, while Reply has them the other way
    // round.
    return {status, reply[2].empty() ? "text/plain; charset=utf-8" : std::move(reply[2]),
            std::move(reply[1])};
  }
  // "0" stands for success and keeps Reply's default status of 200; a result outside the list
  // above, such as "7", becomes a 500.
  if (reply[0] != "0") return TextReply(500, failed);
  Reply out;
  out.body = std::move(reply[1]);
  out.contentType = reply[2].empty() ? "application/octet-stream" : std::move(reply[2]);
  return out;
}

// Returns true only once the host has said "ready". On false, `problem` is set and no process or
// socket is left behind.
bool ExtensionWorker::StartHost(std::string& problem) {
  int ends[2];
  // Close-on-exec keeps both ends out of other programs this process starts. The duplicate made at
  // kHostSocket does not carry the flag, so it survives into the host.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    problem = std::string("no socket for its process: ") + std::strerror(errno);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], kHostSocket);
  // Nothing else: the listening socket and the clients' connections the
  // front holds while this runs must not live on in the extension.
  posix_spawn_file_actions_addclosefrom_np(&actions, kHostSocket + 1);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A spawned program inherits the caller's blocked and ignored signals. An empty mask and default
  // actions let SIGTERM and SIGPIPE end the host whatever this process does with them.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // Without these flags the mask and the set of defaults given above would have no effect.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  const Extension& e = m_extension;
  std::vector<std::string> args = {m_hostProgram, "--extension-host", e.name,         e.module,
                                   e.entry,       e.initSession,      e.startRequest, e.endRequest};
  std::vector<char*> argv;
  // The pointers lead into `args`, which must stay unchanged until posix_spawn returns.
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  int spawned = posix_spawn(&pid, m_hostProgram.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // With a copy of the host's end still open here, reads from m_socket would not see the end of
  // the stream when the host dies.
  close(ends[1]);
  // posix_spawn returns its error number, so errno is not consulted.
  if (spawned != 0) {
    close(ends[0]);
    problem = "its process cannot be started: " + std::string(std::strerror(spawned));
    return false;
  }
  // Set before the first read, because EndHost needs both to clean up if loading fails.
  m_host = pid;
  m_socket = ends[0];
  std::vector<std::string> hello;
  if (!ReadMessage(m_socket, hello) || hello.empty() || hello[0] != "ready") {
    // A host that can explain itself sends "failed" and a text. Otherwise the way it ended has to
    // do, as in "its process exited with status 1 while loading it".
    std::string why = hello.size() == 2 && hello[0] == "failed" ? hello[1] : "";
    std::string end = EndHost();
    problem = why.empty() ? "its process " + end + " while loading it" : why;
    return false;
  }
  return true;
}

// Needs a running or unreaped host: with m_host at -1, waitpid would wait for any child. The
// socket is closed first, so that a host waiting for a request sees the end of the stream; the
// wait after it has no time limit.
std::string ExtensionWorker::EndHost() {
  close(m_socket);
  m_socket = -1;
  int status = 0;
  pid_t reaped;
  do {
    reaped = waitpid(m_host, &status, 0);
  } while (reaped < 0 && errno == EINTR);
  m_host = -1;
  return reaped < 0 ? "ended" : DescribeEnd(status);
}

}  // namespace Quillon
