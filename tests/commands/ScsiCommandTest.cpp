// SCSI commands against the simulated library, and the reply walks against
// scripted replies that break their own bounds.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "commands/CommandTypes.h"
#include "commands/ScsiCommands.h"
#include "schema/Initiator.h"
#include "selksim/Control.h"
#include "tests/commands/support/RecordingTransports.h"
#include "tests/selksim/support/SelkBench.h"

namespace {

using CommandTest::RecordingBmicDevice;
using CommandTest::RecordingScsiDevice;

// Each test gets a controller with three drives, a tape drive and one volume. Drives 0 and 1 form
// the array under the volume; drive 2 is the SATA solid state drive that the log page test needs.
// The handles are valid for the library loaded in SetUp.
class ScsiCommandTest : public testing::Test {
 protected:
  void SetUp() override {
    nlohmann::json controller = SelkBench::ControllerWith(
        {SelkBench::Drive(), SelkBench::Drive(), SelkBench::Drive("SATA", "solidState", 937703088)});
    controller["tapeDrives"] = nlohmann::json::array({{{"model", "LTO-7 TAPE"}}});
    controller["arrays"] =
        nlohmann::json::array({SelkBench::Array({0, 1}, {}, {SelkBench::Logical(0, "1", 4096000)})});
    SelkBench::Load({{"controllers", {controller}}});
    controller_ = SelkBench::Controllers()[0];
    drives_ = SelkBench::Children(controller_, SELK_KIND_PHYSICAL_DRIVE);
    volumes_ = SelkBench::Children(controller_, SELK_KIND_LOGICAL_DRIVE);
    // The tests index these lists directly, so a wrong count has to stop them here.
    ASSERT_EQ(drives_.size(), 3u);
    ASSERT_EQ(volumes_.size(), 1u);
  }
  SELK_HANDLE controller_ = nullptr;
  std::vector<SELK_HANDLE> drives_;
  std::vector<SELK_HANDLE> volumes_;
};

// Reads the same facts through different commands and compares them, so a wrong offset or a missed
// byte conversion in one command shows up against the other.
TEST_F(ScsiCommandTest, InquiryPagesAndCapacityAgree) {
  RecordingScsiDevice disk(drives_[0]);
  uint8_t inquiry[95] = {};
  ASSERT_TRUE(ReportStandardInquiry(inquiry).Perform(disk));
  EXPECT_EQ(inquiry[0], 0x00);
  uint8_t serial[255] = {};
  ASSERT_TRUE(VPDPage80(serial).Perform(disk));
  // Byte 3 of the serial number page is the length of the text that starts at byte 4. The same
  // length is used to cut the text out of the inquiry data, where it starts at byte 36.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(serial + 4), serial[3]),
            std::string(reinterpret_cast<char*>(inquiry + 36), serial[3]))
      << "the unit serial number is the one the inquiry data carries";
  // A disk lists its unit's and its port's NAA names and its relative port;
  // a volume its 16-byte name and 4-byte designator.
  const struct {
    SELK_HANDLE handle;
    std::vector<uint8_t> types;
  } pages[] = {{drives_[0], {3, 3, 4}}, {volumes_[0], {3, 0}}};
  for (const auto& p : pages) {
    RecordingScsiDevice target(p.handle);
    VPDPage83 identification;
    ASSERT_TRUE(identification.Perform(target));
    std::vector<uint8_t> types;
    // The iterator yields descriptors in page order, which is why the type lists can be compared
    // as they are. The designator is a string of its own and has to be exactly as long as its
    // length byte says.
    for (VPDPage83::iterator it = identification.Begin(); it != identification.End(); ++it) {
      types.push_back(it->designatorType);
      EXPECT_EQ(it->designator.Length(), it->designatorLength);
    }
    EXPECT_EQ(types, p.types);
  }
  uint32_t capacity10[2] = {};
  ASSERT_TRUE(SCSIReadCapacity10(0, capacity10).Perform(disk));
  uint8_t capacity16[32] = {};
  ASSERT_TRUE(SCSIReadCapacity16(0, capacity16).Perform(disk));
  uint64_t last = 0;
  uint32_t blockLength = 0;
  // Copied straight into host integers: the reply is big-endian on the wire, so on a little-endian
  // host these values are right only if the command has already converted its buffer.
  std::memcpy(&last, capacity16, 8);
  std::memcpy(&blockLength, capacity16 + 8, 4);
  // The reply carries the address of the last block, not the number of blocks, hence the minus
  // one.
  EXPECT_EQ(last, 1172123568u - 1);
  // 1172123567 fits in 32 bits, so the short command can report it in full and the two must agree.
  EXPECT_EQ(capacity10[0], uint32_t(last));
  EXPECT_EQ(capacity10[1], 512u);
  EXPECT_EQ(blockLength, 512u);
}

