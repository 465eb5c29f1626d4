/*
 * Runs a child program with its three standard streams on pipes. StartProgram spawns it and keeps
 * the parent's pipe ends; FinishProgram must follow to feed the input, drain both outputs and
 * collect the process. The last two functions look at a process from outside through /proc, so a
 * test can wait for a state instead of sleeping.
 */
#include "tests/zavopipe/support/RunProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace ZavoTest {
namespace {

void MakePipe(int (&ends)[2]) {
  // Close-on-exec keeps stray pipe ends out of the child, which would otherwise hold the write end
  // of its own input and never see its end. The copies dup2 makes on 0, 1 and 2 do not carry the
  // flag.
  if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
}

}  // namespace

StartedProgram StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                            const std::string& input) {
  int in[2], out[2], err[2];
  MakePipe(in);
  MakePipe(out);
  MakePipe(err);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  // Starts at 1 because the program's path already stands as argument 0; whatever arguments[0]
  // holds is not used.
  for (size_t i = 1; i < arguments.size(); ++i) argv.push_back(const_cast<char*>(arguments[i].c_str()));
  argv.push_back(nullptr);
  // The program starts with SIGPIPE at its default, as a console starts it,
  // whatever this process does with it.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  // Without this flag the signal set above is ignored. It matters because an ignored SIGPIPE, as
  // FinishProgram leaves it, would be inherited by the next child.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  StartedProgram started;
  // Returns an error number directly, with 0 for success, and does not search PATH.
  int spawned = posix_spawn(&started.pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // The child's ends are closed here whether or not it started. Were the parent to keep a write
  // end, reading the output would never reach its end.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  if (spawned != 0) {
    close(in[1]);
    close(out[0]);
    close(err[0]);
    throw std::runtime_error("cannot start " + program);
  }
  started.in = in[1];
  started.out = out[0];
  started.errors = err[0];
  started.input = input;
  fcntl(started.in, F_SETFL, O_NONBLOCK);
  return started;
}

ProgramRun FinishProgram(StartedProgram& started) {
  // A program that ends before reading its input must not end the test.
  signal(SIGPIPE, SIG_IGN);
  ProgramRun run;
  size_t written = 0;
  int inFd = started.in;
  if (started.input.empty()) {
    close(inFd);
    inFd = -1;
  }
  // Feed and drain at once, so that neither side blocks on a full pipe.
  std::string* sinks[] = {&run.out, &run.errors};
  int outFds[] = {started.out, started.errors};
  while (outFds[0] >= 0 || outFds[1] >= 0) {
    // poll skips negative descriptors and reports no events for them, so closed streams can keep
    // their places.
    pollfd watch[3] = {{outFds[0], POLLIN, 0}, {outFds[1], POLLIN, 0}, {inFd, POLLOUT, 0}};
    if (poll(watch, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // Any event leads to a read, not just POLLIN: a hang-up may come alone, and the read
      // returning 0 is what closes the stream.
      if (outFds[i] < 0 || watch[i].revents == 0) continue;
      char buffer[65536];
      ssize_t got = read(outFds[i], buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        close(outFds[i]);
        outFds[i] = -1;
      }
    }
    if (inFd >= 0 && watch[2].revents != 0) {
      ssize_t put = write(inFd, started.input.data() + written, started.input.size() - written);
      if (put > 0) written += static_cast<size_t>(put);
      // The program no longer reads, so the rest of the input counts as written and the pipe gets
      // closed below. EAGAIN only means a full pipe, retried after the next poll.
      if (put < 0 && errno != EINTR && errno != EAGAIN) written = started.input.size();
      if (written == started.input.size()) {
        close(inFd);
        inFd = -1;
      }
    }
  }
  if (inFd >= 0) close(inFd);
  int status = 0;
  while (waitpid(started.pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // The descriptors and the pid are spent and may be reused by the system, so the caller's copy is
  // reset.
  started = StartedProgram();
  return run;
}

bool WaitsForFileLock(pid_t pid) {
  // Blocked requests are listed with "->" before their kind.
  std::ifstream locks("/proc/locks");
  std::string line;
  // Appended piece by piece: GCC 12 warns falsely about " " + std::string.
  std::string owner(1, ' ');
  // The spaces on both sides keep pid 12 from matching 123 or 412.
  owner.append(std::to_string(pid)).append(1, ' ');
  while (std::getline(locks, line)) {
    if (line.find("->") != std::string::npos && line.find(owner) != std::string::npos) return true;
  }
  return false;
}

bool HasEnded(pid_t pid) {
  std::string path("/proc/");
  path.append(std::to_string(pid)).append("/stat");
  std::ifstream stat(path);
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // Searched from the end because the name may itself hold a parenthesis: in "12 (a) b) Z 1" the
  // last one is right. A process without a stat file yields empty text and counts as ended.
  size_t name = text.rfind(')');  // the state follows the parenthesised name
  return name == std::string::npos || text.compare(name + 1, 3, " Z ") == 0;
}

}  // namespace ZavoTest
