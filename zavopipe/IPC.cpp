/*
 * Carries one request and its reply over a named pipe, with both ends of the exchange implemented
 * here. The client sends an 8-byte length and then the request; the server hands the bytes to a
 * handler and answers with an 8-byte head, status before payload size, followed by header,
 * separator and body. Both ends must agree on this layout and on the size limits, so a change on
 * one side needs its counterpart on the other.
 */
#include "zavopipe/IPC.h"

#include <cerrno>
#include <istream>
#include <sstream>

using Platform::PipeConnection;
using Platform::PipeDeadline;
using Platform::PipeResult;

namespace {

constexpr int32_t kNoPipeStatus = 2;
constexpr int32_t kNoReplyStatus = -1;

// Lowest byte first, whatever the machine's own order: 300 in 4 bytes becomes 44, 1, 0, 0, and
// GetLittleEndian rebuilds it from the top as 1 * 256 + 44.
void PutLittleEndian(unsigned char* out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<unsigned char>(value >> (8 * i));
}

uint64_t GetLittleEndian(const unsigned char* in, int bytes) {
  uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | in[i];
  return value;
}

// Sends the body stream's characters from its start, one message at a time.
bool SendStream(PipeConnection& pipe, std::iostream& body, int64_t deadline) {
  body.seekg(0, std::ios::beg);
  char part[Platform::kPipeMessageBytes];
  // The last, shorter part makes read fail but still leaves its characters in gcount, so it is
  // sent too. The read after it gets nothing and ends the loop.
  while (body.read(part, sizeof part) || body.gcount() > 0) {
    if (pipe.SendMessage(part, static_cast<size_t>(body.gcount()), deadline) != PipeResult::kOk) return false;
  }
  return true;
}

}  // namespace

WindowsNamedPipeRequestor::WindowsNamedPipeRequestor(const Common::string& name) : m_name(name) {}

// Records the failure and passes the status through. Once the head has arrived that is the
// service's own status, so only the outcome tells a broken reply from a complete one.
int32_t WindowsNamedPipeRequestor::Failed(int32_t status, const std::string& reason) {
  m_outcome = IPCOutcome::kFailed;
  m_reason = reason;
  return status;
}

int32_t WindowsNamedPipeRequestor::SendRequest(const ByteString& request, ByteString& reply) {
  m_reason.clear();
  if (request.size() > kMaxPipeRequestBytes) {
    return Failed(kNoReplyStatus, "the request of " + std::to_string(request.size()) +
                                      " bytes is longer than " + std::to_string(kMaxPipeRequestBytes) +
                                      " bytes");
  }
  PipeConnection pipe;
  switch (pipe.Connect(m_name.CStr(), kPipeBusyWaitMilliseconds)) {
    case PipeResult::kOk:
      break;
    case PipeResult::kNoPipe:
      m_outcome = IPCOutcome::kNoService;
      m_reason = pipe.Problem();
      return kNoPipeStatus;
    case PipeResult::kBusy:
      return Failed(kNoReplyStatus, pipe.Problem());
    default:
      // Never 2, which would read as a service that is not running.
      return Failed(pipe.Error() != 0 && pipe.Error() != kNoPipeStatus ? pipe.Error() : EIO, pipe.Problem());
  }

  // One deadline for the whole exchange, taken before anything is sent.
  const int64_t deadline = PipeDeadline(kPipeReplyWaitMilliseconds);
  unsigned char length[8];
  PutLittleEndian(length, request.size(), 8);
  if (pipe.SendMessage(length, sizeof length, deadline) != PipeResult::kOk ||
      pipe.Send(request.data(), request.size(), deadline) != PipeResult::kOk) {
    return Failed(kNoReplyStatus, "the request was not sent: " + pipe.Problem());
  }
  unsigned char head[8];
  if (pipe.ReceiveMessage(head, sizeof head, deadline) != PipeResult::kOk) {
    return Failed(kNoReplyStatus, "no reply: " + pipe.Problem());
  }
  // The detour through uint32_t keeps negative statuses: -1 travels as four bytes of 255 and comes
  // back as -1.
  const int32_t status = static_cast<int32_t>(static_cast<uint32_t>(GetLittleEndian(head, 4)));
  const uint32_t payload = static_cast<uint32_t>(GetLittleEndian(head + 4, 4));
  if (payload > kMaxPipeReplyBytes) {
    return Failed(status, "the reply announces " + std::to_string(payload) + " bytes, more than " +
                              std::to_string(kMaxPipeReplyBytes));
  }
  if (payload > 0) {
    ByteString bytes;
    if (pipe.Receive(bytes, payload, deadline) != PipeResult::kOk) {
      return Failed(status, "the reply was cut short: " + pipe.Problem());
    }
    // Swapped in only when complete, so a reply cut short leaves the caller's buffer as it was. A
    // payload of 0 leaves it untouched as well.
    reply.swap(bytes);
  }
  m_outcome = IPCOutcome::kReplied;
  return status;
}

