#pragma once
// The engine as a test meets it through requests, with the page's habits
// in one place: an estate loaded and the engine started, a session opened
// as the page's first request opens it, "action.js" with items written as
// a form writes them, the tree read afresh and rebuilt in node, the page's
// poll on the simulator's clock, and what reached the simulated library.

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "selksim/CallLog.h"
#include "tests/support/TempDir.h"
#include "tests/web/support/Tree.h"
#include "tests/web/support/WebHost.h"

namespace WebTest {

// An item of an "action.js" request as a form writes it: name=value=kind,
// the value form-encoded.
struct Item {
  std::string name;
  std::string value;
  std::string kind = "GUI_VALUE_OP_TYPE_SET";
};
// The items as they follow others in a query: "&name=value=kind" each.
std::string Items(const std::vector<Item>& items);
// One item of the kind SET: "&name=value=GUI_VALUE_OP_TYPE_SET".
std::string Set(const std::string& name, const std::string& value);

// An operation as the page sends it.
struct Action {
  std::string device;     // GUI_NAME_WORKING_DEVICE_ID
  std::string operation;  // GUI_NAME
  std::string arguments;  // items as written, each led by '&' (Items, Set)
  bool preview = false;   // GUI_NAME_PREVIEW, after the device
  // GUI_NAME_REENUMERATE=GUI_VALUE_TRUE last, as the page asks after a write.
  bool reenumerate = false;
};

// An "action.js" reply as the page reads it.
struct ActionReply {
  Reply reply;
  std::string status;  // after "SIG"; "" when the request was refused as written
  // With status "OK": d1.opReturnAttributes as node reads them, and d1.plan
  // (web/handlers/OpHandler.h; null when the reply has none). Otherwise an
  // empty object and null.
  nlohmann::json result = nlohmann::json::object();
  nlohmann::json plan;
};

// One session on the host. Requests carry its key first, as the page's do.
// Failures of what every request expects (a key, an "OK" status, a tree or
// a result node can read) fail the test with the reply, and the call goes on
// with an empty answer.
class EngineSession {
 public:
  // The page's first request: the tree's headers, which also brings in the
  // estate below the top level; its key is the session's.
  explicit EngineSession(WebHost& host);

  const std::string& Key() const { return m_key; }
  WebHost& Host() { return m_host; }

  Reply Request(const std::string& path, const std::string& query = std::string());

  // The page opening the device: "device.js" naming it, then `more`. It
  // reads the device again and takes its controller's lock. True on "OK".
  bool Open(const std::string& device, const std::string& more = "&GUI_NAME_DEPTH=0");

  ActionReply Act(const Action& action);
  // "action.js" with the items exactly as written (after the key).
  ActionReply ActWithItems(const std::string& items);

  // The whole tree as the page reads it after a write (no controller is
  // read again), rebuilt in node.
  nlohmann::json Tree();
  // The device of the id in that tree (an empty device when it has none).
  nlohmann::json Device(const std::string& id);
  // The page's poll while work shows: the controllers are read again. True
  // on "OK".
  bool Poll();
  // Checks the tree read afresh and, until done says yes, moves the
  // simulator's clock by step and polls; false (the test goes on) when done
  // still says no once the clock has moved limit.
  bool PollUntil(const std::function<bool(const nlohmann::json& tree)>& done, int64_t stepMilliseconds,
                 int64_t limitMilliseconds);

 private:
  WebHost& m_host;
  std::string m_key;
  ZavoTest::TempDir m_dir;
};

// A runtime folder of the test's own, the scenario (JSON text; empty: the
// simulator's default estate) loaded into the simulator, the engine started
// and a session opened on it. Operations registered for a test are
// registered before it is made.
class Engine {
 public:
  explicit Engine(const std::string& scenario = std::string());
  WebHost& Host() { return m_host; }
  EngineSession& Session() { return m_session; }

 private:
  ZavoTest::ScopedRuntimeDir m_runtime;
  [[maybe_unused]] bool m_loaded;  // before the host, which starts the engine on it
  WebHost m_host;
  EngineSession m_session;
};

// What reached the simulated library since its log was last cleared
// (SelkSim::Control::ClearCallLog): the controller commands that send the
// controller anything, and the handle the first controller command went to
// (a controller's, as a bus analyser sees it; nullptr when none).
std::vector<SelkSim::Control::LibraryCall> ControllerWrites();
void* FirstControllerHandle();

}  // namespace WebTest
