// Forwarders: a device without a transport of its own sends controller
// commands through its parent, whichever parent it has at the time.

#include <gtest/gtest.h>

#include "commands/DeviceInterfaces.h"
#include "core/DeviceSubscriber.h"
#include "schema/Array.h"
#include "tests/schema/support/SchemaTree.h"

namespace {

using namespace SchemaTest;

// Sends one command without data through the device.
bool Send(const DevicePtr& device) {
  BmicRequest request;
  request.direction = 2;
  request.opcode = 0x99;
  return dynamic_cast<BMICDevice&>(*device).Send(request);
}

TEST(ForwardingTest, CommandsGoThroughTheParentOfTheMoment) {
  const DevicePtr root = MakeRoot();
  ControllerMemory first;
  ControllerMemory second;
  const DevicePtr a = Attach(root, new FakeArrayController(first, "A"));
  const DevicePtr b = Attach(root, new FakeArrayController(second, "B"));
  const DevicePtr array = Attach(a, NewArray(0, {1, 2}));

  Send(array);
  Send(array);
  EXPECT_EQ(first.log.size(), 2u);

  a->RemoveDevice(array);
  EXPECT_FALSE(Send(array)) << "no parent: nothing sent";
  EXPECT_EQ(first.log.size(), 2u);

  Core::DevicePublisher::Publish(*b, array);
  Send(array);
  EXPECT_EQ(first.log.size(), 2u);
  EXPECT_EQ(second.log.size(), 1u) << "the new parent";

  // A copy forwards to its own parent, not to the original's.
  const DevicePtr copy = array->Clone();
  Core::DevicePublisher::Publish(*a, copy);
  Send(copy);
  EXPECT_EQ(first.log.size(), 3u);
  EXPECT_EQ(second.log.size(), 1u);

  // Under a parent that takes no controller commands: nothing sent.
  b->RemoveDevice(array);
  Core::DevicePublisher::Publish(*root, array);
  EXPECT_FALSE(Send(array));
  EXPECT_EQ(second.log.size(), 1u);
}

}  // namespace
