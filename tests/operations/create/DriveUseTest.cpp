// The one rule of which drive may take a new place in an array: each state a
// drive's status reads as, each role, the interface and the size, for a
// data drive and for a spare, and the reason given for each refusal, first
// the state, then the role, the interface and the size.

#include <gtest/gtest.h>

#include <string>

#include "common/SharedPtr.h"
#include "operations/create/DriveUse.h"
#include "schema/PhysicalDrive.h"

namespace {

using DriveUse::Measure;
using DriveUse::Need;
using DriveUse::Place;

// An unassigned SAS drive of 1,000,000 blocks, 32 of them reserved, in the
// status given ("" for none), as a read publishes it.
Common::shared_ptr<Core::Device> Drive(const std::string& status,
                                       const char* type = "ATTR_VALUE_DRIVE_TYPE_UNASSIGNED",
                                       const char* interfaceName = "ATTR_VALUE_INTERFACE_SAS") {
  Common::shared_ptr<Core::Device> drive(new Schema::PhysicalDrive(nullptr, 3, 3));
  Core::AttributePublisher::Publish(*drive, Core::Attribute("ATTR_NAME_DRIVE_TYPE", type));
  Core::AttributePublisher::Publish(*drive, Core::Attribute("ATTR_NAME_INTERFACE", interfaceName));
  Core::AttributePublisher::Publish(*drive, Core::Attribute("ATTR_NAME_TOTAL_BLOCKS", "1000000"));
  Core::AttributePublisher::Publish(*drive, Core::Attribute("ATTR_NAME_RIS_BLOCKS", "32"));
  if (!status.empty())
    Core::AttributePublisher::Publish(
        *drive, Core::Attribute("ATTR_NAME_STATUS", ("ATTR_VALUE_STATUS_" + status).c_str()));
  return drive;
}

std::string Reason(const char* reason) {
  return reason == nullptr ? ""
                           : std::string(reason).substr(sizeof "ATTR_VALUE_OPERATION_FAILURE_REASON_" - 1);
}

TEST(DriveUse, TheStateThenTheRoleTheInterfaceAndTheSizeDecide) {
  Need data;
  Need predictive;
  predictive.predictive = true;
  Need spare;
  spare.place = Place::kSpare;
  Need sas;
  sas.keepsInterface = true;
  sas.interfaceName = "ATTR_VALUE_INTERFACE_SAS";
  Need sata = sas;
  sata.interfaceName = "ATTR_VALUE_INTERFACE_SATA";
  Need usable;
  usable.minimumBlocks = 999968;
  usable.measure = Measure::kUsable;
  Need usableMore = usable;
  usableMore.minimumBlocks = 999969;
  Need total;
  total.minimumBlocks = 1000000;
  Need totalMore = total;
  totalMore.minimumBlocks = 1000001;
  const char* unassigned = "ATTR_VALUE_DRIVE_TYPE_UNASSIGNED";
  const char* spareDrive = "ATTR_VALUE_DRIVE_TYPE_SPARE";
  const char* dataDrive = "ATTR_VALUE_DRIVE_TYPE_DATA";
  const struct {
    const char* what;
    std::string status;
    const char* type;
    Need need;
    const char* refused;  // "" when the drive may take part
  } cases[] = {
      // The state.
      {"healthy", "OK", unassigned, data, ""},
      {"predicted to fail", "PREDICTIVE_FAILURE", unassigned, data, ""},
      {"predicted to fail, the controller rebuilding ahead", "PREDICTIVE_FAILURE", unassigned, predictive,
       "DRIVE_PREDICTED_TO_FAIL"},
      {"failed", "FAILED", unassigned, data, "DRIVE_FAILED"},
      {"failed, as a spare", "FAILED", unassigned, spare, "DRIVE_FAILED"},
      {"queued for an erase", "QUEUED_FOR_ERASE", unassigned, data, "DRIVE_ERASE"},
      {"being erased", "ERASE_IN_PROGRESS", unassigned, data, "DRIVE_ERASE"},
      {"erased", "ERASE_COMPLETED", unassigned, spare, "DRIVE_ERASE"},
      {"erase failed", "ERASE_FAILED", unassigned, data, "DRIVE_ERASE"},
      {"erase stopped", "ERASE_ABORTED", unassigned, data, "DRIVE_ERASE"},
      {"not supported", "NOT_SUPPORTED", unassigned, data, "DRIVE_NOT_SUPPORTED"},
      {"rebuilding", "REBUILDING", unassigned, data, "DRIVE_STATUS_NOT_OK"},
      {"an invalid size", "SIZE_NOT_VALID", unassigned, data, "DRIVE_STATUS_NOT_OK"},
      {"no status read", "", unassigned, data, "DRIVE_STATUS_NOT_OK"},
      {"a failed data drive", "FAILED", dataDrive, data, "DRIVE_FAILED"},
      // The role.
      {"a data drive", "OK", dataDrive, data, "DRIVE_IN_USE"},
      {"a data drive, as a spare", "OK", dataDrive, spare, "DRIVE_IN_USE"},
      {"a spare, as a data drive", "OK", spareDrive, data, "DRIVE_IN_USE"},
      {"a spare, as a spare", "OK", spareDrive, spare, ""},
      {"unassigned, as a spare", "OK", unassigned, spare, ""},
      // The interface and the size.
      {"of the interface kept", "OK", unassigned, sas, ""},
      {"of another interface", "OK", unassigned, sata, "DRIVE_INTERFACE_DIFFERS"},
      {"a data drive of another interface", "OK", dataDrive, sata, "DRIVE_IN_USE"},
      {"just large enough, usable", "OK", unassigned, usable, ""},
      {"too small, usable", "OK", unassigned, usableMore, "DRIVE_SIZE_TOO_SMALL"},
      {"just large enough, in all", "OK", unassigned, total, ""},
      {"too small, in all", "OK", unassigned, totalMore, "DRIVE_SIZE_TOO_SMALL"},
      {"failed and too small", "FAILED", unassigned, totalMore, "DRIVE_FAILED"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Common::shared_ptr<Core::Device> drive = Drive(c.status, c.type);
    const DriveUse::DriveFacts facts = DriveUse::FactsOf(*drive);
    EXPECT_EQ(std::string(c.refused), Reason(DriveUse::Refusal(facts, c.need)));
    EXPECT_EQ(*c.refused == '\0', DriveUse::CanTakePart(facts, c.need));
  }
}

// A drive without its block counts has no usable size: it is too small for
// any write that needs room on it.
TEST(DriveUse, ADriveWithoutBlockCountsHasNoUsableSize) {
  Common::shared_ptr<Core::Device> drive(new Schema::PhysicalDrive(nullptr, 3, 2));
  Core::AttributePublisher::Publish(*drive, Core::Attribute("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK"));
  Core::AttributePublisher::Publish(*drive, Core::Attribute("ATTR_NAME_TOTAL_BLOCKS", "1000000"));
  Need need;
  need.minimumBlocks = 1;
  need.measure = Measure::kUsable;
  EXPECT_EQ("DRIVE_SIZE_TOO_SMALL", Reason(DriveUse::Refusal(DriveUse::FactsOf(*drive), need)));
  need.measure = Measure::kTotal;
  EXPECT_EQ("", Reason(DriveUse::Refusal(DriveUse::FactsOf(*drive), need)));
}

}  // namespace
