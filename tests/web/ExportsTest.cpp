// The engine as a host other than quillon drives it: options, language,
// start, and a table of requests with their routes, content types and
// status prefixes; bad requests get a clear reply and change nothing.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "common/Zip.h"
#include "platform/Clock.h"
#include "platform/Locale.h"
#include "tests/support/TempDir.h"
#include "tests/web/support/WebHost.h"
#include "web/Exports.h"
#include "web/RequestHandler.h"

using WebTest::AnswerOf;
using WebTest::Reply;
using WebTest::SessionKeyOf;
using WebTest::StatusOf;

namespace {

// The folders come first because an ofstream creates none. Binary mode keeps each byte as given, a
// NUL included, and the temporary stream closes at the end of the statement, so the file is
// complete on return.
void WriteFile(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Writes the handler's name and the parameters it was given.
class EchoHandler : public ZAVOWEBCORE::CRequestHandler {
 public:
  EchoHandler(std::string name, const ZAVOWEBCORE::HandlerRequest& request)
      : m_name(std::move(name)), m_request(request) {}
  void Handle(std::ostream& out) override {
    out << m_name << "(";
    // Each raw item is followed by ";", so one parameter gives "tree(GUI_NAME_DEPTH=1;)" and none
    // gives "tree()"; the tests read from this which items got through to the handler.
    for (const ZAVOWEBCORE::RequestItem& item : m_request.parameters) out << item.raw << ";";
    out << ")";
  }

 private:
  std::string m_name;
  ZAVOWEBCORE::HandlerRequest m_request;
};

// One host and one web root serve the whole suite, so options, the language and the log carry over
// from test to test; a test that changes them has to leave a state the later ones can work with.
class ExportsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    runtime = new ZavoTest::ScopedRuntimeDir();
    site = new ZavoTest::TempDir();
    // The root lies one level below the temporary folder, which leaves room beside it for a file
    // that exists but is outside what may be served.
    root = site->Path() + "/root";
    // The length is given because the text holds a NUL: 12 characters of markup, the NUL and 5
    // more make 18. Built from the literal alone, the string would end at the NUL.
    WriteFile(root + "/index.htm", std::string("<p>index</p>\0bytes", 18));
    WriteFile(root + "/popup.htm", "popup");
    WriteFile(root + "/data.xml", "<x/>");
    WriteFile(root + "/plain.html", "plain");
    // Requested as page.htm. The doctype and the plain comment pass through, the undefined
    // ISOffline picks "off", the two mappings become the version and true or false, and the end
    // shrinks to "ac" because the "<!#" comment and the "dropped" block both vanish.
    WriteFile(root + "/page.frm",
              "<!DOCTYPE html><!-- c --><!.IfDefined=ISOffline>on<!.Else>off<!.EndIf>"
              "|<!.StringMappings=STR_ZAVOTEK_VERSION>|<!.StringMappings=STR_DYNAMIC_IS_LOCAL_ONLY>|"
              "<!#comment>a<!=x>dropped<!/>c");
    WriteFile(root + "/sub/inner.js", "inner();");
    WriteFile(site->Path() + "/secret.txt", "secret");
    // The link's own path lies inside the root, so comparing path text is not enough to tell that
    // its target is outside.
    std::filesystem::create_symlink(site->Path() + "/secret.txt", root + "/link.txt");
    WebTest::LoadSmallEstate();
    host = new WebTest::WebHost();
    ZAVOWEBCORE::GetWebServer().SetWebRoot(root);
    // Answers that start with "tree(" show that a request reached the handler; the refusal checks
    // rely on that text being absent.
    ZAVOWEBCORE::RegisterRequestHandler("device.js", [](const ZAVOWEBCORE::HandlerRequest& request) {
      return std::make_unique<EchoHandler>("tree", request);
    });
  }
  // Also removes the suite's folders; the engine itself lives on until exit.
  static void TearDownTestSuite() {
    // Taken down in the reverse order of the set-up, so the host is gone before the folders it was
    // given.
    delete host;
    host = nullptr;
    delete site;
    site = nullptr;
    delete runtime;
    runtime = nullptr;
  }

