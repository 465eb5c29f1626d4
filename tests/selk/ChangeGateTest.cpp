// The gate of a write's checking phase over the library
// (selk/ChangingCalls.h): while a write checks, a call that could change a
// device or the call cache reaches neither and is a fault of the write;
// reads pass and are not kept. Once the write applies, the same calls go
// through.

#include <cstring>
#include <string>
#include <vector>

#include "core/OperationReturn.h"
#include "core/WriteRun.h"
#include "selk/CacheControl.h"
#include "selk/CacheSwitches.h"
#include "selk/CacheTransactions.h"
#include "selk/CallCache.h"
#include "selk/ChangingCalls.h"
#include "selk/Library.h"
#include "selksim/Control.h"
#include "tests/selk/support/SelkAccessFixture.h"

namespace SelkAccessTest {
namespace {

using SelkSim::Control::CallKind;

constexpr uint32_t kIdentifyLength = 1024;

// The faults the gate reports, in place of the sanitizer build's abort.
std::vector<std::string> g_faults;

void NoteFault(Core::WriteFault fault, const char* what) {
  g_faults.push_back((fault == Core::WriteFault::kChangeWhileChecking ? "change: " : "refusal: ") +
                     std::string(what));
}

class ChangeGateTest : public Fixture {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    CacheOn();
    controller = Controllers().at(0);
    SelkSim::Control::ClearCallLog();
    g_faults.clear();
    m_handler = Core::SetWriteFaultHandler(NoteFault);
  }
  void TearDown() override {
    Core::SetWriteFaultHandler(m_handler);
    Fixture::TearDown();
  }
  // Calls of every kind that reached the library since the last look.
  size_t Reached() {
    size_t count = 0;
    for (CallKind kind : {CallKind::GetInfo, CallKind::SetInfo, CallKind::Control, CallKind::Option})
      count += Calls(kind).size();
    SelkSim::Control::ClearCallLog();
    return count;
  }
  SELK_HANDLE controller = nullptr;

