// What the tree writer keeps, over the default estate: after a change of
// each kind that a description or a presentation depends on (the device's
// own attribute, its parent's, its controller's, a child's status, an
// engine switch and option, the session's language, and what an operation
// reads from the device itself), the device's description and presentation as written
// from what was kept show the change and are those written afresh, and so
// is the whole reply in every language; the progress of work on one
// controller leaves what is kept of the others.

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/DeviceFinder.h"
#include "core/DeviceLookup.h"
#include "core/EngineLock.h"
#include "core/EngineOptions.h"
#include "core/EngineState.h"
#include "discovery/DeviceTree.h"
#include "discovery/Predicates.h"
#include "selksim/Control.h"
#include "tests/web/support/EngineSession.h"
#include "web/LanguageMapper.h"
#include "web/ScriptEscape.h"
#include "web/StringScripts.h"
#include "web/jsproxy/KeptTexts.h"
#include "web/jsproxy/StorageJSProxy.h"

using ZAVOWEBCORE::KeptTexts;
using ZAVOWEBCORE::StorageJSProxy;

namespace {

typedef Common::shared_ptr<Core::Device> DevicePtr;

constexpr char kMigrate[] = "OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE";
constexpr char kExtend[] = "OPERATION_WRITE_EXTEND_LOGICAL_DRIVE";

const char* const kLanguages[] = {"en", "de", "ja", "zh"};

std::string Write(const DevicePtr& top, const char* language, int32_t depth = -1) {
  std::ostringstream out;
  {
    const Common::shared_ptr<ZAVOWEBCORE::LanguageMapper> mapper = ZAVOWEBCORE::GetLanguageMapper(language);
    StorageJSProxy writer(out, ZAVOWEBCORE::ScriptCharsetOf(ZAVOWEBCORE::MapperCharset(*mapper)));
    writer.WriteTree(top, StorageJSProxy::MapperPtr(mapper), depth, StorageJSProxy::FULL, false);
  }
  return out.str();
}

DevicePtr Root() { return GetDeviceTreeRoot(); }

// Where two replies part: a few dozen bytes of each from there, or "" when
// they are the same.
std::string Difference(const std::string& kept, const std::string& afresh) {
  if (kept == afresh) return std::string();
  size_t at = 0;
  while (at < kept.size() && at < afresh.size() && kept[at] == afresh[at]) ++at;
  const size_t from = at > 60 ? at - 60 : 0;
  return "at byte " + std::to_string(at) + ": kept ..." + kept.substr(from, 160) + "\nafresh ..." +
         afresh.substr(from, 160);
}

DevicePtr First(const char* type, const DevicePtr& below = Root()) {
  Core::DeviceFinder finder(below);
  finder.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", type));
  return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
}

// The first logical drive that offers the operation.
DevicePtr Offering(const char* operation) {
  Core::DeviceFinder finder(Root());
  finder.AddAttribute(Core::Attribute("ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_LOGICAL_DRIVE"));
  finder.AddOperation(operation);
  return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
}

// What the device alone writes (at depth 0, in English) of the operation:
// its statements from its declaration to the device's call that takes it,
// or "" when the device does not offer it.
std::string Described(const DevicePtr& device, const char* operation) {
  const std::string reply = Write(device, "en", 0);
  const size_t named = reply.find(std::string(".SA(\"GUI_NAME\",\"") + operation + "\");");
  if (named == std::string::npos) return std::string();
  const size_t from = reply.rfind("var p", named);
  const size_t to = reply.find(".AO(", named);
  return reply.substr(from, to - from);
}

// The device's property list as written in the language.
std::string Presented(const DevicePtr& device, const char* language) {
  const std::string reply = Write(device, language, 0);
  const size_t list = reply.rfind("d1.SAS(");
  return list == std::string::npos ? std::string() : reply.substr(list);
}

class KeptEstateTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { engine = new WebTest::Engine(); }
  static void TearDownTestSuite() {
    delete engine;
    engine = nullptr;
  }