  // Static storage makes these pointers null until the set-up runs, even without an initialiser.
  static inline ZavoTest::ScopedRuntimeDir* runtime;
  static inline ZavoTest::TempDir* site;
  static inline std::string root;
  static inline WebTest::WebHost* host;
};

TEST_F(ExportsTest, OptionsAsTheHostSetsThem) {
  EXPECT_TRUE(IsOptionEnabled(0));
  EXPECT_TRUE(IsOptionEnabled(4));  // the host registered its log
  EXPECT_FALSE(IsOptionEnabled(7));
  EXPECT_FALSE(IsOptionEnabled(-1));
  EnableOption(4);  // only RegisterOutputStream sets it
  DisableOption(1);
  EnableOption(3);
  EXPECT_TRUE(IsOptionEnabled(3));
  DisableOption(3);  // not clearable
  EXPECT_TRUE(IsOptionEnabled(3));
  // Option 0 decides what the page's STR_DYNAMIC_IS_LOCAL_ONLY mapping yields: "false" while it is
  // on, "true" once it is off.
  DisableOption(0);
  // Comparing the position also checks the text in front: 15 characters of doctype, 10 of comment,
  // "off", a bar and 9 of version put "|true|" at 38. A missing match gives npos and fails too.
  EXPECT_EQ(host->Request("page.htm").body.find("|true|"),
            std::string("<!DOCTYPE html><!-- c -->off|9.40.12.0").size());
  // Put back on because the routing test expects "|false|" from the same page.
  EnableOption(0);
  EXPECT_FALSE(IsOptionEnabled(8));
  // Start is called twice in a row: the repeat has to answer 0 as well.
  EXPECT_EQ(Start(), 0);
  EXPECT_EQ(Start(), 0);
}

// The charset follows the language, and a known ZAVO_LANG outranks the caller's: "ja" in the query
// gives x-sjis to an English caller. The type does not follow from the extension alone, as
// popup.htm gets no charset while index.htm does.
TEST_F(ExportsTest, RequestsAreRoutedWithTheirContentTypes) {
  struct Case {
    const char* path;
    const char* query;
    const char* language;
    const char* type;
    std::string body;  // exact, or the start of it when prefix is set
    bool prefix = false;
  } cases[] = {
      {"index.htm", "", "en", "text/html; charset=ISO-8859-1", std::string("<p>index</p>\0bytes", 18)},
      {"index.htm", "ZAVO_LANG=ja", "en", "text/html; charset=x-sjis",
       std::string("<p>index</p>\0bytes", 18)},
      {"index.htm", "ZAVO_LANG=xx", "de", "text/html; charset=ISO-8859-1",
       std::string("<p>index</p>\0bytes", 18)},
      {"sub/inner.js", "", "zh", "application/x-javascript; charset=GB2312", "inner();"},
      {"popup.htm", "", "ja", "text/html", "popup"},
      {"plain.html", "", "zh", "text/html", "plain"},
      {"data.xml", "", "en", "text/xml", "<x/>"},
      {"noextension", "", "en", "text/html", ""},
      {"page.htm", "", "en", "text/html; charset=ISO-8859-1",
       "<!DOCTYPE html><!-- c -->off|9.40.12.0|false|ac"},
      {"strings.js", "", "de", "application/x-javascript; charset=ISO-8859-1",
       "GUI_NAME=\"GUI_NAME\";GUI_NAME_WORKING_DEVICE_ID=\"GUI_NAME_WORKING_DEVICE_ID\";", true},
      {"sessionexit.js", "", "en", "application/x-javascript; charset=ISO-8859-1",
       "SIGOKg_userSessionKey=\"\";var d1=\"OK\";"},
      {"hasSOBLogs.js", "", "en", "application/x-javascript; charset=ISO-8859-1",
       "SIGOKg_userSessionKey=\"\";var d1=0;"},
      {"beginSOBLog.js", "", "en", "application/x-javascript; charset=ISO-8859-1",
       "SIGOKg_userSessionKey=\"\";var d1=new CSOBLogs();"},
      {"folder/device.js.bak", "", "en", "text/html", "SIGOKg_userSessionKey=\"\";tree()"},
      {"ZAVO_Translations_de.zip", "", "en", "application/octet-stream", "PK", true},
      {"ZAVO_Updates_fr.zip", "", "en", "application/octet-stream", "PK", true},
      {"ZAVO_Updates_d.zip", "", "en", "application/octet-stream", ""},
      {"ZAVO_Updates_de.csv", "", "en", "text/html", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + "?" + c.query + " " + c.language);
    const Reply reply = host->Request(c.path, c.query, c.language);
    EXPECT_EQ(reply.contentType, c.type);
    if (c.prefix) {
      // Cutting the reply to the expected length is harmless for a short or empty body: substr
      // from 0 then returns what there is, and the comparison fails instead of throwing.
      EXPECT_EQ(reply.body.substr(0, c.body.size()), c.body);
    } else {
      EXPECT_EQ(reply.body, c.body);
    }
  }
  // An empty body alone does not tell a missing file from a name that is turned down, so the log
  // has to say which it was.
  const std::string log = host->TakeLog();
  EXPECT_NE(log.find("ZAVO: GET\t" + root + "/noextension: Not found"), std::string::npos) << log;
}

