// The library's object tree: roots, kinds, handles and the calls' contracts.

#include <gtest/gtest.h>

#include <set>

#include "selksim/Control.h"
#include "tests/selksim/support/SelkBench.h"

namespace {

using namespace SelkBench;

// Starts each test from the rich estate. Tests that need another library setting change a copy of
// that estate and load it again.
class LibraryTest : public testing::Test {
 protected:
  void SetUp() override { Load(RichEstate()); }
};

// The lower half of a handle, for checking that handles stay distinct even when cut to 32 bits.
uint32_t Low32(SELK_HANDLE handle) { return uint32_t(reinterpret_cast<uintptr_t>(handle)); }

TEST_F(LibraryTest, ReportsReadinessVersionAndRomVariableSupport) {
  EXPECT_EQ(SelkInitStatus(), 0u);
  char version[32] = {};
  EXPECT_NE(SelkGetVersion(version, sizeof version), 0u);
  EXPECT_STREQ(version, "Selk 9.40.2 test");
  // The array has one byte more than the size passed in. A size of 4 leaves room for "Sel" and its
  // terminator, and the fifth byte shows whether anything was written beyond it.
  char tiny[5] = {'x', 'x', 'x', 'x', 'x'};
  EXPECT_NE(SelkGetVersion(tiny, 4), 0u);
  EXPECT_STREQ(tiny, "Sel");
  EXPECT_EQ(tiny[4], 'x') << "wrote past the size given";
  // Zero is this call's failure result, the reverse of the status calls, where zero means success.
  EXPECT_EQ(SelkGetVersion(nullptr, 32), 0u);
  EXPECT_EQ(SelkSupportsEVs(), 0u);

  nlohmann::json estate = RichEstate();
  // Both settings change in one load, yet each is seen through its own call: SelkSupportsEVs for
  // the variables and SelkInitStatus for readiness.
  estate["library"]["romVariablesSupported"] = false;
  estate["library"]["ready"] = false;
  Load(estate);
  EXPECT_EQ(SelkSupportsEVs(), SELK_STATUS_NOT_SUPPORTED);
  EXPECT_NE(SelkInitStatus(), 0u);
}

TEST_F(LibraryTest, ListsEveryKindOfObjectUnderItsParent) {
  std::vector<SELK_HANDLE> controllers = Controllers();
  ASSERT_EQ(controllers.size(), 2u);
  EXPECT_EQ(Children(controllers[0], SELK_KIND_PHYSICAL_DRIVE).size(), 5u);
  EXPECT_EQ(Children(controllers[0], SELK_KIND_TAPE_DRIVE).size(), 1u);
  std::vector<SELK_HANDLE> local = Children(controllers[0], SELK_KIND_LOCAL_LOGICAL_DRIVE);
  std::vector<SELK_HANDLE> remote = Children(controllers[0], SELK_KIND_REMOTE_LOGICAL_DRIVE);
  std::vector<SELK_HANDLE> all = Children(controllers[0], SELK_KIND_LOGICAL_DRIVE);
  ASSERT_EQ(local.size(), 1u);
  ASSERT_EQ(remote.size(), 1u) << "the storage system's volume, seen through this controller";
  // The combined kind gives the same handles as the two separate kinds, local ones first, and no
  // new objects of its own.
  EXPECT_EQ(all, (std::vector<SELK_HANDLE>{local[0], remote[0]}));
  EXPECT_EQ(Children(local[0], SELK_KIND_DISK_EXTENT).size(), 2u);
  EXPECT_EQ(Children(controllers[0], SELK_KIND_REMOTE_DEVICE).size(), 1u);
  // The remote volume belongs to the first controller's view only; for the second the kind is
  // valid and the list simply empty.
  EXPECT_TRUE(Children(controllers[1], SELK_KIND_REMOTE_LOGICAL_DRIVE).empty());

  std::vector<SELK_HANDLE> fibre =
      UnderRoot(SELK_ROOT_FIBRE_DEVICES | SELK_REFRESH_BIT, SELK_KIND_HOST_DEVICE);
  ASSERT_EQ(fibre.size(), 1u);
  std::vector<SELK_HANDLE> remoteDevices = Children(fibre[0], SELK_KIND_REMOTE_DEVICE);
  ASSERT_EQ(remoteDevices.size(), 2u) << "both controllers of the storage system";
  // A remote device is a parent too: its own logical and physical drives are listed under it, just
  // as under a host controller.
  EXPECT_EQ(Children(remoteDevices[0], SELK_KIND_LOCAL_LOGICAL_DRIVE).size(), 1u);
  EXPECT_EQ(Children(remoteDevices[0], SELK_KIND_PHYSICAL_DRIVE).size(), 2u);

  std::vector<SELK_HANDLE> adapters =
      UnderRoot(SELK_ROOT_HOST_BUS_ADAPTERS | SELK_REFRESH_BIT, SELK_KIND_HOST_DEVICE);
  ASSERT_EQ(adapters.size(), 1u);
  EXPECT_EQ(Children(adapters[0], SELK_KIND_CSMI_DEVICE).size(), 2u);

  std::vector<SELK_HANDLE> others = UnderRoot(SELK_ROOT_OTHER_CONTROLLERS, SELK_KIND_OTHER_CONTROLLER);
  ASSERT_EQ(others.size(), 1u);
  EXPECT_EQ(Children(others[0], SELK_KIND_OTHER_DRIVE).size(), 2u);

  // The failed kind can be asked for at this root and is empty as long as no controller has been
  // locked up.
  EXPECT_TRUE(UnderRoot(SELK_ROOT_HOST_CONTROLLERS, SELK_KIND_FAILED_CONTROLLER).empty());
}

TEST_F(LibraryTest, EnumerationEndsWithCodeThreeAndRefusesKindsAParentNeverHas) {
  SELK_HANDLE controller = Controllers()[0];
  SELK_HANDLE child = nullptr;
  // The controller has five drives, at indexes 0 to 4, so 5 is the first index past the end. An
  // index far beyond gives the same code, so a walk may stop at the first 3.
  EXPECT_EQ(SelkEnumObject(controller, SELK_KIND_PHYSICAL_DRIVE, 5, &child, nullptr, nullptr), 3u);
  EXPECT_EQ(SelkEnumObject(controller, SELK_KIND_PHYSICAL_DRIVE, 500, &child, nullptr, nullptr), 3u);
  // A kind this parent never has gets another status than the end of a list, so a caller can tell
  // "not possible here" from "none present".
  EXPECT_EQ(SelkEnumObject(controller, SELK_KIND_CSMI_DEVICE, 0, &child, nullptr, nullptr),
            SELK_STATUS_NOT_SUPPORTED);
  EXPECT_EQ(SelkEnumObject(controller, 0x1234, 0, &child, nullptr, nullptr), SELK_STATUS_NOT_SUPPORTED);
}

TEST_F(LibraryTest, WithoutLocalAndRemoteKindsTheWalkFallsBackToAllLogicalDrives) {
  nlohmann::json estate = RichEstate();
  // With this setting off, both separate kinds are refused outright instead of giving empty lists,
  // which is what tells a caller to fall back to the combined kind.
  estate["library"]["localRemoteKinds"] = false;
  Load(estate);
  SELK_HANDLE controller = Controllers()[0];
  SELK_HANDLE child = nullptr;
  EXPECT_EQ(SelkEnumObject(controller, SELK_KIND_LOCAL_LOGICAL_DRIVE, 0, &child, nullptr, nullptr),
            SELK_STATUS_NOT_SUPPORTED);
  EXPECT_EQ(SelkEnumObject(controller, SELK_KIND_REMOTE_LOGICAL_DRIVE, 0, &child, nullptr, nullptr),
            SELK_STATUS_NOT_SUPPORTED);
  std::vector<SELK_HANDLE> all = Children(controller, SELK_KIND_LOGICAL_DRIVE);
  ASSERT_EQ(all.size(), 2u);
  // The combined list still has both volumes, local first, and only the record of each one tells
  // them apart.
  _SELK_LOGICAL_DRIVE_INFO first, second;
  ASSERT_EQ(Read(all[0], SELK_INFO_LOGICAL_DRIVE, first), 0u);
  ASSERT_EQ(Read(all[1], SELK_INFO_LOGICAL_DRIVE, second), 0u);
  EXPECT_EQ(first.remote, 0) << "byte 66 tells local from remote";
  EXPECT_NE(second.remote, 0);
}

TEST_F(LibraryTest, HandlesAreStableAcrossEnumerationsAndDistinctInTheirLow32Bits) {
  std::vector<SELK_HANDLE> seen;
  // The first pass records the handles and the second must give the same ones in the same order,
  // although every object is enumerated again.
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<SELK_HANDLE> handles;
    for (SELK_HANDLE controller : Controllers()) {
      handles.push_back(controller);
      for (uint32_t kind : {SELK_KIND_PHYSICAL_DRIVE, SELK_KIND_LOGICAL_DRIVE, SELK_KIND_TAPE_DRIVE,
                            SELK_KIND_REMOTE_DEVICE}) {
        for (SELK_HANDLE child : Children(controller, kind)) handles.push_back(child);
      }
    }
    if (pass == 0) {
      seen = handles;
    } else {
      EXPECT_EQ(handles, seen);
    }
  }
  // The set drops equal values, so its size matches the list only if no two handles share their
  // low 32 bits.
  std::set<uint32_t> low;
  for (SELK_HANDLE handle : seen) low.insert(Low32(handle));
  EXPECT_EQ(low.size(), seen.size());
  // Roots opened twice are two handles; closing one leaves the other usable.
  SELK_HANDLE a = nullptr, b = nullptr;
  ASSERT_EQ(SelkOpenObject(nullptr, SELK_ROOT_HOST_CONTROLLERS | SELK_REFRESH_BIT, &a, 0, nullptr), 0u);
  ASSERT_EQ(SelkOpenObject(nullptr, SELK_ROOT_HOST_CONTROLLERS, &b, 0, nullptr), 0u);
  EXPECT_NE(Low32(a), Low32(b));
  EXPECT_EQ(SelkCloseObject(a), 0u);
  // Handle b must still list both controllers after a is closed, so closing may not tear down
  // anything the two have in common.
  EXPECT_EQ(Children(b, SELK_KIND_HOST_DEVICE).size(), 2u);
  EXPECT_EQ(SelkCloseObject(b), 0u);
  // A second close of the same handle is reported as an error and does not pass silently.
  EXPECT_EQ(SelkCloseObject(b), SELK_STATUS_INVALID_HANDLE);
}

