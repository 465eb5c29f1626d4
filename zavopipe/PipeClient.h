#pragma once
// zavopipe relays one web request of the management console to the service
// over its named pipe and writes what the console is to show as one frame on
// standard output:
//   1 byte n, the header's n bytes (the content type),
//   4 bytes m (unsigned, little-endian), the body's m bytes.
// The frame is the service's reply, an error page ("text/html"), or the empty
// frame 00 00 00 00 00 when the exchange failed; the reason for an empty
// frame goes to standard error. The exit code is 0 on every path.
//
// Command line, by position (argument 0 is the program):
//   1 pipe name, 2 mutex name, 3-6 request fields 1-4 (field 3 is the
//   language), 7 administrator flag ("1"), 8 and 9 present but unread,
//   10 posted data, read only when it is the last argument.
// With kPostedDataOnStdin before the pipe name, the posted data is read from
// standard input instead (argument 10 must then be absent): a command line is
// visible to every local user. A request whose query (field 4) and posted
// data, joined by "&" as the engine takes them, are longer than
// RequestLimits::kMaxRequestBytes is not sent.

#include <istream>
#include <ostream>

#include "common/SharedPtr.h"
#include "common/String.h"
#include "zavopipe/IPC.h"
#include "zavopipe/PipeText.h"

extern const char kPostedDataOnStdin[];  // "--posted-data-on-stdin"

// Writes one frame to `out`. False, writing nothing, when the header is longer
// than 255 bytes or the body longer than the 32-bit length can count.
bool WriteReplyFrame(const Common::string& header, const Common::string& body, std::ostream& out);

class PipeClient {
 public:
  // Makes the requestor for the pipe; nothing is opened yet.
  PipeClient(const Common::string& pipeName, const Common::string& mutexName);
  ~PipeClient();
  PipeClient(const PipeClient&) = delete;
  PipeClient& operator=(const PipeClient&) = delete;

  // Holds the named mutex (waiting without limit) while it sends the request
  // and writes one frame to `out`: the reply split into content type and
  // body, whatever its status; the not-started page in `language` when no
  // pipe of the name exists; else the empty frame, with the reason on
  // `errors`.
  void Execute(const PipeRequest& request, const Common::string& language, std::ostream& out,
               std::ostream& errors);

 private:
  Common::string m_mutexName;
  Common::shared_ptr<IPCRequestor> m_requestor;
};

// The program's body: `in` is standard input, `out` standard output, `errors`
// standard error. Always answers 0.
int RunZavoPipe(int argc, const char* const* argv, std::istream& in, std::ostream& out, std::ostream& errors);