TEST_F(ExportsTest, TheStringTableFollowsTheLanguage) {
  const std::string german = host->Request("strings.js", "", "de").body;
  const size_t table = german.find("s_t=new Array();");
  ASSERT_NE(table, std::string::npos);
  const std::string last = "GUI_NAME_CONTROLLER_SHOULD_DISABLE_TOPOLOGY_VIEW\";";
  // Compares the characters that end exactly where the table begins, so nothing may stand between
  // the last GUI_NAME variable and the table.
  EXPECT_EQ(german.compare(table - last.size(), last.size(), last), 0);
  // Each string name is first a variable holding its own name, then the index under which the
  // table keeps the translated text.
  EXPECT_NE(german.find("STR_ZAVO_NOT_ADMIN=\"STR_ZAVO_NOT_ADMIN\";s_t[STR_ZAVO_NOT_ADMIN]=\"Sie m"),
            std::string::npos);
  // A forced language wins over the caller's, not over ZAVO_LANG.
  ASSERT_TRUE(SetLanguage("frx", 2));
  // Of "frx" the length 2 takes in just "fr", so the French text comes back although the caller
  // asks for German.
  EXPECT_NE(host->Request("strings.js", "", "de").body.find("s_t[STR_ZAVO_NOT_ADMIN]=\"Vous"),
            std::string::npos);
  EXPECT_NE(host->Request("strings.js", "ZAVO_LANG=de", "en").body.find("s_t[STR_ZAVO_NOT_ADMIN]=\"Sie"),
            std::string::npos);
  // A null pointer or a length of zero is turned down with false, unlike an unknown language,
  // which is accepted below and falls back to English.
  EXPECT_FALSE(SetLanguage(nullptr, 2));
  EXPECT_FALSE(SetLanguage("de", 0));
  ASSERT_TRUE(SetLanguage("../../etc", 9));  // not a language: English
  EXPECT_NE(host->Request("strings.js", "", "de").body.find("s_t[STR_ZAVO_NOT_ADMIN]=\"You must"),
            std::string::npos);
  // Leaves English forced for the tests that follow; those pick another language through ZAVO_LANG
  // or an archive's name, not through the caller's language.
  ASSERT_TRUE(SetLanguage("en", 2));
}