TEST_F(LibraryTest, AReloadedEstateGivesNewHandlesAndTheOldOnesFailCleanly) {
  SELK_HANDLE old = Controllers()[0];
  // The same estate is loaded again, so only the reload itself can make the difference: the old
  // handle must not reach the equal controller that took its place.
  Load(RichEstate());
  SELK_HANDLE fresh = Controllers()[0];
  EXPECT_NE(Low32(old), Low32(fresh));
  _SELK_HOST_DEVICE_INFO record;
  EXPECT_EQ(Read(old, SELK_INFO_HOST_DEVICE, record), SELK_STATUS_INVALID_HANDLE);
  EXPECT_EQ(Read(fresh, SELK_INFO_HOST_DEVICE, record), 0u);
}

TEST_F(LibraryTest, BadArgumentsFailWithAStatusAndTouchNothing) {
  SELK_HANDLE controller = Controllers()[0];
  // An arbitrary value set beforehand; finding it unchanged after the failed calls shows that the
  // output was not written.
  SELK_HANDLE child = reinterpret_cast<SELK_HANDLE>(0x1234);
  EXPECT_EQ(SelkEnumObject(nullptr, SELK_KIND_PHYSICAL_DRIVE, 0, &child, nullptr, nullptr),
            SELK_STATUS_INVALID_HANDLE);
  EXPECT_EQ(SelkEnumObject(reinterpret_cast<SELK_HANDLE>(0xDEADBEEF), SELK_KIND_PHYSICAL_DRIVE, 0, &child,
                           nullptr, nullptr),
            SELK_STATUS_INVALID_HANDLE);
  EXPECT_EQ(child, reinterpret_cast<SELK_HANDLE>(0x1234));
  EXPECT_EQ(SelkEnumObject(controller, SELK_KIND_PHYSICAL_DRIVE, 0, nullptr, nullptr, nullptr),
            SELK_STATUS_INVALID_PARAMETER);

  // A record length that does not match the class fails; the buffer is untouched.
  std::vector<uint8_t> buffer(700, 0xEE);
  // The record of this class is 624 bytes long, so 600 is refused and 624 accepted. The buffer has
  // 700, which makes byte 624 the first one that must stay untouched.
  uint32_t length = 600;
  EXPECT_EQ(SelkGetObjectInfo(controller, SELK_INFO_HOST_DEVICE, 0, buffer.data(), &length),
            SELK_STATUS_BAD_LENGTH);
  length = 624;
  EXPECT_EQ(SelkGetObjectInfo(controller, SELK_INFO_HOST_DEVICE, 0, buffer.data(), &length), 0u);
  EXPECT_EQ(buffer[624], 0xEE) << "wrote past the record";
  EXPECT_EQ(SelkGetObjectInfo(controller, SELK_INFO_HOST_DEVICE, 0, nullptr, &length),
            SELK_STATUS_INVALID_PARAMETER);
  // An unknown class and a class that belongs to another kind of object get the same status.
  EXPECT_EQ(SelkGetObjectInfo(controller, 99, 0, buffer.data(), &length), SELK_STATUS_NOT_SUPPORTED);
  length = 20;
  EXPECT_EQ(SelkGetObjectInfo(controller, SELK_INFO_CSMI_DEVICE, 0, buffer.data(), &length),
            SELK_STATUS_NOT_SUPPORTED);

  SELK_HANDLE root = nullptr;
  EXPECT_EQ(SelkOpenObject(nullptr, 0x0009, &root, 0, nullptr), SELK_STATUS_NOT_SUPPORTED);
  // This root takes no refresh bit; without the bit it opens, as the listing test shows.
  EXPECT_EQ(SelkOpenObject(nullptr, SELK_ROOT_OTHER_CONTROLLERS | SELK_REFRESH_BIT, &root, 0, nullptr),
            SELK_STATUS_NOT_SUPPORTED);
  // A root is opened with a null parent; passing an object there is a bad parameter, even a valid
  // controller.
  EXPECT_EQ(SelkOpenObject(controller, SELK_ROOT_HOST_CONTROLLERS, &root, 0, nullptr),
            SELK_STATUS_INVALID_PARAMETER);
  EXPECT_EQ(SelkOpenObject(nullptr, SELK_ROOT_HOST_CONTROLLERS, nullptr, 0, nullptr),
            SELK_STATUS_INVALID_PARAMETER);

  SelkBmicBlock block{};
  // The size must match the block's own, so 48 is refused before the fields count. The next call
  // has the right size and fails on its contents instead.
  uint32_t size = 48;
  EXPECT_EQ(SelkControlObject(controller, SELK_CONTROL_BMIC, SELK_DIRECTION_IN, &block, &size, nullptr, 0),
            SELK_STATUS_BAD_LENGTH);
  size = sizeof block;
  block.opcode = 0x11;
  block.dataLength = 512;  // but no data pointer
  EXPECT_EQ(SelkControlObject(controller, SELK_CONTROL_BMIC, SELK_DIRECTION_IN, &block, &size, nullptr, 0),
            SELK_STATUS_INVALID_PARAMETER);
  // The block still lacks its data pointer, yet the answer is about the unknown control code, so
  // the code is judged first.
  EXPECT_EQ(SelkControlObject(controller, 0x8009, SELK_DIRECTION_IN, &block, &size, nullptr, 0),
            SELK_STATUS_NOT_SUPPORTED);
}

