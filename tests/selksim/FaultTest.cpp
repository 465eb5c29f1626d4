// Faults a test bench injects: failing requests, a locked-up controller.

#include <gtest/gtest.h>

#include "selksim/CallLog.h"
#include "selksim/Control.h"
#include "tests/selksim/support/SelkBench.h"

namespace {

using namespace SelkBench;
namespace Control = SelkSim::Control;

// Loads the rich estate anew before each test and keeps its first controller, so a fault or lockup
// is set on a freshly loaded model.
class FaultTest : public testing::Test {
 protected:
  void SetUp() override {
    Load(RichEstate());
    m_controller = Controllers()[0];
  }
  SELK_HANDLE m_controller = nullptr;
};

// Requests at the edges of the block rules: a command that returns no data
// into a caller's buffer, and a CDB length beyond 16 with a pointer to fewer
// bytes, which is refused before anything reads past the CDB.
TEST_F(FaultTest, RequestsWithoutDataOrWithAnOverlongCdb) {
  SELK_HANDLE drive = Children(m_controller, SELK_KIND_PHYSICAL_DRIVE)[0];
  // Opcode 0x00 is TEST UNIT READY, which transfers no data. The request still succeeds with a
  // 16-byte buffer, and the buffer comes back as zeros.
  Reply ready = Scsi(drive, {0x00, 0, 0, 0, 0, 0}, 16);
  EXPECT_TRUE(ready.Good()) << ready;
  EXPECT_EQ(ready.data, std::vector<uint8_t>(16, 0));

  // Only 16 bytes stand behind the pointer, while the blocks below claim 255 and 17. The 17 is the
  // smallest length over the limit, so a check that is off by one would show here.
  std::vector<uint8_t> cdb = {0x12, 0, 0, 0, 96, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  std::vector<uint8_t> data(96);
  for (uint32_t code : {uint32_t(SELK_CONTROL_SCSI), uint32_t(SELK_CONTROL_PASS_THROUGH)}) {
    // Cleared on each pass, so that the single entry expected below can only be this pass's call.
    Control::ClearCallLog();
    uint32_t status = 0;
    if (code == SELK_CONTROL_SCSI) {
      SelkScsiBlock block{};
      block.cdb = cdb.data();
      block.cdbLength = 255;
      block.data = data.data();
      block.dataLength = uint32_t(data.size());
      uint32_t size = sizeof block;
      status = SelkControlObject(drive, code, SELK_DIRECTION_IN, &block, &size, nullptr, 0);
    } else {
      SelkPassThroughBlock block{};
      block.cdb = cdb.data();
      block.cdbLength = 17;
      block.data = data.data();
      block.dataLength = uint32_t(data.size());
      uint32_t size = sizeof block;
      status = SelkControlObject(m_controller, code, SELK_DIRECTION_IN, &block, &size, nullptr, 0);
    }
    EXPECT_EQ(status, SELK_STATUS_INVALID_PARAMETER);
    // A refused call is logged all the same, but with an empty CDB: copying the claimed length
    // would read beyond the 16 bytes that exist.
    const std::vector<Control::LibraryCall> log = Control::CallLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].cdb.empty());
  }
}

// The log keeps the newest calls its capacity holds, oldest first.
TEST_F(FaultTest, TheCallLogKeepsTheLatestCallsItsCapacityHolds) {
  // Kept to be put back at the end, so the test leaves the capacity as it found it.
  const size_t saved = Control::CallLogEntries();
  auto indexes = [] {
    std::vector<uint32_t> indexes;
    for (const Control::LibraryCall& call : Control::CallLog()) indexes.push_back(call.index);
    return indexes;
  };
  // The index passed to each call serves as its mark in the log. The results are ignored, since a
  // call is logged even when the index lies past the last drive.
  auto enumerate = [&](uint32_t from, uint32_t to) {
    for (uint32_t index = from; index < to; ++index) {
      SELK_HANDLE child = nullptr;
      SelkEnumObject(m_controller, SELK_KIND_PHYSICAL_DRIVE, index, &child, nullptr, nullptr);
    }
  };
  ASSERT_TRUE(Control::SetCallLogEntries(3));
  Control::ClearCallLog();
  enumerate(0, 2);
  EXPECT_EQ(indexes(), (std::vector<uint32_t>{0, 1})) << "not full";
  // Seven calls have now gone into three entries, so 0 to 3 were overwritten and 4, 5, 6 remain.
  enumerate(2, 7);
  EXPECT_EQ(indexes(), (std::vector<uint32_t>{4, 5, 6})) << "wrapped";
  // A change of capacity keeps the newest calls in order: going from 3 to 2 drops call 4, and
  // going to 4 keeps 5 and 6 and leaves room for 7 and 8.
  ASSERT_TRUE(Control::SetCallLogEntries(2));
  EXPECT_EQ(indexes(), (std::vector<uint32_t>{5, 6})) << "the newest kept";
  ASSERT_TRUE(Control::SetCallLogEntries(4));
  enumerate(7, 9);
  EXPECT_EQ(indexes(), (std::vector<uint32_t>{5, 6, 7, 8})) << "grown";
  ASSERT_TRUE(Control::SetCallLogEntries(0));
  enumerate(9, 10);
  EXPECT_TRUE(Control::CallLog().empty()) << "no log";
  // A capacity over the maximum is refused and the current one, 0 at this point, stays in force.
  EXPECT_FALSE(Control::SetCallLogEntries(Control::kMaxCallLogEntries + 1));
  EXPECT_EQ(Control::CallLogEntries(), 0u);
  ASSERT_TRUE(Control::SetCallLogEntries(saved));
}

