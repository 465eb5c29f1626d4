// A write that is refused, by its own checks or by the controller, or that is
// only previewed, leaves the engine's tree as it was: the arrays' drive maps,
// the drives' roles, the pending arrays. Each case compares the tree the
// engine holds right after the write with the tree before it, without the
// re-enumeration that would hide a change.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>

#include "common/Any.h"
#include "core/DeviceEvent.h"
#include "core/WriteRun.h"
#include "operations/drive/MoveLogicalDrive.h"
#include "schema/Array.h"
#include "selksim/Control.h"
#include "tests/operations/transform/support/TransformBench.h"
#include "tests/operations/transform/support/PlanViews.h"

namespace RefusedWrites {

using namespace TransformTest;

std::string Members(const DriveMap& map) {
  std::string text;
  for (unsigned d : DiscoveryTest::MapMembers(map)) text += std::to_string(d) + " ";
  return text;
}

// Every device below the controller with its attributes, an array also with
// its drive maps, and every association with its members: a line each, led
// by the device's id.
void Dump(Core::Device& device, std::ostringstream& out) {
  const std::string id = device.GetValueString("ATTR_NAME_UNIQUE_ID").CStr();
  for (Core::AttributeMap::const_iterator it = device.AttributesBegin(); it != device.AttributesEnd(); ++it)
    out << id << " " << it->first.CStr() << "=" << it->second.ToString().CStr() << "\n";
  if (Schema::Array* array = dynamic_cast<Schema::Array*>(&device)) {
    out << id << " data: " << Members(array->GetDataDriveMap()) << "\n"
        << id << " spares: " << Members(array->GetSpareDriveMap()) << "\n"
        << id << " logical: " << Members(array->GetLogicalDriveMap()) << "\n"
        << id << " removed: " << array->IsRemoved() << "\n";
  }
  for (Core::AssociationList::iterator it = device.AssociationsBegin(); it != device.AssociationsEnd();
       ++it) {
    out << id << " " << (*it)->Name().CStr() << ":";
    for (Core::DeviceList::iterator d = (*it)->DevicesBegin(); d != (*it)->DevicesEnd(); ++d)
      out << " " << (*d)->GetValueString("ATTR_NAME_UNIQUE_ID").CStr();
    out << "\n";
  }
  for (Core::DeviceList::iterator it = device.ChildrenBegin(); it != device.ChildrenEnd(); ++it)
    Dump(**it, out);
}

std::vector<std::string> Held(const std::string& serial) {
  std::ostringstream out;
  Dump(*Controller(serial), out);
  std::vector<std::string> lines;
  std::istringstream in(out.str());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines of one dump that the other lacks, each marked with its side.
std::string Changes(const std::vector<std::string>& before, const std::vector<std::string>& after) {
  std::string text;
  const auto missing = [&](const std::vector<std::string>& from, const std::vector<std::string>& in,
                           char mark) {
    for (const std::string& line : from)
      if (std::find(in.begin(), in.end(), line) == in.end()) text += mark + line + "\n";
  };
  missing(before, after, '-');
  missing(after, before, '+');
  return text;
}

std::string DriveId(const std::string& serial, unsigned number) {
  return "AC:" + serial + ",PD:" + std::to_string(number);
}

DevicePtr ArrayWith(const std::string& serial, unsigned drive) {
  for (const DevicePtr& a : Arrays(serial)) {
    for (unsigned d : DataDrives(a))
      if (d == drive) return a;
  }
  return DevicePtr();
}

// The next configuration write of that opcode fails as a controller that
// cannot keep it answers.
void RefuseNext(const std::string& serial, int16_t opcode) {
  SelkSim::Control::Fault fault;
  fault.sense = SelkSim::Control::SenseData(0x05, 0x26);
  fault.bmicOpcode = opcode;
  ASSERT_TRUE(SelkSim::Control::FailNextCommands(ControllerHandle(serial), 1, fault));
}

constexpr int16_t kSet = 0x51;
constexpr int16_t kChange = 0x54;

// A RAID 5 over drives 0 to 3 with spare 4, drives 0 and 4 smaller than the
// others; a RAID 1 on drives 6 and 7; drives 5 and 8 to 11 unassigned.
nlohmann::json Estate(const std::string& serial) {
  const nlohmann::json five = {{"raid", "5"}, {"blocks", 522240}};
  nlohmann::json estate = TransformTest::Estate(
      serial,
      nlohmann::json::array({DiscoveryTest::ArrayOf({0, 1, 2, 3}, nlohmann::json::array({five, five}), {4}),
                             DiscoveryTest::ArrayOf({6, 7}, nlohmann::json::array({{{"raid", "1"}}}))}),
      12);
  for (unsigned small : {0u, 4u}) estate["controllers"][0]["physicalDrives"][small]["blocks"] = 60000000;
  return estate;
}

Arguments Drives(const std::string& serial, const std::vector<unsigned>& drives) {
  Arguments arguments;
  for (unsigned d : drives) arguments.push_back({"ATTR_NAME_UNIQUE_ID", DriveId(serial, d)});
  return arguments;
}

Arguments Plus(Arguments arguments, const Arguments& more) {
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

Core::OperationReturn ShrinkA(const std::string& serial, const std::vector<unsigned>& drives) {
  return PerformWith(
      ArrayWith(serial, 0), "OPERATION_WRITE_SHRINK_ARRAY",
      Plus(Drives(serial, drives), {{"ATTR_NAME_SHRINK_TYPE", "ATTR_VALUE_SHRINK_TYPE_ORIGINAL"}}));
}

// A pending array of drives 8 and 9 with spare 10: what it holds lives in
// the tree only.
void PendingArrayWithSpare(const std::string& serial) {
  const Core::OperationReturn made =
      PerformWith(Controller(serial), "OPERATION_WRITE_CREATE_ARRAY", Drives(serial, {8, 9}));
  ASSERT_TRUE(made.IsSuccess()) << Describe(made);
  Reenumerate();
  const Core::OperationReturn spare =
      PerformWith(ArrayWith(serial, 8), "OPERATION_WRITE_MANAGE_SPARE_DRIVE", Drives(serial, {10}));
  ASSERT_TRUE(spare.IsSuccess()) << Describe(spare);
  Reenumerate();
}

// The ids of the devices re-enumerated while it is on.
struct Reenumerated : Core::DeviceEventSubscriber {
  static bool on;
  static std::vector<std::string> ids;
  void OnDeviceEvent(Common::shared_ptr<Core::Device> device) override {
    if (on && device.Get() != nullptr) ids.push_back(device->GetValueString("ATTR_NAME_UNIQUE_ID").CStr());
  }
  static void Watch() {
    static const bool subscribed =
        Core::Device::Subscribe(Core::Device::ATTR_VALUE_DEVICE_EVENT_TYPE_BEFORE_REENUMERATE,
                                Common::shared_ptr<Core::DeviceEventSubscriber>(new Reenumerated()));
    ASSERT_TRUE(subscribed);
    ids.clear();
    on = true;
  }
};
bool Reenumerated::on = false;
std::vector<std::string> Reenumerated::ids;

// Logical drive 2 (on array B) moved onto a new array of drives 8 and 9. No
// controller reports that it moves logical drives: the operation is run as
// one that did would offer it.
Core::OperationReturn MoveLogicalDrive2(const std::string& s) {
  Controller(s)->SetPrivateAttribute(Core::PrivateAttribute(
      "ATTR_NAME_MOVE_LUN_SUPPORTED", Common::Any(Common::string("ATTR_VALUE_MOVE_LUN_SUPPORTED_TRUE"))));
  const Common::shared_ptr<Core::DeviceOperation> move(new Operations::WriteMoveLogicalDrive());
  for (const auto& [name, value] :
       Plus(Drives(s, {8, 9}), {{"ATTR_NAME_MOVE_TYPE", "ATTR_VALUE_MOVE_TYPE_NEW_ARRAY"}}))
    DiscoveryTest::AddArgument(*move, name.c_str(), value);
  return LogicalDrive(s, 2)->Perform(move);
}

TEST(RefusedWrites, LeaveTheTreeAsItWas) {
  const struct {
    const char* what;
    std::function<void(const std::string& serial)> prepare;
    std::function<Core::OperationReturn(const std::string& serial)> write;
  } cases[] = {
      {"a shrink the drive count refuses, whose spare would not fit", nullptr,
       [](const std::string& s) {
         return ShrinkA(s, {0, 1});
       }},
      {"a shrink the controller refuses, whose spare would not fit", nullptr,
       [](const std::string& s) {
         RefuseNext(s, kChange);
         return ShrinkA(s, {0});
       }},
      {"a shrink previewed", nullptr,
       [](const std::string& s) {
         Core::WriteRun preview(Core::WriteRun::Purpose::kPreview);
         const Core::OperationReturn result = ShrinkA(s, {0});
         EXPECT_TRUE(preview.ReachedPoint()) << Describe(result);
         EXPECT_EQ(2u, LayoutChanges(preview.Plan()).size());
         return Core::OperationReturn("ATTR_VALUE_STATUS_FAILURE");
       }},
      {"a deletion the controller refuses", nullptr,
       [](const std::string& s) {
         RefuseNext(s, kSet);
         return PerformWith(LogicalDrive(s, 1), "OPERATION_WRITE_DELETE_LOGICAL_DRIVE");
       }},
      {"a spare the controller refuses", nullptr,
       [](const std::string& s) {
         RefuseNext(s, kSet);
         return PerformWith(ArrayWith(s, 6), "OPERATION_WRITE_MANAGE_SPARE_DRIVE", Drives(s, {8}));
       }},
      {"a pending array's RAID 0 logical drive the controller refuses", PendingArrayWithSpare,
       [](const std::string& s) {
         RefuseNext(s, kSet);
         return PerformWith(ArrayWith(s, 8), "OPERATION_WRITE_CREATE_LOGICAL_DRIVE",
                            {{"ATTR_NAME_RAID", "ATTR_VALUE_RAID_0"},
                             {"ATTR_NAME_STRIPE_SIZE", "512"},
                             {"ATTR_NAME_SECTORS", "32"},
                             {"ATTR_NAME_USEABLE_BLOCKS", "2000000"}});
       }},
      {"a replacement onto new drives the controller refuses", nullptr,
       [](const std::string& s) {
         RefuseNext(s, kChange);
         return PerformWith(
             ArrayWith(s, 6), "OPERATION_WRITE_REPLACE_ARRAY",
             Plus(Drives(s, {8, 9}), {{"ATTR_NAME_REPLACE_TYPE", "ATTR_VALUE_REPLACE_TYPE_NEW_ARRAY"}}));
       }},
      {"a move onto new drives the controller refuses", nullptr,
       [](const std::string& s) {
         RefuseNext(s, kChange);
         return MoveLogicalDrive2(s);
       }},
      // Its new array is read for the plan without reading the tree again.
      {"a move onto new drives previewed", nullptr,
       [](const std::string& s) {
         Reenumerated::Watch();
         Core::WriteRun preview(Core::WriteRun::Purpose::kPreview);
         const Core::OperationReturn result = MoveLogicalDrive2(s);
         Reenumerated::on = false;
         EXPECT_TRUE(preview.ReachedPoint()) << Describe(result);
         EXPECT_EQ(std::vector<std::string>(), Reenumerated::ids);
         return Core::OperationReturn("ATTR_VALUE_STATUS_FAILURE");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string serial = "REFUSED-" + std::to_string(&c - cases);
    LoadAndDiscover(Estate(serial));
    if (c.prepare) {
      c.prepare(serial);
      if (testing::Test::HasFatalFailure()) continue;
    }
    const std::vector<std::string> before = Held(serial);
    const Core::OperationReturn result = c.write(serial);
    EXPECT_FALSE(result.IsSuccess()) << Describe(result);
    const std::vector<std::string> after = Held(serial);
    EXPECT_EQ(before, after) << Changes(before, after);
  }
}

// Array A (drives 0 to 3, spare 4) replaced by drives 8 to 11, as a new
// array or as a pending array made of them: the preview goes as far as the
// write, names the spare the source takes with it and changes nothing, not
// even by reading the tree again; the write then leaves that spare to no
// array.
TEST(RefusedWrites, APreviewedReplacementNamesTheSourcesSparesAndChangesNothing) {
  const struct {
    const char* what;
    bool existing;
  } cases[] = {{"onto new drives", false}, {"onto an empty array", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string serial = "REPLACE-PREVIEW-" + std::to_string(&c - cases);
    LoadAndDiscover(Estate(serial));
    Arguments arguments;
    if (c.existing) {
      const Core::OperationReturn made =
          PerformWith(Controller(serial), "OPERATION_WRITE_CREATE_ARRAY", Drives(serial, {8, 9, 10, 11}));
      ASSERT_TRUE(made.IsSuccess()) << Describe(made);
      Reenumerate();
      arguments = {{"ATTR_NAME_REPLACE_TYPE", "ATTR_VALUE_REPLACE_TYPE_EXISTING_ARRAY"},
                   {"ATTR_NAME_UNIQUE_ID", Text(ArrayWith(serial, 8), "ATTR_NAME_UNIQUE_ID")}};
    } else {
      arguments = Plus(Drives(serial, {8, 9, 10, 11}),
                       {{"ATTR_NAME_REPLACE_TYPE", "ATTR_VALUE_REPLACE_TYPE_NEW_ARRAY"}});
    }
    const std::string source = Text(ArrayWith(serial, 0), "ATTR_NAME_UNIQUE_ID");
    const std::vector<std::string> before = Held(serial);
    // Each spare the plan names, with its array.
    std::vector<std::pair<std::string, std::string>> released;
    {
      Reenumerated::Watch();
      Core::WriteRun preview(Core::WriteRun::Purpose::kPreview);
      const Core::OperationReturn result =
          PerformWith(ArrayWith(serial, 0), "OPERATION_WRITE_REPLACE_ARRAY", arguments);
      Reenumerated::on = false;
      EXPECT_TRUE(preview.ReachedPoint()) << Describe(result);
      EXPECT_FALSE(preview.InSteps());
      EXPECT_EQ(2u, LayoutChanges(preview.Plan()).size());
      for (const auto& spare : ReleasedSpares(preview.Plan())) released.push_back(spare);
    }
    EXPECT_EQ(std::vector<std::string>(), Reenumerated::ids);
    const std::vector<std::string> after = Held(serial);
    EXPECT_EQ(before, after) << Changes(before, after);
    EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{DriveId(serial, 4), source}}), released);

    const Core::OperationReturn written =
        PerformWith(ArrayWith(serial, 0), "OPERATION_WRITE_REPLACE_ARRAY", arguments);
    EXPECT_TRUE(written.IsSuccess()) << Describe(written);
    Reenumerate();
    EXPECT_EQ("ATTR_VALUE_DRIVE_TYPE_UNASSIGNED", Text(Find(DriveId(serial, 4)), "ATTR_NAME_DRIVE_TYPE"));
    for (const DevicePtr& array : Arrays(serial)) {
      Schema::Array* held = dynamic_cast<Schema::Array*>(array.Get());
      EXPECT_TRUE(held != nullptr && !held->GetSpareDriveMap().Test(4)) << Text(array, "ATTR_NAME_UNIQUE_ID");
    }
  }
}

}  // namespace RefusedWrites
