// Enclosure processor commands through the controller's pass-through to the
// simulated enclosure, and the version walks and firmware downloads against
// scripted replies.

#include <gtest/gtest.h>

#include <algorithm>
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

// Fixture for the tests that talk to the simulated enclosure. Each test starts from a freshly
// loaded estate and its first controller, and runs on a virtual clock, so that the waits inside
// the commands can be measured as exact differences of Elapsed().
class EnclosureCommandTest : public testing::Test {
 protected:
  void SetUp() override {
    SelkBench::Load(SelkBench::RichEstate());
    controller_ = SelkBench::Controllers()[0];
  }
  // Builds a pass-through device on the controller, with 6 in the first byte of the LUN address
  // selecting the enclosure processor. The address uses controller_, so SetUp must have run.
  RecordingPassThruDevice Sep() {
    PassThruTarget target;
    target.handle = controller_;
    target.lunAddress[0] = 6;
    return RecordingPassThruDevice(target);
  }
  SELK_HANDLE controller_ = nullptr;
  // Declared before useClock_, which takes a reference to it. Members are destroyed in reverse
  // order, so the scope ends while the clock still exists.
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
  // The product identification is 16 bytes long in both replies. Standard inquiry data holds it at
  // offset 16. In the configuration page it follows an 8-byte page header, 4 bytes of descriptor
  // header, an 8-byte identifier and an 8-byte vendor name, hence offset 28.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(configuration + 28), 16),
            std::string(reinterpret_cast<char*>(inquiry + 16), 16));
  const Common::string revision = page1.GetProductRevision();
  EXPECT_FALSE(revision.IsEmpty());

  uint8_t descriptors[1032] = {};
  ReadEnclosureSubcomponentVersions2 page7(descriptors);
  ASSERT_TRUE(page7.Perform(sep));
  // Page 7 is parsed together with the raw bytes of page 1, so the configuration page has to be
  // read into its buffer before this call.
  ASSERT_TRUE(page7.ParseVersions(configuration));
  // Versions of one kind come back as a single numbered list joined by commas, such as "(1) x, (2)
  // y". The simulated enclosure reports its product revision for its parts, so the expected text
  // is built from that revision and not from a fixed string.
  const std::string v = std::string("(1) ") + revision.CStr();
  EXPECT_EQ(page7.GetVersion(3).CStr(), v + ", (2) " + revision.CStr()) << "two power supplies";
  EXPECT_EQ(page7.GetVersion(6).CStr(), v);
  EXPECT_EQ(page7.GetVersion(12).CStr(), v) << "port B takes port A's versions";
  EXPECT_EQ(page7.GetVersion(0).CStr(), std::string()) << "drive bays carry no version";

  uint8_t buffer[164] = {};
  // The same versions through the other command, which parses its own 164-byte buffer and needs no
  // configuration page. Its kinds are numbered differently: the two-entry list is kind 6 here and
  // kind 3 in page 7, while kind 3 is empty here.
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
  ASSERT_TRUE(ReadChassisSerialNumber(serial).Perform(sep));
  // Bytes 0 and 1 hold the length and stay as they were read, because the write is refused if they
  // differ. Clearing 24 bytes first removes the rest of the old serial, since the new one fills
  // just 12 of them.
  std::memset(serial + 2, 0, 24);
  std::memcpy(serial + 2, "NEWCHASSIS42", 12);
  // The write is timed by the virtual clock. The enclosure is ready at the first test here, so the
  // total is one wait before that test and one after it: 500 + 500 = 1000.
  const int64_t before = clock_.Elapsed();
  ASSERT_TRUE(WriteChassisSerialNumber(serial).Perform(sep));
  EXPECT_EQ(clock_.Elapsed() - before, 1000) << "500 ms before the readiness test, 500 ms after";
  uint8_t read[32] = {};
  ASSERT_TRUE(ReadChassisSerialNumber(read).Perform(sep));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(read + 2), 12), "NEWCHASSIS42")
      << "the serial lies at offset 2";
  // The 14 bytes after the new serial must read as zeros, which shows that nothing of the longer
  // old value survives behind it.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(read + 14), 14), std::string(14, '\0'));
  // Inverting all bits of the second length byte guarantees that it differs from what was read,
  // while the serial itself stays acceptable.
  serial[1] ^= 0xFF;
  EXPECT_FALSE(WriteChassisSerialNumber(serial).Perform(sep)) << "the length bytes must come back as read";
  // The new serial must also show in the inquiry data, at offset 36, which proves that the write
  // changed the enclosure's state and not just the reply of one command.
  uint8_t inquiry[95] = {};
  ASSERT_TRUE(ReportStandardInquiry(inquiry).Perform(sep));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(inquiry + 36), 12), "NEWCHASSIS42") << "the inquiry agrees";

  // Zoning and configuration mode are two views of one setting. Writing zoning 1 shows up as 2 in
  // the saved byte of both reads, while the byte for the value in effect remains 0.
  ASSERT_TRUE(WriteSEPZoning(1).Perform(sep));
  uint8_t mode[4] = {};
  ASSERT_TRUE(ReadSEPConfigurationMode(mode).Perform(sep));
  EXPECT_EQ(mode[0], 2) << "saved";
  EXPECT_EQ(mode[1], 0) << "in effect";
  uint8_t zoning[2] = {};
  ASSERT_TRUE(ReadSEPZoning(zoning).Perform(sep));
  EXPECT_TRUE(zoning[0] == 2 && zoning[1] == 0);
  // A mode outside the accepted values must make the command fail.
  EXPECT_FALSE(WriteSEPConfigurationMode(9).Perform(sep));
}

