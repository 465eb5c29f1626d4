// What an administrator is told when a write on the default estate cannot
// be done, as the page gets it from "action.js": the reason that holds, not
// an argument that was never sent, a transformation that does not run, or
// an unknown error.

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/EngineLock.h"
#include "core/Filter.h"
#include "core/OperationReturn.h"
#include "discovery/DeviceTree.h"
#include "selksim/Control.h"
#include "tests/web/support/EngineSession.h"
#include "tests/web/support/SharedEngine.h"

using nlohmann::json;

namespace {

class RefusalReasonsTest : public WebTest::SharedEngineTest {
 protected:
  // Reads the controller again and locks it for the session.
  static bool Open() {
    return Session().Open(
        kController, "&GUI_NAME_INCLUDE_HEADERS_ONLY=GUI_VALUE_TRUE&GUI_NAME_REENUMERATE=GUI_VALUE_TRUE");
  }

  // Each device of the tree as the page reads it: its parent's id by its id.
  static std::map<std::string, std::string> Parents() { return WebTest::ParentIds(Session().Tree()); }

  // What the result of an action tells the user: its status, the failure
  // reason and the argument it blames, as the page reads them.
  static json Perform(const WebTest::Action& action) {
    const WebTest::ActionReply reply = Session().Act(action);
    EXPECT_EQ(reply.status, "OK") << reply.reply.body;
    json said = json::object();
    for (const char* name : {"ATTR_NAME_STATUS", "ATTR_NAME_OPERATION_FAILURE_REASON",
                             "ATTR_NAME_ARGUMENT_NAME", "ATTR_NAME_ARRAY_NUMBER"}) {
      if (reply.result.contains(name)) said[name] = reply.result.at(name);
    }
    return said;
  }

  static json Failure(const std::string& reason) {
    return {{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILURE"},
            {"ATTR_NAME_OPERATION_FAILURE_REASON", reason}};
  }

  // Every task of the tree held back for a reason the engine does not
  // know, as "device operation".
  static std::vector<std::string> HeldBackForAnUnknownReason() {
    Core::EngineLock lock;
    std::vector<std::string> found;
    Walk(GetDeviceTreeRoot(), found);
    return found;
  }
  static void Walk(const Common::shared_ptr<Core::Device>& device, std::vector<std::string>& found) {
    if (device.Get() == nullptr) return;
    for (auto entry = device->UnavailableOperationsBegin(); entry != device->UnavailableOperationsEnd();
         ++entry) {
      if ((*entry)->GetValueString(Core::FilterReturn::ATTR_NAME_UNAVAILABLE_REASON) !=
          Core::FilterReturn::ATTR_VALUE_UNAVAILABLE_REASON_UNKNOWN)
        continue;
      found.push_back(std::string(device->GetValueString("ATTR_NAME_UNIQUE_ID").CStr()) + " " +
                      (*entry)->GetValueString(Core::OperationReturn::ATTR_NAME_OPERATION_NAME).CStr());
    }
    for (auto child = device->ChildrenBegin(); child != device->ChildrenEnd(); ++child) Walk(*child, found);
  }

  static constexpr char kController[] = "AC:PWTLK0BRH6V0QK";
};

// Create Array without a drive, with or without the interface it would
// take: nothing was chosen, so no argument is blamed and no array is made.
TEST_F(RefusalReasonsTest, AnArrayOfNoDrivesIsAFailureToPlanNotAWrongArgument) {
  ASSERT_TRUE(Open());
  for (const std::string& arguments :
       {std::string(), WebTest::Set("ATTR_NAME_INTERFACE", "ATTR_VALUE_INTERFACE_SATA")}) {
    SCOPED_TRACE(arguments);
    EXPECT_EQ(
        Perform({.device = kController, .operation = "OPERATION_WRITE_CREATE_ARRAY", .arguments = arguments}),
        Failure("ATTR_VALUE_OPERATION_FAILURE_REASON_NO_DRIVES"));
  }
  EXPECT_EQ(Parents().count(std::string(kController) + ",A:2"), 0u);
  EXPECT_EQ(HeldBackForAnUnknownReason(), std::vector<std::string>());
}

// A task the device does not have, written or previewed, is refused as not
// applying to it: the engine knows that, it is no unknown error.
TEST_F(RefusalReasonsTest, ATaskTheDeviceDoesNotHaveDoesNotApply) {
  ASSERT_TRUE(Open());
  const struct {
    std::string device;
    std::string operation;
  } cases[] = {
      {std::string(kController) + ",LD:0", "OPERATION_WRITE_HEAL_ARRAY"},
      {kController, "OPERATION_WRITE_NO_SUCH_TASK"},
  };
  for (const auto& c : cases) {
    for (const bool preview : {false, true}) {
      SCOPED_TRACE((preview ? "preview " : "") + c.device + " " + c.operation);
      EXPECT_EQ(Perform({.device = c.device, .operation = c.operation, .preview = preview}),
                Failure("ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE"));
    }
  }
}

// An array made of drive 11 is only in the tree until its first logical
// drive is written: the tasks that need a logical drive say so when they are
// sent, and none of the tree's tasks is held back for an unknown reason.
TEST_F(RefusalReasonsTest, APendingArraysTasksSayItIsNotSavedYet) {
  ASSERT_TRUE(Open());
  const std::string drive = std::string(kController) + ",PD:11";
  ASSERT_EQ(Perform({.device = kController,
                     .operation = "OPERATION_WRITE_CREATE_ARRAY",
                     .arguments = WebTest::Set("ATTR_NAME_UNIQUE_ID", drive)}),
            json({{"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_SUCCESS"}, {"ATTR_NAME_ARRAY_NUMBER", "2"}}));
  const std::string pending = std::string(kController) + ",A:2";
  ASSERT_EQ(Parents().count(pending), 1u);
  for (const char* operation :
       {"OPERATION_WRITE_EXPAND_ARRAY", "OPERATION_WRITE_MOVE_ARRAY", "OPERATION_WRITE_REMOVE_ARRAY_GAPS",
        "OPERATION_WRITE_SHRINK_ARRAY", "OPERATION_WRITE_REPLACE_ARRAY"}) {
    SCOPED_TRACE(operation);
    EXPECT_EQ(Perform({.device = pending, .operation = operation}),
              Failure("ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_NOT_SAVED"));
  }
  EXPECT_EQ(HeldBackForAnUnknownReason(), std::vector<std::string>());
}

// While the spare rebuilds array A's logical drives onto itself after a data
// drive failed, the array cannot be healed: the refusal says a rebuild runs,
// not that the array transforms.
TEST_F(RefusalReasonsTest, HealingWhileTheArrayRebuildsNamesTheRebuild) {
  ASSERT_TRUE(SelkSim::Control::FailDrive(0, 0));
  ASSERT_TRUE(Open());
  const std::map<std::string, std::string> parents = Parents();
  const std::string arrayA = parents.at(std::string(kController) + ",LD:0");
  for (const bool preview : {false, true}) {
    SCOPED_TRACE(preview ? "previewed" : "written");
    EXPECT_EQ(Perform({.device = arrayA,
                       .operation = "OPERATION_WRITE_HEAL_ARRAY",
                       .arguments = WebTest::Set("ATTR_NAME_UNIQUE_ID", std::string(kController) + ",PD:11"),
                       .preview = preview}),
              Failure("ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_IS_REBUILDING"));
  }
  EXPECT_EQ(HeldBackForAnUnknownReason(), std::vector<std::string>());
}

}  // namespace