TEST_F(ScsiCommandTest, ModePagesOfADisk) {
  RecordingScsiDevice disk(drives_[0]);
  ModeSense10 modes;
  ASSERT_TRUE(modes.Perform(disk));
  EXPECT_EQ(modes.GetHeader().Length(), 8u);
  // Pages are kept by page code, so the first one is the lowest code the disk reports, not
  // necessarily the first one in the reply.
  ModeSense10::iterator page = modes.Begin();
  ASSERT_NE(page, modes.End());
  EXPECT_EQ(page->first, 0x04);
  EXPECT_EQ(page->second.Length(), 24u);
  uint8_t rigid[32] = {};
  ASSERT_TRUE(SCSIModeSense(rigid, sizeof rigid, 0x04, 0).Perform(disk));
  // The single-page read holds an 8-byte header and then the 24-byte page, which fills the 32
  // bytes exactly. The stored page includes its own code and length bytes, so the whole 24 bytes
  // can be compared.
  EXPECT_EQ(std::memcmp(rigid + 8, page->second.CStr(), 24), 0);
}

TEST_F(ScsiCommandTest, LogPagesOfASolidStateDrive) {
  RecordingScsiDevice ssd(drives_[2]);
  LogPageSet pages{};
  ASSERT_TRUE(ReadSupportedLogPages(pages).Perform(ssd));
  // Goes through all 256 possible page codes, so a page listed by mistake fails as surely as one
  // that is absent.
  for (uint32_t page = 0; page < 256; ++page)
    EXPECT_EQ(pages.IsSet(page), page == 0x00 || page == 0x2F || page == 0x36) << page;
  // 300 is outside the 256 pages of the set. Setting it has to be ignored, and asking for it gives
  // false.
  pages.Set(300, true);
  EXPECT_FALSE(pages.IsSet(300));
  uint8_t life[12] = {};
  ASSERT_TRUE(ReadWLLSmartPageParam4(life).Perform(ssd));
  // The page header takes 4 bytes and the parameter header the next 4. The parameter code is the
  // big-endian pair at bytes 4 and 5, and the value starts at byte 8, which is compared with the
  // wear page below.
  EXPECT_EQ(life[4] << 8 | life[5], 4) << "the read starts at parameter 4";
  uint8_t wear[260] = {};
  ASSERT_TRUE(ReadWLLPage(wear).Perform(ssd));
  EXPECT_EQ(wear[0], 0x36);
  EXPECT_EQ(wear[4], life[8]) << "both pages report the same life used";

  // A rotating drive has none: the buffer stays empty and nothing is set.
  RecordingScsiDevice disk(drives_[0]);
  LogPageSet none{};
  EXPECT_FALSE(ReadSupportedLogPages(none).Perform(disk));
  EXPECT_FALSE(none.IsSet(0));
}

// Writes a block through the controller's BMIC interface and reads it back through the volume's
// SCSI interface, so both paths have to address the same stored data.
TEST_F(ScsiCommandTest, VolumeDataIsWhatTheControllerStored) {
  RecordingBmicDevice controller(controller_);
  LogicalDriveBlock block{};
  // Marks the last two bytes of the block, so a read that is short or shifted does not pass.
  std::memcpy(block.bytes + 510, "\x55\xAA", 2);
  ASSERT_TRUE((SetLogicalDriveCommand<WriteLogicalDriveTrait>(0, block, 0, 0).Perform(controller)));
  RecordingScsiDevice volume(volumes_[0]);
  uint8_t data[1024] = {};
  RecordingScsiDevice& device = volume;
  ASSERT_TRUE(SCSIRead10(0, data, 1000).Perform(device)) << "1000 bytes ask for one block";
  // 1000 bytes hold one whole block of 512, and the remainder is dropped. Byte 8 of the READ(10)
  // CDB is the low byte of the block count.
  EXPECT_EQ(volume.cdbs.back()[8], 1);
  EXPECT_EQ(data[510], 0x55);
  EXPECT_EQ(data[511], 0xAA);
  uint8_t wide[512] = {};
  ASSERT_TRUE(SCSIRead16(0, wide, 512).Perform(device));
  EXPECT_EQ(std::memcmp(wide, block.bytes, 512), 0);
  // The volume was created with 4096000 blocks, so its last address is 4095999 and this read
  // starts one past the end. Sense key 5 is an illegal request.
  SCSIRead16 beyond(4096000, wide, 512);
  EXPECT_FALSE(beyond.Perform(device));
  EXPECT_EQ(beyond.GetSenseKey(), 5);

  VolumeIdentifier id{};
  EXPECT_TRUE(VolumeIdentification(id).Perform(device));
  // The high four bits of the first byte give the kind of NAA name; 6 is the 16-byte form.
  EXPECT_EQ(id.bytes[0] >> 4, 6);
}