WindowsNamedPipeResponder::WindowsNamedPipeResponder(const Common::string& name) : m_name(name) {
  if (!m_pipe.Open(name.CStr())) throw CreateErrorException();
}

WindowsNamedPipeResponder::~WindowsNamedPipeResponder() = default;

// Serves a single request. False means that none reached the handler; once it has run the answer
// is true, even if the reply could not be delivered.
bool WindowsNamedPipeResponder::ServeRequest(IPCRequestHandler& handler) {
  PipeConnection client;
  if (m_pipe.Accept(client) != PipeResult::kOk) return false;

  int64_t deadline = PipeDeadline(kPipeRequestWaitMilliseconds);
  unsigned char length[8];
  if (client.ReceiveMessage(length, sizeof length, deadline) != PipeResult::kOk) return false;
  const uint64_t size = GetLittleEndian(length, 8);
  if (size > kMaxPipeRequestBytes) return false;
  ByteString request;
  if (size > 0 && client.Receive(request, static_cast<size_t>(size), deadline) != PipeResult::kOk)
    return false;

  std::stringstream body;
  std::string header;
  const int32_t status = handler.HandleRequest(request, body, header);

  // The body's size, or -1 when the handler left the stream failed.
  body.seekg(0, std::ios::end);
  const std::streamoff measured = body.fail() ? -1 : static_cast<std::streamoff>(body.tellg());
  uint64_t payload = 0;
  // The payload counts all three pieces, so a header of 40 and a body of 100 bytes give 140 plus
  // the separator. An empty body still sends header and separator, while a failed one leaves 0 and
  // only the head goes out.
  if (measured >= 0) payload = header.size() + kPipeSeparatorLength + static_cast<uint64_t>(measured);
  // A reply the client would refuse is sent as a failed body.
  if (payload > kMaxPipeReplyBytes) payload = 0;

  // A new deadline, so the time the handler took is not charged to sending the reply.
  deadline = PipeDeadline(kPipeRequestWaitMilliseconds);
  unsigned char head[8];
  PutLittleEndian(head, static_cast<uint32_t>(status), 4);
  PutLittleEndian(head + 4, payload, 4);
  if (client.SendMessage(head, sizeof head, deadline) != PipeResult::kOk) return true;
  if (payload > 0) {
    // An empty body is no message at all: an empty packet reads as the end.
    if (client.Send(header.data(), header.size(), deadline) == PipeResult::kOk &&
        client.SendMessage(kPipeSeparator, kPipeSeparatorLength, deadline) == PipeResult::kOk) {
      SendStream(client, body, deadline);
    }
  }
  return true;
}

Common::shared_ptr<IPCRequestor> WinIPCFactory::CreateRequestor(const Common::string& name) {
  return Common::shared_ptr<IPCRequestor>(new WindowsNamedPipeRequestor(name));
}

// A pipe that cannot be opened gives an empty pointer instead of an exception, so callers must
// test the result. CreateRequestor has no such case, because a requestor connects only in
// SendRequest.
Common::shared_ptr<IPCResponder> WinIPCFactory::CreateResponder(const Common::string& name) {
  try {
    return Common::shared_ptr<IPCResponder>(new WindowsNamedPipeResponder(name));
  } catch (const CreateErrorException&) {
    return Common::shared_ptr<IPCResponder>();
  }
}

Common::shared_ptr<IPCFactory> CreateIPCFactory() {
  return Common::shared_ptr<IPCFactory>(new WinIPCFactory);
}
