// The event source registry and subscriptions, the tree comparison and the
// tree-delta source with its poller thread.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "core/Device.h"
#include "core/EngineLock.h"
#include "core/EventDelta.h"
#include "core/EventSource.h"
#include "core/EventSourceTreeDelta.h"
#include "core/Framework.h"
#include "platform/Clock.h"
#include "tests/core/support/EventRecorder.h"
#include "tests/core/support/TestTree.h"

namespace EventSourceTest {

using Core::Attribute;
using Core::AttributeMap;
using namespace TestTree;

namespace {

// Follows events from registration to delivery. Creators are registered under a name, a
// subscription makes or shares the named sources and passes devices to those that accept them, and
// dropping it unsubscribes and frees sources no longer named. Recording sources write their calls
// to the Script log, so tests compare exact call orders. Further tests compare two trees directly,
// then let a poller thread do so on its own copy of a live tree. The registry and the static
// counters are shared by the whole process, so tests use names of their own and mostly compare
// counts with a value taken before.
typedef std::vector<std::string> Texts;
typedef Common::shared_ptr<Core::EventSubscriber> SubscriberPtr;
typedef Common::shared_ptr<Core::EventContext> ContextPtr;

// A device source that accepts devices whose "ATTR_NAME_WATCHED_BY" names it
// (or is "all") and logs every call as "NAME call device".
class RecordingSource : public Core::DeviceEventSource {
 public:
  explicit RecordingSource(const std::string& name) : m_name(name) { ++made; }
  ~RecordingSource() override { ++deleted; }

  // The question is logged before it is answered, so a refused device leaves a trace as well. The
  // match is against the name given to the creator, such as "C", not the registered name
  // "SOURCE_C".
  bool Accepts(const DevicePtr& device) override {
    Script::Log(m_name + " accepts? " + Id(device));
    const std::string by = Text(device->GetValueString("ATTR_NAME_WATCHED_BY"));
    return by == m_name || by == "all";
  }
  void Subscribe(AttributeMap& parameters, const DevicePtr& device, const SubscriberPtr&,
                 const ContextPtr&) override {
    // Sources() stores each source's registered name under "ATTR_NAME_P", so the logged value
    // shows that a source was handed its own parameters and not those of another.
    Script::Log(m_name + " subscribe " + Id(device) + " " + Text(parameters["ATTR_NAME_P"].ToString()));
  }
  void Unsubscribe(const DevicePtr& device, const SubscriberPtr&) override {
    Script::Log(m_name + " unsubscribe " + Id(device));
  }

  // Counts over the whole process and is not set back between tests, so a test takes the value
  // first and checks the difference.
  static int made;
  static int deleted;

 private:
  static std::string Id(const DevicePtr& device) {
    return Text(device->GetValueString("ATTR_NAME_UNIQUE_ID"));
  }
  std::string m_name;
};

int RecordingSource::made = 0;
int RecordingSource::deleted = 0;

class RecordingCreator : public EventSourceCreatorBase {
 public:
  explicit RecordingCreator(const std::string& name) : m_name(name) {}
  ~RecordingCreator() override { ++deleted; }
  // The new source passes to the registry, which deletes it when the last subscription naming it
  // is gone.
  Core::EventSource* Create() override { return new RecordingSource(m_name); }
  // Rises when the registry frees a creator that it refuses, which is how the tests see that
  // nothing leaks on a refusal.
  static int deleted;