TEST_F(ScsiCommandTest, ControllerReportsItsLunsAndSerialOutput) {
  RecordingScsiDevice controller(controller_);
  ReportPhysicalLuns luns;
  ASSERT_TRUE(luns.Perform(controller));
  size_t count = 0;
  for (ReportPhysicalLuns::iterator it = luns.Begin(); it != luns.End(); ++it) ++count;
  EXPECT_EQ(count, 5u) << "three drives, the tape and the enclosure processor";
  ReportPhysicalLunsType2 wide;
  ASSERT_TRUE(wide.Perform(controller));
  std::vector<uint8_t> types;
  for (ReportPhysicalLunsType2::iterator it = wide.Begin(); it != wide.End(); ++it)
    types.push_back(it->bytes[16]);
  EXPECT_EQ(types, (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x01, 0x06}));
  // One CDB for the plain report and two for the wide one: its head, then the full list.
  EXPECT_EQ(controller.cdbs.size(), 3u) << "the wide report reads its head first";

  // Dropped so that the count below covers the serial output reads alone.
  controller.cdbs.clear();
  ReadSOB sob;
  ASSERT_TRUE(sob.Perform(controller));
  ASSERT_NE(sob.GetBuffer(), nullptr);
  EXPECT_EQ(sob.GetSize(), 4096u);
  EXPECT_EQ(controller.cdbs.size(), 2u) << "1024, then 4096, which reports 4096 again";
  // Header words in host order after the big-endian buffer's conversion;
  // the controller's log starts the text area.
  uint32_t length = 0;
  std::memcpy(&length, sob.GetBuffer() + 8, 4);
  EXPECT_EQ(length, 4096u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(sob.GetBuffer()) + 1024, 10), "Controller");

  // The counter may already have moved in earlier tests, so only the difference is checked.
  const uint32_t before = SelkSim::Control::BusRescanCount();
  EXPECT_TRUE(QUMSScan().Perform(controller));
  EXPECT_EQ(SelkSim::Control::BusRescanCount(), before + 1);
}

// The fault is good for one command. A retry inside Perform would meet a healthy drive and hide
// the error, so one CDB and a failed result together prove that there was none.
TEST_F(ScsiCommandTest, ScsiCommandsAreNotRetried) {
  RecordingScsiDevice disk(drives_[0]);
  SelkSim::Control::Fault fault;
  fault.sense = SelkSim::Control::SenseData(2, 4, 1);
  SelkSim::Control::FailNextCommands(drives_[0], 1, fault);
  TestUnitReady ready;
  EXPECT_FALSE(ready.Perform(disk));
  EXPECT_EQ(disk.cdbs.size(), 1u);
  EXPECT_EQ(ready.GetSenseKey(), 2);
  EXPECT_EQ(ready.GetASCQ(), 1);
  // The same command object is performed again, now without a fault, and succeeds in spite of the
  // outcome it kept from the first time.
  EXPECT_TRUE(ready.Perform(disk));

  // An initiator is a SCSI device by type but has no drive behind it here. The command must report
  // that it was not delivered, which differs from a device that answered with an error.
  Schema::Initiator orphan(Common::string("500143800637A8B0"));
  TestUnitReady nowhere;
  EXPECT_FALSE(nowhere.Perform(static_cast<SCSIDevice&>(orphan)));
  EXPECT_EQ(nowhere.GetLowLevelStatus(), SCSIStatus::kNotDelivered);
}

// Answers every send from a function of the CDB and the data buffer.
class ScriptedScsi : public SCSIDevice {
 public:
  // Has to be set before the first Send, since calling an empty std::function throws. Returning
  // false makes the send fail with SCSI status 2, check condition.
  std::function<bool(const uint8_t* cdb, uint8_t* data, uint32_t length)> answer;
  int sends = 0;
  bool Send(ScsiRequest& request) override {
    ++sends;
    if (answer(request.cdb, static_cast<uint8_t*>(request.data), request.length)) return true;
    request.scsiStatus = 2;
    return false;
  }
  uint32_t GetMaxTransferLength() override { return 0; }
  bool Rescan() override { return false; }
};

