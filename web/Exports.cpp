/*
 * Carries host calls into the one web server and hands replies back, either through an acceptor
 * the host supplies or through buffers kept here between calls. The exports take the engine lock
 * before they touch shared state, and most then run the attach step, which settles the language on
 * the first call. QuillonExtensionProc empties the kept reply, lets ServeQuillonRequest fill it,
 * puts an error text in its place if it is not whole, and returns pointers into it. Host state,
 * server and buffers outlive a change of engine.
 */
#include "web/Exports.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "common/TraceLog.h"
#include "core/EngineLock.h"
#include "core/EngineState.h"
#include "discovery/DeviceTree.h"
#include "platform/Administrator.h"
#include "platform/Locale.h"
#include "registry/Startup.h"
#include "strings/LanguageRegistry.h"
#include "web/LanguageMapper.h"
#include "web/Options.h"
#include "web/PageTemplate.h"
#include "web/ReportAdapter.h"
#include "web/ScriptEscape.h"
#include "web/StringScripts.h"
#include "web/WebPath.h"
#include "web/handlers/ScriptHandlers.h"

// ---- reply objects -------------------------------------------------------

StringTransporter::StringTransporter(const char* text, uint64_t capacity)
    : m_capacity(capacity == 0 ? 1 : capacity), m_characters(new char[m_capacity]()) {
  Assign(text != nullptr ? text : "");
}

StringTransporter::~StringTransporter() { delete[] m_characters; }

void StringTransporter::Clear() { std::memset(m_characters, 0, m_capacity); }

void StringTransporter::Assign(const std::string& text) {
  m_characters[0] = '\0';
  Append(text);
}

// Adds what fits and silently drops the rest: with capacity 256 and 250 characters held, room is
// 5, so a text of 10 gives its first 5. The present length comes from strlen, so a zero byte
// inside an added text is where the next Append starts writing.
void StringTransporter::Append(const std::string& text) {
  const size_t used = std::strlen(m_characters);
  const size_t room = m_capacity - 1 - used;
  const size_t count = text.size() < room ? text.size() : room;
  std::memcpy(m_characters + used, text.data(), count);
  m_characters[used + count] = '\0';
}

LocalAppOutputAcceptor::LocalAppOutputAcceptor(uint64_t limit) : m_buffer(limit), m_own(&m_buffer) {
  m_stream = &m_own;
}

void LocalAppOutputAcceptor::ResponseComplete(bool complete) {
  if (!complete) m_unfinished = true;
}

void LocalAppOutputAcceptor::Reset() {
  m_buffer.Reset();
  // A refused write leaves the stream in an error state, in which it would drop the next reply's
  // text too.
  m_own.clear();
  m_unfinished = false;
}

void LocalAppOutputAcceptor::BodyBuffer::Reset() {
  // Swapping with an empty string gives the memory back as well; clear() could keep a huge reply's
  // capacity.
  std::string().swap(m_body);
  m_refused = false;
}

LocalAppOutputAcceptor::BodyBuffer::int_type LocalAppOutputAcceptor::BodyBuffer::overflow(
    int_type character) {
  if (traits_type::eq_int_type(character, traits_type::eof())) return traits_type::not_eof(character);
  const char one = traits_type::to_char_type(character);
  return xsputn(&one, 1) == 1 ? character : traits_type::eof();
}

std::streamsize LocalAppOutputAcceptor::BodyBuffer::xsputn(const char* text, std::streamsize count) {
  // Once a write is refused nothing more joins the body: no reply with a
  // piece missing from its middle.
  if (m_refused || count <= 0) return m_refused ? 0 : count;
  // Takes a write whole or not at all: with a limit of 10 and 8 bytes held, 3 more are refused.
  // Subtracting avoids a sum that could overflow, and the first test keeps the subtraction from
  // wrapping if the limit was lowered below the present size.
  if (m_body.size() > m_limit || static_cast<uint64_t>(count) > m_limit - m_body.size()) {
    m_refused = true;
    return 0;
  }
  try {
    m_body.append(text, static_cast<size_t>(count));
  } catch (const std::bad_alloc&) {
    m_refused = true;
    return 0;
  }
  return count;
}

// ---- the host's state -----------------------------------------------------