 private:
  std::string m_name;
};

int RecordingCreator::deleted = 0;

// A source that watches nothing: it is counted but takes no part.
class PlainSource : public Core::EventSource {};

// Each source gets a parameter map of its own with its name as a mark, which RecordingSource
// writes to the log.
EventSubscription::SourceParameters Sources(std::initializer_list<const char*> names) {
  EventSubscription::SourceParameters sources;
  for (const char* name : names) {
    AttributeMap parameters;
    parameters.Insert(Attribute("ATTR_NAME_P", name));
    sources.Insert(EventSubscription::SourceParameters::value_type(name, parameters));
  }
  return sources;
}

DevicePtr Watched(const char* id, const char* by) {
  ChildSpec spec;
  spec.leaf = true;
  spec.key = id;
  spec.attributes = {{"ATTR_NAME_UNIQUE_ID", id}, {"ATTR_NAME_WATCHED_BY", by}};
  return MakeChild(spec);
}

// Null has two meanings here: the name is not registered, or it is registered but no subscription
// keeps a source alive.
Core::EventSource* Instance(const char* name) {
  EventSourceEntry* entry = nullptr;
  return FindEventSource(name, entry) ? entry->instance : nullptr;
}

}  // namespace

TEST(EventRegistryTest, RegistrationKeepsTheFirstCreator) {
  Script::Reset();
  RegisterEventSource("SOURCE_A", new RecordingCreator("first"));
  RegisterEventSource("SOURCE_A", new RecordingCreator("second"));
  // The exact 1, not a difference, holds because no test before this one frees a creator.
  EXPECT_EQ(RecordingCreator::deleted, 1) << "a creator that is not kept is freed";
  EventSourceEntry* entry = nullptr;
  // Names are matched with their case, so the lower-case spelling finds nothing.
  EXPECT_FALSE(FindEventSource("source_a", entry));
  ASSERT_TRUE(FindEventSource("SOURCE_A", entry));
  // Registering makes no source yet; the instance appears when a subscription first names it.
  EXPECT_EQ(entry->referenceCount, 0u);
  EXPECT_EQ(entry->instance, nullptr);

  Common::shared_ptr<EventSubscription> subscription = EventSubscription::Create(Sources({"SOURCE_A"}));
  DevicePtr device = Watched("D", "all");
  subscription->Subscribe(device, SubscriberPtr(new EventRecorder("s")), ContextPtr());
  // Assigning an empty pointer drops the last reference, and the subscription unsubscribes its
  // devices as it goes.
  subscription = Common::shared_ptr<EventSubscription>();
  // The second "accepts?" comes from the release: a source is asked again before it is told to
  // unsubscribe. The word "first" shows that the creator registered first made the source.
  EXPECT_EQ(Script::TakeLog(), (Texts{"first accepts? D", "first subscribe D SOURCE_A", "first accepts? D",
                                      "first unsubscribe D"}));
}

TEST(EventRegistryTest, SourcesLiveWhileASubscriptionNamesThem) {
  Script::Reset();
  RegisterEventSource("SOURCE_B", new RecordingCreator("B"));
  const int madeBefore = RecordingSource::made;

  // Only unregistered names: nothing accepts, nothing is made.
  Common::shared_ptr<EventSubscription> nothing = EventSubscription::Create(Sources({"SOURCE_UNKNOWN"}));
  DevicePtr device = Watched("D", "all");
  EXPECT_FALSE(nothing->Accepts(device));
  nothing->Subscribe(device, SubscriberPtr(new EventRecorder("s")), ContextPtr());
  nothing = Common::shared_ptr<EventSubscription>();
  // An unregistered name is passed over without an error, so the recorded device is not even
  // offered to a source.
  EXPECT_TRUE(Script::TakeLog().empty());

  Common::shared_ptr<EventSubscription> first = EventSubscription::Create(Sources({"SOURCE_B"}));
  Core::EventSource* shared = Instance("SOURCE_B");
  Common::shared_ptr<EventSubscription> second = EventSubscription::Create(Sources({"SOURCE_B"}));
  // Two subscriptions that name the same source share one instance, so the count of made sources
  // rises by one, not two.
  EXPECT_EQ(Instance("SOURCE_B"), shared);
  EXPECT_EQ(RecordingSource::made, madeBefore + 1);
  first = Common::shared_ptr<EventSubscription>();
  // The second subscription still names the source, so releasing the first must leave it alive.
  EXPECT_EQ(Instance("SOURCE_B"), shared);
  const int deletedBefore = RecordingSource::deleted;
  second = Common::shared_ptr<EventSubscription>();
  EXPECT_EQ(Instance("SOURCE_B"), nullptr);
  EXPECT_EQ(RecordingSource::deleted, deletedBefore + 1);
  // The name and its creator outlive the deleted source, so a later subscription gets a new one.
  Common::shared_ptr<EventSubscription> third = EventSubscription::Create(Sources({"SOURCE_B"}));
  EXPECT_EQ(RecordingSource::made, madeBefore + 2);
}

TEST(EventRegistryTest, SubscribeGoesToTheSourcesThatAccept) {
  Script::Reset();
  RegisterEventSource("SOURCE_C", new RecordingCreator("C"));
  RegisterEventSource("SOURCE_D", new RecordingCreator("D"));
  // PlainSource is no device source, so it leaves no mark on the calls expected below, though it
  // is named in the subscription.
  RegisterEventSource("SOURCE_PLAIN", new EventSourceCreator<PlainSource>());
  Common::shared_ptr<EventSubscription> subscription =
      EventSubscription::Create(Sources({"SOURCE_PLAIN", "SOURCE_C", "SOURCE_D"}));
  SubscriberPtr subscriber(new EventRecorder("s"));

  // Accepts stops at the first source that accepts.
  EXPECT_TRUE(subscription->Accepts(Watched("X", "C")));
  // D does not appear, so it was not asked once C had accepted.
  EXPECT_EQ(Script::TakeLog(), (Texts{"C accepts? X"}));
  // A device nobody accepts is not recorded.
  subscription->Subscribe(Watched("N", "none"), subscriber, ContextPtr());
  EXPECT_EQ(Script::TakeLog(), (Texts{"C accepts? N", "D accepts? N"}));
  // A device both accept is recorded twice; releasing unsubscribes each
  // record from each source that accepts it.
  subscription->Subscribe(Watched("Y", "all"), subscriber, ContextPtr());
  EXPECT_EQ(Script::TakeLog(),
            (Texts{"C accepts? Y", "C subscribe Y SOURCE_C", "D accepts? Y", "D subscribe Y SOURCE_D"}));
  subscription = Common::shared_ptr<EventSubscription>();
  // One Subscribe call left two records of Y, one for each accepting source. On release each
  // source goes through both records, so it is asked and told to unsubscribe twice after a single
  // subscribe.
  EXPECT_EQ(Script::TakeLog(), (Texts{"C accepts? Y", "C unsubscribe Y", "C accepts? Y", "C unsubscribe Y",
                                      "D accepts? Y", "D unsubscribe Y", "D accepts? Y", "D unsubscribe Y"}));
  // A source that takes no part in the calls is still counted as named, and it is freed with the
  // subscription.
  EXPECT_EQ(Instance("SOURCE_PLAIN"), nullptr);
}

namespace {

// Builds root > node "LD" (status OK, with leaf "X") as two independent states.
DevicePtr State(const char* status, bool withLogicalDrive, bool withNewArray) {
  // Each call builds new devices, so a before and an after tree share none. Equal keys give equal
  // unique ids, such as "MR:0,LD", and by these a device in one tree can be matched with its
  // counterpart in the other.
  DevicePtr root = Root::Make();
  if (withLogicalDrive) {
    ChildSpec drive;
    drive.key = "LD";
    drive.attributes = {{"ATTR_NAME_STATUS", status}};
    DevicePtr node = MakeChild(drive);
    root->AddDevice(node);
    ChildSpec leaf;
    leaf.leaf = true;
    leaf.key = "X";
    node->AddDevice(MakeChild(leaf));
  }
  if (withNewArray) {
    ChildSpec array;
    array.key = "A";
    DevicePtr node = MakeChild(array);
    root->AddDevice(node);
    // The order of adding fixes the order of the expected records: L1 before L2.
    for (const char* key : {"L1", "L2"}) {
      ChildSpec leaf;
      leaf.leaf = true;
      leaf.key = key;
      node->AddDevice(MakeChild(leaf));
    }
  }
  return root;
}

// Each root from State() has to be given back once through this; the trees of the table are
// released inside its loop.
void Release(DevicePtr& root) { static_cast<Root*>(root.Get())->ReleaseSelf(); }

}  // namespace

TEST(EventDeltaTest, DifferencesBecomeRecordsParentsFirst) {
  // The expected text lists attributes sorted by name. The time stamp appears by name without its
  // value, so these records do not depend on when the test runs.
  const std::string ld =
      "|ATTR_NAME_STATUS=ATTR_VALUE_STATUS_OK|ATTR_NAME_TYPE=ATTR_VALUE_TYPE_TEST_NODE"
      "|ATTR_NAME_UNIQUE_ID=MR:0,LD";
  // Each row owns a fresh pair of trees, because the loop releases both after comparing them.
  struct Case {
    const char* what;
    DevicePtr before;
    DevicePtr after;
    Texts records;
  } cases[] = {
      {"no change",
       State("ATTR_VALUE_STATUS_OK", true, false),
       State("ATTR_VALUE_STATUS_OK", true, false),
       {}},
      {"a drive that disappears, then what was below it",
       State("ATTR_VALUE_STATUS_OK", true, false),
       State("ATTR_VALUE_STATUS_OK", false, false),
       {"r|ATTR_NAME_EVENT_QUALIFIER=ATTR_VALUE_EVENT_QUALIFIER_DELETED_DEVICE|ATTR_NAME_EVENT_TIME_STAMP" +
            ld,
        "r|ATTR_NAME_EVENT_QUALIFIER=ATTR_VALUE_EVENT_QUALIFIER_DELETED_DEVICE|ATTR_NAME_EVENT_TIME_STAMP"
        "|ATTR_NAME_TYPE=ATTR_VALUE_TYPE_TEST_LEAF|ATTR_NAME_UNIQUE_ID=MR:0,LD,X"}},
      {"a new array with two drives",
       State("ATTR_VALUE_STATUS_OK", true, false),
       State("ATTR_VALUE_STATUS_OK", true, true),
       {"r|ATTR_NAME_EVENT_QUALIFIER=ATTR_VALUE_EVENT_QUALIFIER_NEW_DEVICE|ATTR_NAME_EVENT_TIME_STAMP"
        "|ATTR_NAME_TYPE=ATTR_VALUE_TYPE_TEST_NODE|ATTR_NAME_UNIQUE_ID=MR:0,A",
        "r|ATTR_NAME_EVENT_QUALIFIER=ATTR_VALUE_EVENT_QUALIFIER_NEW_DEVICE|ATTR_NAME_EVENT_TIME_STAMP"
        "|ATTR_NAME_TYPE=ATTR_VALUE_TYPE_TEST_LEAF|ATTR_NAME_UNIQUE_ID=MR:0,A,L1",
        "r|ATTR_NAME_EVENT_QUALIFIER=ATTR_VALUE_EVENT_QUALIFIER_NEW_DEVICE|ATTR_NAME_EVENT_TIME_STAMP"
        "|ATTR_NAME_TYPE=ATTR_VALUE_TYPE_TEST_LEAF|ATTR_NAME_UNIQUE_ID=MR:0,A,L2"}},
      {"a changed status",
       State("ATTR_VALUE_STATUS_OK", true, false),
       State("ATTR_VALUE_STATUS_FAILED", true, false),
       {"r|ATTR_NAME_ATTR_NAME=ATTR_NAME_STATUS|ATTR_NAME_EVENT_QUALIFIER=ATTR_VALUE_EVENT_QUALIFIER_CHANGED_"
        "DEVICE"
        "|ATTR_NAME_EVENT_TIME_STAMP|ATTR_NAME_NEW_VALUE=ATTR_VALUE_STATUS_FAILED"
        "|ATTR_NAME_OLD_VALUE=ATTR_VALUE_STATUS_OK|ATTR_NAME_TYPE=ATTR_VALUE_TYPE_TEST_NODE"
        "|ATTR_NAME_UNIQUE_ID=MR:0,LD"}},
  };
  EventDelta delta;
  SubscriberPtr recorder(new EventRecorder("r"));
  for (Case& c : cases) {
    // Throws away records left over from before, so the next check sees those of this row alone.
    EventRecorder::TakeAll();
    // The order of the trees decides the kind of record: a device found only in the second is new,
    // one found only in the first is deleted.
    delta.Diff(recorder, c.before, c.after);
    EXPECT_EQ(EventRecorder::TakeAll(), c.records) << c.what;
    Release(c.before);
    Release(c.after);
  }

  // An attribute that appears has no old value; one that disappears has no
  // new value and names the old device.
  DevicePtr before = State("ATTR_VALUE_STATUS_OK", true, false);
  DevicePtr after = State("ATTR_VALUE_STATUS_OK", true, false);
  // State() added "LD" as the root's first child, so the first entry is the drive in both trees.
  DevicePtr oldDrive = *before->ChildrenBegin();
  DevicePtr newDrive = *after->ChildrenBegin();
  oldDrive->SetAttribute(Attribute("ATTR_NAME_GONE", "g"));
  newDrive->SetAttribute(Attribute("ATTR_NAME_NEW", "n"));
  // Compares this one pair without walking the trees. Status, type and id are equal, so two
  // records result, one for each attribute that differs.
  delta.PublishChangedDevice(recorder, oldDrive, newDrive);
  EXPECT_EQ(
      EventRecorder::TakeAll(),
      (Texts{"r|ATTR_NAME_ATTR_NAME=ATTR_NAME_GONE|ATTR_NAME_EVENT_QUALIFIER=ATTR_VALUE_EVENT_QUALIFIER_"
             "CHANGED_DEVICE"
             "|ATTR_NAME_EVENT_TIME_STAMP|ATTR_NAME_OLD_VALUE=g|ATTR_NAME_TYPE=ATTR_VALUE_TYPE_TEST_NODE"
             "|ATTR_NAME_UNIQUE_ID=MR:0,LD",
             "r|ATTR_NAME_ATTR_NAME=ATTR_NAME_NEW|ATTR_NAME_EVENT_QUALIFIER=ATTR_VALUE_EVENT_QUALIFIER_"
             "CHANGED_DEVICE"
             "|ATTR_NAME_EVENT_TIME_STAMP|ATTR_NAME_NEW_VALUE=n|ATTR_NAME_TYPE=ATTR_VALUE_TYPE_TEST_NODE"
             "|ATTR_NAME_UNIQUE_ID=MR:0,LD"}));
  Release(before);
  Release(after);
}

namespace {

class StampSubscriber : public Core::EventSubscriber {
 public:
  // Keeps just the latest stamp, which is enough for a test that publishes one record per
  // subscriber.
  void OnEvent(const Core::AttributeSource& event) override {
    stamp = Text(event.GetValueString(EventDelta::ATTR_NAME_EVENT_TIME_STAMP));
  }
  std::string stamp;
};

}  // namespace

TEST(EventDeltaTest, RecordsCarryTheLocalTime) {
  const char* previous = std::getenv("TZ");
  // Copied before setenv, since changing the variable may invalidate the text getenv points to.
  // Afterwards the pointer is used only to tell whether the variable was set at all.
  const std::string saved = previous != nullptr ? previous : "";
  // With "UTC0" local time equals UTC, so the expected stamps hold on a machine in any time zone.
  // The tzset call makes the C library take up the new value.
  setenv("TZ", "UTC0", 1);
  tzset();
  // 1299506709 is 15040 days and 50709 seconds after the start of 1970, which is 7 March 2011,
  // 14:05:09. The stamp counts months from 1 and pads each field with zeros, as "03" and "01"
  // show.
  struct Case {
    int64_t seconds;
    const char* stamp;
  } cases[] = {{1299506709, "2011:03:07:14:05:09"}, {1325408400, "2012:01:01:09:00:00"}};
  for (const Case& c : cases) {
    Platform::VirtualClock clock(c.seconds);
    // Declared after the clock it refers to, so it is undone first, while that clock still exists.
    Platform::ScopedClock installed(clock);
    // The raw pointer is there to read the stamp later; ownership lies with the shared pointer in
    // the next line.
    StampSubscriber* subscriber = new StampSubscriber();
    SubscriberPtr held(subscriber);
    DevicePtr device = Watched("D", "");
    EventDelta().PublishEvent(held, device, EventDelta::ATTR_VALUE_EVENT_QUALIFIER_NEW_DEVICE, "",
                              Core::AttributeValue(), Core::AttributeValue());
    EXPECT_EQ(subscriber->stamp, c.stamp);
  }
  if (previous != nullptr) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    // A variable that was not set must be removed, because an empty TZ is not the same as none.
    unsetenv("TZ");
  }
  tzset();
}

