/*
 * Builds a one-controller estate for the join and split tests and reads the resulting layout back
 * in two ways. Layout, ArrayOn, LogicalDriveNumbered and DriveId search the engine's tree, while
 * SensedConfiguration asks the controller itself by command. They take the controller's unique id
 * and look it up on each call, so a test need not hold device pointers across Reenumerate. The
 * tree shows a change only after it has been enumerated again.
 */
#include "tests/operations/transform/support/SplitMirrorBench.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include "commands/ControllerCommand.h"
#include "commands/ControllerTraits.h"
#include "core/DeviceFinder.h"
#include "core/DeviceLookup.h"
#include "core/Filter.h"
#include "discovery/DeviceTree.h"
#include "registry/Startup.h"
#include "schema/Array.h"
#include "schema/LogicalDrive.h"
#include "selksim/Control.h"

namespace SplitMirrorTest {

nlohmann::json Estate(const std::string& serial, const nlohmann::json& arrays, unsigned driveCount) {
  nlohmann::json controller = DiscoveryTest::Controller("PENRITH", serial, 3);
  nlohmann::json drives = nlohmann::json::array();
  for (unsigned i = 0; i < driveCount; ++i) {
    drives.push_back({{"number", i}, {"blocks", 100000000}, {"port", "1I"}, {"box", 1}, {"bay", i + 1}});
  }
  controller["physicalDrives"] = drives;
  controller["arrays"] = arrays;
  return DiscoveryTest::OneControllerEstate(controller);
}

// Drives 0 and 1 with logical drive 1 of level X print as "{drives 0 1; logical 1:X}". GoogleTest
// uses this operator to show both sides when a comparison of views fails.
std::ostream& operator<<(std::ostream& out, const ArrayView& view) {
  out << "{drives";
  for (unsigned d : view.drives) out << " " << d;
  out << "; logical";
  for (const auto& [number, raid] : view.logicalDrives) out << " " << number << ":" << raid;
  return out << "}";
}

std::vector<ArrayView> Layout(const std::string& controllerId) {
  std::vector<ArrayView> layout;
  const Core::DeviceList arrays = FindArrays(Find(controllerId));
  for (Core::DeviceList::const_iterator it = arrays.Begin(); it != arrays.End(); ++it) {
    Schema::Array* array = dynamic_cast<Schema::Array*>(it->Get());
    if (array == nullptr) continue;
    ArrayView view;
    const std::set<unsigned> members = DiscoveryTest::MapMembers(array->GetDataDriveMap());
    view.drives = members;
    const Core::DeviceList drives = FindLogicalDrives(*it);
    for (Core::DeviceList::const_iterator d = drives.Begin(); d != drives.End(); ++d) {
      Schema::LogicalDrive* logical = dynamic_cast<Schema::LogicalDrive*>(d->Get());
      if (logical == nullptr) continue;
      view.logicalDrives.emplace_back(logical->GetDriveNumber(), DiscoveryTest::Text(*d, "ATTR_NAME_RAID"));
    }
    // ArrayView compares its logical drives as a vector, where order counts, so they are sorted by
    // number to keep the walk order of the tree out of the comparison.
    std::sort(view.logicalDrives.begin(), view.logicalDrives.end());
    layout.push_back(view);
  }
  // A std::set iterates in ascending order, so begin() is the lowest drive number: arrays on {4,5}
  // and {0,1} come out as {0,1}, {4,5}. Expected layouts must be written in that order.
  std::sort(layout.begin(), layout.end(),
            [](const ArrayView& a, const ArrayView& b) { return *a.drives.begin() < *b.drives.begin(); });
  return layout;
}

DevicePtr ArrayOn(const std::string& controllerId, const std::set<unsigned>& drives) {
  const Core::DeviceList arrays = FindArrays(Find(controllerId));
  for (Core::DeviceList::const_iterator it = arrays.Begin(); it != arrays.End(); ++it) {
    Schema::Array* array = dynamic_cast<Schema::Array*>(it->Get());
    // The sets must be equal, not merely overlap: asking for {0,1} does not find an array on
    // {0,1,2}.
    if (array != nullptr && DiscoveryTest::MapMembers(array->GetDataDriveMap()) == drives) return *it;
  }
  return DevicePtr();
}

DevicePtr LogicalDriveNumbered(const std::string& controllerId, unsigned number) {
  const Core::DeviceList drives = FindLogicalDrives(Find(controllerId));
  for (Core::DeviceList::const_iterator it = drives.Begin(); it != drives.End(); ++it) {
    Schema::LogicalDrive* logical = dynamic_cast<Schema::LogicalDrive*>(it->Get());
    if (logical != nullptr && logical->GetDriveNumber() == number) return *it;
  }
  return DevicePtr();
}

std::string DriveId(const std::string& controllerId, unsigned number) {
  Core::DeviceFinder finder(Find(controllerId));
  // The type is matched along with the number, so another kind of device with the same number is
  // not returned. The number is matched as decimal text.
  finder.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"));
  finder.AddAttribute(Core::Attribute("ATTR_NAME_DEVICE_NUMBER", std::to_string(number).c_str()));
  const DevicePtr drive = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
  return drive.Get() != nullptr ? DiscoveryTest::Text(drive, "ATTR_NAME_UNIQUE_ID") : std::string();
}

_LOGICAL_DRIVE_CONFIG SensedConfiguration(const std::string& controllerId, unsigned number) {
  BMICDevice* controller = dynamic_cast<BMICDevice*>(Find(controllerId).Get());
  SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> sense(uint16_t(number), 0, 0);
  // EXPECT_NE records the failure but does not leave the function, so the null check below is
  // still needed before the controller is dereferenced. A zeroed block comes back when there is no
  // controller or the command fails; a failed command adds no test failure here, so callers have
  // to check the fields they rely on.
  EXPECT_NE(nullptr, controller);
  if (controller == nullptr || !sense.Perform(*controller)) return _LOGICAL_DRIVE_CONFIG{};
  return *sense.Data();
}

}  // namespace SplitMirrorTest
