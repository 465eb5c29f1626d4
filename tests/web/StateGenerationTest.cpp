// The state generation (core/PassMemo.h) over the default estate, through
// the requests the pages send and the engine's own setters: after every
// kind of change, whenever "device.js" as written differs from before, the
// generation moved; written again with the generation where it was, it is
// the same; and what changes nothing a reader sees (a read, a Refresh that
// finds everything as it was, a value set to the one it had, a switch
// switched and put back) leaves the generation where it was.

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/DeviceFinder.h"
#include "core/DeviceLookup.h"
#include "core/EngineLock.h"
#include "core/EngineState.h"
#include "core/PassMemo.h"
#include "discovery/CodeNames.h"
#include "discovery/DeviceTree.h"
#include "schema/BusRescanSwitch.h"
#include "selk/Library.h"
#include "selksim/Control.h"
#include "tests/web/support/SharedEngine.h"
#include "tests/web/support/Tree.h"
#include "web/LanguageMapper.h"
#include "web/jsproxy/StorageJSProxy.h"

namespace {

typedef Common::shared_ptr<Core::Device> DevicePtr;

// The state as the next request finds it: the settings changed since the
// last one settled at its start (core/EngineState.h).
void Settled() {
  Core::EngineLock lock;
  Core::EngineState::Current().Settle();
}

// "device.js" of the whole tree, as the tree's mark is worked out from it
// within a request.
std::string Written() {
  Settled();
  Core::EngineLock lock;
  std::ostringstream out;
  {
    ZAVOWEBCORE::StorageJSProxy writer(out);
    writer.WriteTree(GetDeviceTreeRoot(), ZAVOWEBCORE::StorageJSProxy::MapperPtr(ZAVOWEBCORE::GetLanguageMapper("en")),
                     5000, ZAVOWEBCORE::StorageJSProxy::FULL, false);
  }
  return out.str();
}

// The first device of the type at or below the start, with the attribute
// when one is given.
DevicePtr First(const DevicePtr& start, const char* type, const char* name = nullptr,
                const char* value = nullptr) {
  Core::EngineLock lock;
  Core::DeviceFinder finder(start);
  finder.AddAttribute(Core::Attribute(Core::Device::ATTR_NAME_TYPE, type));
  if (name != nullptr) finder.AddAttribute(Core::Attribute(name, value));
  return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
}

std::string IdOf(const DevicePtr& device) {
  const Common::string id = device->GetValueString(Core::Device::ATTR_NAME_UNIQUE_ID);
  return std::string(id.CStr(), id.Length());
}

enum class Moves { kNo, kYes, kEither };

struct Step {
  const char* what;
  std::function<void()> run;
  Moves moves;
};

class StateGenerationTest : public WebTest::SharedEngineTest {
 protected:
  static std::string Status(const WebTest::ActionReply& reply) {
    return reply.result.value("ATTR_NAME_STATUS", "");
  }
  // Written and the device read again, as the pages write; or written
  // alone, so that only the setter the write calls can move the generation.
  static void Write(const std::string& device, const char* operation, const std::string& arguments,
                    bool reread = true) {
    const WebTest::ActionReply reply =
        Session().Act({.device = device, .operation = operation, .arguments = arguments, .reenumerate = reread});
    EXPECT_EQ(Status(reply), "ATTR_VALUE_STATUS_SUCCESS") << operation << ": " << reply.reply.body;
  }
};

TEST_F(StateGenerationTest, WheneverTheWrittenTreeDiffersTheGenerationMovedAndOnlyARealChangeMovesIt) {
  // The first local controller (the simulator's controller 0) and its first
  // logical drive.
  const DevicePtr controller = First(GetDeviceTreeRoot(), "ATTR_VALUE_TYPE_ARRAY_CONTROLLER",
                                     "ATTR_NAME_LOCATION", "ATTR_VALUE_LOCATION_LOCAL");
  ASSERT_NE(controller.Get(), nullptr);
  const DevicePtr logical = First(controller, "ATTR_VALUE_TYPE_LOGICAL_DRIVE");
  ASSERT_NE(controller.Get(), nullptr);
  ASSERT_NE(logical.Get(), nullptr);
  const std::string controllerId = IdOf(controller);
  const std::string logicalId = IdOf(logical);
  const std::string label = std::string(logical->GetValueString("ATTR_NAME_LOGICAL_DRIVE_NAME").CStr());
  const std::string renamed = label == "Generation" ? "Generations" : "Generation";
  const auto setAttribute = [&](const char* value) {
    Core::EngineLock lock;
    logical->SetAttribute(Core::Attribute("ATTR_NAME_GENERATION_TEST", value));
  };
  const auto busRescan = [](const char* type) {
    Write("MR:0", "OPERATION_WRITE_BUS_RESCAN_TYPE", WebTest::Set("ATTR_NAME_BUS_RESCAN_TYPE", type));
  };
  const auto capability = [](const char* name, const char* value) {
    Core::EngineLock lock;
    EXPECT_TRUE(SetCapabilityMaskSwitch(name, value));
  };
  const auto rescanSwitch = [](bool on) {
    Core::EngineLock lock;
    Schema::SetBusRescanEnabled(on);
  };
  const auto cache = [](const char* virtualState) {
    Write("MR:0", "OPERATION_WRITE_CACHE_SETTINGS",
          WebTest::Set("ATTR_NAME_CACHEMOD", "ATTR_VALUE_CACHEMOD_ENABLED") +
              WebTest::Set("ATTR_NAME_VIRTUAL_STATE", virtualState) +
              WebTest::Set("ATTR_NAME_DEVICE_CACHE_DEFAULT", "ATTR_VALUE_DEVICE_CACHE_DEFAULT_ENABLED"),
          false);
  };
  // A storage system name the discovery mask offers that no device of the
  // estate has: listing it changes the mask the root's write shows, and no
  // device.
  std::string unseen;
  {
    Core::EngineLock lock;
    const Discovery::CodeNameTable& names = Discovery::StorageSystemNameTable();
    for (Discovery::CodeNameTable::const_iterator it = names.Begin(); it != names.End(); ++it) {
      const Common::string& name = it->second;
      Core::DeviceFinder finder(GetDeviceTreeRoot());
      finder.AddAttribute(Core::Attribute("ATTR_NAME_STORAGE_SYSTEM_NAME", name));
      if (finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN).Get() == nullptr) {
        unseen = std::string(name.CStr(), name.Length());
        break;
      }
    }
  }
  ASSERT_FALSE(unseen.empty());
  const auto mask = [](const std::string& listed) {
    // A deny list of the name, else of none: the lists emptied, not left
    // out (which keeps them as they are).
    std::string arguments = WebTest::Set("ATTR_NAME_MASK_TYPE", "ATTR_VALUE_MASK_TYPE_DISABLED") +
                            WebTest::Items({{"ATTR_NAME_CONTROLLER_NAME", "", "GUI_VALUE_OP_TYPE_CLEAR"}});
    arguments += listed.empty()
                     ? WebTest::Items({{"ATTR_NAME_STORAGE_SYSTEM_NAME", "", "GUI_VALUE_OP_TYPE_CLEAR"}})
                     : WebTest::Set("ATTR_NAME_STORAGE_SYSTEM_NAME", listed);
    Write("MR:0", "OPERATION_WRITE_ALLOWED_CONTROLLER_DISCOVERY", arguments, false);
  };
  std::string made;  // the array Create Array made

