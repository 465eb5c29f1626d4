#pragma once
// The engine's interface for hosts: the nine exported functions and the
// reply objects a host passes to ProcessRequest.
//
// Every export takes the engine lock (core/EngineLock.h) for its whole run,
// so calls from several threads are served one at a time. A host other than
// quillon calls, in order: optionally SetLanguage, EnableOption /
// DisableOption and RegisterOutputStream; then Start; then ProcessRequest
// per request; Stop at the end. quillon calls only QuillonExtensionProc.

#include <cstdint>
#include <istream>
#include <streambuf>
#include <string>

#include "common/SharedPtr.h"
#include "common/Stream.h"

// A fixed-capacity text buffer that always holds a NUL-terminated text of
// at most capacity - 1 characters; writers cut what does not fit.
class StringTransporter {
 public:
  StringTransporter(const char* text, uint64_t capacity);
  ~StringTransporter();
  StringTransporter(const StringTransporter&) = delete;
  StringTransporter& operator=(const StringTransporter&) = delete;

  char* Data() { return m_characters; }
  const char* Data() const { return m_characters; }
  uint64_t Capacity() const { return m_capacity; }
  // Every character zero.
  void Clear();
  // Replaces the text, cut to fit.
  void Assign(const std::string& text);
  // Appends, cut to fit.
  void Append(const std::string& text);

 private:
  uint64_t m_capacity;
  char* m_characters;
};

// A reply sink: the engine writes the body into the stream, then calls
// ResponseComplete once at the end of every request: true when the whole
// reply is in the stream, false when it is not (memory ran out, or the
// stream took no more).
class AppDataResponseAcceptor {
 public:
  virtual ~AppDataResponseAcceptor() = default;
  virtual void ResponseComplete(bool complete) = 0;
  std::iostream* m_stream = nullptr;
};

// A sink that keeps the replies since Reset as its body.
class LocalAppOutputAcceptor : public AppDataResponseAcceptor {
 public:
  // The body holds at most limit bytes: a write past it is refused whole,
  // as a stream that cannot grow refuses it.
  explicit LocalAppOutputAcceptor(uint64_t limit = UINT64_MAX);
  // From the next write on.
  void SetLimit(uint64_t limit) { m_buffer.SetLimit(limit); }
  // Notes a reply that is not whole.
  void ResponseComplete(bool complete) override;
  // Empties the body, gives its memory back and forgets a failure.
  void Reset();
  const std::string& Body() const { return m_buffer.Body(); }
  // Since Reset, a write was refused (memory ran out or the limit was
  // reached; nothing written after it was kept either) or a reply ended
  // unfinished: the body is not the whole reply.
  bool Failed() const { return m_buffer.Refused() || m_unfinished || m_own.fail(); }

 private:
  // Appends what the stream is given straight to the body.
  class BodyBuffer : public std::streambuf {
   public:
    explicit BodyBuffer(uint64_t limit) : m_limit(limit) {}
    const std::string& Body() const { return m_body; }
    bool Refused() const { return m_refused; }
    void SetLimit(uint64_t limit) { m_limit = limit; }
    void Reset();

   protected:
    int_type overflow(int_type character) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;

   private:
    std::string m_body;
    uint64_t m_limit;
    bool m_refused = false;
  };

  BodyBuffer m_buffer;
  std::iostream m_own;
  bool m_unfinished = false;
};

// quillon's request record: six C strings, any of them may be null.
struct QuillonRequest {
  const char* url;             // "quillon://Zavotek/<path>"
  const char* urlBaseAndPath;  // not read
  const char* urlBase;         // the web root
  const char* method;
  const char* query;  // query + "&" + posted body
  const char* contentType;
};

// The results of QuillonExtensionProc beside 0.
inline constexpr int32_t kQuillonRefused = 400;  // the request as written
inline constexpr int32_t kQuillonNotFound = 404;
inline constexpr int32_t kQuillonTooLarge = 413;
inline constexpr int32_t kQuillonFailed = 500;  // memory ran out while serving

extern "C" {

// Starts the engine (operations, tags, MIME types); repeated calls are cheap.
// Always 0.
int64_t Start();
// Does nothing; everything lives until the library is unloaded.
void Stop();
// Sets option 0, 1, 2, 3 or 5; option 2 also enables the offline operations.
void EnableOption(uint32_t option);
// Clears option 0, 4 (after dropping every log stream) or 5.
void DisableOption(int32_t option);
// False for numbers outside 0-5.
bool IsOptionEnabled(int32_t option);
// Adds a log stream and sets option 4.
void RegisterOutputStream(Common::shared_ptr<Common::OutputStream> stream);
// One request; the reply body goes into the acceptor's stream, the content
// type into the transporter (which holds the request's content type on
// entry). Null texts count as empty. A request that runs out of memory gets
// a text saying so in place of its reply, and one whose query the engine
// refuses as it is written (web/RequestItems.h) a text that says why.
void ProcessRequest(const char* method, const char* path, const char* language, const char* query,
                    StringTransporter* contentType, AppDataResponseAcceptor* acceptor);
// quillon's entry: the reply stays owned by the engine and unchanged until the
// next call. 0, or kQuillonRefused when the query is refused as it is written
// (nothing was done; the reply says why in the user's language), or
// kQuillonNotFound when there is nothing at the path (the
// reply is empty, or for a report archive that was not made says so), or
// kQuillonTooLarge when the query is longer than
// RequestLimits::kMaxRequestBytes (the reply says so), or kQuillonFailed when
// memory ran out while serving or the reply would pass 4 GiB (the request
// stopped there; the reply says so, or is empty); quillon answers those with
// the HTTP statuses of the same numbers. The URL of the extension's own
// folder, "quillon://Zavotek/", is its entry page "index.htm"; a URL that
// does not begin with it is kQuillonNotFound, with an empty reply.
int32_t QuillonExtensionProc(const QuillonRequest* request, char** body, uint32_t* bodyLength,
                             char** contentType, uint32_t* contentTypeLength);
// Forces the language of every later request: one of en, de, es, fr, it,
// ja, zh (any other code gives "en"). False, changing nothing, for a null
// pointer or a zero length.
bool SetLanguage(const char* language, uint32_t length);

}  // extern "C"
