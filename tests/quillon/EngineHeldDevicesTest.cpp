// What one session holds and what another may do meanwhile, over HTTP on
// loopback with the default estate and its state file. A preview answers
// about the lock as its write would, but takes, releases and sends nothing
// for it: the storage system's own lock stays as it was and so does who
// holds what. A write on the root (the discovery mask, the capability
// switches, the bus rescan type, the call cache) waits only for the work it
// would change on a device another session holds, and says which device
// and why; the others run, whoever else holds what.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "tests/quillon/support/QuillonRun.h"
#include "tests/support/TempDir.h"
#include "tests/web/support/Node.h"
#include "tests/web/support/Replies.h"
#include "tests/web/support/Tree.h"

// Its own names, apart from those of the files it is compiled with.
namespace EngineHeldDevicesFile {

using QuillonTest::Client;
using QuillonTest::Get;
using QuillonTest::HttpReply;
using QuillonTest::Post;

namespace {

constexpr char kController[] = "AC:PWTLK0BRH6V0QK";
constexpr char kLogicalDrive[] = "AC:PWTLK0BRH6V0QK,LD:0";
constexpr char kOtherController[] = "NONTSC:070000";
constexpr char kStorageSystem[] = "SS:KSX2000A7731";
constexpr char kRoot[] = "MR:0";
constexpr char kSet[] = "GUI_VALUE_OP_TYPE_SET";

std::string HeldReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string HeldStatusOf(const HttpReply& reply) { return WebTest::StatusOf(reply.body); }

// The value a script statement of the reply gives `name` ("" when none).
std::string HeldValueOf(const HttpReply& reply, const std::string& name) {
  const std::string mark = name + "=\"";
  const size_t at = reply.body.rfind(mark);
  if (at == std::string::npos) return std::string();
  const size_t start = at + mark.size();
  return reply.body.substr(start, reply.body.find('"', start) - start);
}

std::string HeldResultOf(const HttpReply& reply) {
  return HeldValueOf(reply, "d1.opReturnAttributes[\"ATTR_NAME_STATUS\"]");
}

class EngineHeldDevicesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    runtime = new ZavoTest::ScopedRuntimeDir();
    dir = new ZavoTest::TempDir();
    std::filesystem::create_directories(dir->Path() + "/html");
    std::ofstream(dir->Path() + "/quillon.conf") << "[Apps\\Zavotek]\n"
                                                 << "Module = " << ZAVOCORE_LIBRARY << "\n"
                                                 << "Entry = QuillonExtensionProc\n"
                                                 << "UrlBase = " << dir->Path() << "/html\n";
    setenv("SELKSIM_SCENARIO", ZAVO_SOURCE_DIR "/selksim/scenarios/default.json", 1);
    setenv("SELKSIM_STATE", State().c_str(), 1);
    run = new QuillonTest::QuillonRun(dir->Path() + "/quillon.conf", 0);
    ASSERT_GT(run->WaitServing(), 0) << run->Errors();
    client = run->OpenPrintedAddress();
    ASSERT_FALSE(client.cookie.empty()) << run->Out();
    // The estate, brought in below the controllers.
    ASSERT_EQ(Get(client, "/Zavotek/device.js?GUI_NAME_INCLUDE_HEADERS_ONLY=GUI_VALUE_TRUE").status, 200);
  }
  static void TearDownTestSuite() {
    if (run != nullptr) run->Finish();
    delete run;
    run = nullptr;
    delete dir;
    dir = nullptr;
    delete runtime;
    runtime = nullptr;
    unsetenv("SELKSIM_STATE");
  }

  static std::string State() { return dir->Path() + "/state.json"; }

  // The simulated estate as its state file holds it: written at its first
  // change, the scenario until then.
  static nlohmann::json Estate() {
    const std::string text = HeldReadFile(State());
    return nlohmann::json::parse(text.empty() ? HeldReadFile(ZAVO_SOURCE_DIR "/selksim/scenarios/default.json")
                                              : text);
  }
  // Who holds the storage system's own lock, as the box itself says.
  static std::string BoxLock() { return Estate()["storageSystems"][0].value("lock", "none"); }

  static std::string NewSession() {
    return WebTest::SessionKeyOf(Get(client, "/Zavotek/device.js?GUI_NAME_DEPTH=0").body);
  }

  // A tree request naming the device, as the page asks for its lock.
  static HttpReply Hold(const std::string& key, const std::string& device, const std::string& extra = "") {
    return Get(client, "/Zavotek/device.js?ZAVO_USER_SESSION_KEY=" + key +
                           "&GUI_NAME_WORKING_DEVICE_ID=" + device + "&GUI_NAME_DEPTH=0" + extra);
  }

  // Who holds the device's lock as the session's look hears it: "OK" the
  // session, "CL" another, "" nobody.
  static std::string LockOf(const std::string& key, const std::string& device) {
    const HttpReply reply = Get(client, "/Zavotek/device.js?ZAVO_USER_SESSION_KEY=" + key +
                                            "&GUI_NAME_TREE_MARK=m&GUI_NAME_LOCK_STATE_OF=" + device);
    return reply.status == 200 ? HeldValueOf(reply, "g_lockState") : "HTTP " + std::to_string(reply.status);
  }

  static HttpReply Act(const std::string& key, const std::string& items) {
    return Post(client, "/Zavotek/action.js", "ZAVO_LANG=en&ZAVO_USER_SESSION_KEY=" + key + "&" + items);
  }

  static HttpReply Leave(const std::string& key) {
    return Post(client, "/Zavotek/sessionexit.js", "ZAVO_USER_SESSION_KEY=" + key);
  }