  const std::vector<Step> steps = {
      {"the tree read", [] { Session().Tree(); }, Moves::kNo},
      {"a Refresh that finds the estate as it was", [] { Session().Poll(); }, Moves::kNo},
      {"the controller opened: its lock taken and the controller read again",
       [&] { Session().Open(controllerId); }, Moves::kNo},
      {"a look", [] { Session().Request("device.js", "GUI_NAME_TREE_MARK=none"); }, Moves::kNo},
      {"a label written",
       [&] {
         Write(logicalId, "OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME",
               WebTest::Set("ATTR_NAME_LOGICAL_DRIVE_NAME", renamed));
       },
       Moves::kYes},
      {"the same label written again",
       [&] {
         Write(logicalId, "OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME",
               WebTest::Set("ATTR_NAME_LOGICAL_DRIVE_NAME", renamed));
       },
       Moves::kNo},
      {"an attribute set", [&] { setAttribute("one"); }, Moves::kYes},
      {"the attribute set to the value it has", [&] { setAttribute("one"); }, Moves::kNo},
      {"the attribute set to another value", [&] { setAttribute("two"); }, Moves::kYes},
      {"the attribute removed",
       [&] {
         Core::EngineLock lock;
         logical->RemoveAttribute("ATTR_NAME_GENERATION_TEST");
       },
       Moves::kYes},
      {"the bus rescan switch switched off and back on", [&] { rescanSwitch(false), rescanSwitch(true); },
       Moves::kNo},
      {"the bus rescan switch switched off", [&] { rescanSwitch(false); }, Moves::kYes},
      {"the bus rescan switch back on", [&] { rescanSwitch(true); }, Moves::kYes},
      {"the library's bus rescans turned off and back on",
       [] {
         Core::EngineLock lock;
         Selk::SetBusRescanOption(0);
         Selk::SetBusRescanOption(1);
       },
       Moves::kNo},
      {"the bus rescan type written", [&] { busRescan("ATTR_VALUE_BUS_RESCAN_TYPE_DISCOVERY_DISABLED"); },
       Moves::kYes},
      {"the bus rescan type written as it is", [&] { busRescan("ATTR_VALUE_BUS_RESCAN_TYPE_DISCOVERY_DISABLED"); },
       Moves::kNo},
      {"the bus rescan type written back", [&] { busRescan("ATTR_VALUE_BUS_RESCAN_TYPE_ALL_ENABLED"); },
       Moves::kYes},
      {"a capability switch set as it is",
       [&] { capability("ATTR_NAME_CAPABILITY_MASK_ZAVO", "ATTR_VALUE_CAPABILITY_MASK_ZAVO_ENABLE"); },
       Moves::kNo},
      {"a capability switch turned off",
       [&] { capability("ATTR_NAME_CAPABILITY_MASK_ZAVO", "ATTR_VALUE_CAPABILITY_MASK_ZAVO_DISABLE"); },
       Moves::kYes},
      {"the capability switch turned on again",
       [&] { capability("ATTR_NAME_CAPABILITY_MASK_ZAVO", "ATTR_VALUE_CAPABILITY_MASK_ZAVO_ENABLE"); },
       Moves::kYes},
      {"the call cache's switches written as they are",
       [] {
         Write("MR:0", "OPERATION_WRITE_CACHE_SETTINGS",
               WebTest::Set("ATTR_NAME_CACHEMOD", "ATTR_VALUE_CACHEMOD_ENABLED") +
                   WebTest::Set("ATTR_NAME_VIRTUAL_STATE", "ATTR_VALUE_VIRTUAL_STATE_DISABLED") +
                   WebTest::Set("ATTR_NAME_DEVICE_CACHE_DEFAULT", "ATTR_VALUE_DEVICE_CACHE_DEFAULT_ENABLED"));
       },
       Moves::kNo},
      // The default estate shows no virtual state.
      {"the call cache's virtual state turned on", [&] { cache("ATTR_VALUE_VIRTUAL_STATE_ENABLED"); },
       Moves::kEither},
      {"the call cache's virtual state turned off", [&] { cache("ATTR_VALUE_VIRTUAL_STATE_DISABLED"); },
       Moves::kEither},
      {"an array made on a free drive, kept until its first logical drive",
       [&] {
         const WebTest::ActionReply reply =
             Session().Act({.device = controllerId,
                            .operation = "OPERATION_WRITE_CREATE_ARRAY",
                            .arguments = WebTest::Set("ATTR_NAME_UNIQUE_ID", controllerId + ",PD:11"),
                            .reenumerate = true});
         EXPECT_EQ(Status(reply), "ATTR_VALUE_STATUS_SUCCESS") << reply.reply.body;
         const std::vector<nlohmann::json> arrays = WebTest::DevicesOf(Session().Tree(), "ATTR_VALUE_TYPE_ARRAY");
         for (const nlohmann::json& array : arrays) {
           const nlohmann::json* drive = WebTest::FindById(array, controllerId + ",PD:11");
           if (drive != nullptr) made = WebTest::IdOf(array);
         }
         EXPECT_FALSE(made.empty());
       },
       Moves::kYes},
      {"the array deleted", [&] { Write(made, "OPERATION_WRITE_DELETE_ARRAY", ""); }, Moves::kYes},
      {"a drive the controller failed by itself, read for the library's notices",
       [] {
         ASSERT_TRUE(SelkSim::Control::FailDrive(0, 10));
         SelkSim::Control::WaitForNotices();
         Session().Tree();
       },
       Moves::kYes},
      {"a Refresh after it", [] { Session().Poll(); }, Moves::kNo},
      // Last, since the mask governs the re-reads of the steps before: one
      // that allows every controller (the estate's own may differ), the same
      // again, one that also hides a storage system that no device is, and
      // back.
      {"the discovery mask set to allow every controller", [&] { mask(""); }, Moves::kEither},
      {"the discovery mask written as it is", [&] { mask(""); }, Moves::kNo},
      {"the discovery mask listing a name no device has", [&] { mask(unseen); }, Moves::kYes},
      {"the discovery mask written back", [&] { mask(""); }, Moves::kYes},
  };

  Session().Poll();
  std::string written = Written();
  uint64_t generation;
  {
    Core::EngineLock lock;
    generation = Core::StateGeneration();
  }
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.run();
    Settled();
    const std::string now = Written();
    uint64_t after;
    {
      Core::EngineLock lock;
      after = Core::StateGeneration();
    }
    if (now != written) EXPECT_NE(after, generation) << "the tree as written changed, the generation did not";
    if (step.moves == Moves::kNo) EXPECT_EQ(after, generation) << "nothing changed, yet the generation moved";
    if (step.moves == Moves::kYes) EXPECT_NE(now, written) << "the step changed nothing the tree shows";
    // Written again at the same generation: the same tree.
    EXPECT_EQ(Written(), now);
    {
      Core::EngineLock lock;
      EXPECT_EQ(Core::StateGeneration(), after) << "writing the tree changed its state";
    }
    written = now;
    generation = after;
  }
}

}  // namespace