 private:
  Core::WriteFaultHandler m_handler = nullptr;
};

// The classification the gate goes by: a request is a read only when its
// command is known to report; an unknown one counts as a change.
TEST_F(ChangeGateTest, OnlyRequestsKnownAsReadsPass) {
  const auto bmic = [](uint8_t opcode) {
    SelkBmicBlock block;
    std::memset(&block, 0, sizeof block);
    block.opcode = opcode;
    return block;
  };
  const struct {
    const char* what;
    uint8_t opcode;
    uint32_t direction;
    bool changes;
  } controllerCases[] = {
      {"identify controller", 0x11, SELK_DIRECTION_IN, false},
      {"sense logical drive configuration", 0x50, SELK_DIRECTION_IN, false},
      {"storage system lock, data in", 0xD4, SELK_DIRECTION_IN, true},
      {"an opcode not known, data in", 0x99, SELK_DIRECTION_IN, true},
      {"change configuration", 0x54, SELK_DIRECTION_OUT, true},
      {"a known read sent out", 0x11, SELK_DIRECTION_OUT, true},
      {"pause background activity", 0x98, SELK_DIRECTION_NONE, true},
      {"a performance sample", 0xA8, SELK_DIRECTION_IN, false},
  };
  for (const auto& c : controllerCases) {
    SelkBmicBlock block = bmic(c.opcode);
    EXPECT_EQ(ControlCallChanges(SELK_CONTROL_BMIC, c.direction, &block), c.changes) << c.what;
  }
  // A sample that resets the counters as it reads them changes them.
  SelkBmicBlock resetting = bmic(0xA8);
  resetting.blockNumber = 0xD00;
  EXPECT_TRUE(ControlCallChanges(SELK_CONTROL_BMIC, SELK_DIRECTION_IN, &resetting));

  const uint8_t identify[16] = {0x85, 0x08, 0x0E, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xEC, 0};
  const uint8_t microcode[16] = {0x85, 0x0A, 0x06, 0, 0x03, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0x92, 0};
  const uint8_t ataIdentify[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0xEC, 0};
  const uint8_t wrappedInquiry[16] = {0xC5, 2, 0, 0x12, 0, 0, 0, 36, 0};
  const uint8_t wrappedSelect[16] = {0xC5, 2, 0, 0x15, 0x10, 0, 0, 12, 0};
  const struct {
    const char* what;
    std::vector<uint8_t> cdb;
    uint32_t direction;
    bool changes;
  } scsiCases[] = {
      {"inquiry", {0x12, 0, 0, 0, 36, 0}, SELK_DIRECTION_IN, false},
      {"test unit ready", {0, 0, 0, 0, 0, 0}, SELK_DIRECTION_NONE, false},
      {"mode sense to the controller",
       {0x5A, 8, 0x3F, 0, 0, 0, 0, 0xFC, 0, 0},
       SELK_DIRECTION_CONTROLLER_IN,
       false},
      {"mode select", {0x15, 0x10, 0, 0, 12, 0}, SELK_DIRECTION_OUT, true},
      {"an inquiry sent out", {0x12, 0, 0, 0, 36, 0}, SELK_DIRECTION_OUT, true},
      {"the bus scan", {0x02, 0, 0, 0, 0, 0}, SELK_DIRECTION_NONE, true},
      {"write buffer", {0x3B, 1, 1, 0, 0, 0, 0, 1, 0x60, 0}, SELK_DIRECTION_OUT, true},
      {"access control out", {0x87, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 12, 0, 0}, SELK_DIRECTION_OUT, true},
      {"ATA identify passed through", {identify, identify + 16}, SELK_DIRECTION_IN, false},
      {"ATA microcode passed through", {microcode, microcode + 16}, SELK_DIRECTION_OUT, true},
      {"ATA identify block", {ataIdentify, ataIdentify + 16}, SELK_DIRECTION_IN, false},
      {"a wrapped inquiry", {wrappedInquiry, wrappedInquiry + 16}, SELK_DIRECTION_IN, false},
      {"a wrapped mode select", {wrappedSelect, wrappedSelect + 16}, SELK_DIRECTION_IN, true},
  };
  for (const auto& c : scsiCases) {
    SelkScsiBlock scsi;
    std::memset(&scsi, 0, sizeof scsi);
    scsi.cdb = c.cdb.data();
    scsi.cdbLength = uint8_t(c.cdb.size());
    EXPECT_EQ(ControlCallChanges(SELK_CONTROL_SCSI, c.direction, &scsi), c.changes) << c.what;
    SelkPassThroughBlock through;
    std::memset(&through, 0, sizeof through);
    through.cdb = c.cdb.data();
    through.cdbLength = uint8_t(c.cdb.size());
    EXPECT_EQ(ControlCallChanges(SELK_CONTROL_PASS_THROUGH, c.direction, &through), c.changes) << c.what;
  }
  SelkRomVariableBlock rom = {};
  EXPECT_FALSE(ControlCallChanges(SELK_CONTROL_ROM_VARIABLE, SELK_DIRECTION_IN, &rom));
  EXPECT_TRUE(ControlCallChanges(SELK_CONTROL_ROM_VARIABLE, SELK_DIRECTION_OUT, &rom));
  EXPECT_TRUE(ControlCallChanges(0x8009, SELK_DIRECTION_IN, &rom));
}

// While a write checks, a change reaches neither the library nor the cache
// and is reported as the write's fault: the kept replies still answer, the
// cache's stamp stays, the estate is as it was. Reads reach the library and
// are not kept. Once the write applies, the change goes through.
TEST_F(ChangeGateTest, AChangeWhileAWriteChecksIsWithheldAndReported) {
  const Reply kept = Read(controller, 0x11, 0, 0, kIdentifyLength);
  ASSERT_EQ(0u, kept.status);
  Reached();
  const uint64_t stamp = CacheReplyEpoch(controller);
  const std::string model = SelkSim::Control::ModelJson();
  const Common::string name("OPERATION_WRITE_UNDER_TEST");
  {
    Core::WriteFrame write(true, name);
    ASSERT_TRUE(Core::IsChecking());
    EXPECT_EQ(kChangeWithheld, Write(controller, 0x63, 0, 0, std::vector<uint8_t>(512, 0)).status);
    uint8_t trigger[10] = {};
    uint32_t length = sizeof trigger;
    EXPECT_EQ(int32_t(kChangeWithheld),
              CacheSetObjectInfo(controller, SELK_INFO_BUS_RESCAN, 0, trigger, &length));
    uint32_t off = 0;
    EXPECT_EQ(kChangeWithheld, Selk::TheLibrary().Option(SELK_OPTION_BUS_RESCAN, &off, 1));
    CacheModuleSwitches switches = {1, 0, 0, 0};
    EXPECT_EQ(kChangeWithheld, SetCacheModuleSwitches(&switches));
    DeviceCacheSwitches device = {controller, 0, 0, 3};
    EXPECT_EQ(kChangeWithheld, SetDeviceCacheSwitches(&device));
    EXPECT_EQ(kChangeWithheld, BeginCacheTransaction(controller));
    EXPECT_EQ(0u, Reached());
    // Each change is a fault of the write, named.
    ASSERT_EQ(6u, g_faults.size());
    for (const std::string& fault : g_faults) {
      EXPECT_EQ(0u, fault.find("change: OPERATION_WRITE_UNDER_TEST: ")) << fault;
    }
    EXPECT_NE(std::string::npos, g_faults[0].find("command 0x63")) << g_faults[0];

    // The kept reply answers without the library; a fresh read reaches it.
    EXPECT_EQ(kept.data, Read(controller, 0x11, 0, 0, kIdentifyLength).data);
    EXPECT_EQ(0u, Reached());
    EXPECT_EQ(0u, Read(controller, 0x64, 0, 0, 512).status);
    EXPECT_EQ(1u, Reached());
    EXPECT_EQ(6u, g_faults.size());
    write.End(Core::OperationReturn());
  }
  EXPECT_EQ(stamp, CacheReplyEpoch(controller));
  EXPECT_EQ(model, SelkSim::Control::ModelJson());
  // The read made while the write checked was not kept.
  Read(controller, 0x64, 0, 0, 512);
  EXPECT_EQ(1u, Reached());
  // Past the write's point the same write goes through.
  g_faults.clear();
  {
    Core::WriteFrame write(true, name);
    Core::OperationReturn result;
    ASSERT_TRUE(Core::Apply(result));
    EXPECT_FALSE(Core::IsChecking());
    EXPECT_EQ(0u, Write(controller, 0x63, 0, 0, Read(controller, 0x64, 0, 0, 512).data).status);
    write.End(result);
  }
  EXPECT_EQ(std::vector<std::string>(), g_faults);
}

}  // namespace
}  // namespace SelkAccessTest