  // The value the root's operation now marks current for the argument, as
  // its description in a tree read says ("" when none, "?" without the
  // operation).
  static std::string CurrentOnRoot(const std::string& key, const std::string& operation,
                                   const std::string& argument) {
    const HttpReply tree =
        Get(client, "/Zavotek/device.js?ZAVO_USER_SESSION_KEY=" + key + "&GUI_NAME_WORKING_DEVICE_ID=" + kRoot +
                        "&GUI_NAME_DEPTH=0&GUI_NAME_INCLUDE_OPERATIONS=GUI_VALUE_TRUE");
    return WebTest::EvaluateInNode(
        *dir, WebTest::kDeviceShim, WebTest::AnswerOf(tree.body),
        "const op = d1.ops.find((o) => o.name === '" + operation + "');\n"
        "const walk = (node) => {\n"
        "  for (const c of node.children) {\n"
        "    if (c.isClass && c.meta.ATTR_NAME_ATTRIBUTE_NAME === '" + argument + "') {\n"
        "      const i = c.children.find((i) => i.attrs.ATTR_NAME_CURRENT_VALUE === 'ATTR_VALUE_CURRENT_VALUE_TRUE');\n"
        "      if (i) return i.attrs['" + argument + "'];\n"
        "    }\n"
        "    const found = walk(c);\n"
        "    if (found) return found;\n"
        "  }\n"
        "  return '';\n"
        "};\n"
        "process.stdout.write(op ? walk(op.cap) : '?');");
  }

  static inline ZavoTest::ScopedRuntimeDir* runtime;
  static inline ZavoTest::TempDir* dir;
  static inline QuillonTest::QuillonRun* run;
  static inline Client client;
};

// A holds the controller; C, a new session, holds nothing. Each preview
// answers as its write would about the lock (the write could take a free
// device, or A's controller with Override, so the preview goes on; a drive
// of A's controller is "CL", Override or not) and leaves the locks as they
// were: the storage system's own lock, this engine's locks, A's hold even
// under C's Override. A's own preview keeps A's lock.
TEST_F(EngineHeldDevicesTest, APreviewTakesNoLockTheSessionDoesNotHold) {
  const std::string a = NewSession();
  const std::string c = NewSession();
  ASSERT_EQ(HeldStatusOf(Hold(a, kController)), "OK");
  ASSERT_EQ(BoxLock(), "none");
  const auto on = [](const std::string& device, const std::string& operation) {
    return std::string("GUI_NAME_PREVIEW=GUI_VALUE_TRUE=") + kSet + "&GUI_NAME_WORKING_DEVICE_ID=" + device + "=" +
           kSet + "&GUI_NAME=" + operation + "=" + kSet;
  };
  const std::string boxName = on(kStorageSystem, "OPERATION_WRITE_MANAGE_BOX_NAME") +
                              "&ATTR_NAME_BOX_NAME=Previewed=" + kSet;
  const std::string label = on(kLogicalDrive, "OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME") +
                            "&ATTR_NAME_LOGICAL_DRIVE_NAME=Previewed=" + kSet;
  const std::string cache = on(kOtherController, "OPERATION_WRITE_CACHE_SETTINGS") +
                            "&ATTR_NAME_DEVICE_CACHE=ATTR_VALUE_DEVICE_CACHE_DISABLED=" + kSet;
  const std::string controllerCache = on(kController, "OPERATION_WRITE_CACHE_SETTINGS") +
                                      "&ATTR_NAME_DEVICE_CACHE=ATTR_VALUE_DEVICE_CACHE_DISABLED=" + kSet;
  const struct {
    const char* what;
    std::string key;
    std::string items;
    const char* status;
    const char* result;  // the operation's status; "" when it did not run
  } cases[] = {
      {"the box name of the free storage system", c, boxName, "OK", "ATTR_VALUE_STATUS_SUCCESS"},
      {"the same with Retry", c, boxName + "&GUI_VALUE_RETRY_CONTROLLER_LOCK=1", "OK",
       "ATTR_VALUE_STATUS_SUCCESS"},
      {"the same with Override", c, boxName + "&GUI_VALUE_OVERRIDE_CONTROLLER_LOCK=1", "OK",
       "ATTR_VALUE_STATUS_SUCCESS"},
      {"the free controller's cache", c, cache, "OK", "ATTR_VALUE_STATUS_SUCCESS"},
      {"a label on the controller A holds", c, label, "CL", ""},
      {"the same with Override, which names a drive below the controller", c,
       label + "&GUI_VALUE_OVERRIDE_CONTROLLER_LOCK=1", "CL", ""},
      {"the cache of the controller A holds, with Override, which the write would take", c,
       controllerCache + "&GUI_VALUE_OVERRIDE_CONTROLLER_LOCK=1", "OK", "ATTR_VALUE_STATUS_SUCCESS"},
      {"A's own label", a, label, "OK", "ATTR_VALUE_STATUS_SUCCESS"},
  };
  for (const auto& step : cases) {
    SCOPED_TRACE(step.what);
    const std::string before = HeldReadFile(State());
    const HttpReply reply = Act(step.key, step.items);
    EXPECT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(HeldStatusOf(reply), step.status) << reply.body;
    EXPECT_EQ(HeldResultOf(reply), step.result) << reply.body;
    // Nothing reached the estate, the box's own lock among it.
    EXPECT_TRUE(HeldReadFile(State()) == before) << "the estate's state file changed";
    EXPECT_EQ(BoxLock(), "none");
    // Who holds what is as it was.
    EXPECT_EQ(LockOf(a, kController), "OK");
    EXPECT_EQ(LockOf(c, kController), "CL");
    for (const char* device : {kStorageSystem, kOtherController}) {
      EXPECT_EQ(LockOf(c, device), "") << device;
      EXPECT_EQ(LockOf(a, device), "") << device;
    }
  }

  // The write takes what its preview said it could: the storage system's
  // own lock with this engine's, and the name.
  const HttpReply written = Act(c, boxName.substr(boxName.find('&') + 1));
  EXPECT_EQ(HeldStatusOf(written), "OK") << written.body;
  EXPECT_EQ(HeldResultOf(written), "ATTR_VALUE_STATUS_SUCCESS") << written.body;
  EXPECT_EQ(BoxLock(), "thisHost");
  EXPECT_EQ(LockOf(c, kStorageSystem), "OK");
  EXPECT_NE(HeldReadFile(State()).find("Previewed"), std::string::npos);
  for (const std::string& key : {a, c}) ASSERT_EQ(Leave(key).status, 200);
}

