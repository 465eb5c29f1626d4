// The boot controller and boot volume on the simulated estate: the
// controller boot order is read back from the system ROM variable and by the
// bootable-status read, the boot volume from the parameter block as the
// controller information read publishes it.

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

#include "core/DeviceLookup.h"
#include "operations/controller/BootSettings.h"
#include "operations/controller/SystemRom.h"
#include "operations/read/BootableStatusRead.h"
#include "selk/RomVariables.h"
#include "selksim/Control.h"
#include "tests/operations/controller/support/ControllerBench.h"
#include "tests/support/OperationResults.h"

using namespace ControllerTest;
using nlohmann::json;
using ZavoTest::Failed;
using ZavoTest::HasStatus;
using ZavoTest::Succeeded;

namespace {

// The estate's controller: slot 3, PCI bus 5, function 0.
constexpr uint32_t kPenrithId = 2052982790;  // 7A5E0806
// A boot order record is 16 hex digits, eight bytes. Here 7A5E0806 is kPenrithId, 03 the slot and
// 05 the PCI bus, so the record has to change together with the estate's controller.
const std::string kOurs = "7A5E080603050001";
// Same layout with another identifier, slot 7 and bus 9, so it cannot be taken for the estate's
// controller on any of the three.
const std::string kOther = "7A5E080707090001";
// Not a controller's record: it holds its index while the records around it move, as the "behind a
// marker" case shows.
const std::string kMarker = "FFFF0001FF000000";
const std::string kEmptyRecord = "0000000000000000";

// Joins the records and pads with empty ones up to count: Order({kOther}, 2) is 32 digits, the
// second half zeros. The loop can only add, so a list longer than count is kept whole rather than
// cut.
std::string Order(const std::vector<std::string>& records, size_t count) {
  std::string text;
  for (const std::string& record : records) text += record;
  while (text.size() < count * 16) text += kEmptyRecord;
  return text;
}

// Replaces the estate's library object whole, so a key the caller leaves out is absent, not
// inherited. It has to be set before the load, and the ROM images are unloaded once the new estate
// is in place, before a test performs anything on it. Callers assert that the controller was
// found.
DevicePtr LoadWithBootOrder(const std::string& serial, const json& library) {
  json estate = Estate(serial);
  estate["library"] = library;
  LoadAndDiscover(estate);
  UnloadSystemRomImages();
  return Find("AC:" + serial);
}

// Parses the simulator's model afresh on each call, so it sees what an operation has just written
// without going through the code under test. A missing variable gives "(absent)", which stays
// distinct from one that exists with empty data.
std::string RomVariable(const std::string& name) {
  const json model = json::parse(SelkSim::Control::ModelJson());
  for (const json& variable : model["library"]["romVariables"]) {
    if (variable["name"] == name) return variable["data"];
  }
  return "(absent)";
}

Common::shared_ptr<Core::DeviceOperation> NewBootController() {
  return Common::shared_ptr<Core::DeviceOperation>(new Operations::WriteSetBootController());
}

// Runs the real read operation and returns the attribute found on the controller afterwards. The
// check is an EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
// value.
std::string BootableStatus(const DevicePtr& controller) {
  const Core::OperationReturn read = controller->Perform(
      Common::shared_ptr<Core::DeviceOperation>(new Operations::ReadArrayControllerBootableStatus()));
  EXPECT_THAT(read, Succeeded());
  return controller->GetValueString("ATTR_NAME_IS_BOOT_CONTROLLER").CStr();
}

// Each case plants an order, performs the write, then checks the outcome three ways: the raw
// variable, the boot order lookup and the bootable-status read. The rows also fix the length
// written. An all-empty order of 32 records becomes a single record, while an order of eight that
// needs a move comes back padded to 32.
TEST(BootController, MovesOrAddsTheRecordAndTheRomReadsBack) {
  const struct {
    const char* name;
    std::string before;
    // An unchanged order is compared at its original length, so "already first" also shows that
    // two records are not padded out to 32.
    std::string after;  // "" : unchanged
    const char* status;
  } cases[] = {
      {"empty order", Order({}, 32), "7A5E080603050001", "ATTR_VALUE_STATUS_SUCCESS"},
      {"fifth of eight",
       Order({kOther, "1111111101000001", "2222222202000001", "3333333304000001", kOurs, "4444444405000001",
              "5555555506000001", "6666666607000001"},
             8),
       Order({kOurs, kOther, "1111111101000001", "2222222202000001", "3333333304000001", "4444444405000001",
              "5555555506000001", "6666666607000001"},
             32),
       "ATTR_VALUE_STATUS_SUCCESS"},
      {"behind a marker",
       Order({kOther, kMarker, "1111111101000001", "2222222202000001", "3333333304000001", kOurs}, 32),
       Order({kOurs, kMarker, kOther, "1111111101000001", "2222222202000001", "3333333304000001"}, 32),
       "ATTR_VALUE_STATUS_SUCCESS"},
      {"already first", Order({kOurs, kOther}, 2), "", "ATTR_VALUE_STATUS_SUCCESS"},
      {"others only", Order({kOther}, 1), "", "ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_ADD_FAILED"},
  };
  // Numbers the serials BOOT-1 to BOOT-5, giving each case a controller path of its own.
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DevicePtr controller =
        LoadWithBootOrder("BOOT-" + std::to_string(++n),
                          {{"romVariablesSupported", true}, {"romVariables", {{"QVHORD", c.before}}}});
    ASSERT_NE(nullptr, controller.Get());
    const Common::shared_ptr<Core::DeviceOperation> boot = NewBootController();
    // The filter passes in every row, "others only" included: that the record cannot be added
    // comes out in the perform, not beforehand.
    EXPECT_EQ("", UnavailableReason(controller, boot));
    const Core::OperationReturn done = controller->Perform(boot);
    EXPECT_THAT(done, HasStatus(c.status)) << Describe(done);
    EXPECT_EQ(c.after.empty() ? c.before : c.after, RomVariable("QVHORD"));
    // In this table success and being first go together, so the expected lookup and attribute
    // follow from the status. A row that succeeds without putting the controller first would need
    // a column of its own.
    const bool first = std::string(c.status) == "ATTR_VALUE_STATUS_SUCCESS";
    EXPECT_EQ(first, IsFirstInControllerBootOrder(3, kPenrithId));
    EXPECT_EQ(first ? "ATTR_VALUE_IS_BOOT_CONTROLLER_TRUE" : "ATTR_VALUE_IS_BOOT_CONTROLLER_FALSE",
              BootableStatus(controller));
  }
}

