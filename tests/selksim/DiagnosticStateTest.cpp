// What the controller keeps for the diagnostic reads, across a restart from
// its state file: performance monitoring switched on by a command, and the
// serial output it logged.

#include <gtest/gtest.h>

#include <string>

#include "selksim/Control.h"
#include "tests/selksim/support/SelkBench.h"
#include "tests/support/TempDir.h"

namespace {

using namespace SelkBench;
namespace Control = SelkSim::Control;
using nlohmann::json;

// The text of the controller's serial output buffer (version 2: plain bytes
// after the 1024-byte header, up to the split offset of an unwrapped ring).
std::string DiagnosticStateLog(SELK_HANDLE controller) {
  const Reply reply = Scsi(controller, {0x3C, 0x05, 0, 0, 0, 0, 0, 0x10, 0x00, 0}, 4096);
  if (!reply.Good() || reply.data.size() < 1024) return "(no buffer)";
  const uint32_t split =
      uint32_t(reply.data[16]) << 24 | reply.data[17] << 16 | reply.data[18] << 8 | reply.data[19];
  return std::string(reply.data.begin() + 1024, reply.data.begin() + 1024 + split);
}

TEST(DiagnosticState, MonitoringAndItsLogSurviveARestart) {
  json controller = ControllerWith({Drive(), Drive(), Drive()});
  controller["serialNumber"] = "DS-1";
  controller["firmware"] = "1.50";
  controller["arrays"] = json::array({Array({0, 1, 2}, {}, {Logical(0, "5")})});
  controller["serialOutput"] = {{"text", "self test passed\n"}};
  Load({{"controllers", {controller}}});
  ZavoTest::TempDir dir;
  Control::SetStateFile(dir.Path() + "/state.json");

  SELK_HANDLE handle = Controllers().at(0);
  const Reply stopped = Bmic(handle, 0xA8, 0xC00, 0, 5464);
  EXPECT_EQ(5, stopped.SenseKey()) << stopped;
  EXPECT_EQ(0x2C, stopped.Asc());
  ASSERT_TRUE(Bmic(handle, 0xA7, 0, 0, 0).Good());
  const Reply twice = Bmic(handle, 0xA7, 0, 0, 0);
  EXPECT_EQ(0x20, twice.Asc()) << twice;
  EXPECT_EQ(true, json::parse(Control::ModelJson())["controllers"][0]["performanceMonitoring"]["running"]);

  std::string error;
  ASSERT_TRUE(Control::Restart(&error)) << error;
  handle = Controllers().at(0);
  Control::AdvanceClock(3000);
  const Reply sample = Bmic(handle, 0xA8, 0xE00, 0, 5464);  // raw counts
  ASSERT_TRUE(sample.Good()) << sample;
  EXPECT_EQ(3u, Field(sample.data, "PMS_RECORD", "dwSampleInterval"));
  EXPECT_EQ(110u, Field(sample.data, "PMS_RECORD", "dwStructureVersion"));
  EXPECT_EQ("Controller DS-1 firmware 1.50 started\nself test passed\nPerformance monitoring started\n",
            DiagnosticStateLog(handle));

  ASSERT_TRUE(Bmic(handle, 0xA9, 0, 0, 0).Good());
  EXPECT_EQ(0x2C, Bmic(handle, 0xA8, 0xC00, 0, 5464).Asc());
  // Stopped again, like a fresh controller: the state file no longer names it.
  EXPECT_FALSE(json::parse(Control::ModelJson())["controllers"][0].contains("performanceMonitoring"));
  Control::SetStateFile("");
}

}  // namespace