// The mode data length in bytes 0 and 1 does not count those two bytes. In the case "one page", 18
// means the data ends at byte 20: an 8-byte header, 2 bytes of page code and length, and 10 bytes
// of page.
TEST(ScsiReplyWalks, ModeSenseHonoursItsLengths) {
  // `pages`: the first byte of each page kept, in page-code order.
  const struct {
    const char* name;
    std::vector<uint8_t> reply;
    bool success;
    bool invalid;
    std::vector<uint8_t> pages;
  } cases[] = {
      {"all lengths zero", {0, 0, 0, 0, 0, 0, 0, 0}, false, true, {}},
      {"no data past the header", {0, 6, 0, 0, 0, 0, 0, 0}, false, true, {}},
      {"one page", {0, 18, 0, 0, 0, 0, 0, 0, 0x08, 10}, true, false, {0x08}},
      {"a later page of a code replaces it",
       {0, 12, 0, 0, 0, 0, 0, 0, 0x08, 0, 0x48, 0, 0x04, 0},
       true,
       false,
       {0x04, 0x48}},
      {"a page past the mode data ends the walk", {0, 14, 0, 0, 0, 0, 0, 0, 0x08, 254}, true, false, {}},
      {"the pages before one that runs past are kept",
       {0, 16, 0, 0, 0, 0, 0, 0, 0x08, 2, 1, 2, 0x0A, 40},
       true,
       false,
       {0x08}},
      {"mode data beyond the buffer: walked up to the bytes received",
       {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0x08, 2, 1, 2},
       true,
       false,
       {0x00, 0x08}},
      {"block descriptors beyond the buffer", {0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF}, false, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedScsi device;
    device.answer = [&](const uint8_t*, uint8_t* data, uint32_t) {
      // Writes only the first bytes of the reply and leaves the others as the command prepared
      // them. The 0xFFFF case relies on zeros there: they are walked as empty pages of code 0,
      // which is where its 0x00 entry comes from.
      std::memcpy(data, c.reply.data(), c.reply.size());
      return true;
    };
    ModeSense10 modes;
    EXPECT_EQ(modes.Perform(device), c.success);
    EXPECT_EQ(modes.GetLowLevelStatus() == SCSIStatus::kInvalidReply, c.invalid);
    std::vector<uint8_t> pages;
    // Takes the whole first byte, not just the page code in its low six bits. 0x08 and 0x48 share
    // code 8, so the test can see which of them was kept.
    for (ModeSense10::iterator it = modes.Begin(); it != modes.End(); ++it)
      pages.push_back(uint8_t(it->second.CharAt(0)));
    EXPECT_EQ(pages, c.pages);
  }
}

// The page ends at 4 plus its length. With length 28 that is byte 32: the first descriptor covers
// bytes 4 to 15, and the second starts at 16 and takes a 4-byte header and 12 bytes. A first
// length of 40 would end at byte 48, past the page.
TEST(ScsiReplyWalks, IdentificationDescriptorsStayInsideThePage) {
  const struct {
    const char* name;
    uint8_t pageLength;
    uint8_t firstLength;
    bool success;
    size_t listed;
  } cases[] = {
      {"page length 27: nothing listed", 27, 8, true, 0},
      {"page length 28: listed", 28, 8, true, 2},
      {"a descriptor past the page ends the walk", 28, 40, true, 0},
      {"a page longer than the buffer keeps the descriptors inside it", 200, 8, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedScsi device;
    device.answer = [&](const uint8_t*, uint8_t* data, uint32_t) {
      data[1] = 0x83;
      data[3] = c.pageLength;
      data[4] = 1;
      data[5] = 3;
      data[7] = c.firstLength;
      data[8] = 0x50;
      data[4 + 4 + 8] = 2;
      // Sizes the second descriptor so that it ends exactly where the page does. For page length
      // 200 this gives 184, ending at byte 204, which is inside the page but outside the buffer,
      // so only the first descriptor is kept.
      data[4 + 4 + 8 + 3] = uint8_t(c.pageLength - 12 - 4);
      return true;
    };
    VPDPage83 page;
    EXPECT_EQ(page.Perform(device), c.success);
    size_t listed = 0;
    for (VPDPage83::iterator it = page.Begin(); it != page.End(); ++it) ++listed;
    EXPECT_EQ(listed, c.listed);
  }
}

// A volume that reports more descriptors than the 157 bytes asked for still
// names itself by the NAA 6 identifier inside them.
TEST(ScsiReplyWalks, VolumeIdentifierFromAPageLongerThanTheBuffer) {
  ScriptedScsi device;
  device.answer = [&](const uint8_t*, uint8_t* data, uint32_t length) {
    std::memset(data, 0, length);
    data[1] = 0x83;
    // The page claims to end at byte 224, well past the 157 bytes asked for. The 16-byte name lies
    // in bytes 8 to 23, inside the buffer, and its first and last bytes are marked for the checks
    // below.
    data[3] = 220;
    data[4] = 1;
    data[5] = 3;
    data[7] = 16;
    data[8] = 0x60;
    data[23] = 0x42;
    data[24] = 2;
    data[27] = 200;  // a vendor descriptor that runs past the buffer
    return true;
  };
  VolumeIdentifier id{};
  EXPECT_TRUE(VolumeIdentification(id).Perform(device));
  EXPECT_EQ(id.bytes[0], 0x60);
  EXPECT_EQ(id.bytes[15], 0x42);
}

// A read is accepted once the size it reports is the size that was asked for. A size that changes
// every time never gets there, so the number of reads has to be limited, and a failed read must
// leave no buffer behind.
TEST(ScsiReplyWalks, SerialOutputSizingIsBounded) {
  ScriptedScsi device;
  uint32_t next = 2000;
  device.answer = [&](const uint8_t*, uint8_t* data, uint32_t length) {
    uint32_t reported = next++;  // a different size on every read
    std::memcpy(data + 8, &reported, 4);
    return length >= 12;
  };
  ReadSOB sob;
  EXPECT_FALSE(sob.Perform(device));
  EXPECT_EQ(sob.GetBuffer(), nullptr);
  EXPECT_EQ(sob.GetLowLevelStatus(), SCSIStatus::kInvalidReply);
  EXPECT_EQ(device.sends, ReadSOB::kMaxReads);

  ScriptedScsi tiny;
  tiny.answer = [](const uint8_t*, uint8_t* data, uint32_t) {
    data[8] = 4;  // shorter than its own header
    return true;
  };
  ReadSOB broken;
  EXPECT_FALSE(broken.Perform(tiny));
  EXPECT_EQ(broken.GetBuffer(), nullptr);
}

// The reply has to confirm format 2 in byte 4. This is checked on the 8-byte head, so a device
// that answers with format 1 gets no second read and lists nothing.
TEST(ScsiReplyWalks, ExtendedLunReportNeedsItsFormat) {
  for (uint8_t format : {1, 2}) {
    SCOPED_TRACE(int(format));
    ScriptedScsi device;
    device.answer = [&](const uint8_t*, uint8_t* data, uint32_t length) {
      // The list length is 48 bytes, which makes two entries of 24.
      data[3] = 48;
      data[4] = format;
      // The first read asks for the head alone and has no room for an entry, so the type byte is
      // written only on the longer read.
      if (length > 8) data[8 + 16] = 0x0D;
      return true;
    };
    ReportPhysicalLunsType2 report;
    EXPECT_EQ(report.Perform(device), format == 2);
    EXPECT_EQ(report.GetLowLevelStatus(), format == 2 ? 0 : SCSIStatus::kInvalidReply);
    size_t entries = 0;
    for (ReportPhysicalLunsType2::iterator it = report.Begin(); it != report.End(); ++it) ++entries;
    EXPECT_EQ(entries, format == 2 ? 2u : 0u);
    EXPECT_EQ(device.sends, format == 2 ? 2 : 1);
  }
}

TEST(ScsiReplyWalks, AutoRevisionIsThreeBytesAfterTheFirstS) {
  uint8_t image[256] = {};
  // The value expected lies at 10 + 3 = 13. The second 0x73 at 40 has a zero three bytes on, so
  // going by the last match instead of the first would give 0.
  image[10] = 0x73;
  image[13] = 0x42;
  image[40] = 0x73;
  ScriptedScsi device;
  device.answer = [&](const uint8_t* cdb, uint8_t* data, uint32_t) {
    // On a read, byte 3 of the buffer comes in holding the image offset and is then overwritten
    // with the four image bytes found there. Other opcodes succeed without touching the data.
    if (cdb[0] == 0x08) std::memcpy(data + 3, image + data[3], 4);
    return true;
  };
  uint8_t result = 0;
  EXPECT_TRUE(ReadAutoRevNumber(result).Perform(device));
  EXPECT_EQ(result, 0x42);
  EXPECT_EQ(device.sends, 128);
}

}  // namespace