// Two ways to have no readable order, told apart by both filter and perform: the variable is
// missing, or the platform has no ROM variables. The same operation object serves both estates.
TEST(BootController, AnOrderThatCannotBeReadIsNeverWritten) {
  // No variable at all: the filter says so, and a perform writes nothing.
  DevicePtr controller = LoadWithBootOrder("BOOT-10", {{"romVariablesSupported", true}});
  ASSERT_NE(nullptr, controller.Get());
  const Common::shared_ptr<Core::DeviceOperation> boot = NewBootController();
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_EV_NOT_FOUND", UnavailableReason(controller, boot));
  EXPECT_THAT(controller->Perform(boot), HasStatus("ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_ADD_FAILED"));
  // The perform must not create the variable either; an order made up from nothing would show here
  // as data instead of "(absent)".
  EXPECT_EQ("(absent)", RomVariable("QVHORD"));

  // Without variable support the perform ends in the general failure status, not in the add-failed
  // status that a missing variable gives.
  controller = LoadWithBootOrder("BOOT-11", {{"romVariablesSupported", false}});
  ASSERT_NE(nullptr, controller.Get());
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED", UnavailableReason(controller, boot));
  const Core::OperationReturn done = controller->Perform(boot);
  EXPECT_THAT(done, HasStatus("ATTR_VALUE_STATUS_FAILURE"));
}

