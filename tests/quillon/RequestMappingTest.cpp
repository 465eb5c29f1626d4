// Request targets, request records and the extension registry.

#include <gtest/gtest.h>

#include <fstream>

#include "platform/Registry.h"
#include "quillon/ExtensionRegistry.h"
#include "quillon/RequestMapping.h"
#include "tests/support/TempDir.h"

namespace Quillon {
namespace {

// One target and what MapTarget must make of it. For a status other than Mapped the three strings
// are empty, so a refused target may leave no part of itself in the result.
struct TargetCase {
  const char* target;
  TargetStatus status;
  const char* extension;
  const char* path;
  const char* query;
};

// The target is split at the first question mark, and the path is decoded once before its segments
// are checked: %2e%2E becomes .. and is refused, while ..%2e becomes the harmless name of three
// dots. An encoded slash acts as a slash in that check. The query stays encoded and may hold dots
// and slashes, but its escapes must be well formed. An empty path is allowed directly after the
// extension, though not after a directory.
TEST(MapTargetTest, TargetsAreSplitDecodedAndChecked) {
  const TargetCase cases[] = {
      {"/Zavotek/device.js", TargetStatus::Mapped, "Zavotek", "device.js", ""},
      {"/Zavotek/", TargetStatus::Mapped, "Zavotek", "", ""},
      {"/Zavotek/a/b%20c.htm?x=%41&y", TargetStatus::Mapped, "Zavotek", "a/b c.htm", "x=%41&y"},
      {"/Zavotek/action.js?", TargetStatus::Mapped, "Zavotek", "action.js", ""},
      {"/Zavotek/p?q=a/../b", TargetStatus::Mapped, "Zavotek", "p", "q=a/../b"},
      {"/Zavotek/..%2e/x", TargetStatus::Mapped, "Zavotek", ".../x", ""},
      // Malformed escapes, in the path or the query.
      {"/Zavotek/%zz", TargetStatus::BadRequest, "", "", ""},
      {"/Zavotek/a%4", TargetStatus::BadRequest, "", "", ""},
      {"/Zavotek/a?x=%", TargetStatus::BadRequest, "", "", ""},
      {"/Zavotek/a?x=%g0", TargetStatus::BadRequest, "", "", ""},
      // Not origin-form.
      {"http://127.0.0.1/Zavotek/a", TargetStatus::BadRequest, "", "", ""},
      {"", TargetStatus::BadRequest, "", "", ""},
      // Paths that could leave the base directory, or name no extension.
      {"/Zavotek/../secret", TargetStatus::NotFound, "", "", ""},
      {"/Zavotek/a/../../secret", TargetStatus::NotFound, "", "", ""},
      {"/Zavotek/%2e%2E/secret", TargetStatus::NotFound, "", "", ""},
      {"/Zavotek/./a", TargetStatus::NotFound, "", "", ""},
      {"/Zavotek/a%2f..%2f..%2fsecret", TargetStatus::NotFound, "", "", ""},
      {"/Zavotek/a%5c..%5csecret", TargetStatus::NotFound, "", "", ""},
      {"/Zavotek/a%00.htm", TargetStatus::NotFound, "", "", ""},
      {"/Zavotek//etc/passwd", TargetStatus::NotFound, "", "", ""},
      {"/Zavotek/dir/", TargetStatus::NotFound, "", "", ""},
      {"/..%2fZavotek/a", TargetStatus::NotFound, "", "", ""},
      {"/Zavotek", TargetStatus::NotFound, "", "", ""},
      {"/", TargetStatus::NotFound, "", "", ""},
      {"//a", TargetStatus::NotFound, "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    MappedTarget mapped;
    std::string why;
    EXPECT_EQ(MapTarget(c.target, mapped, why), c.status);
    EXPECT_EQ(mapped.extension, c.extension);
    EXPECT_EQ(mapped.path, c.path);
    EXPECT_EQ(mapped.query, c.query);
    // A reason is given for every refusal and for nothing else.
    EXPECT_EQ(why.empty(), c.status == TargetStatus::Mapped);
  }
}

TEST(RequestFieldsTest, RecordFieldsFollowTheExtensionAndTheRequest) {
  Extension extension{"Zavotek", "/m.so", "Proc", "/srv/html", "", "", ""};
  MappedTarget target{"Zavotek", "dir/page.htm", "a=1"};
  RequestFields get = BuildRequestFields(extension, target, "GET", "", "");
  EXPECT_EQ(get.fullUrl, "quillon://Zavotek/dir/page.htm");
  EXPECT_EQ(get.urlPath, "/srv/html/dir/page.htm");
  EXPECT_EQ(get.urlBase, "/srv/html");
  EXPECT_EQ(get.method, "GET");
  EXPECT_EQ(get.query, "a=1");
  EXPECT_EQ(get.contentType, "");

  // The body of a POST is appended to the target's query with an ampersand, so the extension finds
  // both in the one query field.
  RequestFields post =
      BuildRequestFields(extension, target, "POST", "b=2&c=3", "application/x-www-form-urlencoded");
  EXPECT_EQ(post.query, "a=1&b=2&c=3");
  EXPECT_EQ(post.contentType, "application/x-www-form-urlencoded");
  // With no query in the target the body stands alone, without a leading ampersand.
  target.query.clear();
  EXPECT_EQ(BuildRequestFields(extension, target, "POST", "b=2", "").query, "b=2");
  // A base that already ends in a slash gets no second one, so both spellings give the same
  // urlPath.
  extension.urlBase = "/srv/html/";
  EXPECT_EQ(BuildRequestFields(extension, target, "GET", "", "").urlPath, "/srv/html/dir/page.htm");
}

class RegistryTest : public ::testing::Test {
 protected:
  // Each call overwrites the same file, so a loop may call it once per case. The temporary stream
  // is destroyed at the end of its statement, which flushes and closes the file before the path is
  // returned.
  std::string Write(const std::string& text) {
    std::string file = m_dir.Path() + "/quillon.conf";
    std::ofstream(file) << text;
    return file;
  }
  ZavoTest::TempDir m_dir;
};

// A relative Module is taken from the directory of the file, an absolute one stays as it is.
// Blanks around names and values are dropped, lines starting with # or ; are skipped, and keys
// outside Apps, such as Settings, yield no extension. Entries left out come back as empty strings.
TEST_F(RegistryTest, ExtensionsAreReadWithPathsBesideTheFile) {
  std::string file = Write(
      "# extensions\n"
      "[Settings]\n"
      "Other = kept apart\n"
      "\n"
      "[Apps\\Zavotek]\n"
      "  Module = lib/libzavocore.so \n"
      "Entry=QuillonExtensionProc\n"
      "UrlBase = /srv/html\n"
      "; optional entries\n"
      "InitSession = Init\n"
      "StartRequest = Begin\n"
      "EndRequest = End\n"
      "[Apps\\Second-1.x]\n"
      "Module = /abs/second.so\n"
      "Entry = Proc\n");
  std::vector<Extension> extensions;
  std::string problem;
  ASSERT_TRUE(ReadExtensionRegistry(file, extensions, problem)) << problem;
  // An ASSERT, because the lines below index both elements.
  ASSERT_EQ(extensions.size(), 2u);
  const Extension& first = extensions[0];
  EXPECT_EQ(first.name, "Zavotek");
  EXPECT_EQ(first.module, m_dir.Path() + "/lib/libzavocore.so");
  EXPECT_EQ(first.entry, "QuillonExtensionProc");
  EXPECT_EQ(first.urlBase, "/srv/html");
  EXPECT_EQ(first.initSession, "Init");
  EXPECT_EQ(first.startRequest, "Begin");
  EXPECT_EQ(first.endRequest, "End");
  EXPECT_EQ(extensions[1].name, "Second-1.x");
  EXPECT_EQ(extensions[1].module, "/abs/second.so");
  EXPECT_EQ(extensions[1].urlBase, "");
  EXPECT_EQ(extensions[1].initSession, "");
}

TEST_F(RegistryTest, BadFilesAreRefusedWithTheReason) {
  const struct {
    const char* text;
    const char* reason;
  } cases[] = {
      {"", "no extension"},
      {"[Apps\\A]\nEntry = P\n", "Module is missing"},
      {"[Apps\\A]\nModule = m.so\n", "Entry is missing"},
      {"[Apps\\A]\nModule = m.so\nEntry = P\nStartRequst = S\n", "unknown value StartRequst"},
      {"[Apps\\a/b]\nModule = m.so\nEntry = P\n", "only letters"},
      {"[Apps\\Global\\x]\nModule = m.so\nEntry = P\n", "only letters"},
      {"[Apps\\]\nModule = m.so\nEntry = P\n", "only letters"},
      {"Module = m.so\n", ":1: a value before the first [key]"},
      {"[Apps\\A]\nModule m.so\n", ":2: expected Name = value"},
      {"[Apps\\A]\nModule = a\nModule = b\n", ":3: the value Module appears twice"},
      {"[Apps\\A]\n[Apps\\A]\n", ":2: the key [Apps\\A] appears twice"},
      {"[Apps\\A\n", ":1: a key is written [Path]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<Extension> extensions;
    std::string problem;
    EXPECT_FALSE(ReadExtensionRegistry(Write(c.text), extensions, problem));
    EXPECT_NE(problem.find(c.reason), std::string::npos) << problem;
    // A refused file hands back no extension, not even those read before the error.
    EXPECT_TRUE(extensions.empty());
  }
  std::vector<Extension> extensions;
  std::string problem;
  EXPECT_FALSE(ReadExtensionRegistry(m_dir.Path() + "/missing.conf", extensions, problem));
  EXPECT_NE(problem.find("cannot be read"), std::string::npos);
}

}  // namespace
}  // namespace Quillon
