// Operation requests from several threads at once, beside tree requests:
// every operation runs alone (ActionLock inside the engine lock), nothing
// deadlocks, and ThreadSanitizer sees no race or lock-order inversion.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/DeviceFinder.h"
#include "core/EngineLock.h"
#include "discovery/DeviceTree.h"
#include "tests/web/support/EchoOperation.h"
#include "tests/web/support/EngineSession.h"
#include "web/handlers/OpHandler.h"

// Its own names, apart from those of the files it is compiled with.
namespace ActionLockFile {

namespace {

TEST(ActionLockTest, OperationsFromManyThreadsRunOneAtATime) {
  WebTest::EchoOperation* echo = WebTest::RegisterEchoOperation("OPERATION_WRITE_ZAVO_ECHO");
  WebTest::Engine engine(WebTest::kSmallEstate);
  WebTest::WebHost& host = engine.Host();
  const std::string key = engine.Session().Key();
  std::string controller;
  {
    Core::EngineLock lock;
    Core::DeviceFinder finder(GetDeviceTreeRoot());
    finder.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER"));
    controller = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN)->GetUniqueId().CStr();
  }
  const std::string action = "ZAVO_USER_SESSION_KEY=" + key +
                             "&GUI_NAME_WORKING_DEVICE_ID=" + WebTest::FormEncoded(controller) +
                             "=GUI_VALUE_OP_TYPE_SET&GUI_NAME=OPERATION_WRITE_ZAVO_ECHO=GUI_VALUE_OP_TYPE_SET"
                             "&ATTR_NAME_COLOUR=red=GUI_VALUE_OP_TYPE_SET";
  constexpr int kThreads = 4;
  constexpr int kEach = 5;
  std::vector<std::thread> threads;
  std::vector<int> succeeded(kThreads + 2, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        if (t % 2 == 0) {
          // Through the exports, as a host sends it.
          const std::string body = host.Request("action.js", action).body;
          if (body.find("\"ATTR_VALUE_STATUS_SUCCESS\"") != std::string::npos) ++succeeded[t];
        } else {
          // A handler run directly takes the engine lock and ActionLock itself.
          ZAVOWEBCORE::COpHandler handler(WebTest::ActionItems(
              "GUI_NAME_WORKING_DEVICE_ID=" + WebTest::FormEncoded(controller) +
              "=GUI_VALUE_OP_TYPE_SET&GUI_NAME=OPERATION_WRITE_ZAVO_ECHO=GUI_VALUE_OP_TYPE_SET"));
          std::ostringstream out;
          Core::EngineLock lock;  // for the result's texts, shared with the tree
          handler.Handle(out);
          if (out.str().find("\"ATTR_VALUE_STATUS_SUCCESS\"") != std::string::npos) ++succeeded[t];
        }
      }
    });
  }
  for (int t = kThreads; t < kThreads + 2; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        if (WebTest::StatusOf(host.Request("device.js", "ZAVO_USER_SESSION_KEY=" + key).body) == "OK")
          ++succeeded[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads + 2; ++t) EXPECT_EQ(succeeded[t], kEach) << t;
  EXPECT_EQ(echo->Runs(), kThreads * kEach);
  EXPECT_EQ(echo->MostAtOnce(), 1);
}

}  // namespace

}  // namespace ActionLockFile
