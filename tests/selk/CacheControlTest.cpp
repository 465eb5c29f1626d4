// Controller and SCSI requests through the control entry: cached replies,
// clearing on writes, and writes staged and simulated under the virtual
// state.

#include <functional>
#include <vector>

#include "selk/CacheControl.h"
#include "selk/CacheSwitches.h"
#include "selk/CacheTransactions.h"
#include "selk/CallCache.h"
#include "selksim/Control.h"
#include "tests/selk/support/SelkAccessFixture.h"

namespace SelkAccessTest {
namespace {

using SelkSim::Control::CallKind;

// Long enough to include the rebuild counters read at offset 988, which end at byte 996.
constexpr uint32_t kReplyLength = 1024;

class CacheControlTest : public Fixture {
 protected:
  // Turns the cache on with the virtual state off. The log is cleared last, so calls made while
  // finding the controller do not count in a test.
  void SetUp() override {
    Fixture::SetUp();
    CacheOn();
    controller = Controllers().at(0);
    SelkSim::Control::ClearCallLog();
  }
  // Calls that reached the library since the last look.
  size_t Sent() {
    // Reading the count also resets it, so each check covers just the steps since the previous
    // one. Tests also call Sent() and drop the result, purely to start counting afresh.
    const size_t count = ControlCalls();
    SelkSim::Control::ClearCallLog();
    return count;
  }
  SELK_HANDLE controller = nullptr;
};

// Checks what makes two reads the same request. A hit must return the same data and command status
// as the first reply, not merely avoid a library call.
TEST_F(CacheControlTest, IdenticalReadIsAnsweredWithoutTheLibraryAndAnyDifferenceReachesIt) {
  const Reply first = Read(controller, 0x11, 0, 0, kReplyLength);
  ASSERT_EQ(0u, first.status);
  EXPECT_EQ(1u, Sent());
  const Reply again = Read(controller, 0x11, 0, 0, kReplyLength);
  EXPECT_EQ(0u, Sent());
  EXPECT_EQ(first.data, again.data);
  EXPECT_EQ(first.commandStatus, again.commandStatus);

  // Another extra parameter, then another sense length: both go to the
  // library and each replaces the entry.
  Read(controller, 0x11, 0, 0, kReplyLength, 7);
  EXPECT_EQ(1u, Sent());
  Read(controller, 0x11, 0, 0, kReplyLength, 7);
  EXPECT_EQ(0u, Sent());
  Read(controller, 0x11, 0, 0, kReplyLength, 7, 0, 18);
  EXPECT_EQ(1u, Sent());
  // Bypass reads the controller; no store keeps nothing.
  Read(controller, 0x64, 0, 0, 512, 0, kCacheBypass | kCacheNoStore);
  // An ordinary read of the same request. Had the read before it left its reply in the cache, this
  // one would be a hit and the count would be 1, not 2.
  Read(controller, 0x64, 0, 0, 512);
  EXPECT_EQ(2u, Sent());
}

TEST_F(CacheControlTest, LongerCachedReplyServesAShorterReadWithCommandStatusThree) {
  const Reply full = Read(controller, 0x11, 0, 0, kReplyLength);
  Sent();
  const Reply part = Read(controller, 0x11, 0, 0, 256);
  EXPECT_EQ(0u, Sent());
  EXPECT_EQ(0u, part.status);
  // The caller can tell a cut reply from a full one by this status: 256 of the 1024 cached bytes
  // were delivered. The SCSI status stays 0 and the sense bytes are zeros, so it does not look
  // like a device error.
  EXPECT_EQ(3, part.commandStatus);
  EXPECT_EQ(0, part.scsiStatus);
  EXPECT_EQ(std::vector<uint8_t>(full.data.begin(), full.data.begin() + 256), part.data);
  EXPECT_EQ(std::vector<uint8_t>(32, 0), part.sense);
}

TEST_F(CacheControlTest, ReadThatFailsInTheLibraryLeavesTheCacheAsItWas) {
  // The fault applies to one command, so the second read succeeds. A count of 2 shows that the
  // failed reply was not kept and served in its place.
  SelkSim::Control::Fault fault;
  fault.libraryStatus = SELK_STATUS_DEVICE_NOT_RESPONDING;
  ASSERT_TRUE(SelkSim::Control::FailNextCommands(controller, 1, fault));
  EXPECT_EQ(SELK_STATUS_DEVICE_NOT_RESPONDING, Read(controller, 0x11, 0, 0, kReplyLength).status);
  EXPECT_EQ(0u, Read(controller, 0x11, 0, 0, kReplyLength).status);
  EXPECT_EQ(2u, Sent());
}

// A merge copies selected fields of a fresh reply into the cached one. Here the cached unit status
// stays old while the counters at offsets 421 (4 bytes) and 988 (8 bytes) take the fresh values.
TEST_F(CacheControlTest, MergedStatusReadUpdatesOnlyTheRebuildCounters) {
  const Reply before = Read(controller, 0x12, 0, 0, kReplyLength);
  ASSERT_EQ(0u, before.status);
  ASSERT_TRUE(SelkSim::Control::FailDrive(0, 1));
  SelkSim::Control::AdvanceClock(1000);
  const Reply fresh = Read(controller, 0x12, 0, 0, kReplyLength, 0, kCacheBypass | kCacheMerge);
  // Guards the test itself: if the fresh status byte equalled the old one, the later check that
  // the cached byte is unchanged would prove nothing.
  ASSERT_NE(before.data[0], fresh.data[0]) << "the failure changes the unit status";
  Sent();
  const Reply cached = Read(controller, 0x12, 0, 0, kReplyLength);
  EXPECT_EQ(0u, Sent());
  EXPECT_EQ(before.data[0], cached.data[0]);
  EXPECT_EQ(Get(fresh.data, 421, 4), Get(cached.data, 421, 4));
  EXPECT_EQ(Get(fresh.data, 988, 8), Get(cached.data, 988, 8));
}

// Two probes show what is cached: a controller read, counted as a control call, and a drive number
// query, counted as an information call. Both are warmed first, then repeated after each write.
TEST_F(CacheControlTest, WriteWithTheVirtualStateOffClearsTheOwnerAndItsInheritingChildren) {
  const SELK_HANDLE drive = Children(controller, SELK_KIND_PHYSICAL_DRIVE).at(0);
  uint32_t number = 0, length = 4;
  auto readDrive = [&] { return CacheGetObjectInfo(drive, SELK_INFO_NUMBER, 0, &number, &length); };
  ASSERT_EQ(0u, readDrive());
  Read(controller, 0x11, 0, 0, kReplyLength);

  // Bypass: sent, nothing cleared.
  Write(controller, 0x30, 0, 0, std::vector<uint8_t>(512, 0xAB), kCacheBypass);
  // Drops the write itself from the log, so the sum below counts just the two probes.
  SelkSim::Control::ClearCallLog();
  Read(controller, 0x11, 0, 0, kReplyLength);
  readDrive();
  EXPECT_EQ(0u, ControlCalls() + Calls(CallKind::GetInfo).size());

  // A write to the drive clears from its owner, the controller, down.
  Write(drive, 0x30, 0, 0, std::vector<uint8_t>(512, 0xCD));
  SelkSim::Control::ClearCallLog();
  Read(controller, 0x11, 0, 0, kReplyLength);
  readDrive();
  // One call of each kind means both entries were gone, although the write named only the drive.
  EXPECT_EQ(1u, ControlCalls());
  EXPECT_EQ(1u, Calls(CallKind::GetInfo).size());
}

// Byte 4 of this INQUIRY command is the allocation length, 96 and then 36. It is left out of the
// comparison of commands, so the second read is served with the first 36 bytes of the longer
// reply.
TEST_F(CacheControlTest, ScsiReadsDifferingOnlyInAllocationLengthShareOneEntry) {
  const Reply first = ScsiRead(controller, {0x12, 0, 0, 0, 96, 0}, 96);
  ASSERT_EQ(0u, first.status);
  Sent();
  const Reply second = ScsiRead(controller, {0x12, 0, 0, 0, 36, 0}, 36);
  EXPECT_EQ(0u, Sent());
  EXPECT_EQ(std::vector<uint8_t>(first.data.begin(), first.data.begin() + 36), second.data);
  // Another page is another entry.
  ScsiRead(controller, {0x12, 1, 0x80, 0, 64, 0}, 64);
  EXPECT_EQ(1u, Sent());
}

TEST_F(CacheControlTest, HandleWithoutStateOrWithItsDeviceCacheOffSendsEveryRequest) {
  // Turns the virtual state on as well, so the test also shows that a write is sent, not staged,
  // once the device cache is off. The count of 3 is both identical reads plus that write.
  CacheOn(true);
  DeviceCacheSwitches off{controller, 1, 0, 0};
  ASSERT_EQ(0u, SetDeviceCacheSwitches(&off));
  Read(controller, 0x11, 0, 0, kReplyLength);
  Read(controller, 0x11, 0, 0, kReplyLength);
  Write(controller, 0x30, 0, 0, std::vector<uint8_t>(512, 1));
  EXPECT_EQ(3u, Sent());
}

// A caller may keep what it worked out from a handle's kept replies while
// the handle's epoch stays: it must move whenever one of them may go or
// change, or a device may have changed, and not for reads that leave them.
TEST_F(CacheControlTest, ReplyEpochMovesWhenAKeptReplyOrTheControllerMayChange) {
  struct Case {
    const char* what;
    // Receives the handle as an argument, so steps need no captures. A failed ASSERT inside a step
    // leaves that step alone; the loop still goes on to compare the epochs.
    std::function<void(SELK_HANDLE)> step;
    bool moves;
  };
  const std::vector<Case> cases = {
      {"the same read again", [](SELK_HANDLE c) { Read(c, 0x11, 0, 0, kReplyLength); }, false},
      {"a read newly kept", [](SELK_HANDLE c) { Read(c, 0x12, 0, 3, kReplyLength); }, false},
      {"a read not kept", [](SELK_HANDLE c) { Read(c, 0x12, 0, 3, kReplyLength, 0, kCacheNoStore); }, false},
      {"a read that fails",
       [](SELK_HANDLE c) {
         SelkSim::Control::Fault fault;
         fault.libraryStatus = SELK_STATUS_DEVICE_NOT_RESPONDING;
         ASSERT_TRUE(SelkSim::Control::FailNextCommands(c, 1, fault));
         Read(c, 0x12, 0, 4, kReplyLength);
       },
       false},
      {"another handle's kept reply replaced",
       [](SELK_HANDLE c) {
         const SELK_HANDLE drive = Children(c, SELK_KIND_PHYSICAL_DRIVE).at(0);
         ScsiRead(drive, {0x12, 0, 0, 0, 36, 0}, 36);
         // Longer than the 36-byte reply kept just before, so it cannot be served from it and
         // replaces it. That happens on the drive's handle, and the controller's epoch must not
         // follow.
         ScsiRead(drive, {0x12, 0, 0, 0, 96, 0}, 96);
       },
       false},
      {"a read that replaces the kept one", [](SELK_HANDLE c) { Read(c, 0x11, 0, 0, kReplyLength, 7); },
       true},
      {"a re-read past the cache that answers the same",
       [](SELK_HANDLE c) { Read(c, 0x11, 0, 0, kReplyLength, 0, kCacheBypass); }, false},
      {"a longer re-read with another sense size that answers the same",
       [](SELK_HANDLE c) { Read(c, 0x11, 0, 0, 2 * kReplyLength, 0, 0, 0); }, false},
      {"a re-read past the cache that answers otherwise",
       [](SELK_HANDLE c) {
         SelkSim::Control::Fault fault;
         // Makes the fresh reply differ from the kept one in its command status. The bypass row
         // without a fault is the counterpart: an identical answer leaves the epoch alone.
         fault.commandStatus = 4;
         ASSERT_TRUE(SelkSim::Control::FailNextCommands(c, 1, fault));
         Read(c, 0x11, 0, 0, kReplyLength, 0, kCacheBypass);
       },
       true},
      {"a write past the cache",
       [](SELK_HANDLE c) { Write(c, 0x30, 0, 0, std::vector<uint8_t>(512, 1), kCacheBypass); }, true},
      {"a write", [](SELK_HANDLE c) { Write(c, 0x30, 0, 0, std::vector<uint8_t>(512, 1)); }, true},
      {"the caches cleared",
       [](SELK_HANDLE c) {
         DeviceCacheSwitches clear{c, 0, 0, 3};
         ASSERT_EQ(0u, SetDeviceCacheSwitches(&clear));
       },
       true},
      {"the device cache switched off",
       [](SELK_HANDLE c) {
         DeviceCacheSwitches off{c, 1, 0, 0};
         ASSERT_EQ(0u, SetDeviceCacheSwitches(&off));
       },
       true},
      {"a transaction begun", [](SELK_HANDLE c) { BeginCacheTransaction(c); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Earlier steps may have switched the device cache off or filled it, so every case sets the
    // switches again and then keeps exactly the one 0x11 reply that its step acts on.
    DeviceCacheSwitches fresh{controller, 2, 0, 3};
    ASSERT_EQ(0u, SetDeviceCacheSwitches(&fresh));
    Read(controller, 0x11, 0, 0, kReplyLength);
    // Without a kept reply, the rows that expect no movement would pass for the wrong reason.
    ASSERT_TRUE(CacheKeepsReplies(controller));
    const uint64_t before = CacheReplyEpoch(controller);
    c.step(controller);
    // Compares for inequality alone: callers may rely on the epoch changing, not on its direction
    // or step size.
    EXPECT_EQ(c.moves, CacheReplyEpoch(controller) != before);
  }

  // Without the device cache nothing is kept; a write there still moves it.
  DeviceCacheSwitches off{controller, 1, 0, 0};
  ASSERT_EQ(0u, SetDeviceCacheSwitches(&off));
  EXPECT_FALSE(CacheKeepsReplies(controller));
  const uint64_t before = CacheReplyEpoch(controller);
  Write(controller, 0x30, 0, 0, std::vector<uint8_t>(512, 1));
  EXPECT_NE(before, CacheReplyEpoch(controller));
}

// ---- Virtual state ----

class VirtualStateTest : public CacheControlTest {
 protected:
  void SetUp() override {
    CacheControlTest::SetUp();
    // Runs after the base set-up, which leaves the virtual state off. From here on, writes are
    // simulated, passed on or refused.
    CacheOn(true);
  }
  uint16_t Staged() {
    // Starts at 9, a value no test expects, so a call that reports success without filling the
    // result is noticed.
    uint16_t staged = 9;
    EXPECT_EQ(0u, HasStagedWrites(controller, &staged));
    return staged;
  }
};

TEST_F(VirtualStateTest, BlockWriteIsStagedAndSeenByTheCachedRead) {
  // Puts the reply for block address 5 in the cache before the write. A staged write changes
  // cached replies, so this read is what makes the new bytes visible later; address 6 is written
  // without it.
  Read(controller, 0x20, 5, 0, 512);
  Sent();
  const std::vector<uint8_t> bytes(512, 0x5A);
  EXPECT_EQ(0u, Write(controller, 0x30, 5, 0, bytes).status);
  EXPECT_EQ(0u, Sent());
  EXPECT_EQ(1, Staged());
  EXPECT_EQ(bytes, Read(controller, 0x20, 5, 0, 512).data);
  // A reply that was not cached before the write shows the old state.
  EXPECT_EQ(0u, Write(controller, 0x30, 6, 0, bytes).status);
  EXPECT_NE(bytes, Read(controller, 0x20, 6, 0, 512).data);
}

TEST_F(VirtualStateTest, PassListWriteReachesTheControllerOnlyWhileNothingIsStaged) {
  EXPECT_EQ(0u, Write(controller, 0xF1, 0, 0x0400, {}).status);
  EXPECT_EQ(1u, Sent());
  // This write is staged, which turns the same 0xF1 request from accepted to refused. Letting it
  // through would reach a controller that does not hold the staged change.
  Write(controller, 0x63, 0, 0, std::vector<uint8_t>(512, 1));
  EXPECT_EQ(kCacheNotPossible, Write(controller, 0xF1, 0, 0x0400, {}).status);
  // An opcode neither simulated nor on the pass list is refused outright.
  EXPECT_EQ(kCacheNotPossible, Write(controller, 0x51 + 0x40, 0, 0, std::vector<uint8_t>(8, 0)).status);
  // Covers the three writes since the last count: the staged one and both refusals leave no trace
  // in the library.
  EXPECT_EQ(0u, Sent());
}

TEST_F(VirtualStateTest, SetConfigurationIsAcceptedWithoutEffect) {
  const Reply config = Read(controller, 0x50, 0, 0, kReplyLength);
  Sent();
  // Returns success for a zero-filled configuration, yet nothing is staged and the cached
  // configuration keeps its bytes, so success here does not mean that the data was taken.
  EXPECT_EQ(0u, Write(controller, 0x51, 0, 0, std::vector<uint8_t>(kReplyLength, 0)).status);
  EXPECT_EQ(0, Staged());
  EXPECT_EQ(config.data, Read(controller, 0x50, 0, 0, kReplyLength).data);
  EXPECT_EQ(0u, Sent());
}

TEST_F(VirtualStateTest, LabelChangesTheCachedIdentifyLogicalDrive) {
  // Caches the reply that the label write is to change. The number at offset 0 of the label block
  // lands at offset 26 of this reply, and the text from offset 4 lands at 30.
  Read(controller, 0x10, 0, 0, kReplyLength);
  std::vector<uint8_t> label(68, 0);
  Put(label, 0, 4, 0xCAFE0001);
  memcpy(label.data() + 4, "NEWLABEL", 8);
  ASSERT_EQ(0u, Write(controller, 0x57, 0, 0, label).status);
  const Reply identify = Read(controller, 0x10, 0, 0, kReplyLength);
  EXPECT_EQ(0xCAFE0001u, Get(identify.data, 26, 4));
  EXPECT_EQ(0, memcmp(identify.data.data() + 30, "NEWLABEL", 8));
}

struct Geometry {
  uint16_t cylinders;
  uint8_t heads;
  uint8_t sectors;
  // Expected result, not an input. 1024 x 64 x 32 is 2097152 blocks, or 1048576 on each of two
  // data drives. 1000 x 1 x 33 is 33000, or 16500 each, which is rounded up to 516 whole strips of
  // 32 blocks, giving 16512.
  uint32_t blocksPerDrive;
};

TEST_F(VirtualStateTest, ConfigurationChangeComputesBlocksAndMovesDriveRoles) {
  // RAID 5 (mode 3) over three drives without groups: two data drives, strip
  // of 32 blocks. An even and an odd number of strips.
  const Geometry cases[] = {{1024, 64, 32, 1048576}, {1000, 1, 33, 16512}};
  for (const Geometry& geometry : cases) {
    SCOPED_TRACE(geometry.cylinders);
    const Reply config = Read(controller, 0x50, 0, 0, kReplyLength);
    // The logical drive and both physical drive replies must be cached before the write, because
    // the simulated change is applied to cached replies. The drive number goes in the top byte of
    // the address.
    Read(controller, 0x10, 0, 0, kReplyLength);
    Read(controller, 0x15, 3u << 24, 0, 2048);
    Read(controller, 0x15, 4u << 24, 0, 2048);
    std::vector<uint8_t> block = config.data;
    Put(block, 30, 2, geometry.cylinders);
    block[32] = geometry.heads;
    block[44] = geometry.sectors;
    Put(block, 12, 2, 3);
    block[6] = 2;
    Put(block, 10, 2, 3);
    Put(block, 50, 2, 32);
    // Clears the whole 16-byte spare map first, so the old spare, drive 3, loses its bit. The map
    // holds one bit per drive: 0x10 is bit 4 of the first byte, hence drive 4.
    Put(block, 114, 16, 0);
    block[114] = 0x10;  // drive 4 becomes the spare in place of drive 3
    Sent();
    ASSERT_EQ(0u, Write(controller, 0x54, 0, 0, block).status);
    EXPECT_EQ(0u, Sent());

    const Reply after = Read(controller, 0x50, 0, 0, kReplyLength);
    const uint32_t blocks = uint32_t(geometry.cylinders) * geometry.heads * geometry.sectors;
    EXPECT_EQ(blocks, Get(after.data, 74, 4));
    EXPECT_EQ(geometry.blocksPerDrive, Get(after.data, 78, 4));
    EXPECT_EQ(blocks, Get(Read(controller, 0x10, 0, 0, kReplyLength).data, 2, 4));
    // Byte 104 carries the role bits. Drive 3 must have lost 0x40, while drive 4 must have 0x40
    // set and 0x20 clear, which is why its mask is 0x60.
    EXPECT_EQ(0, Read(controller, 0x15, 3u << 24, 0, 2048).data[104] & 0x40);
    EXPECT_EQ(0x40, Read(controller, 0x15, 4u << 24, 0, 2048).data[104] & 0x60);
    EXPECT_EQ(0u, Sent());
    // Clears this pass's changes, so the second geometry starts from a configuration read again
    // and not from the first result.
    DeviceCacheSwitches clear{controller, 0, 0, 4};
    SetDeviceCacheSwitches(&clear);
  }
}

TEST_F(VirtualStateTest, DriveRolesFollowTheControllersDriveNumbering) {
  // Without the SAS-features bit the identify reads number drives from 128.
  const SELK_HANDLE other = Controllers().at(1);
  std::vector<uint8_t> identify = Read(other, 0x11, 0, 0, kReplyLength).data;
  ASSERT_EQ(0, identify[145] & 0x20) << "the second controller numbers drives the old way";
  const Reply config = Read(other, 0x50, 0, 0, kReplyLength);
  // Under this numbering drive 3 is addressed as 128 + 3 = 131. The plain address 3 is cached too,
  // as a control: its role bits must stay clear, which would expose a change applied to the wrong
  // address.
  Read(other, 0x15, 131u << 24, 0, 2048);
  Read(other, 0x15, 3u << 24, 0, 2048);
  std::vector<uint8_t> block = config.data;
  Put(block, 98, 16, 0);
  Put(block, 114, 16, 0);
  Put(block, 260, 2, 0);
  // Bit 3 of the first spare map byte, set after both 16-byte maps were emptied so that no other
  // drive has a role.
  block[114] = 0x08;  // drive 3 becomes a spare
  ASSERT_EQ(0u, Write(other, 0x54, 0, 0, block).status);
  const uint8_t role = Read(other, 0x15, 131u << 24, 0, 2048).data[104];
  EXPECT_EQ(0x40, role & 0x60);
  EXPECT_EQ(0, Read(other, 0x15, 3u << 24, 0, 2048).data[104] & 0x60);
}

TEST_F(VirtualStateTest, ConfigurationChangeWithoutACachedConfigurationLeavesReadsAtTheControllersState) {
  // Reads the configuration without keeping it. The write is then accepted but finds no cached
  // reply to change, so the later read returns the original bytes.
  const Reply config = Read(controller, 0x50, 0, 0, kReplyLength, 0, kCacheNoStore);
  std::vector<uint8_t> block = config.data;
  Put(block, 30, 2, 1000);
  ASSERT_EQ(0u, Write(controller, 0x54, 0, 0, block).status);
  EXPECT_EQ(config.data, Read(controller, 0x50, 0, 0, kReplyLength).data);
}

TEST_F(VirtualStateTest, ControllerWideWriteReplacesTheCachedReplyOnlyInItsPlainForm) {
  Read(controller, 0xC1, 0, 0, 512);
  std::vector<uint8_t> cache(512, 0);
  Put(cache, 4, 2, 25);    // read
  Put(cache, 6, 2, 73);    // write
  Put(cache, 38, 2, 100);  // total
  // Another form of the opcode (a nonzero block number) is staged apart and
  // does not touch the cached reply.
  ASSERT_EQ(0u, Write(controller, 0xC0, 5, 1, std::vector<uint8_t>(512, 0xEE)).status);
  // The 0xC0 write must leave this 0xC1 reply alone when its block number is 1. The filler 0xEE
  // makes an accidental copy easy to spot.
  const Reply untouched = Read(controller, 0xC1, 0, 0, 512);
  EXPECT_NE(0xEE, untouched.data[0]);
  ASSERT_EQ(0u, Write(controller, 0xC0, 0, 0, cache).status);
  const Reply changed = Read(controller, 0xC1, 0, 0, 512);
  // The read and write amounts, 25 and 73 out of a total of 100, appear in the reply as one-byte
  // shares at offsets 224 and 225.
  EXPECT_EQ(25, changed.data[224]);
  EXPECT_EQ(75, changed.data[225]);  // 73 rounds up to 75
}

TEST_F(VirtualStateTest, BlocksThatBreakTheArithmeticOrPointOutsideStayInsideTheirBuffers) {
  // These replies are cached first so that the malformed writes below have something to update;
  // otherwise the arithmetic and map handling might not be reached.
  Read(controller, 0x50, 0, 0, kReplyLength);
  Read(controller, 0xC1, 0, 0, 512);
  Read(controller, 0x12, 0, 0, 16);  // shorter than the rebuild counters
  Sent();
  struct Case {
    const char* what;
    uint8_t opcode;
    std::vector<uint8_t> block;
  };
  std::vector<uint8_t> outside(300, 0);
  Put(outside, 260, 2, 1024);    // more than 128 drives: extended maps
  // Offset 0xFFF0 is 65520, far past the 300-byte block. The spare map fails differently: it
  // starts inside at 290, but only 10 bytes remain and 1024 drives need 128.
  Put(outside, 250, 2, 0xFFF0);  // data map far outside the block
  Put(outside, 252, 2, 290);     // spare map running past its end
  // Geometry 10 x 1 x 1 gives a nonzero block count, while the strip size at offset 50 stays 0.
  // Dividing by that size or by the group count would be a division by zero.
  std::vector<uint8_t> zeroStrip(300, 0);
  Put(zeroStrip, 30, 2, 10);
  zeroStrip[32] = 1;
  zeroStrip[44] = 1;
  Put(zeroStrip, 12, 2, 5);  // parity groups 0 under mode 5
  std::vector<uint8_t> shift(512, 0);
  // Used as a shift count, 40 exceeds the width of a 32-bit value, where C++ leaves the result
  // undefined.
  shift[217] = 40;
  Put(shift, 38, 2, 100);
  const Case cases[] = {{"extended maps outside", 0x54, outside},
                        {"zero strip and groups", 0x54, zeroStrip},
                        {"tiny configuration", 0x54, std::vector<uint8_t>(3, 0xFF)},
                        {"shift of 40", 0xC0, shift},
                        {"no memory", 0xC0, std::vector<uint8_t>(512, 0)},
                        {"short cache block", 0xC0, std::vector<uint8_t>(8, 1)}};
  for (const Case& c : cases) {
    // Malformed blocks are still accepted with status 0; the count below confirms that none was
    // forwarded to the library.
    EXPECT_EQ(0u, Write(controller, c.opcode, 0, 0, c.block).status) << c.what;
  }
  EXPECT_EQ(0u, Sent());
  // A merge into a reply too short for the counters leaves it as it was.
  const Reply before = Read(controller, 0x12, 0, 0, 16);
  // The counters would lie at offsets 421 and 988, well outside this 16-byte reply, so the merge
  // has nothing it may copy.
  Read(controller, 0x12, 0, 0, 16, 0, kCacheBypass | kCacheMerge);
  EXPECT_EQ(before.data, Read(controller, 0x12, 0, 0, 16).data);
}

}  // namespace
}  // namespace SelkAccessTest
