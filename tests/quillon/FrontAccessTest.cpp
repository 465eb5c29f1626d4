// The access rules of quillon's front: the key in the printed address, the
// cookies given for it, the origins refused and the key file.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include "quillon/FrontAccess.h"
#include "tests/support/TempDir.h"

namespace Quillon {
namespace {

TEST(FrontAccessTest, TheKeyItemIsTakenOutOfAQueryAndTheRestKept) {
  const struct {
    const char* query;
    bool found;
    const char* rest;
    const char* key;
    bool twice = false;  // two of the key items give different values
  } cases[] = {
      {"quillon-key=abc", true, "", "abc"},
      {"a=1&quillon-key=abc&b=2", true, "a=1&b=2", "abc"},
      {"quillon-key=abc&b=2", true, "b=2", "abc"},
      {"a=1&quillon-key=x&quillon-key=y", true, "a=1", "y", true},
      {"quillon-key=x&quillon-key&quillon-key=x", true, "", "x", true},
      {"quillon-key=x&a=1&quillon-key=x", true, "a=1", "x"},
      {"a=1&&quillon-key=abc", true, "a=1&", "abc"},
      {"quillon-key", true, "", ""},
      {"quillon-key=a=b", true, "", "a=b"},
      // Other items that merely look alike stay.
      {"quillon-keys=abc&xquillon-key=abc&quillon%2Dkey=abc", false,
       "quillon-keys=abc&xquillon-key=abc&quillon%2Dkey=abc", "unchanged"},
      {"", false, "", "unchanged"},
      {"a=1&&b", false, "a=1&&b", "unchanged"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    std::string query = c.query, key = "unchanged";
    bool twice = !c.twice;
    EXPECT_EQ(TakeKey(query, key, twice), c.found);
    EXPECT_EQ(query, c.rest);
    EXPECT_EQ(key, c.key);
    EXPECT_EQ(twice, c.twice);
  }
}

TEST(FrontAccessTest, SecretsAreRandomAndComparedWhole) {
  std::set<std::string> made;
  for (int i = 0; i < 16; ++i) {
    std::string secret;
    ASSERT_TRUE(MakeSecret(secret));
    EXPECT_EQ(secret.size(), 32u);
    EXPECT_EQ(secret.find_first_not_of("0123456789abcdef"), std::string::npos) << secret;
    made.insert(secret);
  }
  EXPECT_EQ(made.size(), 16u);
  const std::string secret = "0123456789abcdef0123456789abcdef";
  EXPECT_TRUE(SameSecret(secret, secret));
  for (const std::string& other :
       {std::string(), secret.substr(0, 31), secret + "0", "1" + secret.substr(1), secret.substr(0, 31) + "e",
        std::string(secret.data(), 16) + std::string(16, '\0')})
    EXPECT_FALSE(SameSecret(other, secret)) << other;
}

TEST(FrontAccessTest, OnlyPagesOfThisOriginAndRequestsOfNoPageAreTaken) {
  const struct {
    const char* origin;
    const char* site;
    bool other;
  } cases[] = {
      {nullptr, nullptr, false},
      {"http://127.0.0.1:8231", nullptr, false},
      {"http://localhost:8231", "same-origin", false},
      {nullptr, "none", false},
      {"http://127.0.0.1:8232", nullptr, true},
      {"http://127.0.0.1:82310", nullptr, true},
      {"http://127.0.0.1", nullptr, true},
      {"https://127.0.0.1:8231", nullptr, true},
      {"http://127.0.0.1:8231/", nullptr, true},
      {"null", nullptr, true},
      {"", nullptr, true},
      {nullptr, "same-site", true},
      {nullptr, "cross-site", true},
      {nullptr, "", true},
      {"http://127.0.0.1:8231", "cross-site", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.origin ? c.origin : "(none)") + " " + (c.site ? c.site : "(none)"));
    EXPECT_EQ(FromOtherOrigin(c.origin, c.site, 8231), c.other);
  }
}

TEST(FrontAccessTest, ACookieAdmitsOnlyTheUserItWasGivenToAndTheOneUsedLeastRecentlyIsForgotten) {
  FrontAccess access("0123456789abcdef0123456789abcdef", 8231);
  EXPECT_EQ(access.CookieName(), "quillon_8231");
  EXPECT_TRUE(access.KeyMatches("0123456789abcdef0123456789abcdef"));
  EXPECT_FALSE(access.KeyMatches("0123456789abcdef0123456789abcde"));
  const std::string first = access.Issue(1000);
  ASSERT_EQ(first.size(), 32u);
  EXPECT_NE(first, "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(access.SetCookie(first), "quillon_8231=" + first + "; Path=/; HttpOnly; SameSite=Strict");
  EXPECT_TRUE(access.Admits(first, 1000));
  EXPECT_FALSE(access.Admits(first, 1001));
  EXPECT_FALSE(access.Admits(first.substr(1), 1000));
  EXPECT_FALSE(access.Admits("", 1000));
  EXPECT_FALSE(access.Admits("0123456789abcdef0123456789abcdef", 1000));  // the key is no cookie
  std::vector<std::string> later;
  for (size_t i = 1; i < FrontAccess::kMaxCookies; ++i) later.push_back(access.Issue(0));
  // Full: the first, used just now, stays; the second, never used since it
  // was given, goes. A cookie refused for another user counts as no use.
  EXPECT_TRUE(access.Admits(first, 1000));
  EXPECT_FALSE(access.Admits(later[0], 1000));
  EXPECT_TRUE(access.Admits(access.Issue(0), 0));
  EXPECT_FALSE(access.Admits(later[0], 0));
  EXPECT_TRUE(access.Admits(first, 1000));
  EXPECT_TRUE(access.Admits(later[1], 0));
  // Used in turn, each is kept as long as it is used before the rest.
  for (size_t i = 0; i < 3 * FrontAccess::kMaxCookies; ++i) {
    EXPECT_TRUE(access.Admits(first, 1000)) << i;
    access.Issue(0);
  }
  EXPECT_FALSE(access.Admits(later[1], 0));
  EXPECT_FALSE(access.Admits(later.back(), 0));
}

TEST(FrontAccessTest, TheKeyFileIsItsOwnersAloneAndReplacesWhatWasThere) {
  ZavoTest::ScopedRuntimeDir runtime;
  const std::string directory = runtime.Path() + "/run";
  const std::string victim = runtime.Path() + "/victim";
  std::ofstream(victim) << "keep";
  std::string path, problem;
  // A stale file, and a link someone left in its place, are replaced.
  ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
  const std::string expected = directory + "/quillon-8231.key";
  ASSERT_EQ(symlink(victim.c_str(), expected.c_str()), 0);
  ASSERT_TRUE(WriteKeyFile(8231, "secret", path, problem)) << problem;
  EXPECT_EQ(path, expected);
  struct stat info {};
  ASSERT_EQ(lstat(path.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  std::stringstream text, kept;
  text << std::ifstream(path).rdbuf();
  EXPECT_EQ(text.str(), "secret\n");
  kept << std::ifstream(victim).rdbuf();
  EXPECT_EQ(kept.str(), "keep");
  ASSERT_TRUE(WriteKeyFile(8231, "other", path, problem)) << problem;
  std::stringstream again;
  again << std::ifstream(path).rdbuf();
  EXPECT_EQ(again.str(), "other\n");

  // A runtime directory others may write to is refused, and nothing written.
  ASSERT_EQ(chmod(directory.c_str(), 0777), 0);
  EXPECT_FALSE(WriteKeyFile(8232, "secret", path, problem));
  EXPECT_NE(problem.find("writable by group or others"), std::string::npos) << problem;
  EXPECT_NE(access((directory + "/quillon-8232.key").c_str(), F_OK), 0);
}

}  // namespace
}  // namespace Quillon

// The key is found wherever a reader might quote or log it: as sent, in
// capitals, with its escapes decoded once or twice.
TEST(FrontAccess, TheKeyIsFoundInAnySpellingAReaderMightQuote) {
  const std::string key = "0cb05a625d69cd0646ffe6e9045752ab";
  const struct {
    std::string text;
    bool holds;
  } cases[] = {
      {"/Test/x?a=" + key, true},
      {"quillon-key%3D0CB05A625D69CD0646FFE6E9045752AB", true},
      {"a=%30cb05a625d69cd0646ffe6e9045752ab", true},
      {"a=%2530cb05a625d69cd0646ffe6e9045752ab", true},
      {"a=%30%63%62" + key.substr(3), true},
      {key.substr(0, 31), false},
      {"a=0cb05a625d69cd0646ffe6e9045752a", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(Quillon::HoldsSecret(c.text, key), c.holds) << c.text;
}