  // The whole tree written in every language from what was kept equals the
  // tree written afresh.
  static void ExpectEveryReplyAsIfAfresh() {
    for (const char* language : kLanguages) Write(Root(), language);
    std::vector<std::string> kept;
    for (const char* language : kLanguages) kept.push_back(Write(Root(), language));
    KeptTexts::Current().Drop();
    for (size_t i = 0; i < std::size(kLanguages); ++i) {
      EXPECT_EQ(Difference(kept[i], Write(Root(), kLanguages[i])), "") << kLanguages[i];
    }
  }

  static inline WebTest::Engine* engine;
};

TEST_F(KeptEstateTest, EachKindOfChangeIsWrittenAsIfAfresh) {
  Core::EngineLock lock;
  const DevicePtr drive = Offering(kMigrate);
  ASSERT_NE(drive.Get(), nullptr);
  const DevicePtr array = drive->GetParent();
  const DevicePtr controller = array->GetParent();
  const DevicePtr extending = Offering(kExtend);
  ASSERT_NE(extending.Get(), nullptr);
  const DevicePtr extendingArray = extending->GetParent();
  const uint64_t free = std::stoull(std::string(extendingArray->GetValueString("ATTR_NAME_FREE_BLOCKS").CStr()));
  struct Case {
    const char* what;
    DevicePtr device;
    const char* operation;  // null: the presentation
    const char* language;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"the device's own attribute", drive, "OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME", "en",
       [&] { drive->SetAttribute(Core::Attribute("ATTR_NAME_LOGICAL_DRIVE_NAME", "renamed")); }},
      {"the device's own attribute, in its migration", drive, kMigrate, "en",
       [&] { drive->SetAttribute(Core::Attribute("ATTR_NAME_STRIPE_SIZE", "16")); }},
      {"its parent's attribute", extending, kExtend, "en",
       [&] {
         extendingArray->SetAttribute(
             Core::Attribute("ATTR_NAME_FREE_BLOCKS", std::to_string(free / 2).c_str()));
       }},
      {"its controller's attribute", drive, kMigrate, "en",
       [&] { controller->SetAttribute(Core::Attribute("ATTR_NAME_TRANSFORMATION_CACHE_SIZE", "1")); }},
      {"a child's status, rolled up", array, nullptr, "en",
       [&] { drive->SetAttribute(Core::Attribute("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_FAILED")); }},
      // A setting counts from the request after it, which settles it first.
      {"an engine switch", drive, kMigrate, "en",
       [&] {
         ASSERT_TRUE(SetCapabilityMaskSwitch("ATTR_NAME_CAPABILITY_MASK_EXPERIMENTAL",
                                             "ATTR_VALUE_CAPABILITY_MASK_EXPERIMENTAL_ENABLE"));
         Core::EngineState::Current().Settle();
       }},
      {"an engine option", Root(), nullptr, "en",
       [] {
         Core::SetOption(Core::kOptionOffline, true);
         Core::EngineState::Current().Settle();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write(Root(), c.language);
    const auto shown = [&] {
      return c.operation != nullptr ? Described(c.device, c.operation) : Presented(c.device, c.language);
    };
    const std::string before = shown();
    ASSERT_FALSE(before.empty());
    c.change();
    const std::string after = shown();
    EXPECT_NE(after, before);
    KeptTexts::Current().Drop();
    EXPECT_EQ(after, shown());
    ExpectEveryReplyAsIfAfresh();
  }
  ASSERT_TRUE(SetCapabilityMaskSwitch("ATTR_NAME_CAPABILITY_MASK_EXPERIMENTAL",
                                      "ATTR_VALUE_CAPABILITY_MASK_EXPERIMENTAL_DISABLE"));
  Core::SetOption(Core::kOptionOffline, false);
  Core::EngineState::Current().Settle();
}

// Replies of every kind (each mode, at several depths, of the whole tree or
// of a list of devices each written once), written one after another from
// what the others kept, are those written afresh: what one kind keeps is
// never written in another.
TEST_F(KeptEstateTest, EveryKindOfReplyIsWrittenAsIfAfresh) {
  Core::EngineLock lock;
  const DevicePtr controller = First("ATTR_VALUE_TYPE_ARRAY_CONTROLLER");
  const DevicePtr array = First("ATTR_VALUE_TYPE_ARRAY");
  ASSERT_NE(controller.Get(), nullptr);
  ASSERT_NE(array.Get(), nullptr);
  struct Kind {
    std::string what;
    std::function<std::string()> write;
  };
  std::vector<Kind> kinds;
  const StorageJSProxy::EnWriteMode modes[] = {StorageJSProxy::FULL, StorageJSProxy::NO_OPERATIONS,
                                               StorageJSProxy::NO_ATTRIBUTES, StorageJSProxy::HEADERS_ONLY,
                                               StorageJSProxy::SSD_ONLY};
  for (const char* language : {"en", "ja"}) {
    const Common::shared_ptr<ZAVOWEBCORE::LanguageMapper> mapper = ZAVOWEBCORE::GetLanguageMapper(language);
    const Common::ScriptCharset charset = ZAVOWEBCORE::ScriptCharsetOf(ZAVOWEBCORE::MapperCharset(*mapper));
    for (const StorageJSProxy::EnWriteMode mode : modes) {
      for (const int32_t depth : {-1, 0, 1}) {
        kinds.push_back({std::string(language) + " mode " + std::to_string(mode) + " depth " + std::to_string(depth),
                         [=] {
                           std::ostringstream out;
                           {
                             StorageJSProxy writer(out, charset);
                             // An SSD reply is one of each controller.
                             writer.WriteTree(mode == StorageJSProxy::SSD_ONLY ? controller : Root(),
                                              StorageJSProxy::MapperPtr(mapper), depth, mode, false);
                           }
                           return out.str();
                         }});
      }
    }
    kinds.push_back({std::string(language) + " each device once", [=] {
                       std::ostringstream out;
                       {
                         StorageJSProxy writer(out, charset);
                         writer.BeginDeviceArray();
                         writer.WriteEachDeviceOnce();
                         for (const DevicePtr& top : {array, controller, array}) {
                           writer.WriteTree(top, StorageJSProxy::MapperPtr(mapper), -1, StorageJSProxy::FULL, true);
                         }
                       }
                       return out.str();
                     }});
  }
  KeptTexts::Current().Drop();
  std::vector<std::string> afresh;
  for (const Kind& kind : kinds) {
    KeptTexts::Current().Drop();
    afresh.push_back(kind.write());
  }
  // Each kind after all the others kept theirs, twice.
  for (int round = 0; round < 2; ++round) {
    for (size_t i = 0; i < kinds.size(); ++i) {
      EXPECT_EQ(Difference(kinds[i].write(), afresh[i]), "") << kinds[i].what;
    }
  }
  EXPECT_GT(KeptTexts::Current().Count(*Root().Get()).pairs, 0u);
}

// The presentation is the session's language's: one kept in another
// language is not written.
TEST_F(KeptEstateTest, TheLanguageIsTheSessions) {
  Core::EngineLock lock;
  const DevicePtr drive = Offering(kMigrate);
  ASSERT_NE(drive.Get(), nullptr);
  std::vector<std::string> shown;
  for (const char* language : kLanguages) shown.push_back(Presented(drive, language));
  for (size_t i = 0; i < shown.size(); ++i) {
    for (size_t j = i + 1; j < shown.size(); ++j) EXPECT_NE(shown[i], shown[j]) << i << " " << j;
  }
  KeptTexts::Current().Drop();
  for (size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i], Presented(drive, kLanguages[i]));
}