TEST(TreeDeltaSourceTest, TheFirstSubscriptionSetsTheIntervalLaterOnesLowerIt) {
  Script::Reset();
  CountingClock clock;
  Platform::ScopedClock installed(clock);
  DevicePtr root = Root::Make();
  // A missing delay on the first subscription gives 0, which "2000" cannot lower. Of 5000, 2000
  // and 9000 the smallest stays. "-5" is kept as an unsigned 32-bit number, 4294967296 - 5 =
  // 4294967291, and "abc" reads as 0.
  struct Case {
    std::vector<const char*> delays;  // null: no parameter
    uint32_t interval;
  } cases[] = {
      {{nullptr, "2000"}, 0},
      {{"5000", "2000", "9000"}, 2000},
      {{"-5"}, 4294967291u},
      {{"abc", "7"}, 0},  // the first sets it even to 0
  };
  for (const Case& c : cases) {
    // Each row needs a new source, because the first subscription sets the interval where later
    // ones can merely lower it. 300001 is the value before any subscription.
    EventSourceCairnModTreeDelta source;
    EXPECT_EQ(source.Interval(), 300001u);
    std::vector<SubscriberPtr> subscribers;
    for (const char* delay : c.delays) {
      AttributeMap parameters;
      if (delay != nullptr) {
        parameters.Insert(Attribute(EventSourceCairnModTreeDelta::ATTR_NAME_POLL_INTERVAL_DELAY, delay));
      }
      subscribers.push_back(SubscriberPtr(new EventRecorder("i")));
      source.Subscribe(parameters, root, subscribers.back(), ContextPtr());
      // Subscribe writes to the caller's parameters: the delay entry exists afterwards even if it
      // was not given.
      EXPECT_TRUE(parameters.Find(EventSourceCairnModTreeDelta::ATTR_NAME_POLL_INTERVAL_DELAY) !=
                  parameters.End());
    }
    EXPECT_EQ(source.Interval(), c.interval);
    // The source is a local of this loop, so its subscribers are taken off before it goes out of
    // scope.
    for (const SubscriberPtr& subscriber : subscribers) {
      source.Unsubscribe(root, subscriber);
    }
  }
  EventSourceCairnModTreeDelta source;
  // The tree source takes the root of a tree, since it compares whole trees, and refuses a single
  // leaf.
  EXPECT_TRUE(source.Accepts(root));
  EXPECT_FALSE(source.Accepts(Watched("D", "all")));
  static_cast<Root*>(root.Get())->ReleaseSelf();
}