TEST_F(EnclosureCommandTest, ReadinessWaitIsBoundedAndKeepsTheWritesOutcome) {
  RecordingPassThruDevice sep = Sep();
  // The write goes through; every readiness test after it fails.
  class NeverReady : public SCSIDevice {
   public:
    explicit NeverReady(SCSIDevice& inner) : inner_(inner) {}
    // Operation code 0x00 is TEST UNIT READY. It is answered here with status 2, CHECK CONDITION,
    // and counted. Any other command goes on to the real simulated device, so the write itself
    // still succeeds.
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
    // Held by reference and not owned, so the wrapped device must outlive this one.
    SCSIDevice& inner_;
  } device(sep);
  // The first two bytes carry the length 30, which with the two length bytes themselves fills the
  // 32-byte buffer. The serial is the single letter X followed by zeros.
  uint8_t serial[32] = {0, 30, 'X'};
  const int64_t before = clock_.Elapsed();
  // Success is the outcome of the write alone. Running out of readiness tests ends the wait but
  // does not turn the result into a failure.
  EXPECT_TRUE(WriteChassisSerialNumber(serial).Perform(device));
  // One wait of 500 ms comes before the first test and one follows each of the 60 failed tests:
  // 500 + 60 * 500 = 30500.
  EXPECT_EQ(clock_.Elapsed() - before, 30500);
  EXPECT_EQ(device.tests, 60);
}

// Answers with a scripted function of the CDB.
class ScriptedSep : public SCSIDevice {
 public:
  // Decides the result of a request and may fill its data, status and sense. When it is left
  // empty, each request succeeds with its data untouched.
  std::function<bool(ScsiRequest&)> answer;
  std::vector<std::vector<uint8_t>> cdbs;
  std::vector<uint32_t> lengths;
  bool Send(ScsiRequest& request) override {
    // The CDB is copied and logged before the answer runs, so a scripted answer can find the
    // current command at cdbs.back(), and the log stays valid after the request is gone.
    cdbs.emplace_back(request.cdb, request.cdb + request.cdbLength);
    lengths.push_back(request.length);
    return answer ? answer(request) : true;
  }
  uint32_t GetMaxTransferLength() override { return 0; }
  bool Rescan() override { return false; }
};

