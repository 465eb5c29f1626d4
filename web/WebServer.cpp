#include "web/WebServer.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <sstream>
#include <utility>
#include <vector>

#include "common/TraceLog.h"
#include "core/EngineState.h"
#include "report/BuiltInPages.h"
#include "web/LanguageMapper.h"
#include "web/ProductVersion.h"
#include "web/RequestHandler.h"
#include "web/RequestItems.h"
#include "web/ScriptEscape.h"
#include "web/ScriptReplies.h"
#include "web/SessionArbitration.h"
#include "web/StringScripts.h"
#include "web/TreeChanges.h"
#include "web/WebLog.h"
#include "web/WebPath.h"

namespace ZAVOWEBCORE {

namespace {

constexpr char kEmptyAnswer[] = "var d1=\"\";";
constexpr char kOkAnswer[] = "var d1=\"OK\";";

std::map<std::string, std::string>& MimeTypes() {
  static auto* types = new std::map<std::string, std::string>();
  return *types;
}

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

bool ReadWholeFile(const std::string& path, std::string& out) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  std::ostringstream bytes;
  bytes << file.rdbuf();
  out = bytes.str();
  return true;
}

// The charset that script and page replies declare for the request's language.
std::string ReplyCharset(const std::string& language) {
  if (language == "ja") return "x-sjis";
  if (language == "zh") return "GB2312";
  return "ISO-8859-1";
}

std::string CharsetSuffix(const std::string& language) { return "; charset=" + ReplyCharset(language); }

void SetContentType(StringTransporter& contentType, const std::string& filePath,
                    const std::string& language) {
  const size_t dot = filePath.rfind('.');
  if (dot != std::string::npos && dot + 1 < filePath.size()) {
    const std::string extension = filePath.substr(dot + 1);
    const auto type = MimeTypes().find(extension);
    if (type != MimeTypes().end()) {
      contentType.Assign(type->second);
      if ((extension == "js" || extension == "htm") && !Contains(filePath, "popup.htm")) {
        contentType.Append(CharsetSuffix(language));
      }
    }
  }
  if (contentType.Data()[0] == '\0') contentType.Assign("text/html");
}

// The values of the query that the dispatcher itself reads.
struct RequestValues {
  std::string language;
  Common::shared_ptr<LanguageMapper> mapper;
  bool browser = false;
  std::string selectedControllers;
  bool generateHtml = false;
  RequestItems items;
  RequestItems parameters;  // the handlers'
};

void TakeLanguage(const RequestItems& items, RequestValues& values) {
  if (const RequestItem* language = FindRequestItem(items, "ZAVO_LANG")) {
    values.language = RegisteredLanguageCode(language->value);
    values.mapper = GetLanguageMapper(values.language);
  }
}

void TakeDispatcherValues(RequestValues& values) {
  for (RequestItem& item : values.items) {
    if (item.name == "ZAVO_USER_AGENT") {
      values.browser = Contains(item.value, "ecko");
    } else if (item.name == "GUI_VALUE_SELECTED_CONTROLLERS") {
      values.selectedControllers = item.value;
    } else if (item.name == "GUI_VALUE_GENERATE_REPORT_HTML") {
      values.generateHtml = item.value == "GUI_VALUE_TRUE";
    }
  }
}

// What a request is, from its file path, in the order the paths are told
// apart (a report's status before its page, say): decided once, and read by
// the item reader, the session check and the handler alike.
enum class Route {
  kDeviceTree,
  kAction,
  kSettings,
  kReportStart,
  kWearReportStart,
  kReportCancel,
  kReportStatus,
  kReportPage,
  kReportArchive,
  kWearReportPage,
  kHasSlotLogs,
  kSlotLogs,
  kSessionExit,
  kStrings,
  kLanguageArchive,
  kFile,  // a page, a script or an image of the web root, or a template's page
};

Route RouteOf(const std::string& filePath) {
  static const std::pair<const char*, Route> kRoutes[] = {
      {"device.js", Route::kDeviceTree},
      {"action.js", Route::kAction},
      {"persist.js", Route::kSettings},
      {"beginPellamReport.js", Route::kReportStart},
      {"beginPellamSSDReport.js", Route::kWearReportStart},
      {"cancelPellamReport.js", Route::kReportCancel},
      {"PellamReportStatus.js", Route::kReportStatus},
      {"pellam.htm", Route::kReportPage},
      {"report-", Route::kReportArchive},
      {"MarrowWearGaugeReport.htm", Route::kWearReportPage},
      {"hasSOBLogs.js", Route::kHasSlotLogs},
      {"beginSOBLog.js", Route::kSlotLogs},
      {"sessionexit.js", Route::kSessionExit},
      {"strings.js", Route::kStrings},
      {"ZAVO_Updates_", Route::kLanguageArchive},
      {"ZAVO_Translations_", Route::kLanguageArchive},
  };
  for (const auto& [name, route] : kRoutes) {
    if (Contains(filePath, name)) return route;
  }
  return Route::kFile;
}

RequestKind KindOf(Route route) {
  switch (route) {
    case Route::kDeviceTree:
      return RequestKind::kTree;
    case Route::kAction:
      return RequestKind::kAction;
    case Route::kSettings:
      return RequestKind::kSettings;
    default:
      return RequestKind::kOther;
  }
}

// The class the session arbitration tells the request by, for those it
// judges; -1 for the texts and the files of the web root.
int ClassOf(Route route) {
  switch (route) {
    case Route::kDeviceTree:
      return kClassDeviceTree;
    case Route::kAction:
      return kClassAction;
    case Route::kSettings:
      return kClassPersist;
    case Route::kReportStart:
    case Route::kWearReportStart:
      return kClassReportStart;
    case Route::kReportCancel:
    case Route::kReportStatus:
      return kClassReportControl;
    case Route::kReportPage:
      return kClassReportPage;
    case Route::kReportArchive:
      return kClassReportArchive;
    case Route::kHasSlotLogs:
    case Route::kSlotLogs:
      return kClassSlotLogs;
    case Route::kSessionExit:
      return kClassSessionExit;
    default:
      return -1;
  }
}

// The requests that read or act on the device tree: its reads and looks,
// the operations and their previews, the lock requests among them, and the
// reports and slot logs of controllers. The pages' files, the texts and the
// saved settings read none.
bool ReadsTree(Route route) {
  switch (route) {
    case Route::kDeviceTree:
    case Route::kAction:
    case Route::kReportStart:
    case Route::kWearReportStart:
    case Route::kHasSlotLogs:
    case Route::kSlotLogs:
      return true;
    default:
      return false;
  }
}

// Once the arbitration has read the items, the handlers' are moved out of
// them, never copied: a request may hold very many.
void TakeParameters(RequestValues& values) {
  values.items.erase(std::remove_if(values.items.begin(), values.items.end(),
                                    [](const RequestItem& item) { return IsDispatcherName(item.name); }),
                     values.items.end());
  values.parameters = std::move(values.items);
  values.items.clear();
}

// The text that says why the request was refused, its placeholders filled
// once (the item's own text is never read as one).
std::string RefusalText(const RequestRefusal& refusal, LanguageMapper& mapper) {
  const Common::string lead = mapper.MapString(kRequestRefused);
  const Common::string reason = mapper.MapString(refusal.reason.c_str());
  const std::string pattern(reason.CStr(), reason.Length());
  std::string text(lead.CStr(), lead.Length());
  text += ' ';
  for (size_t at = 0; at < pattern.size();) {
    if (pattern.compare(at, 7, "<0item>") == 0) {
      text += refusal.item;
      at += 7;
    } else if (pattern.compare(at, 7, "<1form>") == 0) {
      text += refusal.form;
      at += 7;
    } else {
      text += pattern[at++];
    }
  }
  return text;
}

// A request for a handler: the prefix, then the handler's reply, or the
// empty answer when refused or when no handler is registered.
void RunHandler(const char* name, int requestClass, RequestPermission& permission, RequestValues& values,
                const SessionKeyInfo& session, const std::string& requestContentType, std::ostream& body,
                StringTransporter& contentType) {
  std::unique_ptr<CRequestHandler> handler;
  if (DispatchSessionRequest(permission, requestClass)) {
    HandlerRequest request{std::move(values.parameters), values.mapper, requestContentType, &session};
    handler = MakeRequestHandler(name, request);
    if (handler == nullptr) WebLog(std::string("ZAVO: No handler for ") + name);
  }
  WriteSessionStatus(body, permission);
  if (handler == nullptr) {
    WriteRefusal(body, permission);
    return;
  }
  handler->Handle(body);
  const std::string type = handler->GetContentType();
  if (!type.empty()) contentType.Assign(type);
}

}  // namespace

