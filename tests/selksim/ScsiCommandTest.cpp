// SCSI and ATA commands to drives, logical drives, controllers and the
// devices behind them, laid out as the SCSI and ATA standards say.

#include <gtest/gtest.h>

#include "selksim/Control.h"
#include "tests/selksim/support/SelkBench.h"

namespace {

using namespace SelkBench;

// Sends raw SCSI and ATA command blocks to device handles of a simulated estate and checks single
// bytes of what comes back. The fixture loads the estate and keeps the first controller with its
// drives, which the tests address by position. Replies are decoded at fixed offsets by the small
// helpers here: this one reads a big-endian number, the next two read text. A refusal shows either
// as a SCSI status with sense data or as a library status, and the tests tell the two apart. The
// capacity test loads a second estate halfway and fetches new handles for it.
uint64_t Big(const std::vector<uint8_t>& data, size_t at, size_t width) {
  uint64_t value = 0;
  for (size_t i = 0; i < width; ++i) value = value << 8 | data[at + i];
  return value;
}

// Padding blanks are kept, so an expected eight-character vendor must carry its trailing spaces.
// The range must lie inside the data, as nothing checks it.
std::string Chars(const std::vector<uint8_t>& data, size_t at, size_t count) {
  return std::string(data.begin() + long(at), data.begin() + long(at + count));
}

// ATA strings arrive with the two characters of each word swapped.
std::string AtaString(const std::vector<uint8_t>& data, size_t at, size_t count) {
  std::string text;
  // Stored bytes "ISDM" come out as "SIMD". The count must be even: with 3, the second pass would
  // still take a whole word and return four characters.
  for (size_t i = 0; i < count; i += 2) {
    text += char(data[at + i + 1]);
    text += char(data[at + i]);
  }
  return text;
}

class ScsiCommandTest : public testing::Test {
 protected:
  void SetUp() override {
    Load(RichEstate());
    // Handles are fetched after the load so that they belong to the estate under test. Later tests
    // rely on the order: drive 0 is SAS, drive 4 is SATA.
    m_controller = Controllers()[0];
    m_drives = Children(m_controller, SELK_KIND_PHYSICAL_DRIVE);
  }
  SELK_HANDLE m_controller = nullptr;
  std::vector<SELK_HANDLE> m_drives;
};

TEST_F(ScsiCommandTest, StandardInquiryOfEachKindOfDevice) {
  struct Case {
    const char* what;
    SELK_HANDLE device;
    uint8_t peripheral;
    std::string vendor;
  } cases[] = {
      {"SAS drive", m_drives[0], 0x00, "VELKA   "},
      {"SATA drive", m_drives[4], 0x00, "ATA     "},
      {"logical drive", Children(m_controller, SELK_KIND_LOCAL_LOGICAL_DRIVE)[0], 0x00, "VELKA   "},
      {"tape drive", Children(m_controller, SELK_KIND_TAPE_DRIVE)[0], 0x01, "VELKA   "},
      {"controller", m_controller, 0x0C, "VELKA   "},
  };
  for (const Case& c : cases) {
    Reply reply = Scsi(c.device, {0x12, 0, 0, 0, 96, 0}, 96);
    ASSERT_TRUE(reply.Good()) << c.what << ": " << reply;
    EXPECT_EQ(reply.data[0], c.peripheral) << c.what;
    EXPECT_EQ(Chars(reply.data, 8, 8), c.vendor) << c.what;
    // The additional length counts the bytes after byte 4, so a 96-byte reply says 96 - 5 = 91.
    EXPECT_EQ(reply.data[4], 91) << c.what << ": additional length";
  }
  // The buffer holds 96 bytes but the command allows 36, so index 36 is the first byte that must
  // stay untouched.
  Reply shortAllocation = Scsi(m_drives[0], {0x12, 0, 0, 0, 36, 0}, 96);
  EXPECT_EQ(shortAllocation.data[36], 0) << "nothing past the allocation length";
}

TEST_F(ScsiCommandTest, VitalProductDataPages) {
  Reply supported = Scsi(m_drives[0], {0x12, 1, 0x00, 0, 96, 0}, 96);
  ASSERT_TRUE(supported.Good()) << supported;
  EXPECT_EQ(supported.data[1], 0x00);
  // The page length excludes the 4-byte page header. Four supported pages give a count of 4, and
  // their codes fill bytes 4 to 7.
  size_t count = size_t(Big(supported.data, 2, 2));
  std::vector<uint8_t> pages(supported.data.begin() + 4, supported.data.begin() + 4 + long(count));
  EXPECT_EQ(pages, (std::vector<uint8_t>{0x00, 0x80, 0x83, 0xB1}));

  Reply serial = Scsi(m_drives[0], {0x12, 1, 0x80, 0, 0xFF, 0}, 255);
  ASSERT_TRUE(serial.Good()) << serial;
  EXPECT_EQ(Chars(serial.data, 4, serial.data[3]).substr(0, 4), "SIMD");

  // The second designator of a drive's page 0x83 is its port's NAA name, the
  // WWID the controller reports for it.
  Reply identification = Scsi(m_drives[0], {0x12, 1, 0x83, 0, 0x9D, 0}, 157);
  ASSERT_TRUE(identification.Good()) << identification;
  EXPECT_EQ(identification.data[1], 0x83);
  // Skips the 4-byte page header, then the first designator's own 4-byte header and its body,
  // whose length is in byte 7. An 8-byte body would put the second designator at 16.
  size_t second = 4 + 4 + identification.data[7];
  EXPECT_EQ(identification.data[second] & 0x0F, 1) << "binary";
  EXPECT_EQ(identification.data[second + 1] & 0x0F, 3) << "NAA";
  EXPECT_EQ(identification.data[second + 3], 8);
  Reply status = IdentifyPhysical(m_controller, 0);
  // The name follows the designator's 4-byte header. Both sides must describe the same drive,
  // hence number 0 here and the first handle above.
  EXPECT_EQ(std::vector<uint8_t>(identification.data.begin() + long(second) + 4,
                                 identification.data.begin() + long(second) + 12),
            std::vector<uint8_t>(status.data.begin() + long(Offset("PHYSICAL_DRIVE_STATUS", "bWWID")),
                                 status.data.begin() + long(Offset("PHYSICAL_DRIVE_STATUS", "bWWID")) + 8));

  Reply characteristics = Scsi(m_drives[4], {0x12, 1, 0xB1, 0, 64, 0}, 64);
  ASSERT_TRUE(characteristics.Good()) << characteristics;
  EXPECT_EQ(Big(characteristics.data, 4, 2), 1u) << "solid state";

  // A logical drive's page 0x83 starts with its 16-byte NAA 6 identifier and
  // is long enough (28) for the readers that need one.
  SELK_HANDLE volume = Children(m_controller, SELK_KIND_LOCAL_LOGICAL_DRIVE)[0];
  Reply page = Scsi(volume, {0x12, 1, 0x83, 0, 0x9D, 0}, 157);
  ASSERT_TRUE(page.Good()) << page;
  // The first designator takes 4 + 16 = 20 bytes, so a length of 28 or more means that something
  // follows it.
  EXPECT_GE(page.data[3], 28);
  EXPECT_EQ(page.data[5] & 0x0F, 3);
  EXPECT_EQ(page.data[7], 16);
  EXPECT_EQ(page.data[8] >> 4, 6);

  Reply unknown = Scsi(m_drives[0], {0x12, 1, 0xC7, 0, 0xFF, 0}, 255);
  EXPECT_EQ(unknown.SenseKey(), 5);
  // 0x24 is an invalid field in the command block: INQUIRY itself is known, only the page is not.
  // An unknown opcode gives 0x20 instead.
  EXPECT_EQ(unknown.Asc(), 0x24);
}

TEST_F(ScsiCommandTest, ReadCapacityOfDrivesAndLogicalDrives) {
  Reply ten = Scsi(m_drives[0], {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8);
  ASSERT_TRUE(ten.Good()) << ten;
  // READ CAPACITY returns the address of the last block, one less than the number of blocks.
  EXPECT_EQ(Big(ten.data, 0, 4), 1172123568u - 1);
  EXPECT_EQ(Big(ten.data, 4, 4), 512u);
  Reply sixteen = Scsi(m_drives[0], {0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0, 0}, 32);
  ASSERT_TRUE(sixteen.Good()) << sixteen;
  EXPECT_EQ(Big(sixteen.data, 0, 8), 1172123568u - 1);
  // The same opcode with another service action must be refused, so the drive has to look at byte
  // 1 as well.
  EXPECT_EQ(Scsi(m_drives[0], {0x9E, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0, 0}, 32).SenseKey(), 5);

  // Past 2^32 blocks the 10-byte form says all ones.
  Load({{"controllers", {ControllerWith({Drive("SAS", "rotating", 7814037168ull)})}}});
  SELK_HANDLE big = Children(Controllers()[0], SELK_KIND_PHYSICAL_DRIVE)[0];
  // The last address, 7814037167, does not fit in 32 bits. All ones sends the caller to the
  // 16-byte form checked next.
  EXPECT_EQ(Big(Scsi(big, {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8).data, 0, 4), 0xFFFFFFFFu);
  EXPECT_EQ(Big(Scsi(big, {0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0, 0}, 32).data, 0, 8),
            7814037168ull - 1);
}

TEST_F(ScsiCommandTest, AtaIdentifyThroughTheSixteenBytePassThrough) {
  // Byte 1 selects PIO data-in, byte 2 a transfer from the device counted in blocks by the sector
  // count, byte 6 asks for one block, and byte 14 is the ATA command, IDENTIFY DEVICE.
  std::vector<uint8_t> cdb = {0x85, 0x08, 0x0E, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xEC, 0};
  Reply identify = Scsi(m_drives[4], cdb, 512);
  ASSERT_TRUE(identify.Good()) << identify;
  EXPECT_EQ(AtaString(identify.data, 20, 20).substr(0, 4), "SIMD");
  EXPECT_EQ(AtaString(identify.data, 54, 40).substr(0, 9), "VS480SSD ");
  uint64_t sectors = 0;
  // The sector count is little-endian over bytes 200 to 207, so the loop starts at the highest
  // byte.
  for (int i = 7; i >= 0; --i) sectors = sectors << 8 | identify.data[200 + size_t(i)];
  EXPECT_EQ(sectors, 937703088u);
  EXPECT_EQ(identify.data[434] | identify.data[435] << 8, 1) << "non-rotating";
  uint8_t sum = 0;
  // The last byte is a checksum chosen so that all 512 bytes add up to 0 modulo 256.
  for (uint8_t byte : identify.data) sum = uint8_t(sum + byte);
  EXPECT_EQ(identify.data[510], 0xA5);
  EXPECT_EQ(sum, 0) << "integrity word";

  // The world wide name matches the controller's WWID for the drive.
  Reply status = IdentifyPhysical(m_controller, 4);
  // Each 16-bit word holds its high byte second, so the pairs are swapped to get the order of the
  // controller's WWID.
  std::vector<uint8_t> wwn = {identify.data[217], identify.data[216], identify.data[219], identify.data[218],
                              identify.data[221], identify.data[220], identify.data[223], identify.data[222]};
  size_t at = Offset("PHYSICAL_DRIVE_STATUS", "bWWID");
  EXPECT_EQ(wwn, std::vector<uint8_t>(status.data.begin() + long(at), status.data.begin() + long(at) + 8));

  // A SAS drive does not take the pass-through; an unknown ATA command fails.
  EXPECT_EQ(Scsi(m_drives[0], cdb, 512).Asc(), 0x20);
  cdb[14] = 0x92;
  EXPECT_EQ(Scsi(m_drives[4], cdb, 512).SenseKey(), 5);
}

TEST_F(ScsiCommandTest, DrivesOfOtherMakersControllers) {
  SELK_HANDLE other = UnderRoot(SELK_ROOT_OTHER_CONTROLLERS, SELK_KIND_OTHER_CONTROLLER)[0];
  std::vector<SELK_HANDLE> drives = Children(other, SELK_KIND_OTHER_DRIVE);
  // The SATA drive takes a bare ATA register block, without sense data.
  std::vector<uint8_t> block(16, 0);
  block[14] = 0xEC;
  Reply identify = Scsi(drives[1], block, 512);
  ASSERT_TRUE(identify.Good()) << identify;
  EXPECT_EQ(AtaString(identify.data, 46, 8), "AB12CD34");
  EXPECT_EQ(AtaString(identify.data, 54, 40).substr(0, 14), "OTHER SATA 1TB");
  EXPECT_NE(Scsi(drives[0], block, 512).scsiStatus, 0) << "a SAS drive takes no ATA block";

  // The SAS drive: 4096-byte blocks, its rotation rate on the geometry page.
  Reply capacity = Scsi(drives[0], {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8);
  ASSERT_TRUE(capacity.Good()) << capacity;
  EXPECT_EQ(Big(capacity.data, 4, 4), 4096u);
  // One 4096-byte block is eight 512-byte sectors: 97677846 blocks make 781422768 sectors.
  EXPECT_EQ((Big(capacity.data, 0, 4) + 1) * 8, 781422768u);
  // The 0x08 bit leaves out block descriptors, so page 4 starts right after the 8-byte mode header
  // and its byte 20 lands at 28.
  Reply geometry = Scsi(drives[0], {0x5A, 0x08, 0x04, 0, 0, 0, 0, 0, 32, 0}, 32);
  ASSERT_TRUE(geometry.Good()) << geometry;
  EXPECT_EQ(geometry.data[8] & 0x3F, 4);
  EXPECT_EQ(Big(geometry.data, 28, 2), 1u);
}

TEST_F(ScsiCommandTest, ControllerCommandsAndItsScan) {
  // Asks for the 8-byte header alone to learn the full list length, then repeats the command with
  // room for both: 168 + 8 = 176 bytes.
  Reply report = Scsi(m_controller, {0xC3, 0x02, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0}, 8);
  ASSERT_TRUE(report.Good()) << report;
  EXPECT_EQ(report.data[4], 2) << "24-byte entries";
  uint32_t length = uint32_t(Big(report.data, 0, 4));
  EXPECT_EQ(length, 7u * 24) << "five drives, a tape, an enclosure processor";
  Reply all =
      Scsi(m_controller,
           {0xC3, 0x02, 0, 0, 0, 0, 0, 0, uint8_t((length + 8) >> 8), uint8_t(length + 8), 0, 0}, length + 8);
  ASSERT_TRUE(all.Good()) << all;
  EXPECT_EQ(all.data[8 + 16], 0x00) << "first entry: a disk";
  // Entry n starts at 8 + 24n and has its device type at byte 16, so the seventh entry's type is
  // at 168.
  EXPECT_EQ(all.data[8 + 6 * 24 + 16], 0x06) << "last entry: the enclosure processor";

  uint32_t before = SelkSim::Control::BusRescanCount();
  std::vector<uint8_t> scan(16, 0);
  scan[0] = 0x02;
  EXPECT_TRUE(Scsi(m_controller, scan, 0, SELK_DIRECTION_CONTROLLER_OUT).Good());
  EXPECT_EQ(SelkSim::Control::BusRescanCount(), before + 1);
  // A drive handle is turned away by the library itself, so the check is on the call's status, not
  // on sense data.
  EXPECT_EQ(Scsi(m_drives[0], scan, 0, SELK_DIRECTION_CONTROLLER_OUT).status, SELK_STATUS_INVALID_PARAMETER);
}

TEST_F(ScsiCommandTest, PassThroughReachesTheEnclosureProcessor) {
  Reply inquiry = PassThrough(m_controller, 6, {0x12, 0, 0, 0, 96, 0}, 96);
  ASSERT_TRUE(inquiry.Good()) << inquiry;
  EXPECT_EQ(inquiry.data[0], 0x0D);
  EXPECT_EQ(Chars(inquiry.data, 16, 8), "BASTRION");
  Reply missing = PassThrough(m_controller, 99, {0x12, 0, 0, 0, 96, 0}, 96);
  EXPECT_EQ(missing.SenseKey(), 5);
  // 0x25 means there is no such logical unit: the controller answers for a device number it does
  // not have.
  EXPECT_EQ(missing.Asc(), 0x25);
  EXPECT_EQ(PassThrough(m_drives[0], 6, {0x12, 0, 0, 0, 96, 0}, 96).status, SELK_STATUS_NOT_SUPPORTED);
}

// A drive answers READ (its reserved sectors); writes it refuses.
TEST_F(ScsiCommandTest, UnknownCommandsFailAsIllegalRequests) {
  // Only the opcode changes between rounds; the remaining nine bytes stay zero, so the refusal
  // must come from the opcode.
  for (uint8_t opcode : {0x03, 0x2A, 0x35, 0x4D, 0xA0, 0xC0}) {
    Reply reply = Scsi(m_drives[0], {opcode, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 512);
    EXPECT_EQ(reply.scsiStatus, 2) << int(opcode);
    EXPECT_EQ(reply.SenseKey(), 5) << int(opcode);
    EXPECT_EQ(reply.Asc(), 0x20) << int(opcode);
    EXPECT_EQ(reply.data, std::vector<uint8_t>(512, 0)) << "no data for a failed command";
  }
}

}  // namespace