// The entries' names in archive order; with `dates`, also each entry's
// date as "Y-M-D h:m:s".
std::vector<std::string> EntriesOf(const std::string& archive, std::vector<std::string>* dates = nullptr) {
  // The archive is opened by path, so its bytes go to a temporary file first. The folder is
  // declared before the zip handle and outlives it: the handle is closed before the return
  // destroys the folder.
  ZavoTest::TempDir dir;
  const std::string path = dir.Path() + "/archive.zip";
  std::ofstream(path, std::ios::binary) << archive;
  unzFile zip = Common::Compression::OpenZipFile(path.c_str());
  std::vector<std::string> out;
  // An archive that cannot be opened yields an empty list, and an entry whose details cannot be
  // read ends the walk with the names found so far.
  for (int at = unzGoToFirstFile(zip); zip != nullptr && at == UNZ_OK; at = unzGoToNextFile(zip)) {
    unz_file_info64 info;
    char name[256];
    if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) break;
    out.push_back(name);
    // tm_mon counts from 0 and needs the 1 added below, while tm_year already holds the full year.
    const tm_unz& d = info.tmu_date;
    // Dates are appended and not cleared first, so one vector can gather those of several
    // archives.
    if (dates != nullptr)
      dates->push_back(std::to_string(d.tm_year) + "-" + std::to_string(d.tm_mon + 1) + "-" +
                       std::to_string(d.tm_mday) + " " + std::to_string(d.tm_hour) + ":" +
                       std::to_string(d.tm_min) + ":" + std::to_string(d.tm_sec));
  }
  Common::Compression::CloseUnzip(zip);
  return out;
}

TEST_F(ExportsTest, LanguageArchivesHoldTheirEntriesInOrder) {
  // Dated with the time they are made, as the report archives are.
  Platform::VirtualClock clock(1700000001);
  Platform::ScopedClock timed(clock);
  Platform::LocalTime local{};
  ASSERT_TRUE(Platform::ToLocalTime(clock.WallSeconds(), local));
  // Zip entries store seconds in steps of two. The clock is set to an odd second to show it:
  // 1700000001 falls on second 21 of its minute, and 21 / 2 * 2 gives the expected 20.
  const std::string made = std::to_string(local.year) + "-" + std::to_string(local.month) + "-" +
                           std::to_string(local.day) + " " + std::to_string(local.hour) + ":" +
                           std::to_string(local.minute) + ":" + std::to_string(local.second / 2 * 2);
  std::vector<std::string> dates;
  EXPECT_EQ(EntriesOf(host->Request("ZAVO_Updates_de.zip").body, &dates),
            (std::vector<std::string>{"str_de.h", "str_attributes_de.h", "str_help_de.h",
                                      "str_operations_de.h", "ZAVO_Updates_de.csv"}));
  // The folder in front of the name does not matter: the archive is still made, and its language
  // comes from the name.
  EXPECT_EQ(EntriesOf(host->Request("x/ZAVO_Translations_it.zip").body, &dates),
            (std::vector<std::string>{"ZAVO_updated_strings_it.csv", "ZAVO_unmodified_strings_it.csv",
                                      "ZAVO_added_strings_it.csv", "ZAVO_Updates_it.csv"}));
  // Five entries from the first archive and four from the second, all carrying the same time
  // because the virtual clock stands still.
  EXPECT_EQ(dates, std::vector<std::string>(9, made));
  // The code goes into entry names: only letters qualify.
  EXPECT_EQ(host->Request("ZAVO_Updates_/..zip").body, "");
}