namespace ZAVOWEBCORE {

namespace {

// What the host set and the reply channel: the process's, whichever engine
// runs (the engine's own state: core/EngineState.h).
struct HostState {
  std::string language = "en";
  // Set by SetLanguage and never cleared; from then on the language given to ProcessRequest is
  // ignored.
  bool forced = false;
  Common::shared_ptr<LanguageMapper> defaultMapper;
  bool attached = false;
  bool started = false;  // by StartServer
  bool adminMessageShown = false;
  StringTransporter contentType{"", 256};
  // No more than the reply's length can say.
  LocalAppOutputAcceptor local{UINT32_MAX};
  std::function<bool()> administratorCheck;
};

// Never destroyed: hosts may call in while the process exits.
HostState& State() {
  static HostState* state = new HostState();
  return *state;
}

// The process-attach step, run by the first export call: the user's
// language and its mapper.
HostState& Attached() {
  HostState& state = State();
  // The flag has no guard of its own: callers must hold the engine lock.
  if (!state.attached) {
    state.attached = true;
    state.language = RegisteredLanguageCode(Platform::LocaleLanguage());
    state.defaultMapper = GetLanguageMapper(state.language);
  }
  return state;
}

bool IsAdministrator() {
  HostState& state = State();
  return state.administratorCheck ? state.administratorCheck() : Platform::IsUserAdministrator();
}

// The text once on stderr and in the log, in place of a message box.
void ShowMessage(const std::string& text) {
  std::fprintf(stderr, "zavocore: %s\n", text.c_str());
  Common::TraceLine(("ZAVO: " + text).c_str());
}

}  // namespace

OrskWebServer& GetWebServer() {
  static OrskWebServer* server = new OrskWebServer();
  return *server;
}

void StartServer() {
  EnableStartupOperations(false);
  SetStartupSourceName("VELKAZAVO");
  RegisterStandardTemplateTags();
  RegisterStandardMimeTypes();
  RegisterScriptHandlers();
  RegisterReportServices();
  // Set last, so that a step that throws leaves the start to be tried again by the next request.
  State().started = true;
}

void StartNewEngine() {
  // The lock keeps requests out during the change. The started flag stays set, so the new engine
  // serves without another administrator check.
  Core::EngineLock lock;
  Core::EngineState::Current().StartAfresh();
}

void SetAdministratorCheck(std::function<bool()> check) {
  Core::EngineLock lock;
  State().administratorCheck = std::move(check);
}

void SetQuillonReplyLimit(uint64_t bytes) {
  Core::EngineLock lock;
  State().local.SetLimit(bytes);
}

namespace {

// One request of quillon's into the state's reply; answers the entry's
// result. May throw std::bad_alloc.
int32_t ServeQuillonRequest(HostState& state, const QuillonRequest& request) {
  // Any other URL names nothing, rather than a path cut at the wrong place.
  const char* url = request.url != nullptr ? request.url : "";
  std::string path;
  // Runs before the start check, so a URL that is turned down neither starts the engine nor gets
  // the administrator page; its reply has an empty body.
  if (!QuillonUrlPath(url, path)) {
    Common::TraceLine((std::string("ZAVO: Not a URL of this extension: ") + url).c_str());
    state.contentType.Assign("text/plain");
    return kQuillonNotFound;
  }
  // The buffer goes to the server holding the request's content type, and whatever it holds
  // afterwards is what the host gets back.
  state.contentType.Assign(request.contentType != nullptr ? request.contentType : "");

  // Until an administrator started the engine, every request gets the
  // not-administrator page; the message is shown once.
  if (!state.started && IsAdministrator()) {
    // Only the request that starts the engine sets the web root here; after that, or after the
    // host's own Start, the base in a request is not looked at.
    GetWebServer().SetWebRoot(request.urlBase != nullptr ? request.urlBase : "");
    StartServer();
  }
  if (!state.started) {
    const Common::string text = state.defaultMapper->MapString("STR_ZAVO_NOT_ADMIN");
    const std::string message(text.CStr(), text.Length());
    if (!state.adminMessageShown) {
      state.adminMessageShown = true;
      ShowMessage(message);
    }
    state.contentType.Assign("text/html; charset=" + MapperCharset(*state.defaultMapper));
    *state.local.m_stream << "<html><body><p>" << EscapeForHtml(message) << "</p></body></html>";
    state.local.ResponseComplete(true);
    return 0;
  }
  GetWebServer().ProcessRequest(request.method, path.c_str(), state.language.c_str(),
                                request.query != nullptr ? request.query : "", &state.contentType,
                                &state.local);
  // Has to be read under the same hold of the lock as the request, or another request's outcome
  // could take its place.
  switch (GetWebServer().LastOutcome()) {
    case ReplyOutcome::kRefused:
      return kQuillonRefused;
    case ReplyOutcome::kNotFound:
      return kQuillonNotFound;
    case ReplyOutcome::kTooLarge:
      return kQuillonTooLarge;
    case ReplyOutcome::kFailed:
      return kQuillonFailed;
    case ReplyOutcome::kServed:
      break;
  }
  return 0;
}

}  // namespace

}  // namespace ZAVOWEBCORE

// ---- exports -------------------------------------------------------------

using namespace ZAVOWEBCORE;

