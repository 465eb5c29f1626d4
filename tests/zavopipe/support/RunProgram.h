#pragma once
// Runs a program with arguments and standard input, and collects what it
// writes and how it ended.

#include <sys/types.h>

#include <string>
#include <vector>

namespace ZavoTest {

struct ProgramRun {
  int exitCode = -1;  // -1 when it did not exit normally
  std::string out;    // standard output, byte for byte
  std::string errors;
};

// A program started and not yet collected.
struct StartedProgram {
  pid_t pid = -1;
  int in = -1, out = -1, errors = -1;
  std::string input;
};

// Starts `program` with `arguments` (argument 0 is the program's path), the
// process's environment and SIGPIPE at its default. `input` is fed to it by FinishProgram.
StartedProgram StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                            const std::string& input = std::string());
// Feeds the input, closes the program's standard input, collects its output
// and waits for it to end.
ProgramRun FinishProgram(StartedProgram& started);

inline ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                             const std::string& input = std::string()) {
  StartedProgram started = StartProgram(program, arguments, input);
  return FinishProgram(started);
}

// True when the process waits for a file lock (flock or fcntl).
bool WaitsForFileLock(pid_t pid);
// True when the process has ended and waits to be collected.
bool HasEnded(pid_t pid);

}  // namespace ZavoTest