// The attributes are changed in sequence on one controller, and later checks build on earlier
// edits. The library leaves out romVariablesSupported, and the filter still passes once the
// location is removed.
TEST(BootController, FilterAndSlotStates) {
  const DevicePtr controller =
      LoadWithBootOrder("BOOT-12", {{"romVariables", {{"QVHORD", Order({kOther}, 1)}}}});
  ASSERT_NE(nullptr, controller.Get());
  const Common::shared_ptr<Core::DeviceOperation> boot = NewBootController();
  controller->SetAttribute(Core::Attribute("ATTR_NAME_LOCATION", "ATTR_VALUE_LOCATION_REMOTE"));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE", UnavailableReason(controller, boot));
  controller->RemoveAttribute("ATTR_NAME_LOCATION");
  EXPECT_EQ("", UnavailableReason(controller, boot));
  // A slot that is present but unknown and a slot that is absent are different outcomes: the first
  // is an invalid argument that names the slot, the second is not supported.
  controller->SetAttribute(Core::Attribute("ATTR_NAME_SLOT", "ATTR_VALUE_SLOT_UNKNOWN"));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE", UnavailableReason(controller, boot));
  const Core::OperationReturn unknown = controller->Perform(boot);
  EXPECT_THAT(unknown, HasStatus("ATTR_VALUE_STATUS_ARGUMENT_INVALID"));
  EXPECT_EQ("ATTR_NAME_SLOT", ResultText(unknown, "ATTR_NAME_ARGUMENT_NAME"));
  controller->RemoveAttribute("ATTR_NAME_SLOT");
  EXPECT_THAT(controller->Perform(boot), HasStatus("ATTR_VALUE_STATUS_NOT_SUPPORTED"));
  // The slot is put back first, so the missing PCI bus is what the next status answers to. Here
  // the perform returns an unavailable reason as its status.
  controller->SetAttribute(Core::Attribute("ATTR_NAME_SLOT", "3"));
  controller->RemoveAttribute("ATTR_NAME_PCI_BUS");
  EXPECT_THAT(controller->Perform(boot), HasStatus("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE"));
  // None of the refused performs may have touched the order, so one check after the last of them
  // covers them together.
  EXPECT_EQ(Order({kOther}, 1), RomVariable("QVHORD"));
}

// The two identifiers are 32 digits long and differ in the last one alone, so a comparison that
// stops short would confuse the volumes.
const char kVolumeA[] = "600508B1001C5D6A8E6F0A4C3D2B1A00";
const char kVolumeB[] = "600508B1001C5D6A8E6F0A4C3D2B1A01";

// The identifiers as the volume reads give them, in drive order.
void GiveIdentifiers(const DevicePtr& controller) {
  const char* ids[] = {kVolumeA, kVolumeB};
  // Pairs drives with identifiers by position, relying on the list being in drive order: drive 0
  // gets kVolumeA, drive 1 kVolumeB. The bound on i leaves further drives without one, and a
  // shorter list ends the loop early.
  Core::DeviceList drives = FindLogicalDrives(controller);
  size_t i = 0;
  for (Core::DeviceList::iterator it = drives.Begin(); it != drives.End() && i < 2; ++it, ++i) {
    (*it)->SetAttribute(Core::Attribute("ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER", ids[i]));
  }
}

// Swaps the first array's drives for two RAID 5 volumes whose uniqueId values match what
// GiveIdentifiers later sets on the devices. If the two disagreed, the operation and the simulated
// controller would know a volume by different names.
DevicePtr LoadWithVolumes(const std::string& serial) {
  json estate = Estate(serial);
  // A reference into estate, so the assignment below changes the estate itself; it has to come
  // before the load.
  json& logical = estate["controllers"][0]["arrays"][0]["logicalDrives"];
  logical = json::array({{{"number", 0}, {"raid", "5"}, {"blocks", 4000000}, {"uniqueId", kVolumeA}},
                         {{"number", 1}, {"raid", "5"}, {"blocks", 4000000}, {"uniqueId", kVolumeB}}});
  LoadAndDiscover(estate);
  const DevicePtr controller = Find("AC:" + serial);
  // The guard lets a failed discovery reach the caller's ASSERT as a null pointer instead of
  // crashing here.
  if (controller.Get() != nullptr) GiveIdentifiers(controller);
  return controller;
}

// Most performs take a new operation, so nothing set on an earlier one can carry over.
Common::shared_ptr<Core::DeviceOperation> NewBootVolume() {
  return Common::shared_ptr<Core::DeviceOperation>(new Operations::WriteSetBootVolume());
}

std::string Published(const DevicePtr& controller, const char* name) {
  return controller->GetValueString(name).CStr();
}