extern "C" {

__attribute__((visibility("default"))) int64_t Start() {
  Core::EngineLock lock;
  Attached();
  StartServer();
  return 0;
}

__attribute__((visibility("default"))) void Stop() {
  Core::EngineLock lock;
  GetWebServer().Stop();
}

__attribute__((visibility("default"))) void EnableOption(uint32_t option) {
  Core::EngineLock lock;
  Attached();
  // The output stream option is not accepted here, since it stands for a registered stream;
  // RegisterOutputStream sets it. Other numbers do nothing.
  switch (option) {
    case kOptionOffline:
      SetOption(option, true);
      EnableOfflineOperations(false);
      RequestOfflineCapability();
      break;
    case kOptionRemoteUse:
    case kOptionHostFlag:
    case kOptionShowReboot:
    case kOptionOwnsControllers:
      SetOption(option, true);
      break;
    default:
      break;
  }
}

__attribute__((visibility("default"))) void DisableOption(int32_t option) {
  Core::EngineLock lock;
  Attached();
  // Streams and option go together, so the flag does not claim a stream that is gone. Offline
  // mode, host flag and show reboot cannot be withdrawn here.
  if (option == static_cast<int32_t>(kOptionOutputStream)) {
    Common::ClearTraceStreams();
    SetOption(kOptionOutputStream, false);
  } else if (option == static_cast<int32_t>(kOptionRemoteUse) ||
             option == static_cast<int32_t>(kOptionOwnsControllers)) {
    SetOption(static_cast<uint32_t>(option), false);
  }
}

__attribute__((visibility("default"))) bool IsOptionEnabled(int32_t option) {
  Core::EngineLock lock;
  Attached();
  return option >= 0 && IsOptionSet(static_cast<uint32_t>(option));
}

__attribute__((visibility("default"))) void RegisterOutputStream(
    Common::shared_ptr<Common::OutputStream> stream) {
  Core::EngineLock lock;
  Attached();
  Common::RegisterTraceStream(stream);
  SetOption(kOptionOutputStream, true);
}

__attribute__((visibility("default"))) void ProcessRequest(const char* method, const char* path,
                                                           const char* language, const char* query,
                                                           StringTransporter* contentType,
                                                           AppDataResponseAcceptor* acceptor) {
  Core::EngineLock lock;
  try {
    HostState& state = Attached();
    const std::string requestLanguage = state.forced ? state.language : (language != nullptr ? language : "");
    GetWebServer().ProcessRequest(method, path, requestLanguage.c_str(), query, contentType, acceptor);
  } catch (const std::bad_alloc&) {
    // The request ends here; the host and the engine go on.
    if (acceptor != nullptr) acceptor->ResponseComplete(false);
  }
}

__attribute__((visibility("default"))) int32_t QuillonExtensionProc(const QuillonRequest* request,
                                                                    char** body, uint32_t* bodyLength,
                                                                    char** contentType,
                                                                    uint32_t* contentTypeLength) {
  Core::EngineLock lock;
  HostState& state = Attached();
  static const QuillonRequest kEmpty = {};
  if (request == nullptr) request = &kEmpty;
  int32_t result = 0;
  // Frees the previous reply: the body pointer handed out by the last call is no longer valid.
  state.local.Reset();
  bool whole = true;
  try {
    result = ServeQuillonRequest(state, *request);
  } catch (const std::bad_alloc&) {
    whole = false;
  }
  // A reply cut short, or one whose length does not fit the 32 bits it goes
  // back in, is never handed on: the text that says so goes in its place.
  if (!whole || state.local.Failed() || state.local.Body().size() > UINT32_MAX) {
    // The reset must come first: a body that refused a write takes nothing more.
    state.local.Reset();
    try {
      WriteOutOfMemoryReply(GetWebServer().LastLanguage(), state.contentType, *state.local.m_stream);
    } catch (const std::bad_alloc&) {
    }
    // Even the error text may not fit, for instance under a lowered limit; the host then gets an
    // empty plain-text body with the failure code.
    if (state.local.Failed()) {
      state.local.Reset();
      state.contentType.Assign("text/plain");
    }
    result = kQuillonFailed;
  }
  // The host gets the buffers themselves, not copies: they hold until the next call, must not be
  // written to and are not the host's to free. An output the host does not want may be null.
  if (body != nullptr) *body = const_cast<char*>(state.local.Body().c_str());
  if (bodyLength != nullptr) *bodyLength = static_cast<uint32_t>(state.local.Body().size());
  if (contentType != nullptr) *contentType = state.contentType.Data();
  if (contentTypeLength != nullptr)
    *contentTypeLength = static_cast<uint32_t>(std::strlen(state.contentType.Data()));
  return result;
}

__attribute__((visibility("default"))) bool SetLanguage(const char* language, uint32_t length) {
  if (language == nullptr || length == 0) return false;
  Core::EngineLock lock;
  HostState& state = Attached();
  // The read stops at a terminator or at length, whichever comes first: "en" with length 3 gives
  // two characters, as the exact comparison needs. An unknown code falls back to "en", which is
  // then forced, and the answer is still true.
  state.language = RegisteredLanguageCode(std::string_view(language, strnlen(language, length)));
  state.defaultMapper = GetLanguageMapper(state.language);
  state.forced = true;
  return true;
}

}  // extern "C"
