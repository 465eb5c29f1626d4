/*
 * Checks a command line, gathers the posted data, sends both as one request under a named mutex
 * and writes the outcome as a length-prefixed frame. RunZavoPipe makes its checks before it builds
 * a PipeClient, so a refused command line neither takes the mutex nor opens the pipe. Execute then
 * chooses between the split reply, an error page and an empty frame. Too few arguments give a line
 * on the error stream and no frame.
 */
#include "zavopipe/PipeClient.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/Synchronization.h"
#include "platform/NamedMutex.h"
#include "platform/NamedPipe.h"
#include "tables/RequestLimits.h"
#include "zavopipe/ErrorPage.h"

const char kPostedDataOnStdin[] = "--posted-data-on-stdin";

namespace {

constexpr size_t kMaxFrameHeader = 255;

void WriteErrorFrame(const Common::string& selector, const Common::string& language, int32_t message,
                     std::ostream& out) {
  // The page is rendered in memory first because the frame states the body's length ahead of the
  // body.
  std::ostringstream page;
  WriteErrorPage(selector, language, page, message);
  const std::string text = page.str();
  WriteReplyFrame("text/html", Common::string(text.data(), text.size()), out);
}

// The frame a console expects, empty; the reason goes where an operator sees it.
void RefuseWithEmptyFrame(const std::string& reason, std::ostream& out, std::ostream& errors) {
  errors << "zavopipe: " << reason << '\n';
  WriteReplyFrame(Common::string(), Common::string(), out);
}

// Holds the named mutex from its creation to the end of the scope.
class MutexHold {
 public:
  MutexHold(const Common::string& name, std::ostream& errors) {
    bool existed = false;
    m_handle = Common::Synchronization::CreateNamedMutex(name, existed);
    if (m_handle == Common::Synchronization::kNoNamedMutex) {
      errors << "zavopipe: the named mutex " << name.CStr()
             << " cannot be created; the request goes ahead without it\n";
    }
    // Waits only for a mutex that already existed; one created just now counts as held.
    if (existed) Common::Synchronization::WaitNamedMutex(m_handle);
  }
  ~MutexHold() { Common::Synchronization::ReleaseNamedMutex(m_handle); }
  // A copy would release the same handle a second time.
  MutexHold(const MutexHold&) = delete;
  MutexHold& operator=(const MutexHold&) = delete;

 private:
  Common::Synchronization::NamedMutexHandle m_handle;
};

std::string TooLong() {
  return "the request's query and posted data together are longer than " +
         std::to_string(RequestLimits::kMaxRequestBytes) + " bytes";
}

// Reads standard input to its end. False when it holds more than `limit` bytes.
bool ReadAll(std::istream& in, size_t limit, std::string& out) {
  char part[64 * 1024];
  // The last read usually comes up short and fails, yet its bytes count: 70000 bytes arrive as
  // 65536, then a failed read with 4464, then one with 0 that ends the loop.
  while (in.read(part, sizeof part) || in.gcount() > 0) {
    out.append(part, static_cast<size_t>(in.gcount()));
    // Checking after each part stops an endless input at most 64 KiB past the limit; exactly
    // `limit` bytes still pass.
    if (out.size() > limit) return false;
  }
  return true;
}

}  // namespace

bool WriteReplyFrame(const Common::string& header, const Common::string& body, std::ostream& out) {
  const size_t n = header.Length();
  const size_t m = body.Length();
  // Both lengths are checked before the first byte goes out, so after a false the caller can still
  // write an empty frame, as Execute does.
  if (n > kMaxFrameHeader || m > UINT32_MAX) return false;
  out.put(static_cast<char>(n));
  if (n != 0) out.write(header.CStr(), static_cast<std::streamsize>(n));
  char length[4];
  // Lowest byte first: a body of 300 bytes gives 2C 01 00 00.
  for (int i = 0; i < 4; ++i) length[i] = static_cast<char>((m >> (8 * i)) & 0xFF);
  out.write(length, sizeof length);
  if (m != 0) out.write(body.CStr(), static_cast<std::streamsize>(m));
  return true;
}

PipeClient::PipeClient(const Common::string& pipeName, const Common::string& mutexName)
    : m_mutexName(mutexName) {
  Common::shared_ptr<IPCFactory> factory = CreateIPCFactory();
  m_requestor = factory->CreateRequestor(pipeName);
}

PipeClient::~PipeClient() = default;