// A storage system's box name as its form offers it comes from the box
// itself (its controller's parameters), which the tree need not show: a
// name the box took with nothing of the engine changed is offered at the
// next reply.
TEST_F(KeptEstateTest, WhatADescriptionReadsFromTheDeviceIsReadAtEveryReply) {
  Core::EngineLock lock;
  const DevicePtr system = First("ATTR_VALUE_TYPE_STORAGE_SYSTEM");
  ASSERT_NE(system.Get(), nullptr);
  const char* const operation = "OPERATION_WRITE_MANAGE_BOX_NAME";
  Write(Root(), "en");
  const std::string before = Described(system, operation);
  ASSERT_NE(before, "");
  EXPECT_EQ(before.find("RENAMED"), std::string::npos) << before;
  // The box takes a new name, as another host would give it: the write
  // alone, the engine's tree not read again.
  const Common::shared_ptr<Core::DeviceOperation> rename = system->GetOperation(operation);
  ASSERT_NE(rename.Get(), nullptr);
  rename->AddArgument(Core::DeviceOperation::Argument(Core::DeviceOperation::SET,
                                                      Core::Attribute("ATTR_NAME_BOX_NAME", "RENAMED")));
  const uint64_t generation = KeptTexts::Generation();
  ASSERT_TRUE(system->Perform(rename).IsSuccess());
  ASSERT_EQ(KeptTexts::Generation(), generation) << "the write changed the engine's state";
  const std::string after = Described(system, operation);
  EXPECT_NE(after.find("RENAMED"), std::string::npos) << after;
}