// The live tree: root > N1 (status from the script). Each pass of the poller
// re-reads the copy; a changed status becomes one record for every subscriber.
TEST(TreeDeltaSourceTest, PassesHandTheDifferencesToEverySubscriberInOrder) {
  Script::Reset();
  CountingClock clock;
  Platform::ScopedClock installed(clock);
  Core::InitializeFramework(false, false);
  // The script plays the hardware: the discover operation lets the root find its children, the
  // read operation fills a node's attributes. Both must be added before Reenumerate builds the
  // live tree from them.
  Root::Add(MakeOperation("DISCOVER_NODES", Core::DeviceOperation::TYPE_DISCOVER));
  Node::Add(MakeOperation("READ_NODE", Core::DeviceOperation::TYPE_READ));
  ChildSpec node;
  node.key = "N1";
  Script::SetChildren("MR:0", {node});
  Script::SetAttribute("MR:0,N1", "ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK");
  DevicePtr root = Root::Make();
  Core::Device::ReenumeratePredicate everything;
  root->Reenumerate(everything);
  EventRecorder::TakeAll();

  EventSubscription::SourceParameters sources;
  AttributeMap parameters;
  parameters.Insert(Attribute(EventSourceCairnModTreeDelta::ATTR_NAME_POLL_INTERVAL_DELAY, "0"));
  sources.Insert(
      EventSubscription::SourceParameters::value_type(EventSourceCairnModTreeDelta::NAME, parameters));
  EventSourceEntry* entry = nullptr;
  // Checked up front because Create passes over unknown names silently, and the wait for an event
  // further down would then have nothing to wait for.
  ASSERT_TRUE(FindEventSource(EventSourceCairnModTreeDelta::NAME, entry));
  Common::shared_ptr<EventSubscription> subscription = EventSubscription::Create(sources);
  EventRecorder* first = new EventRecorder("first");
  EventRecorder* second = new EventRecorder("second");
  SubscriberPtr firstHeld(first);
  SubscriberPtr secondHeld(second);
  EXPECT_TRUE(subscription->Accepts(root));
  // The order of these two calls is the order in which a pass hands out its records.
  subscription->Subscribe(root, firstHeld, ContextPtr());
  subscription->Subscribe(root, secondHeld, ContextPtr());

  // Passes follow each other without a wait; only the change is reported.
  Script::SetAttribute("MR:0,N1", "ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED");
  // Waiting for the second recorder is enough, since the first is served before it.
  second->WaitForEvents(1);
  const std::string change =
      "|ATTR_NAME_ATTR_NAME=ATTR_NAME_STATUS|ATTR_NAME_EVENT_QUALIFIER=ATTR_VALUE_EVENT_QUALIFIER_CHANGED_"
      "DEVICE"
      "|ATTR_NAME_EVENT_TIME_STAMP|ATTR_NAME_NEW_VALUE=ATTR_VALUE_STATUS_FAILED|ATTR_NAME_OLD_VALUE=ATTR_"
      "VALUE_STATUS_OK"
      "|ATTR_NAME_TYPE=ATTR_VALUE_TYPE_TEST_NODE|ATTR_NAME_UNIQUE_ID=MR:0,N1";
  // An exact match although passes go on: once reported, the new status belongs to the poller's
  // copy, and later passes find no difference.
  EXPECT_EQ(EventRecorder::TakeAll(), (Texts{"first" + change, "second" + change}));
  {
    Core::EngineLock engine;  // the thread still runs
    EXPECT_TRUE(root->HasAttributeValue("ATTR_NAME_UNIQUE_ID", "MR:0")) << "requests never see the copy";
    // The script already says failed, yet the live tree keeps the old status until it is read
    // again itself; the poller changed its own copy only.
    EXPECT_TRUE((*root->ChildrenBegin())->HasAttributeValue("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK"));
  }

  // Releasing the subscription stops the thread while passes keep running:
  // it must not wait for the thread while holding the lock the thread needs.
  subscription = Common::shared_ptr<EventSubscription>();
  EXPECT_EQ(Instance(EventSourceCairnModTreeDelta::NAME), nullptr);
  // Further passes up to the release have added no second record.
  EXPECT_EQ(first->Count(), 1u);
  static_cast<Root*>(root.Get())->ReleaseSelf();
  Script::Reset();
}

