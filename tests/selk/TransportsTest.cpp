// The transport devices: what each puts into the library's control block,
// and what it copies back.

#include "platform/Clock.h"
#include "selk/CacheControl.h"
#include "selk/Transports.h"
#include "selksim/Control.h"
#include "tests/selk/support/SelkAccessFixture.h"

namespace SelkAccessTest {
namespace {

using SelkSim::Control::CallKind;

// The cache stays off as the base SetUp leaves it, unless a test calls CacheOn. Requests hold only
// pointers to the sense and data buffers, so these are members and outlive each request that uses
// them.
class TransportsTest : public Fixture {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    controller = Controllers().at(0);
    SelkSim::Control::ClearCallLog();
  }
  // The log is emptied on each use, so a loop can call this once per pass. EXPECT does not stop
  // the test, hence the default record when nothing was logged, instead of indexing an empty
  // vector.
  SelkSim::Control::LibraryCall OnlyCall() {
    const auto calls = Calls(CallKind::Control);
    EXPECT_EQ(1u, calls.size());
    SelkSim::Control::ClearCallLog();
    return calls.empty() ? SelkSim::Control::LibraryCall() : calls[0];
  }
  SELK_HANDLE controller = nullptr;
  uint8_t sense[32] = {};
  uint8_t data[512] = {};
};

TEST_F(TransportsTest, ControllerRequestCarriesItsFieldsAndTheModeDecidesTheDirection) {
  CacheOn();
  // The direction field maps 0 to IN and 1 to OUT; the rows for 2 and 7 both end in NONE, so a
  // value outside the known ones transfers nothing.
  ConcreteBMICDevice device(controller, 0, 32, 128);
  const uint32_t directions[][2] = {
      {0, SELK_DIRECTION_IN}, {1, SELK_DIRECTION_OUT}, {2, SELK_DIRECTION_NONE}, {7, SELK_DIRECTION_NONE}};
  for (const auto& row : directions) {
    BmicRequest request;
    request.direction = row[0];
    request.opcode = 0x30;
    request.blockNumber = 9;
    request.address = 0;
    request.extraParameter = 0x1234;
    // Only the two directions that move data get a buffer; the others go out with a null pointer
    // and length 0.
    request.data = row[0] == 0 || row[0] == 1 ? data : nullptr;
    request.length = request.data ? sizeof(data) : 0;
    request.sense = sense;
    request.senseLength = sizeof(sense);
    // The cache is on in this test and could answer a repeated read itself. Bypass makes each pass
    // reach the library, which OnlyCall depends on.
    request.bypass = 1;
    device.Send(request);
    const auto call = OnlyCall();
    EXPECT_EQ(row[1], call.direction) << row[0];
    EXPECT_EQ(0x30, call.opcode);
    EXPECT_EQ(9u, call.blockNumber);
    EXPECT_EQ(0x1234u, call.extraParameter);
    EXPECT_EQ(32u, call.senseLength);
  }
}

TEST_F(TransportsTest, CacheBytesNeverReachTheLibraryAndTheModuleOffSendsEverything) {
  ConcreteBMICDevice device(controller, 0, 32, 128);
  for (int i = 0; i < 2; ++i) {
    BmicRequest request;
    request.opcode = 0x11;
    request.data = data;
    request.length = sizeof(data);
    request.sense = sense;
    request.senseLength = sizeof(sense);
    // With the module off these three fields must change nothing: both sends succeed, and two
    // identical requests give two control calls.
    request.noStore = request.bypass = request.merge = 1;
    EXPECT_TRUE(device.Send(request));
    EXPECT_EQ(0, request.commandStatus);
  }
  EXPECT_EQ(2u, ControlCalls());
}

// The same request object is sent twice on purpose. The first attempt ends with SCSI status 2 and
// sense data; in the second the library itself fails, and only libraryStatus changes. A caller
// must therefore look at libraryStatus before trusting the SCSI status or the sense length, which
// may belong to the attempt before.
TEST_F(TransportsTest, LibraryFailureKeepsTheResultsOfTheAttemptBefore) {
  ConcreteBMICDevice device(controller, 0, 32, 128);
  BmicRequest request;
  request.opcode = 0x11;
  request.data = data;
  request.length = sizeof(data);
  request.sense = sense;
  request.senseLength = sizeof(sense);
  SelkSim::Control::Fault check;
  check.sense = SelkSim::Control::SenseData(6, 0x29);
  ASSERT_TRUE(SelkSim::Control::FailNextCommands(controller, 1, check));
  EXPECT_FALSE(device.Send(request));
  EXPECT_EQ(2, request.scsiStatus);
  const uint32_t senseLength = request.senseLength;
  EXPECT_GT(senseLength, 2u);

  SelkSim::Control::Fault dead;
  dead.libraryStatus = SELK_STATUS_DEVICE_NOT_RESPONDING;
  ASSERT_TRUE(SelkSim::Control::FailNextCommands(controller, 1, dead));
  EXPECT_FALSE(device.Send(request));
  EXPECT_EQ(SELK_STATUS_DEVICE_NOT_RESPONDING, request.libraryStatus);
  EXPECT_EQ(2, request.scsiStatus);
  EXPECT_EQ(senseLength, request.senseLength);
}

// The command status is the command's to judge: with SCSI status 0 the
// exchange is good, and the status comes back as the library gave it.
TEST_F(TransportsTest, CommandStatusWithGoodScsiStatusIsAGoodExchange) {
  // Command status 4 together with SCSI status 0: Send must return true and still hand the 4 back
  // to the caller.
  SelkSim::Control::Fault fault;
  fault.scsiStatus = 0;
  fault.commandStatus = 4;

  ConcreteBMICDevice controllerDevice(controller, 0, 32, 128);
  BmicRequest bmic;
  bmic.opcode = 0x11;
  bmic.data = data;
  bmic.length = sizeof(data);
  ASSERT_TRUE(SelkSim::Control::FailNextCommands(controller, 1, fault));
  EXPECT_TRUE(controllerDevice.Send(bmic));
  EXPECT_EQ(4, bmic.commandStatus);
  EXPECT_EQ(0, bmic.scsiStatus);

  ConcreteSCSIDevice scsiDevice(controller);
  PassThruTarget target;
  target.handle = controller;
  ConcretePassThruDevice passThru(target);
  // Going through the base pointer lets one loop hold both SCSI transports to the same rule.
  SCSIDevice* const devices[] = {&scsiDevice, &passThru};
  for (SCSIDevice* device : devices) {
    ScsiRequest request;
    request.cdbLength = 6;
    request.data = data;
    request.length = 36;
    request.sense = sense;
    request.senseLength = sizeof(sense);
    // The fault is armed for one command only, so it has to be set again before each Send.
    ASSERT_TRUE(SelkSim::Control::FailNextCommands(controller, 1, fault));
    EXPECT_TRUE(device->Send(request));
    EXPECT_EQ(4, request.commandStatus);
    EXPECT_EQ(0, request.scsiStatus);
  }
}

// The copy starts from the original's settings but keeps its own sizes: storing 2048 in the copy
// leaves 1024 in the original. An opcode with no stored size reads as 0.
TEST_F(TransportsTest, TransferSizesStartAtZeroAndAreReplaced) {
  ConcreteBMICDevice device(controller, 1, 64, 256);
  EXPECT_EQ(1, device.GetFlag());
  EXPECT_EQ(64, device.GetMaxLogicalDrives());
  EXPECT_EQ(256, device.GetMaxPhysicalDrives());
  EXPECT_EQ(0u, device.GetTransferSize(0x11));
  device.SetTransferSize(0x11, 1024);
  ConcreteBMICDevice copy(device);
  copy.SetTransferSize(0x11, 2048);
  EXPECT_EQ(1024u, device.GetTransferSize(0x11));
  EXPECT_EQ(2048u, copy.GetTransferSize(0x11));
}

TEST_F(TransportsTest, ScsiModeDecidesTheDirection) {
  ConcreteSCSIDevice device(controller);
  // Modes 0 to 3 look like two bits, odd for the controller and 2 or above for OUT, but they are
  // matched as whole values: 9 is odd and still gives NONE. Modes 1 and 3 get through only when
  // the controller reports the capability that the next test takes away.
  const uint32_t rows[][2] = {{0, SELK_DIRECTION_IN},
                              {2, SELK_DIRECTION_OUT},
                              {1, SELK_DIRECTION_CONTROLLER_IN},
                              {3, SELK_DIRECTION_CONTROLLER_OUT},
                              {4, SELK_DIRECTION_NONE},
                              {9, SELK_DIRECTION_NONE}};
  for (const auto& row : rows) {
    ScsiRequest request;
    // CDB opcode 0x00 is TEST UNIT READY, which moves no data, so the rows can vary the direction
    // without a buffer.
    request.cdb[0] = 0x00;
    request.cdbLength = 6;
    request.mode = row[0];
    request.sense = sense;
    request.senseLength = sizeof(sense);
    device.Send(request);
    EXPECT_EQ(row[1], OnlyCall().direction) << row[0];
  }
}

TEST_F(TransportsTest, RequestToTheControllerNeedsTheCapabilityBit) {
  ConcreteSCSIDevice device(controller);
  std::vector<uint8_t> info(12, 0);
  info[0] = 1;
  info[8] = SELK_CONTROLLER_TAKES_BMIC;  // bit value 2 clear
  SelkSim::Control::OverrideInfo(controller, SELK_INFO_CONTROLLER, info);
  ScsiRequest request;
  request.cdb[0] = 0x02;
  request.cdbLength = 6;
  request.mode = 1;
  // The statuses start non-zero so that the reset to 0 can be seen. A refused request clears both
  // of them, leaves the sense length at 5 and makes no control call.
  request.commandStatus = 7;
  request.scsiStatus = 7;
  request.senseLength = 5;
  EXPECT_FALSE(device.Send(request));
  EXPECT_EQ(0, request.commandStatus);
  EXPECT_EQ(0, request.scsiStatus);
  EXPECT_EQ(5u, request.senseLength);
  EXPECT_EQ(0u, ControlCalls());

  // When the capability cannot be read at all, the request is refused as well, and the status of
  // that query comes back in libraryStatus.
  SelkSim::Control::FailInfo(controller, SELK_INFO_CONTROLLER, SELK_STATUS_FAILURE);
  EXPECT_FALSE(device.Send(request));
  EXPECT_EQ(SELK_STATUS_FAILURE, request.libraryStatus);

  // The same request through a pass-through device: no check, direction 3.
  PassThruTarget target;
  target.handle = controller;
  target.lunAddress[0] = 0x40;
  ConcretePassThruDevice passThru(target);
  // The failing info query is still in force, yet the request goes out, so this device does not
  // ask for the capability. Mode 1, which the SCSI device sends as CONTROLLER_IN, becomes NONE
  // here.
  passThru.Send(request);
  const auto call = OnlyCall();
  EXPECT_EQ(SELK_CONTROL_PASS_THROUGH, call.code);
  EXPECT_EQ(SELK_DIRECTION_NONE, call.direction);
  EXPECT_EQ(0x40, call.lunAddress.at(0));
}

// A default-constructed device has no handle. The preset 11 and 12 must survive, unlike in the
// SCSI device's refusal above, which resets its statuses.
TEST_F(TransportsTest, PassThroughWithoutHandleSendsAndWritesNothing) {
  ConcretePassThruDevice device;
  ScsiRequest request;
  request.libraryStatus = 11;
  request.scsiStatus = 12;
  EXPECT_FALSE(device.Send(request));
  EXPECT_FALSE(device.Rescan());
  EXPECT_EQ(11u, request.libraryStatus);
  EXPECT_EQ(12, request.scsiStatus);
  EXPECT_EQ(0u, ControlCalls());
}

// The wrapper is 16 bytes: 0xC5, the target 2, a zero, then the caller's CDB from byte 3 on,
// padded with zeros. Here 3 + 6 bytes are used and 7 are padding.
TEST_F(TransportsTest, WrapperCarriesTheCdbBehindOpcodeC5AndTheTargetByte) {
  ConcreteC5PassThroughDevice device(controller, 2);
  ScsiRequest request;
  const uint8_t cdb[6] = {0x08, 0, 0, 0x93, 0x20, 0};
  memcpy(request.cdb, cdb, sizeof(cdb));
  request.cdbLength = 6;
  request.mode = 0;
  request.data = data;
  request.length = sizeof(data);
  device.Send(request);
  const auto call = OnlyCall();
  const std::vector<uint8_t> wrapped = {0xC5, 0x02, 0x00, 0x08, 0x00, 0x00, 0x93, 0x20,
                                        0x00, 0,    0,    0,    0,    0,    0,    0};
  EXPECT_EQ(wrapped, call.cdb);
  EXPECT_EQ(SELK_DIRECTION_IN, call.direction);
  EXPECT_EQ(0, memcmp(request.cdb, cdb, sizeof(cdb))) << "the request's own CDB is untouched";

  BmicRequest bmic;
  // The device is both a BMICDevice and a SCSIDevice, and a reference to one base picks the side
  // under test. The controller side refuses the request without a library call.
  BMICDevice& controllerSide = device;
  EXPECT_FALSE(controllerSide.Send(bmic));
  EXPECT_EQ(0, device.GetMaxLogicalDrives());
  // Three bytes of header and a 16-byte CDB make 19, more than the 16-byte wrapper holds, so Send
  // must refuse instead of cutting the CDB short.
  request.cdbLength = 16;
  SCSIDevice& scsiSide = device;
  EXPECT_FALSE(scsiSide.Send(request));
  EXPECT_EQ(0u, ControlCalls());
}

TEST_F(TransportsTest, AtaRequestGoesAsASixteenByteBlockWithoutSense) {
  ConcreteSelkDevice device(controller);
  AtaRequest request;
  // Byte 14 of the block holds the ATA command; 0xEC is IDENTIFY DEVICE, which reads 512 bytes.
  request.commandBlock[14] = 0xEC;
  request.direction = 0;
  request.data = data;
  request.length = sizeof(data);
  device.Send(request);
  const auto call = OnlyCall();
  EXPECT_EQ(16u, call.cdb.size());
  EXPECT_EQ(0xEC, call.cdb.at(14));
  EXPECT_EQ(0u, call.senseLength);
  EXPECT_EQ(SELK_DIRECTION_IN, call.direction);

  // The request has no sense buffer, so a failure shows only in its two status fields: the SCSI
  // status lands in status, and the non-zero value makes Send return false.
  SelkSim::Control::Fault fault;
  fault.scsiStatus = 2;
  fault.commandStatus = 4;
  ASSERT_TRUE(SelkSim::Control::FailNextCommands(controller, 1, fault));
  EXPECT_FALSE(device.Send(request));
  EXPECT_EQ(2, request.status);
  EXPECT_EQ(4, request.commandStatus);
}

TEST_F(TransportsTest, RescanWritesTheTriggerThenScansAndDoesNothingWhenRescansAreOff) {
  Platform::VirtualClock clock;
  // The virtual clock has to be in place before the device rescans and stays installed until the
  // end of the test.
  Platform::ScopedClock scoped(clock);
  ConcreteSCSIDevice device(controller);
  const uint32_t before = SelkSim::Control::BusRescanCount();
  EXPECT_TRUE(device.Rescan());
  EXPECT_EQ(1u, Calls(CallKind::SetInfo).size());
  const auto scan = OnlyCall();
  EXPECT_EQ(SELK_DIRECTION_CONTROLLER_OUT, scan.direction);
  // One Rescan makes one set-info call and one control call, and the simulator's rescan count goes
  // up by two.
  EXPECT_EQ(before + 2, SelkSim::Control::BusRescanCount());

  // The option belongs to the library, not to the device, so it is switched on again below. While
  // it is off, Rescan reports success without making either call.
  uint32_t off = 0;
  ASSERT_EQ(0u, SelkOption(SELK_OPTION_BUS_RESCAN, &off, 1));
  SelkSim::Control::ClearCallLog();
  EXPECT_TRUE(device.Rescan());
  EXPECT_TRUE(Calls(CallKind::SetInfo).empty());
  EXPECT_EQ(0u, ControlCalls());
  uint32_t on = 1;
  SelkOption(SELK_OPTION_BUS_RESCAN, &on, 1);

  // A trigger the library refuses: false, nothing scanned.
  SelkSim::Control::ClearCallLog();
  EXPECT_FALSE(ConcreteSCSIDevice(nullptr).Rescan());
  EXPECT_EQ(0u, ControlCalls());
}

}  // namespace
}  // namespace SelkAccessTest
