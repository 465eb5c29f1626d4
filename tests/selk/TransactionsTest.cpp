// Transactions over the call cache and the commit of staged writes.

#include "selk/CacheControl.h"
#include "selk/CacheSwitches.h"
#include "selk/CacheTransactions.h"
#include "selk/CallCache.h"
#include "tests/selk/support/SelkAccessFixture.h"

namespace SelkAccessTest {
namespace {

using SelkSim::Control::CallKind;

// Tests here run with staged writes enabled: a write through the cache is held back until a commit
// sends it, a rollback drops it, or a failed commit discards it. Each test reads the outcome from
// return codes, from the depth and staged queries, and from the simulated library's call log,
// where a held write leaves no control call.
class TransactionsTest : public Fixture {
 protected:
  // The order matters. The base SetUp switches the cache off and loads the scenario, so the module
  // has to be switched on after it and before the handles are enumerated, because enumerating
  // through the cache is what gives them their cache states. The log is cleared last, so the tests
  // count only their own calls.
  void SetUp() override {
    Fixture::SetUp();
    CacheOn(true);
    controller = Controllers().at(0);
    drive = Children(controller, SELK_KIND_PHYSICAL_DRIVE).at(0);
    SelkSim::Control::ClearCallLog();
  }
  uint32_t Depth(SELK_HANDLE handle) {
    // The start value 99 matches no depth a test expects, so a query that returns 0 without
    // writing its output still fails the comparison. Staged starts from 9 for the same reason.
    uint32_t depth = 99;
    EXPECT_EQ(0u, GetCacheTransactionDepth(handle, &depth));
    return depth;
  }
  uint16_t Staged() {
    uint16_t staged = 9;
    EXPECT_EQ(0u, HasStagedWrites(controller, &staged));
    return staged;
  }
  // The controller requests the commit sent: (opcode, block, drive, direction).
  std::vector<std::tuple<uint8_t, uint32_t, uint16_t, uint32_t>> Committed() {
    std::vector<std::tuple<uint8_t, uint32_t, uint16_t, uint32_t>> sent;
    for (const auto& call : Calls(CallKind::Control)) {
      sent.emplace_back(call.opcode, call.blockNumber, call.address, call.direction);
    }
    // Emptying the log makes each call report only what was sent since the previous one. A test
    // that also needs the full call records must copy them first.
    SelkSim::Control::ClearCallLog();
    return sent;
  }
  SELK_HANDLE controller = nullptr;
  SELK_HANDLE drive = nullptr;
};

TEST_F(TransactionsTest, RollbackDropsStagedWritesAndRestoresCachedReplies) {
  // This read puts the reply for block 2 in the cache before the level opens. The write below
  // addresses the same block with opcode 0x30, so the rollback has a cached reply to bring back.
  const Reply before = Read(controller, 0x20, 2, 0, 512);
  ASSERT_EQ(0u, BeginCacheTransaction(controller));
  ASSERT_EQ(0u, Write(controller, 0x30, 2, 0, std::vector<uint8_t>(512, 0x77)).status);
  ASSERT_EQ(1, Staged());
  ASSERT_EQ(0u, RollbackCacheTransaction(controller));
  EXPECT_EQ(0, Staged());
  SelkSim::Control::ClearCallLog();
  EXPECT_EQ(before.data, Read(controller, 0x20, 2, 0, 512).data);
  // Equal data alone could come from a fresh read; no control call proves that the restored cached
  // reply answered.
  EXPECT_EQ(0u, ControlCalls());
}

// The first write is staged at level 1 and the second replaces its data at level 2. One rollback
// therefore goes from depth 2 to 1 and still leaves a staged write, the one holding bytes of 1.
TEST_F(TransactionsTest, NestedLevelsRestoreTheNewestCopy) {
  ASSERT_EQ(0u, BeginCacheTransaction(controller));
  Write(controller, 0x30, 1, 0, std::vector<uint8_t>(512, 1));
  Read(controller, 0x20, 1, 0, 512);
  ASSERT_EQ(0u, BeginCacheTransaction(controller));
  Write(controller, 0x30, 1, 0, std::vector<uint8_t>(512, 2));
  EXPECT_EQ(2u, Depth(controller));
  ASSERT_EQ(0u, RollbackCacheTransaction(controller));
  EXPECT_EQ(1u, Depth(controller));
  EXPECT_EQ(1, Staged());
  // The reply cached at the second begin (the controller's own) is back.
  SelkSim::Control::ClearCallLog();
  EXPECT_NE(std::vector<uint8_t>(512, 2), Read(controller, 0x20, 1, 0, 512).data);
  EXPECT_EQ(0u, ControlCalls());
}

TEST_F(TransactionsTest, LevelsFollowTheDeviceCacheOfEachHandle) {
  EXPECT_EQ(kCacheDeviceCacheOff, RollbackCacheTransaction(controller));
  EXPECT_EQ(0u, Depth(controller));
  const std::vector<SELK_HANDLE> drives = Children(controller, SELK_KIND_PHYSICAL_DRIVE);
  // Only the second drive's cache is switched off, and before the begin, so the level opened on
  // the controller reaches drive 0 (depth 1) but not drive 1 (depth 0).
  DeviceCacheSwitches off{drives.at(1), 1, 0, 0};
  ASSERT_EQ(0u, SetDeviceCacheSwitches(&off));
  ASSERT_EQ(0u, BeginCacheTransaction(controller));
  EXPECT_EQ(1u, Depth(drives.at(0)));
  EXPECT_EQ(0u, Depth(drives.at(1)));
  EXPECT_EQ(kCacheDeviceCacheOff, BeginCacheTransaction(drives.at(1)));
  EXPECT_EQ(kCacheNoState, BeginCacheTransaction(nullptr));
  uint16_t staged = 0;
  EXPECT_EQ(kCacheNullArgument, HasStagedWrites(controller, nullptr));
  // The module stays on here, only without staged writes, so the query answers that it is not
  // possible instead of reporting zero.
  CacheOn(false);
  EXPECT_EQ(kCacheNotPossible, HasStagedWrites(controller, &staged));
}

// Six writes make five requests, because the two 0x63 writes share opcode, block and drive, and
// the later data (0x44) wins. The expected order is by drive, then block, then opcode: 0x30 at
// block 3 follows 0x60 and 0x63 at block 0, and both requests for drive 1 come last.
TEST_F(TransactionsTest, CommitSendsEachKeyOnceInKeyOrderWithItsOwnDirection) {
  Write(controller, 0x30, 0, 1, std::vector<uint8_t>(512, 0x11));
  Write(controller, 0x30, 3, 0, std::vector<uint8_t>(512, 0x22));
  Write(controller, 0x63, 0, 0, std::vector<uint8_t>(512, 0x33));
  Write(controller, 0x63, 0, 0, std::vector<uint8_t>(512, 0x44));
  // An empty write goes out with direction NONE, and the commit has to keep that instead of
  // sending everything as OUT.
  Write(controller, 0x60, 0, 0, {});
  Write(controller, 0xC0, 7, 1, std::vector<uint8_t>(16, 0x55));
  ASSERT_EQ(0u, ControlCalls());
  ASSERT_EQ(0u, CommitVirtualState(controller));

  // Copied before Committed() runs, since that call empties the log and the data checks below
  // still need the records.
  const auto calls = Calls(CallKind::Control);
  ASSERT_EQ(5u, calls.size());
  const std::vector<std::tuple<uint8_t, uint32_t, uint16_t, uint32_t>> expected = {
      {0x60, 0, 0, SELK_DIRECTION_NONE},
      {0x63, 0, 0, SELK_DIRECTION_OUT},
      {0x30, 3, 0, SELK_DIRECTION_OUT},
      {0x30, 0, 1, SELK_DIRECTION_OUT},
      {0xC0, 7, 1, SELK_DIRECTION_OUT}};
  EXPECT_EQ(expected, Committed());
  EXPECT_EQ(std::vector<uint8_t>(512, 0x44), calls[1].data);
  EXPECT_EQ(32u, calls[1].senseLength);
  EXPECT_EQ(0, Staged());
  // The block written to logical drive 0 is on the controller.
  EXPECT_EQ(std::vector<uint8_t>(512, 0x22), Read(controller, 0x20, 3, 0, 512, 0, kCacheBypass).data);
}

// The second read of 0x11 reaches the controller again, which shows that a commit drops cached
// replies even with no write to send.
TEST_F(TransactionsTest, CommitWithNothingStagedSendsNothingAndStillClears) {
  Read(controller, 0x11, 0, 0, 1024);
  SelkSim::Control::ClearCallLog();
  EXPECT_EQ(0u, CommitVirtualState(controller));
  EXPECT_EQ(0u, ControlCalls());
  Read(controller, 0x11, 0, 0, 1024);
  EXPECT_EQ(1u, ControlCalls());
  EXPECT_EQ(kCacheNoState, CommitVirtualState(nullptr));
}

// All three writes are for drive 0, block 0, so they go out in opcode order: 0x57, 0x60, 0x63. The
// failing 0x60 still counts as sent, 0x63 never leaves, and the caller gets the failure status
// with nothing left staged for a retry.
TEST_F(TransactionsTest, FailedCommitStopsAtTheFailureAndDiscardsTheRest) {
  Write(controller, 0x57, 0, 0, std::vector<uint8_t>(68, 1));
  Write(controller, 0x60, 0, 0, std::vector<uint8_t>(2, 2));
  Write(controller, 0x63, 0, 0, std::vector<uint8_t>(512, 3));
  SelkSim::Control::FailControlOpcode(controller, 0x60, SELK_STATUS_DEVICE_NOT_RESPONDING);
  EXPECT_EQ(SELK_STATUS_DEVICE_NOT_RESPONDING, CommitVirtualState(controller));
  const auto sent = Committed();
  ASSERT_EQ(2u, sent.size());
  EXPECT_EQ(0x57, std::get<0>(sent[0]));
  EXPECT_EQ(0x60, std::get<0>(sent[1]));
  EXPECT_EQ(0, Staged());
}

// The second begin saves a copy in which 0x63 is staged, and the commit then sends 0x63 and 0x62.
// The level is still open afterwards, so the rollback succeeds, but restoring that copy must not
// stage 0x63 again or the next commit would send it twice.
TEST_F(TransactionsTest, RollbackAfterCommitDoesNotBringBackWritesAlreadySent) {
  ASSERT_EQ(0u, BeginCacheTransaction(controller));
  Write(controller, 0x63, 0, 0, std::vector<uint8_t>(512, 1));
  ASSERT_EQ(0u, BeginCacheTransaction(controller));
  Write(controller, 0x62, 0, 0, std::vector<uint8_t>(2, 5));
  ASSERT_EQ(0u, CommitVirtualState(controller));
  EXPECT_EQ(2u, Committed().size());
  ASSERT_EQ(0u, RollbackCacheTransaction(controller));
  EXPECT_EQ(0, Staged()) << "the 0x63 write saved at the second begin was already sent";
  EXPECT_EQ(0u, CommitVirtualState(controller));
  EXPECT_TRUE(Committed().empty());
}

}  // namespace
}  // namespace SelkAccessTest