// With interval "0" the poller passes back to back while the request thread
// reads the live tree under the engine lock, as every request does. The
// poller's copy shares plain-counted strings with the live tree, so its copy,
// passes and drop hold the engine lock too. Releasing the subscription with
// the lock held stops the poller even while it waits for the lock.
TEST(TreeDeltaSourceTest, APollerWithoutIntervalRunsBesideARequestThatReads) {
  Script::Reset();
  CountingClock clock;
  Platform::ScopedClock installed(clock);
  Core::InitializeFramework(false, false);
  Root::Add(MakeOperation("DISCOVER_NODES", Core::DeviceOperation::TYPE_DISCOVER));
  Node::Add(MakeOperation("READ_NODE", Core::DeviceOperation::TYPE_READ));
  ChildSpec first;
  first.key = "N1";
  ChildSpec second;
  second.key = "N2";
  // N1 comes before N2 in the script, and the names read below are expected in that order.
  Script::SetChildren("MR:0", {first, second});
  Script::SetAttribute("MR:0,N1", "ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK");
  DevicePtr root = Root::Make();
  Core::Device::ReenumeratePredicate everything;
  root->Reenumerate(everything);
  EventRecorder::TakeAll();

  EventSubscription::SourceParameters sources;
  AttributeMap parameters;
  parameters.Insert(Attribute(EventSourceCairnModTreeDelta::ATTR_NAME_POLL_INTERVAL_DELAY, "0"));
  sources.Insert(
      EventSubscription::SourceParameters::value_type(EventSourceCairnModTreeDelta::NAME, parameters));
  Common::shared_ptr<EventSubscription> subscription = EventSubscription::Create(sources);
  EventRecorder* recorder = new EventRecorder("r");
  SubscriberPtr held(recorder);
  subscription->Subscribe(root, held, ContextPtr());

  Texts read;
  // The lock is taken anew in each round, not around the loop, so the poller can get its turns in
  // between.
  for (int i = 0; i < 200; ++i) {
    Core::EngineLock engine;
    for (Core::DeviceList::iterator it = root->ChildrenBegin(); it != root->ChildrenEnd(); ++it) {
      DevicePtr child = *it;
      const Common::string id = child->GetValueString("ATTR_NAME_UNIQUE_ID");
      const Common::string type = child->GetValueString("ATTR_NAME_TYPE");
      read.push_back(Text(id) + " " + Text(type));
    }
    // The status changes halfway, while this thread holds the engine lock, so no pass runs during
    // the change.
    if (i == 100) {
      Script::SetAttribute("MR:0,N1", "ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED");
    }
  }
  // Waits without holding the lock, because the poller needs it for the pass that finds the
  // change.
  recorder->WaitForEvents(1);
  {
    Core::EngineLock engine;
    subscription = Common::shared_ptr<EventSubscription>();
  }
  EXPECT_EQ(Instance(EventSourceCairnModTreeDelta::NAME), nullptr);

  // 200 rounds with two children each make 400 entries, so 398 and 399 are the N1 and N2 of the
  // last round.
  ASSERT_EQ(read.size(), 400u);
  EXPECT_EQ(read[398], "MR:0,N1 ATTR_VALUE_TYPE_TEST_NODE");
  EXPECT_EQ(read[399], "MR:0,N2 ATTR_VALUE_TYPE_TEST_NODE");
  const Texts events = EventRecorder::TakeAll();
  ASSERT_EQ(events.size(), 1u) << "one change, reported once";
  EXPECT_NE(events[0].find("ATTR_NAME_NEW_VALUE=ATTR_VALUE_STATUS_FAILED"), std::string::npos);
  EXPECT_NE(events[0].find("ATTR_NAME_UNIQUE_ID=MR:0,N1"), std::string::npos);
  static_cast<Root*>(root.Get())->ReleaseSelf();
  Script::Reset();
}

