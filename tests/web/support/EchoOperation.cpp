/*
 * A test operation whose result shows which arguments reached it. Visit publishes the arguments
 * and the awkward text, while atomic counters keep track of runs that may overlap on several
 * threads. GetCapabilities builds the description of the arguments as a tree of classes and
 * instances. RegisterEchoOperation puts an instance in the registry and hands back a pointer
 * through which a test can read the counters.
 */
#include "tests/web/support/EchoOperation.h"

#include <thread>

#include "core/OperationRegistry.h"
#include "schema/ArrayController.h"

namespace WebTest {

// The final Z is not a hex digit, so it ends the \xA8 escape; a letter such as A there would be
// read as part of it. The text holds no NUL, so c_str() in Visit passes it whole.
const std::string kOddText = "Q\"B\\S</script>\x01\t\r\n\xE2\x80\xA8Z";

Core::OperationReturn EchoOperation::Visit(Schema::ArrayController&) {
  const int now = ++m_running;
  // Raises the maximum without a lock. A failed exchange reloads most: if this run is 2 and
  // another has just stored 3, the test 2 > 3 ends the loop and 3 stays.
  for (int most = m_mostAtOnce.load(); now > most && !m_mostAtOnce.compare_exchange_weak(most, now);) {
  }
  // Gives other threads a chance to enter while m_running still counts this run, so that an
  // overlap can show.
  std::this_thread::yield();
  Core::OperationReturn result;
  for (auto argument = ArgumentsBegin(); argument != ArgumentsEnd(); ++argument) {
    // The action is part of the key, so one name given under two actions yields two attributes,
    // such as ECHO_1_X and ECHO_2_X.
    const std::string key = "ECHO_" + std::to_string(argument->first) + "_" + argument->second.first.CStr();
    Core::AttributePublisher::Publish(result, Core::Attribute(key.c_str(), argument->second.second));
  }
  Core::AttributePublisher::Publish(result, Core::Attribute("ODD", kOddText.c_str()));
  ++m_runs;
  --m_running;
  return result;
}

Common::shared_ptr<Core::Capability> EchoOperation::GetCapabilities(Common::shared_ptr<Core::Device>) {
  typedef Common::shared_ptr<Core::Capability> Node;
  Node root(new Core::Capability());
  Node colour(new CapabilityClass("ATTR_NAME_COLOUR", Core::Capability::ATTR_VALUE_INSTANCE_TYPE_STRING,
                                  Core::Capability::ATTR_VALUE_CARDINALITY_SINGLE,
                                  Core::Capability::ATTR_VALUE_ACTION_ABSOLUTE,
                                  Core::Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED));
  colour->AddCapability(Node(new CapabilityInstance("red", true, false)));
  root->AddCapability(colour);
  Node raid(new CapabilityClass("ATTR_NAME_RAID", Core::Capability::ATTR_VALUE_INSTANCE_TYPE_STRING,
                                Core::Capability::ATTR_VALUE_CARDINALITY_SINGLE,
                                Core::Capability::ATTR_VALUE_ACTION_ABSOLUTE,
                                Core::Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED));
  for (const char* level : {"ATTR_VALUE_RAID_5", "ATTR_VALUE_RAID_50"}) {
    // Each level gets its own instance and stripe size class, so nodes added under one level do
    // not appear under the other.
    Node instance(new CapabilityInstance(level, false, false));
    Node stripe(new CapabilityClass(
        "ATTR_NAME_STRIPE_SIZE", Core::Capability::ATTR_VALUE_INSTANCE_TYPE_NUMERIC,
        Core::Capability::ATTR_VALUE_CARDINALITY_SINGLE, Core::Capability::ATTR_VALUE_ACTION_ABSOLUTE,
        Core::Capability::ATTR_VALUE_INSTANCE_RANGE_CLOSED));
    instance->AddCapability(stripe);
    raid->AddCapability(instance);
  }
  root->AddCapability(raid);
  // Taken in every kind.
  root->AddCapability(Node(new CapabilityClass(
      "ATTR_NAME_TAGS", Core::Capability::ATTR_VALUE_INSTANCE_TYPE_STRING,
      Core::Capability::ATTR_VALUE_CARDINALITY_MULTIPLE, Core::Capability::ATTR_VALUE_ACTION_BOTH,
      Core::Capability::ATTR_VALUE_INSTANCE_RANGE_OPEN)));
  // A volume the request names by its identifier.
  root->AddCapability(Node(new CapabilityClass(
      "ATTR_NAME_UNIQUE_ID", Core::Capability::ATTR_VALUE_INSTANCE_TYPE_STRING,
      Core::Capability::ATTR_VALUE_CARDINALITY_SINGLE, Core::Capability::ATTR_VALUE_ACTION_ABSOLUTE,
      Core::Capability::ATTR_VALUE_INSTANCE_RANGE_OPEN)));
  return root;
}

EchoOperation* RegisterEchoOperation(const std::string& name, Core::DeviceOperation::Reread reread) {
  EchoOperation* operation = new EchoOperation(name, reread);
  // The list's shared pointer owns the operation. The raw pointer returned is for looking only:
  // the caller must not delete it.
  DeviceOperationRegistry<Schema::ArrayController>::GetOperationList()->PushBack(
      Common::shared_ptr<Core::DeviceOperation>(operation));
  return operation;
}

}  // namespace WebTest
