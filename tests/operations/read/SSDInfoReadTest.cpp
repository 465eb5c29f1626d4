// The SSD wear gauge: the derivations from what a drive reports, then the
// extended-information read over drives of the family (through their
// controller) and over drives of other makers (SCSI log pages, ATA device
// statistics).

#include <gtest/gtest.h>

#include <map>

#include "discovery/ArrayControllerDiscovery.h"
#include "discovery/DiscoveryText.h"
#include "operations/read/PhysicalDriveRead.h"
#include "operations/read/SSDInfoRead.h"
#include "schema/NonTessarDevices.h"
#include "schema/PhysicalDrive.h"
#include "selksim/Control.h"
#include "tables/Selk.h"
#include "tests/discovery/support/DiscoveryBench.h"
#include "tests/operations/read/support/ReadEstate.h"
#include "tests/support/OperationResults.h"

using namespace DiscoveryTest;
using nlohmann::json;
using ReadTest::AddDrive;
using ZavoTest::Failed;
using ZavoTest::Succeeded;

namespace {

// The list bounds what the comparisons below can see: WearOf looks up these names alone, so a wear
// attribute missing here would go unnoticed by the map checks. Each entry must start with the 17
// characters of ATTR_NAME_EXINFO_, because WearOf cuts that many off.
const char* const kWearNames[] = {
    "ATTR_NAME_EXINFO_SUPPORTED",
    "ATTR_NAME_EXINFO_LOG_FULL",
    "ATTR_NAME_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT",
    "ATTR_NAME_EXINFO_SSD_UTILIZATION",
    "ATTR_NAME_EXINFO_HAS_UTILIZATION_WARNING",
    "ATTR_NAME_EXINFO_SSD_REMAINING_DAYS_UNTIL_WEAROUT",
    "ATTR_NAME_EXINFO_HAS_56DAY_WARNING",
    "ATTR_NAME_EXINFO_POWER_ON_HOURS",
    "ATTR_NAME_EXINFO_POWER_CYCLES",
};

// The wear attributes a device carries, by name without the prefix.
std::map<std::string, std::string> WearOf(const DevicePtr& device) {
  // An attribute the device lacks gets no entry, rather than an empty one. Comparing whole maps
  // therefore catches an attribute that should not have been published as well as a missing or
  // wrong one.
  std::map<std::string, std::string> found;
  for (const char* name : kWearNames) {
    // Adding 17 to the pointer skips ATTR_NAME_EXINFO_, so ATTR_NAME_EXINFO_LOG_FULL is stored
    // under LOG_FULL.
    if (device->HasAttribute(name)) found[name + 17] = Text(device, name);
  }
  return found;
}

// Builds the estate entry of one solid-state drive; wear goes in unchanged, so a test can leave
// out any value it does not want the drive to report.
json SolidState(unsigned number, const char* interface, const json& wear) {
  return json{{"number", number}, {"interface", interface}, {"media", "solidState"}, {"wear", wear}};
}

// Puts the drives under a single controller and returns what discovery makes of it. The callers
// reach the drives afterwards through AddDrive.
DevicePtr LoadSsdController(const std::vector<json>& drives) {
  json controller = Controller("PENRITH", "SSD-READ", 2);
  controller["physicalDrives"] = json(drives);
  return DiscoverOneController(OneControllerEstate(controller));
}

// Feeds hand-made gauges straight to PublishWearGauge, with no controller or drive commands
// involved, and compares everything published with the expected map. A wrong derivation thus shows
// up here separately from a wrong read.
TEST(WearGauge, DerivationsFromWhatTheDriveReports) {
  struct Case {
    const char* name;
    uint32_t percentUsed;
    uint64_t hours;
    // With a full log the hours cannot be used, so the expected map loses the hours, the power
    // cycles and the remaining days, even though the gauge still carries hours and cycles.
    bool logFull;
    // The drive's own trip flag. It raises the wear-out attribute at any utilization, as the 40
    // percent case shows, while the 103 percent case raises it without the flag.
    bool smartTrip;
    // The complete set of attributes, keyed as WearOf returns them; a name left out here must be
    // absent from the device.
    std::map<std::string, std::string> expected;
  };
  // Remaining days are hours * (100 - used) / used / 24, rounded down: 1000 hours at 2 percent
  // give 49000 / 24 = 2041, and 25536 hours at 95 percent give 1344 / 24 = 56. The cases sit
  // around the limits: 94 percent has no utilization warning, 95 has the 5 percent one and 98 the
  // 2 percent one; 58 days give no 56-day warning, while exactly 56 do. Past 100 percent the days
  // are 0, and at 0 percent there is no estimate, as the division has no divisor.
  const Case cases[] = {
      {"young",
       2,
       1000,
       false,
       false,
       {{"SUPPORTED", "ATTR_VALUE_EXINFO_SUPPORTED_TRUE"},
        {"LOG_FULL", "ATTR_VALUE_EXINFO_LOG_FULL_FALSE"},
        {"HAS_SMART_TRIP_SSD_WEAROUT", "ATTR_VALUE_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT_FALSE"},
        {"SSD_UTILIZATION", "2"},
        {"HAS_UTILIZATION_WARNING", "ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_NONE"},
        {"SSD_REMAINING_DAYS_UNTIL_WEAROUT", "2041"},
        {"HAS_56DAY_WARNING", "ATTR_VALUE_EXINFO_HAS_56DAY_WARNING_FALSE"},
        {"POWER_ON_HOURS", "1000"},
        {"POWER_CYCLES", "7"}}},
      {"94 percent, 58 days left",
       94,
       21888,
       false,
       false,
       {{"SUPPORTED", "ATTR_VALUE_EXINFO_SUPPORTED_TRUE"},
        {"LOG_FULL", "ATTR_VALUE_EXINFO_LOG_FULL_FALSE"},
        {"HAS_SMART_TRIP_SSD_WEAROUT", "ATTR_VALUE_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT_FALSE"},
        {"SSD_UTILIZATION", "94"},
        {"HAS_UTILIZATION_WARNING", "ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_NONE"},
        {"SSD_REMAINING_DAYS_UNTIL_WEAROUT", "58"},
        {"HAS_56DAY_WARNING", "ATTR_VALUE_EXINFO_HAS_56DAY_WARNING_FALSE"},
        {"POWER_ON_HOURS", "21888"},
        {"POWER_CYCLES", "7"}}},
      {"95 percent, 56 days left",
       95,
       25536,
       false,
       false,
       {{"SUPPORTED", "ATTR_VALUE_EXINFO_SUPPORTED_TRUE"},
        {"LOG_FULL", "ATTR_VALUE_EXINFO_LOG_FULL_FALSE"},
        {"HAS_SMART_TRIP_SSD_WEAROUT", "ATTR_VALUE_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT_FALSE"},
        {"SSD_UTILIZATION", "95"},
        {"HAS_UTILIZATION_WARNING", "ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_5PERCENT"},
        {"SSD_REMAINING_DAYS_UNTIL_WEAROUT", "56"},
        {"HAS_56DAY_WARNING", "ATTR_VALUE_EXINFO_HAS_56DAY_WARNING_TRUE"},
        {"POWER_ON_HOURS", "25536"},
        {"POWER_CYCLES", "7"}}},
      {"98 percent",
       98,
       60000,
       false,
       false,
       {{"SUPPORTED", "ATTR_VALUE_EXINFO_SUPPORTED_TRUE"},
        {"LOG_FULL", "ATTR_VALUE_EXINFO_LOG_FULL_FALSE"},
        {"HAS_SMART_TRIP_SSD_WEAROUT", "ATTR_VALUE_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT_FALSE"},
        {"SSD_UTILIZATION", "98"},
        {"HAS_UTILIZATION_WARNING", "ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_2PERCENT"},
        {"SSD_REMAINING_DAYS_UNTIL_WEAROUT", "51"},
        {"HAS_56DAY_WARNING", "ATTR_VALUE_EXINFO_HAS_56DAY_WARNING_TRUE"},
        {"POWER_ON_HOURS", "60000"},
        {"POWER_CYCLES", "7"}}},
      {"worn out",
       103,
       30000,
       false,
       false,
       {{"SUPPORTED", "ATTR_VALUE_EXINFO_SUPPORTED_TRUE"},
        {"LOG_FULL", "ATTR_VALUE_EXINFO_LOG_FULL_FALSE"},
        {"HAS_SMART_TRIP_SSD_WEAROUT", "ATTR_VALUE_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT_TRUE"},
        {"SSD_UTILIZATION", "103"},
        {"HAS_UTILIZATION_WARNING", "ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_2PERCENT"},
        {"SSD_REMAINING_DAYS_UNTIL_WEAROUT", "0"},
        {"HAS_56DAY_WARNING", "ATTR_VALUE_EXINFO_HAS_56DAY_WARNING_TRUE"},
        {"POWER_ON_HOURS", "30000"},
        {"POWER_CYCLES", "7"}}},
      {"nothing used yet: no estimate",
       0,
       10,
       false,
       false,
       {{"SUPPORTED", "ATTR_VALUE_EXINFO_SUPPORTED_TRUE"},
        {"LOG_FULL", "ATTR_VALUE_EXINFO_LOG_FULL_FALSE"},
        {"HAS_SMART_TRIP_SSD_WEAROUT", "ATTR_VALUE_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT_FALSE"},
        {"SSD_UTILIZATION", "0"},
        {"HAS_UTILIZATION_WARNING", "ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_NONE"},
        {"HAS_56DAY_WARNING", "ATTR_VALUE_EXINFO_HAS_56DAY_WARNING_FALSE"},
        {"POWER_ON_HOURS", "10"},
        {"POWER_CYCLES", "7"}}},
      {"full log: no time basis",
       50,
       1000,
       true,
       false,
       {{"SUPPORTED", "ATTR_VALUE_EXINFO_SUPPORTED_TRUE"},
        {"LOG_FULL", "ATTR_VALUE_EXINFO_LOG_FULL_TRUE"},
        {"HAS_SMART_TRIP_SSD_WEAROUT", "ATTR_VALUE_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT_FALSE"},
        {"SSD_UTILIZATION", "50"},
        {"HAS_UTILIZATION_WARNING", "ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_NONE"},
        {"HAS_56DAY_WARNING", "ATTR_VALUE_EXINFO_HAS_56DAY_WARNING_FALSE"}}},
      {"the drive trips",
       40,
       1000,
       false,
       true,
       {{"SUPPORTED", "ATTR_VALUE_EXINFO_SUPPORTED_TRUE"},
        {"LOG_FULL", "ATTR_VALUE_EXINFO_LOG_FULL_FALSE"},
        {"HAS_SMART_TRIP_SSD_WEAROUT", "ATTR_VALUE_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT_TRUE"},
        {"SSD_UTILIZATION", "40"},
        {"HAS_UTILIZATION_WARNING", "ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_NONE"},
        {"SSD_REMAINING_DAYS_UNTIL_WEAROUT", "62"},
        {"HAS_56DAY_WARNING", "ATTR_VALUE_EXINFO_HAS_56DAY_WARNING_FALSE"},
        {"POWER_ON_HOURS", "1000"},
        {"POWER_CYCLES", "7"}}},
  };
  for (const Case& entry : cases) {
    // Names the case in a failure message, since all cases share the same expectation line.
    SCOPED_TRACE(entry.name);
    Operations::WearGauge gauge;
    // The presence flags are set for every case, so an attribute missing from the result was
    // dropped by the derivation and not for want of input.
    gauge.supported = true;
    gauge.hasPercentUsed = true;
    gauge.percentUsed = entry.percentUsed;
    gauge.hasPowerOnHours = true;
    gauge.powerOnHours = entry.hours;
    gauge.hasPowerCycles = true;
    gauge.powerCycles = 7;
    gauge.logFull = entry.logFull;
    gauge.smartTrip = entry.smartTrip;
    const DevicePtr drive = DevicePtr(new Schema::PhysicalDrive(nullptr, 0, 2));
    // A second publication replaces the first entirely.
    Operations::WearGauge stale = gauge;
    // At 99 percent the earlier gauge leaves warnings and, when the log is not full, a
    // remaining-days value. The case with 0 percent used depends on this: its own gauge publishes
    // no days, so the value left by the first call has to be removed.
    stale.percentUsed = 99;
    Operations::PublishWearGauge(*drive, stale);
    Operations::PublishWearGauge(*drive, gauge);
    EXPECT_EQ(entry.expected, WearOf(drive));
  }

  const DevicePtr rotating = DevicePtr(new Schema::PhysicalDrive(nullptr, 0, 2));
  // A default gauge stands for a drive without wear data; it publishes the unsupported answer
  // alone, with no zeros or negative warnings beside it.
  Operations::PublishWearGauge(*rotating, Operations::WearGauge());
  const std::map<std::string, std::string> unsupported = {{"SUPPORTED", "ATTR_VALUE_EXINFO_SUPPORTED_FALSE"}};
  EXPECT_EQ(unsupported, WearOf(rotating));
}

// Reads the gauge through a discovered controller, so the values pass through what the controller
// can report before the derivations apply. That costs the power-cycle count and limits the hours.
TEST(ReadSSDInfo, DrivesOfTheFamilyThroughTheirController) {
  // 70000 is above 65535, the largest 16-bit value, whereas the 60000 hours of the drive before it
  // still fit.
  json full = SolidState(2, "SATA", {{"percentUsed", 60}, {"powerOnHours", 70000}});
  const DevicePtr controller =
      LoadSsdController({SolidState(0, "SAS", {{"percentUsed", 95}, {"powerOnHours", 25536}}),
                         SolidState(1, "SATA", {{"percentUsed", 98}, {"powerOnHours", 60000}}), full,
                         json{{"number", 3}, {"interface", "SAS"}, {"media", "rotating"}}});
  // Stops the test here if discovery yields no controller, as every step below needs one.
  ASSERT_NE(nullptr, controller.Get());

  const DevicePtr fivePercent = AddDrive(controller, 0);
  // A failed read ends the test, so the attribute checks below run only on a completed one.
  ASSERT_THAT(Perform<Operations::ReadSSDInfo>(fivePercent), Succeeded());
  EXPECT_EQ("ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_5PERCENT",
            Text(fivePercent, "ATTR_NAME_EXINFO_HAS_UTILIZATION_WARNING"));
  EXPECT_EQ("ATTR_VALUE_EXINFO_HAS_56DAY_WARNING_TRUE",
            Text(fivePercent, "ATTR_NAME_EXINFO_HAS_56DAY_WARNING"));
  EXPECT_EQ("56", Text(fivePercent, "ATTR_NAME_EXINFO_SSD_REMAINING_DAYS_UNTIL_WEAROUT"));
  // The controller reports no power-cycle count.
  EXPECT_FALSE(fivePercent->HasAttribute("ATTR_NAME_EXINFO_POWER_CYCLES"));

  // The information read of the drive leaves the same gauge.
  const DevicePtr twoPercent = AddDrive(controller, 1);
  ASSERT_THAT(Perform<Operations::ReadPhysicalDriveInfo>(twoPercent), Succeeded());
  // The snapshot is taken before the second read, which publishes on the same device and would
  // otherwise leave nothing to compare against.
  const std::map<std::string, std::string> byInfoRead = WearOf(twoPercent);
  ASSERT_THAT(Perform<Operations::ReadSSDInfo>(twoPercent), Succeeded());
  EXPECT_EQ(byInfoRead, WearOf(twoPercent));
  // Equality alone would also hold for two empty maps; this check shows that a real gauge was
  // published.
  EXPECT_EQ("ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_2PERCENT",
            Text(twoPercent, "ATTR_NAME_EXINFO_HAS_UTILIZATION_WARNING"));

  // Hours beyond the controller's 16-bit counter: the log is full.
  const DevicePtr logFull = AddDrive(controller, 2);
  ASSERT_THAT(Perform<Operations::ReadSSDInfo>(logFull), Succeeded());
  EXPECT_EQ("ATTR_VALUE_EXINFO_LOG_FULL_TRUE", Text(logFull, "ATTR_NAME_EXINFO_LOG_FULL"));
  // At 60 percent used the estimate would exist if the hours were usable, so its absence comes
  // from the full log.
  EXPECT_FALSE(logFull->HasAttribute("ATTR_NAME_EXINFO_SSD_REMAINING_DAYS_UNTIL_WEAROUT"));
  EXPECT_FALSE(logFull->HasAttribute("ATTR_NAME_EXINFO_POWER_ON_HOURS"));

  const DevicePtr rotating = AddDrive(controller, 3);
  // A rotating drive is not an error: the read succeeds and reports the gauge as unsupported.
  ASSERT_THAT(Perform<Operations::ReadSSDInfo>(rotating), Succeeded());
  EXPECT_EQ("ATTR_VALUE_EXINFO_SUPPORTED_FALSE", Text(rotating, "ATTR_NAME_EXINFO_SUPPORTED"));
  // One entry means that SUPPORTED is the only wear attribute on the device.
  EXPECT_EQ(1u, WearOf(rotating).size());
  ASSERT_THAT(Perform<Operations::ReadPhysicalDriveInfo>(rotating), Succeeded());
}

// The drives of the first other maker's controller, as their discovery makes
// them: the library handle and the interface.
std::vector<DevicePtr> OtherMakersDrives(const std::vector<const char*>& interfaces) {
  // Load must have set up an estate with another maker's controller first. The walk goes from the
  // root to controller 0 and then to its drives by index, so interfaces has to list them in estate
  // order; its length decides how many are opened. The checks are EXPECT because a fatal ASSERT
  // cannot be used in a function that returns a value.
  SELK_HANDLE root = nullptr;
  SELK_HANDLE controller = nullptr;
  EXPECT_EQ(0u, SelkOpenObject(nullptr, SELK_ROOT_OTHER_CONTROLLERS, &root, 0, nullptr));
  EXPECT_EQ(0u, SelkEnumObject(root, SELK_KIND_OTHER_CONTROLLER, 0, &controller, nullptr, nullptr));
  std::vector<DevicePtr> drives;
  for (uint32_t i = 0; i < interfaces.size(); ++i) {
    SELK_HANDLE handle = nullptr;
    EXPECT_EQ(0u, SelkEnumObject(controller, SELK_KIND_OTHER_DRIVE, i, &handle, nullptr, nullptr));
    DevicePtr drive(new Schema::NonTessarPhysicalDrive(handle));
    // The constructor receives the handle alone, so the interface has to be set separately before
    // a read.
    drive->SetAttribute(Core::Attribute("ATTR_NAME_INTERFACE", interfaces[i]));
    drives.push_back(drive);
  }
  return drives;
}

// Covers drives that are asked directly, without a controller of the family in between. Here the
// power-cycle count does arrive, and a failing command has to surface as the result of the read.
TEST(ReadSSDInfo, OtherMakersDrivesThroughTheirOwnLogs) {
  const json drives = json::array({
      {{"interface", "SAS"},
       {"media", "solidState"},
       {"wear", {{"percentUsed", 95}, {"powerOnHours", 25536}, {"powerCycles", 321}}}},
      {{"interface", "SATA"},
       {"media", "solidState"},
       {"wear", {{"percentUsed", 98}, {"powerOnHours", 60000}, {"powerCycles", 12}}}},
      {{"interface", "SAS"},
       {"media", "solidState"},
       {"wear", {{"percentUsed", 30}, {"logFull", true}, {"smartTrip", true}}}},
      {{"interface", "SAS"}, {"media", "rotating"}},
  });
  Load(json{{"otherControllers", json::array({{{"description", "Other HBA"}, {"drives", drives}}})}});
  // One interface per drive above, in the same order. The last is plain SAS, without the SSD
  // suffix, to match the rotating drive.
  const std::vector<DevicePtr> found =
      OtherMakersDrives({"ATTR_VALUE_INTERFACE_SAS_SSD", "ATTR_VALUE_INTERFACE_SATA_SSD",
                         "ATTR_VALUE_INTERFACE_SAS_SSD", "ATTR_VALUE_INTERFACE_SAS"});
  ASSERT_EQ(4u, found.size());

  ASSERT_THAT(Perform<Operations::ReadSSDInfo>(found[0]), Succeeded());
  // The same 95 percent and 25536 hours as in the derivation cases, hence 56 days again, but with
  // the drive's own 321 power cycles.
  const std::map<std::string, std::string> sas = {
      {"SUPPORTED", "ATTR_VALUE_EXINFO_SUPPORTED_TRUE"},
      {"LOG_FULL", "ATTR_VALUE_EXINFO_LOG_FULL_FALSE"},
      {"HAS_SMART_TRIP_SSD_WEAROUT", "ATTR_VALUE_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT_FALSE"},
      {"SSD_UTILIZATION", "95"},
      {"HAS_UTILIZATION_WARNING", "ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_5PERCENT"},
      {"SSD_REMAINING_DAYS_UNTIL_WEAROUT", "56"},
      {"HAS_56DAY_WARNING", "ATTR_VALUE_EXINFO_HAS_56DAY_WARNING_TRUE"},
      {"POWER_ON_HOURS", "25536"},
      {"POWER_CYCLES", "321"}};
  EXPECT_EQ(sas, WearOf(found[0]));

  ASSERT_THAT(Perform<Operations::ReadSSDInfo>(found[1]), Succeeded());
  // 60000 * 2 / 98 / 24 gives 51 days, the same as in the derivation case, this time from a SATA
  // drive.
  const std::map<std::string, std::string> sata = {
      {"SUPPORTED", "ATTR_VALUE_EXINFO_SUPPORTED_TRUE"},
      {"LOG_FULL", "ATTR_VALUE_EXINFO_LOG_FULL_FALSE"},
      {"HAS_SMART_TRIP_SSD_WEAROUT", "ATTR_VALUE_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT_FALSE"},
      {"SSD_UTILIZATION", "98"},
      {"HAS_UTILIZATION_WARNING", "ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_2PERCENT"},
      {"SSD_REMAINING_DAYS_UNTIL_WEAROUT", "51"},
      {"HAS_56DAY_WARNING", "ATTR_VALUE_EXINFO_HAS_56DAY_WARNING_TRUE"},
      {"POWER_ON_HOURS", "60000"},
      {"POWER_CYCLES", "12"}};
  EXPECT_EQ(sata, WearOf(found[1]));

  ASSERT_THAT(Perform<Operations::ReadSSDInfo>(found[2]), Succeeded());
  EXPECT_EQ("ATTR_VALUE_EXINFO_LOG_FULL_TRUE", Text(found[2], "ATTR_NAME_EXINFO_LOG_FULL"));
  // At 30 percent used, wear cannot be the cause of the trip; it comes from the drive's own flag.
  EXPECT_EQ("ATTR_VALUE_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT_TRUE",
            Text(found[2], "ATTR_NAME_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT"));
  EXPECT_FALSE(found[2]->HasAttribute("ATTR_NAME_EXINFO_POWER_ON_HOURS"));

  ASSERT_THAT(Perform<Operations::ReadSSDInfo>(found[3]), Succeeded());
  EXPECT_EQ("ATTR_VALUE_EXINFO_SUPPORTED_FALSE", Text(found[3], "ATTR_NAME_EXINFO_SUPPORTED"));

  // A log read that fails is the result; nothing is published.
  const DevicePtr fresh = OtherMakersDrives({"ATTR_VALUE_INTERFACE_SAS_SSD"})[0];
  SelkSim::Control::Fault fault;
  fault.sense = SelkSim::Control::SenseData(0x05, 0x24);
  // The fault is armed for one command, after the device has been opened and directly before the
  // read, so that the read is what meets it.
  ASSERT_TRUE(SelkSim::Control::FailNextCommands(dynamic_cast<ConcreteSCSIDevice*>(fresh.Get())->GetHandle(),
                                                 1, fault));
  const Core::OperationReturn failed = Perform<Operations::ReadSSDInfo>(fresh);
  EXPECT_THAT(failed, Failed());
  // Not even SUPPORTED is set, which keeps a failed read distinct from a rotating drive, where the
  // read succeeds and answers FALSE.
  EXPECT_TRUE(WearOf(fresh).empty());
}

}  // namespace
