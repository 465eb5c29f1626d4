// What a pass or a tree script keeps while it lists and describes the
// operations (a controller's RAID table, the facts of its drives) changes no
// answer: each write operation's availability and description are what the
// device gives when asked alone, and a drive that changes while the memos
// are kept is seen at once.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/Capability.h"
#include "core/DeviceOperation.h"
#include "core/Filter.h"
#include "core/OperationRegistry.h"
#include "core/PassMemo.h"
#include "tests/operations/transform/support/TransformBench.h"

namespace ChoicesWithinAPass {

using namespace TransformTest;

std::string Str(const Common::string& text) { return std::string(text.CStr(), text.Length()); }

// Every write operation of every device below the controller: the filter's
// verdict, and the description when it is available.
std::map<std::string, std::string> Answers(const std::string& serial) {
  std::map<std::string, std::string> answers;
  std::vector<DevicePtr> devices{Controller(serial)};
  for (size_t i = 0; i < devices.size(); ++i) {
    for (auto it = devices[i]->ChildrenBegin(); it != devices[i]->ChildrenEnd(); ++it) devices.push_back(*it);
  }
  for (const DevicePtr& device : devices) {
    Core::OperationRegistry* registry = dynamic_cast<Core::OperationRegistry*>(device.Get());
    if (registry == nullptr) continue;
    for (auto it = registry->OperationsBegin(); it != registry->OperationsEnd(); ++it) {
      if ((*it)->Type() != Core::DeviceOperation::TYPE_WRITE) continue;
      const std::string key = Str(device->GetValueString("ATTR_NAME_UNIQUE_ID")) + " " + Str((*it)->Name());
      const Core::FilterReturn verdict = (*it)->Filter()->Apply(device);
      std::string text =
          verdict.IsAvailable()
              ? "available\n"
              : "refused " + Str(verdict.GetValueString("ATTR_NAME_UNAVAILABLE_REASON")) + "\n";
      if (verdict.IsAvailable()) text += DiscoveryTest::CapabilityText(*(*it)->GetCapabilities(device));
      answers[key] = text;
    }
  }
  return answers;
}

void ExpectSameWithinOnePass(const std::string& serial, const std::string& when) {
  const std::map<std::string, std::string> alone = Answers(serial);
  std::map<std::string, std::string> kept;
  {
    Core::PassMemo::Scope memo;
    kept = Answers(serial);
  }
  ASSERT_EQ(alone.size(), kept.size()) << when;
  for (const auto& [key, text] : alone) EXPECT_EQ(text, kept[key]) << when << ": " << key;
}

// RAID 1 on drives 0 and 1, RAID 0 on 6 and 7; drives 2 and 3 free SAS
// drives, 4 and 5 free SATA drives.
nlohmann::json Estate(const std::string& serial) {
  nlohmann::json first =
      DiscoveryTest::ArrayOf({0, 1}, nlohmann::json::array({{{"raid", "1"}, {"blocks", 522240}}}));
  nlohmann::json second =
      DiscoveryTest::ArrayOf({6, 7}, nlohmann::json::array({{{"raid", "0"}, {"blocks", 1000000}}}));
  nlohmann::json estate = TransformTest::Estate(serial, nlohmann::json::array({first, second}));
  for (unsigned d : {4u, 5u}) estate["controllers"][0]["physicalDrives"][d]["interface"] = "SATA";
  return estate;
}

DevicePtr ArrayOfDrive(const std::string& serial, unsigned drive) {
  for (const DevicePtr& a : Arrays(serial)) {
    for (unsigned d : DataDrives(a))
      if (d == drive) return a;
  }
  return DevicePtr();
}

std::string DriveId(const std::string& serial, unsigned number) {
  return "AC:" + serial + ",PD:" + std::to_string(number);
}

TEST(ChoicesWithinAPass, AreWhatEachDeviceGivesAloneAfterEachChange) {
  const std::string serial = "KEPT-CHOICES";
  LoadAndDiscover(Estate(serial));
  ExpectSameWithinOnePass(serial, "as discovered");

  // Drive 2 becomes the first array's spare, then drives 4 and 5 a new
  // array: each pass offers the drives still free.
  Core::OperationReturn result = PerformWith(ArrayOfDrive(serial, 0), "OPERATION_WRITE_MANAGE_SPARE_DRIVE",
                                             {{"ATTR_NAME_UNIQUE_ID", DriveId(serial, 2)}});
  ASSERT_TRUE(result.IsSuccess()) << Describe(result);
  Reenumerate();
  EXPECT_EQ("ATTR_VALUE_DRIVE_TYPE_SPARE", Text(Find(DriveId(serial, 2)), "ATTR_NAME_DRIVE_TYPE"));
  ExpectSameWithinOnePass(serial, "a spare assigned");

  result =
      PerformWith(Controller(serial), "OPERATION_WRITE_CREATE_ARRAY",
                  {{"ATTR_NAME_UNIQUE_ID", DriveId(serial, 4)}, {"ATTR_NAME_UNIQUE_ID", DriveId(serial, 5)}});
  ASSERT_TRUE(result.IsSuccess()) << Describe(result);
  Reenumerate();
  ASSERT_NE(ArrayOfDrive(serial, 4).Get(), nullptr);
  ExpectSameWithinOnePass(serial, "an array created");
}

TEST(ChoicesWithinAPass, SeeADriveThatChangesWhileTheyAreKept) {
  const std::string serial = "KEPT-DRIVE";
  LoadAndDiscover(Estate(serial));
  const DevicePtr mirror = ArrayOfDrive(serial, 0);
  const DevicePtr drive = Find(DriveId(serial, 3));
  const std::string id = DriveId(serial, 3);
  const char* const operations[] = {"OPERATION_WRITE_EXPAND_ARRAY", "OPERATION_WRITE_MANAGE_SPARE_DRIVE",
                                    "OPERATION_WRITE_MOVE_ARRAY", "OPERATION_WRITE_REPLACE_ARRAY"};
  const auto offers = [&](const char* operation) {
    std::string text;
    text += DiscoveryTest::CapabilityText(*Offered(mirror, operation)->GetCapabilities(mirror));
    return text.find(id + "\n") != std::string::npos || text.find(id + " ") != std::string::npos;
  };
  Core::PassMemo::Scope memo;
  for (const char* operation : operations) {
    ASSERT_NE(Offered(mirror, operation).Get(), nullptr) << operation;
    EXPECT_TRUE(offers(operation)) << operation << " before the change";
  }
  // An erase begins on the drive, as a read in the same pass would find.
  drive->SetAttribute(Core::Attribute("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_ERASE_IN_PROGRESS"));
  for (const char* operation : operations)
    EXPECT_FALSE(offers(operation)) << operation << " after the change";
}

// What a drive's facts are read from decides whether it is offered: each
// erase state and an unsupported drive keep it out, as do missing or
// too few usable blocks; other statuses do not.
TEST(ChoicesWithinAPass, OfferAFreeDriveByItsStatusAndBlocks) {
  // The estate's drives all have this many blocks.
  LoadAndDiscover(Estate("DRIVE-FACTS"));
  const std::string blocks = Text(Find(DriveId("DRIVE-FACTS", 3)), "ATTR_NAME_TOTAL_BLOCKS");
  struct Case {
    const char* what;
    std::vector<Core::Attribute> set;
    const char* removed;
    bool offered;
  } cases[] = {
      {"as discovered", {}, nullptr, true},
      {"not supported", {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_NOT_SUPPORTED"}}, nullptr, false},
      {"queued for erase", {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_QUEUED_FOR_ERASE"}}, nullptr, false},
      {"erase in progress", {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_ERASE_IN_PROGRESS"}}, nullptr, false},
      {"erase completed", {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_ERASE_COMPLETED"}}, nullptr, false},
      {"erase failed", {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_ERASE_FAILED"}}, nullptr, false},
      {"erase aborted", {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_ERASE_ABORTED"}}, nullptr, false},
      {"a status that does not refuse", {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK"}}, nullptr, true},
      {"without reserved blocks", {}, "ATTR_NAME_RIS_BLOCKS", false},
      {"without total blocks", {}, "ATTR_NAME_TOTAL_BLOCKS", false},
      {"reserving all its blocks", {{"ATTR_NAME_RIS_BLOCKS", blocks.c_str()}}, nullptr, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string serial = "DRIVE-FACTS-" + std::to_string(++n);
    const std::string id = DriveId(serial, 3);
    LoadAndDiscover(Estate(serial));
    const DevicePtr drive = Find(id);
    for (const Core::Attribute& attribute : c.set) drive->SetAttribute(attribute);
    if (c.removed != nullptr) drive->RemoveAttribute(c.removed);
    Core::PassMemo::Scope memo;
    const DevicePtr array = ArrayOfDrive(serial, 0);
    const Common::shared_ptr<Core::DeviceOperation> replace = Offered(array, "OPERATION_WRITE_REPLACE_ARRAY");
    ASSERT_NE(replace.Get(), nullptr) << c.what;
    const std::string text = DiscoveryTest::CapabilityText(*replace->GetCapabilities(array));
    const bool offered =
        text.find(id + "\n") != std::string::npos || text.find(id + " ") != std::string::npos;
    EXPECT_EQ(offered, c.offered) << c.what;
  }
}

}  // namespace ChoicesWithinAPass