// The log takes its entries when its capacity is set, and an entry that takes
// a newer call gives up the bytes of the one it held: a log that runs for
// many passes holds the same entries and what their calls carry, no more.
TEST_F(FaultTest, TheCallLogHoldsItsEntriesAndTheBytesOfTheCallsItKeeps) {
  const size_t saved = Control::CallLogEntries();
  SELK_HANDLE drive = Children(m_controller, SELK_KIND_PHYSICAL_DRIVE)[0];
  // A write with an overlong CDB: refused before the drive sees it, logged
  // with its data.
  auto write = [&](size_t bytes) {
    // Here the 17 bytes really exist, so the length matches the memory and is merely over the
    // limit of 16.
    std::vector<uint8_t> cdb(17, 0);
    std::vector<uint8_t> data(bytes, 0x5A);
    SelkScsiBlock block{};
    block.cdb = cdb.data();
    block.cdbLength = uint32_t(cdb.size());
    block.data = data.data();
    block.dataLength = uint32_t(data.size());
    uint32_t size = sizeof block;
    SelkControlObject(drive, SELK_CONTROL_SCSI, SELK_DIRECTION_OUT, &block, &size, nullptr, 0);
  };
  // What the log should hold: one LibraryCall for each entry of the capacity, used or not, plus
  // the data, CDB and LUN address bytes of the calls it lists. The comparison is exact, so bytes
  // left from an overwritten call would show.
  auto expected = [] {
    size_t bytes = Control::CallLogEntries() * sizeof(Control::LibraryCall);
    for (const Control::LibraryCall& call : Control::CallLog()) {
      bytes += call.data.size() + call.cdb.size() + call.lunAddress.size();
    }
    return bytes;
  };
  ASSERT_TRUE(Control::SetCallLogEntries(4));
  Control::ClearCallLog();
  EXPECT_EQ(Control::CallLogHeldBytes(), expected()) << "empty";
  // Five calls a round in four entries: each round's large write lands in
  // another entry, so that every entry has held one.
  for (size_t round = 0; round < 40; ++round) {
    write(48 * 1024 + round);
    ASSERT_EQ(Control::CallLogHeldBytes(), expected()) << "round " << round;
    // Four small writes fill all four entries, so the round's large one is gone and its 48 KiB
    // must no longer be counted. Their size goes through 0, 1 and 2 bytes, which covers calls that
    // carry no data.
    for (size_t small = 0; small < 4; ++small) write(round % 3);
    ASSERT_EQ(Control::CallLogHeldBytes(), expected()) << "round " << round;
  }
  ASSERT_TRUE(Control::SetCallLogEntries(8));
  EXPECT_EQ(Control::CallLogHeldBytes(), expected()) << "after the capacity grew";
  // This write is the newest call, so it is among the two kept when the capacity shrinks from 8,
  // and its 32 KiB must still be counted.
  write(32 * 1024);
  ASSERT_TRUE(Control::SetCallLogEntries(2));
  EXPECT_EQ(Control::CallLogHeldBytes(), expected()) << "after the capacity shrank";
  ASSERT_TRUE(Control::SetCallLogEntries(saved));
}

TEST_F(FaultTest, TheNextRequestsFailWithTheGivenSenseThenTheDeviceAnswersAgain) {
  Control::Fault fault;
  fault.sense = Control::SenseData(0x06, 0x29, 0x00);  // unit attention: power on or reset
  ASSERT_TRUE(Control::FailNextCommands(m_controller, 2, fault));
  for (int attempt = 0; attempt < 2; ++attempt) {
    Reply reply = Bmic(m_controller, 0x11, 0, 0, 512);
    // The library call itself succeeds; the failure is in SCSI status 2, CHECK CONDITION, with the
    // sense key and code given to the fault.
    EXPECT_EQ(reply.status, 0u);
    EXPECT_EQ(reply.scsiStatus, 2);
    EXPECT_EQ(reply.SenseKey(), 6);
    EXPECT_EQ(reply.Asc(), 0x29);
    EXPECT_EQ(reply.data, std::vector<uint8_t>(512, 0)) << "no data with a failure";
  }
  // The count of 2 is used up, so the third request is answered normally.
  EXPECT_TRUE(Bmic(m_controller, 0x11, 0, 0, 512).Good());
}