TEST_F(ExportsTest, BadRequestsGetAClearReplyAndChangeNothing) {
  // Drops what earlier tests logged; a key they were handed would otherwise break the check below
  // that none was assigned.
  host->TakeLog();
  struct Case {
    const char* path;
    std::string query;
    std::string body;
  } cases[] = {
      {"../secret.txt", "", ""},
      {"sub/../../secret.txt", "", ""},
      {"/etc/passwd", "", ""},
      {"sub\\..\\..\\secret.txt", "", ""},
      {"link.txt", "", ""},  // a link out of the web root
      {"sub", "", ""},       // a directory
      {"", "", ""},
      // Longer than any request: refused whole, saying so.
      {"index.htm", std::string(4 << 20, 'a'), "The request is larger than 1048576 bytes; nothing was done."},
      {"device.js", "GUI_NAME=x&" + std::string(2 << 20, '&'),
       "The request is larger than 1048576 bytes; nothing was done."},
      {"persist.js", "", "SIGOKg_userSessionKey=\"\";var d1=\"\";"},  // no "OP": nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(host->Request(c.path, c.query).body, c.body);
  }
  const std::string log = host->TakeLog();
  // A request with parameters normally earns a new key, so its absence shows that the oversized
  // device.js query was stopped before that step.
  EXPECT_EQ(log.find("Assigned new session key"), std::string::npos) << log;
  EXPECT_NE(log.find("ZAVO: GET\t" + root + "/../secret.txt: Not found"), std::string::npos);
  // 4 << 20 is 4194304, the size of the query sent with index.htm; the log gives the size
  // received, the reply the limit.
  EXPECT_NE(log.find(": Refused: a query of 4194304 bytes"), std::string::npos);

  // Escapes the engine does not read are refused, in the request's
  // language, naming the item; nothing reaches the handler and no session
  // key is handed out.
  const struct {
    const char* query;
    const char* language;
    const char* type;
    std::string body;
  } refused[] = {
      {"GUI_NAME=%zz%2&A%3D=%3D%%&n=%5c", "en", "text/plain; charset=ISO-8859-1",
       "The request was refused and nothing was done. The item \"GUI_NAME\" holds a \"%\" that begins none "
       "of "
       "the escapes the engine reads."},
      {"ZAVO_LANG=de&GUI_NAME=%zz", "en", "text/plain; charset=ISO-8859-1",
       "Die Anfrage wurde abgelehnt; es wurde nichts ausgef\xFChrt. Das Element \"GUI_NAME\" enth\xE4lt ein "
       "\"%\", "
       "mit dem keine der gelesenen Escape-Folgen beginnt."},
      {"ZAVO_LANG=ja&GUI_NAME=%zz", "en", "text/plain; charset=x-sjis", "\x97\x76"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.query);
    const Reply reply = host->Request("device.js", c.query, c.language);
    EXPECT_TRUE(reply.refused);
    EXPECT_EQ(reply.contentType, c.type);
    // The expected text may be just the start of the reply: the Japanese row gives two bytes,
    // enough to show that the message was translated.
    EXPECT_EQ(reply.body.substr(0, c.body.size()), c.body);
    EXPECT_EQ(reply.body.find("tree("), std::string::npos);
  }
  // The log was emptied by the earlier TakeLog, so this covers the refused requests alone.
  EXPECT_EQ(host->TakeLog().find("Assigned new session key"), std::string::npos);
}

TEST_F(ExportsTest, TheStatusOfARequestWithParametersCarriesANewKey) {
  const Reply first = host->Request("device.js", "GUI_NAME_DEPTH=1");
  EXPECT_EQ(StatusOf(first.body), "OK");
  const std::string key = SessionKeyOf(first.body);
  // A key is 32 lower-case hexadecimal digits; the next check finds any other character.
  EXPECT_EQ(key.size(), 32u);
  EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
  // The key is logged as a prefix only.
  const std::string log = host->TakeLog();
  EXPECT_NE(log.find("ZAVO: Assigned new session key: " + key.substr(0, 8) + "..."), std::string::npos);
  // The first 8 digits may appear in the log, the whole key may not.
  EXPECT_EQ(log.find(key), std::string::npos);
  // The same key is kept; the key item does not reach the handler.
  const Reply again = host->Request("device.js", "ZAVO_USER_SESSION_KEY=" + key + "&GUI_NAME_DEPTH=1");
  EXPECT_EQ(SessionKeyOf(again.body), key);
  EXPECT_EQ(AnswerOf(again.body), "tree(GUI_NAME_DEPTH=1;)");
  // A key that merely contains an issued one is foreign.
  const Reply longer = host->Request("device.js", "ZAVO_USER_SESSION_KEY=" + key + "-1&GUI_NAME_DEPTH=1");
  // The foreign key gets the status "SE" and a fresh key, and the empty d1 in place of "tree("
  // shows that the handler did not run.
  EXPECT_EQ(StatusOf(longer.body), "SE");
  EXPECT_NE(SessionKeyOf(longer.body), key);
  EXPECT_EQ(AnswerOf(longer.body), "var d1=\"\";");
}

}  // namespace
