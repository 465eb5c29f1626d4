#pragma once
// The transport between zavopipe and the service: the platform layer's named
// pipes (Unix domain sockets, Platform/NamedPipe.h), one request and one reply
// per connection. A requestor opens the pipe, sends one request and reads one
// reply per call, and keeps nothing open between calls. A responder owns the
// pipe's one instance and serves one client per call. Neither end talks to a
// peer of another user than its own or root.
//
// Request, client to server: the request text's length n (unsigned 64-bit,
// little-endian) as one message, then the n bytes. Reply, server to client:
// the status (signed 32-bit, little-endian) and the payload length L
// (unsigned 32-bit, little-endian) as one message, then L bytes: the header,
// the separator "**--**" and the body, so L = header + 6 + body. A handler
// whose body stream failed gives L = 0 and nothing after the head.
//
// Endpoints are used from one thread and not shared.

#include <cstdint>
#include <iosfwd>
#include <string>

#include "common/SharedPtr.h"
#include "common/String.h"
#include "platform/NamedPipe.h"
#include "tables/RequestLimits.h"
#include "zavopipe/PipeText.h"

// Bounds on what one exchange may carry. A longer request is not sent, and
// the server disconnects without calling its handler; a longer reply is a
// failed exchange. A request carries the largest web request
// (RequestLimits.h) and its other fields, each a command-line argument of at
// most 128 KiB.
constexpr uint64_t kMaxPipeRequestBytes = RequestLimits::kMaxRequestBytes + (uint64_t(4) << 17);
constexpr uint32_t kMaxPipeReplyBytes = 256u << 20;
// How long a client waits for a busy pipe to take it (once, not per retry).
constexpr uint32_t kPipeBusyWaitMilliseconds = 20000;
// How long a client waits, once connected, for the whole reply.
constexpr uint32_t kPipeReplyWaitMilliseconds = 300000;
// How long a server waits for a connected client's request, and then for the
// client to take the reply.
constexpr uint32_t kPipeRequestWaitMilliseconds = 20000;

// Thrown only when a responder's pipe cannot be created.
class CreateErrorException {};

// Implemented by a service to answer requests.
class IPCRequestHandler {
 public:
  // Called once per request with an empty body stream and an empty header.
  // Fills both; the result goes into the reply as its status.
  virtual int32_t HandleRequest(const ByteString& request, std::iostream& body, std::string& header) = 0;

 protected:
  virtual ~IPCRequestHandler() = default;
};

// How the last exchange ended, beyond its status.
enum class IPCOutcome {
  kReplied,    // the service's reply arrived whole, whatever its status
  kNoService,  // no pipe of that name: the service is not running
  kFailed,     // anything else; IPCRequestor::FailureReason says what
};

class IPCRequestor {
 public:
  virtual ~IPCRequestor() = default;
  // One exchange. Answers the reply's status; 2 when no pipe of the name
  // exists; -1 when the pipe stayed busy or the reply's head did not arrive;
  // otherwise the system error of opening the pipe (EACCES when its server
  // runs as another user). `reply` is replaced only when a reply arrived
  // whole; otherwise it keeps what the caller passed in.
  virtual int32_t SendRequest(const ByteString& request, ByteString& reply) = 0;
  virtual IPCOutcome LastOutcome() const = 0;
  // One line on why the last exchange failed; empty after a reply.
  virtual const std::string& FailureReason() const = 0;
};

class IPCResponder {
 public:
  virtual ~IPCResponder() = default;
  // Waits without limit for one client and serves it. True when a request
  // was read and answered; false when none could be read (a client of
  // another user, a length beyond the bound, an early close or a stall), in
  // which case the handler is not called.
  virtual bool ServeRequest(IPCRequestHandler& handler) = 0;
};

class IPCFactory {
 public:
  virtual ~IPCFactory() = default;
  // A requestor for the pipe name; nothing is opened yet.
  virtual Common::shared_ptr<IPCRequestor> CreateRequestor(const Common::string& name) = 0;
  // A responder that owns the pipe of the name; an empty pointer when the
  // pipe cannot be created, as while another responder holds the name.
  virtual Common::shared_ptr<IPCResponder> CreateResponder(const Common::string& name) = 0;
};

// The factory of this system's named pipes. Endpoints keep no reference to it.
class WinIPCFactory : public IPCFactory {
 public:
  Common::shared_ptr<IPCRequestor> CreateRequestor(const Common::string& name) override;
  Common::shared_ptr<IPCResponder> CreateResponder(const Common::string& name) override;
};

class WindowsNamedPipeRequestor : public IPCRequestor {
 public:
  explicit WindowsNamedPipeRequestor(const Common::string& name);
  int32_t SendRequest(const ByteString& request, ByteString& reply) override;
  IPCOutcome LastOutcome() const override { return m_outcome; }
  const std::string& FailureReason() const override { return m_reason; }

 private:
  int32_t Failed(int32_t status, const std::string& reason);

  Common::string m_name;
  IPCOutcome m_outcome = IPCOutcome::kFailed;
  std::string m_reason;
};

class WindowsNamedPipeResponder : public IPCResponder {
 public:
  // Creates the pipe's one instance; throws CreateErrorException when it
  // cannot.
  explicit WindowsNamedPipeResponder(const Common::string& name);
  // Closes the pipe.
  ~WindowsNamedPipeResponder() override;
  bool ServeRequest(IPCRequestHandler& handler) override;

 private:
  Common::string m_name;
  Platform::PipeListener m_pipe;
};

// A new WinIPCFactory.
Common::shared_ptr<IPCFactory> CreateIPCFactory();
