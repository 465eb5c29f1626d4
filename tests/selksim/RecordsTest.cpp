// The information records of every object kind.

#include <gtest/gtest.h>

#include <cstring>

#include "tables/VendorTables.h"
#include "tests/selksim/support/SelkBench.h"

namespace {

using namespace SelkBench;

// Reads the information records of a loaded estate and compares their fields with what the
// scenario describes. The fixture loads RichEstate before each test; a test then walks from
// Controllers or UnderRoot through Children to an object and reads one record class from it. A
// status of 0 means the record was filled, so the reads are asserted before their fields are
// looked at. The last test turns this round and asks objects for classes they do not have.
class RecordsTest : public testing::Test {
 protected:
  void SetUp() override { Load(RichEstate()); }
};

// Writes two upper-case digits per byte in memory order, high half first: 0x57 gives 5 from the
// shift and 7 from the mask, hence "57".
std::string Hex(const uint8_t* bytes, size_t count) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 15];
  }
  return text;
}

// Looks up the expected identifier in the vendor table, so the test does not repeat the number.
// Gives 0 when no row fits the model.
uint32_t SubsystemIdOf(const char* model) {
  std::string name = std::string("ATTR_VALUE_CONTROLLER_NAME_") + model;
  for (const auto& row : VendorTables::kControllerModelRows) {
    // A name can match a row whose key is not a number; the digit check passes over it, as
    // std::stoul would throw on a key with no leading number. The first numeric row wins.
    if (name == row.codeName && row.key[0] >= '0' && row.key[0] <= '9') return uint32_t(std::stoul(row.key));
  }
  return 0;
}

TEST_F(RecordsTest, ControllersDescribeTheirBoardAndLocation) {
  nlohmann::json estate = RichEstate();
  // The location values all differ, so a record that mixed up two of the fields would show it.
  estate["controllers"][0]["location"] = {{"kind", "full"}, {"slot", 3},  {"cabinet", 0},  {"cell", 1},
                                          {"ioCabinet", 2}, {"ioBay", 4}, {"ioChassis", 5}};
  // 0xFFFF fills a 16-bit field; read as a signed value it would come back as -1 and fail the
  // comparison below.
  estate["controllers"][0]["pci"] = {{"domain", 0xFFFF}, {"bus", 5}, {"device", 0}, {"function", 1}};
  // SetUp has already loaded the unchanged estate, so the edited one must be loaded before
  // Controllers() is asked.
  Load(estate);
  _SELK_HOST_DEVICE_INFO record;
  ASSERT_EQ(Read(Controllers()[0], SELK_INFO_HOST_DEVICE, record), 0u);
  EXPECT_EQ(record.busType, 2u);
  EXPECT_EQ(record.locationKind, 0u);
  EXPECT_EQ(record.slot, 3);
  EXPECT_EQ(record.cell, 1);
  EXPECT_EQ(record.ioChassis, 5);
  EXPECT_EQ(record.pciDomain, 0xFFFF);
  EXPECT_EQ(record.pciBus, 5);
  EXPECT_EQ(record.pciFunction, 1);
  EXPECT_EQ(record.pciSubsystemId, SubsystemIdOf("PENRITH"));
  EXPECT_STREQ(record.serialNumber, "FIRSTCTRL01");
  EXPECT_STREQ(record.firmwareVersion, "6.60");
  // The location given above names no blade, which the record reports as 255.
  EXPECT_EQ(record.bladeSlot, 255);
  EXPECT_EQ(record.lockupCode, 0);

  _SELK_CONTROLLER_INFO capabilities;
  ASSERT_EQ(Read(Controllers()[0], SELK_INFO_CONTROLLER, capabilities), 0u);
  EXPECT_NE(capabilities.flags & SELK_CONTROLLER_TAKES_DIRECT_SCSI, 0u);
}