void RegisterMimeType(const std::string& extension, const std::string& type) {
  MimeTypes()[extension] = type;
}

void RegisterStandardMimeTypes() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  const char* const table[][2] = {
      {"css", "text/css"},   {"gif", "image/gif"},
      {"htm", "text/html"},  {"html", "text/html"},
      {"jpg", "image/jpeg"}, {"js", "application/x-javascript"},
      {"png", "image/png"},  {"xml", "text/xml"},
      {"xsl", "text/xml"},   {"zip", "application/octet-stream"},
  };
  for (const auto& row : table) RegisterMimeType(row[0], row[1]);
}

OrskWebServer::OrskWebServer() : m_webRoot(BuildDefaultWebRoot()) {}

void OrskWebServer::ProcessRequest(const char* methodText, const char* pathText, const char* languageText,
                                   const char* queryText, StringTransporter* contentType,
                                   AppDataResponseAcceptor* acceptor) {
  // The settings changed since the last request count from here on, for
  // the whole of this one (core/EngineState.h).
  Core::EngineState::Current().Settle();
  const std::string method = methodText != nullptr ? methodText : "";
  const std::string path = pathText != nullptr ? pathText : "";
  const std::string query = queryText != nullptr ? queryText : "";
  StringTransporter fallbackType("", 256);
  StringTransporter& type = contentType != nullptr ? *contentType : fallbackType;

  RequestValues values;
  values.language = RegisteredLanguageCode(languageText != nullptr ? languageText : "");
  values.mapper = GetLanguageMapper(values.language);
  m_lastLanguage = values.language;
  values.browser = IsFirefoxHost();
  const std::string filePath = JoinWebPath(m_webRoot, path);
  WebLog("ZAVO: " + method + "\t" + filePath);

  const std::string requestContentType = type.Data();
  type.Clear();
  std::ostringstream body;
  m_lastOutcome = ReplyOutcome::kServed;

  // Everything after the size check; may throw std::bad_alloc.
  const auto route = [&] {
    const Route route = RouteOf(filePath);
    // The one reading of the query; refused, nothing else happens.
    const RequestRefusal refusal = ReadRequestItems(query, KindOf(route), values.items);
    TakeLanguage(values.items, values);
    m_lastLanguage = values.language;
    if (refusal.IsRefused()) {
      WebLog("ZAVO: " + method + "\t" + filePath + ": Refused: " + refusal.reason + " " + refusal.item);
      type.Assign("text/plain" + CharsetSuffix(values.language));
      body << RefusalText(refusal, *values.mapper);
      m_lastOutcome = ReplyOutcome::kRefused;
      return;
    }
    TakeDispatcherValues(values);
    SessionKeyInfo session = UpdateSessionKey(values.items, filePath);
    // The key first: a request it does not admit is answered so (and a new
    // key given), and makes the engine read nor look up nothing of the tree.
    const int requestClass = ClassOf(route);
    const bool admitted = requestClass >= 0 && KeyAdmits(session, requestClass);
    // In one place for every request that reads or acts on the tree, before
    // anything looks a device up: none acts on a tree older than the
    // library's change notices the engine already has, nor on work it last
    // read running that the controller may have ended since (an operation
    // reads it afresh, whenever it was last read).
    if (admitted && ReadsTree(route)) LearnOfControllerChanges(route == Route::kAction);
    const WorkingDeviceInfo device = admitted ? SelectWorkingDevice(values.items) : WorkingDeviceInfo();
    RequestPermission permission = HandleLockOverride(session, device, values.items);
    TakeParameters(values);
    SetContentType(type, filePath, values.language);

    switch (route) {
      case Route::kDeviceTree:
        RunHandler("device.js", requestClass, permission, values, session, requestContentType, body, type);
        break;
      case Route::kAction:
        RunHandler("action.js", requestClass, permission, values, session, requestContentType, body, type);
        break;
      case Route::kSettings:
        RunHandler("persist.js", requestClass, permission, values, session, requestContentType, body, type);
        break;
      case Route::kReportStart:
      case Route::kWearReportStart: {
        const int kind = route == Route::kReportStart ? 3 : 6;
        if (DispatchSessionRequest(permission, requestClass)) {
          ReportHelper* helper = GetSessionReportHelper(permission);
          // The wear report keeps its JSON as the report text: the wear page
          // inside the interface reads it through "pellam.htm".
          const bool keepReportText = kind == 3 ? values.generateHtml : true;
          // The user data is this request's permission record, gone when the
          // job ends: the callback captures nothing and never looks at it.
          if (helper == nullptr ||
              !helper->Start(
                  kind, values.selectedControllers, false, "ZAVO Version", GetProductVersionString(), true,
                  true, [](void*) { ClearReportOwner(); }, &permission, keepReportText)) {
            ClearReportOwner();
            permission.status = "DB";
          }
        }
        WriteRefusal(WriteSessionStatus(body, permission), permission);
        break;
      }
      case Route::kReportCancel:
        if (DispatchSessionRequest(permission, requestClass)) GetSessionReportHelper(permission)->Cancel();
        WriteSessionStatus(body, permission) << kEmptyAnswer;
        break;
      case Route::kReportStatus: {
        const bool allowed = DispatchSessionRequest(permission, requestClass);
        WriteSessionStatus(body, permission);
        if (allowed) {
          body << "d1 = new Object();";
          GetSessionReportHelper(permission)
              ->WriteProgressText(body, ScriptCharsetOf(ReplyCharset(values.language)),
                                  Common::shared_ptr<KORVCOMMON::StringMapper>(values.mapper));
        } else {
          body << kEmptyAnswer;
        }
        break;
      }
      case Route::kReportPage: {
        const bool allowed = DispatchSessionRequest(permission, requestClass);
        WriteSessionStatus(body, permission);
        if (allowed) GetSessionReportHelper(permission)->WriteReportText(body);
        break;
      }
      case Route::kReportArchive:
        if (DispatchSessionRequest(permission, requestClass) &&
            !GetSessionReportHelper(permission)->WriteZipContents(body)) {
          // No archive to give (the report failed, none was made, or one is
          // being made): a text that says so rather than an empty download.
          type.Assign("text/plain" + CharsetSuffix(values.language));
          const Common::string text = values.mapper->MapString("STR_DIAG_REPORT_FAIL_RETRY_MSG");
          body.write(text.CStr(), static_cast<std::streamsize>(text.Length()));
          // With an error status, which no browser saves as the archive.
          m_lastOutcome = ReplyOutcome::kNotFound;
        }
        break;
      case Route::kWearReportPage:
        // The archive's own page; in the interface it asks for the report through "pellam.htm".
        body << KORVCOMMON::GetWearReportPage();
        break;
      case Route::kHasSlotLogs: {
        const bool allowed = DispatchSessionRequest(permission, requestClass);
        const bool found = allowed && HasSlotLogs(values.selectedControllers);
        WriteSessionStatus(body, permission) << "var d1=" << (found ? "1" : "0") << ";";
        break;
      }
      case Route::kSlotLogs: {
        const bool allowed = DispatchSessionRequest(permission, requestClass);
        WriteSessionStatus(body, permission);
        body << (allowed ? BuildSlotLogsScript(values.selectedControllers, ReplyCharset(values.language))
                         : std::string(kEmptyAnswer));
        break;
      }
      case Route::kSessionExit:
        DispatchSessionRequest(permission, requestClass);
        WriteSessionStatus(body, permission) << kOkAnswer;
        break;
      case Route::kStrings:
        WriteStringTableScript(body, *values.mapper);
        break;
      case Route::kLanguageArchive:
        WriteLanguageArchive(body, filePath);
        break;
      case Route::kFile:
        if (!IsTemplatePath(path)) {
          std::string resolved, bytes;
          if (ResolveWebPath(m_webRoot, path, resolved) && ReadWholeFile(resolved, bytes)) body << bytes;
        }
        break;
    }

    if (body.tellp() == 0) {
      // A template is served only as the page it makes.
      const std::string templatePath = IsTemplatePath(path) ? std::string() : TemplatePathOf(path);
      std::string resolved, text;
      if (!templatePath.empty() && ResolveWebPath(m_webRoot, templatePath, resolved) &&
          ReadWholeFile(resolved, text)) {
        ResetTemplateDefines();
        DefineTemplateSymbol("ISFirefox", values.browser);
        RenderPageTemplate(m_scan, m_templateOutput, body, *values.mapper, text);
      } else {
        WebLog("ZAVO: " + method + "\t" + filePath + ": Not found");
        m_lastOutcome = ReplyOutcome::kNotFound;
      }
    }
  };

  if (query.size() > RequestLimits::kMaxRequestBytes) {
    WebLog("ZAVO: " + method + "\t" + filePath + ": Refused: a query of " + std::to_string(query.size()) +
           " bytes");
    // Not a script: no page may take it for an answer.
    type.Assign("text/plain");
    body << "The request is larger than " << RequestLimits::kMaxRequestBytes << " bytes; nothing was done.";
    m_lastOutcome = ReplyOutcome::kTooLarge;
  } else {
    bool failed = false;
    try {
      route();
    } catch (const std::bad_alloc&) {
      failed = true;
    }
    // A stream that cannot grow drops what it is given without a word: the
    // reply is not whole either.
    if (failed || body.bad()) {
      WebLog("ZAVO: " + method + "\t" + filePath + ": Stopped: out of memory");
      body.str(std::string());
      body.clear();
      WriteOutOfMemoryReply(values.language, type, body);
      m_lastOutcome = ReplyOutcome::kFailed;
    }
  }

  if (acceptor == nullptr) return;
  bool whole = true;
  if (acceptor->m_stream != nullptr) {
    const std::string reply = std::move(body).str();
    acceptor->m_stream->write(reply.data(), static_cast<std::streamsize>(reply.size()));
    // A stream that cannot grow takes part of the reply without a word.
    whole = !acceptor->m_stream->fail();
  }
  if (!whole) {
    WebLog("ZAVO: " + method + "\t" + filePath + ": Stopped: the reply could not be handed over whole");
    m_lastOutcome = ReplyOutcome::kFailed;
  }
  acceptor->ResponseComplete(whole);
}

void WriteOutOfMemoryReply(const std::string& language, StringTransporter& contentType, std::ostream& out) {
  contentType.Assign("text/plain" + CharsetSuffix(language));
  const Common::string text = GetLanguageMapper(language)->MapString("STR_REQUEST_OUT_OF_MEMORY");
  out.write(text.CStr(), static_cast<std::streamsize>(text.Length()));
}

}  // namespace ZAVOWEBCORE
