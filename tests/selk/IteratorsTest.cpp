// The iterators over the simulated library's objects.

#include "selk/DeviceIterators.h"
#include "selk/HandleIterators.h"
#include "tests/selk/support/SelkAccessFixture.h"
#include "tests/selksim/support/SelkBench.h"

namespace SelkAccessTest {
namespace {

using SelkSim::Control::CallKind;

// Runs handle and device iterators over a simulated device library and checks which handles they
// list and what they answer for each handle. A test takes its expected handles or raw records from
// the simulator through SelkBench, builds an iterator, and compares the two. Records can be
// replaced and calls made to fail by handle or code; after such a change the tests build a new
// iterator instead of reusing an old one. The call log shows what an iterator asked of the
// library, and the two derived fixtures change the library's own abilities through the scenario.
template <class Iterator>
std::vector<SELK_HANDLE> Listed(const Iterator& iterator) {
  std::vector<SELK_HANDLE> handles;
  for (auto it = iterator.Begin(); it != iterator.End(); ++it) handles.push_back(*it);
  return handles;
}

// Copies the record as raw bytes, the form OverrideInfo takes, so size must be the size of the
// whole structure.
std::vector<uint8_t> Bytes(const void* record, size_t size) {
  const uint8_t* begin = static_cast<const uint8_t*>(record);
  return std::vector<uint8_t>(begin, begin + size);
}

class IteratorsTest : public Fixture {
 protected:
  // Uses at(), so an estate with too few devices under the root throws and fails the test instead
  // of reading past the end.
  static SELK_HANDLE Under(uint32_t root, size_t index) {
    std::vector<SELK_HANDLE> handles = SelkBench::UnderRoot(root, SELK_KIND_HOST_DEVICE);
    return handles.at(index);
  }
};

TEST_F(IteratorsTest, HostControllersAreThePciDevicesThatAnswerTheParametersCommand) {
  const std::vector<SELK_HANDLE> controllers = Controllers();
  ASSERT_EQ(2u, controllers.size());
  {
    HostControllerIterator iterator;
    EXPECT_EQ(controllers, Listed(iterator));
    EXPECT_EQ(Common::string("FIRSTCTRL01"), iterator.GetAccessId(controllers[0]));
    EXPECT_EQ(2u, iterator.GetHostInfo(controllers[0]).busType);
    // A null handle gets a zeroed record, so its bus type is 0 and not the 2 of a listed
    // controller.
    EXPECT_EQ(0u, iterator.GetHostInfo(nullptr).busType);
    // Two commands for two controllers: listing them and asking for the access id and host info
    // cost no further command.
    const auto parameters = Calls(CallKind::Control);
    ASSERT_EQ(2u, parameters.size());
    EXPECT_EQ(0x64, parameters[0].opcode);
  }
  // A failed command, or an EISA board, leaves the controller out.
  SelkSim::Control::FailControlOpcode(controllers[0], 0x64, SELK_STATUS_DEVICE_NOT_RESPONDING);
  _SELK_HOST_DEVICE_INFO eisa{};
  // Only the bus type is set, all else stays zero; it replaces the 2 seen above.
  eisa.busType = 1;
  SelkSim::Control::OverrideInfo(controllers[1], SELK_INFO_HOST_DEVICE, Bytes(&eisa, sizeof(eisa)));
  HostControllerIterator iterator;
  // Each controller is dropped for a different reason, so the list is empty only if both rules
  // work; with one of them missing, one handle would remain.
  EXPECT_TRUE(Listed(iterator).empty());
}

TEST_F(IteratorsTest, FailedRootOpenEnumeratesNothing) {
  // The failure is tied to the full open code, so it strikes only if the iterator opens this root
  // with the refresh bit set.
  SelkSim::Control::FailOpen(SELK_REFRESH_BIT | SELK_ROOT_HOST_CONTROLLERS, SELK_STATUS_FAILURE);
  SelkSim::Control::FailOpen(SELK_REFRESH_BIT | SELK_ROOT_FIBRE_DEVICES, SELK_STATUS_NOT_SUPPORTED);
  HostControllerIterator controllers;
  FibreDeviceIterator fibre;
  EXPECT_TRUE(Listed(controllers).empty());
  EXPECT_TRUE(Listed(fibre).empty());
  // The iterators must stop at the failed open: no enumeration was even tried, which an empty list
  // alone would not show.
  EXPECT_TRUE(Calls(CallKind::Enum).empty());
}

TEST_F(IteratorsTest, AdaptersAndFibreDevicesKeepTheirRecords) {
  HostBusAdapterIterator adapters;
  ASSERT_EQ(1u, Listed(adapters).size());
  const SELK_HANDLE adapter = Listed(adapters)[0];
  EXPECT_EQ(2u, adapters.GetHostInfo(adapter).busType);

  FibreDeviceIterator fibre;
  ASSERT_EQ(1u, Listed(fibre).size());
  const SELK_HANDLE port = Listed(fibre)[0];
  _SELK_FIBRE_DEVICE_INFO record{};
  // Reads the record past the iterator, so the byte comparison below sets the library's own answer
  // against the kept one.
  ASSERT_EQ(0u, SelkBench::Read(port, SELK_INFO_FIBRE_DEVICE, record));
  const _SELK_FIBRE_DEVICE_INFO kept = fibre.GetFibreInfo(port);
  EXPECT_EQ(0, memcmp(&record, &kept, sizeof(record)));

  // An adapter outside the board-id range, a fibre device without class 2.
  _SELK_HOST_DEVICE_INFO other = adapters.GetHostInfo(adapter);
  // Only this field differs from the record the adapter was listed with, so its absence below
  // comes from the id alone.
  other.pciSubsystemId = 0x10003080;
  SelkSim::Control::OverrideInfo(adapter, SELK_INFO_HOST_DEVICE, Bytes(&other, sizeof(other)));
  SelkSim::Control::FailInfo(port, SELK_INFO_FIBRE_DEVICE, SELK_STATUS_NOT_SUPPORTED);
  // New iterators are needed here, as the two above were built before the changes.
  EXPECT_TRUE(Listed(HostBusAdapterIterator()).empty());
  EXPECT_TRUE(Listed(FibreDeviceIterator()).empty());
}

TEST_F(IteratorsTest, DrivesAndTapesAreListedWithTheirNumbersAfterARefresh) {
  SELK_HANDLE controller = Controllers().at(0);
  // Drops the opens made while finding the controller, so the log holds only those of the
  // iterator's constructor.
  SelkSim::Control::ClearCallLog();
  PhysicalDriveIterator drives(&controller);
  const auto opens = Calls(CallKind::Open);
  // The log is read before the first listing, so both opens belong to construction; their order,
  // 0x4002 before 0x4001, is part of the check.
  ASSERT_EQ(2u, opens.size());
  EXPECT_EQ(0x4002u, opens[0].code);
  EXPECT_EQ(0x4001u, opens[1].code);
  const std::vector<SELK_HANDLE> listed = Listed(drives);
  ASSERT_EQ(5u, listed.size());
  // The numbers follow the listing order, 0 to 4 for the five drives.
  for (uint32_t i = 0; i < listed.size(); ++i) EXPECT_EQ(i, drives.GetNumber(listed[i]));
  // Null gives 0, which is also the first drive's number, so the value alone does not tell the two
  // apart.
  EXPECT_EQ(0u, drives.GetNumber(nullptr));

  // A drive whose number cannot be read is left out altogether: 5 - 1 = 4 remain.
  SelkSim::Control::FailInfo(listed[2], SELK_INFO_NUMBER, SELK_STATUS_FAILURE);
  PhysicalDriveIterator fewer(&controller);
  EXPECT_EQ(4u, Listed(fewer).size());

  TapeDriveIterator tapes(&controller);
  EXPECT_EQ(1u, Listed(tapes).size());
}

TEST_F(IteratorsTest, CsmiRecordsAreReorderedAndUnknownHandlesChangeNothing) {
  SELK_HANDLE adapter = Under(SELK_ROOT_HOST_BUS_ADAPTERS, 0);
  const std::vector<SELK_HANDLE> devices = SelkBench::Children(adapter, SELK_KIND_CSMI_DEVICE);
  ASSERT_EQ(2u, devices.size());
  // The library's order of the 20 bytes: one address at offsets 2 to 9, the group byte 0x0A at
  // offset 10, the attached address at offsets 11 to 18. No value occurs twice, so a field taken
  // from a wrong offset shows up.
  const std::vector<uint8_t> library = {0x00, 0x01, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7,
                                        0x0A, 0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0x13};
  SelkSim::Control::OverrideInfo(devices[0], SELK_INFO_CSMI_DEVICE, library);
  CSMIDeviceIterator iterator(&adapter);
  ASSERT_EQ(devices, Listed(iterator));
  EXPECT_EQ(Common::string("A0A1A2A3A4A5A6A7"), iterator.GetAddressText(devices[0]));
  EXPECT_EQ(Common::string("B0B1B2B3B4B5B6B7"), iterator.GetAttachedAddressText(devices[0]));
  EXPECT_EQ(0x0A, iterator.GetGroupByte(devices[0]));
  EXPECT_EQ(1, iterator.GetPort(devices[0]));
  // Holds only when the type is 0, since 0 + 0x20 = 0x20.
  EXPECT_EQ(0x20, iterator.GetDeviceType(devices[0]) + 0x20);
  EXPECT_EQ(0x0D, iterator.GetDeviceType(devices[1]));
  // Filled with ones so that a buffer left alone can be told from one that was cleared.
  uint8_t address[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  iterator.GetAddress(nullptr, address);
  EXPECT_EQ(1, address[0]);
  EXPECT_EQ(0, iterator.GetDeviceType(nullptr));
  EXPECT_TRUE(iterator.GetAddressText(nullptr).IsEmpty());
}

TEST_F(IteratorsTest, RemoteDevicesAreArrayControllersExceptTheGenericProductId) {
  SELK_HANDLE fibre = Under(SELK_ROOT_FIBRE_DEVICES, 0);
  const std::vector<SELK_HANDLE> remote = SelkBench::Children(fibre, SELK_KIND_REMOTE_DEVICE);
  ASSERT_EQ(2u, remote.size());
  {
    RemoteDeviceIterator iterator(&fibre);
    ASSERT_EQ(remote, Listed(iterator));
    // Compares all 16 bytes, including the space that pads the name to its full width.
    EXPECT_EQ(0, memcmp(iterator.GetRemoteInfo(remote[0]).productId, "TALLIS SAS 6000 ", 16));
    EXPECT_EQ(0, iterator.GetRemoteInfo(nullptr).deviceType);
  }
  _SELK_REMOTE_DEVICE_INFO generic{};
  SelkBench::Read(remote[0], SELK_INFO_REMOTE_DEVICE, generic);
  // Copied before the product id is overwritten, so this record keeps a valid id and is wrong only
  // in its type. Copied later, both records would be generic and the type rule would go untested.
  _SELK_REMOTE_DEVICE_INFO otherType = generic;
  // The text is exactly 16 characters long, so it is copied without a terminator.
  memcpy(generic.productId, "ARRAY CONTROLLER", 16);
  otherType.deviceType = 13;
  SelkSim::Control::OverrideInfo(remote[0], SELK_INFO_REMOTE_DEVICE, Bytes(&generic, sizeof(generic)));
  SelkSim::Control::OverrideInfo(remote[1], SELK_INFO_REMOTE_DEVICE, Bytes(&otherType, sizeof(otherType)));
  RemoteDeviceIterator iterator(&fibre);
  EXPECT_TRUE(Listed(iterator).empty());
}

TEST_F(IteratorsTest, LogicalDriveRecordsBecomeTexts) {
  SELK_HANDLE controller = Controllers().at(0);
  const SELK_HANDLE volume = SelkBench::Children(controller, SELK_KIND_LOCAL_LOGICAL_DRIVE).at(0);
  _SELK_LOGICAL_DRIVE_INFO record{};
  SelkBench::Read(volume, SELK_INFO_LOGICAL_DRIVE, record);
  // Gives the bytes 0x00, 0x11, 0x22 up to 15 * 0x11 = 0xFF, so the expected text shows both byte
  // order and leading zeros.
  for (uint8_t i = 0; i < 16; ++i) record.uniqueId[i] = static_cast<uint8_t>(i * 0x11);
  record.busId = 2;
  // 255 shows that the text is made from an unsigned value: "255", not "-1".
  record.targetId = 255;
  SelkSim::Control::OverrideInfo(volume, SELK_INFO_LOGICAL_DRIVE, Bytes(&record, sizeof(record)));
  // Little-endian for 0x00012345. GetVolumeNumber keeps the low 16 bits, hence 0x2345 below.
  SelkSim::Control::OverrideInfo(volume, SELK_INFO_NUMBER, {0x45, 0x23, 0x01, 0x00});

  LocalLogicalDriveIterator iterator(&controller);
  ASSERT_EQ(std::vector<SELK_HANDLE>{volume}, Listed(iterator));
  EXPECT_EQ(0x2345, iterator.GetVolumeNumber(volume));
  EXPECT_EQ(Common::string("00112233445566778899AABBCCDDEEFF"), iterator.GetUniqueIdentifier(volume));
  EXPECT_EQ(Common::string("/dev/sda"), iterator.GetAccessName(volume));
  EXPECT_TRUE(iterator.GetInUse(volume));
  EXPECT_EQ(Common::string("2"), iterator.GetBusId(volume));
  EXPECT_EQ(Common::string("255"), iterator.GetTargetId(volume));
  EXPECT_FALSE(iterator.IsRemote(volume));
  EXPECT_EQ(0, iterator.GetVolumeNumber(nullptr));
  // Asking for a null handle must not add an entry to the list.
  EXPECT_EQ(1u, Listed(iterator).size());

  SelkSim::Control::FailInfo(volume, SELK_INFO_LOGICAL_DRIVE, SELK_STATUS_FAILURE);
  EXPECT_TRUE(Listed(LocalLogicalDriveIterator(&controller)).empty());
}

class OldLibraryIteratorsTest : public IteratorsTest {
 protected:
  nlohmann::json Scenario() override {
    nlohmann::json estate = SelkBench::RichEstate();
    // The rest of the estate stays as in the base fixture, so only the missing local and remote
    // kinds can change the result.
    estate["library"]["localRemoteKinds"] = false;
    return estate;
  }
};

TEST_F(OldLibraryIteratorsTest, LocalAndRemoteFallBackToAllLogicalDrivesAndSplitByTheRemoteFlag) {
  SELK_HANDLE controller = Controllers().at(0);
  const std::vector<SELK_HANDLE> all = SelkBench::Children(controller, SELK_KIND_LOGICAL_DRIVE);
  // With a single drive the remote list would be empty and the IsRemote loop below would check
  // nothing.
  ASSERT_GE(all.size(), 2u) << "the storage system's volume is seen through the first controller";
  LocalLogicalDriveIterator local(&controller);
  RemoteLogicalDriveIterator remote(&controller);
  EXPECT_EQ(1u, Listed(local).size());
  // One local drive and all others remote: together the two iterators cover the full list.
  EXPECT_EQ(all.size() - 1, Listed(remote).size());
  for (SELK_HANDLE handle : Listed(remote)) EXPECT_TRUE(remote.IsRemote(handle));
  bool retried = false;
  for (const auto& call : Calls(CallKind::Enum))
    retried |= call.code == SELK_KIND_LOGICAL_DRIVE && call.index == 0;
  EXPECT_TRUE(retried);
}

class NotReadyIteratorsTest : public IteratorsTest {
 protected:
  nlohmann::json Scenario() override {
    nlohmann::json estate = SelkBench::RichEstate();
    estate["library"]["ready"] = false;
    return estate;
  }
};

TEST_F(NotReadyIteratorsTest, LibraryNotReadyGivesEmptyIterators) {
  SELK_HANDLE handle = nullptr;
  EXPECT_TRUE(Listed(HostControllerIterator()).empty());
  EXPECT_TRUE(Listed(LocalLogicalDriveIterator(&handle)).empty());
  EXPECT_TRUE(Listed(PhysicalDriveIterator(&handle)).empty());
  // An empty list is not enough: with the library not ready, no enumeration may be tried.
  EXPECT_TRUE(Calls(CallKind::Enum).empty());
}

}  // namespace
}  // namespace SelkAccessTest
