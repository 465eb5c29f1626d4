#include "tests/web/support/WebHost.h"

#include <gtest/gtest.h>

#include <cctype>

#include "core/EngineLock.h"
#include "selksim/Control.h"
#include "web/Exports.h"

namespace WebTest {

namespace {

Common::shared_ptr<Common::OutputStreamToBuffer>& SharedLog() {
  static auto* log = new Common::shared_ptr<Common::OutputStreamToBuffer>();
  if (log->Get() == nullptr) {
    *log = Common::shared_ptr<Common::OutputStreamToBuffer>(new Common::OutputStreamToBuffer());
    RegisterOutputStream(Common::shared_ptr<Common::OutputStream>(*log));
  }
  return *log;
}

}  // namespace

WebHost::WebHost() : m_log(SharedLog()) {
  Start();
  m_logSeen = m_log->Size();
}

Reply WebHost::Request(const std::string& path, const std::string& query, const std::string& language,
                       const std::string& method, const std::string& contentType) {
  StringTransporter type(contentType.c_str(), 256);
  LocalAppOutputAcceptor acceptor;
  // The outcome is the engine's last request's: read before another thread's.
  Core::EngineLock lock;
  ProcessRequest(method.c_str(), path.c_str(), language.c_str(), query.c_str(), &type, &acceptor);
  return Reply{type.Data(), acceptor.Body(),
               ZAVOWEBCORE::GetWebServer().LastOutcome() == ZAVOWEBCORE::ReplyOutcome::kRefused};
}

std::string WebHost::TakeLog() {
  const Common::string& all = m_log->GetString();
  const std::string text(all.CStr() + m_logSeen, all.Length() - m_logSeen);
  m_logSeen = all.Length();
  return text;
}

std::string SessionKeyOf(const std::string& body) {
  const std::string marker = "g_userSessionKey=\"";
  const size_t at = body.find(marker);
  if (at == std::string::npos) return std::string();
  const size_t end = body.find('"', at + marker.size());
  return body.substr(at + marker.size(), end - at - marker.size());
}

std::string StatusOf(const std::string& body) {
  return body.compare(0, 3, "SIG") == 0 && body.size() >= 5 ? body.substr(3, 2) : std::string();
}

std::string AnswerOf(const std::string& body) {
  if (StatusOf(body).empty()) return body;
  const size_t key = body.find("g_userSessionKey=\"");
  if (key != 5) return body.substr(5);
  return body.substr(body.find("\";", key + 18) + 2);
}

void LoadSmallEstate() {
  std::string error;
  ASSERT_TRUE(SelkSim::Control::LoadScenarioText(
      R"({"controllers": [{"model": "PENRITH", "serialNumber": "WEB1", "physicalDrives": [{}, {}, {}],
          "arrays": [{"drives": [0, 1], "logicalDrives": [{"raid": "1"}]}]}]})",
      &error))
      << error;
}

ZAVOWEBCORE::RequestItems ActionItems(const std::string& query) {
  ZAVOWEBCORE::RequestItems items;
  const ZAVOWEBCORE::RequestRefusal refusal =
      ZAVOWEBCORE::ReadRequestItems(query, ZAVOWEBCORE::RequestKind::kAction, items);
  EXPECT_FALSE(refusal.IsRefused()) << query << ": " << refusal.reason << " " << refusal.item;
  return items;
}

std::string FormEncoded(const std::string& text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '_' || c == '-' || c == '.') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace WebTest
