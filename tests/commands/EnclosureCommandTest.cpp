// Enclosure processor commands through the controller's pass-through to the
// simulated enclosure, and the version walks and firmware downloads against
// scripted replies.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "commands/EnclosureCommands.h"
#include "commands/ScsiCommands.h"
#include "platform/Clock.h"
#include "selksim/Control.h"
#include "tests/commands/support/RecordingTransports.h"
#include "tests/selksim/support/SelkBench.h"

namespace {

using CommandTest::RecordingPassThruDevice;

class EnclosureCommandTest : public testing::Test {
 protected:
  void SetUp() override {
    SelkBench::Load(SelkBench::RichEstate());
    controller_ = SelkBench::Controllers()[0];
  }
  RecordingPassThruDevice Sep() {
    PassThruTarget target;
    target.handle = controller_;
    target.lunAddress[0] = 6;
    return RecordingPassThruDevice(target);
  }
  SELK_HANDLE controller_ = nullptr;
  Platform::VirtualClock clock_;
  Platform::ScopedClock useClock_{clock_};
};

TEST_F(EnclosureCommandTest, PagesAndVersionBufferDescribeTheEnclosure) {
  RecordingPassThruDevice sep = Sep();
  uint8_t inquiry[95] = {};
  ASSERT_TRUE(ReportStandardInquiry(inquiry).Perform(sep));
  uint8_t configuration[1032] = {};
  ReadEnclosureConfigurationDiagnosticPage page1(configuration);
  ASSERT_TRUE(page1.Perform(sep));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(configuration + 28), 16),
            std::string(reinterpret_cast<char*>(inquiry + 16), 16));
  const Common::string revision = page1.GetProductRevision();
  EXPECT_FALSE(revision.IsEmpty());

  uint8_t descriptors[1032] = {};
  ReadEnclosureSubcomponentVersions2 page7(descriptors);
  ASSERT_TRUE(page7.Perform(sep));
  ASSERT_TRUE(page7.ParseVersions(configuration));
  const std::string v = std::string("(1) ") + revision.CStr();
  EXPECT_EQ(page7.GetVersion(3).CStr(), v + ", (2) " + revision.CStr()) << "two power supplies";
  EXPECT_EQ(page7.GetVersion(6).CStr(), v);
  EXPECT_EQ(page7.GetVersion(12).CStr(), v) << "port B takes port A's versions";
  EXPECT_EQ(page7.GetVersion(0).CStr(), std::string()) << "drive bays carry no version";

  uint8_t buffer[164] = {};
  ReadEnclosureSubcomponentVersions versions(buffer);
  ASSERT_TRUE(versions.Perform(sep));
  ASSERT_TRUE(versions.ParseVersions());
  EXPECT_EQ(versions.GetVersion(0).CStr(), v);
  EXPECT_EQ(versions.GetVersion(6).CStr(), v + ", (2) " + revision.CStr());
  EXPECT_TRUE(versions.GetVersion(3).IsEmpty());
}

TEST_F(EnclosureCommandTest, SerialNumberAndConfigurationModeAreKept) {
  RecordingPassThruDevice sep = Sep();
  uint8_t serial[32] = {};
  std::memcpy(serial, "NEWCHASSIS42", 12);
  const int64_t before = clock_.Elapsed();
  ASSERT_TRUE(WriteChassisSerialNumber(serial).Perform(sep));
  EXPECT_EQ(clock_.Elapsed() - before, 1000) << "500 ms before the readiness test, 500 ms after";
  uint8_t read[32] = {};
  ASSERT_TRUE(ReadChassisSerialNumber(read).Perform(sep));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(read), 12), "NEWCHASSIS42");
  uint8_t inquiry[95] = {};
  ASSERT_TRUE(ReportStandardInquiry(inquiry).Perform(sep));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(inquiry + 36), 12), "NEWCHASSIS42") << "the inquiry agrees";

  ASSERT_TRUE(WriteSEPZoning(1).Perform(sep));
  uint8_t mode[4] = {};
  ASSERT_TRUE(ReadSEPConfigurationMode(mode).Perform(sep));
  EXPECT_EQ(mode[0], 2) << "saved";
  EXPECT_EQ(mode[1], 0) << "in effect";
  uint8_t zoning[2] = {};
  ASSERT_TRUE(ReadSEPZoning(zoning).Perform(sep));
  EXPECT_TRUE(zoning[0] == 2 && zoning[1] == 0);
  EXPECT_FALSE(WriteSEPConfigurationMode(9).Perform(sep));
}

TEST_F(EnclosureCommandTest, ReadinessWaitIsBoundedAndKeepsTheWritesOutcome) {
  RecordingPassThruDevice sep = Sep();
  // The write goes through; every readiness test after it fails.
  class NeverReady : public SCSIDevice {
   public:
    explicit NeverReady(SCSIDevice& inner) : inner_(inner) {}
    bool Send(ScsiRequest& request) override {
      if (request.cdb[0] == 0x00) {
        request.scsiStatus = 2;
        ++tests;
        return false;
      }
      return inner_.Send(request);
    }
    uint32_t GetMaxTransferLength() override { return 0; }
    bool Rescan() override { return false; }
    int tests = 0;

   private:
    SCSIDevice& inner_;
  } device(sep);
  uint8_t serial[32] = {'X'};
  const int64_t before = clock_.Elapsed();
  EXPECT_TRUE(WriteChassisSerialNumber(serial).Perform(device));
  EXPECT_EQ(clock_.Elapsed() - before, 30500);
  EXPECT_EQ(device.tests, 60);
}