TEST_F(LibraryTest, ShortBuffersGetOnlyWhatFitsAndNothingPastThem) {
  SELK_HANDLE controller = Controllers()[0];
  // Asking for 64 bytes of an identify reply that is 512 long is no error: the reply is cut and
  // still counts as good.
  Reply reply = Bmic(controller, 0x11, 0, 0, 64);
  ASSERT_TRUE(reply.Good()) << reply;
  // The last 16 of the 80 bytes lie past the declared length and act as a guard, while byte 5
  // shows that real data arrived in front of them.
  std::vector<uint8_t> guarded(80, 0xEE);
  SelkBmicBlock block{};
  block.opcode = 0x11;
  block.data = guarded.data();
  block.dataLength = 64;
  uint32_t size = sizeof block;
  ASSERT_EQ(SelkControlObject(controller, SELK_CONTROL_BMIC, SELK_DIRECTION_IN, &block, &size, nullptr, 0),
            0u);
  EXPECT_EQ(guarded[64], 0xEE);
  EXPECT_EQ(guarded[5], '6') << "sRAMFirmwareRev";
}

TEST_F(LibraryTest, BusRescanOptionReadsAndWrites) {
  // The value 7 is not one the option can hold, so reading back 1 or 0 proves that the call wrote
  // it. The last argument is 0 to read and 1 to write.
  uint32_t value = 7;
  EXPECT_EQ(SelkOption(SELK_OPTION_BUS_RESCAN, &value, 0), 0u);
  EXPECT_EQ(value, 1u);
  value = 0;
  EXPECT_EQ(SelkOption(SELK_OPTION_BUS_RESCAN, &value, 1), 0u);
  value = 7;
  EXPECT_EQ(SelkOption(SELK_OPTION_BUS_RESCAN, &value, 0), 0u);
  EXPECT_EQ(value, 0u);
  // A write outside the option's range is refused as a bad parameter, while an unknown option
  // number, as in the next call, is not supported at all.
  value = 2;
  EXPECT_EQ(SelkOption(SELK_OPTION_BUS_RESCAN, &value, 1), SELK_STATUS_INVALID_PARAMETER);
  EXPECT_EQ(SelkOption(2, &value, 0), SELK_STATUS_NOT_SUPPORTED);
  EXPECT_EQ(SelkOption(SELK_OPTION_BUS_RESCAN, nullptr, 0), SELK_STATUS_INVALID_PARAMETER);
}