TEST_F(RecordsTest, DrivesAreNumberedAsTheirControllerNumbersThem) {
  // SAS controllers list a drive under its own number, others 128 higher.
  std::vector<SELK_HANDLE> controllers = Controllers();
  std::vector<uint32_t> sas, other;
  for (SELK_HANDLE drive : Children(controllers[0], SELK_KIND_PHYSICAL_DRIVE)) sas.push_back(Number(drive));
  for (SELK_HANDLE drive : Children(controllers[1], SELK_KIND_PHYSICAL_DRIVE)) other.push_back(Number(drive));
  EXPECT_EQ(sas, (std::vector<uint32_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(other, (std::vector<uint32_t>{128, 129}));
  // The tape drive's number follows on from the five drives, 0 to 4.
  EXPECT_EQ(Number(Children(controllers[0], SELK_KIND_TAPE_DRIVE)[0]), 5u);
  EXPECT_EQ(Number(controllers[0]), 0xFFFFFFFFu) << "a controller has no number";
}

TEST_F(RecordsTest, LogicalDrivesDescribeTheirHostVolume) {
  SELK_HANDLE controller = Controllers()[0];
  SELK_HANDLE local = Children(controller, SELK_KIND_LOCAL_LOGICAL_DRIVE)[0];
  _SELK_LOGICAL_DRIVE_INFO record;
  ASSERT_EQ(Read(local, SELK_INFO_LOGICAL_DRIVE, record), 0u);
  EXPECT_STREQ(record.accessName, "/dev/sda");
  // Comparing with the whole mask demands each of its bits; a test for non-zero would accept any
  // one of them.
  EXPECT_EQ(record.flags & SELK_VOLUME_IN_USE, SELK_VOLUME_IN_USE);
  EXPECT_EQ(record.remote, 0);
  // The identifier's type is in the upper four bits of its first byte.
  EXPECT_EQ(record.uniqueId[0] >> 4, 6) << "an NAA 6 identifier";
  EXPECT_EQ(Number(local), 0u);

  SELK_HANDLE remote = Children(controller, SELK_KIND_REMOTE_LOGICAL_DRIVE)[0];
  ASSERT_EQ(Read(remote, SELK_INFO_LOGICAL_DRIVE, record), 0u);
  EXPECT_NE(record.remote, 0);
  // The product identifier is a fixed field of 16 bytes padded with spaces. The explicit length
  // compares the padding too and does not rely on a terminating zero.
  EXPECT_EQ(std::string(record.enclosureProductId, 16), "TALLIS SAS 6000 ");
}

TEST_F(RecordsTest, DiskExtentsGiveTheirMountPointOnlyWhenAsked) {
  SELK_HANDLE local = Children(Controllers()[0], SELK_KIND_LOCAL_LOGICAL_DRIVE)[0];
  std::vector<SELK_HANDLE> extents = Children(local, SELK_KIND_DISK_EXTENT);
  ASSERT_EQ(extents.size(), 2u);
  _SELK_DISK_EXTENT_INFO record{};
  // This member works both ways: set to 1 on the way in it asks for the mount point, and on the
  // way out it tells whether one was given.
  record.mountPointValid = 1;
  uint32_t length = sizeof record;
  // The record carries a request as well as the answer, so the library is called directly with it.
  ASSERT_EQ(SelkGetObjectInfo(extents[0], SELK_INFO_DISK_EXTENT, 0, &record, &length), 0u);
  EXPECT_EQ(record.extentNumber, 0u);
  EXPECT_EQ(record.startBytes, 1048576u);
  EXPECT_EQ(record.lengthBytes, 1073741824u);
  EXPECT_EQ(record.mountPointValid, 1u);
  EXPECT_STREQ(record.mountPoint, "/boot");
  // Clears the first extent's answer, so nothing of "/boot" can be taken for the second extent's,
  // then asks again.
  record = {};
  record.mountPointValid = 1;
  ASSERT_EQ(SelkGetObjectInfo(extents[1], SELK_INFO_DISK_EXTENT, 0, &record, &length), 0u);
  EXPECT_EQ(record.mountPointValid, 0u) << "no mount point";
  record = {};
  ASSERT_EQ(SelkGetObjectInfo(extents[0], SELK_INFO_DISK_EXTENT, 0, &record, &length), 0u);
  EXPECT_EQ(record.mountPointValid, 0u) << "not asked for";
}

TEST_F(RecordsTest, AdaptersAndRemoteDevicesDescribeThemselves) {
  SELK_HANDLE fibre = UnderRoot(SELK_ROOT_FIBRE_DEVICES, SELK_KIND_HOST_DEVICE)[0];
  _SELK_FIBRE_DEVICE_INFO names;
  ASSERT_EQ(Read(fibre, SELK_INFO_FIBRE_DEVICE, names), 0u);
  // The port and node names differ in their last digit, 7 and 6, so swapping them would fail.
  EXPECT_EQ(Hex(names.portWwn, 8), "57A5E08001234567");
  EXPECT_EQ(Hex(names.nodeWwn, 8), "57A5E08001234566");
  _SELK_HOST_DEVICE_INFO host;
  // An adapter under the fibre root answers the general host device class as well as its own.
  EXPECT_EQ(Read(fibre, SELK_INFO_HOST_DEVICE, host), 0u);

  std::vector<SELK_HANDLE> remote = Children(fibre, SELK_KIND_REMOTE_DEVICE);
  _SELK_REMOTE_DEVICE_INFO device;
  ASSERT_EQ(Read(remote[0], SELK_INFO_REMOTE_DEVICE, device), 0u);
  EXPECT_EQ(device.deviceType, 12);
  EXPECT_EQ(device.busType, 4);
  EXPECT_EQ(std::string(device.productId, 16), "TALLIS SAS 6000 ");
  SELK_HANDLE throughController = Children(Controllers()[0], SELK_KIND_REMOTE_DEVICE)[0];
  ASSERT_EQ(Read(throughController, SELK_INFO_REMOTE_DEVICE, device), 0u);
  // The same record class tells the route: bus type 4 for the device behind the fibre adapter, 3
  // for the one behind the controller.
  EXPECT_EQ(device.busType, 3);
  EXPECT_EQ(device.port, 1);

  SELK_HANDLE hba = UnderRoot(SELK_ROOT_HOST_BUS_ADAPTERS, SELK_KIND_HOST_DEVICE)[0];
  ASSERT_EQ(Read(hba, SELK_INFO_HOST_DEVICE, host), 0u);
  // Checks that the identifier is one the vendor table counts as a host bus adapter, rather than
  // one fixed number.
  EXPECT_TRUE(VendorTables::IsHostBusAdapterSubsystemId(host.pciSubsystemId));
  std::vector<SELK_HANDLE> devices = Children(hba, SELK_KIND_CSMI_DEVICE);
  _SELK_CSMI_DEVICE_INFO csmi;
  ASSERT_EQ(Read(devices[1], SELK_INFO_CSMI_DEVICE, csmi), 0u);
  EXPECT_EQ(csmi.deviceType, 0x0D);
  EXPECT_EQ(csmi.port, 1);
  EXPECT_EQ(csmi.groupByte, 0x0A);
  // The device's own address ends in 2 and the one it is attached to in 1, so the two fields
  // cannot be exchanged unnoticed.
  EXPECT_EQ(Hex(csmi.sasAddress, 8), "57A5E08000000002");
  EXPECT_EQ(Hex(csmi.attachedSasAddress, 8), "57A5E08000000001");
}

TEST_F(RecordsTest, OtherMakersControllersAndDrives) {
  SELK_HANDLE other = UnderRoot(SELK_ROOT_OTHER_CONTROLLERS, SELK_KIND_OTHER_CONTROLLER)[0];
  _SELK_OTHER_CONTROLLER_INFO record;
  ASSERT_EQ(Read(other, SELK_INFO_OTHER_CONTROLLER, record), 0u);
  EXPECT_EQ(record.pciBus, 10);
  EXPECT_EQ(record.pciDevice, 3);
  EXPECT_STREQ(record.description, "Other Maker SAS HBA");
  EXPECT_STREQ(record.deviceName, "othsas0");
  EXPECT_EQ(record.valid, 1);
  EXPECT_EQ(record.pciSubsystemId, 0x10003080u);
  std::vector<SELK_HANDLE> drives = Children(other, SELK_KIND_OTHER_DRIVE);
  _SELK_OTHER_DRIVE_INFO drive;
  ASSERT_EQ(Read(drives[0], SELK_INFO_OTHER_DRIVE, drive), 0u);
  // The two drives differ in their interface, 1 for the first and 2 for the second, so a constant
  // would fail one of the checks.
  EXPECT_EQ(drive.interfaceKind, 1);
  ASSERT_EQ(Read(drives[1], SELK_INFO_OTHER_DRIVE, drive), 0u);
  EXPECT_EQ(drive.interfaceKind, 2);
}

TEST_F(RecordsTest, EachClassIsRefusedByObjectsThatDoNotHaveIt) {
  SELK_HANDLE controller = Controllers()[0];
  SELK_HANDLE drive = Children(controller, SELK_KIND_PHYSICAL_DRIVE)[0];
  _SELK_LOGICAL_DRIVE_INFO logical;
  _SELK_HOST_DEVICE_INFO host;
  _SELK_REMOTE_DEVICE_INFO remote;
  // The handles and the information types are both valid here; it is the pairing that is refused,
  // with a status of its own rather than an empty record.
  EXPECT_EQ(Read(drive, SELK_INFO_LOGICAL_DRIVE, logical), SELK_STATUS_NOT_SUPPORTED);
  EXPECT_EQ(Read(drive, SELK_INFO_HOST_DEVICE, host), SELK_STATUS_NOT_SUPPORTED);
  EXPECT_EQ(Read(controller, SELK_INFO_REMOTE_DEVICE, remote), SELK_STATUS_NOT_SUPPORTED);
}

}  // namespace