// H holds the controller, the other maker's controller and the storage
// system, and wrote a root setting itself. W's root writes, each previewed
// and then written: those that leave H's work alone run (and show in the
// root's description, read afresh); those that would change it are refused
// as a request on the device is ("CL"), naming the device and why, their
// preview alike, and change nothing. Once H has gone they run.
TEST_F(EngineHeldDevicesTest, ARootWriteWaitsOnlyForTheWorkItWouldChange) {
  const std::string h = NewSession();
  const std::string w = NewSession();
  ASSERT_EQ(HeldStatusOf(Hold(h, kController, "&GUI_VALUE_OVERRIDE_CONTROLLER_LOCK=1")), "OK");
  ASSERT_EQ(HeldStatusOf(Hold(h, kOtherController, "&GUI_VALUE_OVERRIDE_CONTROLLER_LOCK=1")), "OK");
  ASSERT_EQ(HeldStatusOf(Hold(h, kStorageSystem, "&GUI_VALUE_RETRY_CONTROLLER_LOCK=1")), "OK");
  const auto onRoot = [&](const std::string& key, const std::string& operation, const std::string& arguments,
                          bool preview) {
    return Act(key, std::string(preview ? "GUI_NAME_PREVIEW=GUI_VALUE_TRUE=" + std::string(kSet) + "&" : "") +
                        "GUI_NAME_WORKING_DEVICE_ID=" + kRoot + "=" + kSet + "&GUI_NAME=" + operation + "=" +
                        kSet + arguments);
  };
  const auto argument = [](const std::string& name, const std::string& value) {
    return "&" + name + "=" + value + "=" + kSet;
  };
  const std::string rescan = "OPERATION_WRITE_BUS_RESCAN_TYPE";
  const std::string rescanType = "ATTR_NAME_BUS_RESCAN_TYPE";
  // H's own root setting first: the root is no device anyone holds.
  const HttpReply own = onRoot(h, rescan, argument(rescanType, "ATTR_VALUE_BUS_RESCAN_TYPE_ALL_ENABLED"), false);
  ASSERT_EQ(HeldResultOf(own), "ATTR_VALUE_STATUS_SUCCESS") << own.body;

  const std::string mask = "OPERATION_WRITE_ALLOWED_CONTROLLER_DISCOVERY";
  const std::string maskType = "ATTR_NAME_MASK_TYPE";
  const std::string allowOnly = argument(maskType, "ATTR_VALUE_MASK_TYPE_ENABLED");
  const std::string deny = argument(maskType, "ATTR_VALUE_MASK_TYPE_DISABLED");
  const std::string penrith = argument("ATTR_NAME_CONTROLLER_NAME", "ATTR_VALUE_CONTROLLER_NAME_PENRITH");
  const std::string kestrelControllers =
      argument("ATTR_NAME_CONTROLLER_NAME", "ATTR_VALUE_CONTROLLER_NAME_KESTREL");
  const std::string kestrel = argument("ATTR_NAME_STORAGE_SYSTEM_NAME", "ATTR_VALUE_STORAGE_SYSTEM_NAME_KESTREL");
  // A list left out stands as it is; these empty it.
  const std::string noControllers = "&ATTR_NAME_CONTROLLER_NAME==GUI_VALUE_OP_TYPE_CLEAR";
  const std::string noSystems = "&ATTR_NAME_STORAGE_SYSTEM_NAME==GUI_VALUE_OP_TYPE_CLEAR";
  const std::string switches = "OPERATION_WRITE_SET_CAPABILITY_MASK";
  const std::string alignment = "ATTR_NAME_CAPABILITY_MASK_LD_ALIGNMENT";
  const std::string generic = "ATTR_NAME_CAPABILITY_MASK_GENERIC_CONTROLLER";
  const std::string offline = "ATTR_NAME_CAPABILITY_MASK_OFFLINE";
  const std::string cache = "OPERATION_WRITE_CACHE_SETTINGS";
  const auto cacheModule = [&](const char* module, const char* virtualState) {
    std::string items = argument("ATTR_NAME_CACHEMOD", module);
    if (virtualState != nullptr) {
      items += argument("ATTR_NAME_VIRTUAL_STATE", virtualState) +
               argument("ATTR_NAME_DEVICE_CACHE_DEFAULT", "ATTR_VALUE_DEVICE_CACHE_DEFAULT_ENABLED");
    }
    return items;
  };
  // What shows a setting: the value the root's description marks current
  // for an argument. The call cache shows nowhere in a reply (what its
  // switches do, tests/selk tells): its writes are seen to run.
  const auto current = [&](const std::string& operation, const std::string& name) {
    return std::function<std::string()>([=] { return CurrentOnRoot(w, operation, name); });
  };
  const struct {
    const char* what;
    std::string operation;
    std::string arguments;
    // Run: what shows the setting, and what it shows then; held back: the
    // device it waits for and why.
    std::function<std::string()> shows;
    std::string value;
    const char* waitsFor;
    const char* reason;
  } cases[] = {
      {"a mask that shows every device as it is shown, as an allow list", mask,
       allowOnly + penrith + kestrelControllers + kestrel, current(mask, maskType),
       "ATTR_VALUE_MASK_TYPE_ENABLED", nullptr, nullptr},
      {"a mask that shows every device as it is shown, as a deny list of none", mask,
       deny + noControllers + noSystems, current(mask, maskType), "ATTR_VALUE_MASK_TYPE_DISABLED", nullptr,
       nullptr},
      {"a mask allowing only the storage system's model", mask, allowOnly + noControllers + kestrel, nullptr,
       "", kController, "hides"},
      {"a mask denying the controller's model", mask, deny + penrith + noSystems, nullptr, "", kController,
       "hides"},
      {"a mask leaving out the storage system's controllers", mask, allowOnly + penrith + kestrel, nullptr, "",
       kStorageSystem, "hides"},
      {"the alignment switch on, which changes what the tasks offer and plan", switches,
       argument(alignment, "ATTR_VALUE_CAPABILITY_MASK_LD_ALIGNMENT_ENABLE"), nullptr, "", kController,
       "changesOffers"},
      {"the alignment switch off, as it is", switches,
       argument(alignment, "ATTR_VALUE_CAPABILITY_MASK_LD_ALIGNMENT_DISABLE"), current(switches, alignment),
       "ATTR_VALUE_CAPABILITY_MASK_LD_ALIGNMENT_DISABLE", nullptr, nullptr},
      {"the generic-controller switch on, which no held device follows", switches,
       argument(generic, "ATTR_VALUE_CAPABILITY_MASK_GENERIC_CONTROLLER_ENABLE"), current(switches, generic),
       "ATTR_VALUE_CAPABILITY_MASK_GENERIC_CONTROLLER_ENABLE", nullptr, nullptr},
      {"the generic-controller switch off", switches,
       argument(generic, "ATTR_VALUE_CAPABILITY_MASK_GENERIC_CONTROLLER_DISABLE"), current(switches, generic),
       "ATTR_VALUE_CAPABILITY_MASK_GENERIC_CONTROLLER_DISABLE", nullptr, nullptr},
      {"offline mode on, which changes what the tasks offer", switches,
       argument(offline, "ATTR_VALUE_CAPABILITY_MASK_OFFLINE_ENABLE"), nullptr, "", kController, "changesOffers"},
      {"offline mode off, as it is", switches, argument(offline, "ATTR_VALUE_CAPABILITY_MASK_OFFLINE_DISABLE"),
       current(switches, offline), "ATTR_VALUE_CAPABILITY_MASK_OFFLINE_DISABLE", nullptr, nullptr},
      {"bus rescans all off", rescan, argument(rescanType, "ATTR_VALUE_BUS_RESCAN_TYPE_ALL_DISABLED"),
       current(rescan, rescanType), "ATTR_VALUE_BUS_RESCAN_TYPE_ALL_DISABLED", nullptr, nullptr},
      {"bus rescans off for discovery", rescan,
       argument(rescanType, "ATTR_VALUE_BUS_RESCAN_TYPE_DISCOVERY_DISABLED"), current(rescan, rescanType),
       "ATTR_VALUE_BUS_RESCAN_TYPE_DISCOVERY_DISABLED", nullptr, nullptr},
      {"bus rescans all on", rescan, argument(rescanType, "ATTR_VALUE_BUS_RESCAN_TYPE_ALL_ENABLED"),
       current(rescan, rescanType), "ATTR_VALUE_BUS_RESCAN_TYPE_ALL_ENABLED", nullptr, nullptr},
      {"the call cache off", cache, cacheModule("ATTR_VALUE_CACHEMOD_DISABLED", nullptr), nullptr, "",
       nullptr, nullptr},
      {"the call cache on, writes sent", cache,
       cacheModule("ATTR_VALUE_CACHEMOD_ENABLED", "ATTR_VALUE_VIRTUAL_STATE_DISABLED"), nullptr, "", nullptr,
       nullptr},
      {"the call cache keeping the writes", cache,
       cacheModule("ATTR_VALUE_CACHEMOD_ENABLED", "ATTR_VALUE_VIRTUAL_STATE_ENABLED"), nullptr, "",
       kController, "keepsWrites"},
  };
  for (const auto& step : cases) {
    SCOPED_TRACE(step.what);
    for (const bool preview : {true, false}) {
      SCOPED_TRACE(preview ? "previewed" : "written");
      const std::string shownBefore = step.shows ? step.shows() : "";
      const HttpReply reply = onRoot(w, step.operation, step.arguments, preview);
      EXPECT_EQ(reply.status, 200) << reply.body;
      if (step.waitsFor == nullptr) {
        EXPECT_EQ(HeldStatusOf(reply), "OK") << reply.body;
        EXPECT_EQ(HeldResultOf(reply), "ATTR_VALUE_STATUS_SUCCESS") << reply.body;
        if (step.shows) EXPECT_EQ(step.shows(), preview ? shownBefore : step.value);
      } else {
        EXPECT_EQ(HeldStatusOf(reply), "CL") << reply.body;
        EXPECT_EQ(HeldResultOf(reply), "") << reply.body;
        EXPECT_EQ(HeldValueOf(reply, "d1.waitsFor"), step.waitsFor) << reply.body;
        EXPECT_EQ(HeldValueOf(reply, "d1.waitReason"), step.reason) << reply.body;
      }
      // H's devices are there and still H's.
      for (const char* device : {kController, kStorageSystem, kOtherController}) {
        EXPECT_EQ(LockOf(h, device), "OK") << device;
        EXPECT_EQ(LockOf(w, device), "CL") << device;
      }
    }
  }
  // So they are when the tree is read again from the root.
  const HttpReply rescanned = Get(client, "/Zavotek/device.js?ZAVO_USER_SESSION_KEY=" + w +
                                              "&GUI_NAME_WORKING_DEVICE_ID=" + kRoot +
                                              "&GUI_NAME_REENUMERATE=GUI_VALUE_TRUE&GUI_NAME_DEPTH=1");
  const nlohmann::json tree = WebTest::TreeOf(*dir, WebTest::AnswerOf(rescanned.body));
  for (const char* device : {kController, kStorageSystem, kOtherController}) {
    EXPECT_NE(WebTest::FindById(tree, device), nullptr) << device;
    EXPECT_EQ(LockOf(h, device), "OK") << device;
  }

  // H leaves: its holds give way, and what waited for them runs.
  ASSERT_EQ(Leave(h).status, 200);
  const HttpReply previewed = onRoot(w, mask, allowOnly + noControllers + kestrel, true);
  EXPECT_EQ(HeldStatusOf(previewed), "OK") << previewed.body;
  EXPECT_EQ(HeldResultOf(previewed), "ATTR_VALUE_STATUS_SUCCESS") << previewed.body;
  const HttpReply kept =
      onRoot(w, cache, cacheModule("ATTR_VALUE_CACHEMOD_ENABLED", "ATTR_VALUE_VIRTUAL_STATE_ENABLED"), false);
  EXPECT_EQ(HeldStatusOf(kept), "OK") << kept.body;
  EXPECT_EQ(HeldResultOf(kept), "ATTR_VALUE_STATUS_SUCCESS") << kept.body;
  const HttpReply sent =
      onRoot(w, cache, cacheModule("ATTR_VALUE_CACHEMOD_ENABLED", "ATTR_VALUE_VIRTUAL_STATE_DISABLED"), false);
  EXPECT_EQ(HeldResultOf(sent), "ATTR_VALUE_STATUS_SUCCESS") << sent.body;
}

}  // namespace

