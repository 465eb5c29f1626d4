/*
 * Runs JavaScript files in one long-lived node process, so that node is not started anew for each
 * script. RunNodeScript packs the script path and arguments into a request, sends it over a socket
 * pair and reads back a status and the output, while the embedded kRunner program serves the other
 * end and gives each script its own vm context. One mutex and one runner are shared by all callers
 * in the process. A broken exchange discards the runner, and the next call starts another.
 */
#include "tests/support/NodeScripts.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

extern char** environ;

namespace ZavoTest {
namespace {

// The node side: requests and replies on fd 3. A request is "COUNT\n" and
// COUNT fields, each "LENGTH\n" and its bytes (the script, then its
// arguments); a reply is "STATUS LENGTH\n" and the output.
constexpr char kRunner[] = R"js(
'use strict';
const vm = require('vm'), fs = require('fs'), util = require('util'), net = require('net');
const channel = new net.Socket({ fd: 3, readable: true, writable: true });
class Exit { constructor(code) { this.code = code; } }
const loader = vm.constants && vm.constants.USE_MAIN_CONTEXT_DEFAULT_LOADER;

async function run(script, args) {
  const chunks = [];
  const write = (data) => { chunks.push(Buffer.isBuffer(data) ? data : Buffer.from(String(data))); return true; };
  const stream = { write, isTTY: false };
  const print = (...values) => write(util.format(...values) + '\n');
  const scope = {
    console: { log: print, info: print, debug: print, warn: print, error: print },
    process: Object.create(process, {
      argv: { value: [process.argv[0], script, ...args] },
      stdout: { value: stream }, stderr: { value: stream },
      exit: { value: (code = 0) => { throw new Exit(code); } },
    }),
    require, Buffer, TextDecoder, TextEncoder, URL, URLSearchParams,
  };
  let status = 0;
  try {
    const options = { filename: script };
    if (loader) options.importModuleDynamically = loader;
    const last = vm.runInContext(fs.readFileSync(script, 'utf8'), vm.createContext(scope), options);
    if (last && typeof last.then === 'function') await last;
  } catch (error) {
    if (error instanceof Exit) {
      status = Number(error.code) || 0;
    } else {
      write(String(error && error.stack ? error.stack : error) + '\n');
      status = 1;
    }
  }
  return [status, Buffer.concat(chunks)];
}

let input = Buffer.alloc(0);
let queue = Promise.resolve();
function take() {
  let at = 0;
  const line = () => {
    const end = input.indexOf(10, at);
    if (end < 0) return null;
    const text = input.toString('latin1', at, end);
    at = end + 1;
    return Number(text);
  };
  const count = line();
  if (count === null) return null;
  const fields = [];
  for (let i = 0; i < count; i++) {
    const length = line();
    if (length === null || input.length < at + length) return null;
    fields.push(input.toString('utf8', at, at + length));
    at += length;
  }
  input = input.subarray(at);
  return fields;
}
channel.on('data', (data) => {
  input = Buffer.concat([input, data]);
  for (let fields; (fields = take()) !== null;) {
    const [script, ...args] = fields;
    queue = queue.then(() => run(script, args)).then(([status, output]) => {
      channel.write(`${status} ${output.length}\n`);
      channel.write(output);
    });
  }
});
channel.on('end', () => process.exit(0));
)js";

struct Runner {
  pid_t owner = -1;  // the process that started it: a forked child starts its own
  int channel = -1;
};

// Held for a whole exchange. Replies carry no mark of the request they answer, so two callers at
// once could read each other's output.
std::mutex mutex;
Runner runner;

bool Start(Runner& r) {
  int ends[2];
  // Close-on-exec keeps this process's end out of node. If node inherited a copy, it would not see
  // the end of stream when this process goes away.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
  // The node end goes to fd 3 by dup2, which leaves the copy inheritable;
  // an end that is fd 3 already is moved first.
  int theirs = ends[1];
  if (theirs == 3) {
    // Picks a free descriptor from 10 up. dup2 from 3 onto 3 would change nothing and leave
    // close-on-exec set.
    theirs = fcntl(ends[1], F_DUPFD_CLOEXEC, 10);
    close(ends[1]);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, theirs, 3);
  char node[] = "node";
  char quiet[] = "--no-warnings";
  char evaluate[] = "-e";
  // argv wants writable characters, so the constant is copied into a string that outlives the
  // spawn call.
  std::string code = kRunner;
  char* argv[] = {node, quiet, evaluate, code.data(), nullptr};
  pid_t pid = -1;
  const int failed = posix_spawnp(&pid, "node", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // Node now has its own copy. Keeping this one open would hide node's death, and a read on the
  // channel would block instead of reporting the end.
  close(theirs);
  if (failed != 0) {
    close(ends[0]);
    return false;
  }
  r.owner = getpid();
  r.channel = ends[0];
  return true;
}

bool SendAll(int fd, const std::string& data) {
  for (size_t sent = 0; sent < data.size();) {
    // send may take only part of the data, so the loop goes on from the count already sent.
    // MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE.
    const ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// Reads until `have` holds `size` bytes; false at the end of the stream.
bool ReadUntil(int fd, std::string& have, size_t size) {
  char buffer[65536];
  // A read may bring more than was asked for. The surplus stays in have, and RunNodeScript depends
  // on that, because output often arrives together with the status line.
  while (have.size() < size) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    have.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

NodeRun RunNodeScript(const std::string& script, const std::vector<std::string>& arguments) {
  std::lock_guard<std::mutex> lock(mutex);
  // True on the first call, after a failure, and in a forked child, which must not share its
  // parent's channel.
  if (runner.owner != getpid()) {
    runner = Runner();
    if (!Start(runner)) return {-1, std::string("node did not start: ") + std::strerror(errno)};
  }
  // Script "a.js" with the argument "xy" becomes "2\n4\na.js2\nxy". Lengths count bytes, so an
  // argument may itself contain line breaks.
  std::string request = std::to_string(arguments.size() + 1) + "\n" + std::to_string(script.size()) + "\n" + script;
  for (const std::string& argument : arguments) request += std::to_string(argument.size()) + "\n" + argument;
  std::string got;
  size_t head = std::string::npos;
  bool answered = SendAll(runner.channel, request);
  while (answered && (head = got.find('\n')) == std::string::npos) {
    // Asks for one byte more than is there, which means waiting for whatever comes next until the
    // status line is complete.
    answered = ReadUntil(runner.channel, got, got.size() + 1);
  }
  int status = -1;
  size_t length = 0;
  if (answered && std::sscanf(got.substr(0, head).c_str(), "%d %zu", &status, &length) == 2) {
    // For the reply line "0 5\n" head is 3, so 3 + 1 + 5 = 9 bytes are needed in all; those that
    // came with the line already count.
    answered = ReadUntil(runner.channel, got, head + 1 + length);
  } else {
    answered = false;
  }
  if (!answered) {
    // The next script starts a new runner.
    close(runner.channel);
    // The owner returns to -1, which no process id equals, so the next call takes the start
    // branch.
    runner = Runner();
    return {-1, "node ended before it answered: " + got};
  }
  return {status, got.substr(head + 1, length)};
}

}  // namespace ZavoTest