// What is kept of a device depends on its controller and on what every
// device depends on, not on another controller: while a logical drive of
// one controller migrates, each read of that controller (as a look reads
// the controller whose work runs) leaves what is kept of the others, and
// the tree written from what was kept is the tree written afresh.
TEST_F(KeptEstateTest, AnotherControllersProgressKeepsWhatIsKeptOfThisOne) {
  DevicePtr drive;
  DevicePtr controller;
  {
    Core::EngineLock lock;
    drive = Offering(kMigrate);
    ASSERT_NE(drive.Get(), nullptr);
    controller = FindTopLevelDevice(drive);
  }
  const std::string controllerId(controller->GetValueString("ATTR_NAME_UNIQUE_ID").CStr());
  const std::string driveId(drive->GetValueString("ATTR_NAME_UNIQUE_ID").CStr());
  const std::string raid(drive->GetValueString("ATTR_NAME_RAID").CStr());
  ASSERT_TRUE(engine->Session().Open(controllerId));
  bool migrating = false;
  // Its own RAID level on another strip size.
  for (const char* strip : {"128", "64", "256", "16"}) {
    const WebTest::ActionReply reply = engine->Session().Act(
        {.device = driveId,
         .operation = kMigrate,
         .arguments = WebTest::Set("ATTR_NAME_RAID", raid) + WebTest::Set("ATTR_NAME_STRIPE_SIZE", strip),
         .reenumerate = true});
    migrating = reply.result.value("ATTR_NAME_STATUS", "") == "ATTR_VALUE_STATUS_SUCCESS";
    if (migrating) break;
  }
  ASSERT_TRUE(migrating);

  Core::EngineLock lock;
  // The other top devices: the root's children but the controller.
  std::vector<DevicePtr> others;
  for (auto child = Root()->ChildrenBegin(); child != Root()->ChildrenEnd(); ++child)
    if (child->Get() != controller.Get()) others.push_back(*child);
  ASSERT_FALSE(others.empty());
  const auto keptOfOthers = [&] {
    size_t devices = 0, pairs = 0, descriptions = 0;
    for (const DevicePtr& other : others) {
      const KeptTexts::Counts counts = KeptTexts::Current().Count(*other.Get());
      devices += counts.devices;
      pairs += counts.pairs;
      descriptions += counts.descriptions;
    }
    return std::to_string(devices) + " devices, " + std::to_string(pairs) + " property lists, " +
           std::to_string(descriptions) + " description lists";
  };
  // Twice: the first reply after the migration's read lists the write
  // operations it left to be listed, which may change what they offer.
  Write(Root(), "en");
  std::string written = Write(Root(), "en");
  const std::string kept = keptOfOthers();
  int moved = 0;
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    SelkSim::Control::AdvanceClock(500);
    ApplicationReenumeratePredicate predicate;
    ReenumerateDevice(controller, false, predicate);
    // Still kept, before any reply makes anything again.
    EXPECT_EQ(keptOfOthers(), kept);
    const std::string now = Write(Root(), "en");
    if (now != written) ++moved;
    written = now;
    KeptTexts::Current().Drop();
    EXPECT_EQ(Difference(now, Write(Root(), "en")), "");
  }
  EXPECT_GT(moved, 0) << "the migration's progress never showed";
}

}  // namespace