// A root write is read once, as its write reads it, before anyone asks what
// it would reach: input the write refuses (a name given twice with two
// values, in either order; a kind its argument does not take) is refused as
// the write refuses it, previewed or written, whoever holds what, and
// changes nothing; only a write its operation takes can wait for another
// session's device. The capability switches reach the devices whose tasks
// they change. H holds the controller for the first rows, then leaves.
TEST_F(EngineHeldDevicesTest, ARootWriteIsReadAsItsWriteReadsItBeforeItWaits) {
  const std::string h = NewSession();
  const std::string w = NewSession();
  ASSERT_EQ(HeldStatusOf(Hold(h, kController, "&GUI_VALUE_OVERRIDE_CONTROLLER_LOCK=1")), "OK");
  const auto item = [](const std::string& name, const std::string& value, const std::string& kind = kSet) {
    return "&" + name + "=" + value + "=" + kind;
  };
  const std::string mask = "OPERATION_WRITE_ALLOWED_CONTROLLER_DISCOVERY";
  const std::string maskType = "ATTR_NAME_MASK_TYPE";
  const std::string allowOnly = "ATTR_VALUE_MASK_TYPE_ENABLED";
  const std::string deny = "ATTR_VALUE_MASK_TYPE_DISABLED";
  const std::string penrith = item("ATTR_NAME_CONTROLLER_NAME", "ATTR_VALUE_CONTROLLER_NAME_PENRITH");
  const std::string cache = "OPERATION_WRITE_CACHE_SETTINGS";
  const std::string virtualState = "ATTR_NAME_VIRTUAL_STATE";
  const std::string moduleOn = item("ATTR_NAME_CACHEMOD", "ATTR_VALUE_CACHEMOD_ENABLED") +
                               item("ATTR_NAME_DEVICE_CACHE_DEFAULT", "ATTR_VALUE_DEVICE_CACHE_DEFAULT_ENABLED");
  const std::string switches = "OPERATION_WRITE_SET_CAPABILITY_MASK";
  const std::string alignment = "ATTR_NAME_CAPABILITY_MASK_LD_ALIGNMENT";
  const std::string offline = "ATTR_NAME_CAPABILITY_MASK_OFFLINE";
  const std::string experimental = "ATTR_NAME_CAPABILITY_MASK_EXPERIMENTAL";
  const std::string unread = "ATTR_NAME_CAPABILITY_MASK_TOLLARD_DEBUG";
  const auto value = [](const std::string& name, const char* suffix) {
    return "ATTR_VALUE_" + name.substr(std::string("ATTR_NAME_").size()) + suffix;
  };
  const std::string twice = "ATTR_VALUE_OPERATION_FAILURE_REASON_ARGUMENT_GIVEN_TWICE";
  const std::string kindNotTaken = "ATTR_VALUE_OPERATION_FAILURE_REASON_ARGUMENT_KIND_NOT_TAKEN";
  const struct {
    const char* what;
    bool held;  // H still holds the controller
    std::string operation;
    std::string arguments;
    // The argument whose current value shows the setting ("" when none
    // does), and the value a write that runs leaves there.
    std::string shownBy;
    std::string value;
    // Refused: the argument and why; held back: the device and why; else it runs.
    std::string refused;
    std::string reason;
    const char* waitsFor;
    const char* waitReason;
  } cases[] = {
      {"the mask type twice, a deny list of the controller's model first", true, mask,
       item(maskType, deny) + item(maskType, allowOnly) + penrith, maskType, "", maskType, twice, nullptr, nullptr},
      {"the mask type twice, an allow list first", true, mask,
       item(maskType, allowOnly) + item(maskType, deny) + penrith, maskType, "", maskType, twice, nullptr, nullptr},
      {"the deny list as an addition", true, mask, item(maskType, deny, "GUI_VALUE_OP_TYPE_ADD") + penrith,
       maskType, "", maskType, kindNotTaken, nullptr, nullptr},
      {"the deny list as a removal", true, mask, item(maskType, deny, "GUI_VALUE_OP_TYPE_REMOVE") + penrith,
       maskType, "", maskType, kindNotTaken, nullptr, nullptr},
      {"the controller's model added to a deny list", true, mask,
       item(maskType, deny) + item("ATTR_NAME_CONTROLLER_NAME", "ATTR_VALUE_CONTROLLER_NAME_PENRITH",
                                   "GUI_VALUE_OP_TYPE_ADD"),
       maskType, "", "ATTR_NAME_CONTROLLER_NAME", kindNotTaken, nullptr, nullptr},
      {"writes kept, then sent", true, cache,
       moduleOn + item(virtualState, "ATTR_VALUE_VIRTUAL_STATE_ENABLED") +
           item(virtualState, "ATTR_VALUE_VIRTUAL_STATE_DISABLED"),
       "", "", virtualState, twice, nullptr, nullptr},
      {"writes sent, then kept", true, cache,
       moduleOn + item(virtualState, "ATTR_VALUE_VIRTUAL_STATE_DISABLED") +
           item(virtualState, "ATTR_VALUE_VIRTUAL_STATE_ENABLED"),
       "", "", virtualState, twice, nullptr, nullptr},
      {"the alignment switch on and off", true, switches,
       item(alignment, value(alignment, "_ENABLE")) + item(alignment, value(alignment, "_DISABLE")), alignment, "",
       alignment, twice, nullptr, nullptr},
      {"the alignment switch off and on", true, switches,
       item(alignment, value(alignment, "_DISABLE")) + item(alignment, value(alignment, "_ENABLE")), alignment, "",
       alignment, twice, nullptr, nullptr},
      {"the alignment switch as an addition", true, switches,
       item(alignment, value(alignment, "_ENABLE"), "GUI_VALUE_OP_TYPE_ADD"), alignment, "", alignment,
       kindNotTaken, nullptr, nullptr},
      // Well formed: held back where it reaches H's controller.
      {"a deny list of the controller's model", true, mask,
       item(maskType, deny) + penrith + item("ATTR_NAME_STORAGE_SYSTEM_NAME", "", "GUI_VALUE_OP_TYPE_CLEAR"),
       maskType, "", "", "", kController, "hides"},
      {"the alignment switch on", true, switches, item(alignment, value(alignment, "_ENABLE")), alignment, "", "",
       "", kController, "changesOffers"},
      {"offline mode on", true, switches, item(offline, value(offline, "_ENABLE")), offline, "", "", "",
       kController, "changesOffers"},
      {"the experimental switch on", true, switches, item(experimental, value(experimental, "_ENABLE")),
       experimental, "", "", "", kController, "changesOffers"},
      {"the alignment switch off, as it is", true, switches, item(alignment, value(alignment, "_DISABLE")),
       alignment, value(alignment, "_DISABLE"), "", "", nullptr, nullptr},
      {"the switch that no task reads", true, switches, item(unread, value(unread, "_ENABLE")), unread,
       value(unread, "_ENABLE"), "", "", nullptr, nullptr},
      // H has gone: the refusals stand, and the switches run.
      {"the mask type twice, a deny list first, none held", false, mask,
       item(maskType, deny) + item(maskType, allowOnly) + penrith, maskType, "", maskType, twice, nullptr, nullptr},
      {"the alignment switch as an addition, none held", false, switches,
       item(alignment, value(alignment, "_ENABLE"), "GUI_VALUE_OP_TYPE_ADD"), alignment, "", alignment,
       kindNotTaken, nullptr, nullptr},
      {"the alignment switch on, none held", false, switches, item(alignment, value(alignment, "_ENABLE")),
       alignment, value(alignment, "_ENABLE"), "", "", nullptr, nullptr},
      {"offline mode on, none held", false, switches, item(offline, value(offline, "_ENABLE")), offline,
       value(offline, "_ENABLE"), "", "", nullptr, nullptr},
  };
  bool held = true;
  for (const auto& step : cases) {
    SCOPED_TRACE(step.what);
    if (held && !step.held) {
      ASSERT_EQ(Leave(h).status, 200);
      held = false;
    }
    for (const bool preview : {true, false}) {
      SCOPED_TRACE(preview ? "previewed" : "written");
      const std::string shownBefore = step.shownBy.empty() ? "" : CurrentOnRoot(w, step.operation, step.shownBy);
      const HttpReply reply =
          Act(w, std::string(preview ? "GUI_NAME_PREVIEW=GUI_VALUE_TRUE=" + std::string(kSet) + "&" : "") +
                     "GUI_NAME_WORKING_DEVICE_ID=" + kRoot + "=" + kSet + "&GUI_NAME=" + step.operation + "=" +
                     kSet + step.arguments);
      EXPECT_EQ(reply.status, 200) << reply.body;
      const bool runs = step.refused.empty() && step.waitsFor == nullptr;
      if (step.waitsFor != nullptr) {
        EXPECT_EQ(HeldStatusOf(reply), "CL") << reply.body;
        EXPECT_EQ(HeldResultOf(reply), "") << reply.body;
        EXPECT_EQ(HeldValueOf(reply, "d1.waitsFor"), step.waitsFor) << reply.body;
        EXPECT_EQ(HeldValueOf(reply, "d1.waitReason"), step.waitReason) << reply.body;
      } else {
        EXPECT_EQ(HeldStatusOf(reply), "OK") << reply.body;
        EXPECT_EQ(HeldValueOf(reply, "d1.waitsFor"), "") << reply.body;
        EXPECT_EQ(HeldResultOf(reply), runs ? "ATTR_VALUE_STATUS_SUCCESS" : "ATTR_VALUE_STATUS_ARGUMENT_INVALID")
            << reply.body;
        EXPECT_EQ(HeldValueOf(reply, "d1.opReturnAttributes[\"ATTR_NAME_ARGUMENT_NAME\"]"), step.refused)
            << reply.body;
        if (!runs) {
          EXPECT_EQ(HeldValueOf(reply, "d1.opReturnAttributes[\"ATTR_NAME_OPERATION_FAILURE_REASON\"]"),
                    step.reason)
              << reply.body;
        }
      }
      if (!step.shownBy.empty()) {
        EXPECT_EQ(CurrentOnRoot(w, step.operation, step.shownBy), runs && !preview ? step.value : shownBefore);
      }
      if (step.held) {
        EXPECT_EQ(LockOf(h, kController), "OK");
        EXPECT_EQ(LockOf(w, kController), "CL");
      }
    }
  }
  // The switches as they were.
  for (const std::string& name : {alignment, offline, unread}) {
    const HttpReply reply = Act(w, "GUI_NAME_WORKING_DEVICE_ID=" + std::string(kRoot) + "=" + kSet +
                                       "&GUI_NAME=" + switches + "=" + kSet + item(name, value(name, "_DISABLE")));
    EXPECT_EQ(HeldResultOf(reply), "ATTR_VALUE_STATUS_SUCCESS") << reply.body;
  }
}

