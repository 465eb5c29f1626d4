#pragma once
// The extension host: the process that quillon starts for one extension.
// It loads the extension's library, then serves the requests that arrive on
// its socket one at a time: it takes the extension's named mutex
// "Global\NAME", calls the entry, copies the reply and releases the mutex
// before it answers. A crash of the extension ends this process only, and
// quillon reports it for the request that was running.
//
// Each request, read whole, is first acknowledged with {kRequestTaken}
// before anything of it is done: a process that ends before that never
// acted on it, so quillon may hand it to a fresh one. Then it is answered
// with the texts {result, body, content type}, or
// {kReplyTooLarge, bytes} when the reply would pass Wire's kMaxMessageBytes:
// that request gets no reply, and serving goes on.

#include <string>

namespace Quillon {

inline constexpr char kReplyTooLarge[] = "too-large";
inline constexpr char kRequestTaken[] = "taken";

struct HostArguments {
  std::string name, module, entry, initSession, startRequest, endRequest;
};

// The program arguments after "--extension-host" (see ExtensionWorker).
bool ParseHostArguments(int argc, char** argv, HostArguments& arguments);

// Serves requests on `fd` until quillon closes it. Returns the process
// exit status: 0 after a normal end, 1 when loading failed (the reason was
// sent to quillon first).
int RunExtensionHost(int fd, const HostArguments& arguments);

}  // namespace Quillon
