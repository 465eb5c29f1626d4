// What a pass keeps from a handle's kept replies: served while the call cache
// keeps the replies it came from, never stored when they changed under the
// reads, and nothing kept where the cache keeps nothing.

#include <functional>
#include <memory>
#include <vector>

#include "core/PassMemo.h"
#include "selk/CacheSwitches.h"
#include "selk/CallCache.h"
#include "selk/ReplyMemo.h"
#include "tests/selk/support/SelkAccessFixture.h"

namespace SelkAccessTest {
namespace {

using SelkCache::ReplyMemo;

// Checks how a value worked out from a handle's cached replies is kept during a pass. A ReplyMemo
// is built for one handle; Store takes over an entry under a tag, and a later ReplyMemo for the
// same handle finds it by that tag until one of the handle's replies is replaced. A memo built
// before such a change refuses to store. The fixture turns the cache on and reads one reply before
// each test.
struct ReplyMemoTestWords : SelkCache::ReplyMemoEntry {
  explicit ReplyMemoTestWords(int value) : value(value) {}
  int value;
};

// Tags are told apart by address, not by value: both hold 0, and a search under the other one must
// still miss.
const char kReplyMemoTestTag = 0;
const char kReplyMemoTestOtherTag = 0;

class ReplyMemoTest : public Fixture {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    CacheOn();
    const std::vector<SELK_HANDLE> controllers = Controllers();
    ASSERT_GE(controllers.size(), 2u);
    controller = controllers[0];
    other = controllers[1];
    // Must follow CacheOn, so that the controller already has a kept reply when a test builds its
    // memo.
    Read(controller, 0x11, 0, 0, 1024);
  }
  static void Change(SELK_HANDLE handle) { Write(handle, 0x30, 0, 0, std::vector<uint8_t>(512, 1)); }

  SELK_HANDLE controller = nullptr;
  SELK_HANDLE other = nullptr;
};

TEST_F(ReplyMemoTest, AnEntryServesThePassWhileTheRepliesItCameFromAreKept) {
  Core::PassMemo::Scope pass;
  ReplyMemo memo(controller);
  ASSERT_TRUE(memo.Active());
  // A read newly kept leaves the replies read before as they were.
  Read(controller, 0x12, 0, 3, 1024);
  ReplyMemoTestWords* stored = memo.Store(&kReplyMemoTestTag, std::make_unique<ReplyMemoTestWords>(7));
  ASSERT_NE(stored, nullptr);
  // Compares pointers: Find returns the stored entry itself, not a copy.
  EXPECT_EQ(ReplyMemo(controller).Find<ReplyMemoTestWords>(&kReplyMemoTestTag), stored);
  EXPECT_EQ(ReplyMemo(controller).Find<ReplyMemoTestWords>(&kReplyMemoTestOtherTag), nullptr)
      << "another tag";
  EXPECT_EQ(ReplyMemo(other).Find<ReplyMemoTestWords>(&kReplyMemoTestTag), nullptr) << "another handle";
  Core::TreeChanged();
  EXPECT_EQ(ReplyMemo(controller).Find<ReplyMemoTestWords>(&kReplyMemoTestTag), stored)
      << "the tree's shape is not its";

  // The first read gives the other handle a reply, the second replaces it; one read alone would
  // only add a reply.
  Read(other, 0x11, 0, 0, 1024);
  Read(other, 0x11, 0, 0, 1024, 7);
  EXPECT_EQ(ReplyMemo(controller).Find<ReplyMemoTestWords>(&kReplyMemoTestTag), stored)
      << "another handle's reply replaced";
  // Repeats the request made in SetUp with a different last argument, which replaces the reply the
  // entry rests on.
  Read(controller, 0x11, 0, 0, 1024, 7);
  EXPECT_EQ(ReplyMemo(controller).Find<ReplyMemoTestWords>(&kReplyMemoTestTag), nullptr)
      << "its reply replaced";

  // Needs a memo built now, as the first one dates from before the replacement.
  ReplyMemo again(controller);
  ReplyMemoTestWords* replaced = again.Store(&kReplyMemoTestTag, std::make_unique<ReplyMemoTestWords>(8));
  ASSERT_NE(replaced, nullptr);
  EXPECT_EQ(ReplyMemo(controller).Find<ReplyMemoTestWords>(&kReplyMemoTestTag)->value, 8);
}

TEST_F(ReplyMemoTest, WhatWasWorkedOutWhileTheRepliesChangedIsNotKept) {
  Core::PassMemo::Scope pass;
  ReplyMemo memo(controller);
  EXPECT_TRUE(memo.Unchanged());
  Change(controller);
  EXPECT_FALSE(memo.Unchanged());
  EXPECT_EQ(memo.Store(&kReplyMemoTestTag, std::make_unique<ReplyMemoTestWords>(7)), nullptr);
  EXPECT_EQ(ReplyMemo(controller).Find<ReplyMemoTestWords>(&kReplyMemoTestTag), nullptr);
}

TEST_F(ReplyMemoTest, NothingIsKeptOutsideAPassOrWhereTheCacheKeepsNoReply) {
  struct Case {
    const char* what;
    bool inPass;
    std::function<SELK_HANDLE(SELK_HANDLE)> handle;
  };
  const std::vector<Case> cases = {
      {"outside a pass", false, [](SELK_HANDLE c) { return c; }},
      {"without a handle", true, [](SELK_HANDLE) { return SELK_HANDLE(nullptr); }},
      {"the device cache off", true,
       [](SELK_HANDLE c) {
         // Runs while the memo's argument is worked out, inside the pass. Nothing turns the cache
         // on again, so this case stays last; placed earlier, it could hide why the others keep
         // nothing.
         DeviceCacheSwitches off{c, 1, 0, 0};
         EXPECT_EQ(0u, SetDeviceCacheSwitches(&off));
         return c;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Declared before the memo, so the pass outlives it in each round.
    std::unique_ptr<Core::PassMemo::Scope> pass;
    if (c.inPass) pass = std::make_unique<Core::PassMemo::Scope>();
    ReplyMemo memo(c.handle(controller));
    EXPECT_FALSE(memo.Active());
    // An inactive memo reports false here although nothing changed, so a caller that checks only
    // this will not keep its result.
    EXPECT_FALSE(memo.Unchanged());
    EXPECT_EQ(memo.Store(&kReplyMemoTestTag, std::make_unique<ReplyMemoTestWords>(7)), nullptr);
    EXPECT_EQ(memo.Find<ReplyMemoTestWords>(&kReplyMemoTestTag), nullptr);
  }
}

}  // namespace
}  // namespace SelkAccessTest
