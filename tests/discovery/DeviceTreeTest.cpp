// The start-up discovery over an estate holding every kind of top-level
// device, and a rescan after the estate changed.

#include <gtest/gtest.h>

#include <set>

#include "common/Stream.h"
#include "common/TraceLog.h"
#include "core/DeviceLock.h"
#include "core/ReenumeratePredicates.h"
#include "discovery/BusRescan.h"
#include "discovery/DeviceTree.h"
#include "discovery/Predicates.h"
#include "registry/Startup.h"
#include "schema/BusRescanSwitch.h"
#include "selksim/Control.h"
#include "tests/discovery/support/DiscoveryBench.h"

using namespace DiscoveryTest;
using nlohmann::json;

namespace {

// Keeps every traced line.
class TraceCapture : public Common::OutputStream {
 public:
  // The data comes with a length and need not end in a null, so exactly that many bytes are
  // appended.
  void Write(const void* data, size_t length) override {
    text->append(static_cast<const char*>(data), length);
  }
  // Shared, so a test can hold the text after the trace streams are cleared and this stream is
  // gone.
  std::shared_ptr<std::string> text = std::make_shared<std::string>();
};

// Positions of the lines in order; npos for a line missing or out of order.
bool InOrder(const std::string& log, std::initializer_list<const char*> lines) {
  // Gives a yes or no: true when each text is found at or after the start of the one before it.
  // Other lines may stand between them.
  size_t at = 0;
  for (const char* line : lines) {
    // The search resumes at the start of the last match, not past its end, so a text contained in
    // the previous one would match at the same place.
    at = log.find(line, at);
    if (at == std::string::npos) {
      return false;
    }
  }
  return true;
}

// Adds the device's own id first, then those of its whole subtree, depth first. A device without
// an id would add whatever Text gives for a missing attribute.
void CollectIds(const DevicePtr& device, std::vector<std::string>& ids) {
  ids.push_back(Text(device, "ATTR_NAME_UNIQUE_ID"));
  std::vector<DevicePtr> children;
  {
    // The lock covers only the copying of the child list. The recursion runs on the copy after the
    // lock is released, so no parent stays locked while its children are visited.
    Core::DeviceLock lock(*device);
    for (Core::DeviceList::iterator it = device->ChildrenBegin(); it != device->ChildrenEnd(); ++it) {
      children.push_back(*it);
    }
  }
  for (const DevicePtr& child : children) {
    CollectIds(child, ids);
  }
}

TEST(DeviceTree, StartupDiscoversEveryKindAndARescanFollowsTheEstate) {
  Load(EveryKind());
  TopLevelReenumeratePredicate early{DevicePtr()};
  RescanDeviceTree(false, early);  // before the root: nothing happens
  // Has to come before the first GetDeviceTreeRoot below, since that call runs the start-up mask
  // and rescan whose trace is checked.
  EnableStartupOperations(false);
  TraceCapture* capture = new TraceCapture();
  // The text is taken before the stream is handed over: the registered shared_ptr owns the capture
  // from then on, and the raw pointer is not used again.
  const std::shared_ptr<std::string> log = capture->text;
  Common::RegisterTraceStream(Common::shared_ptr<Common::OutputStream>(capture));
  const DevicePtr root = GetDeviceTreeRoot();
  // Ends the capture right after the root is built, so the log holds the start-up lines and none
  // from the later rescan.
  Common::ClearTraceStreams();
  EXPECT_TRUE(InOrder(*log, {"Zavo: Mask Controllers", "Zavo: Begin Rescan",
                             "Begin Reenumerate for: MR:", "End Reenumerate", "Zavo: End Rescan"}))
      << *log;
  EXPECT_TRUE(Schema::IsBusRescanEnabled());
  ASSERT_NE(nullptr, root.Get());
  // A second call must return the same device and not build another tree.
  EXPECT_EQ(root.Get(), GetDeviceTreeRoot().Get());
  EXPECT_EQ("Selk 9.40.2", Text(root, "ATTR_NAME_SELK_VERSION"));

  // Local controllers of supported models, keyed by their serial numbers.
  const std::vector<DevicePtr> controllers = ChildrenOfType(root, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER");
  ASSERT_EQ(2u, controllers.size());
  const DevicePtr penrith = ChildWith(root, "ATTR_NAME_UNIQUE_ID", "AC:PCTL-0001");
  ASSERT_NE(nullptr, penrith.Get());
  EXPECT_EQ("ATTR_VALUE_CONTROLLER_NAME_PENRITH", Text(penrith, "ATTR_NAME_CONTROLLER_NAME"));
  EXPECT_EQ("ATTR_VALUE_LOCATION_LOCAL", Text(penrith, "ATTR_NAME_LOCATION"));
  EXPECT_EQ("ATTR_VALUE_BUS_TYPE_PCI", Text(penrith, "ATTR_NAME_BUS_TYPE"));
  EXPECT_EQ("3", Text(penrith, "ATTR_NAME_SLOT"));
  EXPECT_EQ("5", Text(penrith, "ATTR_NAME_PCI_BUS"));
  EXPECT_EQ("2.10", Text(penrith, "ATTR_NAME_FIRMWARE_VERSION"));
  // The unsupported model is not shown under the start-up mask.
  EXPECT_EQ(nullptr, ChildWith(root, "ATTR_NAME_UNIQUE_ID", "AC:PCTL-OLD").Get());

  // The locked-up controller, with its lockup code.
  const std::vector<DevicePtr> failed = ChildrenOfType(root, "ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER");
  ASSERT_EQ(1u, failed.size());
  EXPECT_EQ("4660", Text(failed[0], "ATTR_NAME_FAILED_ARRAY_CONTROLLER_LOCKUP_CODE"));
  EXPECT_EQ("ATTR_VALUE_CONTROLLER_NAME_QUESSEL", Text(failed[0], "ATTR_NAME_CONTROLLER_NAME"));
  EXPECT_EQ("5", Text(failed[0], "ATTR_NAME_SLOT"));

  // One storage system for the box reached through two controllers.
  const std::vector<DevicePtr> systems = ChildrenOfType(root, "ATTR_VALUE_TYPE_STORAGE_SYSTEM");
  ASSERT_EQ(1u, systems.size());
  EXPECT_EQ("SS:CHASSIS-77", Text(systems[0], "ATTR_NAME_UNIQUE_ID"));
  EXPECT_EQ("ATTR_VALUE_STORAGE_SYSTEM_NAME_KESTREL", Text(systems[0], "ATTR_NAME_STORAGE_SYSTEM_NAME"));
  const std::vector<DevicePtr> remotes = ChildrenOfType(systems[0], "ATTR_VALUE_TYPE_ARRAY_CONTROLLER");
  ASSERT_EQ(2u, remotes.size());
  for (const DevicePtr& remote : remotes) {
    EXPECT_EQ("ATTR_VALUE_LOCATION_REMOTE", Text(remote, "ATTR_NAME_LOCATION"));
    EXPECT_EQ("ATTR_VALUE_CONTROLLER_NAME_KESTREL", Text(remote, "ATTR_NAME_CONTROLLER_NAME"));
    EXPECT_EQ("ATTR_VALUE_BUS_TYPE_FIBRE", Text(remote, "ATTR_NAME_BUS_TYPE"));
  }
  EXPECT_NE(nullptr, ChildWith(systems[0], "ATTR_NAME_UNIQUE_ID", "AC:KCTL-A").Get());
  EXPECT_NE(nullptr, ChildWith(systems[0], "ATTR_NAME_UNIQUE_ID", "AC:KCTL-B").Get());

  // Adapters: the fibre adapter, the board and each local controller as a
  // host port.
  const std::vector<DevicePtr> adapters = ChildrenOfType(root, "ATTR_VALUE_TYPE_HBA");
  // One fibre adapter, one board and three local controllers. Only two controllers were shown
  // above, so the host ports are not cut down to the supported models.
  EXPECT_EQ(1u + 1u + 3u, adapters.size());
  const DevicePtr fibre = ChildWith(root, "ATTR_NAME_WWN_PORT", "2100001B32A0B0C0");
  ASSERT_NE(nullptr, fibre.Get());
  EXPECT_EQ("HBA:2100001B32A0B0C0", Text(fibre, "ATTR_NAME_UNIQUE_ID"));
  const DevicePtr board = ChildWith(root, "ATTR_NAME_SERIAL_NUMBER", "HBA-0001");
  ASSERT_NE(nullptr, board.Get());
  EXPECT_EQ("1.20", Text(board, "ATTR_NAME_FIRMWARE_VERSION"));

  // Other makers' controllers, without the USB one.
  const std::vector<DevicePtr> others = ChildrenOfType(root, "ATTR_VALUE_TYPE_NON_TESSAR_CONTROLLER");
  ASSERT_EQ(1u, others.size());
  // The PCI address in hex, two digits each: bus 10, device 3, function 0.
  EXPECT_EQ("NONTSC:0A0300", Text(others[0], "ATTR_NAME_UNIQUE_ID"));
  EXPECT_EQ("Other RAID", Text(others[0], "ATTR_NAME_CONTROLLER_DESCRIPTION"));
  // 287454020 is 0x11223344 in decimal.
  EXPECT_EQ("287454020", Text(others[0], "ATTR_NAME_SUBSYSTEM_ID"));

  std::vector<std::string> ids;
  CollectIds(root, ids);
  // A set drops duplicates, so the sizes are equal only when no id occurs twice anywhere in the
  // tree.
  EXPECT_EQ(ids.size(), std::set<std::string>(ids.begin(), ids.end()).size()) << "unique ids repeat";

  // The snapshot is the start-up tree and stays so.
  const DevicePtr snapshot = GetDeviceTreeSnapshot();
  ASSERT_NE(nullptr, snapshot.Get());
  EXPECT_NE(root.Get(), snapshot.Get());

  // One controller goes, another arrives; a rescan follows.
  json changed = EveryKind();
  // Overwrites the entry with serial PCTL-0002 in place. The list keeps its length, which is why
  // two controllers are still expected after the rescan.
  changed["controllers"][1] = Controller("SELBY", "PCTL-0003", 4);
  Load(changed);
  TopLevelReenumeratePredicate predicate(root);
  RescanDeviceTree(false, predicate);
  EXPECT_NE(nullptr, ChildWith(root, "ATTR_NAME_UNIQUE_ID", "AC:PCTL-0001").Get());
  EXPECT_NE(nullptr, ChildWith(root, "ATTR_NAME_UNIQUE_ID", "AC:PCTL-0003").Get());
  // The rescan must remove what has gone as well as add what is new; the count of two below would
  // also catch a stale device left under another key.
  EXPECT_EQ(nullptr, ChildWith(root, "ATTR_NAME_UNIQUE_ID", "AC:PCTL-0002").Get());
  EXPECT_EQ(2u, ChildrenOfType(root, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER").size());
  EXPECT_EQ(1u, ChildrenOfType(root, "ATTR_VALUE_TYPE_STORAGE_SYSTEM").size());
  EXPECT_EQ(2u, ChildrenOfType(snapshot, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER").size());
  // The controller that left the live tree is still in the snapshot, so a rescan of the root
  // doesn't write through to it.
  EXPECT_NE(nullptr, ChildWith(snapshot, "ATTR_NAME_UNIQUE_ID", "AC:PCTL-0002").Get());
}

TEST(DeviceTree, TopLevelDevicesAndReenumerationEntries) {
  // Loads no estate of its own: it works on the process-wide tree and the changed estate left by
  // the test before, so it depends on running after it.
  const DevicePtr root = GetDeviceTreeRoot();
  Core::Device::ReenumeratePredicate everything;
  // A null device is accepted and gives an empty result.
  EXPECT_EQ(0u, ReenumerateDevice(DevicePtr(), true, everything).Size());

  EXPECT_EQ(root.Get(), FindTopLevelDevice(root).Get());
  const DevicePtr controller = ChildWith(root, "ATTR_NAME_UNIQUE_ID", "AC:PCTL-0001");
  ASSERT_NE(nullptr, controller.Get());
  EXPECT_EQ(controller.Get(), FindTopLevelDevice(controller).Get());
  const DevicePtr system = ChildrenOfType(root, "ATTR_VALUE_TYPE_STORAGE_SYSTEM").at(0);
  const DevicePtr remote = ChildrenOfType(system, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER").at(0);
  // Type alone doesn't decide this. The remote controller has the same type as the local one
  // above, but sits under a storage system, and the search climbs to that system.
  EXPECT_FALSE(IsTopLevelDevice(remote));
  EXPECT_EQ(system.Get(), FindTopLevelDevice(remote).Get());
  const DevicePtr adapter = ChildrenOfType(root, "ATTR_VALUE_TYPE_HBA").at(0);
  EXPECT_EQ(adapter.Get(), FindTopLevelDevice(adapter).Get());
  const DevicePtr failed = ChildrenOfType(root, "ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER").at(0);
  // Hanging directly under the root is not enough either: a failed controller is no top-level
  // device.
  EXPECT_FALSE(IsTopLevelDevice(failed));

  // Re-enumerating a controller keeps it; with switching, bus rescans end as
  // last chosen, whatever they were.
  Schema::SetBusRescanEnabled(false);
  ApplicationReenumeratePredicate application;
  ReenumerateDevice(controller, true, application);
  EXPECT_TRUE(Schema::IsBusRescanEnabled());
  EXPECT_NE(nullptr, ChildWith(root, "ATTR_NAME_UNIQUE_ID", "AC:PCTL-0001").Get());
}

// The bus rescan type chosen on the root stays through every kind of
// re-enumeration that follows: the one after a write on the root, which
// resets the call cache (whose first enumeration turns the library's
// rescans off), a rescan of the tree with switching, and a controller's.
TEST(DeviceTree, TheBusRescanTypeChosenOutlivesEveryReenumeration) {
  EnableStartupOperations(false);
  const DevicePtr root = GetDeviceTreeRoot();
  ASSERT_NE(nullptr, root.Get());
  // One operation serves the whole test: it writes each type and, through GetCapabilities, reports
  // the type in force.
  Common::shared_ptr<Core::DeviceOperation> operation = root->GetOperation("OPERATION_WRITE_BUS_RESCAN_TYPE");
  ASSERT_NE(nullptr, operation.Get());
  // Two separate states are expected for each type: the program's own rescan switch and whether
  // the library may rescan. They part ways for DISCOVERY_DISABLED, where the switch is on but the
  // library is held back.
  struct Case {
    const char* type;
    bool switchOn;
    bool libraryAllowed;
  };
  // ALL_ENABLED comes twice, so it is reached once from everything off and once from only the
  // library off. It also comes last, which leaves both states on at the end.
  const Case cases[] = {{"ATTR_VALUE_BUS_RESCAN_TYPE_ALL_DISABLED", false, false},
                        {"ATTR_VALUE_BUS_RESCAN_TYPE_ALL_ENABLED", true, true},
                        {"ATTR_VALUE_BUS_RESCAN_TYPE_DISCOVERY_DISABLED", true, false},
                        {"ATTR_VALUE_BUS_RESCAN_TYPE_ALL_ENABLED", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    AddArgument(*operation, "ATTR_NAME_BUS_RESCAN_TYPE", c.type);
    // The passes below mean nothing unless the type was written, so a failed write ends the test
    // here.
    ASSERT_TRUE(root->Perform(operation).IsSuccess());
    const struct {
      const char* what;
      bool onController;
      // The passes run one after another with no new write between them, so a type lost in one
      // pass would also show in those after it.
      bool switching;
    } passes[] = {{"after a write on the root", false, false},
                  {"a rescan of the tree", false, true},
                  {"a controller's", true, true},
                  {"a controller's after a write on it", true, false}};
    for (const auto& pass : passes) {
      SCOPED_TRACE(pass.what);
      ApplicationReenumeratePredicate application;
      // The controller is looked up again for each pass instead of being held across
      // re-enumerations, and at(0) throws if none is left.
      ReenumerateDevice(
          pass.onController ? ChildrenOfType(root, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER").at(0) : root,
          pass.switching, application);
      // The reported type is checked along with both states, so a description that still names the
      // right type can't hide a switch that has drifted.
      EXPECT_EQ(std::vector<std::string>({c.type}),
                Current(operation->GetCapabilities(root), "ATTR_NAME_BUS_RESCAN_TYPE"));
      EXPECT_EQ(c.switchOn, Schema::IsBusRescanEnabled());
      EXPECT_EQ(c.libraryAllowed, IsLibraryRescanAllowed());
    }
  }
}

}  // namespace
