// quillon's entry: the path from the URL, the web root from the first
// request of an administrator, the reply handed back as pointers.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <streambuf>
#include <vector>

#include "tables/RequestLimits.h"
#include "tests/support/TempDir.h"
#include "tests/web/support/WebHost.h"
#include "web/Exports.h"
#include "web/LanguageMapper.h"
#include "web/RequestHandler.h"
#include "web/WebPath.h"

namespace {

struct Answer {
  int32_t result;
  std::string body;
  uint32_t bodyLength;
  std::string contentType;
};

Answer Call(const char* url, const char* base, const char* query = "", const char* type = "") {
  const QuillonRequest request = {url, "unused", base, "GET", query, type};
  char* body = nullptr;
  char* contentType = nullptr;
  uint32_t bodyLength = 99, typeLength = 99;
  Answer answer;
  answer.result = QuillonExtensionProc(&request, &body, &bodyLength, &contentType, &typeLength);
  EXPECT_NE(body, nullptr);
  EXPECT_NE(contentType, nullptr);
  answer.body.assign(body, bodyLength);
  answer.bodyLength = bodyLength;
  answer.contentType.assign(contentType, typeLength);
  EXPECT_EQ(typeLength, std::strlen(contentType));
  return answer;
}

TEST(Quillon, NotAnAdministratorUntilOneStartsTheEngine) {
  ZavoTest::ScopedRuntimeDir runtime;
  ZavoTest::TempDir site;
  std::ofstream(site.Path() + "/index.htm") << "<p>hello</p>";
  ASSERT_TRUE(SetLanguage("de", 2));
  testing::internal::CaptureStderr();
  ZAVOWEBCORE::SetAdministratorCheck([] { return false; });
  const Answer first = Call("quillon://Zavotek/index.htm", site.Path().c_str());
  const Answer second = Call("quillon://Zavotek/index.htm", site.Path().c_str());
  const std::string shown = testing::internal::GetCapturedStderr();
  EXPECT_EQ(first.result, 0);
  EXPECT_NE(first.body.find("Sie m"), std::string::npos) << first.body;
  EXPECT_EQ(first.contentType, "text/html; charset=ISO-8859-1");
  EXPECT_EQ(second.body, first.body);
  // The message is shown once.
  EXPECT_EQ(shown.find("zavocore: Sie m"), 0u) << shown;
  EXPECT_EQ(shown.find("zavocore:", 1), std::string::npos) << shown;

  ZAVOWEBCORE::SetAdministratorCheck([] { return true; });
  const Answer served = Call("quillon://Zavotek/index.htm", site.Path().c_str());
  EXPECT_EQ(served.body, "<p>hello</p>");
  EXPECT_EQ(served.contentType, "text/html; charset=ISO-8859-1");
  // The web root stays that of the starting request.
  EXPECT_EQ(Call("quillon://Zavotek/index.htm", "/elsewhere").body, "<p>hello</p>");
  EXPECT_EQ(ZAVOWEBCORE::GetWebServer().GetWebRoot(), site.Path());

  // A URL that is not the extension's names nothing; an empty reply is an
  // empty text, and says that nothing is there, as does a file that is not
  // there.
  const Answer empty = Call("quillon://", site.Path().c_str());
  EXPECT_EQ(empty.result, kQuillonNotFound);
  EXPECT_EQ(empty.body, "");
  EXPECT_EQ(empty.bodyLength, 0u);
  EXPECT_EQ(empty.contentType, "text/plain");
  const Answer missing = Call("quillon://Zavotek/missing.htm", site.Path().c_str());
  EXPECT_EQ(missing.result, kQuillonNotFound);
  EXPECT_EQ(missing.body, "");
  EXPECT_EQ(missing.contentType, "text/html; charset=ISO-8859-1");
  // A content type that does not fit is cut to 255 characters; the query reaches the dispatcher.
  const std::string longType(300, 't');
  const Answer script = Call("quillon://Zavotek/sessionexit.js", site.Path().c_str(), "", longType.c_str());
  EXPECT_EQ(script.body, "SIGOKg_userSessionKey=\"\";var d1=\"OK\";");
  EXPECT_EQ(Call("quillon://Zavotek/x.js", site.Path().c_str(), "ZAVO_LANG=ja").contentType,
            "application/x-javascript; charset=x-sjis");
  const QuillonRequest nulls = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  char* body = nullptr;
  char* type = nullptr;
  uint32_t bodyLength = 1, typeLength = 1;
  EXPECT_EQ(QuillonExtensionProc(&nulls, &body, &bodyLength, &type, &typeLength), kQuillonNotFound);
  EXPECT_EQ(bodyLength, 0u);
}

TEST(Quillon, OnlyTheExtensionsOwnUrlsNameAPath) {
  ZavoTest::ScopedRuntimeDir runtime;
  ZavoTest::TempDir site;
  std::ofstream(site.Path() + "/index.htm") << "<p>hello</p>";
  std::ofstream(site.Path() + "/page.htm") << "<p>page</p>";
  ZAVOWEBCORE::SetAdministratorCheck([] { return true; });
  // Started, unless a test before did, then served from this site.
  Call("quillon://Zavotek/index.htm", site.Path().c_str());
  ZAVOWEBCORE::GetWebServer().SetWebRoot(site.Path());
  const struct {
    const char* url;
    const char* body;  // null: nothing is there
  } cases[] = {
      {"quillon://Zavotek/page.htm", "<p>page</p>"},
      {"quillon://Zavotek/", "<p>hello</p>"},
      // Other texts as long as the extension's prefix, which the path would
      // be read after.
      {"quillon://Zavotex/page.htm", nullptr},
      {"quillon://zavotek/page.htm", nullptr},
      {"QUILLON://ZAVOTEK/page.htm", nullptr},
      {"quillon://Zavo/te/page.htm", nullptr},
      {"quillon:/Zavotek//page.htm", nullptr},
      {"http://quillon.ex/page.htm", nullptr},
      {"xxxxxxxxxxxxxxxxxxpage.htm", nullptr},
      {"quillon://Other/./page.htm", nullptr},
      {"quillon://Zavotek", nullptr},
      {"quillon://", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const Answer answer = Call(c.url, site.Path().c_str());
    if (c.body != nullptr) {
      EXPECT_EQ(answer.result, 0);
      EXPECT_EQ(answer.body, c.body);
    } else {
      EXPECT_EQ(answer.result, kQuillonNotFound);
      EXPECT_EQ(answer.body, "");
    }
  }
}

TEST(Quillon, AQueryLongerThanAnyRequestIsRefusedSayingSo) {
  ZavoTest::ScopedRuntimeDir runtime;
  ZavoTest::TempDir site;
  ZAVOWEBCORE::SetAdministratorCheck([] { return true; });
  // The limit is the request's, query and posted form together (an item
  // the dispatcher reads itself, so that no session key is handed out).
  const std::string name = "GUI_FILE_NAME=";
  const std::string fits = name + std::string(RequestLimits::kMaxRequestBytes - name.size(), 'b');
  const Answer served = Call("quillon://Zavotek/sessionexit.js", site.Path().c_str(), fits.c_str());
  EXPECT_EQ(served.result, 0);
  EXPECT_EQ(served.body, "SIGOKg_userSessionKey=\"\";var d1=\"OK\";");
  const std::string longer = fits + "b";
  const Answer refused = Call("quillon://Zavotek/sessionexit.js", site.Path().c_str(), longer.c_str());
  EXPECT_EQ(refused.result, kQuillonTooLarge);
  EXPECT_EQ(refused.body, "The request is larger than 1048576 bytes; nothing was done.");
  EXPECT_EQ(refused.contentType, "text/plain");
}

// A handler that writes part of its reply, then runs out of memory: by an
// allocation that throws, or by its reply's stream failing to grow (a stream
// that cannot grow stops taking bytes without a word).
class RunsOutOfMemory : public ZAVOWEBCORE::CRequestHandler {
 public:
  explicit RunsOutOfMemory(bool throws) : m_throws(throws) {}
  void Handle(std::ostream& out) override {
    out << "var d1=partial";
    if (m_throws) throw std::bad_alloc();
    out.setstate(std::ios::badbit);
  }

 private:
  bool m_throws;
};

TEST(Quillon, ARequestThatRunsOutOfMemoryEndsWithAnErrorAndTheNextIsServed) {
  ZavoTest::ScopedRuntimeDir runtime;
  ZavoTest::TempDir site;
  ZAVOWEBCORE::SetAdministratorCheck([] { return true; });
  ASSERT_TRUE(SetLanguage("en", 2));
  const std::string error =
      "There was not enough memory to answer this request, so it was stopped. Try again.";
  for (const bool throws : {true, false}) {
    SCOPED_TRACE(throws ? "throws" : "stream fails");
    ZAVOWEBCORE::RegisterRequestHandler("device.js", [throws](const ZAVOWEBCORE::HandlerRequest&) {
      return std::make_unique<RunsOutOfMemory>(throws);
    });
    const Answer failed = Call("quillon://Zavotek/device.js", site.Path().c_str(), "GUI_NAME_DEPTH=0");
    EXPECT_EQ(failed.result, kQuillonFailed);
    EXPECT_EQ(failed.body, error);
    EXPECT_EQ(failed.contentType, "text/plain; charset=ISO-8859-1");
    // A host other than quillon gets the same text, not the reply's first part.
    StringTransporter type("", 256);
    LocalAppOutputAcceptor reply;
    ProcessRequest("GET", "device.js", "en", "GUI_NAME_DEPTH=0", &type, &reply);
    EXPECT_EQ(reply.Body(), error);

    const Answer next = Call("quillon://Zavotek/sessionexit.js", site.Path().c_str());
    EXPECT_EQ(next.result, 0);
    EXPECT_EQ(next.body, "SIGOKg_userSessionKey=\"\";var d1=\"OK\";");
  }
  ZAVOWEBCORE::RegisterRequestHandler("device.js", nullptr);
}

// A handler whose reply is larger than the sink it is copied into takes.
class WritesMuch : public ZAVOWEBCORE::CRequestHandler {
 public:
  void Handle(std::ostream& out) override { out << "var d1=\"" << std::string(4096, 'x') << "\";"; }
};

// A host's sink whose stream takes a few bytes only, as one that cannot grow.
class ShortSink : public AppDataResponseAcceptor {
 public:
  ShortSink() : m_taking(&m_buffer) { m_stream = &m_taking; }
  void ResponseComplete(bool complete) override { completes.push_back(complete); }
  std::vector<bool> completes;

 private:
  class Buffer : public std::streambuf {
    int_type overflow(int_type ch) override { return ++m_taken > 16 ? traits_type::eof() : ch; }
    int m_taken = 0;
  };
  Buffer m_buffer;
  std::iostream m_taking;
};

// The copy of a finished reply into the sink fails part way (here: the sink
// takes no more, as a stream that cannot grow takes no more): the request
// ends with the out-of-memory text in its language, never with the part
// that was copied.
TEST(Quillon, AReplyThatCannotBeCopiedWholeEndsWithAnErrorAndTheNextIsServed) {
  ZavoTest::ScopedRuntimeDir runtime;
  ZavoTest::TempDir site;
  ZAVOWEBCORE::SetAdministratorCheck([] { return true; });
  ASSERT_TRUE(SetLanguage("en", 2));
  ZAVOWEBCORE::RegisterRequestHandler(
      "device.js", [](const ZAVOWEBCORE::HandlerRequest&) { return std::make_unique<WritesMuch>(); });
  ZAVOWEBCORE::SetQuillonReplyLimit(1024);
  for (const char* language : {"en", "de"}) {
    SCOPED_TRACE(language);
    const Common::string text = ZAVOWEBCORE::GetLanguageMapper(language)->MapString("STR_REQUEST_OUT_OF_MEMORY");
    const std::string query = std::string("ZAVO_LANG=") + language + "&GUI_NAME_DEPTH=0";
    const Answer failed = Call("quillon://Zavotek/device.js", site.Path().c_str(), query.c_str());
    EXPECT_EQ(failed.result, kQuillonFailed);
    EXPECT_EQ(failed.body, std::string(text.CStr(), text.Length()));
    EXPECT_EQ(failed.contentType, "text/plain; charset=ISO-8859-1");
  }
  ZAVOWEBCORE::SetQuillonReplyLimit(UINT32_MAX);
  const Answer whole = Call("quillon://Zavotek/device.js", site.Path().c_str(), "GUI_NAME_DEPTH=0");
  EXPECT_EQ(whole.result, 0);
  EXPECT_NE(whole.body.find(std::string(4096, 'x') + "\";"), std::string::npos) << whole.body.size();

  // A host's own sink learns that the reply is not whole.
  StringTransporter type("", 256);
  LocalAppOutputAcceptor small(1024);
  ProcessRequest("GET", "device.js", "en", "GUI_NAME_DEPTH=0", &type, &small);
  EXPECT_TRUE(small.Failed());
  ShortSink sink;
  ProcessRequest("GET", "device.js", "en", "GUI_NAME_DEPTH=0", &type, &sink);
  EXPECT_EQ(sink.completes, std::vector<bool>{false});
  LocalAppOutputAcceptor roomy;
  ProcessRequest("GET", "device.js", "en", "GUI_NAME_DEPTH=0", &type, &roomy);
  EXPECT_FALSE(roomy.Failed());
  EXPECT_NE(roomy.Body().find(std::string(4096, 'x')), std::string::npos);
  ZAVOWEBCORE::RegisterRequestHandler("device.js", nullptr);
}

TEST(Quillon, TheDefaultWebRootIsBesideTheLibrary) {
  const std::string root = ZAVOWEBCORE::BuildDefaultWebRoot();
  EXPECT_TRUE(root.ends_with("/HTML")) << root;
}

}  // namespace