// Writes both choices, re-enumerates and checks them from three sides: the published attributes,
// the raw parameter block and the capabilities.
TEST(BootVolume, PrimaryAndSecondaryReadBackThroughTheControllerRead) {
  const std::string serial = "BVOL-01";
  DevicePtr controller = LoadWithVolumes(serial);
  ASSERT_NE(nullptr, controller.Get());
  const Common::shared_ptr<Core::DeviceOperation> boot = NewBootVolume();
  EXPECT_EQ("", UnavailableReason(controller, boot));
  // Taken before the first write, as the baseline for the byte comparison further down.
  const ControllerParameters::Block before = SenseParameters(controller);

  // No precedence is given, and the volume is later published as primary: that is the default.
  Core::OperationReturn done = PerformWith(controller, boot, {{"ATTR_NAME_UNIQUE_ID", kVolumeA}});
  ASSERT_THAT(done, Succeeded()) << Describe(done);
  // An identifier spelt otherwise than offered is refused.
  std::string lower = kVolumeB;
  // The cast matters because std::tolower is undefined for a negative char value.
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  // One identifier differs in case alone, the other is the right 32 digits with eight more behind
  // them. Both must fail an exact match.
  for (const std::string& identifier : {lower, std::string(kVolumeB) + "FFEEDDCC"}) {
    done = PerformWith(controller, NewBootVolume(),
                       {{"ATTR_NAME_UNIQUE_ID", identifier},
                        {"ATTR_NAME_BOOT_VOLUME_PRECEDENCE", "ATTR_VALUE_BOOT_VOLUME_PRECEDENCE_SECONDARY"}});
    EXPECT_EQ("ATTR_NAME_UNIQUE_ID", ResultText(done, "ATTR_NAME_ARGUMENT_NAME")) << identifier;
  }
  done = PerformWith(controller, NewBootVolume(),
                     {{"ATTR_NAME_UNIQUE_ID", kVolumeB},
                      {"ATTR_NAME_BOOT_VOLUME_PRECEDENCE", "ATTR_VALUE_BOOT_VOLUME_PRECEDENCE_SECONDARY"}});
  ASSERT_THAT(done, Succeeded()) << Describe(done);
  Reenumerate();
  controller = Find("AC:" + serial);
  EXPECT_EQ(kVolumeA, Published(controller, "ATTR_NAME_BOOT_VOLUME_PRIMARY"));
  EXPECT_EQ(kVolumeB, Published(controller, "ATTR_NAME_BOOT_VOLUME_SECONDARY"));
  // Every other byte as it was.
  ControllerParameters::Block expected = before;
  const ControllerParameters::Block after = SenseParameters(controller);
  // Copies the 32 bytes that start at kPrimaryBootLUN from the new block into the old one, so the
  // comparison can fail only on bytes outside that range. The boot entries themselves are checked
  // through the published attributes above.
  std::memcpy(expected.data() + ControllerParameters::kPrimaryBootLUN,
              after.data() + ControllerParameters::kPrimaryBootLUN, 32);
  EXPECT_EQ(HexOf(expected), HexOf(after));

  // The capabilities mark the current choices.
  GiveIdentifiers(controller);
  controller->SetAttribute(Core::Attribute("ATTR_NAME_BOOT_VOLUME_PRIMARY", kVolumeA));
  controller->SetAttribute(Core::Attribute("ATTR_NAME_BOOT_VOLUME_SECONDARY", kVolumeB));
  // The capabilities nest as precedence, then volume location, then identifier. Both volumes are
  // offered under primary, while the current mark depends on the branch: kVolumeA under primary,
  // kVolumeB under secondary.
  const Common::shared_ptr<Core::Capability> root = boot->GetCapabilities(controller);
  const Common::shared_ptr<Core::Capability> primary =
      InstanceUnder(root, "ATTR_NAME_BOOT_VOLUME_PRECEDENCE", "ATTR_VALUE_BOOT_VOLUME_PRECEDENCE_PRIMARY");
  ASSERT_NE(nullptr, primary.Get());
  const Common::shared_ptr<Core::Capability> local =
      InstanceUnder(primary, "ATTR_NAME_VOLUME_LOCATION", "ATTR_VALUE_VOLUME_LOCATION_LOCAL");
  ASSERT_NE(nullptr, local.Get());
  EXPECT_EQ((std::vector<std::string>{kVolumeA, kVolumeB}),
            DiscoveryTest::Offered(local, "ATTR_NAME_UNIQUE_ID"));
  EXPECT_EQ(std::vector<std::string>{kVolumeA}, DiscoveryTest::Current(local, "ATTR_NAME_UNIQUE_ID"));
  const Common::shared_ptr<Core::Capability> secondaryLocal = InstanceUnder(
      InstanceUnder(root, "ATTR_NAME_BOOT_VOLUME_PRECEDENCE", "ATTR_VALUE_BOOT_VOLUME_PRECEDENCE_SECONDARY"),
      "ATTR_NAME_VOLUME_LOCATION", "ATTR_VALUE_VOLUME_LOCATION_LOCAL");
  ASSERT_NE(nullptr, secondaryLocal.Get());
  EXPECT_EQ(std::vector<std::string>{kVolumeB},
            DiscoveryTest::Current(secondaryLocal, "ATTR_NAME_UNIQUE_ID"));
}