// Answers with a scripted function of the CDB.
class ScriptedSep : public SCSIDevice {
 public:
  std::function<bool(ScsiRequest&)> answer;
  std::vector<std::vector<uint8_t>> cdbs;
  std::vector<uint32_t> lengths;
  bool Send(ScsiRequest& request) override {
    cdbs.emplace_back(request.cdb, request.cdb + request.cdbLength);
    lengths.push_back(request.length);
    return answer ? answer(request) : true;
  }
  uint32_t GetMaxTransferLength() override { return 0; }
  bool Rescan() override { return false; }
};

TEST(EnclosureVersionWalks, RecordsStopAtTheFirstForeignOneAndStayInTheBuffer) {
  uint8_t buffer[164] = {};
  ReadEnclosureSubcomponentVersions none(buffer);
  EXPECT_TRUE(none.ParseVersions());
  for (int kind = 0; kind < 7; ++kind) EXPECT_TRUE(none.GetVersion(kind).IsEmpty());

  // Twenty records, the last one's version field at the very end.
  for (int i = 0; i < 20; ++i) {
    uint8_t* record = buffer + 4 + 8 * i;
    record[0] = 0x10;
    record[2] = 1;
    std::memcpy(record + 4, i == 0 ? "1.20" : i == 1 ? "1.22" : "xxxx", 4);
  }
  ReadEnclosureSubcomponentVersions all(buffer);
  EXPECT_TRUE(all.ParseVersions());
  EXPECT_STREQ(all.GetVersion(1).CStr(), "(1) 1.20, (2) 1.22");
}

TEST(SepFirmware, ChunksCarryTheirOffsetsAndRetriesAreBounded) {
  Platform::VirtualClock clock;
  Platform::ScopedClock use(clock);
  std::vector<uint8_t> image(10000, 0x11);
  ScriptedSep device;
  ASSERT_TRUE(FlashSEPFirmware(4, image.data(), uint32_t(image.size()), 4096).Perform(device));
  ASSERT_EQ(device.lengths, (std::vector<uint32_t>{4096, 4096, 1808}));
  EXPECT_EQ(GetBigEndian(device.cdbs[2].data() + 3, 3), 8192u);
  EXPECT_EQ(device.cdbs[2][1], 0x0E);

  // TASK SET FULL five times, then good: five waits of 50 ms.
  ScriptedSep busy;
  int full = 5;
  busy.answer = [&](ScsiRequest& request) {
    if (full-- > 0) {
      request.scsiStatus = 0x28;
      return false;
    }
    return true;
  };
  const int64_t before = clock.Elapsed();
  EXPECT_TRUE(FlashSEPFirmware(0, image.data(), 512, 512).Perform(busy));
  EXPECT_EQ(clock.Elapsed() - before, 250);

  // UNIT ATTENTION every time: eleven attempts, then the INFORMATION field.
  ScriptedSep attention;
  attention.answer = [](ScsiRequest& request) {
    request.scsiStatus = 2;
    uint8_t* sense = static_cast<uint8_t*>(request.sense);
    sense[2] = 6;
    sense[3] = 0x00;
    sense[6] = 0x2A;
    return false;
  };
  FlashSEPFirmware failing(5, image.data(), 512, 512);
  EXPECT_FALSE(failing.Perform(attention));
  EXPECT_EQ(attention.cdbs.size(), 11u);
  EXPECT_EQ(failing.GetFailureInformation(), 0x2Au);
}

TEST(SepFirmware, SRecordChunksEndOnRecordsAndBrokenTextStops) {
  std::string text = "\r\n";
  for (int i = 0; i < 400; ++i)
    text += "S1130000" + std::string(32, 'A') + "00\r\n";  // 4 + 2*0x13 = 42 chars
  ScriptedSep device;
  ASSERT_TRUE(FlashSEPFirmware(2, reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()), 0)
                  .Perform(device));
  uint32_t total = 0;
  for (uint32_t length : device.lengths) {
    EXPECT_EQ(length % 44, 0u) << "whole records with their line ends";
    total += length;
  }
  EXPECT_EQ(total, text.size() - 2);

  const std::string broken = "S1130000AA\r\nS1FF";  // the second record runs past the image
  ScriptedSep second;
  EXPECT_FALSE(
      FlashSEPFirmware(3, reinterpret_cast<const uint8_t*>(broken.data()), uint32_t(broken.size()), 0)
          .Perform(second));
  EXPECT_TRUE(second.cdbs.empty());
  EXPECT_FALSE(FlashSEPFirmware(9, reinterpret_cast<const uint8_t*>(broken.data()), 4, 4).Perform(second));
}

}  // namespace
