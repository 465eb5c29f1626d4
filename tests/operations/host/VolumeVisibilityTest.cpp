// Hiding and showing logical drives of a simulated box: only the hidden bit
// of the configuration block changes, as the controller keeps it; on an
// array every drive follows, and a drive's failure is the array's.

#include <gtest/gtest.h>

#include "core/DeviceFinder.h"
#include "tests/operations/host/support/HostBench.h"
#include "tests/support/OperationResults.h"

using namespace HostTest;
using nlohmann::json;
using ZavoTest::Succeeded;

namespace {

constexpr char kVisibilityOperation[] = "OPERATION_WRITE_SET_VOLUME_VISIBILITY";
constexpr char kVisibilityArgument[] = "ATTR_NAME_VOLUME_VISIBLE";
// The argument speaks of visibility and the stored bit of hiding, so the senses are opposite: TRUE
// clears bit 0x02 and FALSE sets it.
constexpr char kShow[] = "ATTR_VALUE_VOLUME_VISIBLE_TRUE";
constexpr char kHide[] = "ATTR_VALUE_VOLUME_VISIBLE_FALSE";

// The search starts at the storage system, and the type is given along with the number so that
// only a logical drive can match.
DevicePtr VolumeLogicalDrive(unsigned number) {
  Core::DeviceFinder finder(First("ATTR_VALUE_TYPE_STORAGE_SYSTEM"));
  finder.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_LOGICAL_DRIVE"));
  finder.AddAttribute(Core::Attribute("ATTR_NAME_DRIVE_NUMBER", std::to_string(number).c_str()));
  return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
}

// Byte 73 of the drive's configuration block as the box keeps it.
unsigned FlagsByte(unsigned number) {
  // The parsed model needs a name of its own: the loop refers to a part of it, and a temporary
  // could be destroyed before the loop runs.
  const json model = Model();
  for (const json& drive : model["storageSystems"][0]["logicalDrives"]) {
    if (drive["number"].get<unsigned>() == number) {
      // The block is kept as hexadecimal text with two digits per byte, so byte 73 is the two
      // characters at positions 146 and 147.
      return unsigned(std::stoul(drive["configBlock"].get<std::string>().substr(2 * 73, 2), nullptr, 16));
    }
  }
  ADD_FAILURE() << "no logical drive " << number;
  // Two hexadecimal digits give at most 0xFF, so this value cannot be mistaken for a real byte;
  // the failure is already recorded by then.
  return 0xFFFF;
}

// Each call takes a new operation from the catalogue, so an argument added by an earlier call is
// not carried over, and the operation need not be enabled at start-up.
Core::OperationReturn Set(const DevicePtr& device, const char* value) {
  return PerformWith(device, Catalogued(device, kVisibilityOperation), {{kVisibilityArgument, value}});
}

TEST(WriteSetVolumeVisibility, OnlyTheHiddenBitChanges) {
  LoadAndDiscover(BoxEstate("TALLIS SAS 6000 ", json::array()));
  const unsigned before = FlagsByte(1);
  // The steps start from a visible drive; with the bit already set, the first kHide would prove
  // nothing.
  ASSERT_EQ(0u, before & 0x02);
  const struct {
    const char* value;
    unsigned flags;
  } steps[] = {{kHide, before | 0x02}, {kHide, before | 0x02}, {kShow, before}, {kShow, before}};
  // Each value is set twice in a row, so a change that flipped the bit instead of setting it would
  // fail at the second step. Other bits must survive: a byte of 0x01 would go to 0x03 and back to
  // 0x01.
  for (const auto& step : steps) {
    SCOPED_TRACE(step.value);
    const Core::OperationReturn result = Set(VolumeLogicalDrive(1), step.value);
    ASSERT_THAT(result, Succeeded()) << Describe(result);
    EXPECT_EQ(step.flags, FlagsByte(1));
    EXPECT_EQ(before, FlagsByte(0)) << "the other drive is left alone";
  }
  // Asked for what it already is, the drive is not written at all (a write
  // would stamp a new configuration version).
  const json settled = Model();
  ASSERT_THAT(Set(VolumeLogicalDrive(1), kShow), Succeeded());
  // Comparing the whole model catches a rewrite that leaves the flags byte as it was.
  EXPECT_EQ(settled, Model());
}

TEST(WriteSetVolumeVisibility, AnArrayHidesEveryDriveAndReportsADrivesFailure) {
  LoadAndDiscover(BoxEstate("TALLIS SAS 6000 ", json::array()));
  const DevicePtr array = First("ATTR_VALUE_TYPE_ARRAY");
  // The operation is performed once, on the array, and the bit must then be set in the blocks of
  // both its logical drives.
  ASSERT_THAT(Set(array, kHide), Succeeded());
  EXPECT_EQ(0x02u, FlagsByte(0) & 0x02);
  EXPECT_EQ(0x02u, FlagsByte(1) & 0x02);

  // A value outside the two known ones is refused as invalid and the argument is named; leaving
  // the argument out, as below, has a status of its own.
  const Core::OperationReturn invalid = Set(array, "ATTR_VALUE_VOLUME_VISIBLE_MAYBE");
  EXPECT_EQ("ATTR_VALUE_STATUS_ARGUMENT_INVALID", ResultText(invalid, "ATTR_NAME_STATUS"));
  EXPECT_EQ(kVisibilityArgument, ResultText(invalid, "ATTR_NAME_ARGUMENT_NAME"));
  const Core::OperationReturn missing = PerformWith(array, Catalogued(array, kVisibilityOperation));
  EXPECT_EQ("ATTR_VALUE_STATUS_ARGUMENT_MISSING", ResultText(missing, "ATTR_NAME_STATUS"));
  // Neither refused call may have shown the drive again.
  EXPECT_EQ(0x02u, FlagsByte(0) & 0x02);
}

TEST(WriteSetVolumeVisibility, AnArrayWhoseDrivesDifferIsNotOffered) {
  LoadAndDiscover(BoxEstate("TALLIS SAS 6000 ", json::array()));
  const DevicePtr array = First("ATTR_VALUE_TYPE_ARRAY");
  const Common::shared_ptr<Core::DeviceOperation> operation = Catalogued(array, kVisibilityOperation);
  // The two drives are made to differ in the tree only; the simulated box is not written, and a
  // re-enumeration here could undo the setup.
  VolumeLogicalDrive(0)->SetAttribute(
      Core::Attribute("ATTR_NAME_IS_VOLUME_HIDDEN", "ATTR_VALUE_IS_VOLUME_HIDDEN_TRUE"));
  VolumeLogicalDrive(1)->SetAttribute(
      Core::Attribute("ATTR_NAME_IS_VOLUME_HIDDEN", "ATTR_VALUE_IS_VOLUME_HIDDEN_FALSE"));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_VOLUME_VISIBILITY_NOT_CONSISTENT",
            UnavailableReason(array, operation));
  // Drive 0 was marked hidden, so the array's current value is kHide although drive 1 is visible.
  EXPECT_EQ((std::vector<std::string>{kHide}),
            DiscoveryTest::Current(operation->GetCapabilities(array), kVisibilityArgument))
      << "the array's first drive decides";
  // Here the filter is asked about the logical drive itself, where consistency with its neighbour
  // plays no part and the failed status is the reason.
  VolumeLogicalDrive(1)->SetAttribute(Core::Attribute("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED"));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_STATUS_NOT_OK",
            UnavailableReason(VolumeLogicalDrive(1), Catalogued(VolumeLogicalDrive(1), kVisibilityOperation)));
}

}  // namespace