// One of two subscribers leaves: the thread goes on for the other.
TEST(TreeDeltaSourceTest, UnsubscribingOneOfTwoKeepsTheThread) {
  Script::Reset();
  CountingClock clock;
  Platform::ScopedClock installed(clock);
  // No discover operation is added; N1 is put under the root by hand. The source is also used
  // directly, without the registry or a subscription.
  Node::Add(MakeOperation("READ_NODE", Core::DeviceOperation::TYPE_READ));
  DevicePtr root = Root::Make();
  ChildSpec node;
  node.key = "N1";
  root->AddDevice(MakeChild(node));
  EventRecorder::TakeAll();

  EventSourceCairnModTreeDelta source;
  EventRecorder* first = new EventRecorder("first");
  EventRecorder* second = new EventRecorder("second");
  SubscriberPtr firstHeld(first);
  SubscriberPtr secondHeld(second);
  AttributeMap parameters;
  parameters.Insert(Attribute(EventSourceCairnModTreeDelta::ATTR_NAME_POLL_INTERVAL_DELAY, "1000"));
  {
    // As one request: the thread makes no pass before the first leaves.
    Core::EngineLock engine;
    // The first recorder is entered twice, and a single Unsubscribe must remove both entries; one
    // left behind would show up in its count below.
    source.Subscribe(parameters, root, firstHeld, ContextPtr());
    source.Subscribe(parameters, root, firstHeld, ContextPtr());
    source.Subscribe(parameters, root, secondHeld, ContextPtr());
    source.Unsubscribe(root, firstHeld);  // both of its entries
  }

  Script::SetAttribute("MR:0,N1", "ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED");
  second->WaitForEvents(1);
  // Records go out in the order of subscribing, so a remaining entry of the first recorder would
  // have been served before the second one woke this thread.
  EXPECT_EQ(first->Count(), 0u);
  // No registry ends this source, so the last subscriber is taken off here, before the tree it
  // watches is released.
  source.Unsubscribe(root, secondHeld);
  EventRecorder::TakeAll();
  static_cast<Root*>(root.Get())->ReleaseSelf();
  Script::Reset();
}

