// Engines started one after another in one process, as a host that runs
// several starts them (web/Exports.h StartNewEngine): nothing of one
// reaches the next. Over the same estate, the second knows no session key
// of the first, holds no controller lock for it, keeps no settings text,
// starts its tree marks again, has every switch as an engine starts with it
// (one the first left pending included) and shows the tree as the first
// showed it at its start.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "core/DeviceLookup.h"
#include "core/EngineLock.h"
#include "platform/Clock.h"
#include "tests/web/support/EngineSession.h"

using WebTest::StatusOf;
using WebTest::VarOf;

namespace {

// The number after the mark's start, which a new engine draws afresh.
std::string MarkNumber(const std::string& mark) { return mark.substr(mark.find('-') + 1); }

// What a page's first look at an engine finds: the tree (its answer) and
// the mark.
struct FirstSight {
  std::string tree;
  std::string mark;
};

FirstSight Look(WebTest::EngineSession& session) {
  const WebTest::Reply tree = session.Request("device.js", "");
  EXPECT_EQ(StatusOf(tree.body), "OK") << tree.body;
  const WebTest::Reply marked = session.Request("device.js", "GUI_NAME_INCLUDE_TREE_MARK=GUI_VALUE_TRUE");
  EXPECT_EQ(StatusOf(marked.body), "OK") << marked.body;
  return FirstSight{WebTest::AnswerOf(tree.body), VarOf(marked.body, "g_treeMark")};
}

TEST(FreshEngine, NothingOfAnEngineReachesTheNext) {
  Platform::VirtualClock clock;
  Platform::ScopedClock scoped(clock);

  std::string firstKey;
  std::string controller;
  FirstSight first;
  {
    WebTest::Engine engine(WebTest::kSmallEstate);
    WebTest::EngineSession& session = engine.Session();
    first = Look(session);
    ASSERT_NE(first.mark, "?");
    ZavoTest::TempDir dir;
    const std::vector<nlohmann::json> controllers =
        WebTest::DevicesOf(WebTest::TreeOf(dir, first.tree), "ATTR_VALUE_TYPE_ARRAY_CONTROLLER");
    ASSERT_EQ(controllers.size(), 1u);
    controller = WebTest::IdOf(controllers.front());
    firstKey = session.Key();
    // The session holds the controller and keeps a settings text; a switch
    // is turned with no request after it.
    ASSERT_TRUE(session.Open(controller));
    ASSERT_EQ(WebTest::AnswerOf(session.Request("persist.js", "OP=Write&kept=1").body), "var d1=\"OK\";");
    Core::EngineLock lock;
    ASSERT_TRUE(SetCapabilityMaskSwitch("ATTR_NAME_CAPABILITY_MASK_EXPERIMENTAL",
                                        "ATTR_VALUE_CAPABILITY_MASK_EXPERIMENTAL_ENABLE"));
  }

  WebTest::Engine engine(WebTest::kSmallEstate);
  WebTest::EngineSession& session = engine.Session();
  const FirstSight second = Look(session);
  EXPECT_EQ(MarkNumber(second.mark), MarkNumber(first.mark));
  EXPECT_EQ(second.tree, first.tree);
  // The first engine's key is one this engine never issued.
  const WebTest::Reply old = engine.Host().Request("device.js", "ZAVO_USER_SESSION_KEY=" + firstKey);
  EXPECT_EQ(StatusOf(old.body), "SE") << old.body;
  // Its controller is free for this engine's session.
  const WebTest::Reply opened = session.Request(
      "device.js", "GUI_NAME_WORKING_DEVICE_ID=" + WebTest::FormEncoded(controller) + "&GUI_NAME_DEPTH=0");
  EXPECT_EQ(StatusOf(opened.body), "OK") << opened.body;
  EXPECT_EQ(WebTest::AnswerOf(session.Request("persist.js", "OP=Read").body), "var d1=\"\";");
  Core::EngineLock lock;
  EXPECT_FALSE(GetCapabilityMaskExperimental());
}

}  // namespace