TEST(BootVolume, IdentifiersOfNoOfferedVolumeAreRefused) {
  const DevicePtr controller = LoadWithVolumes("BVOL-02");
  ASSERT_NE(nullptr, controller.Get());
  // Baseline for the two comparisons below: neither a refused identifier nor a failed command may
  // change the block.
  const ControllerParameters::Block before = SenseParameters(controller);
  Core::DeviceList drives = FindLogicalDrives(controller);
  // Must hold before the next line steps to the second drive, the one carrying kVolumeB.
  ASSERT_EQ(2u, drives.Size());
  (*(++drives.Begin()))->SetAttribute(Core::Attribute("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED"));
  const struct {
    Arguments arguments;
    const char* status;
  } cases[] = {
      {{}, "ATTR_VALUE_STATUS_ARGUMENT_MISSING"},
      {{{"ATTR_NAME_UNIQUE_ID", "600508B1001C5D6A8E6F0A4C3D2B1AFF"}}, "ATTR_VALUE_STATUS_ARGUMENT_INVALID"},
      {{{"ATTR_NAME_UNIQUE_ID", "600508B1"}}, "ATTR_VALUE_STATUS_ARGUMENT_INVALID"},
      {{{"ATTR_NAME_UNIQUE_ID", kVolumeB}}, "ATTR_VALUE_STATUS_ARGUMENT_INVALID"},  // a failed drive
  };
  for (const auto& c : cases) {
    const Core::OperationReturn done = PerformWith(controller, NewBootVolume(), c.arguments);
    EXPECT_THAT(done, HasStatus(c.status));
    // The missing argument is named in the result just as the invalid ones are.
    EXPECT_EQ("ATTR_NAME_UNIQUE_ID", ResultText(done, "ATTR_NAME_ARGUMENT_NAME"));
  }
  EXPECT_EQ(HexOf(before), HexOf(SenseParameters(controller)));
  // A failed read sends no write.
  FailNextCommands(controller, 1);
  // kVolumeA is a valid choice, so the failure comes from the command and not from the argument.
  // Just one command is made to fail: an operation that carried on to its write would get through
  // and change the block.
  EXPECT_THAT(PerformWith(controller, NewBootVolume(), {{"ATTR_NAME_UNIQUE_ID", kVolumeA}}), Failed());
  EXPECT_EQ(HexOf(before), HexOf(SenseParameters(controller)));
}

// Each state is undone before the next is set, so a reason can be traced to a single change.
TEST(BootVolume, FilterOverControllerAndArrayStates) {
  const DevicePtr controller = LoadWithVolumes("BVOL-03");
  ASSERT_NE(nullptr, controller.Get());
  const Common::shared_ptr<Core::DeviceOperation> boot = NewBootVolume();
  const DevicePtr array = Find("AC:BVOL-03,A:0");
  ASSERT_NE(nullptr, array.Get());
  array->SetAttribute(Core::Attribute("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED"));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_STATUS_NOT_OK", UnavailableReason(controller, boot));
  array->SetAttribute(Core::Attribute("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK"));
  EXPECT_EQ("", UnavailableReason(controller, boot));
  controller->SetAttribute(Core::Attribute("ATTR_NAME_BUS_TYPE", "ATTR_VALUE_BUS_TYPE_FIBRE"));
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE", UnavailableReason(controller, boot));
  controller->RemoveAttribute("ATTR_NAME_BUS_TYPE");
  // With array and bus back to normal, the missing attribute alone makes the operation not
  // applicable: the filter needs the controller to publish a primary boot volume.
  controller->RemoveAttribute("ATTR_NAME_BOOT_VOLUME_PRIMARY");
  EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE", UnavailableReason(controller, boot));
}

}  // namespace
