/*
 * Drives the engine through its web host as a browser session would, against a simulated
 * controller library. A session first obtains a key, then Request puts that key in front of each
 * query. Replies are scripts, so Node evaluates them and the tests get JSON back. Time moves by
 * advancing the simulated clock, and the library's call log shows what reached the controller.
 */
#include "tests/web/support/EngineSession.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "selk/Transports.h"
#include "selksim/Control.h"
#include "tests/web/support/Node.h"

using nlohmann::json;

namespace WebTest {

namespace {

// An empty scenario clears both variables, so settings left by an earlier test or the shell do not
// carry over. A load failure is recorded as a test failure and also returned, since EXPECT does
// not stop the caller.
bool LoadScenario(const std::string& scenario) {
  if (scenario.empty()) {
    unsetenv("SELKSIM_SCENARIO");
    unsetenv("SELKSIM_STATE");
    return true;
  }
  std::string error;
  const bool loaded = SelkSim::Control::LoadScenarioText(scenario, &error);
  EXPECT_TRUE(loaded) << error;
  return loaded;
}

constexpr uint32_t kControllerCommand = 0x8001;

}  // namespace

// Every item starts with "&", so the text can be appended to a query that already has a parameter.
// Only the value is encoded; a name A, value 1 and kind K give "&A=1=K".
std::string Items(const std::vector<Item>& items) {
  std::string text;
  for (const Item& item : items) text += "&" + item.name + "=" + FormEncoded(item.value) + "=" + item.kind;
  return text;
}

std::string Set(const std::string& name, const std::string& value) { return Items({{name, value}}); }

EngineSession::EngineSession(WebHost& host) : m_host(host) {
  // Goes to the host directly, because Request would send a key that is not known yet.
  const Reply first = m_host.Request("device.js", "GUI_NAME_INCLUDE_HEADERS_ONLY=GUI_VALUE_TRUE");
  EXPECT_EQ(StatusOf(first.body), "OK") << first.body;
  m_key = SessionKeyOf(first.body);
  EXPECT_FALSE(m_key.empty()) << first.body;
}

Reply EngineSession::Request(const std::string& path, const std::string& query) {
  return m_host.Request(path, "ZAVO_USER_SESSION_KEY=" + m_key + "&" + query);
}

// The extra text follows the device value unchanged, so it must be empty or begin with "&", as the
// output of Items does.
bool EngineSession::Open(const std::string& device, const std::string& more) {
  const Reply opened = Request("device.js", "GUI_NAME_WORKING_DEVICE_ID=" + FormEncoded(device) + more);
  EXPECT_EQ(StatusOf(opened.body), "OK") << device << ": " << opened.body;
  return StatusOf(opened.body) == "OK";
}

ActionReply EngineSession::Act(const Action& action) {
  // The first item has no "&" because Request adds one after the key. The action's arguments are
  // appended as they stand and must bring their own.
  std::string items = "GUI_NAME_WORKING_DEVICE_ID=" + FormEncoded(action.device) + "=GUI_VALUE_OP_TYPE_SET";
  if (action.preview) items += Set("GUI_NAME_PREVIEW", "GUI_VALUE_TRUE");
  items += Set("GUI_NAME", action.operation) + action.arguments;
  if (action.reenumerate) items += Set("GUI_NAME_REENUMERATE", "GUI_VALUE_TRUE");
  return ActWithItems(items);
}

ActionReply EngineSession::ActWithItems(const std::string& items) {
  ActionReply answer;
  answer.reply = Request("action.js", items);
  answer.status = StatusOf(answer.reply.body);
  // A refused request is not a test failure here: the caller gets the status and raw reply, with
  // result and plan left unset.
  if (answer.status != "OK") return answer;
  // JSON.stringify drops undefined members, so a missing plan is written as null. That keeps the
  // key present for the lookup below, which on a const json requires it.
  const std::string out =
      EvaluateInNode(m_dir, "", AnswerOf(answer.reply.body),
                     "console.log(JSON.stringify({result: Object.assign({}, d1.opReturnAttributes),"
                     " plan: d1.plan === undefined ? null : d1.plan}));");
  // With exceptions off, unparsable output becomes a discarded value, which is not an object and
  // so fails the next check.
  const json read = json::parse(out, nullptr, false);
  if (!read.is_object() || !read["result"].is_object()) {
    ADD_FAILURE() << "no operation result: " << out;
    return answer;
  }
  answer.result = read["result"];
  answer.plan = read["plan"];
  return answer;
}

json EngineSession::Tree() {
  const Reply reply = Request("device.js", "");
  EXPECT_EQ(StatusOf(reply.body), "OK") << reply.body;
  return TreeOf(m_dir, AnswerOf(reply.body));
}

json EngineSession::Device(const std::string& id) {
  const Reply reply = Request("device.js", "");
  EXPECT_EQ(StatusOf(reply.body), "OK") << reply.body;
  return DeviceOf(m_dir, AnswerOf(reply.body), id);
}

bool EngineSession::Poll() {
  const Reply reply = Request("device.js", "GUI_NAME_INCLUDE_OPERATIONS=GUI_VALUE_FALSE&GUI_NAME_DEPTH=0");
  EXPECT_EQ(StatusOf(reply.body), "OK") << reply.body;
  return StatusOf(reply.body) == "OK";
}

// Checks before moving the clock, so a condition already met costs no time. The limit is tested
// between steps: with a step of 1000 and a limit of 2500 the checks fall at 0, 1000, 2000 and
// 3000. The step must be positive, or the limit is never reached.
bool EngineSession::PollUntil(const std::function<bool(const json& tree)>& done, int64_t stepMilliseconds,
                              int64_t limitMilliseconds) {
  for (int64_t moved = 0;; moved += stepMilliseconds) {
    if (done(Tree())) return true;
    if (moved >= limitMilliseconds) return false;
    SelkSim::Control::AdvanceClock(stepMilliseconds);
    if (!Poll()) return false;
  }
}

// Members are initialised in the order the class declares them, not the order written here. The
// host must come before the session, whose constructor already sends a request through it.
Engine::Engine(const std::string& scenario) : m_loaded(LoadScenario(scenario)), m_session(m_host) {}

std::vector<SelkSim::Control::LibraryCall> ControllerWrites() {
  std::vector<SelkSim::Control::LibraryCall> writes;
  for (SelkSim::Control::LibraryCall& call : SelkSim::Control::CallLog()) {
    // Any direction other than SELK_DIRECTION_IN counts as a write, and the calls keep their order
    // in the log.
    if (call.kind == SelkSim::Control::CallKind::Control && call.code == kControllerCommand &&
        call.direction != SELK_DIRECTION_IN)
      writes.push_back(std::move(call));
  }
  return writes;
}

// Reads count here too, unlike in ControllerWrites. The result is null when no controller command
// has been logged.
void* FirstControllerHandle() {
  for (const SelkSim::Control::LibraryCall& call : SelkSim::Control::CallLog())
    if (call.kind == SelkSim::Control::CallKind::Control && call.code == kControllerCommand)
      return call.handle;
  return nullptr;
}

}  // namespace WebTest