// Runs last in this binary (a suite of its own, defined last): it fills the table.
TEST(EventRegistryLimitsTest, TheTableHoldsTenNamesOfAtMost103Characters) {
  const int deletedBefore = RecordingCreator::deleted;
  EventSourceEntry* entry = nullptr;
  // One character over the limit: the name is refused whole, not cut to fit, and its creator is
  // freed.
  const std::string tooLong(104, 'L');
  RegisterEventSource(tooLong.c_str(), new RecordingCreator("long"));
  EXPECT_FALSE(FindEventSource(tooLong.c_str(), entry));
  EXPECT_EQ(RecordingCreator::deleted, deletedBefore + 1);
  const std::string longest(103, 'L');
  RegisterEventSource(longest.c_str(), new RecordingCreator("longest"));
  EXPECT_TRUE(FindEventSource(longest.c_str(), entry));

  // Rows are appended until there are ten; later names are refused.
  int kept = 0;
  for (int i = 0; i < 10; ++i) {
    const std::string name = "FILL_" + std::to_string(i);
    RegisterEventSource(name.c_str(), new RecordingCreator(name));
    // How many rows are free depends on which tests ran before, so the number kept is counted, not
    // fixed.
    kept += FindEventSource(name.c_str(), entry) ? 1 : 0;
  }
  // The row with the longest name is taken by now, so at most nine of the ten can fit.
  EXPECT_LT(kept, 10);
  for (int i = 0; i < 10; ++i) {
    const std::string name = "FILL_" + std::to_string(i);
    // Rows are not given back, so the names that fit are the first ones and those after them are
    // refused.
    EXPECT_EQ(FindEventSource(name.c_str(), entry), i < kept) << name;
  }
  // Each refused creator is freed once. With seven rows taken before the loop, three names are
  // kept and seven refused, which with the name that was too long makes eight.
  EXPECT_EQ(RecordingCreator::deleted, deletedBefore + 1 + (10 - kept));
}

}  // namespace EventSourceTest