namespace {

// A root write is read as its write reads it, whole: the discovery mask is
// replaced at every write (a type alone is a list of no name; names without
// a type make the empty type, which allows no name), and the capability
// switches are set in the order given (the experimental switch turning the
// alignment switch with it). What it would reach of H's controller is read
// the same way: a deny list of nothing reaches nothing, the empty type hides
// the controller, the alignment switch turned on and then off again by the
// experimental switch reaches nothing. Once H has gone the empty type hides
// every controller and storage system at the next discovery.
TEST_F(EngineHeldDevicesTest, ARootWriteIsReadWholeAndInTheOrderGiven) {
  const std::string h = NewSession();
  const std::string w = NewSession();
  const auto item = [](const std::string& name, const std::string& value) {
    return "&" + name + "=" + value + "=" + kSet;
  };
  const auto onRoot = [&](const std::string& operation, const std::string& arguments, bool preview = false) {
    return Act(w, std::string(preview ? "GUI_NAME_PREVIEW=GUI_VALUE_TRUE=" + std::string(kSet) + "&" : "") +
                      "GUI_NAME_WORKING_DEVICE_ID=" + kRoot + "=" + kSet + "&GUI_NAME=" + operation + "=" + kSet +
                      arguments);
  };
  const auto rescanned = [&] {
    const HttpReply reply = Get(client, "/Zavotek/device.js?ZAVO_USER_SESSION_KEY=" + w +
                                            "&GUI_NAME_WORKING_DEVICE_ID=" + kRoot +
                                            "&GUI_NAME_REENUMERATE=GUI_VALUE_TRUE&GUI_NAME_DEPTH=1");
    return WebTest::TreeOf(*dir, WebTest::AnswerOf(reply.body));
  };
  const std::string mask = "OPERATION_WRITE_ALLOWED_CONTROLLER_DISCOVERY";
  const std::string maskType = "ATTR_NAME_MASK_TYPE";
  const std::string controllers = "ATTR_NAME_CONTROLLER_NAME";
  const std::string shownModels = item(controllers, "ATTR_VALUE_CONTROLLER_NAME_PENRITH") +
                                  item(controllers, "ATTR_VALUE_CONTROLLER_NAME_KESTREL") +
                                  item("ATTR_NAME_STORAGE_SYSTEM_NAME", "ATTR_VALUE_STORAGE_SYSTEM_NAME_KESTREL");
  const std::string allowShown = item(maskType, "ATTR_VALUE_MASK_TYPE_ENABLED") + shownModels;
  const std::string switches = "OPERATION_WRITE_SET_CAPABILITY_MASK";
  const std::string alignment = "ATTR_NAME_CAPABILITY_MASK_LD_ALIGNMENT";
  const std::string experimental = "ATTR_NAME_CAPABILITY_MASK_EXPERIMENTAL";
  const auto value = [](const std::string& name, const char* suffix) {
    return "ATTR_VALUE_" + name.substr(std::string("ATTR_NAME_").size()) + suffix;
  };
  // Every device shown, by an allow list of the models shown; the switches off.
  ASSERT_EQ(HeldResultOf(onRoot(mask, allowShown)), "ATTR_VALUE_STATUS_SUCCESS");
  ASSERT_EQ(CurrentOnRoot(w, switches, alignment), value(alignment, "_DISABLE"));
  ASSERT_EQ(CurrentOnRoot(w, switches, experimental), value(experimental, "_DISABLE"));
  ASSERT_EQ(HeldStatusOf(Hold(h, kController, "&GUI_VALUE_OVERRIDE_CONTROLLER_LOCK=1")), "OK");

  const struct {
    const char* what;
    std::string operation;
    std::string arguments;
    const char* waitReason;  // held back for H's controller, and why; nullptr: it runs
    std::string shownBy;     // the argument whose current value shows it ran
    std::string value;
  } cases[] = {
      {"the deny type alone, a list of no name", mask, item(maskType, "ATTR_VALUE_MASK_TYPE_DISABLED"), nullptr,
       maskType, "ATTR_VALUE_MASK_TYPE_DISABLED"},
      {"the models named without a type", mask, shownModels, "hides", "", ""},
      {"alignment on, then experimental off", switches,
       item(alignment, value(alignment, "_ENABLE")) + item(experimental, value(experimental, "_DISABLE")), nullptr,
       alignment, value(alignment, "_DISABLE")},
      {"experimental off, then alignment on", switches,
       item(experimental, value(experimental, "_DISABLE")) + item(alignment, value(alignment, "_ENABLE")),
       "changesOffers", "", ""},
  };
  for (const auto& step : cases) {
    SCOPED_TRACE(step.what);
    for (const bool preview : {true, false}) {
      SCOPED_TRACE(preview ? "previewed" : "written");
      const HttpReply reply = onRoot(step.operation, step.arguments, preview);
      EXPECT_EQ(reply.status, 200) << reply.body;
      if (step.waitReason != nullptr) {
        EXPECT_EQ(HeldStatusOf(reply), "CL") << reply.body;
        EXPECT_EQ(HeldValueOf(reply, "d1.waitsFor"), kController) << reply.body;
        EXPECT_EQ(HeldValueOf(reply, "d1.waitReason"), step.waitReason) << reply.body;
      } else {
        EXPECT_EQ(HeldStatusOf(reply), "OK") << reply.body;
        EXPECT_EQ(HeldResultOf(reply), "ATTR_VALUE_STATUS_SUCCESS") << reply.body;
        if (!preview) EXPECT_EQ(CurrentOnRoot(w, step.operation, step.shownBy), step.value);
      }
      EXPECT_EQ(LockOf(h, kController), "OK");
    }
  }
  // The deny list holds no name: every device shows as before.
  EXPECT_EQ(CurrentOnRoot(w, mask, controllers), "");
  nlohmann::json tree = rescanned();
  for (const char* device : {kController, kStorageSystem, kOtherController})
    EXPECT_NE(WebTest::FindById(tree, device), nullptr) << device;

  // H gone, the models named without a type hide every controller and
  // storage system; the allow list shows them again.
  ASSERT_EQ(Leave(h).status, 200);
  ASSERT_EQ(HeldResultOf(onRoot(mask, shownModels)), "ATTR_VALUE_STATUS_SUCCESS");
  EXPECT_EQ(CurrentOnRoot(w, mask, maskType), "");
  tree = rescanned();
  EXPECT_EQ(WebTest::FindById(tree, kController), nullptr);
  EXPECT_EQ(WebTest::FindById(tree, kStorageSystem), nullptr);
  EXPECT_NE(WebTest::FindById(tree, kOtherController), nullptr);
  ASSERT_EQ(HeldResultOf(onRoot(mask, allowShown)), "ATTR_VALUE_STATUS_SUCCESS");
  tree = rescanned();
  for (const char* device : {kController, kStorageSystem}) EXPECT_NE(WebTest::FindById(tree, device), nullptr);
}

// What a look says of another session's hold is what a write meets: the
// page's own requests (its load, its controllers read again, a root write
// previewed and refused, its tree read again), then its look, as the page
// sends it and as a test posts it, answer "CL" while H's hold stands, as
// the root write that would hide H's controller is refused for it; once H
// has left, both find the controller free.
TEST_F(EngineHeldDevicesTest, ALookSaysOfAHoldWhatTheWriteMeets) {
  const std::string h = NewSession();
  const std::string w = WebTest::SessionKeyOf(
      Get(client, "/Zavotek/device.js?ZAVO_LANG=en&ZAVO_USER_SESSION_KEY=&GUI_NAME_INCLUDE_TREE_MARK=GUI_VALUE_TRUE"
                  "&ZAVO_PAGE_LOAD=1")
          .body);
  ASSERT_FALSE(w.empty());
  ASSERT_EQ(HeldStatusOf(Hold(h, kController, "&GUI_NAME_INCLUDE_TREE_MARK=GUI_VALUE_TRUE"
                                              "&GUI_VALUE_OVERRIDE_CONTROLLER_LOCK=1")),
            "OK");
  const std::string hide = std::string("GUI_NAME_PREVIEW=GUI_VALUE_TRUE=") + kSet + "&GUI_NAME_WORKING_DEVICE_ID=" +
                           kRoot + "=" + kSet + "&GUI_NAME=OPERATION_WRITE_ALLOWED_CONTROLLER_DISCOVERY=" + kSet +
                           "&ATTR_NAME_MASK_TYPE=ATTR_VALUE_MASK_TYPE_DISABLED=" + kSet +
                           "&ATTR_NAME_CONTROLLER_NAME=ATTR_VALUE_CONTROLLER_NAME_PENRITH=" + kSet +
                           "&ATTR_NAME_STORAGE_SYSTEM_NAME==GUI_VALUE_OP_TYPE_CLEAR";
  const std::string reread = "/Zavotek/device.js?ZAVO_LANG=en&ZAVO_USER_SESSION_KEY=" + w +
                             "&GUI_NAME_INCLUDE_OPERATIONS=GUI_VALUE_FALSE&GUI_NAME_DEPTH=0"
                             "&GUI_NAME_INCLUDE_TREE_MARK=GUI_VALUE_TRUE";
  const std::string read =
      "/Zavotek/device.js?ZAVO_LANG=en&ZAVO_USER_SESSION_KEY=" + w + "&GUI_NAME_INCLUDE_TREE_MARK=GUI_VALUE_TRUE";
  const auto posted = [&](const std::string& key) {
    const HttpReply reply = Post(client, "/Zavotek/device.js",
                                 "ZAVO_USER_SESSION_KEY=" + key + "&GUI_NAME_TREE_MARK=x&GUI_NAME_LOCK_STATE_OF=" +
                                     WebTest::FormEncoded(kController));
    return reply.status == 200 ? HeldValueOf(reply, "g_lockState") : "HTTP " + std::to_string(reply.status);
  };
  const struct {
    const char* what;
    std::function<HttpReply()> request;
  } steps[] = {
      {"the controllers read again", [&] { return Get(client, reread); }},
      {"the root write previewed", [&] { return Act(w, hide); }},
      {"the tree read again", [&] { return Get(client, read); }},
      {"the controllers read again after it", [&] { return Get(client, reread); }},
  };
  for (const bool left : {false, true}) {
    SCOPED_TRACE(left ? "H has left" : "H holds the controller");
    if (left) ASSERT_EQ(Leave(h).status, 200);
    const std::string state = left ? "" : "CL";
    for (const auto& step : steps) {
      SCOPED_TRACE(step.what);
      const HttpReply reply = step.request();
      ASSERT_EQ(reply.status, 200) << reply.body;
      EXPECT_EQ(LockOf(w, kController), state);
      EXPECT_EQ(posted(w), state);
      if (!left) EXPECT_EQ(LockOf(h, kController), "OK");
      const HttpReply previewed = Act(w, hide);
      EXPECT_EQ(HeldStatusOf(previewed), left ? "OK" : "CL") << previewed.body;
      EXPECT_EQ(HeldValueOf(previewed, "d1.waitsFor"), left ? "" : kController) << previewed.body;
    }
  }
}

}  // namespace

}  // namespace EngineHeldDevicesFile