TEST(EnclosureVersionWalks, RecordsStopAtTheFirstForeignOneAndStayInTheBuffer) {
  // A buffer of zeros holds no records. Parsing it still succeeds, and the seven kinds are simply
  // empty.
  uint8_t buffer[164] = {};
  ReadEnclosureSubcomponentVersions none(buffer);
  EXPECT_TRUE(none.ParseVersions());
  for (int kind = 0; kind < 7; ++kind) EXPECT_TRUE(none.GetVersion(kind).IsEmpty());

  // Twenty records, the last one's version field at the very end.
  for (int i = 0; i < 20; ++i) {
    // Records are 8 bytes long and start after a 4-byte header. The last one begins at 4 + 8 * 19
    // = 156 and its version takes bytes 160 to 163, the end of the 164-byte buffer, so a walk that
    // goes one record further leaves the buffer.
    uint8_t* record = buffer + 4 + 8 * i;
    record[0] = 0x10;
    record[2] = 1;
    std::memcpy(record + 4, i == 0 ? "1.20" : i == 1 ? "1.22" : "xxxx", 4);
  }
  ReadEnclosureSubcomponentVersions all(buffer);
  EXPECT_TRUE(all.ParseVersions());
  // Just the first two records contribute. Those filled with "xxxx" add nothing to the list, and
  // their presence does not make the parse fail.
  EXPECT_STREQ(all.GetVersion(1).CStr(), "(1) 1.20, (2) 1.22");
}

TEST(EnclosurePages, AreAskedForNoMoreThanTheBufferHolds) {
  // The device answers the allocation length the CDB names, whatever the
  // transfer length; the buffer must hold that many bytes.
  ScriptedSep sep;
  uint8_t guard = 0;
  sep.answer = [&guard](ScsiRequest& request) {
    // The allocation length is big-endian in bytes 3 and 4 of the CDB. For 1032 bytes, which is
    // 0x0408, they are 4 and 8: 4 * 256 + 8 = 1032.
    const uint32_t asked = uint32_t(request.cdb[3]) << 8 | request.cdb[4];
    if (asked > request.length) guard = 1;
    // The fill is capped at the transfer length, so a wrong allocation length is reported through
    // guard without the test itself writing past the buffer.
    std::memset(request.data, 0xEE, std::min(asked, request.length));
    return true;
  };
  struct PageBuffer {
    uint8_t page[1032];
    // Lies directly behind the page, as byte arrays need no padding between them. Any nonzero byte
    // here means that something wrote past the page.
    uint8_t after[8];
  } configuration = {}, descriptors = {};
  ASSERT_TRUE(ReadEnclosureConfigurationDiagnosticPage(configuration.page).Perform(sep));
  ASSERT_TRUE(ReadEnclosureSubcomponentVersions2(descriptors.page).Perform(sep));
  ASSERT_EQ(2u, sep.cdbs.size());
  for (const std::vector<uint8_t>& cdb : sep.cdbs) EXPECT_EQ(1032u, uint32_t(cdb[3]) << 8 | cdb[4]);
  EXPECT_EQ(0, guard) << "an allocation length past the buffer";
  for (uint8_t byte : configuration.after) EXPECT_EQ(0, byte);
}

