// Fuzz target: the whole request path. Each input is a sequence of requests,
// one a line, mapped as quillon's front maps an HTTP request target and
// handed to the engine's export over the default simulated estate. The
// session key the engine hands out is fed back wherever a line says "$K".
//
// A line is "G<target>" or "P<target>\t<body>" (GET or POST); "T<n>" moves
// the clock on by n seconds, so sessions end and idle helpers go. Whatever
// comes, every script reply starts with a known session status, a key the
// engine hands out is a key it could have made, a request refused as written
// is answered with a line of text and nothing else, and the per-session state
// stays within its bounds with no lock held by a forgotten key.

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Clock.h"
#include "quillon/ExtensionRegistry.h"
#include "quillon/RequestMapping.h"
#include "web/Exports.h"
#include "web/ReportService.h"
#include "web/SessionArbitration.h"
#include "web/Zavocore.h"

namespace {

// A report job that ends as soon as it starts: the report itself is not
// this target's subject, and a job thread would make runs differ.
class InstantReport : public ZAVOWEBCORE::ReportHelper {
 public:
  bool Start(int, const std::string&, bool, const std::string&, const std::string&, bool, bool,
             ZAVOWEBCORE::ReportCompletion done, void* userData, bool) override {
    if (done != nullptr) done(userData);
    return true;
  }
  void Cancel() override {}
  void WriteProgressText(std::ostream& out, Common::ScriptCharset,
                         const Common::shared_ptr<KORVCOMMON::StringMapper>&) override {
    out << "d1.p=100;";
  }
  void WriteReportText(std::ostream& out) override { out << "<p>report</p>"; }
  bool WriteZipContents(std::ostream& out) override {
    out << "PK";
    return true;
  }
};

Platform::VirtualClock& Clock() {
  static Platform::VirtualClock* clock = new Platform::VirtualClock();
  return *clock;
}

const Quillon::Extension& Engine() {
  static const Quillon::Extension* extension = [] {
    char pattern[] = "/tmp/zavo-pathfuzz-XXXXXX";
    const char* runtime = mkdtemp(pattern);
    if (runtime == nullptr) std::abort();
    setenv("ZAVO_RUNTIME_DIR", runtime, 1);
    unsetenv("SELKSIM_STATE");
    unsetenv("SELKSIM_SCENARIO");
    Platform::SetClock(&Clock());
    ZAVOWEBCORE::SetAdministratorCheck([] { return true; });
    auto* made = new Quillon::Extension();
    made->name = "Zavotek";
    made->urlBase = ZAVO_WEB_ROOT;
    return made;
  }();
  return *extension;
}

void Send(const std::string& method, const std::string& line, std::string& key);

// The engine starts with its first request; the report helper is replaced
// after that, since the start registers the real one.
void StartEngine() {
  static const bool started = [] {
    std::string key;
    Send("GET", "/Zavotek/index.htm", key);
    ZAVOWEBCORE::RegisterReportHelperFactory([] { return std::make_unique<InstantReport>(); });
    return true;
  }();
  (void)started;
}

bool IsStatus(std::string_view status) {
  for (const char* known : {"OK", "RA", "SE", "ID", "EL", "CL", "DB"}) {
    if (status == known) return true;
  }
  return false;
}

// Requests that are answered after the session check.
bool IsScriptRequest(const std::string& path) {
  for (const char* name : {"device.js", "action.js", "persist.js", "beginPellamReport.js",
                           "beginPellamSSDReport.js", "cancelPellamReport.js", "PellamReportStatus.js",
                           "hasSOBLogs.js", "beginSOBLog.js", "sessionexit.js"}) {
    if (path.find(name) != std::string::npos) return true;
  }
  return false;
}

std::string Replace(std::string text, const std::string& key) {
  for (size_t at = text.find("$K"); at != std::string::npos; at = text.find("$K", at + key.size())) {
    text.replace(at, 2, key);
  }
  return text;
}

// The key of the reply's g_userSessionKey statement; false when the reply
// hands out one that the engine could not have made.
bool TakeKey(const std::string& body, std::string& key) {
  const std::string marker = "g_userSessionKey=\"";
  const size_t at = body.find(marker);
  if (at == std::string::npos) return true;
  const size_t end = body.find('"', at + marker.size());
  if (end == std::string::npos) return false;
  const std::string given = body.substr(at + marker.size(), end - at - marker.size());
  if (given.empty()) return true;
  if (given.size() != 32 || given.find_first_not_of("0123456789abcdef") != std::string::npos) return false;
  key = given;
  return true;
}

void Send(const std::string& method, const std::string& line, std::string& key) {
  const size_t tab = line.find('\t');
  const std::string target = Replace(line.substr(0, tab), key);
  const std::string body = tab == std::string::npos ? std::string() : Replace(line.substr(tab + 1), key);
  Quillon::MappedTarget mapped;
  std::string why;
  if (Quillon::MapTarget(target, mapped, why) != Quillon::TargetStatus::Mapped) {
    if (why.empty()) std::abort();
    return;
  }
  if (mapped.extension != Engine().name) return;
  const Quillon::RequestFields fields =
      Quillon::BuildRequestFields(Engine(), mapped, method, method == "POST" ? body : std::string(),
                                  method == "POST" ? "application/x-www-form-urlencoded" : "");
  const QuillonRequest request{fields.fullUrl.c_str(), fields.urlPath.c_str(), fields.urlBase.c_str(),
                               fields.method.c_str(),  fields.query.c_str(),   fields.contentType.c_str()};
  char* reply = nullptr;
  char* contentType = nullptr;
  uint32_t replyLength = 0;
  uint32_t contentTypeLength = 0;
  const int32_t result =
      QuillonExtensionProc(&request, &reply, &replyLength, &contentType, &contentTypeLength);
  if (result != 0 && result != kQuillonRefused && result != kQuillonNotFound && result != kQuillonTooLarge)
    std::abort();
  if (reply == nullptr || contentType == nullptr) std::abort();
  const std::string text(reply, replyLength);
  // A request refused as written is answered with a line of text, no
  // session status and no key.
  if (result == kQuillonRefused) {
    if (text.empty() || text.compare(0, 3, "SIG") == 0 || text.find("g_userSessionKey") != std::string::npos ||
        std::string_view(contentType, contentTypeLength).substr(0, 10) != "text/plain")
      std::abort();
    return;
  }
  if (IsScriptRequest(mapped.path) && !text.empty() &&
      (text.compare(0, 3, "SIG") != 0 || !IsStatus(std::string_view(text).substr(3, 2)))) {
    std::abort();
  }
  if (!TakeKey(text, key)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StartEngine();
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::string key;
  size_t begin = 0;
  for (int lines = 0; begin < input.size() && lines < 64; ++lines) {
    size_t end = input.find('\n', begin);
    if (end == std::string::npos) end = input.size();
    const std::string line = input.substr(begin, end - begin);
    begin = end + 1;
    if (line.empty()) continue;
    if (line[0] == 'T') {
      Clock().Advance(int64_t(std::strtoul(line.c_str() + 1, nullptr, 10) % 100000) * 1000);
    } else if (line[0] == 'P') {
      Send("POST", line.substr(1), key);
    } else {
      Send("GET", line[0] == 'G' ? line.substr(1) : line, key);
    }
  }
  const ZAVOWEBCORE::SessionStateCounts counts = ZAVOWEBCORE::CountSessionState();
  if (counts.keys > ZAVOWEBCORE::kMaxIssuedKeys || counts.reportHelpers > ZAVOWEBCORE::kMaxReportHelpers ||
      counts.locksOfForgottenKeys != 0) {
    std::abort();
  }
  return 0;
}
