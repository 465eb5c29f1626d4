#include "web/Exports.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "common/TraceLog.h"
#include "core/EngineLock.h"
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

void StringTransporter::Append(const std::string& text) {
  const size_t used = std::strlen(m_characters);
  const size_t room = m_capacity - 1 - used;
  const size_t count = text.size() < room ? text.size() : room;
  std::memcpy(m_characters + used, text.data(), count);
  m_characters[used + count] = '\0';
}

LocalAppOutputAcceptor::LocalAppOutputAcceptor() { m_stream = &m_own; }

void LocalAppOutputAcceptor::ResponseComplete(bool) {
  m_body += m_own.str();
  m_own.str(std::string());
  m_own.clear();
}

void LocalAppOutputAcceptor::Reset() {
  m_body.clear();
  m_own.str(std::string());
  m_own.clear();
}

// ---- process state -------------------------------------------------------

namespace ZAVOWEBCORE {

namespace {

struct EngineState {
  std::string language = "en";
  bool forced = false;
  Common::shared_ptr<LanguageMapper> defaultMapper;
  bool attached = false;
  bool started = false;  // by StartServer
  bool adminMessageShown = false;
  StringTransporter contentType{"", 256};
  LocalAppOutputAcceptor local;
  std::function<bool()> administratorCheck;
};

// Never destroyed: hosts may call in while the process exits.
EngineState& State() {
  static EngineState* state = new EngineState();
  return *state;
}

// The process-attach step, run by the first export call: the user's
// language and its mapper.
EngineState& Attached() {
  EngineState& state = State();
  if (!state.attached) {
    state.attached = true;
    state.language = RegisteredLanguageCode(Platform::LocaleLanguage());
    state.defaultMapper = GetLanguageMapper(state.language);
  }
  return state;
}

bool IsAdministrator() {
  EngineState& state = State();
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
  State().started = true;
}

void SetAdministratorCheck(std::function<bool()> check) {
  Core::EngineLock lock;
  State().administratorCheck = std::move(check);
}

namespace {

// One request of quillon's into the state's reply; answers the entry's
// result. May throw std::bad_alloc.
int32_t ServeQuillonRequest(EngineState& state, const QuillonRequest& request) {
  // Any other URL names nothing, rather than a path cut at the wrong place.
  const char* url = request.url != nullptr ? request.url : "";
  std::string path;
  if (!QuillonUrlPath(url, path)) {
    Common::TraceLine((std::string("ZAVO: Not a URL of this extension: ") + url).c_str());
    state.contentType.Assign("text/plain");
    return kQuillonNotFound;
  }
  state.contentType.Assign(request.contentType != nullptr ? request.contentType : "");

  // Until an administrator started the engine, every request gets the
  // not-administrator page; the message is shown once.
  if (!state.started && IsAdministrator()) {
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
  switch (GetWebServer().LastOutcome()) {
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
    EngineState& state = Attached();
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
  EngineState& state = Attached();
  static const QuillonRequest kEmpty = {};
  if (request == nullptr) request = &kEmpty;
  int32_t result = 0;
  state.local.Reset();
  bool whole = true;
  try {
    result = ServeQuillonRequest(state, *request);
  } catch (const std::bad_alloc&) {
    whole = false;
  }
  // A reply cut short, or one whose length does not fit the 32 bits it goes
  // back in, is never handed on.
  if (!whole || state.local.Failed() || state.local.Body().size() > UINT32_MAX) {
    state.local.Reset();
    state.contentType.Assign("text/plain");
    result = kQuillonFailed;
  }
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
  EngineState& state = Attached();
  state.language = RegisteredLanguageCode(std::string_view(language, strnlen(language, length)));
  state.defaultMapper = GetLanguageMapper(state.language);
  state.forced = true;
  return true;
}

}  // extern "C"