TEST(SepFirmware, ChunksCarryTheirOffsetsAndRetriesAreBounded) {
  Platform::VirtualClock clock;
  Platform::ScopedClock use(clock);
  std::vector<uint8_t> image(10000, 0x11);
  ScriptedSep device;
  ASSERT_TRUE(FlashSEPFirmware(4, image.data(), uint32_t(image.size()), 4096).Perform(device));
  // The image of 10000 bytes is cut at the chunk size: 4096 + 4096 leaves 1808 for the last
  // transfer.
  ASSERT_EQ(device.lengths, (std::vector<uint32_t>{4096, 4096, 1808}));
  // Bytes 3 to 5 of the CDB carry the chunk's offset in the image, so the third chunk names 2 *
  // 4096 = 8192.
  EXPECT_EQ(GetBigEndian(device.cdbs[2].data() + 3, 3), 8192u);
  EXPECT_EQ(device.cdbs[2][1], 0x0E);

  // TASK SET FULL five times, then good: five waits of 50 ms.
  ScriptedSep busy;
  int full = 5;
  busy.answer = [&](ScsiRequest& request) {
    // The count is tested before it is lowered, so 5 gives exactly five refusals and the sixth
    // attempt succeeds.
    if (full-- > 0) {
      request.scsiStatus = 0x28;
      return false;
    }
    return true;
  };
  const int64_t before = clock.Elapsed();
  // The image is one chunk of 512 bytes, so all of the elapsed time comes from retries of a single
  // transfer: 5 * 50 = 250.
  EXPECT_TRUE(FlashSEPFirmware(0, image.data(), 512, 512).Perform(busy));
  EXPECT_EQ(clock.Elapsed() - before, 250);

  // UNIT ATTENTION every time: eleven attempts, then the INFORMATION field.
  ScriptedSep attention;
  attention.answer = [](ScsiRequest& request) {
    request.scsiStatus = 2;
    uint8_t* sense = static_cast<uint8_t*>(request.sense);
    // Fixed-format sense data: the low bits of byte 2 are the sense key, 6 for UNIT ATTENTION, and
    // bytes 3 to 6 are the big-endian INFORMATION field. With 0x2A in its last byte the field
    // reads 0x0000002A.
    sense[2] = 6;
    sense[3] = 0x00;
    sense[6] = 0x2A;
    return false;
  };
  FlashSEPFirmware failing(5, image.data(), 512, 512);
  EXPECT_FALSE(failing.Perform(attention));
  // The first attempt and ten retries. After that the command gives up and keeps the INFORMATION
  // field of the sense data for the caller.
  EXPECT_EQ(attention.cdbs.size(), 11u);
  EXPECT_EQ(failing.GetFailureInformation(), 0x2Au);
}

TEST(SepFirmware, SRecordChunksEndOnRecordsAndBrokenTextStops) {
  std::string text = "\r\n";
  for (int i = 0; i < 400; ++i)
    text += "S1130000" + std::string(32, 'A') + "00\r\n";  // 4 + 2*0x13 = 42 chars
  ScriptedSep device;
  // The chunk size is 0, so the chunks are cut by the record text itself. The leading line end
  // belongs to no record and is not sent, which is why the total below is two bytes short of the
  // text.
  ASSERT_TRUE(FlashSEPFirmware(2, reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()), 0)
                  .Perform(device));
  uint32_t total = 0;
  for (uint32_t length : device.lengths) {
    // A record is 42 characters and its line end two more, so a chunk that ends on a record
    // boundary is a multiple of 44.
    EXPECT_EQ(length % 44, 0u) << "whole records with their line ends";
    total += length;
  }
  EXPECT_EQ(total, text.size() - 2);

  const std::string broken = "S1130000AA\r\nS1FF";  // the second record runs past the image
  ScriptedSep second;
  EXPECT_FALSE(
      FlashSEPFirmware(3, reinterpret_cast<const uint8_t*>(broken.data()), uint32_t(broken.size()), 0)
          .Perform(second));
  // Broken text is noticed before the first transfer, so the device never receives part of an
  // image.
  EXPECT_TRUE(second.cdbs.empty());
  // An unknown kind is refused as well.
  EXPECT_FALSE(FlashSEPFirmware(9, reinterpret_cast<const uint8_t*>(broken.data()), 4, 4).Perform(second));
}

