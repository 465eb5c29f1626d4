// ATA commands on both paths against the simulated library: a drive of
// another maker's controller (ATA command block) and a SATA drive behind a
// controller of the family (ATA PASS-THROUGH).

#include <gtest/gtest.h>

#include <cstring>

#include "commands/AtaCommands.h"
#include "tests/commands/support/RecordingTransports.h"
#include "tests/selksim/support/SelkBench.h"

namespace {

using CommandTest::RecordingScsiDevice;
using CommandTest::RecordingSelkDevice;

// Provides one SATA drive for each path: one behind another maker's controller, reached by an ATA
// command block, and one behind the family's own controller, reached by a SCSI pass-through. Both
// have 937703088 blocks, so the two paths can be held to the same answer.
class AtaCommandTest : public testing::Test {
 protected:
  void SetUp() override {
    nlohmann::json controller =
        SelkBench::ControllerWith({SelkBench::Drive(), SelkBench::Drive("SATA", "solidState", 937703088)});
    // The brace depth matters to nlohmann::json: a list made up only of string-led pairs becomes
    // an object, and the extra pair of braces around the drive makes it an array with one object.
    nlohmann::json other = {{"deviceName", "OTHER RAID"},
                            {"drives",
                             {{{"interface", "SATA"},
                               {"media", "solidState"},
                               {"model", "OM480SSD MODEL NAME"},
                               {"serialNumber", "OS12345"},
                               {"blocks", 937703088}}}}};
    SelkBench::Load({{"controllers", {controller}}, {"otherControllers", {other}}});
    SELK_HANDLE local = SelkBench::Controllers()[0];
    // Index 1, because the SATA drive is the second of the two given to ControllerWith above.
    sataBehindController_ = SelkBench::Children(local, SELK_KIND_PHYSICAL_DRIVE)[1];
    std::vector<SELK_HANDLE> others =
        SelkBench::UnderRoot(SELK_ROOT_OTHER_CONTROLLERS, SELK_KIND_OTHER_CONTROLLER);
    ASSERT_EQ(others.size(), 1u);
    otherDrive_ = SelkBench::Children(others[0], SELK_KIND_OTHER_DRIVE)[0];
  }
  SELK_HANDLE sataBehindController_ = nullptr;
  SELK_HANDLE otherDrive_ = nullptr;
};

// Cuts the trailing blanks that pad identify texts. For an all-blank field find_last_not_of
// returns npos, and npos + 1 wraps to 0, so the result is an empty string.
std::string Text(const uint8_t* at, size_t size) {
  std::string text(reinterpret_cast<const char*>(at), size);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// Checks the same identify fields at fixed offsets: the serial number at byte 20, the model at
// byte 54 and the 64-bit sector count at byte 200. The texts read in order only because the
// command has already swapped the bytes of each word.
TEST_F(AtaCommandTest, IdentifyReadsInOrderOnBothPaths) {
  RecordingSelkDevice drive(otherDrive_);
  ATAIdentify identify;
  ASSERT_TRUE(identify.Perform(drive));
  const uint8_t* data = identify.GetBuffer().Get();
  EXPECT_EQ(Text(data + 54, 40), "OM480SSD MODEL NAME");
  EXPECT_EQ(Text(data + 20, 20), "OS12345");
  uint64_t sectors;
  // Copied rather than read through a cast pointer, which avoids alignment and aliasing trouble;
  // the value is little-endian, so the comparison expects a little-endian host.
  std::memcpy(&sectors, data + 200, 8);
  EXPECT_EQ(sectors, 937703088u);
  ASSERT_EQ(drive.sent.size(), 1u);
  // 0xEC is IDENTIFY DEVICE, in the command register's place within the block.
  EXPECT_EQ(drive.sent[0].commandBlock[14], 0xEC);
  EXPECT_EQ(drive.sent[0].bypass, 1);

  RecordingScsiDevice passThrough(sataBehindController_);
  SCSIATAIdentifyDevice wrapped;
  ASSERT_TRUE(wrapped.Perform(passThrough));
  // 0x85 is ATA PASS-THROUGH (16): here the ATA command travels inside a SCSI one.
  EXPECT_EQ(passThrough.cdbs[0][0], 0x85);
  uint64_t wrappedSectors;
  std::memcpy(&wrappedSectors, wrapped.GetBuffer().Get() + 200, 8);
  EXPECT_EQ(wrappedSectors, 937703088u);
}

// Reads the device statistics log on both paths, then the log directory, and finally a log the
// drive lacks. The two paths put the same sector count and log address at different offsets: bytes
// 9 and 10 of the command block, bytes 6 and 8 of the pass-through.
TEST_F(AtaCommandTest, LogReadsAgreeOnBothPaths) {
  RecordingSelkDevice drive(otherDrive_);
  uint8_t pages[512] = {};
  ATAReadLogExt readPages(0x04, 1, pages, sizeof pages);
  ASSERT_TRUE(readPages.Perform(drive));
  EXPECT_EQ(drive.sent[0].commandBlock[9], 1) << "sector count";
  EXPECT_EQ(drive.sent[0].commandBlock[10], 0x04) << "log address";
  EXPECT_EQ(drive.sent[0].commandBlock[14], 0x2F);
  // Page 0 lists the supported pages: the count is in byte 8 and the page numbers follow from byte
  // 9, so the third and last one is in byte 11.
  ASSERT_EQ(pages[8], 3) << "the statistics pages listed";
  EXPECT_EQ(pages[11], 0x07);

  std::vector<uint8_t> statistics(8 * 512);
  ASSERT_TRUE(ATAReadLogExt(0x04, 8, statistics.data(), uint16_t(statistics.size())).Perform(drive));
  // Byte 2 of each page repeats its page number, so finding 7 at 7 * 512 + 2 shows that all eight
  // pages arrived and in their places.
  EXPECT_EQ(statistics[7 * 512 + 2], 0x07) << "the solid-state page";

  RecordingScsiDevice passThrough(sataBehindController_);
  std::vector<uint8_t> wrapped(8 * 512);
  ASSERT_TRUE(SCSIATAReadLogExt(0x04, 8, wrapped.data(), uint16_t(wrapped.size())).Perform(passThrough));
  EXPECT_EQ(passThrough.cdbs[0][6], 8);
  EXPECT_EQ(passThrough.cdbs[0][8], 0x04);
  EXPECT_EQ(wrapped[7 * 512 + 2], 0x07);

  // The directory lists the statistics log with its eight pages.
  uint8_t directory[512] = {};
  ASSERT_TRUE(ATAReadLogExt(0x00, 1, directory, sizeof directory).Perform(drive));
  EXPECT_EQ(directory[0], 0x01) << "directory version";
  // The directory holds a little-endian 16-bit page count for each log at twice the log's address,
  // so log 0x04 is described by bytes 8 and 9.
  EXPECT_EQ(directory[2 * 0x04], 8);
  EXPECT_EQ(directory[2 * 0x04 + 1], 0);
  EXPECT_EQ(directory[2 * 0x99], 0) << "a log not kept has no pages";

  // A log the drive does not keep fails without PostReceive.
  uint8_t none[512] = {};
  EXPECT_FALSE(ATAReadLogExt(0x99, 1, none, sizeof none).Perform(drive));
  EXPECT_FALSE(SCSIATAReadLogExt(0x99, 1, none, sizeof none).Perform(passThrough));
}

TEST(AtaFixUps, SwapsOnlyTheTextWords) {
  uint8_t data[512] = {};
  const char swapped[] = "EHLLWORO";  // "HELLOWOR" with each pair reversed
  std::memcpy(data + 54, swapped, 8);
  // The model text takes the 40 bytes from 54 to 93. Bytes 94 and 95 are the first word after it,
  // so a swap that ran one word too far would exchange them.
  data[94] = 0x11;
  data[95] = 0x22;
  FixUpIdentifyData(data);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data + 54), 8), "HELLOWOR");
  EXPECT_EQ(data[94], 0x11);
  EXPECT_EQ(data[95], 0x22);
}

