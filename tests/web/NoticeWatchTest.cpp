// The library's change notices are watched from the engine's start: a change
// the controller makes by itself after the start-up discovery, before any
// page asked for the tree's mark, shows in the page's first tree read; and
// a library that refuses the first registration (not ready yet) is asked
// again at the next request, so that a drive it then fails by itself is
// heard by the pages' looks, and a drive that failed while nothing was
// watched is learnt once the registration is taken. Each case starts its
// own engine, one after the other in one process.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "platform/Clock.h"
#include "selksim/Control.h"
#include "tables/Selk.h"
#include "tests/selk/support/LibraryDouble.h"
#include "tests/support/TempDir.h"
#include "tests/web/support/WebHost.h"
#include "web/TreeChanges.h"

using nlohmann::json;
using WebTest::FormEncoded;
using WebTest::SessionKeyOf;
using WebTest::StatusOf;
using WebTest::VarOf;
namespace Control = SelkSim::Control;

namespace {

// Array A on drives 0 to 3 (logical drive 0, RAID 5); drives 4 and 5 free.
json Estate() {
  json drives = json::array();
  for (unsigned n = 0; n < 6; ++n)
    drives.push_back({{"number", n}, {"interface", "SAS"}, {"media", "rotating"}, {"blocks", 100000000}});
  return {{"controllers",
           {{{"model", "PENRITH"},
             {"serialNumber", "NOTICES"},
             {"physicalDrives", drives},
             {"arrays", {{{"drives", {0, 1, 2, 3}}, {"logicalDrives", {{{"number", 0}, {"raid", "5"}}}}}}}}}}};
}

// The library as it is, but for its first registrations of change notices
// (both kinds, as the engine asks for them), which it refuses as not ready:
// the first two by default, the engine's first ask.
class SlowToStartLibrary : public SelkTest::LibraryDouble {
 public:
  explicit SlowToStartLibrary(int refused = kRefused) : m_refused(refused) {}

  uint32_t SetObjectInfo(SELK_HANDLE handle, uint32_t infoClass, uint32_t reserved, void* block,
                         uint32_t* length) override {
    if (infoClass == SELK_INFO_REGISTER_NOTICE && ++registrations <= m_refused) return SELK_STATUS_NOT_READY;
    return LibraryDouble::SetObjectInfo(handle, infoClass, reserved, block, length);
  }

  static constexpr int kRefused = 2;
  int registrations = 0;

 private:
  const int m_refused;
};

class NoticeWatch : public ::testing::Test {
 protected:
  void SetUp() override {
    Platform::SetClock(&clock);
    std::string error;
    ASSERT_TRUE(Control::LoadScenarioText(Estate().dump(), &error)) << error;
  }
  void TearDown() override { Platform::SetClock(nullptr); }

  // The page's first request: the tree's headers, which discovers the estate.
  void Start() {
    host = std::make_unique<WebTest::WebHost>();
    const WebTest::Reply first = host->Request("device.js", "GUI_NAME_INCLUDE_HEADERS_ONLY=GUI_VALUE_TRUE");
    ASSERT_EQ(StatusOf(first.body), "OK") << first.body;
    key = SessionKeyOf(first.body);
    ASSERT_FALSE(key.empty());
  }

  // The page's tree read with its mark; the tree's text in `tree`.
  std::string Read(std::string& tree) {
    const WebTest::Reply reply =
        host->Request("device.js", "ZAVO_USER_SESSION_KEY=" + key + "&GUI_NAME_INCLUDE_TREE_MARK=GUI_VALUE_TRUE");
    EXPECT_EQ(StatusOf(reply.body), "OK") << reply.body;
    tree = reply.body;
    return VarOf(reply.body, "g_treeMark");
  }

  // The page's look: "1" when the tree changed from the mark.
  std::string Look(const std::string& mark) {
    const WebTest::Reply reply =
        host->Request("device.js", "ZAVO_USER_SESSION_KEY=" + key + "&GUI_NAME_TREE_MARK=" + FormEncoded(mark));
    EXPECT_EQ(StatusOf(reply.body), "OK") << reply.body;
    return VarOf(reply.body, "g_treeChanged");
  }

  Platform::VirtualClock clock;
  ZavoTest::ScopedRuntimeDir runtime;
  std::unique_ptr<WebTest::WebHost> host;
  std::string key;
};

TEST_F(NoticeWatch, AChangeBeforeThePagesFirstMarkShowsInItsFirstRead) {
  Start();
  // The estate is discovered; the drive fails before any page asked for
  // the mark, and nobody asks the engine to read the controller.
  ASSERT_TRUE(Control::FailDrive(0, 4));
  Control::WaitForNotices();
  std::string tree;
  const std::string mark = Read(tree);
  EXPECT_NE(tree.find("ATTR_VALUE_STATUS_FAILED"), std::string::npos) << "the page's first tree";
  EXPECT_EQ(Look(mark), "0");
}

TEST_F(NoticeWatch, ARegistrationTheLibraryRefusedIsAskedAgainAtTheNextRequest) {
  SlowToStartLibrary library;
  Start();
  // The library's first answer is that it is not ready; the page's next
  // requests come, and nothing else asks again by itself.
  std::string tree;
  const std::string mark = Read(tree);
  ASSERT_EQ(tree.find("ATTR_VALUE_STATUS_FAILED"), std::string::npos);
  EXPECT_EQ(Look(mark), "0");
  const int registered = library.registrations;
  EXPECT_GT(registered, SlowToStartLibrary::kRefused) << "asked again after the refusal";

  // Now the library tells of a drive it failed by itself: the page's next
  // look hears of it, and the tree read after it shows it.
  ASSERT_TRUE(Control::FailDrive(0, 4));
  Control::WaitForNotices();
  EXPECT_EQ(Look(mark), "1");
  Read(tree);
  EXPECT_NE(tree.find("ATTR_VALUE_STATUS_FAILED"), std::string::npos);
  // Registered once taken: not asked at every request.
  EXPECT_EQ(library.registrations, registered);
}

// The library is slower still: it refuses the start-up's registrations and
// those of the page's next requests, and a drive fails meanwhile, with
// nothing watched to tell of it. The registration it then takes counts as
// a notice: the page's look learns of the drive.
TEST_F(NoticeWatch, ADriveThatFailedWhileNothingWasWatchedIsLearntOnceTheRegistrationIsTaken) {
  // Two asks at the first request (the discovery's and the catch-up's),
  // one at the next.
  SlowToStartLibrary library(6);
  Start();
  std::string tree;
  const std::string mark = Read(tree);
  ASSERT_EQ(tree.find("ATTR_VALUE_STATUS_FAILED"), std::string::npos);
  ASSERT_EQ(library.registrations, 6) << "refused at every request so far";

  ASSERT_TRUE(Control::FailDrive(0, 4));
  Control::WaitForNotices();
  EXPECT_EQ(Look(mark), "1");
  EXPECT_GT(library.registrations, 6);
  Read(tree);
  EXPECT_NE(tree.find("ATTR_VALUE_STATUS_FAILED"), std::string::npos);
}

}  // namespace
