// zavopipe against a host that serves the pipe with the engine itself:
// the request goes through the engine's ProcessRequest export and the reply
// frame carries its content type and body.

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ModulePath.h"
#include "tests/support/TempDir.h"
#include "tests/zavopipe/support/PipeTestHost.h"
#include "tests/zavopipe/support/RunProgram.h"
#include "web/Zavocore.h"

namespace {

std::string Program() {
  if (const char* set = std::getenv("ZAVOPIPE_PROGRAM"); set && *set) return set;
  std::string self = Platform::ExecutablePath();
  return self.substr(0, self.rfind("/tests/")) + "/zavopipe/zavopipe";
}

int32_t Engine(const ZavoTest::ServiceRequest& request, std::ostream& body, std::string& contentType) {
  StringTransporter type("", 256);
  LocalAppOutputAcceptor acceptor;
  ProcessRequest(request.method.c_str(), request.path.c_str(), request.language.c_str(),
                 request.query.c_str(), &type, &acceptor);
  body << acceptor.Body();
  contentType = type.Data();
  return 0;
}

// The header and body of the one frame on standard output.
std::pair<std::string, std::string> Frame(const std::string& out) {
  if (out.empty()) return {};
  const size_t n = static_cast<unsigned char>(out[0]);
  if (out.size() < 5 + n) return {};
  return {out.substr(1, n), out.substr(5 + n)};
}

TEST(EngineRelay, ARequestIsAnsweredByTheEngine) {
  ZavoTest::ScopedRuntimeDir runtime;
  Start();
  ZavoTest::PipeTestHost host("ZavoEngine", Engine);
  ASSERT_TRUE(host.Created());
  host.Start();
  const auto run = [](const std::string& path, const std::string& language, const std::string& posted) {
    std::vector<std::string> args = {
        Program(), "ZavoEngine", "Global\\ZavoMutex", "POST", path, language, "", "1", "8", "9"};
    if (!posted.empty()) args.push_back(posted);
    const ZavoTest::ProgramRun result = ZavoTest::RunProgram(Program(), args);
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    return Frame(result.out);
  };
  EXPECT_EQ(run("sessionexit.js", "en", ""),
            std::make_pair(std::string("application/x-javascript; charset=ISO-8859-1"),
                           std::string("SIGOKg_userSessionKey=\"\";var d1=\"OK\";")));
  // The posted data reaches the engine as query items.
  const auto strings = run("strings.js", "en", "ZAVO_LANG=ja");
  EXPECT_EQ(strings.first, "application/x-javascript; charset=x-sjis");
  EXPECT_EQ(strings.second.rfind("GUI_NAME=\"GUI_NAME\";", 0), 0u);
  host.Stop();
  EXPECT_EQ(host.Processed(), 2);
}

}  // namespace
