/*
 * Drives the engine inside the test process: a host starts a new engine, sends it requests and
 * returns type, body and refusal together. All hosts write to one log stream, registered once per
 * process, and each host keeps its own mark of how far it has read.
 */
#include "tests/web/support/WebHost.h"

#include <gtest/gtest.h>

#include "core/EngineLock.h"
#include "selksim/Control.h"
#include "web/Exports.h"

namespace WebTest {

namespace {

Common::shared_ptr<Common::OutputStreamToBuffer>& SharedLog() {
  // The holder is allocated and never deleted, so the stream is not torn down by static
  // destruction at exit.
  static auto* log = new Common::shared_ptr<Common::OutputStreamToBuffer>();
  if (log->Get() == nullptr) {
    *log = Common::shared_ptr<Common::OutputStreamToBuffer>(new Common::OutputStreamToBuffer());
    RegisterOutputStream(Common::shared_ptr<Common::OutputStream>(*log));
  }
  return *log;
}

}  // namespace

WebHost::WebHost() : m_log(SharedLog()) {
  ZAVOWEBCORE::StartNewEngine();
  Start();
  // Set after Start, so that the first TakeLog leaves out the lines of earlier hosts and of this
  // start.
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

const char kSmallEstate[] =
    R"({"controllers": [{"model": "PENRITH", "serialNumber": "WEB1", "physicalDrives": [{}, {}, {}],
        "arrays": [{"drives": [0, 1], "logicalDrives": [{"raid": "1"}]}]}]})";

void LoadSmallEstate() {
  std::string error;
  // A failed ASSERT returns from this function only; the calling test runs on.
  ASSERT_TRUE(SelkSim::Control::LoadScenarioText(kSmallEstate, &error)) << error;
}

ZAVOWEBCORE::RequestItems ActionItems(const std::string& query) {
  ZAVOWEBCORE::RequestItems items;
  const ZAVOWEBCORE::RequestRefusal refusal =
      ZAVOWEBCORE::ReadRequestItems(query, ZAVOWEBCORE::RequestKind::kAction, items);
  // Not fatal: a refused query fails the test, but the items are still returned.
  EXPECT_FALSE(refusal.IsRefused()) << query << ": " << refusal.reason << " " << refusal.item;
  return items;
}

}  // namespace WebTest
