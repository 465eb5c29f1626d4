#include "web/WebServer.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <sstream>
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

// The requests that read or act on the device tree: its reads and looks,
// the operations and their previews, the lock requests among them, and the
// reports and slot logs of controllers. The pages' files, the texts and the
// saved settings read none.
bool ReadsTree(const std::string& filePath) {
  for (const char* name : {"device.js", "action.js", "beginPellamReport.js", "beginPellamSSDReport.js",
                           "hasSOBLogs.js", "beginSOBLog.js"}) {
    if (Contains(filePath, name)) return true;
  }
  return false;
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
    // The one reading of the query; refused, nothing else happens.
    const RequestRefusal refusal = ReadRequestItems(query, RequestKindOf(filePath), values.items);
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
    // In one place for every request that reads or acts on the tree, before
    // anything looks a device up: none acts on a tree older than the
    // library's change notices the engine already has, nor on work it last
    // read running that the controller may have ended since (an operation
    // reads it afresh, whenever it was last read).
    if (ReadsTree(filePath)) LearnOfControllerChanges(Contains(filePath, "action.js"));
    SessionKeyInfo session = UpdateSessionKey(values.items, filePath);
    WorkingDeviceInfo device = SelectWorkingDevice(values.items);
    RequestPermission permission = HandleLockOverride(session, device, values.items);
    TakeParameters(values);
    SetContentType(type, filePath, values.language);

    if (Contains(filePath, "device.js")) {
      RunHandler("device.js", kClassDeviceTree, permission, values, session, requestContentType, body, type);
    } else if (Contains(filePath, "action.js")) {
      RunHandler("action.js", kClassAction, permission, values, session, requestContentType, body, type);
    } else if (Contains(filePath, "persist.js")) {
      RunHandler("persist.js", kClassPersist, permission, values, session, requestContentType, body, type);
    } else if (Contains(filePath, "beginPellamReport.js") || Contains(filePath, "beginPellamSSDReport.js")) {
      const int kind = Contains(filePath, "beginPellamReport.js") ? 3 : 6;
      if (DispatchSessionRequest(permission, kClassReportStart)) {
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
    } else if (Contains(filePath, "cancelPellamReport.js")) {
      if (DispatchSessionRequest(permission, kClassReportControl))
        GetSessionReportHelper(permission)->Cancel();
      WriteSessionStatus(body, permission) << kEmptyAnswer;
    } else if (Contains(filePath, "PellamReportStatus.js")) {
      const bool allowed = DispatchSessionRequest(permission, kClassReportControl);
      WriteSessionStatus(body, permission);
      if (allowed) {
        body << "d1 = new Object();";
        GetSessionReportHelper(permission)
            ->WriteProgressText(body, ScriptCharsetOf(ReplyCharset(values.language)),
                                Common::shared_ptr<KORVCOMMON::StringMapper>(values.mapper));
      } else {
        body << kEmptyAnswer;
      }
    } else if (Contains(filePath, "pellam.htm")) {
      const bool allowed = DispatchSessionRequest(permission, kClassReportPage);
      WriteSessionStatus(body, permission);
      if (allowed) GetSessionReportHelper(permission)->WriteReportText(body);
    } else if (Contains(filePath, "report-")) {
      if (DispatchSessionRequest(permission, kClassReportArchive) &&
          !GetSessionReportHelper(permission)->WriteZipContents(body)) {
        // No archive to give (the report failed, none was made, or one is
        // being made): a text that says so rather than an empty download.
        type.Assign("text/plain" + CharsetSuffix(values.language));
        const Common::string text = values.mapper->MapString("STR_DIAG_REPORT_FAIL_RETRY_MSG");
        body.write(text.CStr(), static_cast<std::streamsize>(text.Length()));
        // With an error status, which no browser saves as the archive.
        m_lastOutcome = ReplyOutcome::kNotFound;
      }
    } else if (Contains(filePath, "MarrowWearGaugeReport.htm")) {
      // The archive's own page; in the interface it asks for the report through "pellam.htm".
      body << KORVCOMMON::GetWearReportPage();
    } else if (Contains(filePath, "hasSOBLogs.js")) {
      const bool allowed = DispatchSessionRequest(permission, kClassSlotLogs);
      const bool found = allowed && HasSlotLogs(values.selectedControllers);
      WriteSessionStatus(body, permission) << "var d1=" << (found ? "1" : "0") << ";";
    } else if (Contains(filePath, "beginSOBLog.js")) {
      const bool allowed = DispatchSessionRequest(permission, kClassSlotLogs);
      WriteSessionStatus(body, permission);
      body << (allowed ? BuildSlotLogsScript(values.selectedControllers, ReplyCharset(values.language))
                       : std::string(kEmptyAnswer));
    } else if (Contains(filePath, "sessionexit.js")) {
      DispatchSessionRequest(permission, kClassSessionExit);
      WriteSessionStatus(body, permission) << kOkAnswer;
    } else if (Contains(filePath, "strings.js")) {
      WriteStringTableScript(body, *values.mapper);
    } else if (Contains(filePath, "ZAVO_Updates_") || Contains(filePath, "ZAVO_Translations_")) {
      WriteLanguageArchive(body, filePath);
    } else if (!IsTemplatePath(path)) {
      std::string resolved, bytes;
      if (ResolveWebPath(m_webRoot, path, resolved) && ReadWholeFile(resolved, bytes)) body << bytes;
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