class RecordingScsi : public SCSIDevice {
 public:
  std::vector<std::vector<uint8_t>> cdbs;
  std::vector<uint32_t> lengths;
  // Accepts every request and leaves the data alone; the test is interested only in how the image
  // was cut up.
  bool Send(ScsiRequest& request) override {
    cdbs.emplace_back(request.cdb, request.cdb + 16);
    lengths.push_back(request.length);
    return true;
  }
  uint32_t GetMaxTransferLength() override { return 0; }
  bool Rescan() override { return false; }
};

// A 1536-byte image in chunks of 1024 takes two commands. The count in byte 6 and the offset in
// byte 10 are in 512-byte blocks: 2 blocks at offset 0, then the remaining 1 block at offset 2.
TEST(AtaMicrocode, SendsChunksWithTheirOffsets) {
  std::vector<uint8_t> image(1536, 0xAB);
  RecordingScsi device;
  ASSERT_TRUE(SCSIATADownloadMicrocode(image.data(), uint32_t(image.size()), 1024).Perform(device));
  ASSERT_EQ(device.cdbs.size(), 2u);
  EXPECT_EQ(device.cdbs[0][6], 2);
  EXPECT_EQ(device.cdbs[0][10], 0);
  EXPECT_EQ(device.cdbs[1][6], 1);
  EXPECT_EQ(device.cdbs[1][10], 2);
  // The last transfer is the 512 bytes that remain, not a full chunk padded out.
  EXPECT_EQ(device.lengths, (std::vector<uint32_t>{1024, 512}));
}

}  // namespace