TEST_F(LibraryTest, SetInformationTakesRescansAndVolumeReleases) {
  SELK_HANDLE controller = Controllers()[0];
  uint8_t rescan[10] = {};
  uint32_t length = 10;
  // The count is compared with its earlier value, so the test doesn't depend on rescans made
  // before it.
  uint32_t before = SelkSim::Control::BusRescanCount();
  EXPECT_EQ(SelkSetObjectInfo(controller, SELK_INFO_BUS_RESCAN, 0, rescan, &length), 0u);
  EXPECT_EQ(SelkSim::Control::BusRescanCount(), before + 1);
  // One byte short of the 10 this class expects, so the call fails on its length.
  length = 9;
  EXPECT_EQ(SelkSetObjectInfo(controller, SELK_INFO_BUS_RESCAN, 0, rescan, &length), SELK_STATUS_BAD_LENGTH);

  SELK_HANDLE volume = Children(controller, SELK_KIND_LOCAL_LOGICAL_DRIVE)[0];
  uint8_t release[2] = {};
  length = 2;
  EXPECT_EQ(SelkSetObjectInfo(volume, SELK_INFO_RELEASE_VOLUME, 0, release, &length), 0u);
  // The release has to show in the volume's own record: the in-use flag is read back and must be
  // clear.
  _SELK_LOGICAL_DRIVE_INFO record;
  ASSERT_EQ(Read(volume, SELK_INFO_LOGICAL_DRIVE, record), 0u);
  EXPECT_EQ(record.flags & SELK_VOLUME_IN_USE, 0);
  EXPECT_EQ(SelkSetObjectInfo(volume, 0x7000, 0, release, &length), SELK_STATUS_NOT_SUPPORTED);
}

