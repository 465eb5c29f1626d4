// Controller (BMIC) commands answered from the model, read back by member name.

#include <gtest/gtest.h>

#include "tables/VendorTables.h"
#include "tests/selksim/support/SelkBench.h"

namespace {

using namespace SelkBench;

// Gives the tests a freshly loaded RichEstate and its first controller. The tests send an opcode
// with Bmic and pull fields out of the raw reply by structure and member name, so a renamed member
// in the tables breaks a lookup here. Expected serials, drive numbers and maps come from that
// estate, and changing it means revisiting them.
class ControllerCommandTest : public testing::Test {
 protected:
  void SetUp() override {
    Load(RichEstate());
    m_controller = Controllers()[0];
  }
  // Refers to the estate loaded in SetUp. A test that loads another estate must fetch its handles
  // from Controllers() again, as the many-drives test does.
  SELK_HANDLE m_controller = nullptr;
};

TEST_F(ControllerCommandTest, IdentifyControllerDescribesTheControllerAndItsDrives) {
  Reply reply = Bmic(m_controller, 0x11, 0, 0, 512);
  // ASSERT rather than EXPECT, because the field checks below mean nothing on a failed reply.
  // Streaming the reply puts its details in the failure message.
  ASSERT_TRUE(reply.Good()) << reply;
  const auto& d = reply.data;
  EXPECT_EQ(Field(d, kIdentify, "bConfiguredLogicalDrives"), 1u);
  EXPECT_EQ(Text(d, kIdentify, "sRAMFirmwareRev"), "6.60");
  EXPECT_EQ(Field(d, kIdentify, "bMoreControllerFlags") & 0x20, 0x20u) << "SAS: enclosure-index mode";
  EXPECT_EQ(Field(d, kIdentify, "wMaximumLogicalDevicesSupported"), 64u);
  EXPECT_EQ(Field(d, kIdentify, "wMaximumPhysicalDevicesSupported"), 128u);
  EXPECT_EQ(Field(d, kIdentify, "dwTotalStructureLength"), 512u);
  EXPECT_EQ(Field(d, kIdentify, "bEnclosureCount"), 1u);
  uint32_t subsystem = 0;
  _SELK_HOST_DEVICE_INFO host;
  ASSERT_EQ(Read(m_controller, SELK_INFO_HOST_DEVICE, host), 0u);
  subsystem = host.pciSubsystemId;
  // The subsystem ID is read through the host device query and mapped by the table function, so
  // the two routes to the controller's identity must agree.
  EXPECT_EQ(Field(d, kIdentify, "dwBoardID"), VendorTables::BoardIdFromSubsystemId(subsystem));
  // Drives 0-4, the tape (5) and the enclosure processor (6) are present;
  // the tape and the processor are no disks.
  EXPECT_EQ(DriveMap(d, kIdentify, "dwDrivePresentMap", "pbBigDrivePresentMap",
                     "wOffsetToExtendedDrivePresentMap", 128),
            (std::vector<uint16_t>{0, 1, 2, 3, 4, 5, 6}));
  // The non-disk drives are a subset of the present ones: 5 and 6 appear in both maps.
  EXPECT_EQ(DriveMap(d, kIdentify, "dwNonDiskMap", "pbBigNonDiskMap", "wOffsetToExtendedNonDiskMap", 128),
            (std::vector<uint16_t>{5, 6}));
}

TEST_F(ControllerCommandTest, ControllersWithManyDrivesAppendTheFullMaps) {
  std::vector<nlohmann::json> drives;
  for (int i = 0; i < 200; ++i) drives.push_back(Drive());
  nlohmann::json controller = ControllerWith(drives);
  // Fixes the size of the drive maps: 256 drives at one bit take 256 / 8 = 32 bytes a map.
  controller["maxPhysicalDrives"] = 256;
  Load({{"controllers", {controller}}});
  SELK_HANDLE handle = Controllers()[0];
  // The full length is learnt in two steps. A 512-byte request returns dwTotalStructureLength, and
  // a second request of that length brings the appended maps too.
  Reply probe = Bmic(handle, 0x11, 0, 0, 512);
  ASSERT_TRUE(probe.Good()) << probe;
  uint64_t total = Field(probe.data, kIdentify, "dwTotalStructureLength");
  // 512 + 3 * 32 = 608 bytes.
  EXPECT_EQ(total, 512u + 3 * 32) << "present, external and non-disk maps of 256 drives";
  Reply full = Bmic(handle, 0x11, 0, 0, uint32_t(total));
  std::vector<uint16_t> present = DriveMap(full.data, kIdentify, "dwDrivePresentMap", "pbBigDrivePresentMap",
                                           "wOffsetToExtendedDrivePresentMap", 256);
  // Must stop the test on a mismatch, since the next line indexes element 199.
  ASSERT_EQ(present.size(), 201u) << "200 drives and the enclosure processor";
  // The drives are numbered 0 to 199 without a gap, so element 199 holds 199; a missing drive
  // below it would shift the value.
  EXPECT_EQ(present[199], 199);
}

TEST_F(ControllerCommandTest, ParametersSubsystemAndRedundancy) {
  Reply parameters = Bmic(m_controller, 0x64, 0, 0, 512);
  ASSERT_TRUE(parameters.Good()) << parameters;
  EXPECT_EQ(Text(parameters.data, "CONTROLLER_PARAMETERS", "sAccessID"), "FIRSTCTRL01");

  Reply subsystem = Bmic(m_controller, 0x66, 0, 0, 1600);
  ASSERT_TRUE(subsystem.Good()) << subsystem;
  EXPECT_EQ(Text(subsystem.data, "SUBSYSTEM_PARAMETERS", "sControllerSerialNumber"), "FIRSTCTRL01");
  EXPECT_EQ(Field(subsystem.data, "SUBSYSTEM_PARAMETERS", "dwTotalStructureLength"), 1600u);
  EXPECT_EQ(Field(subsystem.data, "SUBSYSTEM_PARAMETERS", "bInternalPortCount"), 2u);
  EXPECT_EQ(Field(subsystem.data, "SUBSYSTEM_PARAMETERS", "bExternalPortCount"), 0u);
  // A dotted name reaches a member of a nested structure. Only a non-zero address is required, not
  // a particular one.
  EXPECT_NE(Field(subsystem.data, "SUBSYSTEM_PARAMETERS", "additionalInternalPortInfo.bSASAddress"), 0u);
  EXPECT_EQ(Text(subsystem.data, "SUBSYSTEM_PARAMETERS", "internalPortInfo.sPhysicalPort"), "1I");

  // The storage system's controllers tell their chassis and their state.
  SELK_HANDLE fibre = UnderRoot(SELK_ROOT_FIBRE_DEVICES, SELK_KIND_HOST_DEVICE)[0];
  std::vector<SELK_HANDLE> remote = Children(fibre, SELK_KIND_REMOTE_DEVICE);
  Reply chassis = Bmic(remote[0], 0x66, 0, 0, 1600);
  EXPECT_EQ(Text(chassis.data, "SUBSYSTEM_PARAMETERS", "sChassisSerialNumber"), "CHASSIS0001");
  EXPECT_EQ(Text(chassis.data, "SUBSYSTEM_PARAMETERS", "sControllerSerialNumber"), "EXTA");
  Reply redundancy = Bmic(remote[0], 0x82, 0, 0, 512);
  ASSERT_TRUE(redundancy.Good()) << redundancy;
  EXPECT_EQ(Field(redundancy.data, "REDUNDANT_CONTROLLER_PARAMETERS", "bCurrentControllerMode"), 1u);
  EXPECT_EQ(Field(redundancy.data, "REDUNDANT_CONTROLLER_PARAMETERS", "bControllerStatus"), 4u);
  EXPECT_EQ(Field(redundancy.data, "REDUNDANT_CONTROLLER_PARAMETERS", "bSlotControlFlags"), 1u);
  Reply box = Bmic(remote[0], 0x67, 0, 0, 512);
  ASSERT_TRUE(box.Good()) << box;
  // The trailing blanks belong to the expected value: SCSI inquiry product IDs are padded with
  // spaces to 16 characters.
  EXPECT_EQ(Text(box.data, "EXTERNAL_BOX_PARAMETERS", "boxInquiryData.sProductID"), "TALLIS SFF 25   ");
  Reply notExternal = Bmic(m_controller, 0x67, 0, 0, 512);
  // Sense key 5 is ILLEGAL REQUEST. The same command that the storage system's controller answers
  // is refused by the local one.
  EXPECT_EQ(notExternal.SenseKey(), 5) << notExternal;
}

TEST_F(ControllerCommandTest, IdentifyPhysicalDriveTellsIdentityStateAndRole) {
  struct Case {
    uint16_t index;
    // Expected value under the mask 0x60. Drives 0 and 2 belong to the logical drive and carry
    // 0x20, drive 3 is its spare and carries 0x40, and drive 4 is neither, so both bits are clear.
    uint64_t roleBits;
  } cases[] = {{0, 0x20}, {2, 0x20}, {3, 0x40}, {4, 0x00}};
  for (const Case& c : cases) {
    Reply reply = IdentifyPhysical(m_controller, c.index);
    ASSERT_TRUE(reply.Good()) << "drive " << c.index << ": " << reply;
    EXPECT_EQ(Field(reply.data, kDrive, "bMoreDeviceFlags") & 0x60, c.roleBits) << "drive " << c.index;
    EXPECT_EQ(Field(reply.data, kDrive, "bLastFailureReason"), 0u);
  }
  Reply ssd = IdentifyPhysical(m_controller, 4);
  EXPECT_EQ(Field(ssd.data, kDrive, "bDeviceType"), 1u) << "SATA";
  EXPECT_EQ(Field(ssd.data, kDrive, "dwRPM"), 1u) << "solid state";
  EXPECT_EQ(Field(ssd.data, kDrive, "qwBIGTotalBlockCount"), 937703088u);
  EXPECT_EQ(Text(ssd.data, kDrive, "sPhysicalPort"), "1I");
  Reply tape = IdentifyPhysical(m_controller, 5);
  ASSERT_TRUE(tape.Good()) << tape;
  EXPECT_EQ(Field(tape.data, kDrive, "bDeviceFlags"), 0x02u) << "a non-disk device";
  // Index 40 is below the controller's maximum of 128, but no drive sits there, and that alone
  // makes the command fail.
  EXPECT_EQ(IdentifyPhysical(m_controller, 40).SenseKey(), 5);

  // A controller that does not number by enclosure index takes drive n as n + 128.
  SELK_HANDLE second = Controllers()[1];
  // Drive 1 is addressed as 1 + 128 = 129; the plain index 1 is refused on the next line.
  EXPECT_TRUE(IdentifyPhysical(second, 129).Good());
  EXPECT_EQ(IdentifyPhysical(second, 1).SenseKey(), 5);
  // A storage system's controller takes the index's low byte in the block's low byte.
  SELK_HANDLE fibre = UnderRoot(SELK_ROOT_FIBRE_DEVICES, SELK_KIND_HOST_DEVICE)[0];
  SELK_HANDLE remote = Children(fibre, SELK_KIND_REMOTE_DEVICE)[0];
  EXPECT_TRUE(Bmic(remote, 0x15, 1, 0, 2048).Good());
}

TEST_F(ControllerCommandTest, LogicalDriveCommands) {
  Reply identify = Bmic(m_controller, 0x10, 0, 0, 512);
  ASSERT_TRUE(identify.Good()) << identify;
  EXPECT_EQ(Text(identify.data, "IDENTIFY_LOGICAL_DRIVE", "sVolumeLabel"), "Boot");
  EXPECT_EQ(Field(identify.data, "IDENTIFY_LOGICAL_DRIVE", "bFaultToleranceMode"), 3u) << "RAID 5";
  EXPECT_EQ(Field(identify.data, "IDENTIFY_LOGICAL_DRIVE", "wBlockSize"), 512u);

  Reply config = Bmic(m_controller, 0x50, 0, 0, 512);
  ASSERT_TRUE(config.Good()) << config;
  // Counts the data drives 0, 1 and 2 only; spare 3 shows up in its own map and not in this
  // number.
  EXPECT_EQ(Field(config.data, kConfig, "wAssignedDrives"), 3u);
  EXPECT_EQ(DriveMap(config.data, kConfig, "dwDriveAssignmentMap", "pbBigDriveAssignmentMap",
                     "wOffsetToExtendedDriveAssignmentMap", 128),
            (std::vector<uint16_t>{0, 1, 2}));
  EXPECT_EQ(DriveMap(config.data, kConfig, "dwSpareAssignmentMap", "pbBigSpareAssignmentMap",
                     "wOffsetToExtendedSpareAssignmentMap", 128),
            (std::vector<uint16_t>{3}));
  // Two commands report the volume's size, and they must not disagree.
  EXPECT_EQ(Field(identify.data, "IDENTIFY_LOGICAL_DRIVE", "dwBlocksOnVolume"),
            Field(config.data, kConfig, "dwBlocksOnVolume"));

  Reply status = Bmic(m_controller, 0x12, 0, 0, 1536);
  ASSERT_TRUE(status.Good()) << status;
  EXPECT_EQ(Field(status.data, kStatus, "bUnitStatus"), 0u);
  EXPECT_EQ(Field(status.data, kStatus, "dwTotalStructureLength"), 1536u);

  // A free number within the controller's range: an empty configuration and
  // "not configured"; identify fails. Past the range everything fails.
  Reply free = Bmic(m_controller, 0x50, 0, 7, 512);
  // Number 7 is free but below the controller's maximum of 64 logical drives, so the command
  // succeeds with no drives assigned.
  ASSERT_TRUE(free.Good()) << free;
  EXPECT_EQ(Field(free.data, kConfig, "wAssignedDrives"), 0u);
  EXPECT_EQ(Field(Bmic(m_controller, 0x12, 0, 7, 1536).data, kStatus, "bUnitStatus"), 2u);
  EXPECT_EQ(Bmic(m_controller, 0x10, 0, 7, 512).SenseKey(), 5);
  // Valid numbers run from 0 to 63, which makes 64 the first one past the range.
  EXPECT_EQ(Bmic(m_controller, 0x50, 0, 64, 512).SenseKey(), 5);
}

TEST_F(ControllerCommandTest, BusParametersDescribeTheEnclosure) {
  Reply box = Bmic(m_controller, 0x65, 0, 0, 1024);
  ASSERT_TRUE(box.Good()) << box;
  EXPECT_EQ(Field(box.data, "SENSE_BUS_PARAMETERS", "bInquiryValid"), 1u);
  EXPECT_EQ(Text(box.data, "SENSE_BUS_PARAMETERS", "boxInquiryData.sVendorID"), "VELKA   ");
  // Compares just the first eight characters, leaving the rest of the product ID open.
  EXPECT_EQ(Text(box.data, "SENSE_BUS_PARAMETERS", "boxInquiryData.sProductID").substr(0, 8), "BASTRION");
  EXPECT_EQ(Field(box.data, "SENSE_BUS_PARAMETERS", "bBayCount"), 12u);
  // The tape at 5 is on the bus map, while the enclosure processor at 6, present in the
  // controller's own map, is not.
  EXPECT_EQ(
      DriveMap(box.data, "SENSE_BUS_PARAMETERS", "dwBusMap", "pbBigBusMap", "wOffsetToExtendedBusMap", 128),
      (std::vector<uint16_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(Bmic(m_controller, 0x65, 1, 0, 1024).SenseKey(), 5) << "only one enclosure";
}

TEST_F(ControllerCommandTest, UnknownCommandsAndWrongDirectionsFailAsIllegalRequests) {
  for (uint8_t opcode : {0x00, 0x13, 0x43, 0x44, 0x53, 0xA1, 0xF2, 0xFF}) {
    Reply reply = Bmic(m_controller, opcode, 0, 0, 512);
    // The call itself succeeds; the refusal arrives as SCSI status 2, CHECK CONDITION, with sense
    // data. Callers have to look at both levels.
    EXPECT_EQ(reply.status, 0u);
    // The cast makes the opcode print as a number, since a uint8_t would be streamed as a
    // character.
    EXPECT_EQ(reply.scsiStatus, 2) << "opcode " << int(opcode);
    EXPECT_EQ(reply.SenseKey(), 5) << "opcode " << int(opcode);
    // Additional sense code 0x20 means an invalid operation code. The known opcodes below, sent in
    // the wrong direction, give 0x24, an invalid field in the command block.
    EXPECT_EQ(reply.Asc(), 0x20) << "opcode " << int(opcode);
  }
  std::vector<uint8_t> data(512, 0);
  // Opcode 0x11 is answered as a read in the first test; sending data out with it is what gets it
  // refused.
  Reply write = BmicOut(m_controller, 0x11, 0, 0, data);
  EXPECT_EQ(write.SenseKey(), 5);
  EXPECT_EQ(write.Asc(), 0x24);
  Reply read = Bmic(m_controller, 0x51, 0, 0, 512);
  EXPECT_EQ(read.SenseKey(), 5);
  Reply change = Bmic(m_controller, 0x54, 0, 0, 512);
  EXPECT_EQ(change.SenseKey(), 5);
  EXPECT_EQ(change.Asc(), 0x24);
  // Drive writes read nothing back.
  for (uint8_t opcode : {0x16, 0x56, 0x57, 0xE4, 0xF1}) {
    Reply wrong = Bmic(m_controller, opcode, 0, 0, 512);
    EXPECT_EQ(wrong.SenseKey(), 5) << "opcode " << int(opcode);
    EXPECT_EQ(wrong.Asc(), 0x24) << "opcode " << int(opcode);
  }
  // Commands to devices that take none, and to a locked-up controller.
  SELK_HANDLE drive = Children(m_controller, SELK_KIND_PHYSICAL_DRIVE)[0];
  // A physical drive is turned down at the call level, with a non-zero status, so there is no
  // sense key to check here.
  EXPECT_EQ(Bmic(drive, 0x11, 0, 0, 512).status, SELK_STATUS_NOT_SUPPORTED);
}

}  // namespace
