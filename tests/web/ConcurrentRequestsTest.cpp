// Hosts that call the exports from several threads are served one call at a
// time (the engine lock): every reply is whole and its own.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/support/TempDir.h"
#include "tests/web/support/WebHost.h"

// Its own names, apart from those of the files it is compiled with.
namespace ConcurrentRequestsFile {

namespace {

TEST(ConcurrentRequests, EachThreadGetsItsOwnWholeReply) {
  ZavoTest::ScopedRuntimeDir runtime;
  WebTest::LoadSmallEstate();
  WebTest::WebHost host;
  const std::string german = host.Request("strings.js", "", "de").body;
  const std::string french = host.Request("strings.js", "", "fr").body;
  ASSERT_NE(german, french);
  std::vector<std::thread> threads;
  std::vector<int> wrong(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        const bool de = (t + i) % 2 == 0;
        if (host.Request("strings.js", "", de ? "de" : "fr").body != (de ? german : french)) ++wrong[t];
        const std::string session = host.Request("device.js", "GUI_NAME_DEPTH=1").body;
        if (WebTest::SessionKeyOf(session).size() != 32) ++wrong[t];
        IsOptionEnabled(0);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

}  // namespace

}  // namespace ConcurrentRequestsFile