TEST_F(LibraryTest, SystemRomVariablesAreReadAndWritten) {
  // Eight bytes are written here and sixteen asked for below, so one read checks both the stored
  // value and what happens to the rest of a larger buffer.
  std::vector<uint8_t> order = {0x7A, 0x5E, 0x08, 0x04, 3, 3, 0, 1};
  SelkRomVariableBlock block{};
  block.name = "QVHORD";
  block.data = order.data();
  block.dataLength = uint32_t(order.size());
  uint32_t length = sizeof block;
  EXPECT_EQ(
      SelkControlObject(nullptr, SELK_CONTROL_ROM_VARIABLE, SELK_DIRECTION_OUT, &block, &length, nullptr, 0),
      0u);

  // Filled with 0xEE so that the zeros expected in the last eight bytes can only have been written
  // by the read.
  std::vector<uint8_t> read(16, 0xEE);
  block.data = read.data();
  block.dataLength = 16;
  EXPECT_EQ(
      SelkControlObject(nullptr, SELK_CONTROL_ROM_VARIABLE, SELK_DIRECTION_IN, &block, &length, nullptr, 0),
      0u);
  EXPECT_EQ(std::vector<uint8_t>(read.begin(), read.begin() + 8), order);
  EXPECT_EQ(std::vector<uint8_t>(read.begin() + 8, read.end()), std::vector<uint8_t>(8, 0))
      << "zero past the variable";

  // A name that was never written gives "not found", which is distinct from the "not supported"
  // further down.
  block.name = "QVHIPL";
  EXPECT_EQ(
      SelkControlObject(nullptr, SELK_CONTROL_ROM_VARIABLE, SELK_DIRECTION_IN, &block, &length, nullptr, 0),
      SELK_STATUS_NOT_FOUND);
  // The variables belong to the system and not to a controller, so the object must be null; any
  // valid handle is refused.
  EXPECT_EQ(SelkControlObject(Controllers()[0], SELK_CONTROL_ROM_VARIABLE, SELK_DIRECTION_IN, &block, &length,
                              nullptr, 0),
            SELK_STATUS_INVALID_PARAMETER);

  // With support off, the name that could be read above is refused as not supported, so callers
  // can tell a system without variables from a missing one.
  nlohmann::json estate = RichEstate();
  estate["library"]["romVariablesSupported"] = false;
  Load(estate);
  block.name = "QVHORD";
  EXPECT_EQ(
      SelkControlObject(nullptr, SELK_CONTROL_ROM_VARIABLE, SELK_DIRECTION_IN, &block, &length, nullptr, 0),
      SELK_STATUS_NOT_SUPPORTED);
}

}  // namespace