TEST_F(FaultTest, ALibraryStatusFailsTheCallItself) {
  SELK_HANDLE drive = Children(m_controller, SELK_KIND_PHYSICAL_DRIVE)[0];
  Control::Fault fault;
  // With a library status the call returns that value itself, unlike a sense fault, where the call
  // returns 0 and the SCSI status tells of the failure.
  fault.libraryStatus = 0x8000000D;
  ASSERT_TRUE(Control::FailNextCommands(drive, 1, fault));
  Reply failed = Scsi(drive, {0x12, 0, 0, 0, 96, 0}, 96);
  EXPECT_EQ(failed.status, 0x8000000Du);
  EXPECT_TRUE(Bmic(m_controller, 0x11, 0, 0, 512).Good()) << "other handles are not affected";
  // The count of 1 was spent by the first inquiry, so the same request to the same drive now
  // works.
  EXPECT_TRUE(Scsi(drive, {0x12, 0, 0, 0, 96, 0}, 96).Good());
}

TEST_F(FaultTest, SenseIsCutToTheCallersBuffer) {
  Control::Fault fault;
  fault.sense = Control::SenseData(0x02, 0x04, 0x01);
  ASSERT_TRUE(Control::FailNextCommands(m_controller, 1, fault));
  // The buffer has 8 bytes but the block declares 4, so bytes 4 to 7 keep their 0xEE unless the
  // library writes past the declared length. Byte 2 holds the sense key and lies within the cut.
  std::vector<uint8_t> sense(8, 0xEE), data(512);
  SelkBmicBlock block{};
  block.opcode = 0x11;
  block.data = data.data();
  block.dataLength = 512;
  block.sense = sense.data();
  block.senseLength = 4;
  uint32_t length = sizeof block;
  ASSERT_EQ(
      SelkControlObject(m_controller, SELK_CONTROL_BMIC, SELK_DIRECTION_IN, &block, &length, nullptr, 0), 0u);
  EXPECT_EQ(block.senseLength, 4u);
  EXPECT_EQ(sense[2], 0x02);
  EXPECT_EQ(sense[4], 0xEE);
}

TEST_F(FaultTest, FaultsNeedAKnownHandleAndACount) {
  // A handle the library never gave out is refused, and so is a count of 0 even on a valid handle.
  EXPECT_FALSE(Control::FailNextCommands(reinterpret_cast<void*>(0x5E1C0000FFFFull), 1, {}));
  EXPECT_FALSE(Control::FailNextCommands(m_controller, 0, {}));
}

TEST_F(FaultTest, ALockedUpControllerIsListedAsFailedAndAnswersNothing) {
  // Taken before the lockup, because afterwards the controller's children can no longer be
  // enumerated.
  SELK_HANDLE drive = Children(m_controller, SELK_KIND_PHYSICAL_DRIVE)[0];
  ASSERT_TRUE(Control::LockUpController(0, 0x1234));
  // A controller that is already locked up can't be locked up again.
  EXPECT_FALSE(Control::LockUpController(0, 0x1234));
  // One of the estate's two controllers is left in the running list; the other must turn up under
  // the failed kind with its handle unchanged.
  std::vector<SELK_HANDLE> running = Controllers();
  ASSERT_EQ(running.size(), 1u);
  std::vector<SELK_HANDLE> failed =
      UnderRoot(SELK_ROOT_HOST_CONTROLLERS | SELK_REFRESH_BIT, SELK_KIND_FAILED_CONTROLLER);
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0], m_controller) << "the same object, now failed";
  _SELK_HOST_DEVICE_INFO record;
  ASSERT_EQ(Read(failed[0], SELK_INFO_HOST_DEVICE, record), 0u);
  EXPECT_EQ(record.lockupCode, 0x1234);
  EXPECT_EQ(Bmic(m_controller, 0x11, 0, 0, 512).status, SELK_STATUS_DEVICE_NOT_RESPONDING);
  EXPECT_EQ(Scsi(drive, {0x12, 0, 0, 0, 96, 0}, 96).status, SELK_STATUS_DEVICE_NOT_RESPONDING);
  // The status tells a controller that doesn't answer from one that merely has no drives, as both
  // give an empty list.
  uint32_t status = 0;
  EXPECT_TRUE(Children(m_controller, SELK_KIND_PHYSICAL_DRIVE, &status).empty());
  EXPECT_EQ(status, SELK_STATUS_DEVICE_NOT_RESPONDING);
}

}  // namespace