// The switch configuration, drive firmware and expander revision commands:
// what each sends, and what it leaves in the caller's buffer.
TEST(EnclosureCommands, SwitchConfigurationDriveFirmwareAndExpanderRevision) {
  Platform::VirtualClock clock;
  Platform::ScopedClock use(clock);
  std::vector<uint8_t> image(10000);
  for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i);
  uint8_t configuration[352] = {};
  // Multi-byte fields of the caller's block are in little-endian host order here. The command must
  // swap them for the wire, while the single byte at 100 has to travel unchanged.
  configuration[2] = 0x34;  // 0x1234 in host order
  configuration[3] = 0x12;
  configuration[16] = 0x02;  // 0x0102
  configuration[17] = 0x01;
  configuration[100] = 0x5A;
  uint8_t switchBuffer[352] = {};
  uint8_t revision[24] = {};
  // What one request looked like when it was sent. The data is copied, because the buffer behind
  // the request may belong to a command that is gone by the time of the checks.
  struct Sent {
    std::vector<uint8_t> cdb;
    uint32_t mode;
    std::vector<uint8_t> data;
  };
  // Lengths and offsets in the expected CDBs are big-endian. The switch block of 352 bytes is 0x01
  // 0x60 and the whole image of 10000 bytes is 0x27 0x10. The third chunk has offset 0x2000, which
  // is 8192, and length 0x0710, which is 1808. An empty list means that the command must fail
  // without sending anything.
  const struct Case {
    const char* name;
    std::function<bool(SCSIDevice&)> perform;
    std::vector<std::vector<uint8_t>> cdbs;  // every CDB sent, in order (TEST UNIT READY included)
    bool succeeds;
  } cases[] = {
      {"read switch configuration",
       [&](SCSIDevice& d) { return ReadSwitchConfiguration(switchBuffer).Perform(d); },
       {{0x3C, 0x01, 0x01, 0, 0, 0, 0, 0x01, 0x60, 0}},
       true},
      {"write switch configuration",
       [&](SCSIDevice& d) { return WriteSwitchConfiguration(configuration).Perform(d); },
       {{0x3B, 0x01, 0x01, 0, 0, 0, 0, 0x01, 0x60, 0}, {0x00, 0, 0, 0, 0, 0}},
       true},
      {"expander ASIC revision",
       [&](SCSIDevice& d) { return ReadExpanderAsicRevision(revision).Perform(d); },
       {{0x3C, 0x01, 0xD0, 0, 0, 0, 0, 0, 0x18, 0}},
       true},
      {"drive firmware, whole image",
       [&](SCSIDevice& d) { return FlashPhysicalDriveFirmware(0, image.data(), 10000, 4096).Perform(d); },
       {{0x3B, 0x05, 0, 0, 0, 0, 0x00, 0x27, 0x10, 0}},
       true},
      {"drive firmware, in chunks",
       [&](SCSIDevice& d) { return FlashPhysicalDriveFirmware(1, image.data(), 10000, 4096).Perform(d); },
       {{0x3B, 0x07, 0, 0, 0, 0, 0x00, 0x10, 0x00, 0},
        {0x3B, 0x07, 0, 0x00, 0x10, 0x00, 0x00, 0x10, 0x00, 0},
        {0x3B, 0x07, 0, 0x00, 0x20, 0x00, 0x00, 0x07, 0x10, 0}},
       true},
      {"drive firmware, unknown kind",
       [&](SCSIDevice& d) { return FlashPhysicalDriveFirmware(2, image.data(), 10000, 4096).Perform(d); },
       {},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSep device;
    std::vector<Sent> sent;
    device.answer = [&](ScsiRequest& request) {
      const uint8_t* data = static_cast<const uint8_t*>(request.data);
      sent.push_back({device.cdbs.back(), request.mode,
                      request.mode == 2 && data ? std::vector<uint8_t>(data, data + request.length)
                                                : std::vector<uint8_t>()});
      // Mode 0 with operation code 0x3C, READ BUFFER, is a request that expects a reply. Writes
      // and readiness tests leave here with their data untouched.
      if (request.mode == 0 && request.cdb[0] == 0x3C) {  // replies in the wire's byte order
        uint8_t* reply = static_cast<uint8_t*>(request.data);
        std::memset(reply, 0, request.length);
        reply[2] = 0x12;
        reply[3] = 0x34;
        if (request.length > 17) reply[16] = 0x01, reply[17] = 0x02;
        // The 24-byte request is the expander revision. Its last four bytes form a big-endian 3,
        // which the caller must later find in host order.
        if (request.length == 24) reply[20] = 0, reply[21] = 0, reply[22] = 0, reply[23] = 3;
      }
      return true;
    };
    EXPECT_EQ(c.perform(device), c.succeeds);
    // Compares the full sequence, so an extra, missing or reordered command fails the case as well
    // as a wrong byte.
    EXPECT_EQ(device.cdbs, c.cdbs);
    if (std::string(c.name) == "write switch configuration") {
      ASSERT_FALSE(sent.empty());
      EXPECT_EQ(sent[0].mode, 2u);
      ASSERT_EQ(sent[0].data.size(), 352u);
      EXPECT_EQ(sent[0].data[2], 0x12) << "sent big-endian";
      EXPECT_EQ(sent[0].data[3], 0x34);
      EXPECT_EQ(sent[0].data[16], 0x01);
      EXPECT_EQ(sent[0].data[17], 0x02);
      EXPECT_EQ(sent[0].data[100], 0x5A);
      // The swap has to happen in the command's own copy. Swapping in place would leave the caller
      // with reversed fields, and a second write would send them wrongly.
      EXPECT_EQ(configuration[2], 0x34) << "the caller's copy is left as it was";
    }
    if (std::string(c.name) == "drive firmware, in chunks") {
      ASSERT_EQ(sent.size(), 3u);
      EXPECT_EQ(sent[1].data, std::vector<uint8_t>(image.begin() + 4096, image.begin() + 8192));
      EXPECT_EQ(sent[2].data.size(), 10000u - 8192u);
    }
  }
  // The read cases filled switchBuffer and revision through their captured references, so these
  // checks have to come after the loop. Copying with memcpy avoids reading an integer through a
  // byte pointer.
  uint16_t value = 0;
  std::memcpy(&value, switchBuffer + 2, 2);
  EXPECT_EQ(value, 0x1234) << "read into host order";
  std::memcpy(&value, switchBuffer + 16, 2);
  EXPECT_EQ(value, 0x0102);
  uint32_t asic = 0;
  std::memcpy(&asic, revision + 20, 4);
  EXPECT_EQ(asic, 3u);

  // The switch write waits for readiness, 2 s between tests and 240 s at most.
  ScriptedSep neverReady;
  neverReady.answer = [](ScsiRequest& request) {
    if (request.cdb[0] != 0x00) return true;
    request.scsiStatus = 2;
    return false;
  };
  const int64_t before = clock.Elapsed();
  EXPECT_TRUE(WriteSwitchConfiguration(configuration).Perform(neverReady));
  // 240 s at 2 s a wait is 120 waits. There is a test before the first wait and one after each,
  // which gives 121 tests besides the one write. The write still counts as a success, although the
  // device never became ready.
  EXPECT_EQ(clock.Elapsed() - before, 240000);
  EXPECT_EQ(neverReady.cdbs.size(), 1u + 121u);

  // A failed chunk stops the download and fails it.
  ScriptedSep refusing;
  refusing.answer = [](ScsiRequest& request) {
    // Matches the chunk at offset 0x001000, which is 4096, the second of three. The first is
    // accepted, the second fails, and the third must not be sent, so two CDBs are logged.
    if (request.cdb[3] == 0 && request.cdb[4] == 0x10) {
      request.scsiStatus = 2;
      return false;
    }
    return true;
  };
  EXPECT_FALSE(FlashPhysicalDriveFirmware(1, image.data(), 10000, 4096).Perform(refusing));
  EXPECT_EQ(refusing.cdbs.size(), 2u);
}

}  // namespace