void PipeClient::Execute(const PipeRequest& request, const Common::string& language, std::ostream& out,
                         std::ostream& errors) {
  // Declared first and so destroyed last: the mutex covers the exchange and the writing of the
  // frame, on every return and when an exception unwinds.
  MutexHold hold(m_mutexName, errors);
  ByteString reply;
  const int32_t status = m_requestor->SendRequest(request.Serialize(), reply);
  // The status cannot decide this, since a service may itself answer 2 or -1, values that
  // SendRequest also uses for its own failures.
  switch (m_requestor->LastOutcome()) {
    case IPCOutcome::kNoService:
      WriteErrorFrame(m_mutexName, language, kErrorServiceNotStarted, out);
      return;
    case IPCOutcome::kFailed:
      RefuseWithEmptyFrame(m_requestor->FailureReason(), out, errors);
      return;
    case IPCOutcome::kReplied:
      break;
  }
  PipeReply parts = SplitReply(reply);
  if (!parts.IsSplit()) {
    // An empty reply ends here too.
    RefuseWithEmptyFrame("the service's reply (status " + std::to_string(status) + ", " +
                             std::to_string(reply.size()) + " bytes) holds no separator",
                         out, errors);
  } else if (!WriteReplyFrame(parts.Header(), parts.Body(), out)) {
    // Only the content type can be at fault: a whole reply is at most 256 MiB, far below what the
    // 32-bit length counts.
    RefuseWithEmptyFrame("the service's reply has a content type longer than 255 bytes", out, errors);
  }
}

int RunZavoPipe(int argc, const char* const* argv, std::istream& in, std::ostream& out,
                std::ostream& errors) {
  std::vector<const char*> args(argv, argv + argc);
  const bool postedOnStdin = args.size() > 1 && std::strcmp(args[1], kPostedDataOnStdin) == 0;
  // Dropping the switch moves the pipe name back to index 1, so the positions below hold for both
  // forms.
  if (postedOnStdin) args.erase(args.begin() + 1);
  const size_t count = args.size();
  // The count includes the program name, so nine arguments make 10.
  if (count <= 9) {
    errors << "zavopipe: expected at least nine arguments: [" << kPostedDataOnStdin
           << "] pipe mutex field1 field2 field3 field4 admin-flag unused unused [posted-data]\n";
    return 0;
  }
  const Common::string pipeName(args[1]);
  const Common::string mutexName(args[2]);
  const Common::string language(args[5]);

  // Any text but exactly "1" gets the page, always in English, before the names are looked at.
  if (std::strcmp(args[7], "1") != 0) {
    WriteErrorFrame(pipeName, "en", kErrorNotAdministrator, out);
    return 0;
  }
  if (!Platform::IsValidPipeName(args[1])) {
    RefuseWithEmptyFrame(std::string("the pipe name \"") + args[1] +
                             "\" is refused: only letters, digits, '_', '.' and '-' are allowed",
                         out, errors);
    return 0;
  }
  if (!Platform::IsValidMutexName(args[2])) {
    RefuseWithEmptyFrame(std::string("the mutex name \"") + args[2] +
                             "\" is refused: only letters, digits, '_', '.' and '-' are allowed after "
                             "an optional Global\\",
                         out, errors);
    return 0;
  }

  try {
    Common::string posted;
    if (postedOnStdin) {
      // With the switch gone, a count of 11 or more means that argument 10 is present as well.
      if (count >= 11) {
        RefuseWithEmptyFrame("posted data is given both on standard input and as an argument", out, errors);
        return 0;
      }
      std::string text;
      if (!ReadAll(in, RequestLimits::kMaxRequestBytes, text)) {
        RefuseWithEmptyFrame(TooLong(), out, errors);
        return 0;
      }
      posted = Common::string(text.data(), text.size());
    } else if (count == 11) {
      posted = args[10];
    }
    // The engine takes the query and the posted data joined by "&".
    const size_t query = std::strlen(args[6]);
    // The "&" counts only when there is posted data: a query of 10 bytes with 5 posted makes 16,
    // without any it stays 10.
    if (query + (posted.IsEmpty() ? 0 : 1 + posted.Length()) > RequestLimits::kMaxRequestBytes) {
      RefuseWithEmptyFrame(TooLong(), out, errors);
      return 0;
    }
    PipeRequest request(0, args[3], args[4], args[5], args[6], posted);
    // Serialize does not check the fields, so this has to come before Execute.
    if (std::string refusal = request.Refusal(); !refusal.empty()) {
      RefuseWithEmptyFrame("the request is refused: " + refusal, out, errors);
      return 0;
    }
    PipeClient client(pipeName, mutexName);
    client.Execute(request, language, out, errors);
  } catch (const std::length_error&) {
    // Nothing is written to `out` here, and the function still answers 0.
    errors << "zavopipe: a text grew beyond its largest size\n";
  } catch (const std::bad_alloc&) {
    errors << "zavopipe: out of memory\n";
  }
  return 0;
}
